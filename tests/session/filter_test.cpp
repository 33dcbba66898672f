/*
 * Calls HostMessageFilter directly, without registering it with COM, and checks its answers, its
 * interfaces and its lifetime. Each test makes the object with new, which gives it a count of 1,
 * and reaches the IMessageFilter part through filter(). Nothing is deleted by hand: the Release
 * that brings the count to 0 destroys the object, unless CanDestroy refuses.
 */
#include "session/message_filter.h"
#include "session/session.h"

#include <gtest/gtest.h>

namespace {

// A busy call gets 0 for the first 200 ms, then a quarter of the elapsed time rounded down: 201
// gives 50, 4000 gives 1000. From 1200000 ms (20 minutes) on it is cancelled. COM waits that many
// milliseconds only from 100 up; smaller answers retry at once.
TEST(MessageFilter, RetryRejectedCallTable) {
    struct Case {
        DWORD reject_type, tick;
        DWORD expected;
    };
    const DWORD cancel = static_cast<DWORD>(-1);
    const Case cases[] = {
        {SERVERCALL_REJECTED, 0, cancel},          {SERVERCALL_REJECTED, 150, cancel},
        {SERVERCALL_REJECTED, 5000, cancel},       {SERVERCALL_REJECTED, 1200000, cancel},
        {SERVERCALL_RETRYLATER, 0, 0},             {SERVERCALL_RETRYLATER, 1, 0},
        {SERVERCALL_RETRYLATER, 200, 0},           {SERVERCALL_RETRYLATER, 201, 50},
        {SERVERCALL_RETRYLATER, 203, 50},          {SERVERCALL_RETRYLATER, 204, 51},
        {SERVERCALL_RETRYLATER, 4000, 1000},       {SERVERCALL_RETRYLATER, 1199999, 299999},
        {SERVERCALL_RETRYLATER, 1200000, cancel},  {SERVERCALL_RETRYLATER, 0xFFFFFFFFu, cancel},
        // Any type other than a plain rejection follows the busy rule.
        {SERVERCALL_ISHANDLED, 1000, 250},         {7, 100, 0},
    };
    HostMessageFilter *object = new HostMessageFilter();
    IMessageFilter *filter = object->filter();
    for (const Case &c : cases) {
        EXPECT_EQ(filter->RetryRejectedCall(nullptr, c.tick, c.reject_type), c.expected)
            << "type " << c.reject_type << " tick " << c.tick;
    }
    EXPECT_EQ(MessageFilterTimeout, 1200000u);
    filter->Release();
}

TEST(MessageFilter, AcceptsEveryIncomingCallAndWaitsOnPendingMessages) {
    HostMessageFilter *object = new HostMessageFilter();
    IMessageFilter *filter = object->filter();
    INTERFACEINFO info = {nullptr, IID_IUnknown, 3};
    const DWORD call_types[] = {CALLTYPE_TOPLEVEL, CALLTYPE_NESTED, CALLTYPE_ASYNC,
                                CALLTYPE_TOPLEVEL_CALLPENDING, CALLTYPE_ASYNC_CALLPENDING};
    for (DWORD type : call_types) {
        EXPECT_EQ(filter->HandleInComingCall(type, nullptr, 0, &info), static_cast<DWORD>(SERVERCALL_ISHANDLED));
        // The literals here and below are the same constants: SERVERCALL_ISHANDLED is 0 and
        // PENDINGMSG_WAITDEFPROCESS is 2. A null interface info does not change the answer.
        EXPECT_EQ(filter->HandleInComingCall(type, nullptr, 999999, nullptr), 0u);
        EXPECT_EQ(filter->MessagePending(nullptr, 10, type == CALLTYPE_ASYNC ? PENDINGTYPE_NESTED
                                                                              : PENDINGTYPE_TOPLEVEL),
                  static_cast<DWORD>(PENDINGMSG_WAITDEFPROCESS));
    }
    EXPECT_EQ(filter->MessagePending(nullptr, 0, PENDINGTYPE_NESTED), 2u);
    filter->Release();
}

TEST(MessageFilter, QueryInterfaceAndReferenceCounts) {
    HostMessageFilter *object = new HostMessageFilter();
    EXPECT_EQ(object->RefCount(), 1);
    IMessageFilter *part = object->filter();

    struct Case {
        const IID *iid;
        HRESULT hr;
        void *expected;
    };
    const Case cases[] = {
        {&IID_IMessageFilter, S_OK, part},
        {&IID_IUnknown, S_OK, static_cast<IUnknown *>(object)},
        {&IID_IApiServer, E_NOINTERFACE, nullptr},
        {&IID_IClassFactory, E_NOINTERFACE, nullptr},
    };
    for (const Case &c : cases) {
        // COM identity: asking for IUnknown through either pointer must give the same address,
        // that of the object.
        for (IUnknown *through : {static_cast<IUnknown *>(object), static_cast<IUnknown *>(part)}) {
            // A non-null start value shows that a refused request overwrites the pointer with
            // null.
            void *out = reinterpret_cast<void *>(0x1234);
            const LONG before = object->RefCount();
            EXPECT_EQ(through->QueryInterface(*c.iid, &out), c.hr);
            EXPECT_EQ(out, c.expected);
            EXPECT_EQ(object->RefCount(), before + (c.hr == S_OK ? 1 : 0));
            if (out) static_cast<IUnknown *>(out)->Release();
        }
    }
    // The part forwards counting to the object.
    EXPECT_EQ(part->AddRef(), 2u);
    EXPECT_EQ(object->AddRef(), 3u);
    EXPECT_EQ(part->Release(), 2u);
    EXPECT_EQ(object->Release(), 1u);
    // This drops the last reference, so object and part both dangle afterwards.
    EXPECT_EQ(part->Release(), 0u);
}

// A filter whose destructor takes and drops a reference, and which can refuse destruction.
int destructions = 0;
class ProbeFilter : public HostMessageFilter {
public:
    bool allow = true;
    bool CanDestroy() override {
        // Brings the count back to 0 while destruction is being decided; an unguarded Release
        // would take that for the last one and start over.
        AddRef();
        Release();
        return allow;
    }
    ~ProbeFilter() override {
        ++destructions;
        AddRef();
        Release();
    }
};

TEST(MessageFilter, DestructionIsGuardedAgainstReentry) {
    destructions = 0;
    ProbeFilter *probe = new ProbeFilter();
    EXPECT_EQ(probe->filter()->Release(), 0u);
    EXPECT_EQ(destructions, 1);

    destructions = 0;
    probe = new ProbeFilter();
    probe->allow = false;
    // Release returns 0 although the object lives on, so the return value does not prove
    // destruction. Raising the count to 1 and dropping it again, as below, asks CanDestroy a
    // second time.
    EXPECT_EQ(probe->Release(), 0u);
    EXPECT_EQ(destructions, 0);
    EXPECT_EQ(probe->RefCount(), 0);  // alive at count 0
    probe->allow = true;
    probe->AddRef();
    EXPECT_EQ(probe->Release(), 0u);
    EXPECT_EQ(destructions, 1);
}

}  // namespace
