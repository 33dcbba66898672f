// A client module that breaks the ways client modules break, for the tests of ovrun. The command number
// chooses how:
//   1  reports "break: command 1" and returns      5  fails an assert()
//   2  writes through a null pointer               6  raises the runtime's failure (Q_ReportFailure)
//   3  loops for ever                              7  calls exit(7)
//   4  calls abort()                              8  releases a block of the runtime's twice
//   9  appends two mismatch lines to the test server's status record (what the server writes for an
//      expectation the session did not meet), then returns
//  10  reports the test server's OVTESTSRV_SECRETS and OVTESTSRV_DIVERGENCE as ovrun set them
//  11  appends what a local server writes when its client's process ends in a call and the server goes
//      on to the next step (the call gone, the next call begun), then calls exit(7)
// With BREAK_KILL_SERVER=1 in its environment it ends the local test server's process in the middle of
// its registration (after the entry point's queries, before it registers the sink), through the
// runtime's seam for making the sink.
#undef NDEBUG
#include "orvane/client.h"
#include "orvane/util.h"
#include "session/client_session.h"

#include <windows.h>
#include <tlhelp32.h>

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Appends a line to the test server's status record, as the server writes its own.
void appendStatus(const char *line) {
    wchar_t path[MAX_PATH];
    const DWORD n = GetEnvironmentVariableW(L"OVTESTSRV_STATUS", path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    if (FILE *f = _wfopen(path, L"ab")) {
        std::fprintf(f, "%s\n", line);
        std::fclose(f);
    }
}

// "break: NAME=VALUE", or "break: NAME unset".
void reportVariable(const char *name) {
    char value[512], line[600];
    const DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    if (n == 0 || n >= sizeof value)
        std::snprintf(line, sizeof line, "break: %s unset", name);
    else
        std::snprintf(line, sizeof line, "break: %s=%s", name, value);
    Q_MessageOut(line);
}

}  // namespace

extern "C" void Q_API ClientOnCommand(int command) {
    char line[64];
    std::snprintf(line, sizeof line, "break: command %d", command);
    Q_MessageOut(line);
    switch (command) {
    case 2: *static_cast<volatile int *>(nullptr) = 1; break;
    case 3: for (;;) {}
    case 4: std::abort();
    case 5: assert(command == 0); break;
    case 6: Q_ReportFailure(); break;
    case 7: std::exit(7);
    case 8: {
        void *block = ApiMemAlloc(16);
        ApiMemRelease(block);
        ApiMemRelease(block);
        break;
    }
    case 9:
        appendStatus("mismatch 3 command9.scn:3: expected IApiServer.44(5), got IApiServer.24(\"break: command 9\")");
        appendStatus("mismatch 3 command9.scn:3: expected IApiServer.44(5), got the end of IApiClientSink.Command(9)");
        break;
    case 10:
        reportVariable("OVTESTSRV_SECRETS");
        reportVariable("OVTESTSRV_DIVERGENCE");
        break;
    case 11:
        appendStatus("gone 3 0x800706BE");
        appendStatus("call 4 IApiClientSink.Command(1)");
        std::exit(7);
    }
}

namespace {

// Ends the ovtestsrv.exe that this process started and waits until it is gone.
void killServer() {
    PROCESSENTRY32 entry;
    entry.dwSize = sizeof entry;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (entry.th32ParentProcessID != GetCurrentProcessId() || _stricmp(entry.szExeFile, "ovtestsrv.exe") != 0)
            continue;
        if (HANDLE server = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID)) {
            if (TerminateProcess(server, 9)) WaitForSingleObject(server, 10000);
            CloseHandle(server);
        }
    }
    CloseHandle(snapshot);
}

ClientSink *killServerThenMakeSink() {
    killServer();
    return CreateClientSinkDefault();
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    char flag[8];
    if (reason == DLL_PROCESS_ATTACH && GetEnvironmentVariableA("BREAK_KILL_SERVER", flag, sizeof flag) &&
        std::strcmp(flag, "1") == 0)
        CreateClientSink = &killServerThenMakeSink;
    return TRUE;
}
