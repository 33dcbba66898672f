// The COM calls of the module object and the class-object lookup, reached through one table so that
// tests can observe them or stand in for a platform that answers differently.
#ifndef OV_COM_COMCALLS_H
#define OV_COM_COMCALLS_H

#include <windows.h>
#include <objbase.h>

struct ComModuleCalls {
    HRESULT(STDAPICALLTYPE *registerClassObject)(REFCLSID clsid, IUnknown *object, DWORD context,
                                                  DWORD flags, DWORD *cookie);
    HRESULT(STDAPICALLTYPE *getClassObject)(REFCLSID clsid, DWORD context, void *server,
                                             REFIID iid, void **out);
    void(STDAPICALLTYPE *oleUninitialize)(void);
};

// Initially CoRegisterClassObject, CoGetClassObject and OleUninitialize.
extern ComModuleCalls ComCalls;

#endif
