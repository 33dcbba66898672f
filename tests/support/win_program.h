// Paths, class identifiers and child programs as test and benchmark programs under Wine need them.
#ifndef OV_TESTS_SUPPORT_WIN_PROGRAM_H
#define OV_TESTS_SUPPORT_WIN_PROGRAM_H

#include <windows.h>

#include <string>

// A build-tree path as Windows programs under Wine see it (the Unix root is drive Z:).
std::string WinPath(const char *unixPath);

// A GUID in registry form ({...}); empty if it cannot be written.
std::string GuidText(const GUID &guid);

// Runs a program with the given command line (after its quoted path) and waits; its exit code, or
// 0xFFFFFFFF when it cannot be started or does not end within 60 seconds.
DWORD RunProgram(const std::string &path, const std::string &arguments);

#endif
