// The test server's programmable answers, called through its interfaces directly: what it writes and
// leaves, the shapes it hands out, its record of each call, its count of task memory, and which
// interfaces it offers.
#include "records_check.h"
#include "server_control.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

// These tests program the test server through its control functions, then call slots on the
// interface pointers directly, with no proxy in between. A test sets an answer, makes the call,
// and compares the written outputs with the server's records and memory counts. An answer has to
// be set before the call it is for. Since no proxy copies or frees anything here, the test itself
// must free the task memory that a successful call hands out.
extern "C" HRESULT c_call_last_slots(IApiServer *s1, IApiServer2 *s2, IApiServer3 *s3);

namespace {

// Casts const away because the records hold plain char pointers. The result still points at a
// literal, so it must not be written to or freed.
char *Text(const char *t) { return const_cast<char *>(t); }

class TestServerAnswers : public ProxyTest {
protected:
    // Starts from a zeroed answer, so no output is written unless the test fills in `outputs`
    // afterwards.
    static OvTestAnswer Answer(int iface, int slot, HRESULT result, int32_t status) {
        OvTestAnswer a = {};
        a.iface = iface;
        a.slot = slot;
        a.result = result;
        a.writeStatus = 1;
        a.status = status;
        a.writeValue = 1;
        a.value = 0;
        return a;
    }
};

TEST_F(TestServerAnswers, HandsOutExactlyTheShapeItWasGivenInTaskMemory) {
    char *strings[] = {Text("a"), nullptr};
    // The first label has a null inside its string list; the second has a null text and a count of
    // 5 over no array. A copy that trusted the count alone would read through null.
    LabelRec labels[] = {{Text("label"), {2, strings}, 3}, {nullptr, {5, nullptr}, 4}};
    const LabelRecList given = {2, labels};
    OvTestAnswer a = Answer(1, 118, S_OK, 0);
    a.outputs[0] = {1, &given};
    answer(a);
    // With the source wiped before the call, the contents checked below can only come from the
    // server's copy.
    std::memset(labels, 0, sizeof labels);  // the server keeps copies of its own

    labels[0] = {Text("label"), {2, strings}, 3};
    labels[1] = {nullptr, {5, nullptr}, 4};
    int32_t status = -1;
    LabelRecList out = {0, nullptr};
    ASSERT_EQ(ApiServer->Slot118(1, 2, 3, &status, &out), S_OK);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(out.count, 2u);
    EXPECT_STREQ(out.items[0].text, "label");
    ASSERT_EQ(out.items[0].strings.count, 2u);
    EXPECT_STREQ(out.items[0].strings.items[0], "a");
    EXPECT_EQ(out.items[0].strings.items[1], nullptr);
    EXPECT_EQ(out.items[1].text, nullptr);
    EXPECT_EQ(out.items[1].strings.count, 5u);  // a count with no items stays so
    EXPECT_EQ(out.items[1].strings.items, nullptr);
    // The list's array, the label's text, its strings' array and one string.
    EXPECT_EQ(control().taskMemory().handedOut, 4);
    EXPECT_EQ(control().isServerBlock(out.items), 1);
    // The blocks are task memory, so they go back through CoTaskMemFree, which is what the
    // server's count of freed blocks is checked against.
    ReleaseLabelRecList(&out, CoTaskMemFree);
    const OvTestTaskMemory m = control().taskMemory();
    EXPECT_EQ(m.freed, 4);
    EXPECT_EQ(m.freedTwice, 0);
}

TEST_F(TestServerAnswers, LeavesWhatItIsToldToLeaveAndWritesNoOutputWhenItFails) {
    struct Case {
        HRESULT result;
        int writeStatus;
        int writeOutput;
        int32_t status;      // after the call
        bool written;        // the output
    };
    // A failing result suppresses the output but not the status: E_FAIL with both flags set still
    // turns -1 into 4, while the text pointer stays as it was.
    const Case cases[] = {
        {S_OK, 1, 1, 4, true},
        {S_OK, 0, 1, -1, true},
        {S_OK, 1, 0, 4, false},
        {E_FAIL, 1, 1, 4, false},
        {RPC_E_SERVERCALL_RETRYLATER, 0, 1, -1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.writeStatus) + std::to_string(c.writeOutput));
        OvTestAnswer a = Answer(1, 44, c.result, 4);
        a.writeStatus = c.writeStatus;
        a.outputs[0] = {c.writeOutput, "text"};
        answer(a);
        int32_t status = -1;
        // A literal marks the untouched destination, so only the branch where the server replaced
        // the pointer may free it.
        char *text = Text("as it arrived");
        EXPECT_EQ(ApiServer->Slot44(1, &status, &text), c.result);
        EXPECT_EQ(status, c.status);
        if (c.written) {
            EXPECT_STREQ(text, "text");
            CoTaskMemFree(text);
        } else {
            EXPECT_STREQ(text, "as it arrived");
        }
    }
    // A written output without a source: a null string, a record of zero bytes.
    OvTestAnswer a = Answer(1, 95, S_OK, 0);
    a.outputs[0] = {1, nullptr};
    answer(a);
    int32_t status = -1;
    // Starts nonzero so that zeroes prove a write; the OR below is 0 only if all four words are.
    WordQuad quad = {{1, 2, 3, 4}};
    EXPECT_EQ(ApiServer->Slot95(1, 2, 3, &status, &quad), S_OK);
    EXPECT_EQ(quad.word[0] | quad.word[1] | quad.word[2] | quad.word[3], 0);
}

