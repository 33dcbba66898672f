// Whole sessions across processes: ovhost.exe with a client module against the program's local server,
// which calls the client's sink from its own process as its scenario says. The client reports what it
// got on the standard error stream; the server's record says what it was asked and answered.
#include "child_process.h"
#include "remote_server.h"
#include "session_e2e/crash_cases.h"

#include "session/client_session.h"

#include "orvane/server.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const std::string kHost = WinPath(OVHOST_PATH);
const std::string kClient = WinPath(REMOTE_CLIENT_PATH);
const std::string kClientProgram = WinPath(REMOTE_CLIENT_PROGRAM_PATH);
const std::string kCrash = WinPath(CRASH_CLIENT_PATH);

// The client's lines, in order.
std::vector<std::string> ClientLines(const ChildProcess &child) { return LinesWith(child.errLines(), "client: "); }

// The server's record lines that begin with `prefix` (after their indentation).
std::vector<std::string> Events(const std::string &prefix) {
    std::vector<std::string> out;
    for (const std::string &e : Server().events()) {
        const size_t text = e.find_first_not_of(' ');
        if (text != std::string::npos && e.compare(text, prefix.size(), prefix) == 0) out.push_back(e.substr(text));
    }
    return out;
}

int CallsOf(int iface, int slot) {
    int n = 0;
    for (const OvTestCall &c : Server().calls()) n += c.iface == iface && c.slot == slot;
    return n;
}

// A notification 75 text of `count` fields f1, f2, ...
std::string Fields(int count) {
    std::string text;
    for (int i = 1; i <= count; ++i) text += (i > 1 ? "\\x1E" : "") + std::string("f") + std::to_string(i);
    return text;
}

class RemoteSession : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Server().ready());
        Server().resetAnswers();
        Server().resetTaskMemory();
        Server().clearRecord();
        Server().stopCallingSink();
    }
    void TearDown() override {
        Server().stopCallingSink();
        Server().setScenario("");
        // Whatever the session did, the server is left with the program's own object and every block it
        // handed out freed once.
        EXPECT_EQ(Server().servers(), 1);
        EXPECT_EQ(Server().locks(), 0);
        const OvTestTaskMemory m = Server().taskMemory();
        EXPECT_EQ(m.freed, m.handedOut);
        EXPECT_EQ(m.freedTwice, 0);
    }

    // Runs ovhost with the client module against the server; its exit code.
    DWORD runHost(ChildProcess &host, DWORD ms = 60000, const std::string &client = kClient) {
        EXPECT_TRUE(host.start(kHost, "\"" + client + "\"", Server().clsidText()));
        EXPECT_TRUE(host.wait(ms)) << "ovhost did not end";
        return host.exitCode();
    }
};

// Every sink method, called from the server's process: the client's callbacks get the arguments, the
// fields of a notification 75 with many of them, the resources by text and by number; the client's
// calls inside them get their results; the server's release ends ovhost with 0.
TEST_F(RemoteSession, TheSinkIsCalledFromTheServersProcess) {
    ASSERT_TRUE(Server().setScenario(
        "answer IApiServer.7 status=3\n"
        "answer IApiServer.83 out1=PropVals[{1 1 7} {2 3 \"two\"} {0 \"named\" 6 [\"a\" null \"c\"]}]\n"
        "initialize 1\n"
        "command 1\n"
        "message 1 2 3\n"
        "dialog 7 8 9\n"
        "notify 75 4 \"" + Fields(40) + "\" 5\n"
        "notify 75 6 \"\" 7\n"
        "notify 12 1 \"plain text\" 2\n"
        "resource 10 \"SAMPLE\"\n"
        "resource 10 7\n"
        "resource 10 \"MISSING\"\n"
        "quit\n"
        "release\n"));
    ChildProcess host;
    EXPECT_EQ(runHost(host), 0u) << host.err();
    const std::vector<std::string> expected = {
        "initialize 1",
        "slot7 3 errno 3",
        "slot83 3: {1 1 7} {2 3 \"two\"} {0 \"named\" 6 \"a\" null \"c\"}",
        "message 1 2 3",
        "dialog 7 8 9",
        "notify 75 4 \"f1\" \"f2\" \"f3\" \"f4\" \"f5\" \"f6\" +34 \"f7\"..\"f40\" 5",
        "notify 75 6 \"\" null null null null null +0 7",
        "notify 12 1 \"plain text\" 2",
    };
    EXPECT_EQ(ClientLines(host), expected) << host.err();

    const std::vector<std::string> resources = Events("IApiClientSink.GetResource ->");
    ASSERT_EQ(resources.size(), 3u);
    EXPECT_EQ(resources[0], "IApiClientSink.GetResource -> hr=0x00000000 ByteList[12] \"sample\\x00bytes\"");
    EXPECT_EQ(resources[1], "IApiClientSink.GetResource -> hr=0x00000000 ByteList[5] \"seven\"");
    EXPECT_EQ(resources[2], "IApiClientSink.GetResource -> hr=0x80004005 ByteList[0] no items");
    EXPECT_EQ(Events("IApiClientSink.Release() -> 0").size(), 1u) << "the server's release was the last";
    EXPECT_EQ(Events("server destroyed").size(), 1u) << "the session's server object is gone";
}

