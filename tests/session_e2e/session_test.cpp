// Whole sessions under Wine: ovhost.exe as a child process with the sample client or the probe module
// (probe_client.cpp), against the in-process test server driven by a scenario file, checked through
// the transcript the server writes and ovhost's exit code and standard error.
#include "tests/session_e2e/crash_cases.h"
#include "tests/session_e2e/host_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const std::string kSample = WindowsPath(SAMPLE_CLIENT_PATH);
const std::string kProbe = WindowsPath(PROBE_CLIENT_PATH);
const std::string kCrash = WindowsPath(CRASH_CLIENT_PATH);
const std::string kCrashStripped = WindowsPath(CRASH_CLIENT_STRIPPED_PATH);

class SessionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(TestServerDll::get().registered()); }
};

HostRun runScenario(const std::string &client, const std::string &text) {
    const std::string path = TempFile("session_test.scn");
    EXPECT_TRUE(WriteTextFile(path, text));
    HostRun run = RunHost(client, path, "test.scn");
    DeleteFileA(path.c_str());
    return run;
}

// "task memory: A handed out, B freed, C freed twice": every block the server handed out was freed once.
void expectMemoryReturned(const std::vector<std::string> &transcript) {
    const auto lines = LinesBeginningWith(transcript, "task memory: ");
    ASSERT_EQ(lines.size(), 1u);
    long out = -1, freed = -2, twice = -1;
    ASSERT_EQ(std::sscanf(lines[0].c_str(), "task memory: %ld handed out, %ld freed, %ld freed twice", &out, &freed, &twice), 3);
    EXPECT_EQ(out, freed);
    EXPECT_EQ(twice, 0);
}

// The sample session, line for line as sample_session.txt has it: answers installed before the client
// registers, the client-information list, each sink call with the calls the client made inside it
// (indented) and its result, the texts the client reported, the release and the end.
TEST_F(SessionTest, SampleSessionGivesItsTranscript) {
    const HostRun run = RunHost(kSample, WindowsPath(SAMPLE_SCENARIO_PATH), "session.scn");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.err, "");

    const std::vector<std::string> expected = ReadLines(WindowsPath(SAMPLE_TRANSCRIPT_PATH));
    ASSERT_FALSE(expected.empty());
    for (size_t i = 0; i < expected.size() || i < run.transcript.size(); ++i) {
        ASSERT_LT(i, run.transcript.size()) << "the transcript ends before line " << i + 1 << ": " << expected[i];
        ASSERT_LT(i, expected.size()) << "the transcript goes on at line " << i + 1 << ": " << run.transcript[i];
        ASSERT_EQ(run.transcript[i], expected[i]) << "line " << i + 1;
    }

    // What the transcript shows, said once more without the golden file.
    const auto texts = ReportedTexts(run.transcript);
    ASSERT_FALSE(texts.empty());
    // The greeting came through Q_Print during Initialize, which is only possible once the entry point
    // has installed the message hook: the sink calls run from the message loop, after registration.
    EXPECT_EQ(texts[0], "Sample client: hello, server\n");
    EXPECT_LT(IndexOf(run.transcript, "IApiServer.3 sink=set version=0x6000000 info=set"),
              IndexOf(run.transcript, "IApiClientSink.Initialize(1)"));
    EXPECT_NE(IndexOf(texts, "slot 7: status 3, ApiErrno 3\n"), texts.size());
    EXPECT_NE(IndexOf(texts, "slot 41: 0 quads, ApiErrno -88\n"), texts.size());
    EXPECT_NE(IndexOf(texts, "  field 4: \"\"\n"), texts.size());
    EXPECT_EQ(run.transcript.back(), "server destroyed");
    expectMemoryReturned(run.transcript);
}

