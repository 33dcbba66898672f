#include "testserver/scenario_answers.h"

#include "orvane/api.h"
#include "testserver/answers.h"
#include "testserver/records.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace ovtest {

using ovdata::Form;
using ovdata::Kind;
using ovmethods::Param;
using ovscenario::Value;

namespace {

// Builds records from checked values in zeroed blocks that live as long as the builder, each field as
// the data model's tables lay it out.
class Builder {
public:
    Builder() = default;
    // Two builders sharing the same blocks would free each of them twice, so copying is ruled out.
    Builder(const Builder &) = delete;
    Builder &operator=(const Builder &) = delete;
    ~Builder() {
        for (void *b : blocks_) std::free(b);
    }

    // The record of `kind` that `v` describes, in a block of its own; null for a null value. For a
    // string output it is the text itself.
    const void *record(Param kind, const Value &v) {
        if (v.kind == Value::kNull) return nullptr;
        const Kind k = DataKind(kind);
        if (k == Kind::kText) return text(v);
        char *b = static_cast<char *>(block(ovdata::SizeOf(k)));
        if (b) fill(k, b, v);
        return b;
    }

private:
    // Returns null when memory runs out. The zeroed memory matters: fields that a fill function
    // does not set, such as the data of a short tagged item, stay zero.
    void *block(size_t size) {
        void *b = std::calloc(1, size ? size : 1);  // an empty list still has items
        if (b) blocks_.push_back(b);
        return b;
    }

    // Any kind but a text gives null, while an empty text gives a one-byte block holding just the
    // NUL, so the two stay distinct.
    char *text(const Value &v) {
        if (v.kind != Value::kText) return nullptr;
        char *t = static_cast<char *>(block(v.text.size() + 1));
        if (t) std::memcpy(t, v.text.c_str(), v.text.size() + 1);
        return t;
    }

    // Numbers run from -2147483648 to 4294967295, so both signed and unsigned spellings fit one
    // word: 4294967295 and -1 both become the bits 0xFFFFFFFF.
    static int32_t word(const Value &v) { return static_cast<int32_t>(static_cast<uint32_t>(v.number)); }

    // Up to `limit` words from items[first] on.
    static void words(char *to, const Value &v, size_t first, size_t limit) {
        for (size_t i = first; i < v.items.size() && i - first < limit; ++i)
            ovdata::Store<int32_t>(to + (i - first) * sizeof(int32_t), word(v.items[i]));
    }

    // `v` into the zeroed record of `kind` at `to`.
    void fill(Kind kind, char *to, const Value &v) {
        switch (kind) {
        case Kind::kWord: ovdata::Store<int32_t>(to, word(v)); return;
        case Kind::kHalf: ovdata::Store<int16_t>(to, static_cast<int16_t>(static_cast<uint16_t>(v.number))); return;
        case Kind::kByte: ovdata::Store<unsigned char>(to, static_cast<unsigned char>(v.number)); return;
        case Kind::kText: ovdata::Store<char *>(to, text(v)); return;
        case Kind::kTypedVal: ovdata::Store<TypedVal>(to, typedVal(v, 0)); return;
        case Kind::kPropVal: ovdata::Store<PropVal>(to, propVal(v)); return;
        default: break;
        }
        if (ovdata::FormOf(kind) == Form::kList)
            list(kind, to, v);
        else if (ovdata::FormOf(kind) == Form::kRecord)
            fields(kind, to, v);
    }

    // [items]; null gives count 0 and items null.
    void list(Kind kind, char *to, const Value &v) {
        if (v.kind != Value::kList) return;
        const Kind element = ovdata::ElementOf(kind);
        const size_t size = ovdata::SizeOf(element);
        char *items = static_cast<char *>(block(v.items.size() * size));
        if (!items) return;
        for (size_t i = 0; i < v.items.size(); ++i) fill(element, items + i * size, v.items[i]);
        ovdata::Store<uint32_t>(to + offsetof(StringList, count), static_cast<uint32_t>(v.items.size()));
        ovdata::Store<void *>(to + offsetof(StringList, items), items);
    }

