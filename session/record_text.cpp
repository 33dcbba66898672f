// The texts of a recording: expect and returns lines from the method table and the data model's tables,
// and the secrets written as placeholders.
#define ORVANE_API_NO_WINDOWS_H 1  // pure logic: the data model's records without <windows.h>
#include "session/record_text.h"

#include "proxies/data_kinds.h"
#include "scenario/text.h"

#include <algorithm>
#include <cstring>

namespace ovrecord {

using ovdata::Form;
using ovdata::Kind;
using ovmethods::Method;
using ovmethods::Param;
using ovscenario::Value;

namespace {

bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

// The secret whose value begins at `at`, the longest first (the list is sorted so), or null.
const Secret *secretAt(const std::string &bytes, size_t at, const std::vector<Secret> &secrets) {
    for (const Secret &s : secrets)
        if (bytes.compare(at, s.value.size(), s.value) == 0) return &s;
    return nullptr;
}

// Hands each run of plain bytes to `plain` and each secret found to `secret`, in order.
template <typename Plain, typename Found>
void splitAtSecrets(const std::string &bytes, const std::vector<Secret> &secrets, Plain plain, Found secret) {
    size_t run = 0, at = 0;
    while (at < bytes.size()) {
        const Secret *s = secretAt(bytes, at, secrets);
        if (!s) {
            ++at;
            continue;
        }
        if (at > run) plain(bytes.substr(run, at - run));
        secret(*s);
        at += s->value.size();
        run = at;
    }
    if (at > run) plain(bytes.substr(run, at - run));
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads the quoted text that begins at line[at] (the opening quote) as Quoted wrote it; returns where it
// ends (after the closing quote), or npos when it does not end on the line.
size_t unquote(const std::string &line, size_t at, std::string &bytes) {
    for (size_t i = at + 1; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"') return i + 1;
        if (c != '\\' || i + 1 >= line.size()) {
            bytes += c;
        } else if (line[i + 1] == 'x' && i + 3 < line.size() && hexDigit(line[i + 2]) >= 0 && hexDigit(line[i + 3]) >= 0) {
            bytes += static_cast<char>(hexDigit(line[i + 2]) * 16 + hexDigit(line[i + 3]));
            i += 3;
        } else {
            bytes += line[++i];
        }
    }
    return std::string::npos;
}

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

// The words of a value area from `first` on: `count` 32-bit numbers.
void words(Value &into, const char *at, size_t count) {
    for (size_t i = 0; i < count; ++i) into.items.push_back(number(ovdata::Load<int32_t>(at + i * sizeof(int32_t))));
}

// The value area of a typed value with type code `code`, appended to `into` as the scenario syntax writes
// it after the code: a text or a list; the words of a record or of the block pointed to (null for none);
// every word of an area without a known layout.
void area(Value &into, int32_t code, const char *at) {
    const Kind held = ovdata::AreaOf(code);
    switch (ovdata::FormOf(held)) {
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
    case Form::kPlain: into.items.push_back(valueAs(held, at)); return;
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

std::string resultText(uint32_t hr) {
    const char *name = ovscenario::ResultName(hr);
    return name ? name : ovscenario::Hex(hr);
}

std::string inputText(Param kind, uintptr_t word) {
    switch (kind) {
    case ovmethods::kInText: return ovscenario::QuotedText(reinterpret_cast<const char *>(word));
    case ovmethods::kInResult:
    case ovmethods::kInAddress: return word ? "addr" : "null";
    default: return std::to_string(static_cast<int32_t>(word));
    }
}

int32_t wordAt(uintptr_t address) { return ovdata::Load<int32_t>(reinterpret_cast<const void *>(address)); }

}  // namespace

bool ParseSecrets(const std::string &text, std::vector<Secret> &secrets, std::string &problem) {
    size_t start = 0;
    bool sound = true;
    for (int number = 1; start < text.size() && sound; ++number) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        size_t name = 0;
        while (name < line.size() && (name ? isNameChar(line[name]) : isNameStart(line[name]))) ++name;
        if (name == 0 || name >= line.size() || line[name] != '=') {
            problem = std::to_string(number) + ": expected NAME=VALUE";
            sound = false;
        } else if (name + 1 == line.size()) {
            problem = std::to_string(number) + ": the value of " + line.substr(0, name) + " is empty";
            sound = false;
        } else {
            secrets.push_back({line.substr(0, name), line.substr(name + 1)});
        }
    }
    std::stable_sort(secrets.begin(), secrets.end(),
                     [](const Secret &a, const Secret &b) { return a.value.size() > b.value.size(); });
    return sound;
}

std::string SecretsIn(const std::string &bytes, const std::vector<Secret> &secrets) {
    std::string names;
    splitAtSecrets(
        bytes, secrets, [](const std::string &) {},
        [&](const Secret &s) {
            const std::string placeholder = "${" + s.name + "}";
            if (names.find(placeholder) == std::string::npos) names += (names.empty() ? "" : " ") + placeholder;
        });
    return names;
}

std::string Hidden(const std::string &bytes, const std::vector<Secret> &secrets) {
    std::string out;
    splitAtSecrets(
        bytes, secrets, [&](const std::string &plain) { out += plain; },
        [&](const Secret &s) { out += "${" + s.name + "}"; });
    return out;
}

// `bytes` as Quoted writes them, with every occurrence of a secret's value written `${NAME}`.
static std::string quotedHiding(const std::string &bytes, const std::vector<Secret> &secrets) {
    std::string out = "\"";
    splitAtSecrets(
        bytes, secrets,
        [&](const std::string &plain) {
            const std::string quoted = ovscenario::Quoted(plain.data(), plain.size());
            out.append(quoted, 1, quoted.size() - 2);
        },
        [&](const Secret &s) { out += "${" + s.name + "}"; });
    return out + "\"";
}

std::string HideSecrets(const std::string &line, const std::vector<Secret> &secrets) {
    if (secrets.empty()) return line;
    std::string out;
    size_t at = 0;
    while (at < line.size()) {
        if (line[at] != '"') {
            out += line[at++];
            continue;
        }
        std::string bytes;
        const size_t end = unquote(line, at, bytes);
        if (end == std::string::npos) {  // not a text Quoted wrote: left as it is
            out.append(line, at, std::string::npos);
            break;
        }
        out += quotedHiding(bytes, secrets);
        at = end;
    }
    return out;
}

Value ValueOf(Param kind, const void *output) {
    return valueAs(ovmethods::DataKind(kind), static_cast<const char *>(output));
}

std::string ExpectLine(const Method &m, const uintptr_t *words, uint32_t hr) {
    ovscenario::Step step;
    step.isAnswer = true;
    ovscenario::Answer &a = step.answer;
    a.iface = m.iface;
    a.slot = m.slot;
    a.setResult = true;
    a.result = hr;
    const bool succeeded = static_cast<int32_t>(hr) >= 0;
    std::string inputs;
    int output = 0;
    for (int i = 0; i < m.count(); ++i) {
        const Param k = m.param(i);
        if (ovmethods::IsInput(k)) inputs += (inputs.empty() ? "" : ",") + inputText(k, words[i]);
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
    // The answer's fields as an answer line of the same method writes them.
    const std::string call = std::string(ovmethods::kInterfaceNames[m.iface]) + "." + std::to_string(m.slot);
    const std::string answer = ovscenario::StepText(step);
    return "expect " + call + "(" + inputs + ")" + answer.substr(std::strlen("answer ") + call.size());
}

std::string ReturnsLine(uint32_t hr, const Value *bytes) {
    std::string out = "returns " + resultText(hr);
    // Without a kind name before the list: what a string output's value text is.
    if (bytes) out += " " + ovscenario::ValueText(ovmethods::kString, *bytes);
    return out;
}

}  // namespace ovrecord
