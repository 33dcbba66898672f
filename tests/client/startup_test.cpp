// Start-up of a client that is a program of its own, the operations on the optional interfaces and on
// IApiServer slots 159 and 160.
#include "build_path.h"
#include "seam_server.h"

#include "session/session.h"

#include "orvane/client.h"
#include "orvane/proxies.h"
#include "orvane/util.h"
#include "support/test_server_registration.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// Stores the seam server's interfaces in the session, as registration would.
void holdInterfaces(SeamServer &server) {
    // Each successful query adds a reference that the session then owns. ApiShutdown gives them
    // back, which is why the tests expect the server's count to be 1 after it.
    IUnknown *u = server.unknown();
    u->QueryInterface(IID_IApiServer, reinterpret_cast<void **>(&ApiServer));
    u->QueryInterface(IID_IApiServerExt1, reinterpret_cast<void **>(&ApiServerExt1));
    u->QueryInterface(IID_IApiServerExt2, reinterpret_cast<void **>(&ApiServerExt2));
    u->QueryInterface(IID_IApiServerExt3, reinterpret_cast<void **>(&ApiServerExt3));
}

SeamServer::Options answering(HRESULT ext1Second, int extResult, bool leave = false) {
    SeamServer::Options o;
    o.ext1Second = ext1Second;
    o.extResult = extResult;
    o.leaveResult = leave;
    return o;
}

// Zero is success and leaves ApiErrno at 99; any other number is both returned and stored, so 7
// gives 7 and 7. Ext1Second has only its HRESULT to go by, and there S_FALSE counts as failure
// although COM classes it as a success code. When the server writes no number, the -1 that was
// there before the call is reported.
TEST(OptionalInterfacesTest, PassTheArgumentsAndReportTheServersNumber) {
    struct Case {
        const char *name;
        SeamServer::Options options;
        std::function<int()> call;
        std::string recorded;
        int result;
        int32_t errno_after;  // ApiErrno starts at 99
    };
    const Case cases[] = {
        {"Ext1Second, S_OK", answering(S_OK, 0), [] { return Q_ApiExt1Second(5); }, "IApiServerExt1.4 5", 0, 99},
        {"Ext1Second, S_FALSE", answering(S_FALSE, 0), [] { return Q_ApiExt1Second(6); }, "IApiServerExt1.4 6", -1,
         -1},
        {"Ext1Second, failure", answering(E_FAIL, 0), [] { return Q_ApiExt1Second(7); }, "IApiServerExt1.4 7", -1, -1},
        {"Ext2Second", answering(S_OK, 0), [] { return Q_ApiExt2Second(1, 2, 3, 4); }, "IApiServerExt2.4 1 2 3 4", 0,
         99},
        {"Ext2Second, number 7", answering(S_OK, 7), [] { return Q_ApiExt2Second(1, 2, 3, 4); },
         "IApiServerExt2.4 1 2 3 4", 7, 7},
        {"Ext2Third", answering(S_OK, -9), [] { return Q_ApiExt2Third(1, 2, 3, 4, 5); },
         "IApiServerExt2.5 1 2 3 4 5", -9, -9},
        {"Ext2Fourth", answering(S_OK, 0), [] { return Q_ApiExt2Fourth(-1, 0, 1, 2, 3); },
         "IApiServerExt2.6 -1 0 1 2 3", 0, 99},
        {"Ext2Fifth", answering(S_OK, 3), [] { return Q_ApiExt2Fifth(8, 9); }, "IApiServerExt2.7 8 9", 3, 3},
        {"Ext3First", answering(S_OK, 0), [] { return Q_ApiExt3First(10, 11); }, "IApiServerExt3.3 10 11", 0, 99},
        {"Ext3First, number left at its start", answering(S_OK, 0, true), [] { return Q_ApiExt3First(1, 1); },
         "IApiServerExt3.3 1 1", -1, -1},
    };
    for (const Case &c : cases) {
        SeamServer server(c.options);
        holdInterfaces(server);
        ApiErrno = 99;
        EXPECT_EQ(c.call(), c.result) << c.name;
        EXPECT_EQ(ApiErrno, c.errno_after) << c.name;
        EXPECT_EQ(server.calls.back(), c.recorded) << c.name;
        // The shutdown has to run before the server goes out of scope at the end of this pass,
        // because the session's pointers lead into it.
        ApiShutdown();
        EXPECT_EQ(server.refs(), 1);
    }
}

