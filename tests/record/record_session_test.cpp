// Whole sessions recorded (ORVANE_RECORD): ovhost with the sample client, the probe module or the
// thread client against the in-process test server driven by a scenario, its recording checked against
// the transcript, read back by the scenario reader and replayed; secrets, recording off, and recordings
// that cannot be made.
#include "tests/session_e2e/host_run.h"

#include "scenario/scenario.h"
#include "scenario/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const std::string kSample = WindowsPath(SAMPLE_CLIENT_PATH);
const std::string kProbe = WindowsPath(PROBE_CLIENT_PATH);
const std::string kThreads = WindowsPath(THREAD_CLIENT_PATH);
const std::string kProgram = WindowsPath(RECORD_PROGRAM_PATH);
const std::string kCrash = WindowsPath(CRASH_CLIENT_PATH);
const std::string kSampleScenario = WindowsPath(SAMPLE_SCENARIO_PATH);

class RecordSession : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(TestServerDll::get().registered());
        // The children inherit this environment: the tests set the recording's variables themselves.
        SetEnvironmentVariableA("ORVANE_RECORD", nullptr);
        SetEnvironmentVariableA("ORVANE_SECRETS", nullptr);
    }
};

std::string readAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool exists(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool startsWith(const std::string &s, const std::string &prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// Runs `client` with the scenario text and the variables of `more`.
HostRun runText(const std::string &client, const std::string &scenario, const std::map<std::string, std::string> &more = {}) {
    const std::string path = TempFile("record_test.scn");
    EXPECT_TRUE(WriteTextFile(path, scenario));
    HostRun run = RunHost(client, path, "record_test.scn", more);
    DeleteFileA(path.c_str());
    return run;
}

// The same, recorded at `recording` (a file made anew).
HostRun recorded(const std::string &client, const std::string &scenario, const std::string &recording,
                 std::map<std::string, std::string> more = {}) {
    DeleteFileA(recording.c_str());
    more["ORVANE_RECORD"] = recording;
    return runText(client, scenario, more);
}

// A run and the test server's status record (OVTESTSRV_STATUS).
struct ReplayRun {
    HostRun host;
    std::vector<std::string> status;
};

// Runs `client` with the recording at `recording` as its scenario (named record_test.scn), the secrets
// file `secrets` (none when empty), and the status record.
ReplayRun replay(const std::string &client, const std::string &recording, const std::string &secrets = "") {
    const std::string status = TempFile("replay.status");
    DeleteFileA(status.c_str());
    std::map<std::string, std::string> more = {{"OVTESTSRV_STATUS", status}};
    if (!secrets.empty()) more["OVTESTSRV_SECRETS"] = secrets;
    ReplayRun run;
    run.host = RunHost(client, recording, "record_test.scn", more);
    run.status = ReadLines(status);
    DeleteFileA(status.c_str());
    return run;
}

ReplayRun replayOf(HostRun host) {
    ReplayRun run;
    run.host = std::move(host);
    return run;
}

// A secrets file of this program's with the text `lines`.
std::string secretsFile(const std::string &lines) {
    const std::string path = TempFile("replay.secrets");
    EXPECT_TRUE(WriteTextFile(path, lines));
    return path;
}

// A transcript without the lines of the scenario's own: its name and count, and its answer lines.
std::vector<std::string> withoutAnswers(const std::vector<std::string> &transcript) {
    std::vector<std::string> out;
    for (const std::string &l : transcript)
        if (!startsWith(l, "answer ") && !startsWith(l, "scenario ")) out.push_back(l);
    return out;
}

// The sink calls of a recording (its lines that are neither expect nor returns lines nor comments) in
// the transcript's form: "Command(1)".
std::vector<std::string> sinkCalls(const std::vector<std::string> &recording) {
    std::string steps;
    for (const std::string &l : recording)
        if (!startsWith(l, "expect ") && !startsWith(l, "returns ") && !startsWith(l, "#")) steps += l + "\n";
    ovscenario::Scenario read;
    EXPECT_TRUE(ovscenario::Parse(steps, read).empty());
    std::vector<std::string> calls;
    for (const auto &s : read.steps) calls.push_back(ovscenario::CallText(s.call));
    return calls;
}

// The fields after "-> " of a transcript's call line that the recording writes as received: the result
// by name, the status and the value ("hr=S_OK status=0 value=1234").
std::string answerOf(const std::string &transcriptLine) {
    const size_t arrow = transcriptLine.find(" -> hr=");
    std::istringstream fields(transcriptLine.substr(arrow + 4));
    std::string out, field;
    while (fields >> field) {
        if (startsWith(field, "hr=")) {
            const uint32_t hr = static_cast<uint32_t>(std::stoul(field.substr(3), nullptr, 16));
            const char *name = ovscenario::ResultName(hr);
            out += "hr=" + (name ? std::string(name) : ovscenario::Hex(hr));
        } else if (startsWith(field, "status=") || startsWith(field, "value=")) {
            out += " " + field;
        }
    }
    return out;
}

// The sample session: the recording is sample_recording.scn line for line, and says what the transcript
// shows: the sink calls in order, and inside each the client's calls in order, each with the inputs the
// transcript writes and the result, status and value it received.
TEST_F(RecordSession, TheSampleSessionAsTheTranscriptShowsIt) {
    const std::string recording = TempFile("sample.scn");
    DeleteFileA(recording.c_str());
    const HostRun run = RunHost(kSample, kSampleScenario, "session.scn", {{"ORVANE_RECORD", recording}});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> lines = ReadLines(recording);
    const std::vector<std::string> golden = ReadLines(WindowsPath(SAMPLE_RECORDING_PATH));
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(lines, golden);

    // The sink calls, in order, as the transcript has them.
    std::vector<std::string> transcriptCalls;
    for (const std::string &l : run.transcript)
        if (startsWith(l, "IApiClientSink.") && l.find(" -> ") == std::string::npos && l != "IApiClientSink.Release() -> 0")
            transcriptCalls.push_back(l.substr(std::strlen("IApiClientSink.")));
    transcriptCalls.push_back("Release()");  // the server's release, "IApiClientSink.Release() -> 0"
    EXPECT_EQ(sinkCalls(lines), transcriptCalls);

    // Inside the sink calls: each call of the transcript (indented) is the next expect line after the
    // first sink call, with the same inputs and answer.
    std::vector<std::string> expects;
    bool begun = false;
    for (const std::string &l : lines) {
        begun = begun || (!startsWith(l, "expect ") && !startsWith(l, "#"));
        if (begun && startsWith(l, "expect ")) expects.push_back(l.substr(std::strlen("expect ")));
    }
    size_t next = 0;
    for (const std::string &l : run.transcript) {
        if (!startsWith(l, "  IApiServer")) continue;
        ASSERT_LT(next, expects.size()) << "no expect line for " << l;
        const std::string &e = expects[next++];
        const size_t call = e.find(") ") + 1;
        EXPECT_TRUE(startsWith(l, "  " + e.substr(0, call) + " ")) << e << " | " << l;
        const std::string fields = e.substr(call + 1);
        EXPECT_EQ(fields.substr(0, fields.find(" out1=")), answerOf(l)) << l;
    }
    EXPECT_EQ(next, expects.size());
}

// A recording of every kind of output: the scenario reader reads it whole, each expect line back to the
// line written; replayed, the test server answers each call as recorded and finds no call that differs,
// and the probe receives what it received while recorded.
TEST_F(RecordSession, EveryOutputKindReadsBackAndReplays) {
    static const char *const answers[] = {
        "answer IApiServer.4 value=44\ncommand 4",
        "answer IApiServer.7 status=3\ncommand 7",
        "answer IApiServer.22 status=1 out1=\"via the first argument\"\ncommand 22",
        "answer IApiServer.32 value=5 out1=[{0 \"named\" 3 \"n\"} {2 1 -1}]\ncommand 32",
        "answer IApiServer.40 out1={640 480}\ncommand 40",
        "answer IApiServer.41 out1=[{1 2 3 4} {-1 0 0 4294967295}]\ncommand 41",
        "answer IApiServer.43 out1=[\"a\" null \"\\x1E\\\"\"]\ncommand 43",
        "answer IApiServer.44 out1=\"Hello\\tthere ${x}\"\ncommand 44",
        "answer IApiServer.79 out1={17 [{\"g\" 1 2 3 [\"a\"] [] \"t1\" null}]}\ncommand 79",
        "answer IApiServer.79 out1={19 null}\ncommand 79",
        "answer IApiServer.79 out1={11 1 2 3 4}\ncommand 79",
        "answer IApiServer.81 out1={0 \"n\" 1 5}\ncommand 81",
        "answer IApiServer.83 out1=[{1 5 [1 2]} {2 12 [{3 4}]} {3 14 [7]} {4 8 [{1 2 \"r\" 3}]}]\ncommand 83",
        "answer IApiServer.87 out1=[1 2 3]\ncommand 87",
        "answer IApiServer.95 out1={1 2 3 4}\ncommand 95",
        "answer IApiServer.103 out1=[{1 2} {3 4}]\ncommand 103",
        "answer IApiServer.105 out1=[{1 2 \"t\" 4}]\ncommand 105",
        "answer IApiServer.107 out1=[0 1 255]\ncommand 107",
        "answer IApiServer.109 out1=[{1 1 \"t\"} {2 0 9}]\ncommand 109",
        "answer IApiServer.115 out1={7 8 9}\ncommand 115",
        "answer IApiServer.116 out1=[{\"g\" 1 2 3 [\"a\" \"b\"] [] \"x\" \"y\"}]\ncommand 116",
        "answer IApiServer.118 out1=[{\"l\" [] -7}]\ncommand 118",
        "answer IApiServer.120 out1={1 2 3 4 5 6}\ncommand 120",
        "answer IApiServer.159 value=1590\ncommand 159",
        "answer IApiServer2.4 out1={1 2 3 4} out2=[\"s\"]\ncommand 2004",
        "answer IApiServer2.10 status=6 out1=[\"a\"] out2=[] out4=[\"d\"]\ncommand 2010",
        "answer IApiServer3.3 out1=[{1 1 2}]\ncommand 3003",
        "answer IApiServer.41 hr=RPC_E_SERVERCALL_RETRYLATER out1=[{1 2 3 4}]\ncommand 41",
        "answer IApiServer.7 hr=E_FAIL status=4\ncommand 7",
        "answer IApiServer.44 status=2 out1=\"x\"\ncommand 44",
        "answer IApiServer.79 hr=E_OUTOFMEMORY out1={1 1}\ncommand 79",
    };
    std::string scenario;
    for (const char *a : answers) scenario += std::string(a) + "\n";
    scenario += "release\n";
    const std::string recording = TempFile("kinds.scn");
    const ReplayRun first = replayOf(recorded(kProbe, scenario, recording, {{"OVTESTSRV_SECRETS", secretsFile("x=${")}}));
    ASSERT_TRUE(first.host.finished);
    ASSERT_EQ(first.host.exitCode, 0u);
    const std::vector<std::string> lines = ReadLines(recording);

    // Read back whole: one sink call per command, each expect line written again as it stands.
    ovscenario::Scenario read;
    const auto problems = ovscenario::Parse(readAll(recording), read);
    ASSERT_TRUE(problems.empty()) << problems[0].line << ": " << problems[0].message;
    std::vector<std::string> written;
    for (const auto &e : read.registration) written.push_back(ovscenario::ExpectationText(e));
    for (const auto &step : read.steps) {
        written.push_back(ovscenario::StepText(step));
        for (const auto &e : step.expectations) written.push_back(ovscenario::ExpectationText(e));
    }
    EXPECT_EQ(written, std::vector<std::string>(lines.begin() + 1, lines.end()));
    EXPECT_EQ(read.steps.size(), sizeof answers / sizeof answers[0] + 1);

    const ReplayRun second = replay(kProbe, recording);
    ASSERT_TRUE(second.host.finished);
    EXPECT_EQ(second.host.exitCode, 0u);
    EXPECT_EQ(LinesBeginningWith(second.status, "mismatch "), std::vector<std::string>{});
    const auto received = ReportedTexts(first.host.transcript), replayed = ReportedTexts(second.host.transcript);
    ASSERT_EQ(received.size(), sizeof answers / sizeof answers[0]);
    EXPECT_EQ(replayed, received);
}

// The sample session recorded, then replayed as the scenario: no call differs, and the session is the
// one recorded, call for call; with secrets too, filled in again from the same file. A client whose
// calls differ from the recording is told where.
TEST_F(RecordSession, TheRecordingReplaysTheSession) {
    const std::string recording = TempFile("replayed.scn");
    const std::string secrets = secretsFile("GREETING=Hello from the server\nDOC=draft.ovf\n");
    for (const bool hidden : {false, true}) {
        DeleteFileA(recording.c_str());
        std::map<std::string, std::string> more = {{"ORVANE_RECORD", recording}};
        if (hidden) more["ORVANE_SECRETS"] = secrets;
        const HostRun original = RunHost(kSample, kSampleScenario, "session.scn", more);
        ASSERT_TRUE(original.finished);
        ASSERT_EQ(original.exitCode, 0u);
        EXPECT_EQ(readAll(recording).find("draft.ovf") == std::string::npos, hidden);
        const ReplayRun again = replay(kSample, recording, hidden ? secrets : "");
        ASSERT_TRUE(again.host.finished);
        EXPECT_EQ(again.host.exitCode, 0u);
        EXPECT_EQ(again.host.err, "");
        EXPECT_EQ(LinesBeginningWith(again.status, "mismatch "), std::vector<std::string>{});
        EXPECT_EQ(withoutAnswers(again.host.transcript), withoutAnswers(original.transcript)) << (hidden ? "hidden" : "plain");
    }

    // The recording with one input changed: the sample's call is not the one recorded.
    std::vector<std::string> lines = ReadLines(recording);
    size_t changed = IndexOf(lines, "expect IApiServer.9(1,2) hr=S_OK status=0 value=1234");
    ASSERT_LT(changed, lines.size());
    lines[changed] = "expect IApiServer.9(1,3) hr=S_OK status=0 value=1234";
    std::string text;
    for (const std::string &l : lines) text += l + "\n";
    const std::string other = TempFile("other.scn");
    ASSERT_TRUE(WriteTextFile(other, text));
    const ReplayRun differs = replay(kSample, other, secrets);
    ASSERT_TRUE(differs.host.finished);
    const std::string report = "record_test.scn:" + std::to_string(changed + 1) +
                               ": expected IApiServer.9(1,3), got IApiServer.9(1,2)";
    EXPECT_EQ(LinesBeginningWith(differs.status, "mismatch "), std::vector<std::string>{"mismatch 2 " + report});
    DeleteFileA(other.c_str());
    DeleteFileA(secrets.c_str());
}

// Secrets, from the file ORVANE_SECRETS names or from FILE.secrets beside the recording: each value is
// written as its placeholder wherever a recorded text holds it (the client's reports, a string output, a
// sink call's text, the header), the longest first, and the file holds no trace of any value.
TEST_F(RecordSession, SecretsAreWrittenAsPlaceholdersOnly) {
    const std::string secrets =
        "# what the sample session must not show\r\nHI=Hello\nGREETING=Hello from the server\n\nDOC=draft.ovf\nMODULE=clientsample\n"
        "KEEP=keeps\n";
    const std::string recording = TempFile("secret.scn");
    const std::string named = TempFile("named.secrets");
    ASSERT_TRUE(WriteTextFile(named, secrets));
    for (const bool beside : {false, true}) {
        DeleteFileA((recording + ".secrets").c_str());
        if (beside) {
            ASSERT_TRUE(WriteTextFile(recording + ".secrets", secrets));
        }
        std::map<std::string, std::string> more;
        if (!beside) more["ORVANE_SECRETS"] = named;
        DeleteFileA(recording.c_str());
        more["ORVANE_RECORD"] = recording;
        const HostRun run = RunHost(kSample, kSampleScenario, "session.scn", more);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_EQ(run.err, "");
        const std::string text = readAll(recording);
        for (const char *value : {"Hello", "draft.ovf", "clientsample"})
            EXPECT_EQ(text.find(value), std::string::npos) << value << (beside ? " (beside)" : " (named)");
        const std::vector<std::string> lines = ReadLines(recording);
        for (const char *line : {
                 "expect IApiServer.44(5) hr=S_OK status=0 out1=\"${GREETING}\"",
                 "expect IApiServer.24(\"slot 44: text ${GREETING}, ApiErrno 0\\x0A\") hr=S_OK status=0",
                 "notify 75 4 \"Report\\x1E${DOC}\\x1E3 pages\\x1E\\x1Eend\" 5",
                 "expect IApiServer.24(\"  field 2: \\\"${DOC}\\\"\\x0A\") hr=S_OK status=0",
                 // Bytes are numbers, where no placeholder can stand.
                 "returns S_OK  # the bytes hold a secret: not written",
             })
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines[0].find("a session of \"${MODULE}.dll\""), std::string::npos) << lines[0];
        // Everything else as without secrets.
        EXPECT_EQ(lines.size(), ReadLines(WindowsPath(SAMPLE_RECORDING_PATH)).size());
    }
    DeleteFileA((recording + ".secrets").c_str());
    DeleteFileA(named.c_str());
}

// The bytes GetResource handed back: written, but for the module's file name, which names a place on the
// recording's machine only.
TEST_F(RecordSession, ResourcesAsHandedBack) {
    const std::string recording = TempFile("resources.scn");
    const HostRun run = recorded(kSample, "resource 0\nresource 10 \"SAMPLE\"\nresource 10 \"NONE\"\nrelease\n", recording);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);
    std::vector<std::string> lines = ReadLines(recording);
    ASSERT_FALSE(lines.empty());
    lines.erase(lines.begin());
    const std::vector<std::string> expected = {
        "expect IApiServer.3(addr,100663296,addr) hr=S_OK",
        "resource 0",
        "returns S_OK  # the module's file name: not written",
        "resource 10 \"SAMPLE\"",
        "returns S_OK ByteList[68 97 116 97 32 116 104 101 32 115 97 109 112 108 101 32 99 108 105 101 110 116 32 107 101 101 112 115 "
        "32 102 111 114 32 116 104 101 32 115 101 114 118 101 114]",
        "resource 10 \"NONE\"",
        "returns E_FAIL",
        "release",
    };
    EXPECT_EQ(lines, expected);
}

