/*
 * Exercises the runtime's failure reporting, message output, start-up and shut-down, and client
 * module setting. Counting and recording hooks show what was called, RaiseCatcher resumes after
 * each exception so the test can continue, and FakePlatform counts the platform steps. Hooks and
 * flags are process-wide, so the fixture resets them around each test.
 */
#include "orvane/util.h"
#include "support/raise_catcher.h"
#include "util/fake_platform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Captured at start-up, before any test touches them.
const QHookFn initialNoMemoryHook = NoMemoryHook;
const QHookFn initialFailureHook = FailureHook;
const int initialFailureChecks = FailureChecks;
const QMessageHookFn initialMessageHook = MessageHook;

int hookCalls = 0;
void Q_API countingHook(void) { ++hookCalls; }

std::vector<std::string> messages;
int Q_API recordMessage(const char *text) {
    messages.emplace_back(text);
    return 7;
}

class FailureTest : public ::testing::Test {
protected:
    void SetUp() override {
        hookCalls = 0;
        messages.clear();
        Q_SetNoMemoryHook(nullptr);
        // Null reinstates Q_DefaultFailureHook here, whereas the no-memory hook really becomes
        // null.
        Q_SetFailureHook(nullptr);
        Q_SetFailureChecks(1);
        MessageHook = nullptr;
    }
    void TearDown() override { SetUp(); }
};

// Reads the start-up copies because SetUp has already overwritten the live variables.
TEST_F(FailureTest, FreshRuntimeState) {
    EXPECT_EQ(initialNoMemoryHook, nullptr);
    EXPECT_EQ(initialFailureHook, &Q_DefaultFailureHook);
    EXPECT_EQ(initialFailureChecks, 1);
    EXPECT_EQ(initialMessageHook, nullptr);
}

TEST_F(FailureTest, RaiseCodeIsContinuableWithoutParameters) {
    // The catcher ignores other codes, so a count of 1 proves that 5 arrived as the exception
    // code.
    RaiseCatcher catcher(5);
    Q_RaiseCode(5);
    EXPECT_EQ(catcher.count(), 1);
    EXPECT_EQ(catcher.lastFlags(), 0u);
    EXPECT_EQ(catcher.lastParameterCount(), 0u);
}

TEST_F(FailureTest, RaisePathsCallTheirHooksAndRaiseOnce) {
    struct Case {
        const char *name;
        bool noMemoryHook, failureHook;
        void (Q_API *raise)(void);
        int hookCallsExpected;
    };
    // Every row must raise exactly once. countingHook raises nothing, so with it the exception
    // comes from the function itself; the default failure hook raises on its own, so
    // Q_ReportFailure must not add a second exception to it.
    const Case cases[] = {
        {"RaiseFailure ignores hooks", true, true, Q_RaiseFailure, 0},
        {"RaiseNoMemory without hook", false, false, Q_RaiseNoMemory, 0},
        {"RaiseNoMemory with hook", true, false, Q_RaiseNoMemory, 1},
        {"RaiseNoMemory skips failure hook", false, true, Q_RaiseNoMemory, 0},
        {"ReportFailure with default hook", false, false, Q_ReportFailure, 0},
        {"ReportFailure with hook", false, true, Q_ReportFailure, 1},
        {"ReportFailure skips no-memory hook", true, false, Q_ReportFailure, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        hookCalls = 0;
        Q_SetNoMemoryHook(c.noMemoryHook ? countingHook : nullptr);
        Q_SetFailureHook(c.failureHook ? countingHook : nullptr);
        // A new catcher per row starts its count at zero.
        RaiseCatcher catcher;
        c.raise();
        EXPECT_EQ(catcher.count(), 1);
        EXPECT_EQ(catcher.lastFlags(), 0u);
        EXPECT_EQ(catcher.lastParameterCount(), 0u);
        EXPECT_EQ(hookCalls, c.hookCallsExpected);
    }
}

TEST_F(FailureTest, SettersReturnPreviousHooks) {
    EXPECT_EQ(Q_SetNoMemoryHook(countingHook), nullptr);
    EXPECT_EQ(Q_SetNoMemoryHook(nullptr), &countingHook);
    EXPECT_EQ(NoMemoryHook, nullptr);

    EXPECT_EQ(Q_SetFailureHook(countingHook), &Q_DefaultFailureHook);
    EXPECT_EQ(FailureHook, &countingHook);
    EXPECT_EQ(Q_SetFailureHook(nullptr), &countingHook);
    EXPECT_EQ(FailureHook, &Q_DefaultFailureHook);
}

TEST_F(FailureTest, DefaultHookRaisesWhenCalledDirectly) {
    RaiseCatcher catcher;
    Q_DefaultFailureHook();
    EXPECT_EQ(catcher.count(), 1);
}

TEST_F(FailureTest, FailIfCheckingFollowsTheFlag) {
    RaiseCatcher catcher;
    Q_SetFailureHook(countingHook);
    EXPECT_EQ(Q_FailIfChecking(), 1);
    EXPECT_EQ(catcher.count(), 1);
    EXPECT_EQ(hookCalls, 1);

    EXPECT_EQ(Q_SetFailureChecks(0), 1);
    // The result is 1 with checks off too; only the hook call and the exception are suppressed, so
    // both counts stay at 1.
    EXPECT_EQ(Q_FailIfChecking(), 1);
    EXPECT_EQ(catcher.count(), 1);
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(Q_SetFailureChecks(1), 0);
}

TEST_F(FailureTest, MessageOutReachesTheHookOnly) {
    Q_MessageOut("dropped without a hook");
    MessageHook = recordMessage;
    // Null never reaches the hook but an empty text does, so four calls leave two messages.
    Q_MessageOut(nullptr);
    Q_MessageOut("");
    Q_MessageOut("hello\n");
    EXPECT_EQ(messages, (std::vector<std::string>{"", "hello\n"}));
}

TEST_F(FailureTest, StartupRunsThePlatformStepOnce) {
    FakePlatform::startups = FakePlatform::shutdowns = 0;

    Q_UtilShutdown();  // without a start-up: nothing
    EXPECT_EQ(FakePlatform::shutdowns, 0);

    FakePlatform::startupResult = 1;
    EXPECT_EQ(Q_UtilStartup(), 1);  // a failed step leaves the runtime unstarted
    FakePlatform::startupResult = 0;
    EXPECT_EQ(Q_UtilStartup(), 0);
    EXPECT_EQ(Q_UtilStartup(), 0);
    // Two steps for three calls: the failed one and the first success. The third call finds the
    // runtime started and returns 0 without a step.
    EXPECT_EQ(FakePlatform::startups, 2);

    Q_UtilShutdown();
    Q_UtilShutdown();
    // Start-ups are not counted in pairs: one shut-down ends the runtime despite two successful
    // calls, and the second does nothing.
    EXPECT_EQ(FakePlatform::shutdowns, 1);

    EXPECT_EQ(Q_UtilStartup(), 0);  // restartable after a shut-down
    EXPECT_EQ(FakePlatform::startups, 3);
    Q_UtilShutdown();
}

TEST_F(FailureTest, ClientModuleIsKept) {
    int marker;
    Q_UtilSetClientModule(&marker);
    EXPECT_EQ(UtilClientModule, &marker);
    // The fixture does not reset this pointer, so the test clears it before marker goes out of
    // scope.
    Q_UtilSetClientModule(nullptr);
    EXPECT_EQ(UtilClientModule, nullptr);
}

}  // namespace
