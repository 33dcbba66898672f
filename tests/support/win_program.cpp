/*
 * Three independent helpers with no shared state: two build strings for Windows calls, and the
 * third starts a child process and blocks until it ends or the wait runs out.
 */
#include "win_program.h"

#include <objbase.h>

#include <vector>

std::string WinPath(const char *unixPath) {
    std::string path = std::string("Z:") + unixPath;
    for (char &c : path)
        if (c == '/') c = '\\';
    return path;
}

std::string GuidText(const GUID &guid) {
    wchar_t wide[64];
    char text[64];
    if (!StringFromGUID2(guid, wide, 64) || !WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr))
        return std::string();
    return text;
}

DWORD RunProgram(const std::string &path, const std::string &arguments) {
    std::string command = "\"" + path + "\" " + arguments;
    // CreateProcessA takes a non-const command line, so the string is copied into a writable
    // buffer that needs its own terminator.
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return 0xFFFFFFFF;
    DWORD code = 0xFFFFFFFF;
    // A timeout leaves code at 0xFFFFFFFF, the same result as a failed start.
    if (WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}
