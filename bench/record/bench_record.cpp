// The recording layer's cost on a proxy call into the in-process test server. Off: the session's pointer
// after the entry point's recording steps (ovrecord::Start with ORVANE_RECORD unset, then WrapServers)
// against the pointer a runtime without the layer holds (straight from ConnectServer, no recording step):
// the same compiled proxy either way, since the layer changes no proxy and, off, leaves the server's own
// pointer in place. On: the same calls through the recording wrapper, each written and flushed to a file,
// against the calls unrecorded.
#include "bench.h"
#include "orvane/proxies.h"
#include "orvane/server.h"
#include "orvane/util.h"
#include "session/recorder.h"
#include "session/session.h"
#include "test_server_answers.h"

#include <objbase.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Calls of three families a repetition body makes, through whichever pointer ApiServer holds.
void statusCalls(long it) {
    for (long i = 0; i < it; ++i) bench::keep(Q_Api1Slot7(static_cast<int32_t>(i)));
}
void reportCalls(long it) {
    for (long i = 0; i < it; ++i) bench::keep(Q_Api1Slot24("a line the client reports\n"));
}
void listCalls(long it) {
    for (long i = 0; i < it; ++i) {
        PropVals l = Q_Api1Slot83(1, 2);
        bench::keep(l.count);
        FreePropVals(&l);
    }
}

// The same calls with ApiServer set to `ours` and to `reference` in turn.
template <typename Calls>
double compareThrough(const char *name, double goal, long iterations, IApiServer *ours, IApiServer *reference,
                      Calls calls) {
    return bench::compare(name, goal, iterations,
        [&](long it) {
            ApiServer = ours;
            calls(it);
        },
        [&](long it) {
            ApiServer = reference;
            calls(it);
        });
}

// The rows of the layer off or on, each in a process of its own (ORVANE_RECORD is read once a process).
// Off: the server's pointer after the entry point's recording steps, with ORVANE_RECORD unset, against
// the pointer a runtime without the layer holds (straight from ConnectServer). On: the calls through the
// wrapper, each line written and flushed to the recording, against the server's own pointer.
int rows(bool on) {
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    const std::string file = std::string(folder) + "bench_record.scn";
    SetEnvironmentVariableA("ORVANE_RECORD", on ? file.c_str() : nullptr);
    SetEnvironmentVariableA("ORVANE_SECRETS", nullptr);
    IApiServer *plain = ConnectServer(nullptr, &CLSID_OvTestServer);
    ApiServer = ConnectServer(nullptr, &CLSID_OvTestServer);
    ovrecord::Start(GetModuleHandleA(nullptr));
    ovrecord::WrapServers();
    IApiServer *ours = ApiServer;
    if (!plain || !ours || (ovrecord::Active != nullptr) != on || (on && ours == plain)) {
        if (on)
            std::fprintf(stderr, "bench_record: the recording cannot be made in %s\n", file.c_str());
        else
            std::fprintf(stderr, "bench_record: no test server, or recording on\n");
        return 1;
    }
    if (on)
        bench::header("The recording layer on: every call written and flushed, against the call unrecorded");
    else
        bench::header("The recording layer off: the entry point's pointer against a runtime without the layer");
    const double goal = on ? 0 : 1.02;
    const long calls = on ? 2000 : 200000;
    const std::string mode = on ? "on" : "off";
    compareThrough((mode + ", family C: IApiServer slot 7").c_str(), goal, calls, ours, plain, statusCalls);
    compareThrough((mode + ", family C: slot 24, a reported text").c_str(), goal, calls, ours, plain, reportCalls);
    compareThrough((mode + ", family M: slot 83, PropVals of 100").c_str(), goal, 100, ours, plain, listCalls);
    ApiServer = nullptr;
    ours->Release();
    plain->Release();
    return 0;
}

// Runs this program again with `--on` and waits for it.
int runOnRows() {
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string command = "\"" + std::string(self) + "\" --on";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        std::fprintf(stderr, "bench_record: cannot start %s\n", self);
        return 1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(code);
}

}  // namespace

int main(int argc, char **argv) {
    const bool on = argc > 1 && std::string(argv[1]) == "--on";
    if (FAILED(CoInitialize(nullptr)) || !TestServerDll::get().registered()) {
        std::fprintf(stderr, "bench_record: the test server cannot be loaded\n");
        return 1;
    }
    auto setRecording = reinterpret_cast<OvTestSetRecordingFn>(TestServerDll::get().proc("OvTestSetRecording"));
    if (setRecording) setRecording(0);  // the server only answers
    const bench::SampleList hundred(100);
    if (!bench::Program(1, 7, nullptr) || !bench::Program(1, 24, nullptr) || !bench::Program(1, 83, &hundred.list)) {
        std::fprintf(stderr, "bench_record: the test server refused an answer\n");
        return 1;
    }
    int result = rows(on);
    CoUninitialize();
    std::fflush(stdout);
    if (!on && result == 0) result = runOnRows();
    return result;
}
