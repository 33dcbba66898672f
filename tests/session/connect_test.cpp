/*
 * Checks which class ConnectServer asks for and what it returns when creation fails, with and
 * without a machine name. The test server DLL records its requests, and requestedClass() reads the
 * class back from them. For a named machine, a test points ConnectFindProc at probeFind, which
 * hands out probeCreateEx; that stores its arguments in the global probe, then fails as told or
 * calls the real function. The record, the probe, OVGUID and ConnectFindProc outlive a single
 * call, so they are reset between uses.
 */
#include "session/session.h"
#include "support/test_server_registration.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

// Well formed but expected to have no registration, so creating it must fail.
const CLSID kUnregistered = {0x0BADF00D, 0x1234, 0x5678, {0x9A, 0xBC, 0xDE, 0xF0, 0x12, 0x34, 0x56, 0x78}};

class ConnectTest : public ::testing::Test {
protected:
    // COM comes first because creating a server needs it on this thread. An OVGUID inherited from
    // the shell would change the default class, and a lookup left by another test would divert the
    // named-machine path, so both are put back here.
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        ASSERT_TRUE(TestServerDll::get().registered());
        TestServerDll::get().clear();
        _putenv("OVGUID=");
        ConnectFindProc = &ConnectFindProcDefault;
    }
    void TearDown() override {
        _putenv("OVGUID=");
        ConnectFindProc = &ConnectFindProcDefault;
        // Counted before COM shuts down: a server reference that was never released shows up here.
        EXPECT_EQ(TestServerDll::get().liveObjects(), 0);
        CoUninitialize();
    }

    // The class the test server was asked for, or "" when it was not reached.
    static std::string requestedClass() {
        // The first matching event wins, so a test that connects twice must clear the record in
        // between. The prefix is 18 characters long, which leaves just the class text.
        for (const std::string &e : TestServerDll::get().events())
            if (e.rfind("DllGetClassObject ", 0) == 0) return e.substr(18);
        return "";
    }
};

