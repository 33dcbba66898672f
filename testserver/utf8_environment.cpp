/*
 * Reads the variable as UTF-16 and converts it in two passes, measuring then writing, so the ANSI
 * code page plays no part.
 */
#include "testserver/utf8_environment.h"

#include <windows.h>

namespace ovtest {

std::string EnvironmentUtf8(const wchar_t *name) {
    std::wstring wide(256, L'\0');
    for (;;) {
        const DWORD n = GetEnvironmentVariableW(name, &wide[0], static_cast<DWORD>(wide.size()));
        if (n == 0) return std::string();
        // On success n leaves out the NUL: 255 characters give 255 and fit, 256 give 257 and go
        // round again.
        if (n < wide.size()) {
            wide.resize(n);
            break;
        }
        wide.assign(n, L'\0');  // n is the size needed, with the NUL
    }
    // With an explicit length, the measured size counts no NUL.
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string text(static_cast<size_t>(size > 0 ? size : 0), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), &text[0], size, nullptr, nullptr);
    return text;
}

}  // namespace ovtest
