// A program of the build (ovhost.exe with a client module, or a client program) run as a child process
// with OVGUID naming the program's local server, and its standard error captured.
#ifndef OV_TESTS_REMOTE_CHILD_PROCESS_H
#define OV_TESTS_REMOTE_CHILD_PROCESS_H

#include <windows.h>

#include <string>
#include <vector>

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;
    ~ChildProcess();

    // Starts `program` with `arguments` after its quoted path, OVGUID set to `serverClass` (braced text).
    bool start(const std::string &program, const std::string &arguments, const std::string &serverClass);
    // Waits for the end; a child still running after `ms` milliseconds is killed (exit code 99) and the
    // result is false.
    bool wait(DWORD ms);
    // Waits until the child's standard error holds `text` (false after `ms` milliseconds or its end).
    bool waitForErr(const std::string &text, DWORD ms);
    DWORD processId() const { return process_ ? GetProcessId(process_) : 0; }

    DWORD exitCode() const { return exitCode_; }
    // The child's standard error, split into lines (without their line ends).
    std::vector<std::string> errLines() const;
    const std::string &err() const { return err_; }

private:
    void drain();
    HANDLE process_ = nullptr;
    HANDLE readEnd_ = nullptr;
    DWORD exitCode_ = 0xFFFFFFFF;
    std::string err_;
};

// The lines that begin with `prefix`, the prefix taken off.
std::vector<std::string> LinesWith(const std::vector<std::string> &lines, const std::string &prefix);

#endif
