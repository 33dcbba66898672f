// The test server DLL itself: its exports, registration, interface table and record.
#include "orvane/server.h"
#include "support/test_server_registration.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// The pointers from the DLL are cast to these types unchecked, so the calling convention and
// parameters must match the exports exactly.
typedef HRESULT(STDAPICALLTYPE *GetClassObjectFn)(REFCLSID, REFIID, void **);
typedef HRESULT(STDAPICALLTYPE *CanUnloadFn)(void);

// Calls the DLL's exports directly instead of going through COM's activation, so that the record
// holds just what a test asked for. SetUp clears the record, and TearDown checks that each test
// gave back its server objects.
class TestServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        ASSERT_TRUE(dll().registered());
        getClassObject = reinterpret_cast<GetClassObjectFn>(dll().proc("DllGetClassObject"));
        canUnload = reinterpret_cast<CanUnloadFn>(dll().proc("DllCanUnloadNow"));
        ASSERT_TRUE(getClassObject && canUnload);
        dll().clear();
    }
    void TearDown() override {
        // Nothing after the equals sign removes the variable. Doing it here keeps a test that
        // stopped early from changing the next one.
        _putenv("OVTESTSRV_REFUSE=");
        _putenv("OVTESTSRV_LOG=");
        EXPECT_EQ(dll().liveObjects(), 0);
        CoUninitialize();
    }
    static const TestServerDll &dll() { return TestServerDll::get(); }

    IClassFactory *factory(const CLSID &clsid) {
        void *out = nullptr;
        // On failure the pointer stays null, so callers check the result before they use it.
        EXPECT_EQ(getClassObject(clsid, IID_IClassFactory, &out), S_OK);
        return static_cast<IClassFactory *>(out);
    }

    // A server object made through the class factory, with the record cleared after its making.
    IApiServer *newServer() {
        IClassFactory *f = factory(DEFAULT_CLSID);
        if (!f) return nullptr;
        IApiServer *server = nullptr;
        EXPECT_EQ(f->CreateInstance(nullptr, IID_IApiServer, reinterpret_cast<void **>(&server)), S_OK);
        // The server has its own count and does not need the class object that made it.
        f->Release();
        dll().clear();
        return server;
    }

    GetClassObjectFn getClassObject = nullptr;
    CanUnloadFn canUnload = nullptr;
};

TEST_F(TestServerTest, RegistersEveryServedClassWithItsPath) {
    for (const CLSID *clsid : {&CLSID_OvTestServer, &DEFAULT_CLSID}) {
        const std::string key = "CLSID\\" + GuidText(*clsid) + "\\InprocServer32";
        char value[MAX_PATH] = {};
        // Takes the buffer's size in bytes and comes back as the length of the value.
        // RegQueryValueA reads the key's unnamed value, which is where COM looks for the DLL's
        // path.
        LONG size = sizeof value;
        ASSERT_EQ(RegQueryValueA(HKEY_CLASSES_ROOT, key.c_str(), value, &size), ERROR_SUCCESS) << key;
        // Compared without regard to case, since the same Windows path may be spelled either way.
        EXPECT_EQ(lstrcmpiA(value, dll().path().c_str()), 0) << value;
    }
}

