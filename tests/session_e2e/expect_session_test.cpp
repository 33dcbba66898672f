// Sessions whose scenarios say which calls the client must make (expect and returns lines): with the
// probe module (probe_client.cpp) against the test server in ovhost's process and in a process of its
// own (ovtestsrv.exe), checked through the transcript, ovhost's standard error and the status record.
#include "tests/session_e2e/host_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kProbe = WindowsPath(PROBE_CLIENT_PATH);

struct ExpectRun {
    HostRun host;
    std::vector<std::string> status;  // the status record's lines
};

// Runs the probe with the scenario `text` (named test.scn) and the variables of `more`, the status record
// in a file of its own.
ExpectRun runExpect(const std::string &text, std::map<std::string, std::string> more = {}) {
    const std::string path = TempFile("expect_test.scn");
    const std::string status = TempFile("expect_test.status");
    EXPECT_TRUE(WriteTextFile(path, text));
    DeleteFileA(status.c_str());
    more["OVTESTSRV_STATUS"] = status;
    ExpectRun run;
    run.host = RunHost(kProbe, path, "test.scn", more);
    run.status = ReadLines(status);
    DeleteFileA(path.c_str());
    DeleteFileA(status.c_str());
    return run;
}

// The transcript's lines that are reports of this scenario, without their indentation.
std::vector<std::string> reports(const std::vector<std::string> &transcript) {
    std::vector<std::string> out;
    for (const std::string &l : transcript) {
        const size_t text = l.find_first_not_of(' ');
        if (text != std::string::npos && l.compare(text, 9, "test.scn:") == 0) out.push_back(l.substr(text));
    }
    return out;
}

class ExpectSession : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(TestServerDll::get().registered()); }
};

// Expectations that the client meets: the registration's, in order, unordered, `*` for any input,
// `expect nothing`, returns with and without bytes; the answers of expect lines reach the client call
// by call, in order, each only for its call, and a scope without expect lines is not checked.
const char kMet[] =
    "expect IApiServer.3(addr 100663296 addr)\n"
    "initialize 0\n"
    "expect report \"Initialize 0\"\n"
    "returns S_OK\n"
    "command 1044\n"
    "expect IApiServer.44(1) out1=\"first\"\n"
    "expect IApiServer.44(*) out1=\"second\"\n"
    "expect report \"IApiServer.44 -> \\\"first\\\" \\\"second\\\" errno 0\"\n"
    "command 1044\n"
    "expect unordered report *\n"
    "expect unordered IApiServer.44(2) out1=\"b\"\n"
    "expect unordered IApiServer.44(1) hr=E_FAIL\n"
    "command 1044\n"
    "quit\n"
    "expect nothing\n"
    "resource 10 \"PROBE\"\n"
    "returns S_OK ByteList[112 114 111 98 101 0 100 97 116 97]\n"
    "resource 10 \"MISSING\"\n"
    "returns E_FAIL null\n"
    "release\n";

void expectMet(const ExpectRun &run) {
    ASSERT_TRUE(run.host.finished);
    EXPECT_EQ(run.host.exitCode, 0u);
    EXPECT_EQ(run.host.err, "");
    EXPECT_EQ(reports(run.host.transcript), std::vector<std::string>{});
    EXPECT_EQ(LinesBeginningWith(run.status, "mismatch "), std::vector<std::string>{});
    EXPECT_EQ(LinesBeginningWith(run.status, "end "), std::vector<std::string>{"end 8"});
    const std::vector<std::string> texts = ReportedTexts(run.host.transcript);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], "Initialize 0");
    EXPECT_EQ(texts[1], "IApiServer.44 -> \"first\" \"second\" errno 0");
    EXPECT_EQ(texts[2], "IApiServer.44 -> null \"b\" errno -1");  // the failed call's error number stays
    EXPECT_EQ(texts[3], "IApiServer.44 -> null null errno 0");
}

TEST_F(ExpectSession, ExpectationsThatAreMet) {
    for (const char *mode : {"stop", "all"}) {
        SCOPED_TRACE(mode);
        expectMet(runExpect(kMet, {{"OVTESTSRV_DIVERGENCE", mode}}));
    }
}