TEST(OptionalInterfacesTest, WithoutTheInterfaceNothingIsCalled) {
    const std::function<int()> calls[] = {
        [] { return Q_ApiExt1Second(1); },         [] { return Q_ApiExt2Second(1, 2, 3, 4); },
        [] { return Q_ApiExt2Third(1, 2, 3, 4, 5); }, [] { return Q_ApiExt2Fourth(1, 2, 3, 4, 5); },
        [] { return Q_ApiExt2Fifth(1, 2); },       [] { return Q_ApiExt3First(1, 2); },
    };
    // Puts the session into the state under test, with no optional interface held, whatever ran
    // before.
    ApiShutdown();
    for (const auto &call : calls) {
        ApiErrno = 99;
        EXPECT_EQ(call(), -1);
        EXPECT_EQ(ApiErrno, -1);
    }
}

// The slot's value is the return value, so only ApiErrno tells a failure from a real 0. The server
// is set to 42 in every case, yet the failed calls expect 0: a value that comes with a failure
// isn't passed on. A busy server is told apart from other failures by -88.
TEST(QueryTest, ReturnsWhatTheServerLeft) {
    static const struct {
        const char *name;
        bool connected;
        HRESULT hr;
        int32_t (*call)(int32_t);
        const char *recorded;
        int32_t result;
        int32_t errno_after;
    } cases[] = {
        {"159", true, S_OK, &Q_ApiQuery159, "IApiServer.159 7", 42, 99},
        {"160", true, S_OK, &Q_ApiQuery160, "IApiServer.160 7", 42, 99},
        {"159 failed", true, E_FAIL, &Q_ApiQuery159, "IApiServer.159 7", 0, -1},
        {"160 busy", true, RPC_E_SERVERCALL_RETRYLATER, &Q_ApiQuery160, "IApiServer.160 7", 0, -88},
        {"159 without a server", false, S_OK, &Q_ApiQuery159, nullptr, 0, -1},
        {"160 without a server", false, S_OK, &Q_ApiQuery160, nullptr, 0, -1},
    };
    for (const auto &c : cases) {
        SeamServer::Options o;
        o.slotValue = 42;
        o.slotResult = c.hr;
        SeamServer server(o);
        if (c.connected) holdInterfaces(server);
        ApiErrno = 99;
        EXPECT_EQ(c.call(7), c.result) << c.name;
        EXPECT_EQ(ApiErrno, c.errno_after) << c.name;
        // Without a connection nothing reaches the server, so its log may be empty, and back() on
        // an empty vector is undefined.
        if (c.recorded) {
            EXPECT_EQ(server.calls.back(), c.recorded) << c.name;
        }
        ApiShutdown();
    }
}

TEST(SessionStateTest, ConnectedWhileIApiServerIsHeld) {
    SeamServer server({});
    // An interface left in the session by an earlier test would make the first check fail.
    ApiShutdown();
    EXPECT_EQ(Q_ApiIsConnected(), 0);
    holdInterfaces(server);
    EXPECT_EQ(Q_ApiIsConnected(), 1);
    ApiShutdown();
    EXPECT_EQ(Q_ApiIsConnected(), 0);
}

TEST(SessionStateTest, EndSessionAndQuitMessageEndTheSession) {
    SessionDone = false;
    Q_ApiEndSession();
    EXPECT_TRUE(SessionDone);

    // An ordinary message is dispatched and leaves the session running; WM_QUIT ends it.
    SessionDone = false;
    // Starts at 5 so that the 0 expected afterwards must have been written by the pump.
    int flag = 5;
    // A message is queued before each pump call, so there is one to take. This one is posted to
    // the thread and has no window, so dispatching it runs no window procedure.
    ASSERT_TRUE(PostThreadMessageA(GetCurrentThreadId(), WM_USER + 1, 0, 0));
    EXPECT_EQ(Q_ApiPumpMessage(&flag), 0);
    EXPECT_EQ(flag, 0);
    EXPECT_FALSE(SessionDone);
    PostQuitMessage(0);
    flag = 5;
    EXPECT_EQ(Q_ApiPumpMessage(&flag), 0);
    EXPECT_EQ(flag, 0);
    EXPECT_TRUE(SessionDone);
    // The previous call has already taken the first WM_QUIT off the queue, so another is posted to
    // try the pump with a null flag pointer.
    PostQuitMessage(0);
    EXPECT_EQ(Q_ApiPumpMessage(nullptr), 0);
    SessionDone = false;
}

