// ovhost.exe run as a child process with a client module and a scenario file: its exit code, its
// standard error and the transcript the test server wrote (OVTESTSRV_LOG).
#ifndef OV_TESTS_SESSION_E2E_HOST_RUN_H
#define OV_TESTS_SESSION_E2E_HOST_RUN_H

#include "support/test_server_registration.h"

#include <windows.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

struct HostRun {
    bool finished = false;
    DWORD exitCode = 0xFFFFFFFF;
    std::string err;                      // the child's standard error
    std::vector<std::string> transcript;  // the test server's lines
};

// A file in this test program's temporary folder.
inline std::string TempFile(const std::string &name) {
    char dir[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + name;
}

inline bool WriteTextFile(const std::string &path, const std::string &text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
    return bool(f);
}

// The lines of a file, each without its LF.
inline std::vector<std::string> ReadLines(const std::string &path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// The lines that begin with `prefix` (at nesting level 0 of a transcript, unless `prefix` is indented).
inline std::vector<std::string> LinesBeginningWith(const std::vector<std::string> &lines, const std::string &prefix) {
    std::vector<std::string> out;
    for (const std::string &l : lines)
        if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
    return out;
}

// The index of the first line that is `line`, or lines.size().
inline size_t IndexOf(const std::vector<std::string> &lines, const std::string &line) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == line) return i;
    return lines.size();
}

// Runs `command` (a whole command line) with the variables of `set` in place of the test server's
// (OVTESTSRV_...), OVGUID and ORVANE_CHECK_HEAP, every other variable inherited; waits for it up to a
// minute. Its exit code and standard error; no transcript.
inline HostRun RunProcess(const std::string &command, const std::map<std::string, std::string> &set) {
    HostRun run;
    std::string block;
    LPCH strings = GetEnvironmentStringsA();
    for (const char *p = strings; *p; p += std::strlen(p) + 1) {
        const std::string entry(p);
        if (_strnicmp(p, "OVTESTSRV_", 10) != 0 && _strnicmp(p, "OVGUID=", 7) != 0 &&
            _strnicmp(p, "ORVANE_CHECK_HEAP=", 18) != 0)
            block += entry + '\0';
    }
    FreeEnvironmentStringsA(strings);
    for (const auto &kv : set) block += kv.first + "=" + kv.second + '\0';
    block += '\0';

    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 1 << 16)) return run;
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE nullIn = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    HANDLE nullOut = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullIn;
    startup.hStdOutput = nullOut;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION process = {};
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    const BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, &block[0], nullptr, &startup,
                                        &process);
    CloseHandle(writeEnd);
    CloseHandle(nullIn);
    CloseHandle(nullOut);
    if (started) {
        run.finished = WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0;
        if (!run.finished) TerminateProcess(process.hProcess, 99);
        GetExitCodeProcess(process.hProcess, &run.exitCode);
        // Only what is there: processes Wine starts for the child may hold the write end open.
        char buffer[4096];
        DWORD available = 0, got = 0;
        while (PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) && available &&
               ReadFile(readEnd, buffer, available < sizeof buffer ? available : sizeof buffer, &got, nullptr) && got)
            run.err.append(buffer, got);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(readEnd);
    return run;
}

// Runs ovhost with the client module and, when `scenario` is not empty, OVTESTSRV_SCENARIO set to it
// (and OVTESTSRV_SCENARIO_NAME to `name`, when not empty), and the variables of `more`. ORVANE_CHECK_HEAP
// and OVGUID are set only through `more`; every other variable is inherited.
inline HostRun RunHost(const std::string &client, const std::string &scenario, const std::string &name = "",
                       const std::map<std::string, std::string> &more = {}) {
    const std::string log = TempFile("session_transcript.txt");
    DeleteFileA(log.c_str());
    std::map<std::string, std::string> set = more;
    set["OVTESTSRV_LOG"] = log;
    if (!scenario.empty()) set["OVTESTSRV_SCENARIO"] = scenario;
    if (!name.empty()) set["OVTESTSRV_SCENARIO_NAME"] = name;
    HostRun run = RunProcess("\"" + WindowsPath(OVHOST_PATH) + "\" \"" + client + "\"", set);
    run.transcript = ReadLines(log);
    DeleteFileA(log.c_str());
    return run;
}

// The texts the client reported (IApiServer slot 24), unquoted, in order.
inline std::vector<std::string> ReportedTexts(const std::vector<std::string> &transcript) {
    std::vector<std::string> texts;
    for (const std::string &l : transcript) {
        const size_t at = l.find("IApiServer.24(\"");
        if (at == std::string::npos || l.find_first_not_of(' ') != at) continue;
        std::string text;
        for (size_t i = at + 15; i < l.size() && l[i] != '"'; ++i) {
            if (l[i] != '\\' || i + 1 >= l.size()) {
                text += l[i];
            } else if (l[i + 1] == 'x' && i + 3 < l.size()) {
                text += static_cast<char>(std::stoi(l.substr(i + 2, 2), nullptr, 16));
                i += 3;
            } else {
                text += l[++i];
            }
        }
        texts.push_back(text);
    }
    return texts;
}

#endif