// Each way the client's calls can differ, with its report in the transcript (where it happened: inside
// the sink call, or between steps), on the standard error stream and in the status record; in stop mode
// (the default) the session then ends once the sink call has returned, and no further step runs.
TEST_F(ExpectSession, EachMismatchStopsTheSession) {
    static const struct {
        const char *text;  // followed by "message 1 2 3\nrelease\n"
        const char *report;
        int step;
        const char *call;  // the call's own line in the transcript, just after the report, or null
    } cases[] = {
        // A wrong input: a number, a text.
        {"command 7\nexpect IApiServer.7(71)\nexpect report *\n", "test.scn:2: expected IApiServer.7(71), got IApiServer.7(70)", 1,
         "  IApiServer.7(70) status=-1 -> hr=0x00000000 status=0"},
        {"initialize 0\nexpect report \"Initialize 1\"\n",
         "test.scn:2: expected IApiServer.24(\"Initialize 1\"), got IApiServer.24(\"Initialize 0\")", 1,
         "  IApiServer.24(\"Initialize 0\") status=-1 -> hr=0x00000000 status=0"},
        // A missing call, at the end of its scope.
        {"command 99\nexpect report \"Command 99\"\nexpect IApiServer.7\n",
         "test.scn:3: expected IApiServer.7, got the end of IApiClientSink.Command(99)", 1, nullptr},
        // A call too many, also where nothing at all is expected.
        {"command 7\nexpect IApiServer.7(70)\n",
         "test.scn:1: expected no further call in IApiClientSink.Command(7), got IApiServer.24(\"IApiServer.7 -> 0 errno 0\")", 1,
         "  IApiServer.24(\"IApiServer.7 -> 0 errno 0\") status=-1 -> hr=0x00000000 status=0"},
        {"answer IApiServer.7 status=2\ninitialize 0\nexpect nothing\n",
         "test.scn:2: expected no further call in IApiClientSink.Initialize(0), got IApiServer.24(\"Initialize 0\")", 2, nullptr},
        // A wrong result, and wrong bytes of a resource.
        {"command 4\nreturns E_FAIL\n",
         "test.scn:2: expected IApiClientSink.Command -> hr=0x80004005, got IApiClientSink.Command -> hr=0x00000000", 1, nullptr},
        {"initialize 0\ncommand 4\nresource 10 \"MISSING\"\nreturns S_OK\n",
         "test.scn:4: expected IApiClientSink.GetResource -> hr=0x00000000, got IApiClientSink.GetResource -> hr=0x80004005", 3,
         nullptr},
        {"resource 10 \"PROBE\"\nreturns S_OK [1 2]\n",
         "test.scn:2: expected IApiClientSink.GetResource -> hr=0x00000000 ByteList[2] \"\\x01\\x02\", got "
         "IApiClientSink.GetResource -> hr=0x00000000 ByteList[10] \"probe\\x00data\"",
         1, nullptr},
        {"resource 10 \"PROBE\"\nreturns S_OK null\n",
         "test.scn:2: expected IApiClientSink.GetResource -> hr=0x00000000 ByteList[0] no items, got "
         "IApiClientSink.GetResource -> hr=0x00000000 ByteList[10] \"probe\\x00data\"",
         1, nullptr},
        // The registration: a wrong input, a missing call, a call too many; no step runs.
        {"expect IApiServer.3(null * *)\ncommand 4\n",
         "test.scn:1: expected IApiServer.3(null,*,*), got IApiServer.3(addr,100663296,addr)", 0, nullptr},
        {"expect IApiServer.3\nanswer IApiServer.7 status=2\nexpect IApiServer.7\ncommand 4\n",
         "test.scn:3: expected IApiServer.7, got the first step", 0, nullptr},
        {"answer IApiServer.7 status=2\nexpect nothing\ncommand 4\n",
         "test.scn:2: expected no further call before the first step, got IApiServer.3(addr,100663296,addr)", 0,
         "IApiServer.3 sink=set version=0x6000000 info=set"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const ExpectRun run = runExpect(std::string(c.text) + "message 1 2 3\nrelease\n");
        ASSERT_TRUE(run.host.finished);
        EXPECT_EQ(run.host.exitCode, 0u);
        EXPECT_EQ(run.host.err, std::string(c.report) + "\r\n");
        EXPECT_EQ(reports(run.host.transcript), std::vector<std::string>{c.report});
        EXPECT_EQ(LinesBeginningWith(run.status, "mismatch "),
                  std::vector<std::string>{"mismatch " + std::to_string(c.step) + " " + c.report});
        if (c.call) {
            const size_t at = IndexOf(run.host.transcript, std::string(c.call[0] == ' ' ? "  " : "") + c.report);
            ASSERT_LT(at + 1, run.host.transcript.size());
            EXPECT_EQ(run.host.transcript[at + 1], c.call);
        }
        // No further step: the server let go of the sink, without the scripted end.
        EXPECT_EQ(IndexOf(run.host.transcript, "IApiClientSink.Message(1,2,3)"), run.host.transcript.size());
        EXPECT_NE(IndexOf(run.host.transcript, "IApiClientSink.Release() -> 0"), run.host.transcript.size());
        EXPECT_EQ(LinesBeginningWith(run.status, "end "), std::vector<std::string>{});
        if (c.step == 0) {
            EXPECT_EQ(LinesBeginningWith(run.status, "call "), std::vector<std::string>{});
        }
        EXPECT_EQ(run.host.transcript.back(), "server destroyed");
    }
}

// The sample session with the expectations of docs/CLIENTS.md ("Expectations") below its sink calls: all
// of them met, the answer of an expect line in place of the answer line's for its call only.
TEST_F(ExpectSession, TheSampleSessionWithExpectations) {
    static const struct {
        const char *after;  // the sink call line of session.scn, without its comment
        const char *lines;
    } added[] = {
        {"initialize 1",
         "expect report \"Sample client: hello, server\\n\"\nexpect report \"initialized with code 1\\n\"\nreturns S_OK\n"},
        {"command 1",
         "expect report \"command 1\\n\"\n"
         "expect IApiServer.7(11) status=5                   # answered with this, this call only\n"
         "expect report \"slot 7: status 5, ApiErrno 5\\n\"\n"
         "expect unordered IApiServer.9(1 *)                 # any second input\n"
         "expect unordered IApiServer.40\nexpect unordered report *\nexpect unordered report *\n"},
        {"resource 10 \"MISSING\"", "returns E_FAIL null\n"},
    };
    std::string text;
    size_t found = 0;
    for (const std::string &line : ReadLines(WindowsPath(SAMPLE_SCENARIO_PATH))) {
        text += line + "\n";
        for (const auto &a : added)
            if (line.substr(0, line.find("  ")) == a.after) {
                text += a.lines;
                ++found;
            }
    }
    ASSERT_EQ(found, sizeof added / sizeof added[0]);
    const std::string path = TempFile("expect_sample.scn");
    const std::string status = TempFile("expect_sample.status");
    ASSERT_TRUE(WriteTextFile(path, text));
    DeleteFileA(status.c_str());
    const HostRun run = RunHost(WindowsPath(SAMPLE_CLIENT_PATH), path, "session.scn", {{"OVTESTSRV_STATUS", status}});
    const std::vector<std::string> record = ReadLines(status);
    DeleteFileA(path.c_str());
    DeleteFileA(status.c_str());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(LinesBeginningWith(record, "mismatch "), std::vector<std::string>{});
    EXPECT_EQ(LinesBeginningWith(record, "end "), std::vector<std::string>{"end 22"});
    const std::vector<std::string> texts = ReportedTexts(run.transcript);
    EXPECT_NE(IndexOf(texts, "slot 7: status 5, ApiErrno 5\n"), texts.size());
    EXPECT_EQ(IndexOf(texts, "slot 7: status 3, ApiErrno 3\n"), texts.size());
}

// OVTESTSRV_DIVERGENCE=all: every mismatch is reported and the session goes on to its end; a call that
// matches nothing is answered from the next expectation of its method, which then counts as met.
const char kDiverging[] =
    "command 7\n"
    "expect IApiServer.7(71) status=5\n"
    "expect report \"IApiServer.7 -> 5 errno 5\"\n"
    "command 1044\n"
    "expect IApiServer.44(1) out1=\"a\"\n"
    "expect IApiServer.7\n"
    "expect IApiServer.44(2) out1=\"b\"\n"
    "expect report *\n"
    "resource 10 \"MISSING\"\n"
    "returns S_OK\n"
    "release\n";
const std::vector<std::string> kDivergingReports = {
    "test.scn:2: expected IApiServer.7(71), got IApiServer.7(70)",
    "test.scn:6: expected IApiServer.7, got IApiServer.44(2)",
    "test.scn:6: expected IApiServer.7, got IApiServer.24(\"IApiServer.44 -> \\\"a\\\" \\\"b\\\" errno 0\")",
    "test.scn:6: expected IApiServer.7, got the end of IApiClientSink.Command(1044)",
    "test.scn:10: expected IApiClientSink.GetResource -> hr=0x00000000, got IApiClientSink.GetResource -> hr=0x80004005",
};
const int kDivergingSteps[] = {1, 2, 2, 2, 3};

void expectAllReported(const ExpectRun &run, bool inProcess) {
    ASSERT_TRUE(run.host.finished);
    EXPECT_EQ(run.host.exitCode, 0u);
    EXPECT_EQ(reports(run.host.transcript), kDivergingReports);
    std::vector<std::string> status, err;
    for (size_t i = 0; i < kDivergingReports.size(); ++i) {
        status.push_back("mismatch " + std::to_string(kDivergingSteps[i]) + " " + kDivergingReports[i]);
        err.push_back(kDivergingReports[i]);
    }
    EXPECT_EQ(LinesBeginningWith(run.status, "mismatch "), status);
    EXPECT_EQ(LinesBeginningWith(run.status, "end "), std::vector<std::string>{"end 4"});
    if (inProcess) {
        std::string text;
        for (const std::string &e : err) text += e + "\r\n";
        EXPECT_EQ(run.host.err, text);
    }
    EXPECT_EQ(ReportedTexts(run.host.transcript),
              (std::vector<std::string>{"IApiServer.7 -> 5 errno 5", "IApiServer.44 -> \"a\" \"b\" errno 0"}));
    // The transcript shows the call that diverged just after its report, as it was answered.
    const size_t at = IndexOf(run.host.transcript, "  " + kDivergingReports[1]);
    ASSERT_LT(at + 1, run.host.transcript.size());
    EXPECT_EQ(run.host.transcript[at + 1], "  IApiServer.44(2) status=-1 -> hr=0x00000000 status=0 string=\"b\"");
}

TEST_F(ExpectSession, AllModeReportsEveryMismatchAndGoesOn) {
    expectAllReported(runExpect(kDiverging, {{"OVTESTSRV_DIVERGENCE", "all"}}), true);
}

// Placeholders are filled in from the secrets file OVTESTSRV_SECRETS names: in answers, in expected
// inputs, in sink calls.
const char kSecretScenario[] =
    "answer IApiServer.44 out1=\"${USER}\"\n"
    "initialize 0\n"
    "expect report \"${GREETING} 0\"\n"
    "command 44\n"
    "expect IApiServer.44(440)\n"
    "expect report \"IApiServer.44 -> \\\"${USER}\\\" errno 0\"\n"
    "notify 12 0 \"${USER}\" 0\n"
    "expect report \"Notify 12 0 \\\"alice\\\" 0\"\n"
    "release\n";
const char kSecretsFile[] = "# who runs it\nUSER=alice\r\nGREETING=Initialize\n";

void expectSecretsFilledIn(const ExpectRun &run) {
    ASSERT_TRUE(run.host.finished);
    EXPECT_EQ(run.host.exitCode, 0u);
    EXPECT_EQ(reports(run.host.transcript), std::vector<std::string>{});
    EXPECT_EQ(LinesBeginningWith(run.status, "mismatch "), std::vector<std::string>{});
    EXPECT_EQ(ReportedTexts(run.host.transcript),
              (std::vector<std::string>{"Initialize 0", "IApiServer.44 -> \"alice\" errno 0", "Notify 12 0 \"alice\" 0"}));
}

TEST_F(ExpectSession, PlaceholdersFilledInFromTheSecretsFile) {
    const std::string secrets = TempFile("expect_test.secrets");
    ASSERT_TRUE(WriteTextFile(secrets, kSecretsFile));
    expectSecretsFilledIn(runExpect(kSecretScenario, {{"OVTESTSRV_SECRETS", secrets}}));

    // Without a value, with a secrets file that has problems or cannot be read, or with another mode than
    // stop or all: the problems, and no session.
    const std::string bad = TempFile("expect_test_bad.secrets");
    ASSERT_TRUE(WriteTextFile(bad, "USER=alice\nGREETING\n=x\n"));
    const std::string gone = TempFile("expect_test_gone.secrets");
    DeleteFileA(gone.c_str());
    const struct {
        std::map<std::string, std::string> variables;
        std::vector<std::string> problems;
    } cases[] = {
        {{}, {"test.scn:1: no value for ${USER}", "test.scn:3: no value for ${GREETING}", "test.scn:6: no value for ${USER}",
              "test.scn:7: no value for ${USER}"}},
        {{{"OVTESTSRV_SECRETS", bad}},
         {bad + ":2: expected NAME=VALUE", bad + ":3: bad name \"\" (a letter or _, then letters, digits or _)"}},
        {{{"OVTESTSRV_SECRETS", gone}}, {gone + ": the secrets file cannot be read"}},
        {{{"OVTESTSRV_SECRETS", secrets}, {"OVTESTSRV_DIVERGENCE", "first"}},
         {"OVTESTSRV_DIVERGENCE: expected stop or all, found \"first\""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.problems[0]);
        const ExpectRun run = runExpect(kSecretScenario, c.variables);
        ASSERT_TRUE(run.host.finished);
        EXPECT_EQ(run.host.exitCode, 1u);
        std::string err;
        for (const std::string &p : c.problems) {
            err += p + "\r\n";
            EXPECT_NE(IndexOf(run.host.transcript, p), run.host.transcript.size()) << p;
        }
        EXPECT_EQ(run.host.err, err + "Can't access server\r\n");
        EXPECT_EQ(run.status, std::vector<std::string>{"invalid"});
    }
    DeleteFileA(secrets.c_str());
    DeleteFileA(bad.c_str());
}

// The local server (ovtestsrv.exe, registered under a class of its own with the proxy/stub DLL), which
// ovhost reaches through OVGUID: the same checks, answers and placeholders across processes. Each run has
// a class of its own, as ovrun's do, so that no run reaches a server an earlier one started.
class LocalServerClass {
public:
    LocalServerClass() {
        HMODULE proxy = LoadLibraryA(WindowsPath(OVPROXY_PATH).c_str());
        auto reg = proxy ? reinterpret_cast<HRESULT(STDAPICALLTYPE *)(void)>(
                               reinterpret_cast<void *>(GetProcAddress(proxy, "DllRegisterServer")))
                         : nullptr;
        GUID guid;
        if (!reg || FAILED(reg()) || FAILED(CoCreateGuid(&guid))) return;
        clsid_ = GuidText(guid);
        registered_ = server("/RegServer") == 0;
    }
    ~LocalServerClass() {
        if (registered_) server("/UnregServer");
    }
    bool registered() const { return registered_; }
    const std::string &clsid() const { return clsid_; }

private:
    DWORD server(const std::string &what) {
        return RunProcess("\"" + WindowsPath(OVTESTSRV_EXE_PATH) + "\" /Class " + clsid_ + " " + what, {}).exitCode;
    }
    std::string clsid_;
    bool registered_ = false;
};

ExpectRun runLocal(const std::string &text, std::map<std::string, std::string> more = {}) {
    LocalServerClass local;
    EXPECT_TRUE(local.registered());
    more["OVGUID"] = local.clsid();
    ExpectRun run = runExpect(text, more);
    EXPECT_EQ(IndexOf(run.host.transcript, "DllGetClassObject {4C77CB3D-07E2-4DC8-BC1B-4CF06794F086}"),
              run.host.transcript.size())
        << "the in-process server was made";
    return run;
}

TEST_F(ExpectSession, AcrossProcesses) {
    expectMet(runLocal(kMet));
    expectAllReported(runLocal(kDiverging, {{"OVTESTSRV_DIVERGENCE", "all"}}), false);
    const std::string secrets = TempFile("expect_local.secrets");
    ASSERT_TRUE(WriteTextFile(secrets, kSecretsFile));
    expectSecretsFilledIn(runLocal(kSecretScenario, {{"OVTESTSRV_SECRETS", secrets}}));
    DeleteFileA(secrets.c_str());

    // Stop mode: the report, and the server lets go of the sink once the sink call has returned.
    const ExpectRun run = runLocal("command 7\nexpect IApiServer.7(71)\nexpect report *\nmessage 1 2 3\nrelease\n");
    ASSERT_TRUE(run.host.finished);
    EXPECT_EQ(run.host.exitCode, 0u) << run.host.err;
    const std::string report = "test.scn:2: expected IApiServer.7(71), got IApiServer.7(70)";
    EXPECT_EQ(reports(run.host.transcript), std::vector<std::string>{report});
    EXPECT_EQ(LinesBeginningWith(run.status, "mismatch "), std::vector<std::string>{"mismatch 1 " + report});
    EXPECT_EQ(LinesBeginningWith(run.status, "end "), std::vector<std::string>{});
    EXPECT_EQ(IndexOf(run.host.transcript, "IApiClientSink.Message(1,2,3)"), run.host.transcript.size());
    EXPECT_NE(IndexOf(run.host.transcript, "IApiClientSink.Release() -> 0"), run.host.transcript.size());
}

}  // namespace
