// The recording's texts (session/record_text.cpp) over server calls drawn from the input: a method of
// the table, its inputs, its result, and its status, value and outputs as records laid out in memory by
// the data model's tables, with the value each should be read as. Checked: every output is read as that
// value; the call's expect line, with a few secrets, reads back through the scenario reader (with the
// same secrets) to the call's inputs, result, status, value and outputs (these when the result
// succeeded); a returns line reads back to its result and bytes; HoldsSecret says whether a secret's
// value is in the bytes.
#include "fuzz.h"
#include "scenario_same.h"

#include "proxies/data_kinds.h"
#include "scenario/scenario.h"
#include "session/record_text.h"

#include <memory>
#include <vector>

using namespace ovscenario;
using fuzz::same;
using ovdata::Form;
using ovdata::Kind;
using ovmethods::Param;

namespace {

const Secrets kSecrets = {{"USER", "alice"}, {"PW", "p${w}\\x24"}, {"_H", "C:\\users\\alice"}, {"A1", "a"}};

// Records laid out from the input, in zeroed blocks that live as long as the maker, and the value each
// is to be read as.
class Maker {
public:
    explicit Maker(fuzz::Input &in) : in_(in) {}

    char *block(size_t size) {
        blocks_.emplace_back(new char[size ? size : 1]());
        return blocks_.back().get();
    }

    // A text, or null (one draw in eight).
    const char *text(Value &v) {
        if (in_.byte() % 8 == 0) return nullptr;
        const std::string t = in_.text();
        char *copy = block(t.size() + 1);
        std::memcpy(copy, t.c_str(), t.size() + 1);
        v.kind = Value::kText;
        v.text = t;
        return copy;
    }

    int32_t word() {
        const uint32_t lo = in_.word();
        return static_cast<int32_t>(lo | (uint32_t(in_.word()) << 16));
    }

    // Data of `kind` at `to` (zeroed), and its value.
    Value make(Kind kind, char *to, int depth = 0) {
        Value v;
        switch (kind) {
        case Kind::kWord: return number(to, word());
        case Kind::kHalf: {
            const int16_t h = static_cast<int16_t>(in_.word());
            ovdata::Store<int16_t>(to, h);
            v.kind = Value::kNumber;
            v.number = h;
            return v;
        }
        case Kind::kByte: {
            const unsigned char b = static_cast<unsigned char>(in_.byte());
            ovdata::Store<unsigned char>(to, b);
            v.kind = Value::kNumber;
            v.number = b;
            return v;
        }
        case Kind::kText: ovdata::Store<const char *>(to, text(v)); return v;
        default: break;
        }
        if (ovdata::FormOf(kind) == Form::kList) return list(kind, to, depth);
        v.kind = Value::kGroup;
        fields(kind, to, v, depth);
        return v;
    }

private:
    Value number(char *to, int32_t n) {
        ovdata::Store<int32_t>(to, n);
        Value v;
        v.kind = Value::kNumber;
        v.number = n;
        return v;
    }

    // [items], or null (items null, whatever the count) one draw in eight; at most 4 items, none below
    // depth 3.
    Value list(Kind kind, char *to, int depth) {
        Value v;
        const unsigned pick = in_.byte();
        ovdata::Store<uint32_t>(to + offsetof(StringList, count), pick >> 3);
        if (pick % 8 == 0) return v;
        const size_t count = depth >= 3 ? 0 : (pick >> 3) % 5;
        const Kind element = ovdata::ElementOf(kind);
        const size_t size = ovdata::SizeOf(element);
        char *items = block(count * size);
        v.kind = Value::kList;
        for (size_t i = 0; i < count; ++i) v.items.push_back(make(element, items + i * size, depth + 1));
        ovdata::Store<uint32_t>(to + offsetof(StringList, count), static_cast<uint32_t>(count));
        ovdata::Store<char *>(to + offsetof(StringList, items), items);
        return v;
    }

