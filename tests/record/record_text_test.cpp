// The recording's texts on their own: the secrets file, secrets hidden in quoted texts only, a server
// call's expect line with every kind of output as received, read back by the scenario reader to the same
// values, and the sink's returns lines.
#define ORVANE_API_NO_WINDOWS_H 1
#include "session/record_text.h"

#include "orvane/api.h"
#include "scenario/scenario.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Secrets in every recorded text of an expect line (inputs, string and record outputs), the longest value
// first where two begin; numbers, names and escapes are no texts.
TEST(RecordSecrets, EveryRecordedTextHoldsPlaceholdersOnly) {
    const ovscenario::Secrets secrets = {{"USER", "alice"}, {"LONG", "alice smith"}, {"Q", "a\"b\x01"}, {"NUM", "42"},
                                         {"ESC", "x0A"}};
    int32_t status = 0;
    char report[] = "hello alice smith, alice; x a\"b\x01 y\n";
    const uintptr_t text[] = {reinterpret_cast<uintptr_t>(report), reinterpret_cast<uintptr_t>(&status)};
    EXPECT_EQ(ovrecord::ExpectLine(*ovmethods::Find(1, 24), text, 0, &secrets),
              "expect IApiServer.24(\"hello ${LONG}, ${USER}; x ${Q} y\\x0A\") hr=S_OK status=0");

    char a42[] = "42", lf[] = "\n", x0a[] = "x0A";
    char *items[] = {a42, lf, x0a};
    const StringList list = {3, items};
    const uintptr_t words[] = {reinterpret_cast<uintptr_t>(&list)};
    EXPECT_EQ(ovrecord::ExpectLine(*ovmethods::Find(1, 43), words, 0, &secrets),
              "expect IApiServer.43() hr=S_OK out1=StringList[\"${NUM}\" \"\\x0A\" \"${ESC}\"]");
    int32_t value = 42;
    const uintptr_t numbers[] = {42, 2, reinterpret_cast<uintptr_t>(&status), reinterpret_cast<uintptr_t>(&value)};
    EXPECT_EQ(ovrecord::ExpectLine(*ovmethods::Find(1, 9), numbers, 0, &secrets),
              "expect IApiServer.9(42,2) hr=S_OK status=0 value=42");

    EXPECT_TRUE(ovrecord::HoldsSecret("the bytes of alice", secrets));
    EXPECT_TRUE(ovrecord::HoldsSecret(std::string("\0""42", 3), secrets));
    EXPECT_FALSE(ovrecord::HoldsSecret("nothing here", secrets));
    EXPECT_FALSE(ovrecord::HoldsSecret("alic", secrets));
}

// Parameters as words for a call of `method`: the inputs from `inputs` in order, the status and the
// value from `status` and `value`, each output from `outputs` in order.
std::vector<uintptr_t> wordsFor(const ovmethods::Method &m, std::vector<uintptr_t> inputs, int32_t *status, int32_t *value,
                                std::vector<const void *> outputs) {
    std::vector<uintptr_t> words;
    size_t in = 0, out = 0;
    for (int i = 0; i < m.count(); ++i) {
        const ovmethods::Param k = m.param(i);
        if (k == ovmethods::kStatus)
            words.push_back(reinterpret_cast<uintptr_t>(status));
        else if (k == ovmethods::kValue)
            words.push_back(reinterpret_cast<uintptr_t>(value));
        else if (ovmethods::IsInput(k))
            words.push_back(inputs[in++]);
        else
            words.push_back(reinterpret_cast<uintptr_t>(outputs[out++]));
    }
    return words;
}

// The expect line read back by the scenario reader (below a sink call) and written again the same; and
// its answer fields as an answer line of the same method, likewise.
void expectReadsBack(const std::string &line) {
    ovscenario::Scenario scenario;
    const auto wrong = ovscenario::Parse("command 1\n" + line + "\n", scenario);
    ASSERT_TRUE(wrong.empty()) << line << ": " << wrong[0].message;
    ASSERT_EQ(scenario.steps.size(), 1u);
    ASSERT_EQ(scenario.steps[0].expectations.size(), 1u);
    EXPECT_EQ(ovscenario::ExpectationText(scenario.steps[0].expectations[0]), line);

    const size_t open = line.find('('), close = line.find(')');
    ASSERT_NE(close, std::string::npos) << line;
    const std::string answer = "answer " + line.substr(7, open - 7) + line.substr(close + 1);
    ovscenario::Scenario read;
    const auto problems = ovscenario::Parse(answer + "\n", read);
    ASSERT_TRUE(problems.empty()) << answer << ": " << problems[0].message;
    ASSERT_EQ(read.steps.size(), 1u);
    EXPECT_EQ(ovscenario::StepText(read.steps[0]), answer);
}