    // {fields...} in order; a field that a tag selects holds a number for any other tag.
    void fields(Kind kind, char *to, const Value &v) {
        const ovdata::Layout &l = ovdata::LayoutOf(kind);
        for (size_t i = 0; i < l.fieldCount && i < v.items.size(); ++i) {
            const ovdata::Field &f = l.fields[i];
            const bool holds = f.tagAt < 0 || ovdata::Load<int32_t>(to + f.tagAt) == f.tag;
            fill(holds ? f.kind : Kind::kWord, to + f.at, v.items[i]);
        }
    }

    // The type code at items[at] and the value area after it.
    TypedVal typedVal(const Value &v, size_t at) {
        TypedVal t = {};
        t.type = word(v.items[at]);
        const size_t first = at + 1;
        if (first >= v.items.size()) return t;
        const Kind area = ovdata::AreaOf(v.items[at].number);
        char *value = reinterpret_cast<char *>(&t.value);
        switch (ovdata::FormOf(area)) {
        case Form::kText:
        case Form::kList: fill(area, value, v.items[first]); break;
        case Form::kBlock:
            if (v.items[first].kind == Value::kNumber) {
                const size_t size = ovdata::SizeOf(ovdata::ElementOf(area));
                void *b = block(size);
                if (b) words(static_cast<char *>(b), v, first, size / sizeof(int32_t));
                t.value.block = static_cast<Block24 *>(b);
            }
            break;
        default: words(value, v, first, sizeof t.value / sizeof(int32_t)); break;
        }
        return t;
    }

    // {NUMBER [NAME] CODE value...}
    PropVal propVal(const Value &v) {
        PropVal p = {};
        p.num = word(v.items[0]);
        size_t code = 1;
        // The name is optional and is told from the code by its kind. {7 3 "a"} has a number
        // second, so the code is item 1; {7 "n" 3 "a"} has a text there, so the code is item 2. A
        // null in second place also counts as a name.
        if (v.items[1].kind == Value::kText || v.items[1].kind == Value::kNull) {
            p.name = text(v.items[1]);
            code = 2;
        }
        p.value = typedVal(v, code);
        return p;
    }

    std::vector<void *> blocks_;
};

// The OvTestAnswer of `answer`, its records in `builder`'s blocks.
OvTestAnswer build(const ovmethods::Method *m, const ovscenario::Answer &answer, Builder &builder) {
    OvTestAnswer a = {};
    a.iface = answer.iface;
    a.slot = answer.slot;
    a.result = answer.setResult ? static_cast<HRESULT>(answer.result) : S_OK;
    // A failing answer writes the status and the value only when the line says so: a server that fails
    // a call (or COM refusing it as busy) leaves them as they arrived.
    const bool failing = FAILED(a.result);
    a.writeStatus = answer.status == ovscenario::Answer::kSet || (answer.status == ovscenario::Answer::kUnset && !failing);
    a.status = answer.status == ovscenario::Answer::kSet ? answer.statusNumber : 0;
    a.writeValue = answer.value == ovscenario::Answer::kSet || (answer.value == ovscenario::Answer::kUnset && !failing);
    a.value = answer.value == ovscenario::Answer::kSet ? answer.valueNumber : 0;

    int output = 0;
    for (int i = 0; i < m->count() && output < OVTEST_MAX_OUTPUTS; ++i) {
        const Param kind = m->param(i);
        if (kind != ovmethods::kString && !ovmethods::IsRecord(kind)) continue;
        const ovscenario::Answer::Output &given = answer.outputs[output];
        OvTestOutput &out = a.outputs[output++];
        if (!given.set) continue;
        out.write = 1;
        out.source = builder.record(kind, given.value);
    }
    return a;
}

}  // namespace

int InstallScenarioAnswer(const ovscenario::Answer &answer) {
    const ovmethods::Method *m = ovmethods::Find(answer.iface, answer.slot);
    if (!m) return -1;
    Builder builder;
    return InstallAnswer(build(m, answer, builder));
}

bool ScenarioAnswer(const ovscenario::Answer &answer, OwnedAnswer &out) {
    const ovmethods::Method *m = ovmethods::Find(answer.iface, answer.slot);
    if (!m) return false;
    Builder builder;
    return out.set(build(m, answer, builder));
}

}  // namespace ovtest
