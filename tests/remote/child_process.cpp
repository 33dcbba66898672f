/*
 * Runs one child process with its standard error on a pipe and its input and output on NUL. start
 * makes the pipe and the process; wait and waitForErr then alternate 50 ms waits with drain, which
 * moves what the pipe holds into err_, and errLines splits that text. The pipe is read only inside
 * those two waits, so err_ stands still between them.
 */
#include "child_process.h"

#include <cstring>

ChildProcess::~ChildProcess() {
    // A child still running is killed here, so a test that stops at a failed assertion leaves no
    // process behind.
    if (process_) {
        if (WaitForSingleObject(process_, 0) != WAIT_OBJECT_0) TerminateProcess(process_, 99);
        CloseHandle(process_);
    }
    if (readEnd_) CloseHandle(readEnd_);
}

bool ChildProcess::start(const std::string &program, const std::string &arguments, const std::string &serverClass) {
    std::string block;
    LPCH strings = GetEnvironmentStringsA();
    // The environment is a run of NUL-terminated strings closed by an empty one. An inherited
    // OVGUID is dropped in any letter case, so that the child finds just the one added below.
    for (const char *p = strings; *p; p += std::strlen(p) + 1)
        if (_strnicmp(p, "OVGUID=", 7) != 0) block += std::string(p) + '\0';
    FreeEnvironmentStringsA(strings);
    block += "OVGUID=" + serverClass + '\0';
    block += '\0';

    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd_, &writeEnd, &inherit, 1 << 16)) return false;
    // The pipe was made with both ends inheritable; the child is to get the write end alone.
    SetHandleInformation(readEnd_, HANDLE_FLAG_INHERIT, 0);
    HANDLE nullIn = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                                nullptr);
    HANDLE nullOut = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                 0, nullptr);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nullIn;
    startup.hStdOutput = nullOut;
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION info = {};
    std::string command = "\"" + program + "\" " + arguments;
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    const BOOL started =
        CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, &block[0], nullptr, &startup, &info);
    CloseHandle(writeEnd);
    CloseHandle(nullIn);
    CloseHandle(nullOut);
    if (!started) return false;
    CloseHandle(info.hThread);
    process_ = info.hProcess;
    return true;
}

void ChildProcess::drain() {
    char buffer[4096];
    DWORD available = 0, got = 0;
    // Peeking first keeps ReadFile from blocking on an empty pipe while the child still runs.
    while (PeekNamedPipe(readEnd_, nullptr, 0, nullptr, &available, nullptr) && available &&
           ReadFile(readEnd_, buffer, available < sizeof buffer ? available : sizeof buffer, &got, nullptr) && got)
        err_.append(buffer, got);
}

bool ChildProcess::wait(DWORD ms) {
    if (!process_) return false;
    // The unsigned difference of tick counts stays right when the counter wraps: from 0xFFFFFFF0
    // to 0x10 is 32 ms.
    const DWORD start = GetTickCount();
    bool ended = false;
    // Reads as it goes, so that a talkative child never waits on a full pipe.
    while (!(ended = WaitForSingleObject(process_, 50) == WAIT_OBJECT_0) && GetTickCount() - start < ms) drain();
    if (!ended) {
        TerminateProcess(process_, 99);
        // Termination is not immediate; without this wait the exit code could still read as
        // STILL_ACTIVE instead of 99.
        WaitForSingleObject(process_, 5000);
    }
    GetExitCodeProcess(process_, &exitCode_);
    drain();
    return ended;
}

bool ChildProcess::waitForErr(const std::string &text, DWORD ms) {
    if (!process_) return false;
    const DWORD start = GetTickCount();
    for (;;) {
        drain();
        if (err_.find(text) != std::string::npos) return true;
        if (GetTickCount() - start >= ms || WaitForSingleObject(process_, 50) == WAIT_OBJECT_0) break;
    }
    // The child may have written between the last drain and its end, so the text is looked for
    // once more.
    drain();
    return err_.find(text) != std::string::npos;
}

std::vector<std::string> ChildProcess::errLines() const {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < err_.size()) {
        size_t end = err_.find('\n', at);
        if (end == std::string::npos) end = err_.size();
        std::string l = err_.substr(at, end - at);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        lines.push_back(l);
        // Steps over the line end: "a\r\n\nb\n" gives "a", "" and "b", with no empty line after
        // the last.
        at = end + 1;
    }
    return lines;
}

std::vector<std::string> LinesWith(const std::vector<std::string> &lines, const std::string &prefix) {
    std::vector<std::string> out;
    for (const std::string &l : lines)
        if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l.substr(prefix.size()));
    return out;
}