// The recording is written as the session happens: a client that crashes in a sink call leaves every
// line up to that call's own.
TEST_F(RecordSession, ACrashLeavesTheLinesBeforeIt) {
    const std::string recording = TempFile("crash.scn");
    const HostRun run = recorded(kCrash, "initialize 1\ncommand 8\ncommand 1\ncommand 8\nrelease\n", recording);
    ASSERT_TRUE(run.finished);
    EXPECT_NE(run.exitCode, 0u);
    std::vector<std::string> lines = ReadLines(recording);
    ASSERT_FALSE(lines.empty());
    lines.erase(lines.begin());
    const std::vector<std::string> expected = {
        "expect IApiServer.3(addr,100663296,addr) hr=S_OK",
        "initialize 1",
        "returns S_OK",
        "command 8",
        "returns S_OK",
        "command 1",
    };
    EXPECT_EQ(lines, expected);
}

// The files in this program's temporary folder.
std::vector<std::string> tempFiles() {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(TempFile("*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do names.push_back(found.cFileName);
    while (FindNextFileA(find, &found));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
}

// Without ORVANE_RECORD, or with it empty, nothing is written and the session is the same.
TEST_F(RecordSession, OffWritesNothing) {
    const std::vector<std::string> golden = ReadLines(WindowsPath(SAMPLE_RECORDING_PATH));
    for (const bool empty : {false, true}) {
        const std::vector<std::string> before = tempFiles();
        std::map<std::string, std::string> more;
        if (empty) more["ORVANE_RECORD"] = "";
        const HostRun run = RunHost(kSample, kSampleScenario, "session.scn", more);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.transcript.back(), "server destroyed");
        EXPECT_EQ(tempFiles(), before) << (empty ? "empty" : "unset");
    }
}

// A recording that cannot be made: one line on the standard error stream, no file, and the session runs
// to its end as it does unrecorded.
TEST_F(RecordSession, ARecordingThatCannotBeMadeLetsTheSessionGoOn) {
    const std::string recording = TempFile("cannot.scn");
    const std::string bad = TempFile("bad.secrets"), missing = TempFile("missing.secrets");
    const std::string unopenable = TempFile("no such folder\\rec.scn");
    ASSERT_TRUE(WriteTextFile(bad, "USER=alice\nnot a line\n"));
    DeleteFileA(missing.c_str());
    const struct {
        std::string recording;
        std::string secrets;
        std::string err;
    } cases[] = {
        {unopenable, "", "ORVANE_RECORD: cannot open \"" + unopenable + "\" for writing; the session is not recorded\r\n"},
        {recording, missing, "ORVANE_SECRETS: cannot read \"" + missing + "\"; the session is not recorded\r\n"},
        {recording, bad, bad + ":2: expected NAME=VALUE; the session is not recorded\r\n"},
    };
    std::vector<std::string> unrecorded;
    for (const auto &c : cases) {
        DeleteFileA(c.recording.c_str());
        std::map<std::string, std::string> more = {{"ORVANE_RECORD", c.recording}};
        if (!c.secrets.empty()) more["ORVANE_SECRETS"] = c.secrets;
        const HostRun run = RunHost(kSample, kSampleScenario, "session.scn", more);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_EQ(run.err, c.err);
        EXPECT_FALSE(exists(c.recording)) << c.err;
        EXPECT_EQ(run.transcript.back(), "server destroyed");
        if (unrecorded.empty()) unrecorded = run.transcript;
        EXPECT_EQ(run.transcript, unrecorded) << c.err;
    }
    DeleteFileA(bad.c_str());
}

// Calls from threads of the client's own while a command runs: each in order where it happened, marked
// as outside a sink call; the calls of the sink's thread are inside it.
TEST_F(RecordSession, CallsFromOtherThreadsInOrder) {
    const std::string recording = TempFile("threads.scn");
    const HostRun run = recorded(kThreads, "command 2\ncommand 1\nrelease\n", recording);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);
    std::vector<std::string> lines = ReadLines(recording);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(startsWith(lines[0], "# recorded by the Orvane client runtime: a session of \"thread_client.dll\""));
    lines.erase(lines.begin());
    const std::vector<std::string> expected = {
        "expect IApiServer.3(addr,100663296,addr) hr=S_OK",
        "command 2",
        "expect IApiServer.7(200) hr=S_OK status=0  # outside a sink call",
        "expect IApiServer.8(2,0) hr=S_OK status=0",
        "expect IApiServer.7(201) hr=S_OK status=0  # outside a sink call",
        "expect IApiServer.8(2,1) hr=S_OK status=0",
        "returns S_OK",
        "command 1",
        "expect IApiServer.7(100) hr=S_OK status=0  # outside a sink call",
        "expect IApiServer.8(1,0) hr=S_OK status=0",
        "returns S_OK",
        "release",
    };
    EXPECT_EQ(lines, expected);

    // Replayed: each call outside a sink call belongs to the sink call above it, and none differs.
    const ReplayRun again = replay(kThreads, recording);
    ASSERT_TRUE(again.host.finished);
    EXPECT_EQ(again.host.exitCode, 0u);
    EXPECT_EQ(again.host.err, "");
    EXPECT_EQ(LinesBeginningWith(again.status, "mismatch "), std::vector<std::string>{});
    EXPECT_EQ(LinesBeginningWith(again.status, "end "), std::vector<std::string>{"end 3"});
}