TEST_F(TestServerAnswers, RecordsEveryCallAsARecordAndALine) {
    QuadList quads = {2, nullptr};
    WordQuad items[2] = {};
    quads.items = items;
    OvTestAnswer a = Answer(1, 41, S_OK, 0);
    a.outputs[0] = {1, &quads};
    answer(a);
    int32_t status = -1;
    QuadList out = {0, nullptr};
    ASSERT_EQ(ApiServer->Slot41(7, &status, &out), S_OK);
    ReleaseQuadList(&out, CoTaskMemFree);
    a = Answer(1, 22, S_OK, 2);
    a.outputs[0] = {1, "say \"hi\"\n"};
    answer(a);
    // Preset to 0, unlike the -1 of the other calls, so the record shows that it takes the
    // incoming status from the caller.
    status = 0;
    char *text = nullptr;
    ASSERT_EQ(ApiServer->Slot22(&status, &text, -5, 6), S_OK);
    CoTaskMemFree(text);
    // This answer writes status 0 along with E_FAIL, so the third line reads status=-1 before the
    // arrow and status=0 after it.
    answer(Answer(2, 13, E_FAIL, 0));
    status = -1;
    EXPECT_EQ(ApiServer2->Slot13(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, &status), E_FAIL);

    const auto events = TestServerDll::get().events();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0], "IApiServer.41(7) status=-1 -> hr=0x00000000 status=0 QuadList[2]");
    // Only the numeric inputs stand in the parentheses, though the status and text pointers come
    // first in the call. The quotes and the newline are escaped, which keeps the record on one
    // line.
    EXPECT_EQ(events[1], "IApiServer.22(-5,6) status=0 -> hr=0x00000000 status=2 string=\"say \\\"hi\\\"\\x0A\"");
    EXPECT_EQ(events[2], "IApiServer2.13(1,2,3,4,5,6,7,8,9,10) status=-1 -> hr=0x80004005 status=0");
    const auto calls = control().calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].iface, 1);
    EXPECT_EQ(calls[1].slot, 22);
    EXPECT_EQ(calls[1].inputCount, 2);
    // Inputs are kept as unsigned words, so a negative one has to be cast back before comparing.
    EXPECT_EQ(static_cast<int32_t>(calls[1].inputs[0]), -5);
    EXPECT_EQ(calls[1].statusIn, 0);
    EXPECT_EQ(calls[2].inputCount, 10);
    EXPECT_EQ(calls[2].inputs[9], 10u);
    EXPECT_EQ(calls[2].result, E_FAIL);

    // Recording off: the calls are answered and neither recorded nor counted.
    control().setRecording(0);
    // The answer has no output set, so the call hands out no text to free.
    char *none = nullptr;
    answer(Answer(1, 156, S_OK, 0));
    EXPECT_EQ(ApiServer->Slot156(&none), S_OK);
    control().setRecording(1);
    EXPECT_EQ(TestServerDll::get().events().size(), 3u);
    EXPECT_EQ(control().calls().size(), 3u);
}

