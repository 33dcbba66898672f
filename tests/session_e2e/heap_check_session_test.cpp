// The checking heap in whole sessions: ovhost with ORVANE_CHECK_HEAP set runs the heap probe
// (heap_probe.cpp), whose misuses are each reported at their call, in the transcript (through the server's
// message report) and on standard error, with the leak report at the session's end; the sample, a correct
// module, reports nothing and gives its usual transcript in both modes.
#include "tests/session_e2e/host_run.h"

#include "support/heap_report_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class HeapCheckSession : public ::testing::TestWithParam<const char *> {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(TestServerDll::get().registered()); }
    bool pages() const { return std::string(GetParam()) == "pages"; }
};

// The offsets after "NAME at heap_probe.dll+0x" in a line, in order.
std::vector<unsigned long> offsets(const std::string &line, const std::string &name) {
    return OffsetsOf(line, name, "heap_probe.dll");
}

std::string report(const std::string &text) {
    return "  IApiServer.24(\"heap check: " + text + "\") status=-1 -> hr=0x00000000 status=0";
}

// Each misuse of the probe at the sink call that made it, both places named; the probe's leaks by place
// at the session's end, before the server's release of the sink returns; the same lines on standard error.
TEST_P(HeapCheckSession, EachMisuseAtItsCallAndTheLeaksAtTheEnd) {
    const std::string path = TempFile("heap_check.scn");
    ASSERT_TRUE(WriteTextFile(path, "answer IApiServer.43 out1=[\"alpha\" \"beta\"]\n"
                                    "answer IApiServer.44 out1=\"Hello\"\n"
                                    "answer IApiServer.41 out1=[{1 2 3 4}]\n"
                                    "answer IApiServer.83 out1=[{1 1 7}]\n"
                                    "notify 12 0 \"the server's text\" 0\n"
                                    "command 43\n"
                                    "command 44\n"
                                    "command 83\n"
                                    "command 1\n"
                                    "release\n"));
    const HostRun run = RunHost(WindowsPath(HEAP_PROBE_PATH), path, "heap.scn", {{"ORVANE_CHECK_HEAP", GetParam()}});
    DeleteFileA(path.c_str());
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);

    const std::string at = " at heap_probe.dll+0x?";
    const std::string list =
        "a released block of 8 bytes allocated by Q_Api1Slot43" + at + ", released by FreeStringList" + at;
    std::vector<std::string> expected = {
        "IApiClientSink.Notify(12,0,\"the server's text\",0)",
        report("ApiMemRelease" + at + ": not a block of the runtime's (the server's memory, another heap's, or one "
               "the C library made or moved); left alone"),
        "IApiClientSink.Notify -> hr=0x00000000",
        "IApiClientSink.Command(43)",
        "  IApiServer.43() -> hr=0x00000000 StringList[2]",
        // "pages": the released array is read before it is released again.
        report("FreeStringList" + at + (pages() ? ": read of byte 0 of " + list
                                                : ": second release of a block of 8 bytes allocated by Q_Api1Slot43" +
                                                      at + ", released by FreeStringList" + at + "; left alone")),
        "IApiClientSink.Command -> hr=0x00000000",
        "IApiClientSink.Command(44)",
        "  IApiServer.44(440) status=-1 -> hr=0x00000000 status=0 string=\"Hello\"",
        report("ApiMemRelease" + at + ": 1 byte after the end of a block of 6 bytes allocated by Q_Api1Slot44" + at +
               " overwritten"),
        "IApiClientSink.Command -> hr=0x00000000",
        "IApiClientSink.Command(83)",
        "  IApiServer.83(830,831) status=-1 -> hr=0x00000000 status=0 PropVals[1]",
    };
    if (pages())
        expected.push_back(report("read" + at + ": byte 0 of a released block of 28 bytes allocated by "
                                  "Q_Api1Slot83" + at + ", released by FreePropVals" + at));
    // The read finds the released list: as it was with "1", a page of zeros with "pages".
    const std::vector<std::string> rest = {
        std::string("  IApiServer.24(\"probe: read ") + (pages() ? "0" : "1") +
            "\") status=-1 -> hr=0x00000000 status=0",
        "IApiClientSink.Command -> hr=0x00000000",
        "IApiClientSink.Command(1)",
        "  IApiServer.44(440) status=-1 -> hr=0x00000000 status=0 string=\"Hello\"",
        "  IApiServer.44(440) status=-1 -> hr=0x00000000 status=0 string=\"Hello\"",
        "  IApiServer.41(410) status=-1 -> hr=0x00000000 status=0 QuadList[1]",
        "  IApiServer.24(\"probe: leaked 1\") status=-1 -> hr=0x00000000 status=0",
        "IApiClientSink.Command -> hr=0x00000000",
        report("session end: 2 blocks, 12 bytes, still live, allocated by Q_Api1Slot44" + at),
        report("session end: 1 block, 16 bytes, still live, allocated by Q_Api1Slot41" + at),
        report("session end: 3 blocks, 28 bytes, leaked in all"),
        "IApiClientSink.Release() -> 0",
        "task memory: 8 handed out, 8 freed, 0 freed twice",
        "server destroyed",
    };
    expected.insert(expected.end(), rest.begin(), rest.end());

    size_t first = 0;
    while (first < run.transcript.size() && run.transcript[first].compare(0, 24, "IApiClientSink.Notify(12") != 0)
        ++first;
    std::vector<std::string> got;
    for (size_t i = first; i < run.transcript.size(); ++i) got.push_back(WithoutOffsets(run.transcript[i]));
    EXPECT_EQ(got, expected);

    // Standard error has the same reports, one a line.
    std::string err;
    for (const std::string &text : ReportedTexts(run.transcript))
        if (text.compare(0, 12, "heap check: ") == 0) err += text + "\r\n";
    EXPECT_EQ(run.err, err);

    // The places are the probe's calls: the two releases of one list are two calls, the second later; the
    // texts leaked from one place are one group, the list another.
    for (const std::string &text : ReportedTexts(run.transcript)) {
        const std::vector<unsigned long> releases = offsets(text, "FreeStringList");
        if (releases.size() == 2) {
            EXPECT_GT(releases[0], releases[1]) << text;
        }
    }
    const std::vector<std::string> texts = ReportedTexts(run.transcript);
    ASSERT_GE(texts.size(), 3u);
    const std::vector<unsigned long> texts44 = offsets(texts[texts.size() - 3], "Q_Api1Slot44");
    const std::vector<unsigned long> list41 = offsets(texts[texts.size() - 2], "Q_Api1Slot41");
    ASSERT_EQ(texts44.size(), 1u);
    ASSERT_EQ(list41.size(), 1u);
    EXPECT_NE(texts44[0], list41[0]);
}

// A correct module reports nothing: the sample's session gives its transcript line for line in both modes.
TEST_P(HeapCheckSession, TheSampleReportsNothing) {
    const HostRun run = RunHost(WindowsPath(SAMPLE_CLIENT_PATH), WindowsPath(SAMPLE_SCENARIO_PATH), "session.scn",
                                {{"ORVANE_CHECK_HEAP", GetParam()}});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(run.err, "");
    const std::vector<std::string> expected = ReadLines(WindowsPath(SAMPLE_TRANSCRIPT_PATH));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(run.transcript, expected);
}

INSTANTIATE_TEST_SUITE_P(Modes, HeapCheckSession, ::testing::Values("1", "pages"));

}  // namespace
