// The faults of the crash client (crash_client.c) and the line ovhost writes on its standard error for
// each, for the tests with the server in ovhost's process and in another.
#ifndef OV_TESTS_SESSION_E2E_CRASH_CASES_H
#define OV_TESTS_SESSION_E2E_CRASH_CASES_H

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

struct CrashCase {
    int command;           // what the scenario sends
    DWORD code;            // the exception
    const char *what;      // the fault in ovhost's words
    const char *function;  // the exported function it happens in
};

inline const CrashCase kCrashCases[] = {
    {1, 0xC0000005, "access violation", "CrashNullWrite"},
    {2, 0xC0000094, "integer division by zero", "CrashDivide"},
    {3, 0xC000001D, "illegal instruction", "CrashIllegal"},
    {4, 0xC0000096, "privileged instruction", "CrashPrivileged"},
    {5, 0xC00000FD, "stack overflow", "CrashRecurse"},
};

// The lines of `err` that begin with `prefix`, without their line ends.
inline std::vector<std::string> ErrLinesWith(const std::string &err, const std::string &prefix) {
    std::vector<std::string> out;
    for (size_t at = 0; at < err.size();) {
        size_t end = err.find('\n', at);
        if (end == std::string::npos) end = err.size();
        std::string line = err.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.compare(0, prefix.size(), prefix) == 0) out.push_back(line);
        at = end + 1;
    }
    return out;
}

// `err` holds exactly one fault line, and it is c's: "ovhost: fault: <what> at <file>+0x<X> (<function>+0x<Y>)"
// where <file> is the module's file name and X is the function's address in the module plus Y.
inline ::testing::AssertionResult HasFaultLine(const std::string &err, const std::string &modulePath,
                                                const CrashCase &c) {
    const std::vector<std::string> lines = ErrLinesWith(err, "ovhost: fault: ");
    if (lines.size() != 1) return ::testing::AssertionFailure() << lines.size() << " fault lines in:\n" << err;
    HMODULE module = LoadLibraryExA(modulePath.c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES);
    FARPROC function = module ? GetProcAddress(module, c.function) : nullptr;
    if (!function) return ::testing::AssertionFailure() << "no export " << c.function << " in " << modulePath;
    const unsigned long rva = static_cast<unsigned long>(reinterpret_cast<uintptr_t>(function) -
                                                        reinterpret_cast<uintptr_t>(module));
    FreeLibrary(module);

    const std::string &line = lines[0];
    const std::string file = modulePath.substr(modulePath.find_last_of('\\') + 1);
    const std::string head = std::string("ovhost: fault: ") + c.what + " at " + file + "+0x";
    const std::string middle = std::string(" (") + c.function + "+0x";
    const size_t mid = line.find(middle);
    if (line.compare(0, head.size(), head) != 0 || mid == std::string::npos || line.back() != ')')
        return ::testing::AssertionFailure() << "not " << head << "X" << middle << "Y): " << line;
    const std::string x = line.substr(head.size(), mid - head.size());
    const std::string y = line.substr(mid + middle.size(), line.size() - 1 - mid - middle.size());
    char *end = nullptr;
    const unsigned long offset = std::strtoul(x.c_str(), &end, 16);
    const bool xHex = !x.empty() && *end == '\0' && x.find_first_of("abcdef") == std::string::npos;
    const unsigned long inFunction = std::strtoul(y.c_str(), &end, 16);
    const bool yHex = !y.empty() && *end == '\0' && y.find_first_of("abcdef") == std::string::npos;
    if (!xHex || !yHex || offset != rva + inFunction || inFunction >= 0x100)
        return ::testing::AssertionFailure() << "the function lies at 0x" << std::hex << rva << ": " << line;
    return ::testing::AssertionSuccess();
}

#endif
