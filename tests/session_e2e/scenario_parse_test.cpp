// The scenario reader on its own: good lines and the steps they give, written back as lines; every kind
// of malformed line with its "FILE:LINE: message"; whole files; expect and returns lines, their scopes,
// placeholders and secrets files, and expectations written from structured data.
#include "scenario/scenario.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ovscenario::Call;
using ovscenario::Expectation;
using ovscenario::ExpectationText;
using ovscenario::Input;
using ovscenario::Parse;
using ovscenario::Problem;
using ovscenario::Scenario;
using ovscenario::Step;
using ovscenario::StepLines;
using ovscenario::StepText;

// Feeds scenario text to Parse and checks both the problems it returns and the steps it leaves in
// the Scenario. Accepted lines go through StepText and are parsed again, so reading and writing
// check each other. Rejected lines go through problemsOf, which formats each Problem under the
// fixed name t.scn and expects an empty step list as soon as there is one problem. Every Parse
// call gets a fresh Scenario, so nothing carries over between cases. The last test builds its
// lines from the ovmethods table instead of a fixed list, so it follows the table when methods are
// added.
std::vector<std::string> problemsOf(const std::string &text) {
    Scenario s;
    std::vector<std::string> out;
    for (const Problem &p : Parse(text, s)) out.push_back(ovscenario::ProblemText("t.scn", p));
    // One bad line discards the good ones as well, so a caller can't run half a scenario by
    // accident. This has to be EXPECT: the ASSERT macros leave with a plain return, which doesn't
    // compile in a function that returns a vector.
    if (!out.empty()) {
        EXPECT_TRUE(s.steps.empty());
    }
    return out;
}