TEST_F(TestServerTest, ClassObjects) {
    struct Case {
        const CLSID *clsid;
        const IID *iid;
        HRESULT hr;
    };
    const CLSID other = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
    const Case cases[] = {
        {&CLSID_OvTestServer, &IID_IClassFactory, S_OK},
        {&DEFAULT_CLSID, &IID_IClassFactory, S_OK},
        {&DEFAULT_CLSID, &IID_IUnknown, S_OK},
        {&CLSID_OvTestServerLocal, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        {&other, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        {&CLSID_OvTestServer, &IID_IApiServer, E_NOINTERFACE},
    };
    for (const Case &c : cases) {
        dll().clear();
        // Starts as a non-null dummy, so the null expected after a refusal must have been written
        // by the DLL.
        void *out = reinterpret_cast<void *>(1);
        EXPECT_EQ(getClassObject(*c.clsid, *c.iid, &out), c.hr) << GuidText(*c.clsid);
        EXPECT_EQ(out != nullptr, c.hr == S_OK);
        if (out) static_cast<IUnknown *>(out)->Release();
        // Every request leaves one line, whether it was granted, named an unknown class or asked
        // for a missing interface.
        ASSERT_EQ(dll().events().size(), 1u);
        EXPECT_EQ(dll().events()[0], "DllGetClassObject " + GuidText(*c.clsid));
    }
}

TEST_F(TestServerTest, FactoryRefusesAggregationAndCountsLocks) {
    IClassFactory *f = factory(CLSID_OvTestServer);
    ASSERT_NE(f, nullptr);
    void *out = reinterpret_cast<void *>(1);
    IUnknown *outer = reinterpret_cast<IUnknown *>(f);  // any non-null outer object
    EXPECT_EQ(f->CreateInstance(outer, IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    // The refusal came before any server object was made.
    EXPECT_EQ(dll().liveObjects(), 0);

    // The held class object alone keeps the DLL loaded.
    EXPECT_EQ(canUnload(), S_FALSE);
    ASSERT_EQ(f->CreateInstance(nullptr, IID_IApiServer, &out), S_OK);
    EXPECT_EQ(dll().liveObjects(), 1);
    // The lock is counted for the DLL and not for this class object, so it lasts after the object
    // is released.
    f->LockServer(TRUE);
    f->Release();
    EXPECT_EQ(canUnload(), S_FALSE);  // the server object and the lock
    static_cast<IUnknown *>(out)->Release();
    EXPECT_EQ(canUnload(), S_FALSE);  // the lock
    // The first class object is gone, so a new one is fetched to undo the lock. While it is held,
    // it keeps the DLL loaded by itself.
    f = factory(CLSID_OvTestServer);
    ASSERT_NE(f, nullptr);
    f->LockServer(FALSE);
    EXPECT_EQ(canUnload(), S_FALSE);  // the class object
    f->Release();
    EXPECT_EQ(canUnload(), S_OK);
}

TEST_F(TestServerTest, AnswersTheServerInterfacesAndRecordsTheQuestions) {
    struct Case {
        const char *refuse;  // null: OVTESTSRV_REFUSE unset
        // In the order of the iids and names arrays below, so all three must change together.
        bool offered[6];
    };
    // Names in the list match as a whole: refusing IApiServer still leaves IApiServer2 and
    // IApiServer3 on offer. A name that belongs to no interface has no effect.
    const Case cases[] = {
        {nullptr, {true, true, true, true, true, true}},
        {"IApiServer2,IApiServerExt3", {true, false, true, true, true, false}},
        {"IApiServer", {false, true, true, true, true, true}},
        {"IApiServer3,Unknown", {true, true, false, true, true, true}},
    };
    const IID *iids[] = {&IID_IApiServer,     &IID_IApiServer2,     &IID_IApiServer3,
                         &IID_IApiServerExt1, &IID_IApiServerExt2, &IID_IApiServerExt3};
    const char *names[] = {"IApiServer", "IApiServer2", "IApiServer3", "IApiServerExt1", "IApiServerExt2",
                           "IApiServerExt3"};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.refuse ? c.refuse : "(all)");
        if (c.refuse)
            _putenv_s("OVTESTSRV_REFUSE", c.refuse);
        else
            _putenv("OVTESTSRV_REFUSE=");
        IClassFactory *f = factory(CLSID_OvTestServer);
        ASSERT_NE(f, nullptr);
        IUnknown *server = nullptr;
        // Asks for IUnknown because a row may refuse IApiServer, which would make the creation
        // itself fail.
        ASSERT_EQ(f->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void **>(&server)), S_OK);
        f->Release();
        dll().clear();
        for (int i = 0; i < 6; ++i) {
            void *out = reinterpret_cast<void *>(1);
            EXPECT_EQ(server->QueryInterface(*iids[i], &out), c.offered[i] ? S_OK : E_NOINTERFACE) << names[i];
            EXPECT_EQ(out != nullptr, c.offered[i]);
            if (!out) continue;
            // Every part leads back to the same identity.
            void *identity = nullptr;
            static_cast<IUnknown *>(out)->QueryInterface(IID_IUnknown, &identity);
            // COM requires every interface of an object to give the same pointer for IUnknown.
            EXPECT_EQ(identity, server);
            static_cast<IUnknown *>(identity)->Release();
            static_cast<IUnknown *>(out)->Release();
        }
        const auto events = dll().events();
        // One line for each of the six questions. The IUnknown queries made along the way are not
        // recorded.
        ASSERT_EQ(events.size(), 6u);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(events[i], std::string("QueryInterface ") + names[i] + (c.offered[i] ? "" : " refused"));
        server->Release();
    }
}

// Counts its references, to see what the server holds.
struct CountedUnknown : IUnknown {
    // Starts at 1 for the test's own reference. The tests keep these objects on the stack, so
    // Release only counts and never deletes, and the count can still be read afterwards.
    LONG refs = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }
};

