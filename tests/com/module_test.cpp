// The module object: quitting when idle, the message loop, OLE's lifetime and the class-object registry.
#include "com/comcalls.h"
#include "com_test_support.h"

#include <gtest/gtest.h>

#include <ole2.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// {5E1A7C30-0B61-4C1D-8E52-7A0F1B2C3D41} and neighbours: classes the tests register themselves.
constexpr CLSID kClassA = {0x5e1a7c30, 0x0b61, 0x4c1d, {0x8e, 0x52, 0x7a, 0x0f, 0x1b, 0x2c, 0x3d, 0x41}};
constexpr CLSID kClassB = {0x5e1a7c30, 0x0b61, 0x4c1d, {0x8e, 0x52, 0x7a, 0x0f, 0x1b, 0x2c, 0x3d, 0x42}};
// No test registers this class, so a lookup of it shows what happens when neither COM nor the
// registry has an answer.
constexpr CLSID kUnknownClass = {0x5e1a7c30, 0x0b61, 0x4c1d, {0x8e, 0x52, 0x7a, 0x0f, 0x1b, 0x2c, 0x3d, 0x4f}};

// Installs recording stand-ins for the module's COM calls that forward to the real ones, except that
// a context with CLSCTX_REMOTE_SERVER can be answered with a chosen error, as a platform without
// remote activation does.
struct CallRecorder {
    CallRecorder() : saved(ComCalls) {
        self = this;
        ComCalls.registerClassObject = &Register;
        ComCalls.getClassObject = &Get;
        ComCalls.oleUninitialize = &Uninit;
    }
    ~CallRecorder() {
        ComCalls = saved;
        self = nullptr;
    }
    static HRESULT STDAPICALLTYPE Register(REFCLSID c, IUnknown *o, DWORD ctx, DWORD flags, DWORD *cookie) {
        // The context is noted before the call can be refused, so contexts lists refused attempts
        // as well as forwarded ones, in the order they were made.
        self->contexts.push_back(ctx);
        // The hook runs before COM sees the new object, so it observes the state that earlier
        // steps of the registration have left.
        if (self->beforeRegister) self->beforeRegister();
        // S_OK in remoteAnswer means "do not interfere". Any other value is returned without
        // reaching COM, but only if the remote bit is set; a retry without that bit goes to the
        // real call.
        if ((ctx & CLSCTX_REMOTE_SERVER) && self->remoteAnswer != S_OK) return self->remoteAnswer;
        return CoRegisterClassObject(c, o, ctx, flags, cookie);
    }
    static HRESULT STDAPICALLTYPE Get(REFCLSID c, DWORD ctx, void *server, REFIID iid, void **out) {
        self->contexts.push_back(ctx);
        if ((ctx & CLSCTX_REMOTE_SERVER) && self->remoteAnswer != S_OK) return self->remoteAnswer;
        return CoGetClassObject(c, ctx, static_cast<COSERVERINFO *>(server), iid, out);
    }
    static void STDAPICALLTYPE Uninit() {
        ++self->uninitCalls;
        // The real call is still made, so the thread's OLE initialisation stays balanced while it
        // is being counted.
        OleUninitialize();
    }

    ComModuleCalls saved;
    std::vector<DWORD> contexts;
    HRESULT remoteAnswer = S_OK;
    void (*beforeRegister)() = nullptr;
    int uninitCalls = 0;
    static inline CallRecorder *self = nullptr;
};

// Gives each test a fresh module with OLE running on the test's thread. The object and lock
// counts, the registry and the thread's message queue outlive a single test, so the fixture checks
// or empties them around each one.
class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The counts are global: an object or lock leaked by an earlier test would keep the module
        // from ever becoming idle here, so the test stops at once.
        ASSERT_EQ(LiveObjectCount, 0);
        ASSERT_EQ(ServerLockCount, 0);
        ASSERT_TRUE(module.OleInitialized());
        // A quit message left in the thread's queue would be mistaken for one that this test
        // caused.
        while (TakeQuitMessage()) {
        }
    }
    void TearDown() override {
        // This runs before the module member is destroyed, so registrations are taken back while
        // OLE is still initialised on the thread.
        ClearRegistry(module);
        while (TakeQuitMessage()) {
        }
    }
    OleHostModule module;
};

// ---- Quitting when idle -----------------------------------------------------------------------------