TEST(RecordExpect, EveryOutputKindAsReceivedAndReadBack) {
    using ovmethods::Find;
    int32_t status = 0, value = 0;
    WordQuad quads[2] = {{{1, 2, 3, 4}}, {{-1, 0, 0, -1}}};
    const QuadList quadList = {2, quads};
    const QuadList noItems = {3, nullptr};
    char text[] = "Hello\tthere \"x\"";
    char *string = text;
    char *nullString = nullptr;
    Block24 block = {{1, 2, 3, 4, 5, 6}};
    TypedVal typedBlock = {};
    typedBlock.type = 19;
    typedBlock.value.block = &block;
    TypedVal typedNull = {};
    typedNull.type = 19;
    TypedVal typedText = {};
    typedText.type = 3;
    typedText.value.text = text;
    TypedVal typedWord = {};
    typedWord.type = 1;
    typedWord.value.word[0] = -7;
    typedWord.value.word[1] = 99;  // not part of code 1's value
    TypedVal typedRaw = {};
    typedRaw.type = 11;
    for (int i = 0; i < 4; ++i) typedRaw.value.word[i] = i + 1;
    char name[] = "n";
    PropVal named = {0, name, {}};
    named.value.type = 1;
    named.value.value.word[0] = 5;
    PropVal numbered = {2, nullptr, {}};
    numbered.value.type = 9;
    numbered.value.value.pair = {{5, 6}};
    char t[] = "t";
    TaggedItem tagged[2] = {{1, Q_TAG_TEXT, {}}, {2, 0, {}}};
    tagged[0].data.text = t;
    tagged[1].data.value = 9;
    const TaggedItemList taggedList = {2, tagged};
    char x[] = "x", l[] = "l";
    char *xs[] = {x, nullptr};
    LabelRec label = {l, {2, xs}, -2};
    const LabelRecList labels = {1, &label};
    unsigned char bytes[] = {0, 13, 255};
    const ByteList byteList = {3, bytes};

    static const uint32_t kOk = 0, kFail = 0x80004005, kOther = 0x80001234;
    struct Case {
        int slot;
        std::vector<uintptr_t> inputs;
        int32_t status;
        int32_t value;
        const void *output;
        uint32_t hr;
        const char *line;
    };
    const Case cases[] = {
        {41, {2}, 0, 0, &quadList, kOk, "expect IApiServer.41(2) hr=S_OK status=0 out1=QuadList[{1 2 3 4} {-1 0 0 -1}]"},
        {41, {uintptr_t(-5)}, 0, 0, &noItems, kOk, "expect IApiServer.41(-5) hr=S_OK status=0 out1=null"},
        {41, {2}, 3, 0, &quadList, kOk, "expect IApiServer.41(2) hr=S_OK status=3 out1=QuadList[{1 2 3 4} {-1 0 0 -1}]"},
        {41, {2}, -1, 0, &quadList, kFail, "expect IApiServer.41(2) hr=E_FAIL status=-1"},
        {41, {2}, -1, 0, &quadList, kOther, "expect IApiServer.41(2) hr=0x80001234 status=-1"},
        {44, {5}, 0, 0, &string, kOk, "expect IApiServer.44(5) hr=S_OK status=0 out1=\"Hello\\x09there \\\"x\\\"\""},
        {44, {5}, 0, 0, &nullString, kOk, "expect IApiServer.44(5) hr=S_OK status=0 out1=null"},
        {79, {1, 2, 3}, 0, 0, &typedBlock, kOk, "expect IApiServer.79(1,2,3) hr=S_OK status=0 out1=TypedVal{19 1 2 3 4 5 6}"},
        {79, {1, 2, 3}, 0, 0, &typedNull, kOk, "expect IApiServer.79(1,2,3) hr=S_OK status=0 out1=TypedVal{19 null}"},
        {79, {1, 2, 3}, 0, 0, &typedText, kOk,
         "expect IApiServer.79(1,2,3) hr=S_OK status=0 out1=TypedVal{3 \"Hello\\x09there \\\"x\\\"\"}"},
        {79, {1, 2, 3}, 0, 0, &typedWord, kOk, "expect IApiServer.79(1,2,3) hr=S_OK status=0 out1=TypedVal{1 -7}"},
        {79, {1, 2, 3}, 0, 0, &typedRaw, kOk, "expect IApiServer.79(1,2,3) hr=S_OK status=0 out1=TypedVal{11 1 2 3 4}"},
        {81, {1, 2, 3}, 0, 0, &named, kOk, "expect IApiServer.81(1,2,3) hr=S_OK status=0 out1=PropVal{0 \"n\" 1 5}"},
        {81, {1, 2, 3}, 0, 0, &numbered, kOk, "expect IApiServer.81(1,2,3) hr=S_OK status=0 out1=PropVal{2 9 5 6}"},
        {109, {1, 2, 3}, 0, 0, &taggedList, kOk,
         "expect IApiServer.109(1,2,3) hr=S_OK status=0 out1=TaggedItemList[{1 1 \"t\"} {2 0 9}]"},
        {118, {1, 2, 3}, 0, 0, &labels, kOk,
         "expect IApiServer.118(1,2,3) hr=S_OK status=0 out1=LabelRecList[{\"l\" [\"x\" null] -2}]"},
        {107, {1, 2, 3}, 0, 0, &byteList, kOk, "expect IApiServer.107(1,2,3) hr=S_OK status=0 out1=ByteList[0 13 255]"},
    };
    for (const Case &c : cases) {
        const ovmethods::Method &m = *Find(1, c.slot);
        status = c.status;
        value = c.value;
        const auto words = wordsFor(m, c.inputs, &status, &value, {c.output});
        const std::string line = ovrecord::ExpectLine(m, words.data(), c.hr);
        EXPECT_EQ(line, c.line);
        expectReadsBack(line);
    }
}

