// Scenario files: the line-oriented text that programs the test server's answers and the calls it makes
// of a client's sink, and says which calls the client must make (docs/CLIENTS.md, "Scenario files").
// This is the reader and the writer: pure logic, no <windows.h>, between a whole text and plain data,
// so that it can be fuzzed natively; with it the table of the sink's calls. Installing answers, driving
// the sink and checking the calls are in testserver/scenario_answers.*, scenario_run.* and scope_check.*;
// the client runtime writes its recordings with the writer.
#ifndef OV_TESTSERVER_SCENARIO_H
#define OV_TESTSERVER_SCENARIO_H

#include "proxies/method_table.h"
#include "scenario/text.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ovscenario {

// A value as written: a number, a text, null, a group {...} or a list [...]. After Parse every value of
// an answer has been checked against the kind of its output, so its reader need not check again.
struct Value {
    enum Kind : uint8_t { kNumber, kText, kNull, kGroup, kList };
    Kind kind = kNull;
    int64_t number = 0;        // kNumber: between -2147483648 and 4294967295
    std::string text;          // kText: the bytes, escapes resolved (never a NUL)
    std::vector<Value> items;  // kGroup, kList
};

// A text argument of a sink call: a text or null.
struct Text {
    bool null = true;
    std::string bytes;
};

constexpr int kMaxOutputs = 4;

// An `answer` line: what one slot answers from the line on. What the line leaves out is the slot's first
// answer: S_OK, status 0 and value 0 written, every string and record output left as it arrived; with a
// failing result the status and the value are left as they arrived unless the line gives them.
struct Answer {
    enum Write : uint8_t { kUnset, kLeave, kSet };
    int iface = 0;  // 1 IApiServer, 2 IApiServer2, 3 IApiServer3
    int slot = 0;
    bool setResult = false;
    uint32_t result = 0;
    Write status = kUnset;
    int32_t statusNumber = 0;
    Write value = kUnset;
    int32_t valueNumber = 0;
    // By output number - 1 (strings and records of the method, in parameter order). `set` false: left as
    // it arrived; a null value writes a null string or a record of zero bytes.
    struct Output {
        bool set = false;
        Value value;
    } outputs[kMaxOutputs];
};

// A call of the client's sink.
enum class Call : uint8_t { kInitialize, kQuit, kCommand, kMessage, kDialogEvent, kNotify, kGetResource, kRelease };

// An argument of a sink call, as a scenario line writes it and the sink's method takes it.
struct SinkArg {
    enum Kind : uint8_t {
        kNumber,  // a 32-bit number: the next of SinkCall::args
        kText,    // a text or null: SinkCall::text
        kName,    // last and optional: a text, an integer identifier from 1 to 65535, or none (null)
    };
    Kind kind;
    const char *name;  // in usage texts: "CODE"
};

constexpr int kMaxSinkArgs = 4;

// One sink call: its keyword in a scenario, its method of IApiClientSink and the method's slot, its
// arguments in order. The reader, the writer, the step runner, the local server's control and the
// transcript all take a sink call's shape from here.
struct SinkCallForm {
    Call call;
    const char *keyword;  // "notify"
    const char *method;   // "Notify"
    int slot;
    SinkArg args[kMaxSinkArgs];  // the unused ones have no name

    constexpr int count() const {
        int n = 0;
        while (n < kMaxSinkArgs && args[n].name) ++n;
        return n;
    }
};

const SinkCallForm &FormOf(Call call);
// The form of an IApiClientSink slot, or null.
const SinkCallForm *FormOfSlot(int slot);

struct SinkCall {
    Call call = Call::kQuit;
    int32_t args[3] = {};       // the numbers, in order (Notify: number value extra)
    Text text;                  // Notify: the text
    bool nameIsNumber = false;  // GetResource: the name as an integer identifier...
    int32_t nameNumber = 0;
    Text name;                  // ...or as a text (null when the line gives none)
};

// An input of an expected call, as an `expect` line writes it.
struct Input {
    enum Kind : uint8_t {
        kAny,      // `*`: any value, any input kind
        kNumber,   // a 32-bit input
        kText,     // a text input that is not null: `text`
        kNull,     // a null text or address
        kAddress,  // `addr`: an address that is not null
    };
    Kind kind = kAny;
    int32_t number = 0;
    std::string text;  // placeholders filled in
};

constexpr int kMaxInputs = 12;