struct QuitCase {
    // Both strings are read with the same index, so they must have equal length.
    const char *steps;  // O: make an object, o: release the oldest, L: LockServer(TRUE), l: LockServer(FALSE)
    const char *quits;  // '1' where the step must post the quit message
};

TEST_F(ModuleTest, QuitsOnlyWhenNoObjectsAndNoLocksRemain) {
    // In "OLol" the object goes at the third step, but the lock still holds the server, so only
    // the final unlock, which brings both counts to zero, posts the quit. In "OLlo" the unlock
    // comes while the object lives, and the release posts it.
    const QuitCase cases[] = {
        {"Oo", "01"},     {"OLol", "0001"}, {"Ll", "01"},         {"OOoo", "0001"},
        {"OLlo", "0001"}, {"LLll", "0001"}, {"OLoLll", "000001"}, {"LOol", "0001"},
    };
    // Factories are not counted in LiveObjectCount: it is expected to be 0 after each case while
    // this one is still referenced.
    auto *factory = new PingFactory();
    for (const QuitCase &c : cases) {
        SCOPED_TRACE(c.steps);
        std::vector<PingObject *> live;
        for (size_t i = 0; c.steps[i]; ++i) {
            switch (c.steps[i]) {
            case 'O': live.push_back(new PingObject()); break;
            case 'o':
                // The vector holds plain pointers. Each object carries only its creation
                // reference, so this release destroys it and the entry must be erased straight
                // after.
                live.front()->Release();
                live.erase(live.begin());
                break;
            case 'L': factory->Factory()->LockServer(TRUE); break;
            case 'l': factory->Factory()->LockServer(FALSE); break;
            }
            // The check runs after every step and takes the message out of the queue, so a quit is
            // credited to the step that posted it and not to a later one.
            EXPECT_EQ(TakeQuitMessage(), c.quits[i] == '1') << "step " << i;
        }
        EXPECT_EQ(LiveObjectCount, 0);
        EXPECT_EQ(ServerLockCount, 0);
    }
    factory->Release();
}

TEST_F(ModuleTest, CanQuitFollowsBothCounts) {
    EXPECT_TRUE(module.CanQuit());
    auto *o = new PingObject();
    EXPECT_FALSE(module.CanQuit());
    // The lock is added before the object is released, so there is no moment when both counts are
    // zero and the release must not post a quit.
    ++ServerLockCount;
    o->Release();
    EXPECT_FALSE(module.CanQuit());
    EXPECT_FALSE(TakeQuitMessage());
    // Changing the counter by hand goes round LockServer, so nothing posts the quit until
    // QuitIfIdle is called explicitly below.
    --ServerLockCount;
    EXPECT_TRUE(module.CanQuit());
    QuitIfIdle(&module);
    EXPECT_TRUE(TakeQuitMessage());
    QuitIfIdle(nullptr);  // no module: nothing to do
    EXPECT_FALSE(TakeQuitMessage());
}

// This does not use the fixture, because the fixture's own module would already be the current
// one.
TEST(ComModuleBase, PostsNoQuitAndIsCurrentOnlyWhileAlive) {
    EXPECT_EQ(ComModule::Current(), nullptr);
    {
        ComModule plain;
        EXPECT_EQ(ComModule::Current(), &plain);
        auto *o = new PingObject();
        o->Release();
        EXPECT_FALSE(TakeQuitMessage());
    }
    EXPECT_EQ(ComModule::Current(), nullptr);
    // Without a module the last object simply goes.
    int gone = 0;
    (new PingObject(&gone))->Release();
    // The object reports its destruction through the int it was given, which shows that it is
    // freed properly even when there is no module to tell.
    EXPECT_EQ(gone, 1);
    EXPECT_FALSE(TakeQuitMessage());
}

// A module whose quit decision and lookup a test controls.
class ScriptedModule : public ComModule {
public:
    // The flag can only hold a quit back; with it set, the base class must still find both counts
    // at zero.
    bool CanQuit() override { return allowQuit && ComModule::CanQuit(); }
    // Counting instead of posting keeps the thread's queue empty and shows how many times a quit
    // was decided, which a single pending message could not.
    void PostQuit() override { ++quits; }
    ClassObject *FindClassObject(REFCLSID clsid) override {
        // The pointer is handed out without adding a reference, as the module's own lookup does,
        // so whoever sets offered must keep the factory alive.
        if (offered && IsEqualCLSID(clsid, kClassB)) return offered;
        return ComModule::FindClassObject(clsid);
    }
    bool allowQuit = true;
    int quits = 0;
    ClassObject *offered = nullptr;
};

