// Linked into every test program: the program's temporary files go to a folder of its own, so that test
// programs running at the same time never see, reuse or delete each other's temporary names.
#include <windows.h>

#include <cstdio>

namespace {

struct OwnTempDir {
    char dir[MAX_PATH] = {};
    OwnTempDir() {
        // A test program's child processes share their parent's folder.
        if (GetEnvironmentVariableA("OV_TEST_TEMP_DIR", nullptr, 0) != 0) return;
        char base[MAX_PATH] = {};
        DWORD n = GetTempPathA(MAX_PATH, base);
        if (n == 0 || n >= MAX_PATH) return;
        std::snprintf(dir, sizeof dir, "%sov-test-%lu\\", base, GetCurrentProcessId());
        if (!CreateDirectoryA(dir, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            dir[0] = '\0';
            return;
        }
        SetEnvironmentVariableA("TMP", dir);
        SetEnvironmentVariableA("TEMP", dir);
        SetEnvironmentVariableA("OV_TEST_TEMP_DIR", dir);
    }
    ~OwnTempDir() {
        if (dir[0]) RemoveDirectoryA(dir);  // left in place when a test left files behind
    }
};

OwnTempDir ownTempDir;

}  // namespace
