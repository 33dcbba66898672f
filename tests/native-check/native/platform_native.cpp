/*
 * Lets the code under test run without its platform: a raise updates a count and a code that the
 * `native` functions hand to the checks, and names are looked up in the process environment.
 */
#include "platform_native.h"

#include "paths/path_platform.h"
#include "util/platform.h"

#include <cctype>
#include <cstring>

extern char **environ;

namespace {
int raises = 0;
unsigned long lastCode = 0;
}  // namespace

namespace native {
int raiseCount() { return raises; }
unsigned long lastRaiseCode() { return lastCode; }
}  // namespace native

extern "C" void ov_platform_raise(unsigned long code) {
    ++raises;
    lastCode = code;
}

extern "C" int ov_platform_startup(void) { return 0; }

extern "C" void ov_platform_shutdown(void) {}

namespace ovpath {

// Names ignore case, as on the target platform.
bool envLookup(const char *name, std::string &value) {
    value.clear();
    if (!name || !*name) return false;
    const size_t n = std::strlen(name);
    for (char **e = environ; e && *e; ++e) {
        const char *entry = *e;
        // The '=' right after n bytes rejects longer names: for PATH, "PATHEXT=x" has 'E' there.
        // The length test keeps entry[n] inside the string.
        if (std::strlen(entry) <= n || entry[n] != '=') continue;
        size_t i = 0;
        while (i < n && std::tolower(static_cast<unsigned char>(entry[i])) ==
                            std::tolower(static_cast<unsigned char>(name[i])))
            ++i;
        if (i == n) {
            value.assign(entry + n + 1);
            return true;
        }
    }
    return false;
}

}  // namespace ovpath
