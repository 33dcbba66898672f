/*
 * Runs ApiShutdown and InstallMessageFilter against the session's globals, with the test server
 * DLL supplying real server objects. TestSink's destructor runs a nested ApiShutdown and writes
 * what it saw to sinkLog, which the tests read once the sink is gone. The way the sink ends
 * decides the outcome: a shutdown that starts with SessionSink set also removes the message filter
 * and undoes an owned COM initialisation, while a sink released by a server leaves both alone.
 * Since all this state is global, the fixture resets it around each test and checks that no server
 * object is left.
 */
#include "orvane/com.h"
#include "session/message_filter.h"
#include "session/session.h"
#include "support/test_server_registration.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// What a sink's destructor saw of the session when it ran its nested shutdown.
struct SinkLog {
    // Each default differs from the value the tests expect, so a destructor that never ran cannot
    // pass for one that did.
    int destroyed = 0;
    bool sink_cleared = false;
    bool done_after_nested = false;
    bool server_after_nested = true;
    IMessageFilter *filter_after_nested = nullptr;
    bool owns_com_after_nested = false;
} sinkLog;

// Behaves as the client runtime's sink does at its end: clears the session's sink, then shuts down.
class TestSink : public ComObject {
public:
    // The part only stores the pointer here, so it does not matter that the object is still being
    // constructed.
    TestSink() : part_(this) {}
    IApiClientSink *sink() { return &part_; }
    // Answers the sink interface with the inner part, because TestSink itself does not derive from
    // IApiClientSink. The AddRef is the caller's reference. Other identifiers go to the base
    // class.
    void InternalQueryInterface(REFIID iid, void **out) override {
        if (IsEqualIID(iid, IID_IApiClientSink)) {
            *out = &part_;
            AddRef();
            return;
        }
        ComObject::InternalQueryInterface(iid, out);
    }
    ~TestSink() override {
        // The part is still alive here, since members are destroyed after the destructor's body.
        // The global is cleared before the nested shutdown so that this call finds no sink and
        // does not try to disconnect an object already being destroyed. A sink set by someone else
        // is left in place.
        if (SessionSink == &part_) SessionSink = nullptr;
        sinkLog.sink_cleared = SessionSink == nullptr;
        // Reset so that a true value afterwards can only come from the nested call.
        SessionDone = false;
        ApiShutdown();
        sinkLog.done_after_nested = SessionDone;
        // Looks at the first and the last of the six pointers as a sample of whether the nested
        // call released them.
        sinkLog.server_after_nested = ApiServer != nullptr || ApiServerExt3 != nullptr;
        sinkLog.filter_after_nested = ActiveMessageFilter;
        sinkLog.owns_com_after_nested = OwnsComInit;
        ++sinkLog.destroyed;
    }

private:
    // Forwards identity and counting to the owner, so that references taken through the sink
    // interface and through the object itself add up to one lifetime.
    struct Part : IApiClientSink {
        explicit Part(TestSink *o) : owner(o) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
            return owner->QueryInterface(iid, out);
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return owner->AddRef(); }
        ULONG STDMETHODCALLTYPE Release() override { return owner->Release(); }
        // The sink's own methods are not called by these tests.
        HRESULT STDMETHODCALLTYPE Initialize(int) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE Quit() override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE Command(int) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE Message(long, long, long) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE DialogEvent(long, long, long) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE Notify(int, long, const char *, long) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE GetResource(int, const char *, struct ByteList *) override { return E_NOTIMPL; }
        // Not counted: the part lives inside its owner, and a reference to it would keep the owner
        // alive for good.
        TestSink *owner;
    } part_;
};

// Hands the sink to COM's stub manager, as a remote server's references would hold it.
IStream *marshalToStub(TestSink *sink) {
    IStream *stream = nullptr;
    // TRUE makes the stream free its memory when its last reference goes.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream))) return nullptr;
    // Normal marshalling makes the stub manager take a strong reference to the sink. Nobody
    // unmarshals the stream, so that reference stays until the object is disconnected.
    if (FAILED(CoMarshalInterface(stream, IID_IUnknown, sink->sink(), MSHCTX_INPROC, nullptr, MSHLFLAGS_NORMAL))) {
        stream->Release();
        return nullptr;
    }
    return stream;
}

