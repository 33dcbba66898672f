// Registration of the test server's classes under HKEY_CLASSES_ROOT, shared by the DLL (InprocServer32)
// and the local server EXE (LocalServer32).
#ifndef OV_TESTSERVER_REGISTRATION_H
#define OV_TESTSERVER_REGISTRATION_H

#include <windows.h>

#include <string>

namespace ovtest {

// Writes CLSID\{clsid} with its name and the server key `serverKey` ("InprocServer32" or
// "LocalServer32") holding `command`, and ThreadingModel when it is not null. S_OK or SELFREG_E_CLASS.
HRESULT RegisterServerClass(REFCLSID clsid, const char *serverKey, const std::string &command, const char *threadingModel);

// Deletes the server key `serverKey` of the class, and the class's key when nothing else is left in it.
// S_OK also when nothing was registered.
HRESULT UnregisterServerClass(REFCLSID clsid, const char *serverKey);

// The full path of `module` (null: the program), or an empty text when it does not fit MAX_PATH.
std::string ModulePath(HMODULE module);

}  // namespace ovtest

#endif