// The resource of type 0 is the module's file name with its terminating zero.
TEST_F(RemoteSession, TheModulesFileNameTravelsWithItsZero) {
    ASSERT_TRUE(Server().setScenario("resource 0\nrelease\n"));
    ChildProcess host;
    EXPECT_EQ(runHost(host), 0u) << host.err();
    const std::vector<std::string> resources = Events("IApiClientSink.GetResource ->");
    ASSERT_EQ(resources.size(), 1u);
    const std::string line = resources[0];
    const std::string expected = "ByteList[" + std::to_string(kClient.size() + 1) + "] ";
    EXPECT_NE(line.find("hr=0x00000000 " + expected), std::string::npos) << line;
    EXPECT_NE(line.find("remote_client.dll\\x00\""), std::string::npos) << line;
}

// A notification the server sends while the client waits in a call of its own is taken in at once:
// the message filter accepts every incoming call, and the client's callback runs inside its call.
TEST_F(RemoteSession, ANotificationArrivesWhileTheClientIsInACall) {
    SinkCall notify = {8, {75, 9, 1, 0}, true, "a\x1E" "b\x1E" "c", false};
    ASSERT_TRUE(Server().callSinkDuring(1, 7, notify));
    ASSERT_TRUE(Server().setScenario("command 3\nrelease\n"));
    ChildProcess host;
    EXPECT_EQ(runHost(host), 0u) << host.err();
    const std::vector<std::string> expected = {
        "notify 75 9 \"a\" \"b\" \"c\" null null null +0 1 during a call",
        "slot7 returned 0 after 1 notification(s)",
    };
    EXPECT_EQ(ClientLines(host), expected) << host.err();
    EXPECT_EQ(Events("IApiClientSink.Notify -> hr=0x00000000").size(), 1u);
}

// A busy server: the call fails with ApiErrno -88, and nothing calls again.
TEST_F(RemoteSession, ABusyServerIsCalledOnce) {
    ASSERT_TRUE(Server().setScenario("answer IApiServer.41 hr=RPC_E_SERVERCALL_RETRYLATER\ncommand 2\nrelease\n"));
    ChildProcess host;
    EXPECT_EQ(runHost(host), 0u) << host.err();
    EXPECT_EQ(ClientLines(host), std::vector<std::string>{"slot41 0 errno -88"}) << host.err();
    EXPECT_EQ(CallsOf(1, 41), 1);
}

// A scenario that ends without a release: the server lets go of the sink all the same and ovhost ends
// with 0.
TEST_F(RemoteSession, TheEndOfTheScenarioEndsTheSession) {
    ASSERT_TRUE(Server().setScenario("initialize 2\n"));
    ChildProcess host;
    EXPECT_EQ(runHost(host), 0u) << host.err();
    EXPECT_EQ(ClientLines(host), std::vector<std::string>{"initialize 2"});
    EXPECT_EQ(Events("end of scenario without release").size(), 1u);
}