TEST(ScenarioParse, GoodLinesAndHowTheyAreWrittenBack) {
    static const struct {
        const char *line;
        const char *written;  // StepText of the one step
    } cases[] = {
        {"answer IApiServer.41 out1=QuadList[{1 2 3 4}]", "answer IApiServer.41 out1=QuadList[{1 2 3 4}]"},
        {"answer Q_Api1Slot41 out=[{1, 2, 3, 4}, {5,6,7,8}]", "answer IApiServer.41 out1=QuadList[{1 2 3 4} {5 6 7 8}]"},
        {"answer IApiServer.41 out1=[]", "answer IApiServer.41 out1=QuadList[]"},
        {"answer IApiServer.41 out1=null status=0", "answer IApiServer.41 status=0 out1=null"},
        {"answer IApiServer.7 hr=E_FAIL status=leave", "answer IApiServer.7 hr=E_FAIL status=leave"},
        {"answer IApiServer.7 hr=0x8001010A", "answer IApiServer.7 hr=RPC_E_SERVERCALL_RETRYLATER"},
        {"answer IApiServer.7 hr=0x80001234 status=-5", "answer IApiServer.7 hr=0x80001234 status=-5"},
        {"answer IApiServer.7 hr=1", "answer IApiServer.7 hr=S_FALSE"},
        {"answer IApiServer.7 hr=-2147467259", "answer IApiServer.7 hr=E_FAIL"},
        {"answer IApiServer.9 value=0xFFFFFFFF status=-2147483648", "answer IApiServer.9 status=-2147483648 value=-1"},
        {"answer IApiServer.159 value=7", "answer IApiServer.159 value=7"},
        {"answer IApiServer.44 out1=\"a\\tb\\x1E\\\"\\\\\"", "answer IApiServer.44 out1=\"a\\x09b\\x1E\\\"\\\\\""},
        {"answer IApiServer.44 out=null", "answer IApiServer.44 out1=null"},
        {"answer IApiServer2.10 out4=[] out1=[\"a\" null] status=2",
         "answer IApiServer2.10 status=2 out1=StringList[\"a\" null] out4=StringList[]"},
        {"answer IApiServer2.4 out1={1 2 3 4} out2=[\"x\"]", "answer IApiServer2.4 out1=WordQuad{1 2 3 4} out2=StringList[\"x\"]"},
        {"answer IApiServer3.3 out1=PropVals[{1 1 2}]", "answer IApiServer3.3 out1=PropVals[{1 1 2}]"},
        {"answer IApiServer.40 out1=WordPair{640 480}", "answer IApiServer.40 out1=WordPair{640 480}"},
        {"answer IApiServer.115 out1={1 2 3}", "answer IApiServer.115 out1=WordTriple{1 2 3}"},
        {"answer IApiServer.120 out1={1 2 3 4 5 -6}", "answer IApiServer.120 out1=Block24{1 2 3 4 5 -6}"},
        {"answer IApiServer.79 out1=TypedVal{3 \"x\"}", "answer IApiServer.79 out1=TypedVal{3 \"x\"}"},
        {"answer IApiServer.79 out1={3}", "answer IApiServer.79 out1=TypedVal{3}"},
        {"answer IApiServer.79 out1={19 1 2 3 4 5 6}", "answer IApiServer.79 out1=TypedVal{19 1 2 3 4 5 6}"},
        {"answer IApiServer.79 out1={19 null}", "answer IApiServer.79 out1=TypedVal{19 null}"},
        {"answer IApiServer.79 out1={11 1 2}", "answer IApiServer.79 out1=TypedVal{11 1 2}"},
        {"answer IApiServer.79 out1={10 1 2 3 4}", "answer IApiServer.79 out1=TypedVal{10 1 2 3 4}"},
        {"answer IApiServer.79 out1={17 [{\"g\" 1 2 3 [\"a\"] [] null \"t\"}]}",
         "answer IApiServer.79 out1=TypedVal{17 [{\"g\" 1 2 3 [\"a\"] [] null \"t\"}]}"},
        {"answer IApiServer.81 out1={0 \"name\" 1 5}", "answer IApiServer.81 out1=PropVal{0 \"name\" 1 5}"},
        {"answer IApiServer.81 out1={4 null 6 [\"a\"]}", "answer IApiServer.81 out1=PropVal{4 null 6 [\"a\"]}"},
        {"answer IApiServer.83 out1=[{1 1 7} {2 3 \"t\"} {3 14 [1 2]}]",
         "answer IApiServer.83 out1=PropVals[{1 1 7} {2 3 \"t\"} {3 14 [1 2]}]"},
        {"answer IApiServer.87 out1=[1 -1 4294967295]", "answer IApiServer.87 out1=Word32List[1 -1 4294967295]"},
        {"answer IApiServer.103 out1=[{1 2}]", "answer IApiServer.103 out1=PairList[{1 2}]"},
        {"answer IApiServer.105 out1=[{1 2 \"t\" 4} {0 0 null 0}]",
         "answer IApiServer.105 out1=TextRecList[{1 2 \"t\" 4} {0 0 null 0}]"},
        {"answer IApiServer.107 out1=[0 255]", "answer IApiServer.107 out1=ByteList[0 255]"},
        {"answer IApiServer.109 out1=[{1 1 \"t\"} {2 0 9} {3 4}]",
         "answer IApiServer.109 out1=TaggedItemList[{1 1 \"t\"} {2 0 9} {3 4}]"},
        {"answer IApiServer.116 out1=[{\"g\" 1 2 3 [\"a\"] null null \"t\"}]",
         "answer IApiServer.116 out1=GroupRecList[{\"g\" 1 2 3 [\"a\"] null null \"t\"}]"},
        {"answer IApiServer.118 out1=[{\"l\" [\"x\"] -32768} {null null 65535}]",
         "answer IApiServer.118 out1=LabelRecList[{\"l\" [\"x\"] -32768} {null null 65535}]"},
        {"initialize 1", "initialize 1"},
        {"  command   -2   # a comment", "command -2"},
        {"command 4294967295", "command -1"},
        {"message 1 2 3", "message 1 2 3"},
        {"dialog 0x10, 2, 3", "dialog 16 2 3"},
        {"notify 75 0 \"a\\x1Eb\" 0", "notify 75 0 \"a\\x1Eb\" 0"},
        {"notify 12 1 null 2", "notify 12 1 null 2"},
        {"notify 75 0 \"# not a comment\" 0 # a comment", "notify 75 0 \"# not a comment\" 0"},
        // Control characters are written as \xHH, 0x7F too; the bytes above it as they are.
        {"notify 12 0 \"\x01\x7F\x80\xFF\" 0", "notify 12 0 \"\\x01\\x7F\x80\xFF\" 0"},
        {"notify 12 0 \"a\\x7Fb\\xE9\" 0", "notify 12 0 \"a\\x7Fb\xE9\" 0"},
        {"resource 0", "resource 0"},
        {"resource 10 \"SAMPLE\"", "resource 10 \"SAMPLE\""},
        {"resource 300 7", "resource 300 7"},
        {"resource 6 null", "resource 6"},
        {"quit", "quit"},
        {"release\r", "release"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        Scenario s;
        const auto problems = Parse(c.line, s);
        ASSERT_TRUE(problems.empty()) << problems[0].message;
        ASSERT_EQ(s.steps.size(), 1u);
        EXPECT_EQ(s.steps[0].line, 1);
        EXPECT_EQ(StepText(s.steps[0]), c.written);
        // What is written back reads back to the same step.
        Scenario again;
        ASSERT_TRUE(Parse(StepText(s.steps[0]), again).empty());
        ASSERT_EQ(again.steps.size(), 1u);
        EXPECT_EQ(StepText(again.steps[0]), c.written);
    }

    // All of them in one file, between empty lines, comments and CR LF ends, kept as lines: each step
    // read again is the step Parse read, on its line.
    std::string file = "# every good line\r\n\n";
    for (const auto &c : cases) file += std::string(c.line) + "\r\n\n";
    Scenario whole;
    ASSERT_TRUE(Parse(file, whole).empty());
    ASSERT_EQ(whole.steps.size(), sizeof cases / sizeof cases[0]);
    StepLines kept;
    kept.keep(file, whole);
    ASSERT_EQ(kept.size(), whole.steps.size());
    for (size_t i = 0; i < kept.size(); ++i) {
        const Step step = kept.at(i);
        EXPECT_EQ(step.line, static_cast<int>(3 + 2 * i));
        EXPECT_EQ(step.line, whole.steps[i].line);
        EXPECT_EQ(StepText(step), cases[i].written);
    }
}

// Looks at the parsed fields directly. A round trip through StepText alone would miss a value that
// is stored in the wrong place but written back from that same place.
TEST(ScenarioParse, WhatTheStepsHold) {
    Scenario s;
    // One text with four steps, so that the step order and the line numbers are checked along with
    // the fields. The doubled backslashes leave the escapes to the scenario reader; only the \n at
    // the end of each piece is a real line end.
    ASSERT_TRUE(Parse("answer Q_Api2Slot10 hr=RPC_E_SERVERCALL_RETRYLATER status=leave out3=[\"a\\x1E\"]\n"
                      "notify 75 -1 \"x\\ty\" 4294967295\n"
                      "resource 300 7\n"
                      "resource 10 \"N\"\n",
                      s)
                    .empty());
    // The checks below index steps 0 to 3, so the test has to stop here if the count differs.
    ASSERT_EQ(s.steps.size(), 4u);
    const auto &a = s.steps[0].answer;
    EXPECT_TRUE(s.steps[0].isAnswer);
    // The method was given as Q_Api2Slot10, and the two numbers in that name end up as iface 2 and
    // slot 10.
    EXPECT_EQ(a.iface, 2);
    EXPECT_EQ(a.slot, 10);
    // A separate flag records that hr was given, so the result code itself needs no reserved value
    // for "not given".
    EXPECT_TRUE(a.setResult);
    // The name in the scenario is resolved to its number while parsing. The u suffix keeps the
    // comparison unsigned, as the top bit of this code is set.
    EXPECT_EQ(a.result, 0x8001010Au);
    // The word leave is stored as a marker in the same field that otherwise holds the status
    // number.
    EXPECT_EQ(a.status, ovscenario::Answer::kLeave);
    // The line has no value= setting, and kUnset is how the answer shows that.
    EXPECT_EQ(a.value, ovscenario::Answer::kUnset);
    // Outputs are numbered from 1 in a scenario and from 0 in the array: out3 lands in outputs[2],
    // and out1, which wasn't given, leaves outputs[0] unset.
    EXPECT_FALSE(a.outputs[0].set);
    ASSERT_TRUE(a.outputs[2].set);
    ASSERT_EQ(a.outputs[2].value.items.size(), 1u);
    // Here \x1E is a C++ escape for one byte, while the scenario spelled it with a backslash, an x
    // and two digits. The reader has to turn those four characters into this single byte.
    EXPECT_EQ(a.outputs[2].value.items[0].text, "a\x1E");

    const auto &n = s.steps[1].call;
    EXPECT_FALSE(s.steps[1].isAnswer);
    EXPECT_EQ(s.steps[1].line, 2);
    EXPECT_EQ(n.call, Call::kNotify);
    EXPECT_EQ(n.args[0], 75);
    // Negative numbers keep their sign.
    EXPECT_EQ(n.args[1], -1);
    // The number after the text is args[2], since the text is held apart from the numeric
    // arguments. 4294967295 is accepted as a 32-bit pattern and read as signed, which gives -1.
    EXPECT_EQ(n.args[2], -1);
    // The null flag tells the word null from a text in quotes, so the bytes alone don't have to
    // carry that difference.
    EXPECT_FALSE(n.text.null);
    EXPECT_EQ(n.text.bytes, "x\ty");

    EXPECT_EQ(s.steps[2].call.call, Call::kGetResource);
    // A resource name is either a number or a text, and nameIsNumber says which of the two fields
    // to read: nameNumber for "resource 300 7", name for "resource 10 \"N\"".
    EXPECT_TRUE(s.steps[2].call.nameIsNumber);
    EXPECT_EQ(s.steps[2].call.nameNumber, 7);
    EXPECT_FALSE(s.steps[3].call.nameIsNumber);
    EXPECT_EQ(s.steps[3].call.name.bytes, "N");
}

// Each sink call as the transcript writes it, and the IApiClientSink slot of its method.
TEST(ScenarioParse, SinkCallsAsTheTranscriptWritesThem) {
    static const struct {
        const char *line;
        const char *written;  // CallText of the one step
        int slot;
    } cases[] = {
        {"initialize 1", "Initialize(1)", 3},
        {"quit", "Quit()", 4},
        {"command -2", "Command(-2)", 5},
        {"message 1 2 0x10", "Message(1,2,16)", 6},
        {"dialog 4 5 -6", "DialogEvent(4,5,-6)", 7},
        {"notify 75 0 \"a\\x1Eb\" 4294967295", "Notify(75,0,\"a\\x1Eb\",-1)", 8},
        {"notify 12 1 null 2", "Notify(12,1,null,2)", 8},
        {"notify 1 0 \"\\\\\\\"\\x01\" 0", "Notify(1,0,\"\\\\\\\"\\x01\",0)", 8},
        {"notify 1 0 \"\x7F\xE9\" 0", "Notify(1,0,\"\\x7F\xE9\",0)", 8},
        {"resource 0", "GetResource(0,null)", 9},
        {"resource 6 null", "GetResource(6,null)", 9},
        {"resource 10 \"SAMPLE\"", "GetResource(10,\"SAMPLE\")", 9},
        {"resource 300 7", "GetResource(300,7)", 9},
        {"release", "Release()", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        Scenario s;
        ASSERT_TRUE(Parse(c.line, s).empty());
        ASSERT_EQ(s.steps.size(), 1u);
        const ovscenario::SinkCall &call = s.steps[0].call;
        EXPECT_EQ(ovscenario::CallText(call), c.written);
        const ovscenario::SinkCallForm *form = ovscenario::FormOfSlot(c.slot);
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->call, call.call);
        EXPECT_EQ(&ovscenario::FormOf(call.call), form);
    }
    for (int slot : {0, 1, 10, -1}) EXPECT_EQ(ovscenario::FormOfSlot(slot), nullptr) << slot;
}

TEST(ScenarioParse, MalformedLines) {
    static const struct {
        const char *line;
        const char *problem;  // after "t.scn:1: "
    } cases[] = {
        // Keywords and sink calls.
        {"comand 1", "unknown keyword \"comand\" (answer, initialize, command, message, dialog, notify, resource, quit, release, expect, returns)"},
        {"Command 1", "unknown keyword \"Command\" (answer, initialize, command, message, dialog, notify, resource, quit, release, expect, returns)"},
        {"\"text\"", "a line begins with a keyword, found a text"},
        {"7", "a line begins with a keyword, found 7"},
        {"command", "command: expected a number, found the end of the line (usage: command NUMBER)"},
        {"command x", "command: expected a number, found \"x\" (usage: command NUMBER)"},
        {"command 1 2", "command: unexpected 2 after the call (usage: command NUMBER)"},
        {"quit now", "quit: unexpected \"now\" after the call (usage: quit)"},
        {"message 1 2", "message: expected a number, found the end of the line (usage: message A B C)"},
        {"dialog 1 2 \"3\"", "dialog: expected a number, found a text (usage: dialog A B C)"},
        {"notify 75 0 text 0", "notify: expected a text in double quotes or null, found \"text\" (usage: notify NUMBER VALUE TEXT EXTRA)"},
        {"notify 75 0 \"t\"", "notify: expected a number, found the end of the line (usage: notify NUMBER VALUE TEXT EXTRA)"},
        {"resource", "resource: expected a number, found the end of the line (usage: resource TYPE [NAME])"},
        {"resource 10 70000", "resource: an integer name is between 1 and 65535, found 70000 (usage: resource TYPE [NAME])"},
        {"resource 10 0", "resource: an integer name is between 1 and 65535, found 0 (usage: resource TYPE [NAME])"},
        {"resource 10 {1}", "resource: expected a text in double quotes or null, found '{' (usage: resource TYPE [NAME])"},
        // Words, numbers and texts.
        {"notify 75 0 \"open 0", "a text is not closed (a \" is missing)"},
        {"notify 75 0 \"open\\", "a text is not closed (a \" is missing)"},
        {"notify 75 0 \"a\\q\" 0", "unknown escape \"\\q\" (use \\\\ \\\" \\n \\r \\t or \\xHH)"},
        {"notify 75 0 \"a\\x0\" 0", "\\x takes two hexadecimal digits"},
        {"notify 75 0 \"a\\xG0\" 0", "\\x takes two hexadecimal digits"},
        {"notify 75 0 \"a\\x00\" 0", "a text cannot hold \\x00"},
        {"command 4294967296", "number out of range (32 bits): \"4294967296\""},
        {"command -2147483649", "number out of range (32 bits): \"-2147483649\""},
        {"command 99999999999999999999999", "number out of range (32 bits): \"99999999999999999999999\""},
        {"command 12ab", "bad number \"12ab\""},
        {"command 0x", "bad number \"0x\""},
        {"command 1.5", "bad number \"1.5\""},
        {"command 1 @", "unexpected '@'"},
        {"command \x01", "unexpected byte 0x01"},
        // Answers: the method and its settings.
        {"answer", "answer: expected a method (IApiServer.41 or Q_Api1Slot41), found the end of the line"},
        {"answer 41", "answer: expected a method (IApiServer.41 or Q_Api1Slot41), found 41"},
        {"answer IApiServer4.3", "unknown interface \"IApiServer4\" (IApiServer, IApiServer2 or IApiServer3, as in IApiServer.41 or Q_Api1Slot41)"},
        {"answer Q_Api4Slot3", "unknown interface \"Q_Api4Slot3\" (IApiServer, IApiServer2 or IApiServer3, as in IApiServer.41 or Q_Api1Slot41)"},
        {"answer IApiServer", "the slot is missing: IApiServer.SLOT"},
        {"answer IApiServer.", "bad slot \"\" of IApiServer"},
        {"answer IApiServer.4x", "bad slot \"4x\" of IApiServer"},
        {"answer IApiServer.2", "IApiServer has no slot 2 (its slots are 3 to 164)"},
        {"answer IApiServer.165", "IApiServer has no slot 165 (its slots are 3 to 164)"},
        {"answer Q_Api2Slot15", "IApiServer2 has no slot 15 (its slots are 3 to 14)"},
        {"answer IApiServer3.4", "IApiServer3 has no slot 4 (its slots are 3)"},
        {"answer IApiServer.41 hr=E_NOPE",
         "unknown result code \"E_NOPE\" (a number such as 0x80004005, or a name such as S_OK, E_FAIL, RPC_E_SERVERCALL_RETRYLATER)"},
        {"answer IApiServer.41 hr=\"E_FAIL\"", "hr: expected a result code, found a text"},
        {"answer IApiServer.41 hr", "expected a setting (hr=, status=, value=, out1= ...), found \"hr\""},
        {"answer IApiServer.41 [1]", "expected a setting (hr=, status=, value=, out1= ...), found '['"},
        {"answer IApiServer.41 stat=1", "unknown setting \"stat\" (hr, status, value, out or out1 to out4)"},
        {"answer IApiServer.41 out5=[]", "unknown setting \"out5\" (hr, status, value, out or out1 to out4)"},
        {"answer IApiServer.41 hr=S_OK hr=E_FAIL", "\"hr\" is given twice"},
        {"answer IApiServer.41 status=1 status=2", "\"status\" is given twice"},
        {"answer IApiServer.41 status=keep", "status: expected a number or leave, found \"keep\""},
        {"answer IApiServer.4 status=1", "IApiServer.4 has no status"},
        {"answer IApiServer.7 value=1", "IApiServer.7 has no value"},
        {"answer IApiServer.7 out1=\"x\"", "IApiServer.7 has no string or record output"},
        {"answer IApiServer.41 out2=[]", "IApiServer.41 has 1 output (QuadList), not 2"},
        {"answer IApiServer2.4 out3=[]", "IApiServer2.4 has 2 outputs (WordQuad, StringList), not 3"},
        {"answer IApiServer.41 out1=[] out=[]", "output 1 is given twice"},
        // Answers: values against the kinds of the outputs.
        {"answer IApiServer.41 out1=StringList[]", "output 1 of IApiServer.41 is a QuadList, not a StringList"},
        {"answer IApiServer.41 out1=[{1 2 3}]", "output 1 (QuadList): item 1: expected {4 numbers}, found {...} of 3"},
        {"answer IApiServer.41 out1=[{1 2 3 \"4\"}]", "output 1 (QuadList): item 1: word 4: expected a number, found a text"},
        {"answer IApiServer.41 out1={1 2 3 4}", "output 1 (QuadList): a QuadList is written [...] or null, found {...} of 4"},
        {"answer IApiServer.41 out1=[{1 2 3 4}", "output 1 (QuadList): a '[' is not closed"},
        {"answer IApiServer.41 out1=[foo]", "output 1 (QuadList): expected a value, found \"foo\""},
        {"answer IApiServer.41 out1=", "output 1 (QuadList): expected a value, found the end of the line"},
        {"answer IApiServer.41 out1=]", "output 1 (QuadList): expected a value, found ']'"},
        {"answer IApiServer.41 out1=[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]", "output 1 (QuadList): values nested more than 16 deep"},
        {"answer IApiServer.40 out1={1}", "output 1 (WordPair): expected {2 numbers}, found {...} of 1"},
        {"answer IApiServer.120 out1=[1 2 3 4 5 6]", "output 1 (Block24): expected {6 numbers}, found [...] of 6"},
        {"answer IApiServer.107 out1=[256]", "output 1 (ByteList): item 1: the number 256 is not between 0 and 255"},
        {"answer IApiServer.107 out1=[-1]", "output 1 (ByteList): item 1: the number -1 is not between 0 and 255"},
        {"answer IApiServer.44 out1=5", "output 1 (string): expected a text or null, found the number 5"},
        {"answer IApiServer.43 out1=[\"a\" 5]", "output 1 (StringList): item 2: expected a text or null, found the number 5"},
        {"answer IApiServer.79 out1={}", "output 1 (TypedVal): expected {CODE value...}, found {...} of 0"},
        {"answer IApiServer.79 out1={\"3\"}", "output 1 (TypedVal): type code: expected a number, found a text"},
        {"answer IApiServer.79 out1={3 \"a\" \"b\"}", "output 1 (TypedVal): type code 3 takes one text after the code, found 2 values"},
        {"answer IApiServer.79 out1={3 7}", "output 1 (TypedVal): type code 3: expected a text or null, found the number 7"},
        {"answer IApiServer.79 out1={1 \"x\"}", "output 1 (TypedVal): type code 1: expected a number, found a text"},
        {"answer IApiServer.79 out1={9 1}", "output 1 (TypedVal): type code 9 takes 2 numbers after the code, found 1 value"},
        {"answer IApiServer.79 out1={11 1 2 3 4 5}",
         "output 1 (TypedVal): type code 11 takes up to 4 numbers after the code, found 5 values"},
        {"answer IApiServer.79 out1={19 1 2}", "output 1 (TypedVal): type code 19 takes 6 numbers after the code, found 2 values"},
        {"answer IApiServer.79 out1={5 {1 2}}", "output 1 (TypedVal): type code 5: a Word32List is written [...] or null, found {...} of 2"},
        {"answer IApiServer.79 out1={14 [300]}", "output 1 (TypedVal): type code 14: item 1: the number 300 is not between 0 and 255"},
        {"answer IApiServer.81 out1={2 \"name\" 1 5}", "output 1 (PropVal): only property number 0 has a name"},
        {"answer IApiServer.81 out1={0 \"name\"}", "output 1 (PropVal): expected {NUMBER [NAME] CODE value...}: the type code is missing"},
        {"answer IApiServer.81 out1={5}", "output 1 (PropVal): expected {NUMBER [NAME] CODE value...}, found {...} of 1"},
        {"answer IApiServer.83 out1=[{1 [2]}]", "output 1 (PropVals): item 1: type code: expected a number, found [...] of 1"},
        {"answer IApiServer.105 out1=[{1 2 3 4}]", "output 1 (TextRecList): item 1: expected a text or null, found the number 3"},
        {"answer IApiServer.109 out1=[{1 1 5}]", "output 1 (TaggedItemList): item 1: expected a text or null, found the number 5"},
        {"answer IApiServer.109 out1=[{1 2 \"t\"}]", "output 1 (TaggedItemList): item 1: expected a number, found a text"},
        {"answer IApiServer.109 out1=[{1}]", "output 1 (TaggedItemList): item 1: expected {NUMBER TAG [DATA]}, found {...} of 1"},
        {"answer IApiServer.116 out1=[{\"g\" 1 2 3}]",
         "output 1 (GroupRecList): item 1: expected {TEXT NUMBER NUMBER NUMBER [TEXTS] [TEXTS] TEXT TEXT}, found {...} of 4"},
        {"answer IApiServer.118 out1=[{\"l\" [] 65536}]",
         "output 1 (LabelRecList): item 1: the number 65536 is not between -32768 and 65535"},
        {"answer IApiServer.118 out1=[{\"l\" [1] 0}]", "output 1 (LabelRecList): item 1: item 1: expected a text or null, found the number 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        const auto problems = problemsOf(c.line);
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0], std::string("t.scn:1: ") + c.problem);
    }
}