TEST(ComModuleVirtuals, QuitAndLookupGoThroughTheCurrentModule) {
    ScriptedModule module;
    auto *factory = new PingFactory(CLSCTX_INPROC_SERVER);
    (new PingObject())->Release();
    // The count goes to 1 when the only object is released and to 2 when the lock returns to zero.
    // With allowQuit off, the same two actions leave it at 2.
    EXPECT_EQ(module.quits, 1);
    factory->Factory()->LockServer(TRUE);
    factory->Factory()->LockServer(FALSE);
    EXPECT_EQ(module.quits, 2);
    module.allowQuit = false;
    (new PingObject())->Release();
    factory->Factory()->LockServer(TRUE);
    factory->Factory()->LockServer(FALSE);
    EXPECT_EQ(module.quits, 2);
    EXPECT_FALSE(TakeQuitMessage());

    // GetClassObject asks the module's own FindClassObject when COM has nothing.
    ASSERT_EQ(OleInitialize(nullptr), S_OK);
    // The factory is never registered with COM or the module, so only the overridden lookup can
    // supply it. OLE is initialised by the test itself because this module derives from plain
    // ComModule.
    module.offered = factory;
    ComRef<IClassFactory> cf;
    EXPECT_EQ(GetClassObject(kClassB, CLSCTX_INPROC_SERVER, IID_IClassFactory, cf.put_void()), S_OK);
    EXPECT_EQ(cf.get(), factory->Factory());
    cf.reset();
    OleUninitialize();
    factory->Release();
}

// A timer callback receives no user data, so the object to release is passed through this global.
PingObject *g_lastObject = nullptr;

void CALLBACK ReleaseLastObject(HWND, UINT, UINT_PTR id, DWORD) {
    // A timer repeats until it is killed. If it fired again, the callback would use the pointer
    // that is cleared below.
    KillTimer(nullptr, id);
    g_lastObject->Release();
    g_lastObject = nullptr;
}

TEST_F(ModuleTest, MessageLoopEndsWhenTheLastObjectGoesFromATimer) {
    int gone = 0;
    g_lastObject = new PingObject(&gone);
    // With no window given, the timer belongs to this thread and its callback runs only when
    // messages are dispatched. The release therefore happens inside RunMessageLoop, and the quit
    // it posts is what ends the loop.
    ASSERT_NE(SetTimer(nullptr, 0, 10, &ReleaseLastObject), 0u);
    EXPECT_TRUE(module.RunMessageLoop());
    EXPECT_EQ(gone, 1);
    EXPECT_EQ(LiveObjectCount, 0);
}

// ---- OLE's lifetime -------------------------------------------------------------------------------

TEST(OleHostModuleLifetime, UninitialisesOnlyWhatItInitialised) {
    {
        // The recorder is declared outside the module's braces because the call it counts comes
        // from the module's destructor, which must run before the count is checked.
        CallRecorder rec;
        { OleHostModule m; EXPECT_TRUE(m.OleInitialized()); }
        EXPECT_EQ(rec.uninitCalls, 1);
    }
    // On a thread already in the multithreaded apartment OleInitialize fails.
    std::thread t([] {
        // The apartment type belongs to a thread, so this case needs a thread of its own.
        // OleInitialize requires a single-threaded apartment and cannot change one already chosen.
        ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        {
            CallRecorder rec;
            { OleHostModule m; EXPECT_FALSE(m.OleInitialized()); }
            EXPECT_EQ(rec.uninitCalls, 0);
        }
        // The thread's own initialisation is untouched.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
        // Two calls are needed: the S_FALSE answer above also counts as an initialisation, on top
        // of the thread's first one. Had the module wrongly uninitialised COM, that answer would
        // have been S_OK.
        CoUninitialize();
        CoUninitialize();
    });
    t.join();
    EXPECT_EQ(ComModule::Current(), nullptr);
}

// ---- Class-object registry ------------------------------------------------------------------------