// Kept outside the filter because it is read after the filter has been destroyed. SetUp puts it
// back to zero.
int filterDestructions = 0;
class CountedFilter : public HostMessageFilter {
public:
    ~CountedFilter() override { ++filterDestructions; }
};

// Holds every server interface that the test server offers, in the session's globals.
void holdAllInterfaces() {
    ApiServer = ConnectServer(nullptr, &CLSID_OvTestServer);
    ASSERT_NE(ApiServer, nullptr);
    // Each successful query adds a reference of its own to the same server object. Six filled
    // pointers therefore still mean one live object, and that object goes only when all six have
    // been released.
    ApiServer->QueryInterface(IID_IApiServer2, reinterpret_cast<void **>(&ApiServer2));
    ApiServer->QueryInterface(IID_IApiServer3, reinterpret_cast<void **>(&ApiServer3));
    ApiServer->QueryInterface(IID_IApiServerExt1, reinterpret_cast<void **>(&ApiServerExt1));
    ApiServer->QueryInterface(IID_IApiServerExt2, reinterpret_cast<void **>(&ApiServerExt2));
    ApiServer->QueryInterface(IID_IApiServerExt3, reinterpret_cast<void **>(&ApiServerExt3));
    ASSERT_TRUE(ApiServer2 && ApiServer3 && ApiServerExt1 && ApiServerExt2 && ApiServerExt3);
}

bool allInterfacesNull() {
    return !ApiServer && !ApiServer2 && !ApiServer3 && !ApiServerExt1 && !ApiServerExt2 && !ApiServerExt3;
}

// The filter COM has registered right now (without changing it).
IMessageFilter *registeredFilter() {
    // COM has no call that only reads the registered filter, so this swaps in null to get the old
    // one and then puts it back. The swap hands over a reference, and registering again makes COM
    // take a new one, so the one received here is released. The result is not counted and is good
    // for comparing addresses only.
    IMessageFilter *current = nullptr;
    CoRegisterMessageFilter(nullptr, &current);
    IMessageFilter *ignored = nullptr;
    CoRegisterMessageFilter(current, &ignored);
    if (current) current->Release();
    return current;
}

class ShutdownTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Succeeds with S_OK or S_FALSE, and either one needs the matching CoUninitialize in
        // TearDown.
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        ASSERT_TRUE(TestServerDll::get().registered());
        sinkLog = SinkLog();
        filterDestructions = 0;
        SessionDone = false;
        OwnsComInit = false;
    }
    void TearDown() override {
        // Runs first, while COM is still initialised, to release any server interfaces that a test
        // left in the globals.
        ApiShutdown();
        // A shutdown without a sink leaves the filter installed, so it is removed here. Revoking
        // it drops COM's reference and the Release drops the session's.
        if (ActiveMessageFilter) {
            CoRegisterMessageFilter(nullptr, nullptr);
            ActiveMessageFilter->Release();
            ActiveMessageFilter = nullptr;
        }
        OwnsComInit = false;
        SessionSink = nullptr;
        EXPECT_EQ(TestServerDll::get().liveObjects(), 0);
        CoUninitialize();
    }
};

TEST_F(ShutdownTest, InstallRegistersTheFilterWithCom) {
    InstallMessageFilter();
    ASSERT_NE(ActiveMessageFilter, nullptr);
    EXPECT_EQ(registeredFilter(), ActiveMessageFilter);
    // One reference for the runtime, one for COM.
    EXPECT_EQ(ActiveMessageFilter->AddRef(), 3u);
    ActiveMessageFilter->Release();
    // The filter is the session's own: it accepts calls and applies the retry rule.
    EXPECT_EQ(ActiveMessageFilter->HandleInComingCall(CALLTYPE_TOPLEVEL, nullptr, 0, nullptr), 0u);
    // COM reads a result of 100 or more as the milliseconds to wait before trying again. With 800
    // ms already spent on the call, the expected answer is to wait another 200.
    EXPECT_EQ(ActiveMessageFilter->RetryRejectedCall(nullptr, 800, SERVERCALL_RETRYLATER), 200u);

    // Installing again replaces it in COM and in the session.
    IMessageFilter *first = ActiveMessageFilter;
    // The extra reference keeps the first filter alive over the replacement. Without it the new
    // filter could be given the same address, and the final count could not be read.
    first->AddRef();
    InstallMessageFilter();
    EXPECT_NE(ActiveMessageFilter, first);
    EXPECT_EQ(registeredFilter(), ActiveMessageFilter);
    EXPECT_EQ(first->Release(), 0u);  // nobody else kept the replaced filter
}

