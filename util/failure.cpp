// Failure raising, the runtime's hooks and its once-only start-up.
#include "orvane/util.h"
#include "util/heap_check.h"
#include "util/platform.h"

extern "C" {

QHookFn NoMemoryHook = nullptr;
QHookFn FailureHook = Q_DefaultFailureHook;
int FailureChecks = 1;
QMessageHookFn MessageHook = nullptr;
void *UtilClientModule = nullptr;

static int utilStarted = 0;

void Q_API Q_DefaultFailureHook(void) { Q_RaiseFailure(); }

void Q_API Q_RaiseFailure(void) { ov_platform_raise(Q_FAILURE_EXCEPTION); }

void Q_API Q_RaiseCode(unsigned long code) { ov_platform_raise(code); }

// The hook cannot make the caller carry on by returning: the failure is raised after it either
// way.
void Q_API Q_RaiseNoMemory(void) {
    if (NoMemoryHook) NoMemoryHook();
    Q_RaiseFailure();
}

QHookFn Q_API Q_SetNoMemoryHook(QHookFn hook) {
    QHookFn previous = NoMemoryHook;
    NoMemoryHook = hook;
    return previous;
}

QHookFn Q_API Q_SetFailureHook(QHookFn hook) {
    QHookFn previous = FailureHook;
    // Null brings back the default hook, so a caller can pass the returned previous hook straight
    // back to restore it.
    FailureHook = hook ? hook : Q_DefaultFailureHook;
    return previous;
}

void Q_API Q_ReportFailure(void) {
    // The default hook would raise by itself; skipping it keeps the raise to exactly one.
    QHookFn hook = FailureHook;
    if (hook && hook != Q_DefaultFailureHook) hook();
    Q_RaiseFailure();
}

int Q_API Q_SetFailureChecks(int flag) {
    int previous = FailureChecks;
    FailureChecks = flag;
    return previous;
}

// With FailureChecks at 0 nothing is reported and the caller simply gets 1.
int Q_API Q_FailIfChecking(void) {
    if (FailureChecks) Q_ReportFailure();
    return 1;
}

void Q_API Q_MessageOut(const char *text) {
    if (text && MessageHook) MessageHook(text);
}

int Q_API Q_UtilStartup(void) {
    OV_HEAP_SETTLE();  // ORVANE_CHECK_HEAP, unless a block function has read it already
    if (utilStarted) return 0;
    if (ov_platform_startup() != 0) return 1;
    utilStarted = 1;
    return 0;
}

// Start-ups are not counted: after two calls of Q_UtilStartup, the first shutdown already ends the
// platform part and the second does nothing.
void Q_API Q_UtilShutdown(void) {
    if (!utilStarted) return;
    ov_platform_shutdown();
    utilStarted = 0;
}

void Q_API Q_UtilSetClientModule(void *module) { UtilClientModule = module; }

}  // extern "C"
