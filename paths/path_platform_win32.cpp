#include "paths/path_platform.h"

#include <windows.h>

#include <vector>

namespace ovpath {

bool envLookup(const char *name, std::string &value) {
    value.clear();
    if (!name || !*name) return false;
    std::vector<char> buffer(256);
    for (;;) {
        SetLastError(ERROR_SUCCESS);
        DWORD n = GetEnvironmentVariableA(name, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return GetLastError() != ERROR_ENVVAR_NOT_FOUND;  // defined and empty, or missing
        if (n < buffer.size()) {
            value.assign(buffer.data(), n);
            return true;
        }
        buffer.resize(n + 1);  // n is the size needed, NUL included
    }
}

}  // namespace ovpath