// A text in the record: \" and \\, control characters (0x7F too) as \xHH, every other byte as it is.
TEST_F(TestServerAnswers, RecordsTextsWithControlCharactersAsHex) {
    static const struct {
        const char *text;
        const char *written;
    } cases[] = {
        {"", "\"\""},
        {"say \"hi\" \\", "\"say \\\"hi\\\" \\\\\""},
        {"\x01\t\n\x1F", "\"\\x01\\x09\\x0A\\x1F\""},
        {" ~\x7F", "\" ~\\x7F\""},
        {"del\x7F" "end", "\"del\\x7Fend\""},
        {"\x80\xE9\xFF", "\"\x80\xE9\xFF\""},
    };
    for (const auto &c : cases) {
        int32_t status = -1;
        ASSERT_EQ(ApiServer->Slot24(c.text, &status), S_OK);
    }
    const auto events = TestServerDll::get().events();
    ASSERT_EQ(events.size(), sizeof cases / sizeof cases[0]);
    for (size_t i = 0; i < events.size(); ++i)
        EXPECT_EQ(events[i], std::string("IApiServer.24(") + cases[i].written + ") status=-1 -> hr=0x00000000 status=0");
}

// The record in memory keeps only the most recent calls and events, oldest first, while the transcript
// has every event: a long run leaves the last OVTEST_KEPT_CALLS calls and OVTEST_KEPT_EVENTS events;
// events whose text passes OVTEST_KEPT_EVENT_BYTES push older ones out, and the last is kept whatever
// its size.
TEST_F(TestServerAnswers, TheRecordKeepsTheMostRecentCallsAndEvents) {
    char directory[MAX_PATH];
    GetTempPathA(MAX_PATH, directory);
    const std::string path = std::string(directory) + "ovtestsrv_kept_test.txt";
    DeleteFileA(path.c_str());
    _putenv_s("OVTESTSRV_LOG", path.c_str());

    const int total = OVTEST_KEPT_CALLS + 5;
    for (int i = 0; i < total; ++i) {
        int32_t status = -1;
        ASSERT_EQ(ApiServer->Slot7(i, &status), S_OK);
    }
    const std::vector<OvTestCall> calls = control().calls();
    ASSERT_EQ(calls.size(), size_t(OVTEST_KEPT_CALLS));
    EXPECT_EQ(calls.front().inputs[0], 5u);
    EXPECT_EQ(calls.back().inputs[0], uint32_t(total - 1));
    std::vector<std::string> events = TestServerDll::get().events();
    ASSERT_EQ(events.size(), size_t(OVTEST_KEPT_EVENTS));
    EXPECT_EQ(events.front(), "IApiServer.7(5) status=-1 -> hr=0x00000000 status=0");
    EXPECT_EQ(events.back(), "IApiServer.7(" + std::to_string(total - 1) + ") status=-1 -> hr=0x00000000 status=0");

    // Texts of a mebibyte each: three of them fit in the bytes kept, a fourth would not.
    const std::string mebibyte(1u << 20, 'm');
    for (int i = 0; i < 5; ++i) {
        int32_t status = -1;
        ASSERT_EQ(ApiServer->Slot24(mebibyte.c_str(), &status), S_OK);
    }
    auto eventSize = reinterpret_cast<int(WINAPI *)(int, char *, int)>(TestServerDll::get().proc("OvTestRecordEvent"));
    char first[17];
    EXPECT_EQ(TestServerDll::get().events().size(), 3u);
    EXPECT_GT(eventSize(0, first, sizeof first), int(mebibyte.size()));  // the oldest kept: a report
    EXPECT_STREQ(first, "IApiServer.24(\"m");
    // One event larger than all that is kept alone.
    const std::string huge(OVTEST_KEPT_EVENT_BYTES + 1, 'h');
    int32_t status = -1;
    ASSERT_EQ(ApiServer->Slot24(huge.c_str(), &status), S_OK);
    EXPECT_EQ(TestServerDll::get().events().size(), 1u);
    _putenv("OVTESTSRV_LOG=");
    EXPECT_EQ(ApiServer->Slot7(0, &status), S_OK);  // not in the transcript any more

    std::ifstream transcript(path, std::ios::binary);
    size_t lines = 0, sevens = 0, reports = 0;
    for (std::string line; std::getline(transcript, line); ++lines) {
        sevens += line.compare(0, 13, "IApiServer.7(") == 0;
        reports += line.compare(0, 14, "IApiServer.24(") == 0;
    }
    transcript.close();
    EXPECT_EQ(sevens, size_t(total));
    EXPECT_EQ(reports, 6u);
    EXPECT_EQ(lines, size_t(total) + 6);
    DeleteFileA(path.c_str());
}

