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

// The rows of the layer off, in a process whose entry-point reading of ORVANE_RECORD finds it unset.
int offRows() {
    // Without the layer: the server's pointer as ConnectServer gives it.
    IApiServer *plain = ConnectServer(nullptr, &CLSID_OvTestServer);
    // With the layer, off: the same server's pointer after the entry point's recording steps.
    SetEnvironmentVariableA("ORVANE_RECORD", nullptr);
    ApiServer = ConnectServer(nullptr, &CLSID_OvTestServer);
    ovrecord::Start(GetModuleHandleA(nullptr));
    ovrecord::WrapServers();
    IApiServer *off = ApiServer;
    if (!plain || !off || ovrecord::Active) {
        std::fprintf(stderr, "bench_record: no test server, or recording on\n");
        return 1;
    }
    bench::header("The recording layer off: the entry point's pointer against a runtime without the layer");
    compareThrough("off, family C: IApiServer slot 7", 1.02, 200000, off, plain, statusCalls);
    compareThrough("off, family C: slot 24, a reported text", 1.02, 200000, off, plain, reportCalls);
    compareThrough("off, family M: slot 83, PropVals of 100", 1.02, 100, off, plain, listCalls);
    ApiServer = nullptr;
    off->Release();
    plain->Release();
    return 0;
}

// The rows of the layer on, in a process of its own (ORVANE_RECORD is read once a process): the calls
// through the wrapper, each line written and flushed to the recording, against the server's own pointer.
int onRows() {
    char folder[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, folder);
    const std::string file = std::string(folder) + "bench_record.scn";
    SetEnvironmentVariableA("ORVANE_RECORD", file.c_str());
    SetEnvironmentVariableA("ORVANE_SECRETS", nullptr);
    IApiServer *plain = ConnectServer(nullptr, &CLSID_OvTestServer);
    ApiServer = ConnectServer(nullptr, &CLSID_OvTestServer);
    ovrecord::Start(GetModuleHandleA(nullptr));
    ovrecord::WrapServers();
    IApiServer *on = ApiServer;
    if (!plain || !on || !ovrecord::Active || on == plain) {
        std::fprintf(stderr, "bench_record: the recording cannot be made in %s\n", file.c_str());
        return 1;
    }
    bench::header("The recording layer on: every call written and flushed, against the call unrecorded");
    compareThrough("on, family C: IApiServer slot 7", 0, 2000, on, plain, statusCalls);
    compareThrough("on, family C: slot 24, a reported text", 0, 2000, on, plain, reportCalls);
    compareThrough("on, family M: slot 83, PropVals of 100", 0, 100, on, plain, listCalls);
    ApiServer = nullptr;
    on->Release();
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
    int result = on ? onRows() : offRows();
    CoUninitialize();
    std::fflush(stdout);
    if (!on && result == 0) result = runOnRows();
    return result;
}
