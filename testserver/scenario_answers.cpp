/*
 * Turns one parsed answer line into the structure that the slot's answers are installed from.
 * InstallScenarioAnswer looks up the slot's method, settles the result, status and value, then
 * walks the parameters and has a Builder make the data for each string or record output that the
 * line gives. The Builder keeps every block it allocates in one list, so records can point to
 * texts and nested lists without tracking who frees them. It indexes into groups unchecked,
 * relying on Parse having matched each value to the kind of its output.
 */
#include "testserver/scenario_answers.h"

#include "orvane/api.h"
#include "testserver/answers.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

namespace ovtest {

using ovmethods::Param;
using ovscenario::CodeShape;
using ovscenario::Value;

namespace {

// Builds records from checked values in zeroed blocks that live as long as the builder.
class Builder {
public:
    Builder() = default;
    // Two builders sharing the same blocks would free each of them twice, so copying is ruled out.
    Builder(const Builder &) = delete;
    Builder &operator=(const Builder &) = delete;
    ~Builder() {
        for (void *b : blocks_) std::free(b);
    }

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

    // Missing items leave their words as they were, and items beyond the array are ignored.
    template <size_t N> static void words(int32_t (&out)[N], const Value &v) {
        for (size_t i = 0; i < N && i < v.items.size(); ++i) out[i] = word(v.items[i]);
    }

    // [items] into a list record; null gives count 0 and items null.
    template <typename List, typename Fill> List list(const Value &v, Fill fill) {
        using Elem = std::remove_pointer_t<decltype(List::items)>;
        List l = {0, nullptr};
        if (v.kind != Value::kList) return l;
        l.items = static_cast<Elem *>(block(v.items.size() * sizeof(Elem)));
        if (!l.items) return l;
        // The count is set only once the items exist, so a failed allocation leaves an empty list
        // and not a count over a null pointer.
        l.count = static_cast<uint32_t>(v.items.size());
        for (size_t i = 0; i < v.items.size(); ++i) fill(l.items[i], v.items[i]);
        return l;
    }

    StringList strings(const Value &v) {
        return list<StringList>(v, [this](char *&e, const Value &i) { e = text(i); });
    }

    TypedValArea listArea(Param kind, const Value &v) {
        TypedValArea a = {};
        switch (kind) {
        case ovmethods::kWord32List: a.words = list<Word32List>(v, [](int32_t &e, const Value &i) { e = word(i); }); break;
        case ovmethods::kStringList: a.strings = strings(v); break;
        case ovmethods::kPairList: a.pairs = list<PairList>(v, [](WordPair &e, const Value &i) { words(e.word, i); }); break;
        case ovmethods::kTextRecList: a.textRecs = textRecs(v); break;
        case ovmethods::kByteList: a.bytes = bytes(v); break;
        case ovmethods::kGroupRecList: a.groupRecs = groupRecs(v); break;
        case ovmethods::kLabelRecList: a.labelRecs = labelRecs(v); break;
        default: break;
        }
        return a;
    }

    ByteList bytes(const Value &v) {
        // Keeps the low eight bits of the number.
        return list<ByteList>(v, [](unsigned char &e, const Value &i) { e = static_cast<unsigned char>(i.number); });
    }
    TextRecList textRecs(const Value &v) {
        return list<TextRecList>(v, [this](TextRec &e, const Value &i) {
            e.word0 = word(i.items[0]);
            e.word1 = word(i.items[1]);
            e.text = text(i.items[2]);
            e.word3 = word(i.items[3]);
        });
    }
    LabelRecList labelRecs(const Value &v) {
        return list<LabelRecList>(v, [this](LabelRec &e, const Value &i) {
            e.text = text(i.items[0]);
            e.strings = strings(i.items[1]);
            // Goes through uint16_t so that the upper half of the range wraps: 65535 is stored as
            // -1.
            e.value = static_cast<int16_t>(static_cast<uint16_t>(i.items[2].number));
        });
    }
    GroupRecList groupRecs(const Value &v) {
        return list<GroupRecList>(v, [this](GroupRec &e, const Value &i) {
            e.name = text(i.items[0]);
            for (int w = 0; w < 3; ++w) e.word[w] = word(i.items[1 + w]);
            e.list1 = strings(i.items[4]);
            e.list2 = strings(i.items[5]);
            e.text1 = text(i.items[6]);
            e.text2 = text(i.items[7]);
        });
    }
    TaggedItemList taggedItems(const Value &v) {
        return list<TaggedItemList>(v, [this](TaggedItem &e, const Value &i) {
            e.word = word(i.items[0]);
            e.tag = word(i.items[1]);
            // A group of just word and tag is allowed; its data stays zero.
            if (i.items.size() < 3) return;
            // The tag decides which member of the data is written, so it has to be stored first.
            if (e.tag == Q_TAG_TEXT)
                e.data.text = text(i.items[2]);
            else
                e.data.value = word(i.items[2]);
        });
    }

