// The texts of a recording: expect and returns lines from the method table and the data model's tables,
// through the scenario files' writer.
#define ORVANE_API_NO_WINDOWS_H 1  // pure logic: the data model's records without <windows.h>
#include "session/record_text.h"

#include "proxies/data_kinds.h"
#include "scenario/text.h"

namespace ovrecord {

using ovdata::Form;
using ovdata::Kind;
using ovmethods::Method;
using ovmethods::Param;
using ovscenario::Value;

namespace {

// ---- Server outputs as values ---------------------------------------------------------------------------

Value number(int64_t n) {
    Value v;
    v.kind = Value::kNumber;
    v.number = n;
    return v;
}

Value text(const char *t) {
    Value v;
    if (!t) return v;
    v.kind = Value::kText;
    v.text = t;
    return v;
}

Value group(Value::Kind kind) {
    Value v;
    v.kind = kind;
    return v;
}

Value valueAs(Kind kind, const char *at);

// `count` 32-bit numbers from `at` on.
void words(Value &into, const char *at, size_t count) {
    for (size_t i = 0; i < count; ++i) into.items.push_back(number(ovdata::Load<int32_t>(at + i * sizeof(int32_t))));
}

// The value area of a typed value with type code `code`, appended to `into` as the scenario syntax writes
// it after the code: a number, a text or a list; the words of a record or of the block pointed to (null
// for none); every word of an area without a known layout.
void area(Value &into, int32_t code, const char *at) {
    const Kind held = ovdata::AreaOf(code);
    switch (ovdata::FormOf(held)) {
    case Form::kPlain:
    case Form::kText:
    case Form::kList: into.items.push_back(valueAs(held, at)); return;
    case Form::kBlock: {
        const char *block = ovdata::Load<const char *>(at);
        if (!block)
            into.items.emplace_back();
        else
            words(into, block, ovdata::SizeOf(ovdata::ElementOf(held)) / sizeof(int32_t));
        return;
    }
    case Form::kRecord: words(into, at, ovdata::LayoutOf(held).fieldCount); return;
    default: words(into, at, ovdata::SizeOf(Kind::kArea) / sizeof(int32_t)); return;
    }
}

// {fields...} in order; a field that a tag selects holds a plain word for any other tag. A typed value's
// area follows its code; a property value's name is written for number 0 only, as the syntax has it.
Value fields(Kind kind, const char *at) {
    const ovdata::Layout &l = ovdata::LayoutOf(kind);
    Value v = group(Value::kGroup);
    for (int i = 0; i < l.fieldCount; ++i) {
        const ovdata::Field &f = l.fields[i];
        const char *field = at + f.at;
        if (f.kind == Kind::kArea) {
            area(v, ovdata::Load<int32_t>(at + f.tagAt), field);
            continue;
        }
        if (f.tagAt >= 0 && ovdata::Load<int32_t>(at + f.tagAt) != f.tag) {
            if (kind != Kind::kPropVal) v.items.push_back(number(ovdata::Load<int32_t>(field)));
            continue;
        }
        if (f.kind == Kind::kTypedVal) {  // inline: {NUMBER [NAME] CODE value...}
            const Value inner = fields(Kind::kTypedVal, field);
            v.items.insert(v.items.end(), inner.items.begin(), inner.items.end());
            continue;
        }
        v.items.push_back(valueAs(f.kind, field));
    }
    return v;
}

// [items], or null for a list without items.
Value list(Kind kind, const char *at) {
    const char *items = ovdata::Load<const char *>(at + offsetof(StringList, items));
    if (!items) return Value();
    const uint32_t count = ovdata::Load<uint32_t>(at + offsetof(StringList, count));
    const Kind element = ovdata::ElementOf(kind);
    Value v = group(Value::kList);
    for (uint32_t i = 0; i < count; ++i) v.items.push_back(valueAs(element, items + size_t(i) * ovdata::SizeOf(element)));
    return v;
}

// What the data at `at` holds as a value of `kind`.
Value valueAs(Kind kind, const char *at) {
    switch (kind) {
    case Kind::kWord: return number(ovdata::Load<int32_t>(at));
    case Kind::kHalf: return number(ovdata::Load<int16_t>(at));
    case Kind::kByte: return number(ovdata::Load<unsigned char>(at));
    case Kind::kText: return text(ovdata::Load<const char *>(at));
    default: break;
    }
    if (ovdata::FormOf(kind) == Form::kList) return list(kind, at);
    return fields(kind, at);
}

// An input as an expect line writes it: a number, a text or null, `addr` or null for an address.
ovscenario::Input inputOf(Param kind, uintptr_t word) {
    ovscenario::Input in;
    if (kind == ovmethods::kIn) {
        in.kind = ovscenario::Input::kNumber;
        in.number = static_cast<int32_t>(word);
    } else if (!word) {
        in.kind = ovscenario::Input::kNull;
    } else if (kind == ovmethods::kInText) {
        in.kind = ovscenario::Input::kText;
        in.text = reinterpret_cast<const char *>(word);
    } else {
        in.kind = ovscenario::Input::kAddress;
    }
    return in;
}

int32_t wordAt(uintptr_t address) { return ovdata::Load<int32_t>(reinterpret_cast<const void *>(address)); }

}  // namespace

bool HoldsSecret(const std::string &bytes, const Secrets &secrets) {
    return ovscenario::Quoted(bytes.data(), bytes.size(), false, &secrets) != ovscenario::Quoted(bytes.data(), bytes.size());
}

Value ValueOf(Param kind, const void *output) {
    return valueAs(ovmethods::DataKind(kind), static_cast<const char *>(output));
}

std::string ExpectLine(const Method &m, const uintptr_t *words, uint32_t hr, const Secrets *secrets) {
    ovscenario::Expectation e;
    e.kind = ovscenario::Expectation::kCall;
    e.hasInputs = true;
    ovscenario::Answer &a = e.answer;
    a.iface = m.iface;
    a.slot = m.slot;
    a.setResult = true;
    a.result = hr;
    const bool succeeded = static_cast<int32_t>(hr) >= 0;
    int output = 0;
    for (int i = 0; i < m.count(); ++i) {
        const Param k = m.param(i);
        if (ovmethods::IsInput(k)) e.inputs.push_back(inputOf(k, words[i]));
        if (k == ovmethods::kStatus) {
            a.status = ovscenario::Answer::kSet;
            a.statusNumber = wordAt(words[i]);
        } else if (k == ovmethods::kValue || (k == ovmethods::kInResult && words[i])) {
            a.value = ovscenario::Answer::kSet;
            a.valueNumber = wordAt(words[i]);
        } else if (k == ovmethods::kString || ovmethods::IsRecord(k)) {
            ovscenario::Answer::Output &out = a.outputs[output++];
            if (!succeeded) continue;
            out.set = true;
            out.value = ValueOf(k, reinterpret_cast<const void *>(words[i]));
        }
    }
    return ovscenario::ExpectationText(e, secrets);
}

std::string ReturnsLine(uint32_t hr, const Value *bytes) {
    ovscenario::Expectation e;
    e.kind = ovscenario::Expectation::kReturns;
    e.result = hr;
    e.hasBytes = bytes != nullptr;
    if (bytes) e.bytes = *bytes;
    return ovscenario::ExpectationText(e);
}

}  // namespace ovrecord