TEST_F(TestServerTest, RegistrationHoldsTheSinkUntilTheServerGoes) {
    IApiServer *server = newServer();
    ASSERT_NE(server, nullptr);

    CountedUnknown first, second;
    PropVals *info = reinterpret_cast<PropVals *>(&first);  // only its presence is recorded
    // Traces both counts through the calls: first goes 1, 2 and back to 1 when second replaces it.
    // Second goes 1, 2, then 1 when a null sink is registered, 2 again, and 1 once the server is
    // gone.
    EXPECT_EQ(server->RegisterClient(&first, API_VERSION, nullptr), S_OK);
    EXPECT_EQ(first.refs, 2);
    EXPECT_EQ(server->RegisterClient(&second, 7, info), S_OK);
    EXPECT_EQ(first.refs, 1);  // replaced
    EXPECT_EQ(second.refs, 2);
    EXPECT_EQ(server->RegisterClient(nullptr, API_VERSION, nullptr), S_OK);
    EXPECT_EQ(second.refs, 1);
    EXPECT_EQ(server->RegisterClient(&second, API_VERSION, nullptr), S_OK);
    server->Release();
    EXPECT_EQ(second.refs, 1);

    const auto events = dll().events();
    // Four registrations and the destruction. The version is recorded in hexadecimal, so 7 appears
    // as 0x7.
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0], "IApiServer.3 sink=set version=0x6000000 info=null");
    EXPECT_EQ(events[1], "IApiServer.3 sink=set version=0x7 info=set");
    EXPECT_EQ(events[2], "IApiServer.3 sink=null version=0x6000000 info=null");
    EXPECT_EQ(events[4], "server destroyed");
}

// A sink that, when its last reference goes, calls back into the server that held it.
struct CallingBackSink : CountedUnknown {
    IUnknown *server = nullptr;  // not counted
    int callbacks = 0;
    // The callback comes while the server is being destroyed and its count is already 0. The pair
    // takes that count to 1 and back to 0, which would start a second destruction in a server that
    // did not guard against it.
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG count = --refs;
        if (count == 0 && server) {
            ++callbacks;
            server->AddRef();
            server->Release();
        }
        return static_cast<ULONG>(count);
    }
};

TEST_F(TestServerTest, SinkCallingBackWhileTheServerGoesDoesNotDestroyItTwice) {
    IApiServer *server = newServer();
    ASSERT_NE(server, nullptr);
    CallingBackSink sink;
    sink.server = server;
    EXPECT_EQ(server->RegisterClient(&sink, API_VERSION, nullptr), S_OK);
    sink.Release();  // only the server holds it now
    // Drops the server's last reference. The server then lets go of the sink, whose count falls
    // from 1 to 0 and sets off the callback before this call returns.
    EXPECT_EQ(server->Release(), 0u);
    EXPECT_EQ(sink.callbacks, 1);
    EXPECT_EQ(dll().liveObjects(), 0);
    const auto events = dll().events();
    // The registration and a single destruction; a second run would add another line.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1], "server destroyed");
}

TEST_F(TestServerTest, RecordGoesToTheLogFileToo) {
    char directory[MAX_PATH];
    GetTempPathA(MAX_PATH, directory);
    const std::string path = std::string(directory) + "ovtestsrv_record_test.txt";
    // Removes a file left by an earlier run, so that the lines read back come from this one.
    DeleteFileA(path.c_str());
    _putenv_s("OVTESTSRV_LOG", path.c_str());
    IClassFactory *f = factory(CLSID_OvTestServer);
    ASSERT_NE(f, nullptr);
    f->Release();
    // The DLL is already loaded, so the second request stays out of the file only because the DLL
    // looks at the variable again for later records.
    _putenv("OVTESTSRV_LOG=");
    f = factory(DEFAULT_CLSID);  // not logged any more
    f->Release();

    std::ifstream log(path);
    std::string line, all;
    while (std::getline(log, line)) all += line + "|";
    // Joining the lines with a bar lets one comparison check their number, order and text.
    EXPECT_EQ(all, "DllGetClassObject " + GuidText(CLSID_OvTestServer) + "|");
    // Windows would not delete the file while this stream still has it open.
    log.close();
    DeleteFileA(path.c_str());
    // The record in memory has both requests, although the file got only the first.
    EXPECT_EQ(dll().events().size(), 2u);
}

}  // namespace