// An `expect` or `returns` line: what the client must call in the scope of the sink call above it (or of
// the registration), or what that sink call must return.
struct Expectation {
    enum Kind : uint8_t {
        kCall,     // expect [unordered] CALL[(INPUTS)] [answer fields]; expect report TEXT
        kNothing,  // expect nothing
        kReturns,  // returns RESULT [BYTES]
    };
    Kind kind = kCall;
    int line = 0;  // 1-based line of the file
    // kCall: the method (answer.iface, answer.slot), the answer fields (none given: the call gets the
    // slot's standing answer), and the inputs in the method's order when the line gives them.
    bool unordered = false;
    Answer answer;
    bool hasInputs = false;
    std::vector<Input> inputs;
    // kReturns: the result, and for a resource call the bytes the sink handed back (a ByteList value:
    // kList or kNull) when `hasBytes`.
    uint32_t result = 0;
    bool hasBytes = false;
    Value bytes;
};

// True when an answer line or an expect line gives any of the answer fields.
bool GivesAnswer(const Answer &answer);

struct Step {
    int line = 0;  // 1-based line of the file
    bool isAnswer = false;
    Answer answer;
    SinkCall call;
    std::vector<Expectation> expectations;  // a sink call's expect and returns lines, in file order
};

struct Scenario {
    std::vector<Step> steps;                 // in file order
    std::vector<Expectation> registration;  // the expect lines before the first sink call
};

struct Problem {
    int line;
    std::string message;
};

// Reads a whole scenario text (lines end with LF or CR LF), each placeholder ${NAME} in a text filled in
// from `secrets` (none when null). Returns every problem found, in line order; when there is none,
// `scenario` holds every step, otherwise it is left empty.
std::vector<Problem> Parse(const std::string &text, Scenario &scenario, const Secrets *secrets = nullptr);

// Reads a secrets file: lines NAME=VALUE, blank lines and lines beginning with '#' skipped. Returns every
// problem found, in line order; when there is none, `secrets` holds every line's name and value.
std::vector<Problem> ParseSecrets(const std::string &text, Secrets &secrets);

// The steps of a scenario that Parse found sound, kept as the text they were read from and where each
// step's line begins, and read again one at a time as a run reaches them, with the expect lines below
// it: a long scenario costs its text and eight bytes a step, not its parsed steps.
class StepLines {
public:
    // Keeps `text`, from which `scenario` was read without a problem with `secrets` (copied).
    void keep(std::string text, const Scenario &scenario, const Secrets *secrets = nullptr);
    size_t size() const { return starts_.size(); }
    // Step `index` (from 0), as Parse read it.
    Step at(size_t index) const;

private:
    std::string text_;
    Secrets secrets_;
    std::vector<uint32_t> starts_;  // where the step's line begins in text_
    std::vector<uint32_t> lines_;   // its line number, from 1
};

// "FILE:LINE: message".
std::string ProblemText(const std::string &file, const Problem &problem);

// A step as one scenario line that Parse reads back to the same step ("answer IApiServer.41 status=0
// out1=QuadList[{1 2 3 4}]", "notify 75 0 \"a\x1Eb\" 0"); its expectations are not written. With
// `secrets`, every occurrence of a secret's value in a text is written as its placeholder ${NAME}.
std::string StepText(const Step &step, const Secrets *secrets = nullptr);

// An expectation as one scenario line that Parse reads back to the same expectation (below the sink
// call it belongs to): "expect IApiServer.44(5) hr=S_OK status=0 out1=\"text\"", "expect unordered
// IApiServer.24(*)", "expect nothing", "returns S_OK ByteList[1 2]". `line` is not written.
std::string ExpectationText(const Expectation &expectation, const Secrets *secrets = nullptr);

// An expected call as reports name it: "IApiServer.44(5)", "IApiServer.24(*)", "IApiServer.7"; with
// `secrets`, texts hold placeholders as ExpectationText writes them.
std::string ExpectedCallText(const Expectation &expectation, const Secrets *secrets = nullptr);

// A sink call as the transcript writes it: "Notify(75,0,\"a\x1Eb\",0)", "GetResource(6,null)".
std::string CallText(const SinkCall &call);

// A value in the syntax Parse reads; `kind` names the output's kind before a record ("QuadList[...]").
std::string ValueText(ovmethods::Param kind, const Value &value, const Secrets *secrets = nullptr);

// The name of a known result code ("E_FAIL"), or null.
const char *ResultName(uint32_t result);

}  // namespace ovscenario

#endif
