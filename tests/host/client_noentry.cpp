// A client module without the entry point.
#include <windows.h>

extern "C" int WINAPI Q_ApiClientStart(HINSTANCE, IUnknown *, IUnknown *, void *) { return 0; }