    // The type code at items[at] and the value area after it.
    TypedVal typedVal(const Value &v, size_t at) {
        TypedVal t = {};
        t.type = word(v.items[at]);
        const size_t first = at + 1;
        // A code with nothing after it is complete as it stands, with an all-zero value area.
        if (first >= v.items.size()) return t;
        const CodeShape shape = ovscenario::ShapeOfCode(v.items[at].number);
        switch (shape.kind) {
        case CodeShape::kWords:
        case CodeShape::kRaw:
            // The words follow the code directly: with `at` 0, {CODE 10 20} puts 10 in word 0 and
            // 20 in word 1 and leaves words 2 and 3 zero. No more than four are taken.
            for (size_t i = first; i < v.items.size() && i - first < 4; ++i) t.value.word[i - first] = word(v.items[i]);
            break;
        case CodeShape::kText: t.value.text = text(v.items[first]); break;
        case CodeShape::kList: t.value = listArea(shape.list, v.items[first]); break;
        case CodeShape::kBlock:
            // Six numbers in a row are gathered into a separate block that the value points to.
            // Anything else in this place, such as null, leaves the pointer null.
            if (v.items[first].kind == Value::kNumber) {
                Block24 *b = static_cast<Block24 *>(block(sizeof(Block24)));
                if (b)
                    for (size_t i = 0; i < 6; ++i) b->word[i] = word(v.items[first + i]);
                t.value.block = b;
            }
            break;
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

    // The record of `kind` that `v` describes, in a block of its own; null for a null value.
    const void *record(Param kind, const Value &v) {
        // The caller still marks such an output as written, so null here differs from an output
        // the line does not mention.
        if (v.kind == Value::kNull) return nullptr;
        using namespace ovmethods;
        switch (kind) {
        case kString: return text(v);
        case kWordPair: return flat<WordPair>(v);
        case kWordTriple: return flat<WordTriple>(v);
        case kWordQuad: return flat<WordQuad>(v);
        case kBlock24: return flat<Block24>(v);
        case kStringList: return put(strings(v));
        case kWord32List: return put(listArea(kind, v).words);
        case kPairList: return put(listArea(kind, v).pairs);
        case kByteList: return put(bytes(v));
        case kQuadList: return put(list<QuadList>(v, [](WordQuad &e, const Value &i) { words(e.word, i); }));
        case kTextRecList: return put(textRecs(v));
        case kLabelRecList: return put(labelRecs(v));
        case kGroupRecList: return put(groupRecs(v));
        case kTaggedItemList: return put(taggedItems(v));
        case kPropVals: return put(list<PropVals>(v, [this](PropVal &e, const Value &i) { e = propVal(i); }));
        case kTypedVal: return put(typedVal(v, 0));
        case kPropVal: return put(propVal(v));
        default: return nullptr;
        }
    }

private:
    // For records made of nothing but words; words that the group does not give stay zero.
    template <typename Flat> const void *flat(const Value &v) {
        Flat r = {};
        words(r.word, v);
        return put(r);
    }
    // The copy is shallow: pointers inside the record still lead to this builder's other blocks,
    // so the result is good only while the builder lives.
    template <typename Record> const void *put(const Record &r) {
        void *b = block(sizeof r);
        if (b) std::memcpy(b, &r, sizeof r);
        return b;
    }

    std::vector<void *> blocks_;
};

}  // namespace

int InstallScenarioAnswer(const ovscenario::Answer &answer) {
    const ovmethods::Method *m = ovmethods::Find(answer.iface, answer.slot);
    // A slot missing from the method table installs nothing.
    if (!m) return -1;
    OvTestAnswer a = {};
    a.iface = answer.iface;
    a.slot = answer.slot;
    a.result = answer.setResult ? static_cast<HRESULT>(answer.result) : S_OK;
    // A failing answer writes the status and the value only when the line says so: a server that fails
    // a call (or COM refusing it as busy) leaves them as they arrived.
    const bool failing = FAILED(a.result);
    // For both status and value, an explicit setting is written whatever the result, and an
    // explicit leave is not written. When the line is silent the result decides: S_OK writes 0,
    // E_FAIL writes nothing.
    a.writeStatus = answer.status == ovscenario::Answer::kSet || (answer.status == ovscenario::Answer::kUnset && !failing);
    a.status = answer.status == ovscenario::Answer::kSet ? answer.statusNumber : 0;
    a.writeValue = answer.value == ovscenario::Answer::kSet || (answer.value == ovscenario::Answer::kUnset && !failing);
    a.value = answer.value == ovscenario::Answer::kSet ? answer.valueNumber : 0;

    // Has to outlive the InstallAnswer call below, which reads the records through a.outputs.
    Builder builder;
    int output = 0;
    // `output` counts strings and records alone, so it falls behind `i` wherever the method has
    // other parameters. With parameters word, string, word, record, the string is output 0 and the
    // record output 1.
    for (int i = 0; i < m->count() && output < OVTEST_MAX_OUTPUTS; ++i) {
        const Param kind = m->param(i);
        if (kind != ovmethods::kString && !ovmethods::IsRecord(kind)) continue;
        const ovscenario::Answer::Output &given = answer.outputs[output];
        OvTestOutput &out = a.outputs[output++];
        // The output number has already advanced here, so an output left out of the line still
        // takes its place and later ones keep their numbers.
        if (!given.set) continue;
        out.write = 1;
        out.source = builder.record(kind, given.value);
    }
    return InstallAnswer(a);
}

}  // namespace ovtest
