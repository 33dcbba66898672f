// Whole sessions: ovhost.exe with the benchmark's client module (session_client.c, one call of IApiServer
// slot 44 per command) against the test server, in ovhost's process and in a process of its own (the
// local server), driven by scenario files.
//  - What the transcript costs: a session of 10,000 steps with its transcript written to a file, against
//    the same session without one; each session once, three times in turn, the median of the ratios.
//  - Memory: the peak working set of ovhost and of the local server over 100,000 steps whose calls
//    return a 100 KB string (the transcript written to the null device), against the same over 1,000
//    steps: flat when the ratio is near 1. OV_BENCH_SESSION_STEPS sets another count of steps (the long
//    session takes about a minute in process and a quarter of an hour with the local server, whose
//    steps cost 10 ms each under Wine).
#include "bench.h"
#include "support/win_program.h"

#include <windows.h>
#include <objbase.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

const int kTimedSteps = 10000;
const int kSmallSteps = 1000;
const size_t kStringBytes = 100 * 1024;
const int kPairs = 3;
const double kTranscriptGoal = 1.5;
const double kMemoryGoal = 1.1;

struct Mode {
    const char *name;
    std::string serverClass;  // OVGUID for the local server; empty: the server in ovhost's process
};

struct Session {
    double seconds = 0;
    DWORD exitCode = 0xFFFFFFFF;
    SIZE_T hostPeak = 0;    // bytes
    SIZE_T serverPeak = 0;  // the local server's; 0 in process
};

std::string tempFile(const char *name) {
    char dir[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + name;
}

bool writeFile(const std::string &path, const std::string &text) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
    return bool(f);
}

// `steps` commands, then the release; slot 44 answers `string` bytes when not 0.
std::string scenario(int steps, size_t string) {
    std::string text;
    if (string) text = "answer IApiServer.44 out1=\"" + std::string(string, 's') + "\"\n";
    text.reserve(text.size() + size_t(steps) * 10 + 8);
    for (int i = 0; i < steps; ++i) text += "command 1\n";
    return text + "release\n";
}

// This process's environment without the variables a session sets, and with `set`.
std::string environment(const std::vector<std::pair<std::string, std::string>> &set) {
    std::string block;
    LPCH strings = GetEnvironmentStringsA();
    for (const char *p = strings; *p; p += std::strlen(p) + 1)
        if (_strnicmp(p, "OVTESTSRV_", 10) != 0 && _strnicmp(p, "OVGUID=", 7) != 0) block += std::string(p) + '\0';
    FreeEnvironmentStringsA(strings);
    for (const auto &kv : set) block += kv.first + "=" + kv.second + '\0';
    return block + '\0';
}

SIZE_T peakOf(HANDLE process) {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    return GetProcessMemoryInfo(process, &counters, sizeof counters) ? counters.PeakWorkingSetSize : 0;
}

// The local server that ovhost (process `parent`) started, or null.
HANDLE serverOf(DWORD parent) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return nullptr;
    HANDLE found = nullptr;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more && !found; more = Process32Next(snapshot, &entry))
        if (entry.th32ParentProcessID == parent && _stricmp(entry.szExeFile, "ovtestsrv.exe") == 0)
            found = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | SYNCHRONIZE, FALSE, entry.th32ProcessID);
    CloseHandle(snapshot);
    return found;
}

// Runs ovhost with the client against the scenario file; `transcript` empty: none. Follows the peak
// working sets while it runs, and waits for a local server to end too.
Session run(const Mode &mode, const std::string &scenarioPath, const std::string &transcript) {
    Session s;
    std::vector<std::pair<std::string, std::string>> set = {{"OVTESTSRV_SCENARIO", scenarioPath}};
    if (!transcript.empty()) set.emplace_back("OVTESTSRV_LOG", transcript);
    if (!mode.serverClass.empty()) set.emplace_back("OVGUID", mode.serverClass);
    std::string block = environment(set);
    std::string command = "\"" + WinPath(OVHOST_PATH) + "\" \"" + WinPath(SESSION_CLIENT_PATH) + "\"";
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    const double start = bench::now();
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, &block[0], nullptr, &startup, &process))
        return s;
    HANDLE server = nullptr;
    while (WaitForSingleObject(process.hProcess, 50) == WAIT_TIMEOUT) {
        s.hostPeak = std::max(s.hostPeak, peakOf(process.hProcess));
        if (!mode.serverClass.empty() && !server) server = serverOf(process.dwProcessId);
        if (server) s.serverPeak = std::max(s.serverPeak, peakOf(server));
    }
    s.seconds = bench::now() - start;
    GetExitCodeProcess(process.hProcess, &s.exitCode);
    if (server) {
        WaitForSingleObject(server, 30000);
        CloseHandle(server);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return s;
}

bool ok(const Session &s, const char *what) {
    if (s.exitCode == 0) return true;
    std::fprintf(stderr, "bench_sessions: %s: ovhost ended with %lu\n", what, static_cast<unsigned long>(s.exitCode));
    return false;
}

