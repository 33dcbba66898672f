/* What the headers widl makes from the interface definitions include for ovbase.idl: the platform's
   IUnknown, and the proxy helpers of its methods, which <unknwn.h> declares for C++ only. */
#ifndef OV_PROXYSTUB_OVBASE_H
#define OV_PROXYSTUB_OVBASE_H

#include <unknwn.h>

#ifndef __cplusplus
HRESULT STDMETHODCALLTYPE IUnknown_QueryInterface_Proxy(IUnknown *This, REFIID riid, void **ppvObject);
ULONG STDMETHODCALLTYPE IUnknown_AddRef_Proxy(IUnknown *This);
ULONG STDMETHODCALLTYPE IUnknown_Release_Proxy(IUnknown *This);
#endif

#endif
