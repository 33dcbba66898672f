// Fatal paths of the allocator: each case runs in a child process (this program, re-run with the case's
// name) and must end it with exit code 86, or as stated.
#include "dbms/pool.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char *kChildFlag = "--dbms-fatal-case=";

void DamageTrailerGuard() {
    void *p = PoolAlloc(1, 24, 0);
    // The trailer guard begins right behind the 24 usable bytes and is made of 0x20 bytes, so 0x21
    // at offset 24 damages its first byte.
    static_cast<unsigned char *>(p)[24] = 0x21;
    PoolFree(&p);
}
void DamageSizeComplement() {
    void *p = PoolAlloc(1, 24, 0);
    // The complement of the size follows the four guard bytes, at 24 + 4 = 28. For size 24 its low
    // byte is 0xE7, and flipping the lowest bit gives 0xE6 while the guard itself stays intact.
    static_cast<unsigned char *>(p)[28] ^= 0x01;
    PoolFree(&p);
}
void DamageHeaderGuard() {
    void *p = PoolAlloc(1, 500, 0);
    // The header starts 8 bytes before the user pointer, with its guard first. Here PoolCheckBlock
    // has to notice the damage, without any release.
    static_cast<unsigned char *>(p)[-8] = 0;
    PoolCheckBlock(&p);
}
void DamageOnRealloc() {
    void *p = PoolAlloc(1, 9000, 0);
    static_cast<unsigned char *>(p)[9000] = 0;
    // Resizing has to check the old block's guards as well; the damaged byte is the first one
    // after its 9000 bytes.
    PoolRealloc(&p, 1, 9100, 0);
}
// An element size of 0 is fatal, unlike a count of 0, which yields a block of size 0.
void ZeroSize() { PoolAlloc(1, 0, 0); }
void LongCopy() {
    char a[4] = {}, b[4] = {};
    // The buffers hold 4 bytes, so the length must be refused before any byte moves.
    PoolCopy(a, b, 100000000);
}
void LongDuplicate() { PoolDuplicate("x", 100000000, 0); }
void LongZero() {
    char a[4];
    PoolZero(a, 100000000);
}
void LongEqual() { PoolEqual("a", "a", 0xFFFFFFFFu); }
// The same request without the flag just returns null, as NoFailureWithoutFlag checks.
void RaisedAllocation() { PoolAlloc(1, 100000000, POOL_RAISE_ON_FAILURE); }
void RaisedRealloc() {
    void *p = PoolAlloc(1, 8, 0);
    PoolRealloc(&p, 100000000, 1, POOL_RAISE_ON_FAILURE);
}
void RaisedDirectly() { PoolRaiseError(); }
// Exit code 77 differs from the usual 86, which proves that the installed hook ran.
void Q_API ExitFromFatalHook() { ExitProcess(77); }
void FatalHookRuns() {
    PoolSetFatalHook(ExitFromFatalHook);
    PoolAlloc(1, 0, 0);
}
void Q_API ReturningErrorHook() {}
void ReturningErrorHookAborts() {
    PoolSetErrorHook(ReturningErrorHook);
    PoolAlloc(1, 100000000, POOL_RAISE_ON_FAILURE);
}
void NoFailureWithoutFlag() {
    // Codes 1 and 2 tell which of the two checks failed. The failed resize must also leave the old
    // 8-byte block usable.
    if (PoolAlloc(1, 100000000, 0) != nullptr) ExitProcess(1);
    void *p = PoolAlloc(1, 8, 0);
    if (PoolRealloc(&p, 100000000, 1, 0) != -1 || PoolBlockSize(p) != 8) ExitProcess(2);
    PoolFree(&p);
}

struct Case {
    const char *name;
    void (*run)();
    DWORD exitCode;
};

const Case *Cases(size_t *count) {
    // Local to the function, so the table is ready even when childDispatch asks for it during
    // static initialisation.
    static const Case cases[] = {
        {"trailer-guard", DamageTrailerGuard, 86},
        {"size-complement", DamageSizeComplement, 86},
        {"header-guard", DamageHeaderGuard, 86},
        {"realloc-guard", DamageOnRealloc, 86},
        {"zero-size", ZeroSize, 86},
        {"long-copy", LongCopy, 86},
        {"long-duplicate", LongDuplicate, 86},
        {"long-zero", LongZero, 86},
        {"long-equal", LongEqual, 86},
        {"raised-alloc", RaisedAllocation, 86},
        {"raised-realloc", RaisedRealloc, 86},
        {"raise-directly", RaisedDirectly, 86},
        {"fatal-hook", FatalHookRuns, 77},
        {"returning-error-hook", ReturningErrorHookAborts, 3},  // the C runtime's abort
        {"no-flag-no-fatal", NoFailureWithoutFlag, 0},
    };
    *count = sizeof cases / sizeof cases[0];
    return cases;
}

// In a child, runs the named case before GoogleTest starts and ends the process.
struct ChildDispatch {
    ChildDispatch() {
        const char *flag = std::strstr(GetCommandLineA(), kChildFlag);
        if (!flag) return;
        // Takes everything up to the end of the command line as the case name, so the flag must be
        // the last argument.
        const std::string name(flag + std::strlen(kChildFlag));
        // Without this an error dialog could hold up the child until the parent's wait runs out.
        SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
        PoolInit();
        size_t n;
        const Case *cases = Cases(&n);
        for (size_t i = 0; i < n; ++i)
            if (name == cases[i].name) {
                cases[i].run();
                // A case that returns ends with 0, so a fatal path that failed to fire shows up as
                // a mismatch with 86.
                ExitProcess(0);
            }
        ExitProcess(99);
    }
} childDispatch;

DWORD RunChild(const char *name) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    // The quotes keep a program path with spaces in one piece.
    std::string cmd = std::string("\"") + self + "\" " + kChildFlag + name;
    STARTUPINFOA si;
    std::memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return 0xFFFFFFFF;
    // If the wait runs out, the exit code read below is STILL_ACTIVE (259), which matches no
    // expected code. A child that cannot be started gives 0xFFFFFFFF instead.
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = 0xFFFFFFFE;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

TEST(PoolFatal, EveryFatalPathEndsTheProcess) {
    size_t n;
    const Case *cases = Cases(&n);
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(RunChild(cases[i].name), cases[i].exitCode) << cases[i].name;
}

TEST(PoolFatal, UnknownCaseIsReported) { EXPECT_EQ(RunChild("no-such-case"), 99u); }

}  // namespace