TEST(RecordExpect, InputsAsTheTranscriptWritesThem) {
    int32_t status = 0, result = 1590;
    char report[] = "report\n";
    const ovmethods::Method &slot24 = *ovmethods::Find(1, 24);
    const uintptr_t text[] = {reinterpret_cast<uintptr_t>(report), reinterpret_cast<uintptr_t>(&status)};
    EXPECT_EQ(ovrecord::ExpectLine(slot24, text, 0), "expect IApiServer.24(\"report\\x0A\") hr=S_OK status=0");
    const uintptr_t none[] = {0, reinterpret_cast<uintptr_t>(&status)};
    EXPECT_EQ(ovrecord::ExpectLine(slot24, none, 0), "expect IApiServer.24(null) hr=S_OK status=0");

    const ovmethods::Method &slot159 = *ovmethods::Find(1, 159);
    const uintptr_t held[] = {7, reinterpret_cast<uintptr_t>(&result)};
    EXPECT_EQ(ovrecord::ExpectLine(slot159, held, 0), "expect IApiServer.159(7,addr) hr=S_OK value=1590");
    const uintptr_t nowhere[] = {7, 0};
    EXPECT_EQ(ovrecord::ExpectLine(slot159, nowhere, 0), "expect IApiServer.159(7,null) hr=S_OK");

    const ovmethods::Method &registration = *ovmethods::Find(1, 3);
    const uintptr_t sink[] = {0x1000, 0x6000000, 0};
    EXPECT_EQ(ovrecord::ExpectLine(registration, sink, 0), "expect IApiServer.3(addr,100663296,null) hr=S_OK");

    const ovmethods::Method &none43 = *ovmethods::Find(1, 43);
    StringList names = {0, nullptr};
    const uintptr_t list[] = {reinterpret_cast<uintptr_t>(&names)};
    EXPECT_EQ(ovrecord::ExpectLine(none43, list, 0), "expect IApiServer.43() hr=S_OK out1=null");
    for (const char *line : {"expect IApiServer.24(null) hr=S_OK status=0", "expect IApiServer.159(7,addr) hr=S_OK value=1590",
                             "expect IApiServer.43() hr=S_OK out1=null"})
        expectReadsBack(line);
}

TEST(RecordReturns, ResultByNameAndTheResourceBytes) {
    unsigned char bytes[] = {0, 13, 255};
    const ByteList some = {3, bytes}, empty = {0, bytes}, none = {0, nullptr};
    const ovscenario::Value someValue = ovrecord::ValueOf(ovmethods::kByteList, &some);
    const ovscenario::Value emptyValue = ovrecord::ValueOf(ovmethods::kByteList, &empty);
    const ovscenario::Value noneValue = ovrecord::ValueOf(ovmethods::kByteList, &none);
    EXPECT_EQ(ovrecord::ReturnsLine(0, &someValue), "returns S_OK ByteList[0 13 255]");
    EXPECT_EQ(ovrecord::ReturnsLine(0, &emptyValue), "returns S_OK ByteList[]");
    EXPECT_EQ(ovrecord::ReturnsLine(0, &noneValue), "returns S_OK null");
    EXPECT_EQ(ovrecord::ReturnsLine(0x80004005, nullptr), "returns E_FAIL");
    EXPECT_EQ(ovrecord::ReturnsLine(0x80001234, nullptr), "returns 0x80001234");
    // Each read back below a resource call and written again the same.
    for (const std::string line : {"returns S_OK ByteList[0 13 255]", "returns S_OK ByteList[]", "returns S_OK null",
                                   "returns E_FAIL", "returns 0x80001234"}) {
        ovscenario::Scenario read;
        const auto wrong = ovscenario::Parse("resource 10 \"X\"\n" + line + "\n", read);
        ASSERT_TRUE(wrong.empty()) << line << ": " << wrong[0].message;
        ASSERT_EQ(read.steps.at(0).expectations.size(), 1u);
        EXPECT_EQ(ovscenario::ExpectationText(read.steps[0].expectations[0]), line);
    }
}

}  // namespace
