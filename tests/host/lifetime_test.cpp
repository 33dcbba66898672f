/*
 * Checks that the last release of the host's lifetime object puts WM_QUIT in the thread's queue,
 * that a server lock holds it back, and that the message loop ends on it. The tests share the
 * thread's message queue and the global object and lock counts, so SetUp drains the one and
 * requires zero in the others.
 */
#include "orvane/com.h"
#include "host/host_lifetime.h"
#include "orvane/server.h"

#include <gtest/gtest.h>

namespace {

// Empties the queue without dispatching, so no timer callback runs here, and a quit that was seen
// is gone for the next call.
bool takeQuit() {
    MSG msg;
    bool quit = false;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        if (msg.message == WM_QUIT) quit = true;
    return quit;
}

class HostLifetimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        takeQuit();
        ASSERT_EQ(LiveObjectCount, 0);
        ASSERT_EQ(ServerLockCount, 0);
    }
    OleHostModule module;
};

IUnknown *unknownOf(HostLifetime *lifetime) { return static_cast<IUnknown *>(static_cast<ComObject *>(lifetime)); }

TEST_F(HostLifetimeTest, IsOneLiveObjectWithOnlyIUnknown) {
    HostLifetime *lifetime = new HostLifetime();
    EXPECT_EQ(LiveObjectCount, 1);
    EXPECT_EQ(lifetime->RefCount(), 1);
    IUnknown *unknown = unknownOf(lifetime);

    const IID *refused[] = {&IID_IMessageFilter, &IID_IApiServer, &IID_IApiClientSink, &IID_IClassFactory};
    for (const IID *iid : refused) {
        // Starts out non-null to prove that a refused query writes null.
        void *out = reinterpret_cast<void *>(1);
        EXPECT_EQ(unknown->QueryInterface(*iid, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
    }
    void *identity = nullptr;
    ASSERT_EQ(unknown->QueryInterface(IID_IUnknown, &identity), S_OK);
    EXPECT_EQ(identity, unknown);
    EXPECT_EQ(lifetime->RefCount(), 2);
    EXPECT_EQ(static_cast<IUnknown *>(identity)->Release(), 1u);
    EXPECT_FALSE(takeQuit());

    EXPECT_EQ(unknown->Release(), 0u);
    EXPECT_EQ(LiveObjectCount, 0);
    EXPECT_TRUE(takeQuit());
}

TEST_F(HostLifetimeTest, QuitWaitsForTheLastReference) {
    HostLifetime *lifetime = new HostLifetime();
    IUnknown *unknown = unknownOf(lifetime);
    unknown->AddRef();  // a client that keeps it
    EXPECT_EQ(unknown->Release(), 1u);  // the host's own release
    EXPECT_FALSE(takeQuit());
    EXPECT_EQ(LiveObjectCount, 1);
    EXPECT_EQ(unknown->Release(), 0u);
    EXPECT_TRUE(takeQuit());
}

TEST_F(HostLifetimeTest, ServerLockKeepsTheLoopAlive) {
    HostLifetime *lifetime = new HostLifetime();
    // The lock is set by hand. The object still dies, but no quit may follow.
    ServerLockCount = 1;
    unknownOf(lifetime)->Release();
    EXPECT_EQ(LiveObjectCount, 0);
    EXPECT_FALSE(takeQuit());
    // SetUp of a later test requires zero.
    ServerLockCount = 0;
}

IUnknown *timerHeld = nullptr;
void CALLBACK releaseFromTimer(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    IUnknown *held = timerHeld;
    timerHeld = nullptr;
    if (held) held->Release();
}

TEST_F(HostLifetimeTest, MessageLoopEndsWhenALaterReleaseDestroysIt) {
    HostLifetime *lifetime = new HostLifetime();
    // The first reference passes to the timer callback, which runs only when the loop dispatches
    // its message.
    timerHeld = unknownOf(lifetime);
    ASSERT_NE(SetTimer(nullptr, 0, 20, &releaseFromTimer), 0u);
    EXPECT_TRUE(module.RunMessageLoop());
    EXPECT_EQ(timerHeld, nullptr);
    EXPECT_EQ(LiveObjectCount, 0);
}

}  // namespace