TEST(ScenarioParse, WholeFiles) {
    static const struct {
        std::string text;
        std::vector<std::string> problems;
        size_t steps;
    } cases[] = {
        {"", {}, 0},
        {"\n\n   \n# only a comment\n\t# and another\n", {}, 0},
        {"command 1\r\n\r\ncommand 2", {}, 2},  // CR LF lines, no line end at the end
        {"initialize 0\ncommand 1\nanswer IApiServer.7 status=2\ncommand 1\nquit\nrelease\n", {}, 6},
        {"command 1\r\n\r\n# c\nbad\n",
         {"t.scn:4: unknown keyword \"bad\" (answer, initialize, command, message, dialog, notify, resource, quit, release, expect, returns)"}, 0},
        // Every problem is reported, in line order, and no step is kept.
        {"x\ncommand 1\nanswer IApiServer.2\n",
         {"t.scn:1: unknown keyword \"x\" (answer, initialize, command, message, dialog, notify, resource, quit, release, expect, returns)",
          "t.scn:3: IApiServer has no slot 2 (its slots are 3 to 164)"},
         0},
        // Nothing follows the release.
        {"release\ncommand 1\n# fine\nanswer IApiServer.7 status=1\n",
         {"t.scn:2: \"command\" after the release on line 1: the session has ended there",
          "t.scn:4: \"answer\" after the release on line 1: the session has ended there"},
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        Scenario s;
        std::vector<std::string> got;
        for (const Problem &p : Parse(c.text, s)) got.push_back(ovscenario::ProblemText("t.scn", p));
        EXPECT_EQ(got, c.problems);
        EXPECT_EQ(s.steps.size(), c.steps);
    }
    // A NUL byte inside the text (as a file may hold one).
    EXPECT_EQ(problemsOf(std::string("command 1\ncommand\0 2\n", 20)),
              std::vector<std::string>{"t.scn:2: a line holds a NUL byte"});
}

// Every string and record output of every method of the table takes a value of its kind and null.
TEST(ScenarioParse, EveryOutputOfTheMethodTable) {
    // One small valid value for each kind of output, written without the kind name, so the reader
    // must take the kind from the method table.
    static const struct {
        ovmethods::Param kind;
        const char *value;
    } examples[] = {
        {ovmethods::kString, "\"t\""},
        {ovmethods::kWordPair, "{1 2}"},
        {ovmethods::kWordTriple, "{1 2 3}"},
        {ovmethods::kWordQuad, "{1 2 3 4}"},
        {ovmethods::kBlock24, "{1 2 3 4 5 6}"},
        {ovmethods::kStringList, "[\"a\" null]"},
        {ovmethods::kWord32List, "[1 2]"},
        {ovmethods::kPairList, "[{1 2}]"},
        {ovmethods::kByteList, "[1 2]"},
        {ovmethods::kQuadList, "[{1 2 3 4}]"},
        {ovmethods::kTextRecList, "[{1 2 \"t\" 3}]"},
        {ovmethods::kLabelRecList, "[{\"t\" [\"a\"] 1}]"},
        {ovmethods::kGroupRecList, "[{\"g\" 1 2 3 [] [] \"a\" \"b\"}]"},
        {ovmethods::kTaggedItemList, "[{1 1 \"t\"}]"},
        {ovmethods::kPropVals, "[{1 1 2}]"},
        {ovmethods::kTypedVal, "{3 \"t\"}"},
        {ovmethods::kPropVal, "{1 1 2}"},
    };
    // Counts the outputs over all methods for the check at the end, while n below starts again for
    // each method.
    int outputs = 0;
    for (const ovmethods::Method &m : ovmethods::kMethods) {
        int n = 0;
        for (int i = 0; i < m.count(); ++i) {
            const ovmethods::Param kind = m.param(i);
            // Other parameters are passed over without taking a number. That is why outN counts
            // only strings and records: IApiServer2.4 has a WordQuad as out1 and a StringList as
            // out2, wherever they stand among its parameters.
            if (kind != ovmethods::kString && !ovmethods::IsRecord(kind)) continue;
            // Raised before use, so the first output is 1, as in a scenario line.
            ++n;
            ++outputs;
            const char *value = nullptr;
            // No early exit is needed, as each kind is listed once in the examples.
            for (const auto &e : examples)
                if (e.kind == kind) value = e.value;
            // A kind that is new to the method table fails here with the method that uses it,
            // until an example is added above. The test must stop, because a null pointer can't be
            // made into a std::string below.
            ASSERT_NE(value, nullptr) << "no example for an output of " << m.iface << "." << m.slot;
            const std::string method = std::string(ovmethods::kInterfaceNames[m.iface]) + "." + std::to_string(m.slot);
            // null is tried for each output next to the example, as lists, records and strings all
            // accept it.
            for (const std::string &v : {std::string(value), std::string("null")}) {
                const std::string line = "answer " + method + " out" + std::to_string(n) + "=" + v;
                SCOPED_TRACE(line);
                Scenario s;
                EXPECT_TRUE(Parse(line, s).empty());
                ASSERT_EQ(s.steps.size(), 1u);
                // An output given as null still counts as set, which keeps "answer with null"
                // apart from "output not mentioned". The index is n - 1 because outputs are stored
                // from 0.
                EXPECT_TRUE(s.steps[0].answer.outputs[n - 1].set);
            }
        }
    }
    // Keeps the test from passing without having checked much. If the table were empty or the
    // filter skipped too many parameters, the loops would run without a failure and only this
    // count would show it.
    EXPECT_GT(outputs, 40);
}

}  // namespace

