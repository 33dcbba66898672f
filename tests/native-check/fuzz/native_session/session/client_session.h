// The part of session/client_session.h that the notification split needs, for the native build: the
// real header brings in the COM object classes, which need <windows.h>.
#ifndef OV_SESSION_CLIENT_SESSION_H
#define OV_SESSION_CLIENT_SESSION_H

#include "orvane/client.h"

void FillNotifyFields(NotifyFields *fields, const char *text, AllocFn alloc, DeallocFn release);
void ClearNotifyFields(NotifyFields *fields, DeallocFn release);

#endif