    // The fields of a record in order, into `v`: a field that its tag does not select holds a word (a
    // property value's name: nothing, and null); a typed value's area after its code (0 to 20).
    void fields(Kind kind, char *to, Value &v, int depth) {
        const ovdata::Layout &l = ovdata::LayoutOf(kind);
        for (int i = 0; i < l.fieldCount; ++i) {
            const ovdata::Field &f = l.fields[i];
            char *field = to + f.at;
            if (f.kind == Kind::kArea) {
                const int32_t code = static_cast<int32_t>(in_.byte() % 21);
                v.items.back() = number(to + f.tagAt, code);  // the code, the field before
                area(v, code, field, depth);
            } else if (f.tagAt >= 0 && ovdata::Load<int32_t>(to + f.tagAt) != f.tag) {
                if (kind != Kind::kPropVal) v.items.push_back(number(field, word()));
            } else if (f.kind == Kind::kTypedVal) {
                const Value inner = make(Kind::kTypedVal, field, depth);
                v.items.insert(v.items.end(), inner.items.begin(), inner.items.end());
            } else {
                v.items.push_back(make(f.kind, field, depth + 1));
            }
        }
    }

    void area(Value &v, int32_t code, char *at, int depth) {
        const Kind held = ovdata::AreaOf(code);
        switch (ovdata::FormOf(held)) {
        case Form::kPlain:
        case Form::kText:
        case Form::kList: v.items.push_back(make(held, at, depth + 1)); return;
        case Form::kBlock: {
            if (in_.byte() % 4 == 0) {
                v.items.emplace_back();
                return;
            }
            const size_t size = ovdata::SizeOf(ovdata::ElementOf(held));
            char *b = block(size);
            for (size_t w = 0; w < size / sizeof(int32_t); ++w) v.items.push_back(number(b + w * sizeof(int32_t), word()));
            ovdata::Store<char *>(at, b);
            return;
        }
        case Form::kRecord: fields(held, at, v, depth); return;
        default:
            for (size_t w = 0; w < ovdata::SizeOf(Kind::kArea) / sizeof(int32_t); ++w)
                v.items.push_back(number(at + w * sizeof(int32_t), word()));
            return;
        }
    }

    fuzz::Input &in_;
    std::vector<std::unique_ptr<char[]>> blocks_;
};

const uint32_t kResults[] = {0, 1, 0x80004005u, 0x8001010Au, 0x8007000Eu, 0x80004003u};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Input in(data, size);
    Maker maker(in);
    const int iface = 1 + static_cast<int>(in.byte() % 3);
    const int slot = static_cast<int>(in.byte());
    const ovmethods::Method *m = ovmethods::Find(iface, slot);
    if (!m) m = &ovmethods::kMethods[slot % ovmethods::kMethodCount];
    const unsigned pick = in.byte();
    const uint32_t hr = pick < 192 ? kResults[pick % 6] : static_cast<uint32_t>(maker.word());
    const bool secrets = in.flag();
    const std::string what = "call " + std::to_string(m->iface) + "." + std::to_string(m->slot) + " of " +
                             fuzz::hex(std::string(reinterpret_cast<const char *>(data), size));