namespace {

// The expectations a text gives: the registration's, then each step's, as ExpectationText writes them.
std::vector<std::string> expectationsOf(const std::string &text, const ovscenario::Secrets *secrets = nullptr) {
    Scenario s;
    const auto problems = Parse(text, s, secrets);
    EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems[0].message);
    std::vector<std::string> out;
    for (const Expectation &e : s.registration) out.push_back(std::to_string(e.line) + " " + ExpectationText(e, secrets));
    for (const Step &step : s.steps)
        for (const Expectation &e : step.expectations) out.push_back(std::to_string(e.line) + " " + ExpectationText(e, secrets));
    return out;
}

bool sameExpectation(const Expectation &a, const Expectation &b) {
    if (a.kind != b.kind || a.unordered != b.unordered || a.hasInputs != b.hasInputs || a.result != b.result ||
        a.hasBytes != b.hasBytes || a.inputs.size() != b.inputs.size() || a.answer.iface != b.answer.iface ||
        a.answer.slot != b.answer.slot)
        return false;
    for (size_t i = 0; i < a.inputs.size(); ++i)
        if (a.inputs[i].kind != b.inputs[i].kind || a.inputs[i].number != b.inputs[i].number || a.inputs[i].text != b.inputs[i].text)
            return false;
    Step x, y;
    x.isAnswer = y.isAnswer = true;
    x.answer = a.answer;
    y.answer = b.answer;
    return a.kind != Expectation::kCall || StepText(x) == StepText(y);
}

}  // namespace

