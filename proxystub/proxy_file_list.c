/* The DLL's entry points over the proxy files that widl wrote (dlldata.c): DllGetClassObject and
   DllCanUnloadNow of the proxy/stub factory, and, with REGISTER_PROXY_DLL, DllRegisterServer and
   DllUnregisterServer, which register every interface of the files under HKEY_CLASSES_ROOT with this
   DLL as the in-process server of CLSID_OvServerProxyStub (defined with the other identifiers in
   session/server_ids.cpp). */
#define PROXY_CLSID CLSID_OvServerProxyStub
#include "dlldata.c"