// A client that is a program of its own records through Q_ApiConnect (which Q_ApiRun calls) as a module
// under ovhost does: the registration, the sink calls with the calls inside them, the release. Replayed
// (the program run again with the recording as its scenario), no call differs and the session is the
// one recorded; a recording changed in one input is reported at its line. An input that differs from
// run to run fails the replay until the recording marks it `*`.
TEST_F(RecordSession, AProgramRecordsThroughQApiConnect) {
    const std::string scenario = TempFile("program.scn"), recording = TempFile("program_recording.scn");
    const std::string status = TempFile("program.status"), log = TempFile("program_transcript.txt");
    ASSERT_TRUE(WriteTextFile(scenario, "answer IApiServer.7 status=4\nanswer IApiServer.44 out1=\"${WHO}\"\n"
                                        "initialize 1\ncommand 3\ncommand 8\nrelease\n"));
    const std::string secrets = secretsFile("WHO=alice\n");
    // Runs the program with `scenario` (named record_test.scn) and the variables of `more`.
    const auto runProgram = [&](const std::string &scenarioPath, std::map<std::string, std::string> more) {
        DeleteFileA(status.c_str());
        DeleteFileA(log.c_str());
        more["OVTESTSRV_SCENARIO"] = scenarioPath;
        more["OVTESTSRV_SCENARIO_NAME"] = "record_test.scn";
        more["OVTESTSRV_STATUS"] = status;
        more["OVTESTSRV_SECRETS"] = secrets;
        more["OVTESTSRV_LOG"] = log;
        ReplayRun run;
        run.host = RunProcess("\"" + kProgram + "\"", more);
        run.host.transcript = ReadLines(log);
        run.status = ReadLines(status);
        return run;
    };
    DeleteFileA(recording.c_str());
    const ReplayRun original =
        runProgram(scenario, {{"ORVANE_RECORD", recording}, {"ORVANE_SECRETS", secrets}, {"RECORD_PROGRAM_INPUT", "17"}});
    ASSERT_TRUE(original.host.finished);
    EXPECT_EQ(original.host.exitCode, 0u);
    EXPECT_EQ(original.host.err, "");
    EXPECT_EQ(original.host.transcript.back(), "server destroyed");
    const std::vector<std::string> expected = {
        "# recorded by the Orvane client runtime: a session of \"record_program.exe\"; replay it with ovrun and this "
        "file as the scenario",
        "expect IApiServer.3(addr,100663296,addr) hr=S_OK",
        "initialize 1",
        "expect IApiServer.5(17) hr=S_OK",
        "returns S_OK",
        "command 3",
        "expect IApiServer.7(3) hr=S_OK status=4",
        "expect IApiServer.44(4) hr=S_OK status=0 out1=\"${WHO}\"",
        "expect IApiServer.24(\"text ${WHO}\") hr=S_OK status=0",
        "returns S_OK",
        "command 8",
        "expect IApiServer.7(8) hr=S_OK status=4",
        "expect IApiServer.44(9) hr=S_OK status=0 out1=\"${WHO}\"",
        "expect IApiServer.24(\"text ${WHO}\") hr=S_OK status=0",
        "returns S_OK",
        "release",
    };
    const std::vector<std::string> lines = ReadLines(recording);
    EXPECT_EQ(lines, expected);

    const ReplayRun again = runProgram(recording, {{"RECORD_PROGRAM_INPUT", "17"}});
    ASSERT_TRUE(again.host.finished);
    EXPECT_EQ(again.host.exitCode, 0u);
    EXPECT_EQ(again.host.err, "");
    EXPECT_EQ(LinesBeginningWith(again.status, "mismatch "), std::vector<std::string>{});
    EXPECT_EQ(withoutAnswers(again.host.transcript), withoutAnswers(original.host.transcript));
    EXPECT_NE(IndexOf(ReportedTexts(again.host.transcript), "text alice"), ReportedTexts(again.host.transcript).size());

    // The recording with `line` in place of `was`, replayed with the input `input`: its mismatch lines.
    const auto replayChanged = [&](const std::string &was, const std::string &line, const char *input) {
        std::string changed;
        for (const std::string &l : lines) changed += (l == was ? line : l) + "\n";
        EXPECT_TRUE(WriteTextFile(recording, changed));
        const ReplayRun run = runProgram(recording, {{"RECORD_PROGRAM_INPUT", input}});
        EXPECT_TRUE(run.host.finished);
        EXPECT_EQ(run.host.exitCode, 0u);
        return LinesBeginningWith(run.status, "mismatch ");
    };
    const std::string at7 = std::to_string(IndexOf(lines, "expect IApiServer.7(8) hr=S_OK status=4") + 1);
    const std::string at5 = std::to_string(IndexOf(lines, "expect IApiServer.5(17) hr=S_OK") + 1);
    EXPECT_EQ(replayChanged("expect IApiServer.7(8) hr=S_OK status=4", "expect IApiServer.7(9) hr=S_OK status=4", "17"),
              std::vector<std::string>{"mismatch 3 record_test.scn:" + at7 +
                                       ": expected IApiServer.7(9), got IApiServer.7(8)"});
    // Unchanged (no line is empty), with another input.
    EXPECT_EQ(replayChanged("", "", "18"),
              std::vector<std::string>{"mismatch 1 record_test.scn:" + at5 +
                                       ": expected IApiServer.5(17), got IApiServer.5(18)"});
    EXPECT_EQ(replayChanged("expect IApiServer.5(17) hr=S_OK", "expect IApiServer.5(*) hr=S_OK", "18"),
              std::vector<std::string>{});
    for (const std::string &f : {scenario, recording, status, log, secrets}) DeleteFileA(f.c_str());
}

}  // namespace
