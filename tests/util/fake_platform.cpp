/*
 * Start-up and shutdown only bump shared static counters, which nothing here resets; start-up
 * returns whatever startupResult holds, 0 unless a test changes it.
 */
#include "util/fake_platform.h"

#include "util/platform.h"

#include <windows.h>

int FakePlatform::startups = 0;
int FakePlatform::shutdowns = 0;
int FakePlatform::startupResult = 0;

extern "C" void ov_platform_raise(unsigned long code) { RaiseException(code, 0, 0, nullptr); }

extern "C" int ov_platform_startup(void) {
    ++FakePlatform::startups;
    return FakePlatform::startupResult;
}

extern "C" void ov_platform_shutdown(void) { ++FakePlatform::shutdowns; }