// A class object for the seam server, registered with COM in this process.
const CLSID kSeamClass = {0x6F1D8B2E, 0x51C4, 0x4E0A, {0x9A, 0x61, 0x3B, 0x2D, 0x11, 0x7E, 0xC0, 0x42}};
// Differs from kSeamClass in the last byte only and is never registered, so creating it fails. The
// child program in RunTest is given the same identifier as text.
const CLSID kNoClass = {0x6F1D8B2E, 0x51C4, 0x4E0A, {0x9A, 0x61, 0x3B, 0x2D, 0x11, 0x7E, 0xC0, 0x43}};

class SeamFactory : public IClassFactory {
public:
    explicit SeamFactory(SeamServer &server) : server_(server) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
        *out = this;
        return S_OK;
    }
    // The counts are constants because the factory lives on the test's stack and is never deleted
    // by a release. It must therefore outlive its registration with COM.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID iid, void **out) override {
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        // Every creation hands out an interface of the one existing server and makes no new
        // object, so the test can inspect the very server the runtime connected to.
        return server_.unknown()->QueryInterface(iid, out);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    SeamServer &server_;
};

class ConnectTest : public ::testing::Test {
protected:
    // COM is initialised for the whole suite before any connection. That is what makes
    // Q_ApiConnect find it ready and leave OwnsComInit false; RunTest covers the opposite case in
    // a process of its own.
    static void SetUpTestSuite() { CoInitialize(nullptr); }
    static void TearDownTestSuite() { CoUninitialize(); }
    void TearDown() override {
        // Runs after a failed assertion too, so a half-made connection doesn't reach the next
        // test. The globals below are reset by hand for the same reason.
        ApiShutdown();
        SessionDone = false;
        MessageHook = nullptr;
        KeepServerMemory = 0;
    }
};

