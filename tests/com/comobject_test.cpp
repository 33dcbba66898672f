// Reference counting, the destruction guard and aggregation of the object base classes.
#include "com_test_support.h"

#include <gtest/gtest.h>

#include <objidl.h>

namespace {

// What a Counted object saw, kept outside the object so that it outlives it.
struct Record {
    int destroyed = 0;
    int canDestroyCalls = 0;
    LONG countInCanDestroy = -1;
    LONG countInDestructor = -1;
};

// A plain object whose CanDestroy answer a test chooses; CanDestroy and the destructor both take and
// drop a reference, which must not start a second destruction.
class Counted : public ComObject {
public:
    explicit Counted(Record *r) : r_(r) {}
    ~Counted() override {
        ++r_->destroyed;
        r_->countInDestructor = RefCount();
        AddRef();
        Release();
    }
    bool CanDestroy() override {
        ++r_->canDestroyCalls;
        r_->countInCanDestroy = RefCount();
        AddRef();
        Release();
        return allowDestroy;
    }
    bool allowDestroy = true;

private:
    Record *r_;
};

TEST(ComObject, CountsReferencesAndDestroysAtZero) {
    Record r;
    auto *o = new Counted(&r);
    EXPECT_EQ(o->RefCount(), 1);
    EXPECT_EQ(o->AddRef(), 2u);
    EXPECT_EQ(o->AddRef(), 3u);
    EXPECT_EQ(o->Release(), 2u);
    EXPECT_EQ(o->Release(), 1u);
    EXPECT_EQ(r.destroyed, 0);
    EXPECT_EQ(r.canDestroyCalls, 0);
    EXPECT_EQ(o->Release(), 0u);
    EXPECT_EQ(r.destroyed, 1);
}

TEST(ComObject, QueryInterfaceGivesItselfForIUnknownOnly) {
    Record r;
    auto *o = new Counted(&r);
    void *p = nullptr;
    EXPECT_EQ(o->QueryInterface(IID_IUnknown, &p), S_OK);
    EXPECT_EQ(p, static_cast<IUnknown *>(o));
    EXPECT_EQ(o->RefCount(), 2);
    static_cast<IUnknown *>(p)->Release();

    const IID *others[] = {&IID_IClassFactory, &IID_IStream, &IID_IDataObject, &IID_ITestPing};
    for (const IID *iid : others) {
        p = reinterpret_cast<void *>(0x1234);
        EXPECT_EQ(o->QueryInterface(*iid, &p), E_NOINTERFACE);
        EXPECT_EQ(p, nullptr);
    }
    EXPECT_EQ(o->RefCount(), 1);
    EXPECT_EQ(o->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    o->Release();
    EXPECT_EQ(r.destroyed, 1);
}

TEST(ComObject, GuardKeepsDestructionSingle) {
    Record r;
    auto *o = new Counted(&r);
    EXPECT_EQ(o->Release(), 0u);
    EXPECT_EQ(r.destroyed, 1);
    EXPECT_EQ(r.canDestroyCalls, 1);
    EXPECT_EQ(r.countInCanDestroy, 100);
    EXPECT_EQ(r.countInDestructor, 100);
}

TEST(ComObject, CanDestroyFalseLeavesObjectAliveAtZero) {
    Record r;
    auto *o = new Counted(&r);
    o->allowDestroy = false;
    EXPECT_EQ(o->Release(), 0u);
    EXPECT_EQ(r.destroyed, 0);
    EXPECT_EQ(o->RefCount(), 0);
    EXPECT_EQ(r.canDestroyCalls, 1);
    EXPECT_EQ(r.countInCanDestroy, 100);

    // A later AddRef and Release asks again.
    EXPECT_EQ(o->AddRef(), 1u);
    o->allowDestroy = true;
    EXPECT_EQ(o->Release(), 0u);
    EXPECT_EQ(r.canDestroyCalls, 2);
    EXPECT_EQ(r.destroyed, 1);
}

// An outer object that aggregates a PingObject and answers ITestPing through it.
class Outer : public ComObject {
public:
    explicit Outer(int *destroyed) : destroyed_(destroyed) {}
    ~Outer() override {
        if (inner) inner->Release();
        ++*destroyed_;
    }
    void InternalQueryInterface(REFIID iid, void **out) override {
        if (inner && IsEqualIID(iid, IID_ITestPing)) {
            inner->QueryInterface(iid, out);
            return;
        }
        ComObject::InternalQueryInterface(iid, out);
    }
    IUnknown *inner = nullptr;

private:
    int *destroyed_;
};

TEST(AggregatableObject, CountsItselfAsLiveObject) {
    LONG before = LiveObjectCount;
    int destroyed = 0;
    auto *a = new PingObject(&destroyed);
    auto *b = new PingObject(&destroyed);
    EXPECT_EQ(LiveObjectCount, before + 2);
    EXPECT_FALSE(a->IsAggregated());
    EXPECT_EQ(a->ControllingUnknown(), a->NonDelegatingUnknown());
    a->Release();
    EXPECT_EQ(LiveObjectCount, before + 1);
    b->Release();
    EXPECT_EQ(LiveObjectCount, before);
    EXPECT_EQ(destroyed, 2);
}

TEST(AggregatableObject, NotAggregatedBehavesAsPlainObject) {
    int destroyed = 0;
    auto *a = new PingObject(&destroyed);
    EXPECT_EQ(a->AddRef(), 2u);
    ITestPing *ping = nullptr;
    ASSERT_EQ(a->QueryInterface(IID_ITestPing, reinterpret_cast<void **>(&ping)), S_OK);
    EXPECT_EQ(ping->Ping(), 42);
    EXPECT_EQ(a->RefCount(), 3);
    void *p = reinterpret_cast<void *>(1);
    EXPECT_EQ(a->QueryInterface(IID_IStream, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    // The non-delegating unknown shares the count; no outer references.
    EXPECT_EQ(a->NonDelegatingUnknown()->AddRef(), 4u);
    EXPECT_EQ(a->NonDelegatingUnknown()->Release(), 3u);
    EXPECT_EQ(ping->Release(), 2u);
    EXPECT_EQ(a->Release(), 1u);
    EXPECT_EQ(a->Release(), 0u);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(a->outerReleased, 0);
}

TEST(AggregatableObject, AggregatedCountsAndDelegation) {
    int innerGone = 0, outerGone = 0;
    auto *outer = new Outer(&outerGone);
    auto *inner = new PingObject(&innerGone);
    IUnknown *nondelegating = nullptr;
    inner->AttachToOuter(outer, &nondelegating);
    outer->inner = nondelegating;
    EXPECT_TRUE(inner->IsAggregated());
    EXPECT_EQ(nondelegating, inner->NonDelegatingUnknown());
    EXPECT_EQ(inner->ControllingUnknown(), static_cast<IUnknown *>(outer));
    EXPECT_EQ(inner->RefCount(), 1);  // the creation reference is the outer's

    // Delegating AddRef raises both counts and the outer's, and answers with the outer's count.
    EXPECT_EQ(inner->Identity()->AddRef(), 2u);
    EXPECT_EQ(inner->RefCount(), 2);
    EXPECT_EQ(inner->OuterRefCount(), 1);
    EXPECT_EQ(outer->RefCount(), 2);

    // Non-delegating AddRef answers the count minus the outer references.
    EXPECT_EQ(nondelegating->AddRef(), 2u);  // count 3, one outer reference
    EXPECT_EQ(nondelegating->Release(), 1u);
    EXPECT_EQ(outer->RefCount(), 2);

    // Delegating QueryInterface goes to the outer: IUnknown gives the outer's identity.
    void *p = nullptr;
    ASSERT_EQ(inner->Identity()->QueryInterface(IID_IUnknown, &p), S_OK);
    EXPECT_EQ(p, static_cast<IUnknown *>(outer));
    static_cast<IUnknown *>(p)->Release();
    EXPECT_EQ(inner->Identity()->QueryInterface(IID_IStream, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);

    // The outer answers ITestPing through the inner part; that reference is passed on to the outer.
    ITestPing *ping = nullptr;
    ASSERT_EQ(outer->QueryInterface(IID_ITestPing, reinterpret_cast<void **>(&ping)), S_OK);
    EXPECT_EQ(ping, static_cast<ITestPing *>(inner));
    EXPECT_EQ(ping->Ping(), 42);
    EXPECT_EQ(inner->OuterRefCount(), 2);
    EXPECT_EQ(outer->RefCount(), 3);

    // Releasing through the delegating unknown drops the outer references; at 0 the hook runs.
    EXPECT_EQ(ping->Release(), 2u);
    EXPECT_EQ(inner->outerReleased, 0);
    EXPECT_EQ(inner->Identity()->Release(), 1u);
    EXPECT_EQ(inner->outerReleased, 1);
    EXPECT_EQ(inner->OuterRefCount(), 0);
    EXPECT_EQ(inner->RefCount(), 1);
    EXPECT_EQ(innerGone, 0);

    // The outer's last release releases the non-delegating unknown: both go.
    EXPECT_EQ(outer->Release(), 0u);
    EXPECT_EQ(outerGone, 1);
    EXPECT_EQ(innerGone, 1);
}

TEST(AggregatableObject, InnerDestroyedByDelegatingReleaseStillReleasesOuter) {
    // The outer's reference is dropped through the non-delegating unknown while a delegating
    // reference is still out; the last delegating Release destroys the inner, then releases the outer.
    int innerGone = 0, outerGone = 0;
    auto *outer = new Outer(&outerGone);
    auto *inner = new PingObject(&innerGone);
    IUnknown *nondelegating = nullptr;
    inner->AttachToOuter(outer, &nondelegating);
    int outerReleasedSeen = -1;
    inner->outerReleasedAtDestruction = &outerReleasedSeen;
    inner->Identity()->AddRef();  // count 2, outer 2
    EXPECT_EQ(nondelegating->Release(), 0u);  // count 1, minus one outer reference
    EXPECT_EQ(innerGone, 0);
    EXPECT_EQ(inner->Identity()->Release(), 1u);  // destroys the inner, answers the outer's Release
    EXPECT_EQ(innerGone, 1);
    EXPECT_EQ(outerReleasedSeen, 1);  // the outer's references were over before the object went
    EXPECT_EQ(outerGone, 0);
    EXPECT_EQ(outer->Release(), 0u);
    EXPECT_EQ(outerGone, 1);
}

TEST(AggregatableObject, AggregateHelpersAttachToControllingUnknownOrSelf) {
    int gone = 0;
    auto *host = new PingObject(&gone);
    auto *a = new PingObject(&gone);
    auto *b = new PingObject(&gone);
    IUnknown *ia = nullptr, *ib = nullptr;
    host->Aggregate(a, &ia);
    host->AggregateToSelf(b, &ib);
    // Not aggregated itself, the host's controlling unknown is its own non-delegating unknown.
    EXPECT_EQ(a->ControllingUnknown(), host->NonDelegatingUnknown());
    EXPECT_EQ(b->ControllingUnknown(), host->Identity());
    EXPECT_EQ(ia, a->NonDelegatingUnknown());
    EXPECT_EQ(ib, b->NonDelegatingUnknown());

    // a's delegating AddRef reaches the host through its non-delegating unknown.
    EXPECT_EQ(a->Identity()->AddRef(), 2u);
    EXPECT_EQ(host->RefCount(), 2);
    EXPECT_EQ(a->Identity()->Release(), 1u);
    EXPECT_EQ(b->Identity()->AddRef(), 2u);
    EXPECT_EQ(b->Identity()->Release(), 1u);

    // Detach with a null outer: no longer aggregated.
    IUnknown *again = nullptr;
    b->AttachToOuter(nullptr, &again);
    EXPECT_FALSE(b->IsAggregated());
    EXPECT_EQ(again, b->NonDelegatingUnknown());

    ia->Release();
    ib->Release();
    EXPECT_EQ(host->Release(), 0u);
    EXPECT_EQ(gone, 3);
}

TEST(ComRef, ReleasesExactlyOnce) {
    int gone = 0;
    auto *o = new PingObject(&gone);
    {
        ComRef<ITestPing> ping;
        ASSERT_EQ(o->QueryInterface(IID_ITestPing, ping.put_void()), S_OK);
        EXPECT_EQ(o->RefCount(), 2);
        ComRef<ITestPing> moved(std::move(ping));
        EXPECT_FALSE(ping);
        EXPECT_EQ(moved->Ping(), 42);
    }
    EXPECT_EQ(o->RefCount(), 1);
    ComRef<IUnknown> last(o->Identity());
    last.reset();
    EXPECT_EQ(gone, 1);
}

}  // namespace