// Every output kind the scenario syntax writes reaches the client as written (the probe reports each
// result in the same syntax), and busy, failing and non-zero-status answers give the client's error
// numbers; answers given later replace earlier ones of the same slot.
TEST_F(SessionTest, EveryOutputKindReachesTheClient) {
    static const struct {
        const char *answer;
        int command;
        const char *reported;
    } cases[] = {
        {"answer IApiServer.4 value=44", 4, "IApiServer.4 -> 44 errno 0"},
        {"answer IApiServer.7 status=3", 7, "IApiServer.7 -> 3 errno 3"},
        {"answer IApiServer.9 value=-9", 9, "IApiServer.9 -> -9 errno 0"},
        {"answer IApiServer.22 status=1 out1=\"via the first argument\"", 22,
         "IApiServer.22 -> -1 \"via the first argument\" errno 0"},
        {"answer IApiServer.32 value=5 out1=[{0 \"named\" 3 \"n\"} {2 1 -1}]", 32,
         "IApiServer.32 -> 5 PropVals[{0 \"named\" 3 \"n\"} {2 1 -1}] errno 0"},
        {"answer IApiServer.40 out1={640 480}", 40, "IApiServer.40 -> WordPair{640 480} errno 0"},
        {"answer IApiServer.41 out1=[{1 2 3 4} {-1 0 0 4294967295}]", 41,
         "IApiServer.41 -> QuadList[{1 2 3 4} {-1 0 0 -1}] errno 0"},
        {"answer IApiServer.41 out1=[]", 41, "IApiServer.41 -> QuadList[] errno 0"},
        {"answer IApiServer.43 out1=[\"a\" null \"\\x1E\\\"\"]", 43, "IApiServer.43 -> StringList[\"a\" null \"\\x1E\\\"\"] errno 0"},
        {"answer IApiServer.44 out1=\"Hello\\tthere\"", 44, "IApiServer.44 -> \"Hello\\x09there\" errno 0"},
        {"answer IApiServer.44 out1=null", 44, "IApiServer.44 -> null errno 0"},
        {"answer IApiServer.79 out1={3 \"typed\"}", 79, "IApiServer.79 -> TypedVal{3 \"typed\"} errno 0"},
        {"answer IApiServer.79 out1={1 -7}", 79, "IApiServer.79 -> TypedVal{1 -7} errno 0"},
        {"answer IApiServer.79 out1={5 [1 2]}", 79, "IApiServer.79 -> TypedVal{5 [1 2]} errno 0"},
        {"answer IApiServer.79 out1={6 [\"x\" \"y\"]}", 79, "IApiServer.79 -> TypedVal{6 [\"x\" \"y\"]} errno 0"},
        {"answer IApiServer.79 out1={7 [{1 2}]}", 79, "IApiServer.79 -> TypedVal{7 [{1 2}]} errno 0"},
        {"answer IApiServer.79 out1={8 [{1 2 \"r\" 3}]}", 79, "IApiServer.79 -> TypedVal{8 [{1 2 \"r\" 3}]} errno 0"},
        {"answer IApiServer.79 out1={9 5 6}", 79, "IApiServer.79 -> TypedVal{9 5 6} errno 0"},
        {"answer IApiServer.79 out1={10 1 2 3 4}", 79, "IApiServer.79 -> TypedVal{10 1 2 3 4} errno 0"},
        {"answer IApiServer.79 out1={14 [0 255]}", 79, "IApiServer.79 -> TypedVal{14 [0 255]} errno 0"},
        {"answer IApiServer.79 out1={17 [{\"g\" 1 2 3 [\"a\"] [] \"t1\" null}]}", 79,
         "IApiServer.79 -> TypedVal{17 [{\"g\" 1 2 3 [\"a\"] [] \"t1\" null}]} errno 0"},
        {"answer IApiServer.79 out1={18 [{\"l\" [\"x\"] -2}]}", 79, "IApiServer.79 -> TypedVal{18 [{\"l\" [\"x\"] -2}]} errno 0"},
        {"answer IApiServer.79 out1={19 1 2 3 4 5 6}", 79, "IApiServer.79 -> TypedVal{19 1 2 3 4 5 6} errno 0"},
        {"answer IApiServer.79 out1={19 null}", 79, "IApiServer.79 -> TypedVal{19 null} errno 0"},
        {"answer IApiServer.79 out1={11 1 2 3 4}", 79, "IApiServer.79 -> TypedVal{11 1 2 3 4} errno 0"},
        {"answer IApiServer.81 out1={0 \"n\" 1 5}", 81, "IApiServer.81 -> PropVal{0 \"n\" 1 5} errno 0"},
        {"answer IApiServer.83 out1=[{1 5 [1 2]} {2 12 [{3 4}]}]", 83, "IApiServer.83 -> PropVals[{1 5 [1 2]} {2 12 [{3 4}]}] errno 0"},
        {"answer IApiServer.87 out1=[1 2 3]", 87, "IApiServer.87 -> Word32List[1 2 3] errno 0"},
        {"answer IApiServer.95 out1={1 2 3 4}", 95, "IApiServer.95 -> WordQuad{1 2 3 4} errno 0"},
        {"answer IApiServer.103 out1=[{1 2} {3 4}]", 103, "IApiServer.103 -> PairList[{1 2} {3 4}] errno 0"},
        {"answer IApiServer.105 out1=[{1 2 \"t\" 4}]", 105, "IApiServer.105 -> TextRecList[{1 2 \"t\" 4}] errno 0"},
        {"answer IApiServer.107 out1=[0 1 255]", 107, "IApiServer.107 -> ByteList[0 1 255] errno 0"},
        {"answer IApiServer.109 out1=[{1 1 \"t\"} {2 0 9}]", 109, "IApiServer.109 -> TaggedItemList[{1 1 \"t\"} {2 0 9}] errno 0"},
        {"answer IApiServer.115 out1={7 8 9}", 115, "IApiServer.115 -> WordTriple{7 8 9} errno 0"},
        {"answer IApiServer.116 out1=[{\"g\" 1 2 3 [\"a\" \"b\"] [] \"x\" \"y\"}]", 116,
         "IApiServer.116 -> GroupRecList[{\"g\" 1 2 3 [\"a\" \"b\"] [] \"x\" \"y\"}] errno 0"},
        {"answer IApiServer.118 out1=[{\"l\" [] 7}]", 118, "IApiServer.118 -> LabelRecList[{\"l\" [] 7}] errno 0"},
        {"answer IApiServer.120 out1={1 2 3 4 5 6}", 120, "IApiServer.120 -> Block24{1 2 3 4 5 6} errno 0"},
        {"answer IApiServer.159 value=1590", 159, "IApiServer.159 -> 1590 errno 0"},
        {"answer IApiServer2.4 out1={1 2 3 4} out2=[\"s\"]", 2004, "IApiServer2.4 -> WordQuad{1 2 3 4} StringList[\"s\"] errno 0"},
        {"answer IApiServer2.10 status=6 out1=[\"a\"] out2=[] out4=[\"d\"]", 2010,
         "IApiServer2.10 -> 6 StringList[\"a\"] StringList[] StringList[] StringList[\"d\"] errno 6"},
        {"answer IApiServer3.3 out1=[{1 1 2}]", 3003, "IApiServer3.3 -> 0 PropVals[{1 1 2}] errno 0"},
        // Failed calls and statuses that are not 0.
        {"answer IApiServer.41 hr=RPC_E_SERVERCALL_RETRYLATER out1=[{1 2 3 4}]", 41, "IApiServer.41 -> null errno -88"},
        {"answer IApiServer.41 hr=E_FAIL", 41, "IApiServer.41 -> null errno -1"},
        {"answer IApiServer.41 status=5 out1=[{1 2 3 4}]", 41, "IApiServer.41 -> null errno 5"},
        {"answer IApiServer.7 hr=0x80004005 status=leave", 7, "IApiServer.7 -> -1 errno -1"},
        {"answer IApiServer.7 hr=RPC_E_SERVERCALL_RETRYLATER status=leave", 7, "IApiServer.7 -> -1 errno -88"},
        {"answer IApiServer.7 hr=RPC_E_SERVERCALL_RETRYLATER", 7, "IApiServer.7 -> -1 errno -88"},
        {"answer IApiServer.7 hr=E_FAIL status=4", 7, "IApiServer.7 -> 4 errno -1"},
        {"answer IApiServer.44 status=2 out1=\"x\"", 44, "IApiServer.44 -> null errno 2"},
        {"answer IApiServer.40 status=1 out1={1 2}", 40, "IApiServer.40 -> WordPair{0 0} errno 1"},
        {"answer IApiServer.79 hr=E_OUTOFMEMORY out1={1 1}", 79, "IApiServer.79 -> TypedVal{0 0 0 0 0} errno -1"},
    };
    std::string scenario;
    std::vector<std::string> expected;
    for (const auto &c : cases) {
        scenario += std::string(c.answer) + "\ncommand " + std::to_string(c.command) + "\n";
        expected.push_back(c.reported);
    }
    const HostRun run = runScenario(kProbe, scenario + "release\n");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.err, "");
    const auto texts = ReportedTexts(run.transcript);
    ASSERT_EQ(texts.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(texts[i], expected[i]) << cases[i].answer;
    // Each answer is in the transcript where it took effect: the first, which comes before the first
    // sink call, before the client connects; each other just before its command.
    std::vector<size_t> answers;
    for (size_t i = 0; i < run.transcript.size(); ++i)
        if (run.transcript[i].compare(0, 7, "answer ") == 0) answers.push_back(i);
    ASSERT_EQ(answers.size(), expected.size());
    EXPECT_LT(answers[0], IndexOf(run.transcript, "QueryInterface IApiServer"));
    for (size_t i = 1; i < answers.size(); ++i)
        EXPECT_EQ(run.transcript[answers[i] + 1], "IApiClientSink.Command(" + std::to_string(cases[i].command) + ")")
            << cases[i].answer;
    expectMemoryReturned(run.transcript);
}

