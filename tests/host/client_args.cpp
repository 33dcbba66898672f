// A client module that checks the four arguments of its entry point and the host's message filter,
// reports them on stderr, then registers with a null sink.
#include "orvane/server.h"

#include <windows.h>

#include <cstdio>

namespace {
HINSTANCE Self = nullptr;

void say(const char *text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
}

// The filter registered with COM right now, or null; it stays registered.
IMessageFilter *registeredFilter() {
    IMessageFilter *filter = nullptr;
    CoRegisterMessageFilter(nullptr, &filter);
    if (!filter) return nullptr;
    IMessageFilter *none = nullptr;
    CoRegisterMessageFilter(filter, &none);
    filter->Release();
    return filter;
}
}  // namespace

// The host installs its filter before it loads the client.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        Self = instance;
        say(registeredFilter() ? "filter before load\n" : "no filter at load\n");
    }
    return TRUE;
}

extern "C" int WINAPI Q_ApiClientInit(HINSTANCE module, IApiServer *server, IUnknown *lifetime, void *info) {
    say(module && module == Self ? "module ok\n" : "module bad\n");

    bool server_ok = false;
    if (server) {
        void *again = nullptr;
        server_ok = SUCCEEDED(server->QueryInterface(IID_IApiServer, &again)) && again == server;
        if (again) static_cast<IUnknown *>(again)->Release();
    }
    say(server_ok ? "server ok\n" : "server bad\n");

    bool lifetime_ok = false;
    if (lifetime) {
        void *identity = nullptr;
        void *other = nullptr;
        lifetime_ok = SUCCEEDED(lifetime->QueryInterface(IID_IUnknown, &identity)) && identity == lifetime &&
                      lifetime->QueryInterface(IID_IApiServer, &other) == E_NOINTERFACE && !other;
        if (identity) static_cast<IUnknown *>(identity)->Release();
    }
    say(lifetime_ok ? "lifetime ok\n" : "lifetime bad\n");
    say(info ? "info set\n" : "info null\n");

    // The host's message filter is the one registered with COM.
    IMessageFilter *filter = registeredFilter();
    const bool filter_ok =
        filter && filter->RetryRejectedCall(nullptr, 201, SERVERCALL_RETRYLATER) == 50 &&
        filter->RetryRejectedCall(nullptr, 10, SERVERCALL_REJECTED) == static_cast<DWORD>(-1) &&
        filter->HandleInComingCall(CALLTYPE_TOPLEVEL, nullptr, 0, nullptr) == SERVERCALL_ISHANDLED;
    say(filter_ok ? "filter ok\n" : "filter missing\n");

    if (server_ok) {
        char text[40];
        std::snprintf(text, sizeof text, "register 0x%lX\n",
                      static_cast<unsigned long>(server->RegisterClient(nullptr, API_VERSION, nullptr)));
        say(text);
    }
    return 0;
}