// The transcript's cost in one mode: alternating sessions with and without, the median ratio.
bool compareTranscript(const Mode &mode) {
    const std::string path = tempFile("bench_sessions_timed.scn");
    const std::string transcript = tempFile("bench_sessions_transcript.txt");
    if (!writeFile(path, scenario(kTimedSteps, 0))) return false;
    std::vector<double> with, without, ratios;
    for (int i = 0; i < kPairs; ++i) {
        DeleteFileA(transcript.c_str());
        const Session a = run(mode, path, transcript);
        const Session b = run(mode, path, "");
        if (!ok(a, "with the transcript") || !ok(b, "without it")) return false;
        with.push_back(a.seconds / kTimedSteps);
        without.push_back(b.seconds / kTimedSteps);
        ratios.push_back(a.seconds / b.seconds);
    }
    DeleteFileA(transcript.c_str());
    DeleteFileA(path.c_str());
    std::sort(ratios.begin(), ratios.end());
    const double ratio = bench::median_of_sorted(ratios);
    const std::string name = std::string("10,000 steps, transcript/none, ") + mode.name;
    bench::print_row(name.c_str(), bench::median(with), bench::median(without), ratio,
                     (ratios.back() - ratios.front()) / 2 / ratio, kTranscriptGoal);
    return true;
}

void memoryRow(const std::string &name, SIZE_T ours, SIZE_T reference) {
    const double ratio = reference ? double(ours) / double(reference) : 0;
    std::printf("%-44s %9.1f MB %9.1f MB %7.2f %6s %6.2f  %s\n", name.c_str(), double(ours) / 1048576.0,
                double(reference) / 1048576.0, ratio, "", kMemoryGoal, ratio <= kMemoryGoal ? "met" : "NOT met");
    std::fflush(stdout);
}

// Peak memory in one mode over `steps` steps against kSmallSteps steps, strings of kStringBytes.
bool compareMemory(const Mode &mode, int steps) {
    const std::string small = tempFile("bench_sessions_small.scn"), large = tempFile("bench_sessions_large.scn");
    if (!writeFile(small, scenario(kSmallSteps, kStringBytes)) || !writeFile(large, scenario(steps, kStringBytes)))
        return false;
    const Session a = run(mode, large, "NUL");
    const Session b = run(mode, small, "NUL");
    DeleteFileA(small.c_str());
    DeleteFileA(large.c_str());
    if (!ok(a, "the long session") || !ok(b, "the short session")) return false;
    const std::string what = std::to_string(steps) + "/" + std::to_string(kSmallSteps) + " steps of 100 KB, ";
    memoryRow(what + "ovhost, " + mode.name, a.hostPeak, b.hostPeak);
    if (!mode.serverClass.empty()) memoryRow(what + "server, " + mode.name, a.serverPeak, b.serverPeak);
    const double growth = (double(a.hostPeak + a.serverPeak) - double(b.hostPeak + b.serverPeak)) / (steps - kSmallSteps);
    std::printf("  (%.1f s for the long session, %.2f ms a step; %.0f bytes more a step)\n", a.seconds,
                a.seconds * 1000 / steps, growth);
    return true;
}

bool registerDll(const char *unixPath) {
    HMODULE dll = LoadLibraryA(WinPath(unixPath).c_str());
    auto reg = dll ? reinterpret_cast<HRESULT(STDAPICALLTYPE *)(void)>(
                         reinterpret_cast<void *>(GetProcAddress(dll, "DllRegisterServer")))
                   : nullptr;
    return reg && SUCCEEDED(reg());
}

}  // namespace

int main() {
    const char *stepsText = std::getenv("OV_BENCH_SESSION_STEPS");
    const int steps = stepsText && std::atoi(stepsText) > 0 ? std::atoi(stepsText) : 100000;
    // The test server in process, and the local server under a class of the benchmark's own.
    GUID clsid;
    if (!registerDll(OVTESTSRV_PATH) || !registerDll(OVPROXY_PATH) || FAILED(CoCreateGuid(&clsid))) {
        std::fprintf(stderr, "bench_sessions: the test server cannot be registered\n");
        return 1;
    }
    const std::string serverClass = GuidText(clsid);
    const std::string exe = WinPath(OVTESTSRV_EXE_PATH);
    if (RunProgram(exe, "/Class " + serverClass + " /RegServer") != 0) {
        std::fprintf(stderr, "bench_sessions: the local server cannot be registered\n");
        return 1;
    }
    const Mode modes[] = {{"in process", ""}, {"local server", serverClass}};

    bool done = true;
    bench::header("Whole sessions under ovhost: the transcript's cost (seconds a step as ns/op)");
    for (const Mode &m : modes) done = done && compareTranscript(m);
    std::printf("\nPeak working sets over long sessions against short ones\n%-44s %12s %12s %7s %6s %6s  %s\n", "case",
                "ours", "ref", "ratio", "", "goal", "verdict");
    for (const Mode &m : modes) done = done && compareMemory(m, steps);

    RunProgram(exe, "/Class " + serverClass + " /UnregServer");
    return done ? 0 : 1;
}