// Every kind of sink call, in the scenario's order, each with its result; the texts of notification 75
// split into fields; resources by name, by number and the module's file name. Without a release line
// the server lets go of the sink after the last step.
TEST_F(SessionTest, SinkCallsInOrder) {
    const HostRun run = runScenario(kProbe,
                                    "initialize 7\n"
                                    "message 1 -2 3\n"
                                    "dialog 4 5 -6\n"
                                    "notify 75 1 \"a\\x1Eb\" 2\n"
                                    "notify 75 0 \"\" 0\n"
                                    "notify 75 0 null 0\n"
                                    "notify 75 0 \"1\\x1E2\\x1E3\\x1E4\\x1E5\\x1E6\\x1E7\\x1E\" 9\n"
                                    "notify 12 3 \"plain\\x1Etext\" 4\n"
                                    "notify 13 0 null 0\n"
                                    "command 99\n"
                                    "resource 10 \"PROBE\"\n"
                                    "resource 300 7\n"
                                    "resource 0\n"
                                    "resource 10 \"MISSING\"\n"
                                    "resource 300 8\n"
                                    "quit\n");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> texts = {
        "Initialize 7",
        "Message 1 -2 3",
        "DialogEvent 4 5 -6",
        "Notify 75 1 {\"a\" \"b\" null null null null} null 2",
        "Notify 75 0 {\"\" null null null null null} null 0",
        "Notify 75 0 {\"\" null null null null null} null 0",
        "Notify 75 0 {\"1\" \"2\" \"3\" \"4\" \"5\" \"6\"} [\"7\" \"\"] 9",
        "Notify 12 3 \"plain\\x1Etext\" 4",
        "Notify 13 0 null 0",
        "Command 99",
    };
    EXPECT_EQ(ReportedTexts(run.transcript), texts);

    std::string fileName = "\"";
    for (char c : kProbe) fileName += c == '\\' ? std::string("\\\\") : std::string(1, c);
    fileName += "\\x00\"";
    const std::vector<std::string> calls = {
        "IApiClientSink.Initialize(7)",
        "IApiClientSink.Initialize -> hr=0x00000000",
        "IApiClientSink.Message(1,-2,3)",
        "IApiClientSink.Message -> hr=0x00000000",
        "IApiClientSink.DialogEvent(4,5,-6)",
        "IApiClientSink.DialogEvent -> hr=0x00000000",
        "IApiClientSink.Notify(75,1,\"a\\x1Eb\",2)",
        "IApiClientSink.Notify -> hr=0x00000000",
        "IApiClientSink.Notify(75,0,\"\",0)",
        "IApiClientSink.Notify -> hr=0x00000000",
        "IApiClientSink.Notify(75,0,null,0)",
        "IApiClientSink.Notify -> hr=0x00000000",
        "IApiClientSink.Notify(75,0,\"1\\x1E2\\x1E3\\x1E4\\x1E5\\x1E6\\x1E7\\x1E\",9)",
        "IApiClientSink.Notify -> hr=0x00000000",
        "IApiClientSink.Notify(12,3,\"plain\\x1Etext\",4)",
        "IApiClientSink.Notify -> hr=0x00000000",
        "IApiClientSink.Notify(13,0,null,0)",
        "IApiClientSink.Notify -> hr=0x00000000",
        "IApiClientSink.Command(99)",
        "IApiClientSink.Command -> hr=0x00000000",
        "IApiClientSink.GetResource(10,\"PROBE\")",
        "IApiClientSink.GetResource -> hr=0x00000000 ByteList[10] \"probe\\x00data\"",
        "IApiClientSink.GetResource(300,7)",
        "IApiClientSink.GetResource -> hr=0x00000000 ByteList[5] \"seven\"",
        "IApiClientSink.GetResource(0,null)",
        "IApiClientSink.GetResource -> hr=0x00000000 ByteList[" + std::to_string(kProbe.size() + 1) + "] " + fileName,
        "IApiClientSink.GetResource(10,\"MISSING\")",
        "IApiClientSink.GetResource -> hr=0x80004005 ByteList untouched",
        "IApiClientSink.GetResource(300,8)",
        "IApiClientSink.GetResource -> hr=0x80004005 ByteList untouched",
        "IApiClientSink.Quit()",
        "IApiClientSink.Quit -> hr=0x00000000",
        "IApiClientSink.Release() -> 0",
    };
    EXPECT_EQ(LinesBeginningWith(run.transcript, "IApiClientSink."), calls);
    ASSERT_GE(run.transcript.size(), 4u);
    const std::vector<std::string> end(run.transcript.end() - 4, run.transcript.end());
    EXPECT_EQ(end, (std::vector<std::string>{"end of scenario without release", "IApiClientSink.Release() -> 0",
                                              "task memory: 0 handed out, 0 freed, 0 freed twice", "server destroyed"}));
}

