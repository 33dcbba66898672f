// The local test server, ovtestsrv.exe: the server of ovtestsrv.dll served to other processes. COM starts
// it with -Embedding; it offers its class object for CLSID_OvTestServerLocal and runs its message loop
// until the last server object and lock are gone, or until the process that started it (its client) has
// ended. /RegServer and /UnregServer write and remove its LocalServer32 key under HKEY_CLASSES_ROOT.
//
//   ovtestsrv.exe [/Class {CLSID}] [-Embedding | /RegServer | /UnregServer]
//
// /Class serves (or registers) another class identifier instead, so that a test can have a server
// process of its own. The class object also answers IOvTestControl (testserver/remote_control.h).
#include "orvane/server.h"
#include "testserver/client_process.h"
#include "testserver/recorder.h"
#include "testserver/registration.h"
#include "testserver/remote_control.h"
#include "testserver/scenario_run.h"
#include "testserver/server_object.h"
#include "testserver/session_status.h"

#include <windows.h>
#include <objbase.h>

#include <string>
#include <vector>

namespace {

// How often the loop looks whether it is still needed, and how long a server that was never asked for an
// object waits before it leaves.
const UINT kIdleCheckMs = 100;
const DWORD kUnusedLifetimeMs = 30000;

enum class Mode { kServe, kRegister, kUnregister, kUnknown };

struct Options {
    Mode mode = Mode::kServe;
    CLSID clsid = CLSID_OvTestServerLocal;
};

std::vector<std::string> words(const char *line) {
    std::vector<std::string> out;
    while (*line) {
        while (*line == ' ' || *line == '\t') ++line;
        if (!*line) break;
        const char *start = line;
        while (*line && *line != ' ' && *line != '\t') ++line;
        out.emplace_back(start, line);
    }
    return out;
}

bool isSwitch(const std::string &word, const char *name) {
    return word.size() > 1 && (word[0] == '/' || word[0] == '-') && _stricmp(word.c_str() + 1, name) == 0;
}

bool parse(const char *commandLine, Options &options) {
    const std::vector<std::string> w = words(commandLine);
    for (size_t i = 0; i < w.size(); ++i) {
        if (isSwitch(w[i], "Embedding")) {
            options.mode = Mode::kServe;
        } else if (isSwitch(w[i], "RegServer")) {
            options.mode = Mode::kRegister;
        } else if (isSwitch(w[i], "UnregServer")) {
            options.mode = Mode::kUnregister;
        } else if (isSwitch(w[i], "Class") && i + 1 < w.size()) {
            wchar_t text[64];
            if (!MultiByteToWideChar(CP_ACP, 0, w[++i].c_str(), -1, text, 64) ||
                FAILED(CLSIDFromString(text, &options.clsid)))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

DWORD startTick = 0;

// Ends the loop once no server object and no lock is left, or when nobody came.
void CALLBACK checkIdle(HWND, UINT, UINT_PTR, DWORD) {
    if (ovtest::LiveObjects > 0 || ovtest::ServerLocks > 0) return;
    if (ovtest::MadeAnObject() || GetTickCount() - startTick >= kUnusedLifetimeMs) PostQuitMessage(0);
}

// The client's process has ended: nothing will release what it held (Wine keeps a dead process's
// references for ever), so the server ends at once, whatever its thread is waiting for.
DWORD WINAPI endWithClient(void *client) {
    WaitForSingleObject(static_cast<HANDLE>(client), INFINITE);
    ovtest::StatusExit("client-gone");
    TerminateProcess(GetCurrentProcess(), 0);
    return 0;
}

// Watches the client's process, when there is one, from a thread of its own; false when it has ended
// already.
bool watchClient() {
    HANDLE client = nullptr;
    const ovtest::Creator creator = ovtest::OpenCreatorProcess(client);
    if (creator != ovtest::Creator::kRunning) return creator == ovtest::Creator::kNone;
    HANDLE thread = CreateThread(nullptr, 0, &endWithClient, client, 0, nullptr);
    if (thread) CloseHandle(thread);
    return true;
}

int serve(REFCLSID clsid) {
    if (!watchClient()) {
        ovtest::StatusExit("client-gone");
        return 1;
    }
    if (FAILED(CoInitialize(nullptr))) return 1;
    ovtest::ScenarioRun::ClientsInOtherProcesses();
    int code = 1;
    IClassFactory *factory = ovtest::NewControlledFactory();
    DWORD cookie = 0;
    if (factory &&
        SUCCEEDED(CoRegisterClassObject(clsid, factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie))) {
        startTick = GetTickCount();
        const UINT_PTR timer = SetTimer(nullptr, 0, kIdleCheckMs, &checkIdle);
        MSG message;
        while (GetMessageA(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        KillTimer(nullptr, timer);
        CoRevokeClassObject(cookie);
        ovtest::StatusExit("idle");
        code = 0;
    }
    if (factory) factory->Release();
    CoUninitialize();
    return code;
}

// The command line COM runs: the program's full path, quoted, and the class when it is not the usual.
std::string serverCommand(REFCLSID clsid) {
    const std::string path = ovtest::ModulePath(nullptr);
    if (path.empty()) return path;
    std::string command = "\"" + path + "\"";
    if (!IsEqualCLSID(clsid, CLSID_OvTestServerLocal)) command += " /Class " + ovtest::GuidText(&clsid);
    return command;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    Options options;
    if (!parse(commandLine, options)) return 2;
    switch (options.mode) {
    case Mode::kServe: return serve(options.clsid);
    case Mode::kRegister: {
        const std::string command = serverCommand(options.clsid);
        return !command.empty() &&
                       SUCCEEDED(ovtest::RegisterServerClass(options.clsid, "LocalServer32", command, nullptr))
                   ? 0
                   : 1;
    }
    case Mode::kUnregister:
        return SUCCEEDED(ovtest::UnregisterServerClass(options.clsid, "LocalServer32")) ? 0 : 1;
    default: return 2;
    }
}