TEST_F(ShutdownTest, NothingHeldOnlySetsSessionDone) {
    InstallMessageFilter();
    IMessageFilter *filter = ActiveMessageFilter;
    OwnsComInit = true;  // must not be undone without a sink
    ApiShutdown();
    EXPECT_TRUE(SessionDone);
    EXPECT_TRUE(allInterfacesNull());
    EXPECT_EQ(ActiveMessageFilter, filter);
    EXPECT_EQ(registeredFilter(), filter);
    EXPECT_TRUE(OwnsComInit);
    // The COM initialisation belongs to the fixture, so the flag must not stay set for the
    // shutdown in TearDown.
    OwnsComInit = false;
}

TEST_F(ShutdownTest, ReleasesEveryHeldInterface) {
    struct Case {
        const char *what;
        bool all;
        bool release_three_only;
    };
    const Case cases[] = {{"all six", true, false}, {"server interfaces only", true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The round before left it true, so without this reset the check after ApiShutdown would
        // prove nothing.
        SessionDone = false;
        holdAllInterfaces();
        EXPECT_EQ(TestServerDll::get().liveObjects(), 1);
        if (c.release_three_only) {
            ReleaseServerInterfaces();
            EXPECT_TRUE(!ApiServer && !ApiServer2 && !ApiServer3);
            EXPECT_TRUE(ApiServerExt1 && ApiServerExt2 && ApiServerExt3);
            EXPECT_FALSE(SessionDone);
            // The three remaining pointers still hold the one server object, so the count stays at
            // 1 until ApiShutdown releases them.
            EXPECT_EQ(TestServerDll::get().liveObjects(), 1);
        }
        ApiShutdown();
        EXPECT_TRUE(allInterfacesNull());
        EXPECT_TRUE(SessionDone);
        EXPECT_EQ(TestServerDll::get().liveObjects(), 0);
    }
    // Running it again finds nothing left to release.
    SessionDone = false;
    ApiShutdown();
    EXPECT_TRUE(SessionDone);
}

TEST_F(ShutdownTest, DisconnectingTheSinkRunsANestedShutdownAndRevokesTheFilter) {
    holdAllInterfaces();
    CountedFilter *filter = new CountedFilter();
    // COM takes a reference of its own here. The global below takes over the one from creation,
    // which is why the test does not release the filter itself.
    CoRegisterMessageFilter(filter->filter(), nullptr);
    ActiveMessageFilter = filter->filter();

    TestSink *sink = new TestSink();
    IStream *stream = marshalToStub(sink);
    ASSERT_NE(stream, nullptr);
    // The global gets a plain pointer without a reference. The sink can therefore be destroyed
    // while SessionSink still points at it, and its destructor has to clear the global.
    SessionSink = sink->sink();
    sink->Release();  // only COM's stub holds it now
    ASSERT_EQ(sinkLog.destroyed, 0);

    ApiShutdown();
    EXPECT_EQ(sinkLog.destroyed, 1);
    EXPECT_TRUE(sinkLog.sink_cleared);
    EXPECT_TRUE(sinkLog.done_after_nested);
    EXPECT_FALSE(sinkLog.server_after_nested);
    EXPECT_EQ(sinkLog.filter_after_nested, filter->filter());  // the nested call leaves the filter
    EXPECT_EQ(SessionSink, nullptr);
    EXPECT_EQ(ActiveMessageFilter, nullptr);
    EXPECT_EQ(registeredFilter(), nullptr);
    EXPECT_EQ(filterDestructions, 1);  // COM's and the runtime's references both dropped
    EXPECT_TRUE(SessionDone);
    EXPECT_TRUE(allInterfacesNull());
    stream->Release();
}

TEST_F(ShutdownTest, SinkThatStaysAliveStillEndsTheSession) {
    InstallMessageFilter();
    TestSink *sink = new TestSink();  // held directly, not through COM: the disconnect cannot free it
    SessionSink = sink->sink();
    ApiShutdown();
    EXPECT_EQ(sinkLog.destroyed, 0);
    // Only the sink's destructor clears this global, and it has not run yet.
    EXPECT_EQ(SessionSink, sink->sink());
    EXPECT_EQ(ActiveMessageFilter, nullptr);
    EXPECT_EQ(registeredFilter(), nullptr);
    EXPECT_TRUE(SessionDone);
    SessionSink = nullptr;
    sink->Release();
    // The test's own reference was the last one, so the destructor and its nested shutdown run
    // only now.
    EXPECT_EQ(sinkLog.destroyed, 1);
}

TEST_F(ShutdownTest, ServerReleasingTheSinkLeavesComAndFilterAlone) {
    holdAllInterfaces();
    InstallMessageFilter();
    IMessageFilter *filter = ActiveMessageFilter;
    // Claims the initialisation that the fixture made. A shutdown that undid it would turn the
    // flag false, which the checks below would show.
    OwnsComInit = true;

    // A second server object holds the sink, as a registration would.
    IApiServer *holder = ConnectServer(nullptr, &CLSID_OvTestServer);
    ASSERT_NE(holder, nullptr);
    TestSink *sink = new TestSink();
    SessionSink = sink->sink();
    // Goes through ComObject to reach the object's own IUnknown, not the one inside the sink part.
    holder->RegisterClient(static_cast<IUnknown *>(static_cast<ComObject *>(sink)), API_VERSION, nullptr);
    sink->Release();
    ASSERT_EQ(sinkLog.destroyed, 0);

    // Destroys the holder, which releases the sink, whose destructor runs the nested shutdown.
    // That shutdown releases the six interfaces of the other server object, so it does not touch
    // the one being destroyed.
    holder->Release();  // the server lets go of the client
    EXPECT_EQ(sinkLog.destroyed, 1);
    EXPECT_TRUE(sinkLog.done_after_nested);
    EXPECT_FALSE(sinkLog.server_after_nested);
    EXPECT_EQ(sinkLog.filter_after_nested, filter);
    EXPECT_TRUE(sinkLog.owns_com_after_nested);
    EXPECT_EQ(ActiveMessageFilter, filter);
    EXPECT_EQ(registeredFilter(), filter);

    // Later shutdowns do not touch them either.
    SessionDone = false;
    // The destructor has already cleared SessionSink, so this call takes the path without a sink.
    ApiShutdown();
    EXPECT_TRUE(SessionDone);
    EXPECT_TRUE(OwnsComInit);
    EXPECT_EQ(ActiveMessageFilter, filter);
    OwnsComInit = false;
}

TEST_F(ShutdownTest, OwnedComInitialisationIsUndoneWithTheSink) {
    // On a thread of its own, so that the runtime's CoInitialize is the only one there.
    HRESULT init = E_FAIL, after = S_OK;
    // These start as the opposite of what is expected, so a thread that returned early cannot pass
    // the checks.
    bool owns_after = true, filter_after = true;
    int destroyed = 0;
    std::thread worker([&] {
        init = CoInitialize(nullptr);
        // S_FALSE would mean that COM was already initialised on this thread. Undoing one
        // initialisation would then not end it, and the probe below would prove nothing.
        if (init != S_OK) return;
        OwnsComInit = true;
        InstallMessageFilter();
        TestSink *sink = new TestSink();
        IStream *stream = marshalToStub(sink);
        SessionSink = sink->sink();
        sink->Release();
        ApiShutdown();
        destroyed = sinkLog.destroyed;
        owns_after = OwnsComInit;
        filter_after = ActiveMessageFilter != nullptr;
        void *object = nullptr;
        // Creating an object is the probe for whether COM is still initialised here. The fixture's
        // CoInitialize made a single-threaded apartment that belongs to the main thread, so it
        // does not help this one.
        after = CoCreateInstance(CLSID_OvTestServer, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object);
        if (object) static_cast<IUnknown *>(object)->Release();
        if (stream) stream->Release();
    });
    // After the join the locals written by the worker can be read without a lock, and the checks
    // run on the test's own thread.
    worker.join();
    ASSERT_EQ(init, S_OK);
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(owns_after);
    EXPECT_FALSE(filter_after);
    EXPECT_EQ(after, CO_E_NOTINITIALIZED);
}

}  // namespace