// The lines of the session's start: answers before the first sink call take effect before the client
// connects; the registration with the module's client-information list; a release ends the session at
// once, and nothing of the scenario runs after it.
TEST_F(SessionTest, StartAndRelease) {
    const HostRun run = runScenario(kProbe,
                                    "# leading answers\n"
                                    "answer IApiServer.7 status=9\n"
                                    "initialize 0\n"
                                    "command 7\n"
                                    "release\n");
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);
    const std::vector<std::string> expected = {
        "DllGetClassObject {4C77CB3D-07E2-4DC8-BC1B-4CF06794F086}",
        "CreateInstance {6DE3D972-6583-46EB-B092-38BAC214B24F}",
        "server created",
        "scenario test.scn: 4 steps",
        "answer IApiServer.7 status=9",
        "QueryInterface IApiServer",
        "QueryInterface IApiServer",
        "QueryInterface IApiServer2",
        "QueryInterface IApiServer3",
        "QueryInterface IApiServerExt1",
        "QueryInterface IApiServerExt2",
        "QueryInterface IApiServerExt3",
        "IApiServer.3 sink=set version=0x6000000 info=set",
        "client info 2 \"Session probe\"",
        "IApiClientSink.Initialize(0)",
        "  IApiServer.24(\"Initialize 0\") status=-1 -> hr=0x00000000 status=0",
        "IApiClientSink.Initialize -> hr=0x00000000",
        "IApiClientSink.Command(7)",
        "  IApiServer.7(70) status=-1 -> hr=0x00000000 status=9",
        "  IApiServer.24(\"IApiServer.7 -> 9 errno 9\") status=-1 -> hr=0x00000000 status=0",
        "IApiClientSink.Command -> hr=0x00000000",
        "IApiClientSink.Release() -> 0",
        "task memory: 0 handed out, 0 freed, 0 freed twice",
        "server destroyed",
    };
    EXPECT_EQ(run.transcript, expected);
}