bool ComKnows(REFCLSID clsid, IUnknown **identity = nullptr) {
    IUnknown *p = nullptr;
    // This asks COM directly, past both the module's registry and the call table, so it tells what
    // COM itself knows and is never noted by a CallRecorder.
    HRESULT hr = CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IUnknown,
                                  reinterpret_cast<void **>(&p));
    // A caller that passes identity takes over the reference and must release it; otherwise it is
    // given back here.
    if (identity) *identity = p;
    if (p && !identity) p->Release();
    return SUCCEEDED(hr) && p;
}

int RegistryLength() {
    int n = 0;
    for (const ClassObjectEntry *e = ComModule::Registry(); e; e = e->next) ++n;
    return n;
}

TEST_F(ModuleTest, RegistersWithComAndFindsNewestFirst) {
    auto *a = new PingFactory(CLSCTX_INPROC_SERVER);
    auto *b = new PingFactory(CLSCTX_INPROC_SERVER);
    EXPECT_EQ(module.RegisterClassObject(kClassA, a), S_OK);
    EXPECT_EQ(module.RegisterClassObject(kClassB, b), S_OK);
    EXPECT_EQ(RegistryLength(), 2);
    // New entries go to the head of the list: with A registered before B, the head is B.
    EXPECT_TRUE(IsEqualCLSID(ComModule::Registry()->clsid, kClassB));
    EXPECT_EQ(module.FindClassObject(kClassA), a);
    EXPECT_EQ(module.FindClassObject(kClassB), b);
    EXPECT_EQ(module.FindClassObject(kUnknownClass), nullptr);
    EXPECT_EQ(a->RefCount(), 2);  // COM's reference; FindClassObject adds none

    IUnknown *identity = nullptr;
    ASSERT_TRUE(ComKnows(kClassA, &identity));
    // COM identifies an object by its IUnknown pointer. The cast goes through ComObject to pick
    // the IUnknown that the factory presents as its identity.
    EXPECT_EQ(identity, static_cast<IUnknown *>(static_cast<ComObject *>(a)));
    identity->Release();

    // The registry entry holds no reference of its own: the count was 2 for the creator and COM,
    // and falls to 1 here. A factory must therefore stay referenced by its creator until its entry
    // is removed.
    ClearRegistry(module);
    EXPECT_FALSE(ComKnows(kClassA));
    EXPECT_EQ(a->RefCount(), 1);
    a->Release();
    b->Release();
}

// The recorder's hook is a plain function pointer, so its lambda cannot capture anything and
// exchanges values through these globals.
PingFactory *g_first = nullptr;
// No reference count is negative, so -1 would show that the hook never ran.
LONG g_firstCountAtRegister = -1;

TEST_F(ModuleTest, ReRegisteringRevokesTheOldRegistrationFirst) {
    auto *first = new PingFactory(CLSCTX_INPROC_SERVER);
    auto *second = new PingFactory(CLSCTX_INPROC_SERVER);
    ASSERT_EQ(module.RegisterClassObject(kClassA, first), S_OK);
    EXPECT_EQ(first->RefCount(), 2);
    {
        CallRecorder rec;
        g_first = first;
        rec.beforeRegister = [] { g_firstCountAtRegister = g_first->RefCount(); };
        // The count of first is 2 before this call. The hook must read 1, which proves that the
        // old registration was revoked before the new one was offered, not after.
        EXPECT_EQ(module.RegisterClassObject(kClassA, second), S_OK);
        EXPECT_EQ(rec.contexts.size(), 1u);
    }
    EXPECT_EQ(g_firstCountAtRegister, 1);  // COM had let go of the first before the second came
    // The class keeps a single entry: registering it again replaces the old one instead of putting
    // a second in front.
    EXPECT_EQ(RegistryLength(), 1);
    EXPECT_EQ(module.FindClassObject(kClassA), second);

    IUnknown *identity = nullptr;
    ASSERT_TRUE(ComKnows(kClassA, &identity));
    EXPECT_EQ(identity, static_cast<IUnknown *>(static_cast<ComObject *>(second)));
    identity->Release();

    // A null object only revokes.
    EXPECT_EQ(module.RegisterClassObject(kClassA, nullptr), S_OK);
    EXPECT_EQ(RegistryLength(), 0);
    EXPECT_FALSE(ComKnows(kClassA));
    EXPECT_EQ(second->RefCount(), 1);
    first->Release();
    second->Release();
}