// Each kind of expect and returns line below a sink call, written back as ExpectationText writes it, and
// read back to the same expectation.
TEST(ScenarioExpect, GoodLinesAndHowTheyAreWrittenBack) {
    static const struct {
        const char *call;  // the sink call the line belongs to
        const char *line;
        const char *written;
    } cases[] = {
        {"command 1", "expect IApiServer.44", "expect IApiServer.44"},
        {"command 1", "expect IApiServer.44(5)", "expect IApiServer.44(5)"},
        {"command 1", "expect Q_Api1Slot44(0x10)", "expect IApiServer.44(16)"},
        {"command 1", "expect IApiServer.44(4294967295)", "expect IApiServer.44(-1)"},
        {"command 1", "expect IApiServer.44(*) out1=\"x\"", "expect IApiServer.44(*) out1=\"x\""},
        {"command 1", "expect IApiServer.24(\"text\")", "expect IApiServer.24(\"text\")"},
        {"command 1", "expect IApiServer.24(null)", "expect IApiServer.24(null)"},
        {"command 1", "expect report \"a\\tb\"", "expect IApiServer.24(\"a\\x09b\")"},
        {"command 1", "expect unordered report *", "expect unordered IApiServer.24(*)"},
        {"command 1", "expect IApiServer.3(addr 100663296 addr)", "expect IApiServer.3(addr,100663296,addr)"},
        {"command 1", "expect IApiServer.3(addr, *, null)", "expect IApiServer.3(addr,*,null)"},
        {"command 1", "expect IApiServer.159(1 null)", "expect IApiServer.159(1,null)"},
        {"command 1", "expect IApiServer.4()", "expect IApiServer.4()"},
        {"command 1", "expect unordered IApiServer.7(70) hr=E_FAIL status=leave",
         "expect unordered IApiServer.7(70) hr=E_FAIL status=leave"},
        {"command 1", "expect IApiServer.41(2) hr=0x8001010A", "expect IApiServer.41(2) hr=RPC_E_SERVERCALL_RETRYLATER"},
        {"command 1", "expect IApiServer2.4(1 2 3 4) status=0 out2=[\"s\"] out1={1 2 3 4}",
         "expect IApiServer2.4(1,2,3,4) status=0 out1=WordQuad{1 2 3 4} out2=StringList[\"s\"]"},
        {"command 1", "expect IApiServer.9(1, 2) value=-9", "expect IApiServer.9(1,2) value=-9"},
        {"command 1", "expect nothing", "expect nothing"},
        {"command 1", "returns 0", "returns S_OK"},
        {"command 1", "returns 0x80001234", "returns 0x80001234"},
        {"quit", "returns E_FAIL", "returns E_FAIL"},
        {"resource 10 \"N\"", "returns S_OK [0 13 255]", "returns S_OK ByteList[0 13 255]"},
        {"resource 10 \"N\"", "returns E_FAIL null", "returns E_FAIL null"},
        {"resource 10 \"N\"", "returns S_OK ByteList[]", "returns S_OK ByteList[]"},
        // '$' before '{' is written \x24, so that it is not read as a placeholder.
        {"command 1", "expect report \"cost \\x24{x} $5\"", "expect IApiServer.24(\"cost \\x24{x} $5\")"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        const std::string text = std::string(c.call) + "\n" + c.line + "\n";
        Scenario s;
        const auto problems = Parse(text, s);
        ASSERT_TRUE(problems.empty()) << problems[0].message;
        ASSERT_EQ(s.steps.size(), 1u);
        ASSERT_EQ(s.steps[0].expectations.size(), 1u);
        const Expectation &e = s.steps[0].expectations[0];
        EXPECT_EQ(e.line, 2);
        EXPECT_EQ(ExpectationText(e), c.written);
        Scenario again;
        ASSERT_TRUE(Parse(std::string(c.call) + "\n" + ExpectationText(e) + "\n", again).empty());
        ASSERT_EQ(again.steps.size(), 1u);
        ASSERT_EQ(again.steps[0].expectations.size(), 1u);
        EXPECT_TRUE(sameExpectation(again.steps[0].expectations[0], e));
        // Kept as lines, the step read again has its expectation.
        StepLines kept;
        kept.keep(text, s);
        const Step step = kept.at(0);
        ASSERT_EQ(step.expectations.size(), 1u);
        EXPECT_EQ(step.expectations[0].line, 2);
        EXPECT_TRUE(sameExpectation(step.expectations[0], e));
    }
}

TEST(ScenarioExpect, WhatTheExpectationsHold) {
    Scenario s;
    ASSERT_TRUE(Parse("expect IApiServer.3(addr * null)\n"
                      "answer IApiServer.7 status=1\n"
                      "expect unordered report \"hi\"\n"
                      "command 1\n"
                      "  # a comment and a blank line between\n"
                      "\n"
                      "expect IApiServer.44(5) out1=\"t\"\n"
                      "returns E_FAIL\n"
                      "answer IApiServer.7 status=2\n"
                      "resource 10\n"
                      "returns S_OK [1 2]\n",
                      s)
                    .empty());
    ASSERT_EQ(s.registration.size(), 2u);
    const Expectation &reg = s.registration[0];
    EXPECT_EQ(reg.line, 1);
    EXPECT_EQ(reg.kind, Expectation::kCall);
    EXPECT_EQ(reg.answer.iface, 1);
    EXPECT_EQ(reg.answer.slot, 3);
    EXPECT_FALSE(ovscenario::GivesAnswer(reg.answer));
    ASSERT_EQ(reg.inputs.size(), 3u);
    EXPECT_EQ(reg.inputs[0].kind, Input::kAddress);
    EXPECT_EQ(reg.inputs[1].kind, Input::kAny);
    EXPECT_EQ(reg.inputs[2].kind, Input::kNull);
    EXPECT_TRUE(s.registration[1].unordered);
    EXPECT_EQ(s.registration[1].answer.slot, 24);
    EXPECT_EQ(s.registration[1].inputs[0].text, "hi");

    ASSERT_EQ(s.steps.size(), 4u);
    const auto &command = s.steps[1].expectations;
    ASSERT_EQ(command.size(), 2u);
    EXPECT_EQ(command[0].line, 7);
    EXPECT_TRUE(command[0].hasInputs);
    EXPECT_EQ(command[0].inputs[0].number, 5);
    EXPECT_TRUE(ovscenario::GivesAnswer(command[0].answer));
    EXPECT_EQ(command[0].answer.outputs[0].value.text, "t");
    EXPECT_EQ(command[1].kind, Expectation::kReturns);
    EXPECT_EQ(command[1].result, 0x80004005u);
    EXPECT_FALSE(command[1].hasBytes);
    EXPECT_TRUE(s.steps[2].expectations.empty());
    const auto &resource = s.steps[3].expectations;
    ASSERT_EQ(resource.size(), 1u);
    EXPECT_TRUE(resource[0].hasBytes);
    EXPECT_EQ(resource[0].bytes.items.size(), 2u);

    // Expect lines are not steps; kept as lines, each step read again has its own expectations only.
    StepLines kept;
    kept.keep("expect IApiServer.3(addr * null)\nanswer IApiServer.7 status=1\nexpect unordered report \"hi\"\ncommand 1\n"
              "  # a comment and a blank line between\n\nexpect IApiServer.44(5) out1=\"t\"\nreturns E_FAIL\n"
              "answer IApiServer.7 status=2\nresource 10\nreturns S_OK [1 2]\n",
              s);
    ASSERT_EQ(kept.size(), 4u);
    EXPECT_TRUE(kept.at(0).expectations.empty());
    const Step command2 = kept.at(1);
    ASSERT_EQ(command2.expectations.size(), 2u);
    EXPECT_EQ(command2.expectations[0].line, 7);
    EXPECT_EQ(command2.expectations[1].line, 8);
    EXPECT_EQ(ExpectationText(command2.expectations[0]), "expect IApiServer.44(5) out1=\"t\"");
    EXPECT_TRUE(kept.at(2).expectations.empty());
    ASSERT_EQ(kept.at(3).expectations.size(), 1u);
    EXPECT_EQ(kept.at(3).expectations[0].line, 11);
}

TEST(ScenarioExpect, MalformedLines) {
    static const struct {
        const char *line;  // below "command 1"
        const char *problem;  // after "t.scn:2: "
    } cases[] = {
        {"expect", "expect: expected a method, report or nothing, found the end of the line (expect [unordered] "
                   "METHOD[(INPUTS)] [hr= status= value= out1= ...], expect report TEXT or expect nothing)"},
        {"expect 44", "expect: expected a method, report or nothing, found 44 (expect [unordered] METHOD[(INPUTS)] "
                      "[hr= status= value= out1= ...], expect report TEXT or expect nothing)"},
        {"expect IApiServer4.1", "unknown interface \"IApiServer4\" (IApiServer, IApiServer2 or IApiServer3, as in IApiServer.41 or Q_Api1Slot41)"},
        {"expect IApiServer.2(1)", "IApiServer has no slot 2 (its slots are 3 to 164)"},
        {"expect nothing 1", "expect nothing: unexpected 1 after it"},
        {"expect unordered nothing", "expect nothing cannot be unordered"},
        {"expect IApiServer.44(5", "a '(' is not closed"},
        {"expect IApiServer.44(5 6)", "IApiServer.44 takes 1 input, found 2"},
        {"expect IApiServer.44()", "IApiServer.44 takes 1 input, found 0"},
        {"expect IApiServer.4(1)", "IApiServer.4 takes 0 inputs, found 1"},
        {"expect IApiServer.3(addr 1)", "IApiServer.3 takes 3 inputs, found 2"},
        {"expect IApiServer.44(\"5\")", "input 1 of IApiServer.44 is a number, found a text"},
        {"expect IApiServer.44(addr)", "input 1 of IApiServer.44 is a number, found addr"},
        {"expect IApiServer.44(null)", "input 1 of IApiServer.44 is a number, found null"},
        {"expect IApiServer.24(5)", "input 1 of IApiServer.24 is a text or null, found the number 5"},
        {"expect IApiServer.3(1 1 addr)", "input 1 of IApiServer.3 is an address (addr or null), found the number 1"},
        {"expect IApiServer.44(x)", "expected an input (a number, a text, null, addr or *), found \"x\""},
        {"expect IApiServer.44({1})", "expected an input (a number, a text, null, addr or *), found '{'"},
        {"expect IApiServer.4(1 2 3 4 5 6 7 8 9 10 11 12 13)", "more than 12 inputs"},
        {"expect report", "expect report: expected an input (a number, a text, null, addr or *), found the end of the line"},
        {"expect report 5", "input 1 of IApiServer.24 is a text or null, found the number 5"},
        {"expect IApiServer.44(5) 6", "expected a setting (hr=, status=, value=, out1= ...), found 6"},
        {"expect IApiServer.44(5) out1=5", "output 1 (string): expected a text or null, found the number 5"},
        {"expect IApiServer.7 value=1", "IApiServer.7 has no value"},
        {"expect IApiServer.7 hr=E_NOPE",
         "unknown result code \"E_NOPE\" (a number such as 0x80004005, or a name such as S_OK, E_FAIL, RPC_E_SERVERCALL_RETRYLATER)"},
        {"returns", "returns: expected a result code, found the end of the line"},
        {"returns E_NOPE", "unknown result code \"E_NOPE\" (a number such as 0x80004005, or a name such as S_OK, E_FAIL, RPC_E_SERVERCALL_RETRYLATER)"},
        {"returns S_OK [1]", "returns: only a resource call hands back bytes"},
        {"returns S_OK [256]", "returns: the bytes (ByteList): item 1: the number 256 is not between 0 and 255"},
        {"returns S_OK \"ab\"", "returns: the bytes (ByteList): a ByteList is written [...] or null, found a text"},
        {"returns S_OK [1] 2", "returns: unexpected 2 after the bytes (usage: returns RESULT [BYTES])"},
        // Placeholders.
        {"expect report \"${USER}\"", "no value for ${USER}"},
        {"expect report \"${}\"", "a placeholder is ${NAME}, NAME a letter or _ and then letters, digits or _ (\\x24{ is a ${ of the text)"},
        {"expect report \"${1A}\"", "a placeholder is ${NAME}, NAME a letter or _ and then letters, digits or _ (\\x24{ is a ${ of the text)"},
        {"expect report \"${A\"", "a placeholder is ${NAME}, NAME a letter or _ and then letters, digits or _ (\\x24{ is a ${ of the text)"},
        {"notify 1 0 \"${PW}\" 0", "no value for ${PW}"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        const auto problems = problemsOf(std::string("command 1\n") + c.line);
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0], std::string("t.scn:2: ") + c.problem);
    }
}