// A scenario with problems, or one that cannot be read: each problem as "FILE:LINE: what is wrong" on
// standard error and in the transcript, and no session: the server offers no interface, ovhost cannot
// reach it and exits with 1, and the client is never registered or called.
TEST_F(SessionTest, MalformedScenarioStartsNoSession) {
    static const struct {
        const char *text;  // null: no such file
        const char *name;  // OVTESTSRV_SCENARIO_NAME, or empty for the path
        std::vector<std::string> problems;
    } cases[] = {
        {"command 1\ncomand 2\n", "test.scn",
         {"test.scn:2: unknown keyword \"comand\" (answer, initialize, command, message, dialog, notify, resource, quit, release, expect, returns)"}},
        {"answer IApiServer.41 out1=[{1 2 3}]\nrelease\n\nquit\n", "my scenario.scn",
         {"my scenario.scn:1: output 1 (QuadList): item 1: expected {4 numbers}, found {...} of 3",
          "my scenario.scn:4: \"quit\" after the release on line 2: the session has ended there"}},
        {"notify 75 0 \"a\\x1E 0\n", "", {"@:1: a text is not closed (a \" is missing)"}},
        {nullptr, "gone.scn", {"gone.scn: the scenario file cannot be read"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = TempFile("malformed.scn");
        DeleteFileA(path.c_str());
        if (c.text) {
            ASSERT_TRUE(WriteTextFile(path, c.text));
        }
        const HostRun run = RunHost(kProbe, path, c.name);
        DeleteFileA(path.c_str());
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 1u);
        std::string err;
        std::vector<std::string> problems;
        for (std::string p : c.problems) {
            if (p[0] == '@') p = path + p.substr(1);
            problems.push_back(p);
            err += p + "\r\n";
        }
        EXPECT_EQ(run.err, err + "Can't access server\r\n");
        for (const std::string &p : problems) EXPECT_NE(IndexOf(run.transcript, p), run.transcript.size()) << p;
        EXPECT_NE(IndexOf(run.transcript, "QueryInterface IApiServer refused"), run.transcript.size());
        EXPECT_TRUE(LinesBeginningWith(run.transcript, "IApiServer.").empty());
        EXPECT_TRUE(LinesBeginningWith(run.transcript, "IApiClientSink.").empty());
        EXPECT_TRUE(LinesBeginningWith(run.transcript, "scenario ").empty());
        ASSERT_FALSE(run.transcript.empty());
        EXPECT_EQ(run.transcript.back(), "server destroyed");
    }
}

// A client that faults in a callback: ovhost says what and where on its standard error (the nearest
// function of the module's symbol table, or of its exports when it has none), the fault ends the
// process with the exception's code, and the transcript holds everything up to the call in progress.
TEST_F(SessionTest, AFaultInACallbackIsReported) {
    for (const std::string &module : {kCrash, kCrashStripped}) {
        for (const CrashCase &c : kCrashCases) {
            const std::string call = "IApiClientSink.Command(" + std::to_string(c.command) + ")";
            const HostRun run = runScenario(module, "command " + std::to_string(c.command) + "\nrelease\n");
            ASSERT_TRUE(run.finished) << module << " " << c.function;
            EXPECT_EQ(run.exitCode, c.code) << module << " " << c.function << "\n" << run.err;
            EXPECT_TRUE(HasFaultLine(run.err, module, c)) << module;
            ASSERT_FALSE(run.transcript.empty()) << module << " " << c.function;
            EXPECT_EQ(run.transcript.back(), call) << module << " " << c.function;
        }
    }
}

// assert() and abort() in a callback: their texts reach ovhost's standard error (not a message box that
// nobody sees), the process ends with the C library's exit code 3, and no fault is reported.
TEST_F(SessionTest, AssertAndAbortInACallbackSayWhatHappened) {
    const struct {
        int command;
        std::vector<std::string> lines;  // the beginnings of the lines expected, in order
    } cases[] = {
        {6, {"Assertion failed: !\"crash_client: the assertion\", file ", "abnormal program termination"}},
        {7, {"abnormal program termination"}},
    };
    for (const auto &c : cases) {
        const HostRun run = runScenario(kCrash, "command " + std::to_string(c.command) + "\nrelease\n");
        ASSERT_TRUE(run.finished) << c.command;
        EXPECT_EQ(run.exitCode, 3u) << c.command << "\n" << run.err;
        size_t at = 0;
        for (const std::string &line : c.lines) {
            ASSERT_EQ(ErrLinesWith(run.err, line).size(), 1u) << line << "\n" << run.err;
            const size_t found = run.err.find(line);
            EXPECT_GE(found, at) << line << " out of order:\n" << run.err;
            at = found;
        }
        EXPECT_TRUE(ErrLinesWith(run.err, "ovhost: fault: ").empty()) << run.err;
    }
}

}  // namespace