// A client that registers by itself, without the entry point, and never calls IApiServerExt2 slot 3: the
// server begins the steps all the same, later, and says so.
TEST_F(RemoteSession, StepsBeginWithoutTheEntryPointsLastCall) {
    ASSERT_TRUE(Server().setScenario("initialize 4\nrelease\n"));
    IApiServer *server = nullptr;
    ASSERT_EQ(CoCreateInstance(Server().clsid(), nullptr, CLSCTX_LOCAL_SERVER, IID_IApiServer,
                               reinterpret_cast<void **>(&server)),
              S_OK);
    ClientSink *sink = CreateClientSinkDefault();
    ASSERT_NE(sink, nullptr);
    EXPECT_EQ(server->RegisterClient(sink->identity(), API_VERSION, nullptr), S_OK);
    sink->identity()->Release();  // the server's reference keeps it from here
    // The server's calls arrive in this thread's message loop.
    const DWORD start = GetTickCount();
    while (Events("IApiClientSink.Release()").empty() && GetTickCount() - start < 30000) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    }
    server->Release();
    std::vector<std::string> steps;
    for (const std::string &e : Server().events())
        if (e.compare(0, 9, "scenario:") == 0 || e.compare(0, 15, "IApiClientSink.") == 0) steps.push_back(e);
    const std::vector<std::string> expected = {
        "scenario: no IApiServerExt2.3 after the registration; the steps begin",
        "IApiClientSink.Initialize(4)",
        "IApiClientSink.Initialize -> hr=0x00000000",
        "IApiClientSink.Release() -> 0",
    };
    EXPECT_EQ(steps, expected);
}

// A client that is a program of its own ends its session itself (after the server's Quit): it lets go
// of its interfaces and cuts the server off its sink; the server's object goes, and neither process keeps
// anything.
TEST_F(RemoteSession, AClientProgramEndsItsOwnSession) {
    ASSERT_TRUE(Server().setScenario("initialize 1\nquit\ncommand 9\n"));
    ChildProcess program;
    ASSERT_TRUE(program.start(kClientProgram, "", Server().clsidText()));
    EXPECT_TRUE(program.wait(60000));
    EXPECT_EQ(program.exitCode(), 0u) << program.err();
    const std::vector<std::string> expected = {
        "initialize 1",
        "command 9: ending the session",
        "run 0: connected 0, sink 0, filter 0, owns COM 0, done 1",
    };
    EXPECT_EQ(ClientLines(program), expected) << program.err();
    for (int i = 0; i < 100 && Events("server destroyed").empty(); ++i) Sleep(50);
    EXPECT_EQ(Events("server destroyed").size(), 1u);
}

// A client that faults in a callback that the server's process calls: COM's stub in ovhost catches the
// fault and answers the server with a failure, so that only ovhost's first look at the fault sees it.
// ovhost says what and where all the same.
TEST_F(RemoteSession, AFaultInACallbackIsReported) {
    for (const CrashCase &c : kCrashCases) {
        Server().clearRecord();
        ASSERT_TRUE(Server().setScenario("command " + std::to_string(c.command) + "\nrelease\n"));
        ChildProcess host;
        const DWORD code = runHost(host, 60000, kCrash);
        EXPECT_TRUE(HasFaultLine(host.err(), kCrash, c)) << c.function;
        // The server heard of a failure (the fault's code, or the RPC error COM maps it to: 0x800703E6
        // for an access violation), and the session went on to its end.
        const std::vector<std::string> answers = Events("IApiClientSink.Command -> hr=0x");
        ASSERT_EQ(answers.size(), 1u) << c.function;
        const size_t digits = std::string("IApiClientSink.Command -> hr=0x").size();
        EXPECT_TRUE(FAILED(static_cast<HRESULT>(std::strtoul(answers[0].c_str() + digits, nullptr, 16)))) << answers[0];
        EXPECT_EQ(Events("IApiClientSink.Release() -> 0").size(), 1u) << c.function;
        EXPECT_EQ(code, 0u) << c.function << "\n" << host.err();
    }
}

}  // namespace
