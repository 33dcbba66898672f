// The test server's scenario reader over whole texts from the input, with a few secrets for its
// placeholders. Checked: problems come one a line, in line order, each one line of printable text, with
// nothing read when there is one; each line reads alone as it reads in the file (only the release rule
// and the scopes of expect and returns lines reach across lines); every output value that is read has
// the shape its kind is written in; and the steps and their expectations, written back as lines with the
// secrets' placeholders, read back to the same.
#include "fuzz.h"
#include "scenario_same.h"

#include "scenario/scenario.h"

#include <vector>

using namespace ovscenario;
using ovmethods::Param;

namespace {

const int64_t kLowest = -2147483648LL, kHighest = 4294967295LL;

// ---- The shapes of the written values, by kind ----

bool number(const Value &v, int64_t lo = kLowest, int64_t hi = kHighest) {
    return v.kind == Value::kNumber && v.number >= lo && v.number <= hi;
}
bool text(const Value &v) { return v.kind == Value::kNull || (v.kind == Value::kText && v.text.find('\0') == std::string::npos); }
bool numbers(const Value &v, size_t n) {
    if (v.kind != Value::kGroup || v.items.size() != n) return false;
    for (const Value &i : v.items)
        if (!number(i)) return false;
    return true;
}

bool fits(Param kind, const Value &v);

bool element(Param list, const Value &v) {
    using namespace ovmethods;
    const std::vector<Value> &i = v.items;
    const bool group = v.kind == Value::kGroup;
    switch (list) {
    case kStringList: return text(v);
    case kWord32List: return number(v);
    case kByteList: return number(v, 0, 255);
    case kPairList: return numbers(v, 2);
    case kQuadList: return numbers(v, 4);
    case kTextRecList: return group && i.size() == 4 && number(i[0]) && number(i[1]) && text(i[2]) && number(i[3]);
    case kLabelRecList: return group && i.size() == 3 && text(i[0]) && fits(kStringList, i[1]) && number(i[2], -32768, 65535);
    case kGroupRecList:
        return group && i.size() == 8 && text(i[0]) && number(i[1]) && number(i[2]) && number(i[3]) &&
               fits(kStringList, i[4]) && fits(kStringList, i[5]) && text(i[6]) && text(i[7]);
    case kTaggedItemList:
        return group && (i.size() == 2 || i.size() == 3) && number(i[0]) && number(i[1]) &&
               (i.size() == 2 || (i[1].number == 1 ? text(i[2]) : number(i[2])));
    case kPropVals: return fits(kPropVal, v) && v.kind != Value::kNull;
    default: return false;
    }
}

// The value area after a type code, from items[first] on (nothing: all zero).
bool codeValue(int64_t code, const std::vector<Value> &items, size_t first) {
    using namespace ovmethods;
    const size_t n = items.size() - first;
    if (n == 0) return true;
    const Value &v = items[first];
    auto words = [&](size_t want) {
        if (n != want) return false;
        for (size_t k = first; k < items.size(); ++k)
            if (!number(items[k])) return false;
        return true;
    };
    switch (code) {
    case 1: case 2: case 4: return words(1);
    case 3: return n == 1 && text(v);
    case 5: case 13: case 15: return n == 1 && fits(kWord32List, v);
    case 6: return n == 1 && fits(kStringList, v);
    case 7: case 12: return n == 1 && fits(kPairList, v);
    case 8: return n == 1 && fits(kTextRecList, v);
    case 9: return words(2);
    case 10: return words(4);
    case 14: return n == 1 && fits(kByteList, v);
    case 17: return n == 1 && fits(kGroupRecList, v);
    case 18: return n == 1 && fits(kLabelRecList, v);
    case 19: return words(6) || (n == 1 && v.kind == Value::kNull);
    default: return n <= 4 && words(n);
    }
}

bool fits(Param kind, const Value &v) {
    using namespace ovmethods;
    if (v.kind == Value::kNull) return true;  // a null text, an empty record, a list of no items
    switch (kind) {
    case kString: return text(v);
    case kWordPair: return numbers(v, 2);
    case kWordTriple: return numbers(v, 3);
    case kWordQuad: return numbers(v, 4);
    case kBlock24: return numbers(v, 6);
    case kTypedVal: return v.kind == Value::kGroup && !v.items.empty() && number(v.items[0]) && codeValue(v.items[0].number, v.items, 1);
    case kPropVal: {
        if (v.kind != Value::kGroup || v.items.size() < 2 || !number(v.items[0])) return false;
        size_t code = 1;
        if (v.items[1].kind == Value::kText || v.items[1].kind == Value::kNull) {
            if (v.items[1].kind == Value::kText && v.items[0].number != 0) return false;  // only number 0 has a name
            code = 2;
        }
        return code < v.items.size() && number(v.items[code]) && codeValue(v.items[code].number, v.items, code + 1);
    }
    default:
        if (v.kind != Value::kList) return false;
        for (const Value &e : v.items)
            if (!element(kind, e)) return false;
        return true;
    }
}

int depth(const Value &v) {
    int d = 0;
    for (const Value &i : v.items) d = std::max(d, depth(i));
    return v.kind == Value::kGroup || v.kind == Value::kList ? d + 1 : d;
}

// ---- Equality of steps ----

using fuzz::same;

bool same(const Step &x, const Step &y) {
    if (x.isAnswer != y.isAnswer || !same(x.expectations, y.expectations)) return false;
    if (x.isAnswer) return same(x.answer, y.answer);
    const SinkCall &a = x.call, &b = y.call;
    return a.call == b.call && a.args[0] == b.args[0] && a.args[1] == b.args[1] && a.args[2] == b.args[2] &&
           same(a.text, b.text) && a.nameIsNumber == b.nameIsNumber && a.nameNumber == b.nameNumber && same(a.name, b.name);
}

// The placeholders the inputs may use; the values hold what a placeholder and an escape look like.
const Secrets kSecrets = {{"USER", "alice"}, {"PW", "p${w}\\x24"}, {"_H", "C:\\users\\alice"}, {"A1", "a"}};

// Problems of a line that only its neighbours decide.
bool acrossLines(const std::string &message) {
    static const char *const kRules[] = {"after the release on line", "belongs to the sink call above it",
                                         "has a returns line already", "only a resource call hands back bytes",
                                         "cannot share its scope with other expect lines"};
    for (const char *rule : kRules)
        if (message.find(rule) != std::string::npos) return true;
    return false;
}

// The kinds of a method's string and record outputs, in parameter order.
std::vector<Param> outputs(int iface, int slot) {
    std::vector<Param> kinds;
    const ovmethods::Method *m = ovmethods::Find(iface, slot);
    for (int i = 0; m && i < m->count(); ++i)
        if (m->param(i) == ovmethods::kString || ovmethods::IsRecord(m->param(i))) kinds.push_back(m->param(i));
    return kinds;
}

std::vector<std::string> lines(const std::string &text) {
    std::vector<std::string> out;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

void checkOutputs(const Answer &a, const std::string &shown, const std::string &what) {
    const std::vector<Param> kinds = outputs(a.iface, a.slot);
    for (int k = 0; k < kMaxOutputs; ++k) {
        const Answer::Output &o = a.outputs[k];
        if (!o.set) continue;
        FUZZ_CHECK(k < static_cast<int>(kinds.size()) && fits(kinds[static_cast<size_t>(k)], o.value) && depth(o.value) <= 16,
                   what + ": output " + std::to_string(k + 1) + " read as " + shown);
    }
}

// An expectation's inputs are one per input of its method, each of the input's kind or any.
void checkExpectation(const Expectation &e, const std::string &what) {
    const std::string shown = ExpectationText(e, &kSecrets);
    if (e.kind != Expectation::kCall) {
        FUZZ_CHECK(!e.hasBytes || fits(ovmethods::kByteList, e.bytes), what + ": bytes read as " + shown);
        return;
    }
    const ovmethods::Method *m = ovmethods::Find(e.answer.iface, e.answer.slot);
    FUZZ_CHECK(m != nullptr, what + ": method of " + shown);
    checkOutputs(e.answer, shown, what);
    if (!e.hasInputs) return;
    size_t n = 0;
    for (int i = 0; i < m->count(); ++i) {
        const Param k = m->param(i);
        if (!ovmethods::IsInput(k)) continue;
        FUZZ_CHECK(n < e.inputs.size(), what + ": too few inputs in " + shown);
        const Input::Kind given = e.inputs[n++].kind;
        FUZZ_CHECK(given == Input::kAny || (k == ovmethods::kIn) == (given == Input::kNumber), what + ": input kind in " + shown);
        FUZZ_CHECK(k != ovmethods::kInText || given != Input::kAddress, what + ": input kind in " + shown);
    }
    FUZZ_CHECK(n == e.inputs.size(), what + ": too many inputs in " + shown);
}

// Every output value has the shape of its kind and nests at most 16 deep; the steps and expectations,
// written back as lines, read back to themselves.
void checkSteps(const Scenario &s, const std::string &text, const std::string &what) {
    const size_t count = lines(text).size();
    std::string written;
    std::vector<int> lineOf;  // of each step written back
    int line = 0;
    for (const Expectation &e : s.registration) {
        FUZZ_CHECK(e.line >= 1 && e.line <= static_cast<int>(count), what + ": expectation line");
        checkExpectation(e, what);
        written += ExpectationText(e, &kSecrets) + "\n";
        ++line;
    }
    for (const Step &step : s.steps) {
        FUZZ_CHECK(step.line >= 1 && step.line <= static_cast<int>(count), what + ": step line");
        if (step.isAnswer) {
            checkOutputs(step.answer, StepText(step), what);
        } else if (step.call.call == Call::kGetResource && step.call.nameIsNumber) {
            FUZZ_CHECK(step.call.nameNumber >= 1 && step.call.nameNumber <= 65535, what + ": resource name");
        }
        FUZZ_CHECK(step.isAnswer || step.expectations.empty() || step.call.call != Call::kRelease, what + ": expect lines of a release");
        written += StepText(step, &kSecrets) + "\n";
        lineOf.push_back(++line);
        for (const Expectation &e : step.expectations) {
            FUZZ_CHECK(e.line > step.line && e.line <= static_cast<int>(count), what + ": expectation line");
            checkExpectation(e, what);
            written += ExpectationText(e, &kSecrets) + "\n";
            ++line;
        }
    }
    Scenario again;
    const std::vector<Problem> back = Parse(written, again, &kSecrets);
    FUZZ_CHECK(back.empty(), what + ": written back as " + fuzz::hex(written) + " gave " + (back.empty() ? "" : back[0].message));
    FUZZ_CHECK(again.steps.size() == s.steps.size(), what + ": steps written back");
    FUZZ_CHECK(same(s.registration, again.registration), what + ": the registration's expectations written back as " + written);
    for (size_t i = 0; i < s.steps.size(); ++i)
        FUZZ_CHECK(same(s.steps[i], again.steps[i]) && again.steps[i].line == lineOf[i],
                   what + ": step " + std::to_string(i) + " written as " + StepText(s.steps[i]) + " read back as " +
                       StepText(again.steps[i]));
    // Kept as lines, each step read again is the step Parse read, with its expectations.
    StepLines kept;
    kept.keep(text, s, &kSecrets);
    for (size_t i = 0; i < s.steps.size() && i < 64; ++i)
        FUZZ_CHECK(same(kept.at(i), s.steps[i]) && kept.at(i).line == s.steps[i].line, what + ": step " + std::to_string(i) + " kept");
    if (!s.steps.empty()) FUZZ_COUNT("steps written back");
    if (!s.registration.empty() || (!s.steps.empty() && !s.steps[0].expectations.empty())) FUZZ_COUNT("expectations written back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    const std::vector<std::string> all = lines(text);
    Scenario s;
    const std::vector<Problem> problems = Parse(text, s, &kSecrets);
    const std::string what = "scenario " + fuzz::hex(text);

    // Problems: one a line at most, in order, each one line of printable text; nothing read with them.
    int last = 0;
    for (const Problem &p : problems) {
        FUZZ_CHECK(p.line > last && p.line <= static_cast<int>(all.size()), what + ": problem on line " + std::to_string(p.line));
        last = p.line;
        FUZZ_CHECK(!p.message.empty(), what + ": an empty problem");
        for (unsigned char c : p.message) FUZZ_CHECK(c >= 0x20, what + ": problem " + fuzz::hex(p.message));
        FUZZ_CHECK(ProblemText("f.scn", p) == "f.scn:" + std::to_string(p.line) + ": " + p.message, what);
    }
    if (!problems.empty()) FUZZ_CHECK(s.steps.empty(), what + ": steps beside problems");

    // Each line alone reads as it reads in the file; only a line that its neighbours decide on differs
    // (after a release, an expect or returns line in the wrong place). The steps of the lines that read
    // well are checked one by one.
    size_t next = 0;
    for (size_t i = 0; i < all.size() && all.size() <= 200; ++i) {
        Scenario one;
        const std::vector<Problem> alone = Parse(all[i], one, &kSecrets);
        const Problem *inFile = next < problems.size() && problems[next].line == static_cast<int>(i + 1) ? &problems[next++] : nullptr;
        if (!inFile || acrossLines(inFile->message)) {
            FUZZ_CHECK(alone.empty() || (alone.size() == 1 && acrossLines(alone[0].message)),
                       what + ": line " + std::to_string(i + 1) + " alone: " + (alone.empty() ? "" : alone[0].message));
            checkSteps(one, all[i], what + " line " + std::to_string(i + 1));
        } else {
            FUZZ_CHECK(alone.size() == 1 && alone[0].line == 1 && alone[0].message == inFile->message,
                       what + ": line " + std::to_string(i + 1) + " alone differs: " + inFile->message);
        }
    }
    if (problems.empty()) checkSteps(s, text, what);
    return 0;
}