// Text that does not parse as a class falls back to DEFAULT_CLSID: a digit short, no braces, or
// 602 characters long. Text that parses is used as it stands, in either letter case, and an
// unregistered class then gives null instead of the default server.
TEST_F(ConnectTest, ClassComesFromOvguidOrDefault) {
    struct Case {
        const char *ovguid;  // null: not set
        const CLSID *expected;  // null: no server
    };
    const std::string test_class = GuidText(CLSID_OvTestServer);
    std::string lower = test_class;
    for (char &c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    const std::string unregistered = GuidText(kUnregistered);
    const std::string too_long = "{" + std::string(600, '1') + "}";
    const Case cases[] = {
        {nullptr, &DEFAULT_CLSID},
        {"", &DEFAULT_CLSID},
        {"not a class", &DEFAULT_CLSID},
        {"{2698C9DA-E331-4B33-9790-B64901FB68B}", &DEFAULT_CLSID},
        {"2698C9DA-E331-4B33-9790-B64901FB68BF", &DEFAULT_CLSID},
        {too_long.c_str(), &DEFAULT_CLSID},
        {test_class.c_str(), &CLSID_OvTestServer},
        {lower.c_str(), &CLSID_OvTestServer},
        {unregistered.c_str(), nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.ovguid ? c.ovguid : "(unset)");
        TestServerDll::get().clear();
        if (c.ovguid) {
            ASSERT_EQ(_putenv_s("OVGUID", c.ovguid), 0);
            if (!*c.ovguid) {
                EXPECT_EQ(std::getenv("OVGUID"), nullptr);  // the C library drops empty values
            }
        } else {
            _putenv("OVGUID=");
        }
        IApiServer *server = ConnectServer(nullptr, nullptr);
        if (!c.expected) {
            EXPECT_EQ(server, nullptr);
            EXPECT_EQ(requestedClass(), "");
            continue;
        }
        ASSERT_NE(server, nullptr);
        EXPECT_EQ(requestedClass(), GuidText(*c.expected));
        // The pointer is the server's IApiServer.
        void *again = nullptr;
        ASSERT_EQ(server->QueryInterface(IID_IApiServer, &again), S_OK);
        EXPECT_EQ(again, server);
        static_cast<IUnknown *>(again)->Release();
        server->Release();
    }
}

TEST_F(ConnectTest, GivenClassOverridesOvguid) {
    ASSERT_EQ(_putenv_s("OVGUID", GuidText(kUnregistered).c_str()), 0);
    IApiServer *server = ConnectServer(nullptr, &CLSID_OvTestServer);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(requestedClass(), GuidText(CLSID_OvTestServer));
    server->Release();

    // The other way round: DEFAULT_CLSID passed explicitly still beats a usable OVGUID, so it is
    // not taken for "no class given".
    TestServerDll::get().clear();
    ASSERT_EQ(_putenv_s("OVGUID", GuidText(CLSID_OvTestServer).c_str()), 0);
    server = ConnectServer(nullptr, &DEFAULT_CLSID);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(requestedClass(), GuidText(DEFAULT_CLSID));
    server->Release();
}

TEST_F(ConnectTest, ServerWithoutTheInterfaceGivesNull) {
    ASSERT_EQ(_putenv_s("OVTESTSRV_REFUSE", "IApiServer"), 0);
    IApiServer *server = ConnectServer(nullptr, &CLSID_OvTestServer);
    // TearDown does not reset this variable, so it is removed right after the call; otherwise
    // later tests would be refused too.
    _putenv("OVTESTSRV_REFUSE=");
    EXPECT_EQ(server, nullptr);
    EXPECT_EQ(requestedClass(), GuidText(CLSID_OvTestServer));
}

// Records what the named-machine path looks up and passes, and forwards to the real function.
struct RemoteProbe {
    int lookups = 0;
    std::string library, export_name;
    bool find = true;
    int calls = 0;
    CLSID clsid = {};
    // The starting values here and below differ from what the test expects, so a field that was
    // never filled in fails its check.
    IUnknown *outer = reinterpret_cast<IUnknown *>(1);
    DWORD context = 0;
    DWORD reserved1 = 99, reserved2 = 99;
    std::wstring machine;
    bool auth_null = false;
    DWORD count = 0;
    IID iid = {};
    HRESULT forced = S_OK;  // a failure to report instead of creating
    FARPROC real = nullptr;
} probe;

HRESULT STDAPICALLTYPE probeCreateEx(REFCLSID clsid, IUnknown *outer, DWORD context, COSERVERINFO *server,
                                     DWORD count, MULTI_QI *results) {
    ++probe.calls;
    probe.clsid = clsid;
    probe.outer = outer;
    probe.context = context;
    if (server) {
        probe.reserved1 = server->dwReserved1;
        probe.reserved2 = server->dwReserved2;
        probe.machine = server->pwszName ? server->pwszName : L"";
        probe.auth_null = server->pAuthInfo == nullptr;
    }
    probe.count = count;
    if (count >= 1) probe.iid = *results[0].pIID;
    // A forced failure goes into each result as well as the return value, since CoCreateInstanceEx
    // reports per interface too. The real function is not called, so the test server is not
    // reached.
    if (FAILED(probe.forced)) {
        for (DWORD i = 0; i < count; ++i) results[i].hr = probe.forced;
        return probe.forced;
    }
    // FARPROC carries no parameter types; the call is valid only through the exact signature and
    // calling convention of CoCreateInstanceEx.
    typedef HRESULT(STDAPICALLTYPE * Fn)(REFCLSID, IUnknown *, DWORD, COSERVERINFO *, DWORD, MULTI_QI *);
    return reinterpret_cast<Fn>(reinterpret_cast<void *>(probe.real))(clsid, outer, context, server, count,
                                                                      results);
}

// Returns the probe only if the real function was found, so probe.real is not null when
// probeCreateEx forwards to it.
FARPROC probeFind(const char *library, const char *export_name) {
    ++probe.lookups;
    probe.library = library;
    probe.export_name = export_name;
    if (!probe.find) return nullptr;
    probe.real = ConnectFindProcDefault(library, export_name);
    return probe.real ? reinterpret_cast<FARPROC>(reinterpret_cast<void *>(&probeCreateEx)) : nullptr;
}

TEST_F(ConnectTest, NamedMachineGoesThroughCoCreateInstanceEx) {
    probe = RemoteProbe();
    ConnectFindProc = &probeFind;
    IApiServer *server = ConnectServer("build-host.example", &CLSID_OvTestServer);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(probe.lookups, 1);
    EXPECT_EQ(probe.library, "ole32.dll");
    EXPECT_EQ(probe.export_name, "CoCreateInstanceEx");
    EXPECT_EQ(probe.calls, 1);
    EXPECT_TRUE(IsEqualCLSID(probe.clsid, CLSID_OvTestServer));
    EXPECT_EQ(probe.outer, nullptr);
    // 5 is CLSCTX_INPROC_SERVER (1) plus CLSCTX_LOCAL_SERVER (4); CLSCTX_REMOTE_SERVER (16) is not
    // among them.
    EXPECT_EQ(probe.context, 5u);
    EXPECT_EQ(probe.reserved1, 0u);
    EXPECT_EQ(probe.reserved2, 0u);
    EXPECT_TRUE(probe.machine == L"build-host.example");
    EXPECT_TRUE(probe.auth_null);
    EXPECT_EQ(probe.count, 1u);
    EXPECT_TRUE(IsEqualIID(probe.iid, IID_IApiServer));
    EXPECT_EQ(requestedClass(), GuidText(CLSID_OvTestServer));
    server->Release();
}

TEST_F(ConnectTest, NamedMachineUsesOvguidAndTheRealLookup) {
    ASSERT_EQ(_putenv_s("OVGUID", GuidText(CLSID_OvTestServer).c_str()), 0);
    // Wine makes the object locally whatever the machine is called.
    IApiServer *server = ConnectServer("elsewhere", nullptr);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(requestedClass(), GuidText(CLSID_OvTestServer));
    server->Release();
}

// Each failure gives null with no second try and no local server in its place: requestedClass()
// stays empty. The 600-character name is turned down before CoCreateInstanceEx is called, hence 0
// calls.
TEST_F(ConnectTest, NamedMachineFailuresGiveNull) {
    struct Case {
        const char *what;
        bool find;
        HRESULT forced;
        std::string machine;
        int calls;
    };
    const Case cases[] = {
        {"no CoCreateInstanceEx", false, S_OK, "server1", 0},
        {"creation fails", true, REGDB_E_CLASSNOTREG, "server1", 1},
        {"remote refuses", true, E_ACCESSDENIED, "server1", 1},
        {"name does not fit", true, S_OK, std::string(600, 'm'), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        probe = RemoteProbe();
        probe.find = c.find;
        probe.forced = c.forced;
        ConnectFindProc = &probeFind;
        TestServerDll::get().clear();
        EXPECT_EQ(ConnectServer(c.machine.c_str(), &CLSID_OvTestServer), nullptr);
        EXPECT_EQ(probe.calls, c.calls);
        EXPECT_EQ(requestedClass(), "");
    }
    // Without a machine name the lookup is not used at all.
    probe = RemoteProbe();
    // A lookup would fail now, so a server coming back shows that local creation does not depend
    // on it.
    probe.find = false;
    IApiServer *local = ConnectServer(nullptr, &CLSID_OvTestServer);
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(probe.lookups, 0);
    local->Release();
}

TEST_F(ConnectTest, DefaultLookupFindsTheSystemFunction) {
    EXPECT_NE(ConnectFindProcDefault("ole32.dll", "CoCreateInstanceEx"), nullptr);
    EXPECT_EQ(ConnectFindProcDefault("ole32.dll", "NoSuchExport"), nullptr);
    EXPECT_EQ(ConnectFindProcDefault("no-such-library.dll", "CoCreateInstanceEx"), nullptr);
}

}  // namespace
