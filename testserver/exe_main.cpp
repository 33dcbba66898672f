// The local test server, ovtestsrv.exe: the server of ovtestsrv.dll served to other processes. COM starts
// it with -Embedding; it offers its class object for CLSID_OvTestServerLocal and runs its message loop
// until the last server object and lock are gone. /RegServer and /UnregServer write and remove its
// LocalServer32 key under HKEY_CLASSES_ROOT.
#include "orvane/server.h"
#include "testserver/factory.h"
#include "testserver/registration.h"
#include "testserver/server_object.h"

#include <windows.h>

#include <cstring>
#include <string>

namespace {

// How often the loop looks whether it is still needed, and how long a server that was never asked for an
// object waits before it leaves.
const UINT kIdleCheckMs = 100;
const DWORD kUnusedLifetimeMs = 30000;

enum class Mode { kServe, kRegister, kUnregister, kUnknown };

// The first word of the command line, without its "/" or "-".
Mode modeOf(const char *commandLine) {
    while (*commandLine == ' ' || *commandLine == '\t') ++commandLine;
    if (!*commandLine) return Mode::kServe;
    if (*commandLine != '/' && *commandLine != '-') return Mode::kUnknown;
    std::string word(commandLine + 1, std::strcspn(commandLine + 1, " \t"));
    if (_stricmp(word.c_str(), "Embedding") == 0) return Mode::kServe;
    if (_stricmp(word.c_str(), "RegServer") == 0) return Mode::kRegister;
    if (_stricmp(word.c_str(), "UnregServer") == 0) return Mode::kUnregister;
    return Mode::kUnknown;
}

bool everUsed = false;
DWORD startTick = 0;

// Ends the loop once no server object and no lock is left, or when nobody came.
void CALLBACK checkIdle(HWND, UINT, UINT_PTR, DWORD) {
    if (ovtest::LiveObjects > 0 || ovtest::ServerLocks > 0) {
        everUsed = true;
        return;
    }
    if (everUsed || GetTickCount() - startTick >= kUnusedLifetimeMs) PostQuitMessage(0);
}

int serve() {
    if (FAILED(CoInitialize(nullptr))) return 1;
    int code = 1;
    IClassFactory *factory = ovtest::NewFactory();
    DWORD cookie = 0;
    if (factory &&
        SUCCEEDED(CoRegisterClassObject(CLSID_OvTestServerLocal, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE,
                                        &cookie))) {
        startTick = GetTickCount();
        const UINT_PTR timer = SetTimer(nullptr, 0, kIdleCheckMs, &checkIdle);
        MSG message;
        while (GetMessageA(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        KillTimer(nullptr, timer);
        CoRevokeClassObject(cookie);
        code = 0;
    }
    if (factory) factory->Release();
    CoUninitialize();
    return code;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    switch (modeOf(commandLine)) {
    case Mode::kServe: return serve();
    case Mode::kRegister: {
        const std::string path = ovtest::ModulePath(nullptr);
        if (path.empty()) return 1;
        return SUCCEEDED(ovtest::RegisterServerClass(CLSID_OvTestServerLocal, "LocalServer32", "\"" + path + "\"",
                                                     nullptr))
                   ? 0
                   : 1;
    }
    case Mode::kUnregister: return SUCCEEDED(ovtest::UnregisterServerClass(CLSID_OvTestServerLocal, "LocalServer32")) ? 0 : 1;
    default: return 2;
    }
}