    // The parameters as words, and what each should be read as.
    uintptr_t words[ovmethods::kMaxParams] = {};
    std::vector<Input> inputs;
    Answer expected;
    expected.iface = m->iface;
    expected.slot = m->slot;
    expected.setResult = true;
    expected.result = hr;
    const bool succeeded = static_cast<int32_t>(hr) >= 0;
    std::vector<std::pair<Param, Value>> outputs;
    for (int i = 0; i < m->count(); ++i) {
        const Param k = m->param(i);
        Input input;
        Value v;
        if (k == ovmethods::kIn) {
            input.kind = Input::kNumber;
            input.number = maker.word();
            words[i] = static_cast<uint32_t>(input.number);
        } else if (k == ovmethods::kInText) {
            words[i] = reinterpret_cast<uintptr_t>(maker.text(v));
            input.kind = words[i] ? Input::kText : Input::kNull;
            input.text = v.text;
        } else if (k == ovmethods::kInAddress || (k == ovmethods::kInResult && in.flag())) {
            input.kind = Input::kNull;
            if (k == ovmethods::kInAddress && in.flag()) {
                input.kind = Input::kAddress;
                words[i] = reinterpret_cast<uintptr_t>(maker.block(4));
            }
        } else if (k == ovmethods::kInResult || k == ovmethods::kStatus || k == ovmethods::kValue) {
            char *at = maker.block(sizeof(int32_t));
            const int32_t n = static_cast<int32_t>(maker.make(Kind::kWord, at).number);
            words[i] = reinterpret_cast<uintptr_t>(at);
            if (k == ovmethods::kStatus) {
                expected.status = Answer::kSet;
                expected.statusNumber = n;
            } else {
                expected.value = Answer::kSet;
                expected.valueNumber = n;
            }
            if (k == ovmethods::kInResult) input.kind = Input::kAddress;
        } else {
            const Kind kind = ovmethods::DataKind(k);
            char *at = maker.block(ovdata::SizeOf(kind));
            words[i] = reinterpret_cast<uintptr_t>(at);
            outputs.emplace_back(k, maker.make(kind, at));
            Answer::Output &out = expected.outputs[outputs.size() - 1];
            out.set = succeeded;
            if (succeeded) out.value = outputs.back().second;
        }
        if (ovmethods::IsInput(k)) inputs.push_back(input);
    }

    // Each output read as made.
    int o = 0;
    for (int i = 0; i < m->count(); ++i) {
        const Param k = m->param(i);
        if (k != ovmethods::kString && !ovmethods::IsRecord(k)) continue;
        FUZZ_CHECK(same(ovrecord::ValueOf(k, reinterpret_cast<const void *>(words[i])), outputs[static_cast<size_t>(o)].second),
                   what + ": output " + std::to_string(o + 1));
        ++o;
    }

    // The expect line reads back to the call.
    const std::string line = ovrecord::ExpectLine(*m, words, hr, secrets ? &kSecrets : nullptr);
    Scenario read;
    const std::vector<Problem> problems = Parse(line, read, secrets ? &kSecrets : nullptr);
    FUZZ_CHECK(problems.empty(), what + ": " + line + " gave " + (problems.empty() ? "" : problems[0].message));
    FUZZ_CHECK(read.registration.size() == 1 && read.steps.empty(), what + ": " + line);
    Expectation e;
    e.kind = Expectation::kCall;
    e.hasInputs = true;
    e.inputs = inputs;
    e.answer = expected;
    e.line = 1;
    FUZZ_CHECK(same(read.registration[0], e), what + ": " + line + " read back otherwise");
    if (!outputs.empty() && succeeded) FUZZ_COUNT("outputs read back");
    if (secrets && line.find("${") != std::string::npos) FUZZ_COUNT("placeholders read back");

    // A returns line with bytes, and whether they hold a secret.
    Value bytes;
    std::string held;
    const bool made = in.flag(), withBytes = in.flag();
    if (made) {
        char *list = maker.block(sizeof(ByteList));
        bytes = maker.make(Kind::kByteList, list);
        for (const Value &b : bytes.items) held += static_cast<char>(b.number);
    }
    const std::string returns = ovrecord::ReturnsLine(hr, withBytes ? &bytes : nullptr);
    Scenario back;
    const std::vector<Problem> returnsProblems = Parse("resource 10 \"R\"\n" + returns, back);
    FUZZ_CHECK(returnsProblems.empty() && back.steps.size() == 1 && back.steps[0].expectations.size() == 1,
               what + ": " + returns + (returnsProblems.empty() ? "" : " gave " + returnsProblems[0].message));
    const Expectation &r = back.steps[0].expectations[0];
    FUZZ_CHECK(r.kind == Expectation::kReturns && r.result == hr && r.hasBytes == withBytes &&
                   (!withBytes || same(r.bytes, bytes)),
               what + ": " + returns + " read back otherwise");
    bool holds = false;
    for (const auto &s : kSecrets) holds = holds || held.find(s.value) != std::string::npos;
    FUZZ_CHECK(ovrecord::HoldsSecret(held, kSecrets) == holds, what + ": HoldsSecret of " + fuzz::hex(held));
    return 0;
}