TEST_F(ModuleTest, NullObjectForUnregisteredClassChangesNothing) {
    auto *a = new PingFactory(CLSCTX_INPROC_SERVER);
    ASSERT_EQ(module.RegisterClassObject(kClassA, a), S_OK);
    CallRecorder rec;
    EXPECT_EQ(module.RegisterClassObject(kClassB, nullptr), S_OK);
    // Removing a class that has no entry must not reach COM's registration call at all.
    EXPECT_TRUE(rec.contexts.empty());
    EXPECT_EQ(RegistryLength(), 1);
    EXPECT_EQ(module.FindClassObject(kClassA), a);
    EXPECT_TRUE(ComKnows(kClassA));
    ClearRegistry(module);
    a->Release();
}

// One registration attempt: the factory's context, the answer given to contexts with the remote
// bit, the contexts COM should be asked with in order, the final result, and whether COM can find
// the class afterwards.
struct RetryCase {
    DWORD context;
    HRESULT remoteAnswer;
    std::vector<DWORD> expectedCalls;
    HRESULT expected;
    bool comKnows;
};

TEST_F(ModuleTest, RemoteServerContextIsRetriedWithoutItOnInvalidArgument) {
    const DWORD R = CLSCTX_REMOTE_SERVER, L = CLSCTX_LOCAL_SERVER, I = CLSCTX_INPROC_SERVER;
    // For L | R with E_INVALIDARG, the first call is refused by the recorder and the second, with
    // L alone, reaches real COM and succeeds. R alone would leave an empty context once the bit is
    // removed, so its error stands.
    const RetryCase cases[] = {
        {R, E_INVALIDARG, {R}, E_INVALIDARG, false},              // remote alone: no retry
        {L | R, E_INVALIDARG, {L | R, L}, S_OK, true},            // retried as local alone
        {I | R, E_INVALIDARG, {I | R, I}, S_OK, true},
        {I | R, E_FAIL, {I | R}, E_FAIL, false},                  // other errors are final
        {I | R, S_OK, {I | R}, S_OK, true},                       // accepted at once
        {I, E_INVALIDARG, {I}, S_OK, true},
    };
    for (const RetryCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "context 0x" << std::hex << c.context << " answer 0x" << c.remoteAnswer);
        auto *f = new PingFactory(c.context);
        {
            CallRecorder rec;
            rec.remoteAnswer = c.remoteAnswer;
            EXPECT_EQ(module.RegisterClassObject(kClassA, f), c.expected);
            EXPECT_EQ(rec.contexts, c.expectedCalls);
        }
        // The lookup asks for an in-process server, yet the class registered as L is found too:
        // COM also offers a local registration with REGCLS_MULTIPLEUSE to the registering process
        // itself.
        EXPECT_EQ(ComKnows(kClassA), c.comKnows);
        EXPECT_EQ(module.FindClassObject(kClassA), f);  // the entry stays even when COM refused it
        EXPECT_EQ(RegistryLength(), 1);
        ClearRegistry(module);
        // Only the creator's reference is left in every case, including those where COM refused
        // the factory and never held one.
        EXPECT_EQ(f->RefCount(), 1);
        f->Release();
    }
}

// ---- Class factory --------------------------------------------------------------------------------