TEST_F(TestServerAnswers, TheCAndCppFormsReachTheSameSlots) {
    answer(Answer(1, 164, S_OK, 0));
    EXPECT_EQ(c_call_last_slots(ApiServer, ApiServer2, ApiServer3), S_OK);
    const auto calls = control().calls();
    ASSERT_EQ(calls.size(), 4u);
    // Interface, slot and number of inputs, in the order the C function makes its calls. Only the
    // first slot has an answer set here; the others use the reset one.
    const int expected[4][3] = {{1, 164, 5}, {2, 14, 1}, {3, 3, 2}, {1, 78, 2}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(calls[i].iface, expected[i][0]);
        EXPECT_EQ(calls[i].slot, expected[i][1]);
        EXPECT_EQ(calls[i].inputCount, expected[i][2]);
    }
    EXPECT_EQ(calls[0].inputs[4], 5u);
}

TEST_F(TestServerAnswers, RefusesSlotsThatDoNotExistAndResetsAnswers) {
    // One past the last slot of each interface: 164, 14 and 3. Slot 2 is refused too, as the first
    // three belong to IUnknown. setAnswer is called directly because the fixture's answer() would
    // fail the test on a refusal.
    OvTestAnswer a = Answer(1, 165, S_OK, 0);
    EXPECT_EQ(control().setAnswer(&a), -1);
    a = Answer(2, 15, S_OK, 0);
    EXPECT_EQ(control().setAnswer(&a), -1);
    a = Answer(3, 4, S_OK, 0);
    EXPECT_EQ(control().setAnswer(&a), -1);
    a = Answer(1, 2, S_OK, 0);
    EXPECT_EQ(control().setAnswer(&a), -1);
    answer(Answer(1, 7, E_FAIL, 3));
    control().resetAnswers();
    int32_t status = -1;
    // Without the reset this would return E_FAIL and status 3.
    EXPECT_EQ(ApiServer->Slot7(1, &status), S_OK);
    EXPECT_EQ(status, 0);
}

TEST_F(TestServerAnswers, OffersTheInterfacesItIsToldTo) {
    typedef void(WINAPI * SetOfferedFn)(int);
    auto setOffered = reinterpret_cast<SetOfferedFn>(TestServerDll::get().proc("OvTestSetOffered"));
    ASSERT_NE(setOffered, nullptr);
    setOffered(1 | 4);  // IApiServer and IApiServer3
    IApiServer *server = ConnectServer(nullptr, &CLSID_OvTestServer);
    // All bits on again, before any assertion can leave the test, so later connections get every
    // interface. The object just made keeps the narrower offer, as the next queries show.
    setOffered(-1);
    ASSERT_NE(server, nullptr);
    void *out = nullptr;
    EXPECT_EQ(server->QueryInterface(IID_IApiServer2, &out), E_NOINTERFACE);
    EXPECT_EQ(server->QueryInterface(IID_IApiServer3, &out), S_OK);
    // A successful query adds a reference, which must be dropped along with the object's own, or
    // TearDown finds a live object.
    static_cast<IUnknown *>(out)->Release();
    EXPECT_EQ(server->QueryInterface(IID_IApiServerExt1, &out), E_NOINTERFACE);
    server->Release();
    // A second object, connected after the mask was restored, offers IApiServer2 again.
    server = ConnectServer(nullptr, &CLSID_OvTestServer);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(server->QueryInterface(IID_IApiServer2, &out), S_OK);
    static_cast<IUnknown *>(out)->Release();
    server->Release();
}

}  // namespace