// Which sink call an expect line belongs to, and what a scope holds.
TEST(ScenarioExpect, Scopes) {
    static const struct {
        std::string text;
        std::vector<std::string> problems;  // none: the expectations, "LINE TEXT"
        std::vector<std::string> expectations;
    } cases[] = {
        // Before the first sink call, among the answer lines in any order: the registration's.
        {"expect IApiServer.3\nanswer IApiServer.7 status=1\nexpect report *\ncommand 1\nexpect IApiServer.7(*)\n", {},
         {"1 expect IApiServer.3", "3 expect IApiServer.24(*)", "5 expect IApiServer.7(*)"}},
        {"expect nothing\ncommand 1\nexpect nothing\nreturns S_OK\nquit\nexpect nothing\n", {},
         {"1 expect nothing", "3 expect nothing", "4 returns S_OK", "6 expect nothing"}},
        // An answer line between a sink call and an expect line.
        {"command 1\nanswer IApiServer.7 status=1\nexpect IApiServer.7\n", {"t.scn:3: an expect line belongs to the sink call above it"}, {}},
        {"command 1\nexpect IApiServer.7\nanswer IApiServer.7 status=1\nreturns S_OK\n",
         {"t.scn:4: a returns line belongs to the sink call above it"}, {}},
        {"returns S_OK\ncommand 1\n", {"t.scn:1: a returns line belongs to the sink call above it"}, {}},
        {"command 1\nreturns S_OK\nexpect IApiServer.7\nreturns E_FAIL\n",
         {"t.scn:4: the sink call on line 1 has a returns line already, on line 2"}, {}},
        {"command 1\nexpect IApiServer.7\nexpect nothing\n",
         {"t.scn:3: expect nothing cannot share its scope with other expect lines (line 2)"}, {}},
        {"expect nothing\nexpect report \"x\"\ncommand 1\n",
         {"t.scn:2: expect nothing cannot share its scope with other expect lines (line 1)"}, {}},
        {"command 1\nrelease\nexpect nothing\nreturns S_OK\n",
         {"t.scn:3: \"expect\" after the release on line 2: the session has ended there",
          "t.scn:4: \"returns\" after the release on line 2: the session has ended there"},
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        if (!c.problems.empty()) {
            EXPECT_EQ(problemsOf(c.text), c.problems);
            continue;
        }
        EXPECT_EQ(expectationsOf(c.text), c.expectations);
    }
    // The steps and their numbers stay as they were: expect lines are not steps.
    Scenario s;
    ASSERT_TRUE(Parse("expect IApiServer.3\ncommand 1\nexpect IApiServer.7\nexpect IApiServer.7\nrelease\n", s).empty());
    EXPECT_EQ(s.steps.size(), 2u);
}

// Secrets files, and placeholders filled in from them.
TEST(ScenarioExpect, SecretsAndPlaceholders) {
    static const struct {
        std::string text;
        std::vector<std::string> problems;  // after "s.secrets:"
    } files[] = {
        {"", {}},
        {"# the user's\n\nUSER=alice\r\n_pw2=a b=c ${x}\n  \n", {}},
        {"USER\n", {"1: expected NAME=VALUE"}},
        {"=x\n", {"1: bad name \"\" (a letter or _, then letters, digits or _)"}},
        {"1A=x\nA-B=y\n", {"1: bad name \"1A\" (a letter or _, then letters, digits or _)",
                           "2: bad name \"A-B\" (a letter or _, then letters, digits or _)"}},
        {"USER=\r\n", {"1: no value for USER"}},
        {"USER=a\nUSER=b\n", {"2: USER is given twice (first on line 1)"}},
        {std::string("USER=a\0b\n", 9), {"1: a line holds a NUL byte"}},
    };
    for (const auto &f : files) {
        SCOPED_TRACE(f.text);
        ovscenario::Secrets secrets;
        std::vector<std::string> got;
        for (const Problem &p : ovscenario::ParseSecrets(f.text, secrets))
            got.push_back(ovscenario::ProblemText("s.secrets", p).substr(10));
        EXPECT_EQ(got, f.problems);
        if (!got.empty()) {
            EXPECT_TRUE(secrets.empty());
        }
    }
    ovscenario::Secrets secrets;
    ASSERT_TRUE(ovscenario::ParseSecrets("USER=alice\n_pw2=a b=c ${x}\nHOME=C:\\users\\alice\n", secrets).empty());
    ASSERT_EQ(secrets.size(), 3u);
    EXPECT_EQ(secrets[1].name, "_pw2");
    EXPECT_EQ(secrets[1].value, "a b=c ${x}");

    // Filled in wherever a text is: inputs, outputs, sink calls; \x24{ stays a ${ of the text.
    Scenario s;
    ASSERT_TRUE(Parse("answer IApiServer.44 out1=\"${HOME}\\\\x\"\nnotify 1 0 \"${USER}!\" 0\n"
                      "expect report \"user ${USER}, \\x24{USER}, pw ${_pw2}\"\n",
                      s, &secrets)
                    .empty());
    ASSERT_EQ(s.steps.size(), 2u);
    EXPECT_EQ(s.steps[0].answer.outputs[0].value.text, "C:\\users\\alice\\x");
    EXPECT_EQ(s.steps[1].call.text.bytes, "alice!");
    const Expectation &e = s.steps[1].expectations[0];
    EXPECT_EQ(e.inputs[0].text, "user alice, ${USER}, pw a b=c ${x}");
    // Written back with the secrets, every value is its placeholder again (the longest where several
    // begin), and reads back to the same; without them the text is written as it is, ${ as \x24{.
    EXPECT_EQ(ExpectationText(e, &secrets), "expect IApiServer.24(\"user ${USER}, \\x24{USER}, pw ${_pw2}\")");
    EXPECT_EQ(ExpectationText(e), "expect IApiServer.24(\"user alice, \\x24{USER}, pw a b=c \\x24{x}\")");
    EXPECT_EQ(ovscenario::ExpectedCallText(e, &secrets), "IApiServer.24(\"user ${USER}, \\x24{USER}, pw ${_pw2}\")");
    EXPECT_EQ(StepText(s.steps[0], &secrets), "answer IApiServer.44 out1=\"${HOME}\\\\x\"");
    EXPECT_EQ(StepText(s.steps[1], &secrets), "notify 1 0 \"${USER}!\" 0");
    const ovscenario::Secrets *const withAndWithout[] = {&secrets, nullptr};
    for (const ovscenario::Secrets *with : withAndWithout) {
        Scenario again;
        ASSERT_TRUE(Parse("command 1\n" + ExpectationText(e, with) + "\n", again, with).empty());
        EXPECT_TRUE(sameExpectation(again.steps[0].expectations[0], e));
    }
    // Kept as lines with the secrets, a step read again has them filled in.
    StepLines kept;
    const std::string text = "notify 1 0 \"${USER}\" 0\nexpect report \"${USER}\"\n";
    ASSERT_TRUE(Parse(text, s, &secrets).empty());
    kept.keep(text, s, &secrets);
    EXPECT_EQ(kept.at(0).call.text.bytes, "alice");
    EXPECT_EQ(kept.at(0).expectations[0].inputs[0].text, "alice");

    // Quoted writes a '$' before '{' as \x24, and a secret's value as its placeholder.
    EXPECT_EQ(ovscenario::Quoted("${a} $ {$", 9), "\"\\x24{a} $ {$\"");
    const ovscenario::Secrets two = {{"A", "ab"}, {"B", "abc"}};
    EXPECT_EQ(ovscenario::Quoted("xabcab$", 7, false, &two), "\"x${B}${A}$\"");
}

// What a recorder writes: expectations built from structured data, written as lines, read back to the
// same, each below the sink call it belongs to.
TEST(ScenarioExpect, ExpectationsFromStructuredData) {
    std::vector<Expectation> made;
    Expectation call;
    call.answer.iface = 1;
    call.answer.slot = 44;
    call.hasInputs = true;
    call.inputs.resize(1);
    call.inputs[0].kind = Input::kNumber;
    call.inputs[0].number = -5;
    call.answer.setResult = true;
    call.answer.status = ovscenario::Answer::kSet;
    call.answer.statusNumber = 0;
    call.answer.outputs[0].set = true;
    call.answer.outputs[0].value.kind = ovscenario::Value::kText;
    call.answer.outputs[0].value.text = "C:\\users\\alice \"x\"";
    made.push_back(call);
    Expectation report;
    report.answer.iface = 1;
    report.answer.slot = 24;
    report.unordered = true;
    report.hasInputs = true;
    report.inputs.resize(1);
    report.inputs[0].kind = Input::kText;
    report.inputs[0].text = "hello alice\n";
    report.answer.setResult = true;
    report.answer.result = 0x8001010A;
    made.push_back(report);
    Expectation registration;
    registration.answer.iface = 1;
    registration.answer.slot = 3;
    registration.hasInputs = true;
    registration.inputs = {Input{Input::kAddress, 0, ""}, Input{Input::kAny, 0, ""}, Input{Input::kNull, 0, ""}};
    made.push_back(registration);
    Expectation list;
    list.answer.iface = 2;
    list.answer.slot = 10;
    list.answer.outputs[3].set = true;
    list.answer.outputs[3].value.kind = ovscenario::Value::kList;
    list.answer.outputs[3].value.items.resize(1);
    list.answer.outputs[3].value.items[0].kind = ovscenario::Value::kNull;
    made.push_back(list);
    Expectation returns;
    returns.kind = Expectation::kReturns;
    returns.result = 0x80004005;
    returns.hasBytes = true;
    returns.bytes.kind = ovscenario::Value::kList;
    returns.bytes.items.resize(2);
    returns.bytes.items[0].kind = returns.bytes.items[1].kind = ovscenario::Value::kNumber;
    returns.bytes.items[1].number = 255;
    made.push_back(returns);

    const ovscenario::Secrets secrets = {{"USER", "alice"}};
    const std::vector<std::string> written = {
        "expect IApiServer.44(-5) hr=S_OK status=0 out1=\"C:\\\\users\\\\${USER} \\\"x\\\"\"",
        "expect unordered IApiServer.24(\"hello ${USER}\\x0A\") hr=RPC_E_SERVERCALL_RETRYLATER",
        "expect IApiServer.3(addr,*,null)",
        "expect IApiServer2.10 out4=StringList[null]",
        "returns E_FAIL ByteList[0 255]",
    };
    std::string text = "resource 10 \"N\"\n";
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_EQ(ExpectationText(made[i], &secrets), written[i]);
        text += ExpectationText(made[i], &secrets) + "\n";
    }
    Scenario s;
    const auto problems = Parse(text, s, &secrets);
    ASSERT_TRUE(problems.empty()) << problems[0].message;
    ASSERT_EQ(s.steps.size(), 1u);
    ASSERT_EQ(s.steps[0].expectations.size(), made.size());
    for (size_t i = 0; i < made.size(); ++i) {
        EXPECT_TRUE(sameExpectation(s.steps[0].expectations[i], made[i])) << written[i];
        EXPECT_EQ(s.steps[0].expectations[i].line, static_cast<int>(i + 2));
    }
}