// The last two cases fail at different points. An unregistered class gives -20 before the server
// is reached, while a server that doesn't keep the sink gives -1 after it has seen the
// registration.
TEST_F(ConnectTest, RegistersTheProgramWithTheCallersList) {
    static const struct {
        const char *name;
        bool hold_sink;
        const CLSID *clsid;
        bool with_list;
        int result;
        int32_t errno_after;
    } cases[] = {
        {"connected", true, &kSeamClass, true, 0, 99},
        {"no list: the program's own", true, &kSeamClass, false, 0, 99},
        {"no such server", true, &kNoClass, true, -20, -20},
        {"registration not kept", false, &kSeamClass, true, -1, -1},
    };
    for (const auto &c : cases) {
        SeamServer::Options o;
        o.holdSink = c.hold_sink;
        SeamServer server(o);
        SeamFactory factory(server);
        DWORD cookie = 0;
        ASSERT_EQ(CoRegisterClassObject(kSeamClass, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
        PropVals list = {0, nullptr};
        SetPropString(&list, 2, "program");
        ApiErrno = 99;

        EXPECT_EQ(Q_ApiConnect(c.with_list ? &list : nullptr, nullptr, c.clsid), c.result) << c.name;
        EXPECT_EQ(ApiErrno, c.errno_after) << c.name;
        EXPECT_FALSE(OwnsComInit) << "COM was initialised already";
        EXPECT_EQ(ActiveMessageFilter, nullptr) << "so no filter of the runtime's own";
        // With -20 no server took part, so there is no list pointer to look at. In the case
        // without a caller's list the first check compares the pointer with itself, and the
        // non-null check is the one that shows a list was supplied.
        if (c.result != -20) {
            EXPECT_EQ(server.infoPointer, c.with_list ? &list : server.infoPointer) << c.name;
            EXPECT_NE(server.infoPointer, nullptr) << c.name;
            EXPECT_EQ(ClientModule, GetModuleHandleA(nullptr)) << c.name;
        }
        EXPECT_EQ(Q_ApiIsConnected(), c.result == 0 ? 1 : 0) << c.name;
        if (c.result == 0) {
            // While connected, another connection does nothing.
            const size_t calls = server.calls.size();
            // The unregistered class would give -20 if a connection were attempted. The result 0
            // and the unchanged number of server calls show that the call returned early.
            EXPECT_EQ(Q_ApiConnect(nullptr, nullptr, &kNoClass), 0);
            EXPECT_EQ(server.calls.size(), calls);
            // The server gives up its reference to the sink, which destroys it and so ends the
            // session, even though the client still holds its interfaces until ApiShutdown.
            server.releaseSink();
            EXPECT_TRUE(SessionDone);
        }
        ApiShutdown();
        EXPECT_EQ(server.refs(), 1) << c.name << ": the program holds no reference of its own";
        // Must come before the end of this pass: COM would otherwise keep a pointer to a factory
        // on the stack that no longer exists. It also frees the class for the next case's
        // registration.
        CoRevokeClassObject(cookie);
        FreePropVals(&list);
    }
}

// The client program run as a child, with its standard output and error captured.
struct ProgramRun {
    // This value stays when a pipe or the process can't be created, so such a run can't pass for
    // one that exited with 0 or 1.
    DWORD exit_code = 0xFFFFFFFF;
    std::string out;
    std::string err;
};

std::string drain(HANDLE pipe) {
    std::string text;
    char buffer[4096];
    DWORD available = 0, got = 0;
    // ReadFile waits on an empty pipe while a writer is open, so each read is preceded by a look
    // at how much is there and asks for no more than that. Output beyond 4096 bytes is collected
    // in several passes.
    while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available &&
           ReadFile(pipe, buffer, available < sizeof buffer ? available : sizeof buffer, &got, nullptr) && got)
        text.append(buffer, got);
    return text;
}

ProgramRun runProgram(const std::string &args, const char *ovguid) {
    ProgramRun run;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE out_read, out_write, err_read, err_write;
    // The pipes are read only after the child has ended, so its whole output must fit in the
    // pipe's buffer, requested here as 64 KB. A child that wrote more would block and run into the
    // timeout.
    if (!CreatePipe(&out_read, &out_write, &inherit, 1 << 16)) return run;
    if (!CreatePipe(&err_read, &err_write, &inherit, 1 << 16)) return run;
    // Only the write ends are meant for the child. Both ends are created inheritable, so the read
    // ends are taken out again here.
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out_write;
    startup.hStdError = err_write;
    PROCESS_INFORMATION process = {};
    // The path is quoted because it may contain spaces. The string is built as a variable because
    // CreateProcessA takes the command line as a writable buffer.
    std::string command = "\"" + BuildPath(CLIENT_PROGRAM_PATH) + "\" " + args;
    // The child gets a copy of this process's environment, so the variable is set just for the
    // creation and removed right after it. A null argument removes it before the start as well, so
    // the child then sees no OVGUID.
    SetEnvironmentVariableA("OVGUID", ovguid);
    const BOOL started = CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &process);
    SetEnvironmentVariableA("OVGUID", nullptr);
    CloseHandle(out_write);
    CloseHandle(err_write);
    if (started) {
        // A child that never ends is stopped after 60 seconds with exit code 99, which no test
        // expects, so a hang shows up as a failure and doesn't block the test run.
        if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 99);
        GetExitCodeProcess(process.hProcess, &run.exit_code);
        run.out = drain(out_read);
        run.err = drain(err_read);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(out_read);
    CloseHandle(err_read);
    return run;
}

TEST(RunTest, WithoutAServerTheUserIsToldAndRunReturnsOne) {
    const ProgramRun run = runProgram("", "{6F1D8B2E-51C4-4E0A-9A61-3B2D117EC043}");
    EXPECT_EQ(run.exit_code, 1u);
    // The child's output is compared as raw bytes, so line ends appear as carriage return and line
    // feed.
    EXPECT_EQ(run.err, "Can't connect to Orvane server\r\n");
    EXPECT_NE(run.out.find("run 1 errno -20\r\n"), std::string::npos) << run.out;
}

TEST(RunTest, PumpsUntilTheSessionEndsThenShutsDown) {
    ASSERT_TRUE(TestServerDll::get().registered());
    const ProgramRun run = runProgram("end", nullptr);
    EXPECT_EQ(run.exit_code, 0u);
    EXPECT_EQ(run.err, "");
    // The child starts with COM not yet initialised, so here the runtime initialises it and
    // installs its own message filter: both read 1 in session. After the run both are 0 again
    // along with the connection, and only done stays 1.
    EXPECT_EQ(run.out,
              "in session: connected 1 owns-com 1 filter 1 done 0\r\n"
              "run 0 errno 0\r\n"
              "after: connected 0 owns-com 0 filter 0 done 1\r\n");
}

}  // namespace
