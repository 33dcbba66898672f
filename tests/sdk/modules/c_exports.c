/* A client module with one function of its own marked for export and no version resource. */
#include "orvane/base.h"

int c_exports_hidden;

__declspec(dllexport) int Q_API CExportsRevision(void) { return 3 + c_exports_hidden; }
