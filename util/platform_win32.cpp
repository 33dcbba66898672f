/*
 * Hands raises to Win32 RaiseException; start-up and shut-down need no work here.
 */
#include "util/platform.h"

#include <windows.h>

extern "C" void ov_platform_raise(unsigned long code) {
    RaiseException(code, 0, 0, nullptr);
}

extern "C" int ov_platform_startup(void) { return 0; }

extern "C" void ov_platform_shutdown(void) {}
