#include "session/session.h"

#include <windows.h>

#include <cstdlib>

namespace {

// Capacity, in UTF-16 units, of the converted class identifier and machine name.
const int kWideCapacity = 512;

typedef HRESULT(STDAPICALLTYPE *CreateInstanceExFn)(REFCLSID clsid, IUnknown *outer, DWORD context,
                                                    COSERVERINFO *server, DWORD count, MULTI_QI *results);

// Converts ANSI text to UTF-16 in a fixed buffer; false when it does not fit or cannot be converted.
bool toWide(const char *text, wchar_t (&out)[kWideCapacity]) {
    out[0] = L'\0';
    return MultiByteToWideChar(CP_ACP, 0, text, -1, out, kWideCapacity) != 0;
}

// The class named by OVGUID, or DEFAULT_CLSID when it is absent, empty or unreadable.
CLSID classFromEnvironment() {
    const char *text = std::getenv("OVGUID");
    if (!text || !*text) return DEFAULT_CLSID;
    wchar_t wide[kWideCapacity];
    if (!toWide(text, wide)) return DEFAULT_CLSID;
    CLSID parsed;
    if (FAILED(CLSIDFromString(wide, &parsed))) return DEFAULT_CLSID;
    return parsed;
}

const DWORD kServerContext = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER;

}  // namespace

extern "C" {

FARPROC ConnectFindProcDefault(const char *library, const char *export_name) {
    HMODULE module = LoadLibraryA(library);
    if (!module) return nullptr;
    return GetProcAddress(module, export_name);
}

ConnectProcFinder ConnectFindProc = &ConnectFindProcDefault;

IApiServer *ConnectServer(const char *machine, const CLSID *clsid) {
    CLSID cls = clsid ? *clsid : classFromEnvironment();

    if (!machine) {
        void *server = nullptr;
        if (FAILED(CoCreateInstance(cls, nullptr, kServerContext, IID_IApiServer, &server))) return nullptr;
        return static_cast<IApiServer *>(server);
    }

    wchar_t name[kWideCapacity];
    if (!toWide(machine, name)) return nullptr;
    FARPROC proc = ConnectFindProc ? ConnectFindProc("ole32.dll", "CoCreateInstanceEx") : nullptr;
    if (!proc) return nullptr;
    CreateInstanceExFn create = reinterpret_cast<CreateInstanceExFn>(reinterpret_cast<void *>(proc));

    COSERVERINFO info = {0, name, nullptr, 0};
    MULTI_QI request = {&IID_IApiServer, nullptr, E_FAIL};
    HRESULT hr = create(cls, nullptr, kServerContext, &info, 1, &request);
    if (FAILED(hr) || FAILED(request.hr)) {
        if (request.pItf) request.pItf->Release();
        return nullptr;
    }
    return reinterpret_cast<IApiServer *>(request.pItf);
}

}
