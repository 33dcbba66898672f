/* A client module that fails in its command callback, for the tests of what ovhost reports: command N
   runs fault N of the table below, each in an exported function of its own, so that a test can tell
   where it lies (the exports also name the functions of a copy without a symbol table). */
#undef NDEBUG
#include "orvane/client.h"

#include <assert.h>
#include <stdlib.h>

#define CRASH_EXPORT __declspec(dllexport) __attribute__((noinline))

CRASH_EXPORT void CrashNullWrite(void) {
    volatile int *volatile p = 0;
    *p = 1;
}

CRASH_EXPORT void CrashDivide(void) {
    volatile int zero = 0;
    volatile int one = 1;
    one = one / zero;
}

CRASH_EXPORT void CrashIllegal(void) { __asm__ volatile("ud2"); }

CRASH_EXPORT void CrashPrivileged(void) { __asm__ volatile("hlt"); }

/* Deeper until the stack runs out; the test of `more` keeps the compiler from seeing no way out. */
static volatile int more = 1;
CRASH_EXPORT int CrashRecurse(int depth) {
    volatile char frame[256];
    frame[0] = (char)depth;
    return more ? CrashRecurse(depth + 1) + frame[0] : 0;
}

CRASH_EXPORT void CrashAssert(void) { assert(!"crash_client: the assertion"); }

CRASH_EXPORT void CrashAbort(void) { abort(); }

void Q_API ClientOnCommand(int command) {
    switch (command) {
    case 1: CrashNullWrite(); break;
    case 2: CrashDivide(); break;
    case 3: CrashIllegal(); break;
    case 4: CrashPrivileged(); break;
    case 5: CrashRecurse(0); break;
    case 6: CrashAssert(); break;
    case 7: CrashAbort(); break;
    default: break;
    }
}