TEST_F(ModuleTest, FactoryAnswersClassFactoryAndIUnknown) {
    auto *f = new PingFactory();
    EXPECT_EQ(f->ClassContext(), DWORD{CLSCTX_LOCAL_SERVER});
    EXPECT_EQ(f->RegistrationFlags(), DWORD{REGCLS_MULTIPLEUSE});
    IClassFactory *cf = nullptr;
    ASSERT_EQ(f->QueryInterface(IID_IClassFactory, reinterpret_cast<void **>(&cf)), S_OK);
    EXPECT_EQ(cf, f->Factory());
    EXPECT_EQ(f->RefCount(), 2);
    IUnknown *unk = nullptr;
    ASSERT_EQ(cf->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&unk)), S_OK);
    EXPECT_EQ(unk, static_cast<IUnknown *>(static_cast<ComObject *>(f)));
    // The non-null start value shows that a failed query really clears the output pointer rather
    // than leaving it alone.
    void *none = reinterpret_cast<void *>(1);
    EXPECT_EQ(cf->QueryInterface(IID_ITestPing, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    // All interfaces of the factory share one count: it stands at 3 here with the creator, cf and
    // unk, so the releases return 2 and then 1.
    EXPECT_EQ(unk->Release(), 2u);
    EXPECT_EQ(cf->Release(), 1u);
    f->Release();
}

// Here created counts the factory's attempts, so it is 1 even when failCreate makes the attempt
// yield nothing. destroyedAtOnce counts objects already gone when CreateInstance returns.
struct CreateCase {
    const char *name;
    bool withOuter;
    const IID *iid;
    bool failCreate;
    HRESULT expected;
    int created;
    int destroyedAtOnce;
};

TEST_F(ModuleTest, CreateInstanceTable) {
    // An unsupported interface is noticed only after the object exists, so it is made and
    // destroyed at once (1, 1). An outer object with anything but IID_IUnknown is refused before
    // creation (0, 0), since COM lets an aggregated object be requested only through IUnknown.
    const CreateCase cases[] = {
        {"interface offered", false, &IID_ITestPing, false, S_OK, 1, 0},
        {"IUnknown", false, &IID_IUnknown, false, S_OK, 1, 0},
        {"interface not offered", false, &IID_IStream, false, E_NOINTERFACE, 1, 1},
        {"outer with other interface", true, &IID_ITestPing, false, E_NOINTERFACE, 0, 0},
        {"outer with IUnknown", true, &IID_IUnknown, false, S_OK, 1, 0},
        {"nothing made", false, &IID_IUnknown, true, E_NOINTERFACE, 1, 0},
    };
    for (const CreateCase &c : cases) {
        SCOPED_TRACE(c.name);
        auto *f = new PingFactory();
        f->failCreate = c.failCreate;
        int outerGone = 0;
        PingObject *outer = c.withOuter ? new PingObject(&outerGone) : nullptr;
        // This is read after the outer object is made, so the difference checked later concerns
        // the new object alone: with an outer the count goes from 1 to 2.
        LONG liveBefore = LiveObjectCount;
        void *out = reinterpret_cast<void *>(1);
        EXPECT_EQ(f->Factory()->CreateInstance(outer ? outer->Identity() : nullptr, *c.iid, &out), c.expected);
        EXPECT_EQ(f->created, c.created);
        EXPECT_EQ(f->destroyed, c.destroyedAtOnce);
        EXPECT_EQ(out != nullptr, SUCCEEDED(c.expected));
        if (out) {
            EXPECT_EQ(LiveObjectCount, liveBefore + 1);
            auto *unk = static_cast<IUnknown *>(out);
            if (c.withOuter) {
                // The outer holds the non-delegating unknown; the inner delegates to the outer.
                ITestPing *ping = nullptr;
                ASSERT_EQ(unk->QueryInterface(IID_ITestPing, reinterpret_cast<void **>(&ping)), S_OK);
                EXPECT_EQ(outer->RefCount(), 2);  // the inner's interface reference counts on the outer
                ping->Release();
                EXPECT_EQ(outer->RefCount(), 1);
            } else if (IsEqualIID(*c.iid, IID_ITestPing)) {
                EXPECT_EQ(static_cast<ITestPing *>(out)->Ping(), 42);
            }
            // With an outer object this is the inner's own count, apart from the outer's, so it
            // reaches zero while the outer is still alive.
            EXPECT_EQ(unk->Release(), 0u);  // the creation reference was the only one
            EXPECT_EQ(f->destroyed, 1);
        } else {
            EXPECT_EQ(LiveObjectCount, liveBefore);
        }
        if (outer) outer->Release();
        // The null output pointer is tried after the created and destroyed checks, so it cannot
        // disturb their numbers.
        EXPECT_EQ(f->Factory()->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
        f->Release();
        // Most cases end with the last object going, which posts a quit, but the one that makes no
        // object does not. The result is therefore ignored and the message only cleared for the
        // next case.
        TakeQuitMessage();
    }
}

TEST_F(ModuleTest, LockServerCountsAndQuitsAtZero) {
    auto *f = new PingFactory();
    EXPECT_EQ(f->Factory()->LockServer(TRUE), S_OK);
    EXPECT_EQ(f->Factory()->LockServer(TRUE), S_OK);
    EXPECT_EQ(ServerLockCount, 2);
    EXPECT_EQ(f->Factory()->LockServer(FALSE), S_OK);
    // The first unlock takes the count from 2 to 1, which must not end the server.
    EXPECT_FALSE(TakeQuitMessage());
    EXPECT_EQ(f->Factory()->LockServer(FALSE), S_OK);
    EXPECT_EQ(ServerLockCount, 0);
    EXPECT_TRUE(TakeQuitMessage());
    f->Release();
}

// ---- Finding class objects and creating objects through them ----------------------------------------

TEST_F(ModuleTest, RealCoCreateInstanceUsesRegisteredFactory) {
    const DWORD contexts[] = {CLSCTX_INPROC_SERVER, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER};
    auto *f = new PingFactory(CLSCTX_INPROC_SERVER);
    ASSERT_EQ(module.RegisterClassObject(kClassA, f), S_OK);
    for (DWORD ctx : contexts) {
        SCOPED_TRACE(ctx);
        ComRef<ITestPing> ping;
        ASSERT_EQ(CoCreateInstance(kClassA, nullptr, ctx, IID_ITestPing, ping.put_void()), S_OK);
        EXPECT_EQ(ping->Ping(), 42);
        ComRef<ITestPing> mine;
        // The same request goes once through COM's own function and once through the module's
        // helper, and both must reach the one registered factory.
        ASSERT_EQ(CreateObjectInstance(kClassA, nullptr, ctx, IID_ITestPing, mine.put_void()), S_OK);
        EXPECT_EQ(mine->Ping(), 42);
        EXPECT_EQ(LiveObjectCount, 2);
    }
    // Two contexts with two creations each give 4. The smart pointers release their objects at the
    // end of each round, so as many are destroyed.
    EXPECT_EQ(f->created, 4);
    EXPECT_EQ(f->destroyed, 4);
    EXPECT_TRUE(TakeQuitMessage());
    EXPECT_EQ(f->RefCount(), 2);  // the creator's and COM's: every lookup's reference was given back
    ClearRegistry(module);
    EXPECT_EQ(f->RefCount(), 1);
    f->Release();
}

TEST_F(ModuleTest, GetClassObjectFallsBackToTheRegistry) {
    auto *f = new PingFactory(CLSCTX_INPROC_SERVER);
    ASSERT_EQ(module.RegisterClassObject(kClassA, f), S_OK);

    // Known to COM.
    IClassFactory *cf = nullptr;
    ASSERT_EQ(GetClassObject(kClassA, CLSCTX_INPROC_SERVER, IID_IClassFactory, reinterpret_cast<void **>(&cf)), S_OK);
    EXPECT_EQ(cf, f->Factory());
    cf->Release();

    // COM forgets it; the registry still answers.
    ASSERT_EQ(CoRevokeClassObject(ComModule::Registry()->cookie), S_OK);
    // The revoke above went straight to COM with the entry's cookie, so the module was not told
    // and its registry entry is still there to be found.
    ASSERT_FALSE(ComKnows(kClassA));
    cf = nullptr;
    EXPECT_EQ(GetClassObject(kClassA, CLSCTX_INPROC_SERVER, IID_IClassFactory, reinterpret_cast<void **>(&cf)), S_OK);
    EXPECT_EQ(cf, f->Factory());
    if (cf) cf->Release();
    void *p = reinterpret_cast<void *>(1);
    // The class is found but its factory lacks the interface, so the caller gets the factory's own
    // error and not "class not registered".
    EXPECT_EQ(GetClassObject(kClassA, CLSCTX_INPROC_SERVER, IID_IStream, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    ComRef<ITestPing> ping;
    // Creation must also work through the registry alone, because COM no longer knows the class.
    EXPECT_EQ(CreateObjectInstance(kClassA, nullptr, CLSCTX_INPROC_SERVER, IID_ITestPing, ping.put_void()), S_OK);
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->Ping(), 42);
    ping.reset();
    EXPECT_EQ(f->RefCount(), 1);  // COM let go at the revoke; the registry's lookup left nothing behind

    // Known to neither.
    p = reinterpret_cast<void *>(1);
    EXPECT_EQ(GetClassObject(kUnknownClass, CLSCTX_INPROC_SERVER, IID_IClassFactory, &p), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(p, nullptr);
    p = reinterpret_cast<void *>(1);
    EXPECT_EQ(CreateObjectInstance(kUnknownClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &p), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(p, nullptr);

    // COM has already dropped this cookie, so the result is not checked; the call is needed to
    // remove the entry before the factory is released.
    module.RegisterClassObject(kClassA, nullptr);
    // This quit was posted when ping, the only object, was reset above.
    EXPECT_TRUE(TakeQuitMessage());
    f->Release();
}

TEST_F(ModuleTest, GetClassObjectRetriesWithoutRemoteServer) {
    const DWORD R = CLSCTX_REMOTE_SERVER, I = CLSCTX_INPROC_SERVER;
    auto *f = new PingFactory(I);
    ASSERT_EQ(module.RegisterClassObject(kClassA, f), S_OK);
    struct Case {
        CLSID clsid;
        DWORD context;
        HRESULT remoteAnswer;
        std::vector<DWORD> calls;
        HRESULT expected;
    };
    // When COM refuses, the registry is asked last: kClassA with R alone makes one refused call
    // and still succeeds. If the registry has nothing either, the caller sees the error of the
    // last COM call, which after a retry is REGDB_E_CLASSNOTREG and not the first E_INVALIDARG.
    const Case cases[] = {
        {kClassA, I | R, E_INVALIDARG, {I | R, I}, S_OK},
        {kUnknownClass, R, E_INVALIDARG, {R}, E_INVALIDARG},           // alone: not retried
        {kClassA, R, E_INVALIDARG, {R}, S_OK},                         // the registry answers
        {kUnknownClass, I | R, E_FAIL, {I | R}, E_FAIL},
        {kUnknownClass, I | R, E_INVALIDARG, {I | R, I}, REGDB_E_CLASSNOTREG},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "context 0x" << std::hex << c.context);
        // A new recorder for each case starts with an empty list, and the registration above came
        // before any of them, so contexts holds only this lookup's calls.
        CallRecorder rec;
        rec.remoteAnswer = c.remoteAnswer;
        IClassFactory *cf = nullptr;
        EXPECT_EQ(GetClassObject(c.clsid, c.context, IID_IClassFactory, reinterpret_cast<void **>(&cf)), c.expected);
        EXPECT_EQ(rec.contexts, c.calls);
        EXPECT_EQ(cf != nullptr, SUCCEEDED(c.expected));
        if (cf) {
            EXPECT_EQ(cf, f->Factory());
            cf->Release();
        }
    }
    ClearRegistry(module);
    f->Release();
}

TEST_F(ModuleTest, CreateObjectInstanceAggregatesIntoAnOuterObject) {
    auto *f = new PingFactory(CLSCTX_INPROC_SERVER);
    ASSERT_EQ(module.RegisterClassObject(kClassA, f), S_OK);
    int outerGone = 0;
    auto *outer = new PingObject(&outerGone);
    IUnknown *inner = nullptr;
    EXPECT_EQ(CreateObjectInstance(kClassA, outer->Identity(), CLSCTX_INPROC_SERVER, IID_ITestPing,
                                   reinterpret_cast<void **>(&inner)),
              E_NOINTERFACE);
    EXPECT_EQ(inner, nullptr);
    // The request was refused before the factory tried to make an object, so there is nothing to
    // clean up.
    EXPECT_EQ(f->created, 0);
    ASSERT_EQ(CreateObjectInstance(kClassA, outer->Identity(), CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void **>(&inner)),
              S_OK);
    IUnknown *back = nullptr;
    ITestPing *ping = nullptr;
    ASSERT_EQ(inner->QueryInterface(IID_ITestPing, reinterpret_cast<void **>(&ping)), S_OK);
    ASSERT_EQ(reinterpret_cast<IUnknown *>(ping)->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&back)), S_OK);
    EXPECT_EQ(back, outer->Identity());  // the inner's identity is its outer's
    back->Release();
    // This reference is counted on the outer object, so it is given back while the outer is alive
    // and does not affect the inner's own count, which then drops from 1 to 0.
    ping->Release();
    EXPECT_EQ(inner->Release(), 0u);
    EXPECT_EQ(f->destroyed, 1);
    // The outer goes after the inner, because the inner's interfaces delegate to it. Its count
    // must be back to 1 by now for this release to destroy it.
    outer->Release();
    EXPECT_EQ(outerGone, 1);
    // The entry is removed first, since the registry's pointer to the factory would not keep it
    // alive after the release below.
    ClearRegistry(module);
    f->Release();
}

}  // namespace
