// Equality of what the scenario reader reads (scenario/scenario.h), for the fuzz targets that write
// values and expectations and read them back.
#ifndef OV_FUZZ_SCENARIO_SAME_H
#define OV_FUZZ_SCENARIO_SAME_H

#include "scenario/scenario.h"

#include <vector>

namespace fuzz {

using ovscenario::Answer;
using ovscenario::Expectation;
using ovscenario::Text;
using ovscenario::Value;

// Every field is compared whatever the kind is, so a leftover number or text in a field the kind
// doesn't use counts as a difference. Lists and groups recurse item by item, in order, and equal
// sizes are settled before any item is indexed.
inline bool same(const Value &a, const Value &b) {
    if (a.kind != b.kind || a.number != b.number || a.text != b.text || a.items.size() != b.items.size()) return false;
    for (size_t i = 0; i < a.items.size(); ++i)
        if (!same(a.items[i], b.items[i])) return false;
    return true;
}

inline bool same(const Text &a, const Text &b) { return a.null == b.null && a.bytes == b.bytes; }

// The value of an output that isn't set is ignored on both sides; only its set flag must agree.
inline bool same(const Answer &a, const Answer &b) {
    if (a.iface != b.iface || a.slot != b.slot || a.setResult != b.setResult || a.result != b.result ||
        a.status != b.status || a.statusNumber != b.statusNumber || a.value != b.value || a.valueNumber != b.valueNumber)
        return false;
    for (int i = 0; i < ovscenario::kMaxOutputs; ++i)
        if (a.outputs[i].set != b.outputs[i].set || (a.outputs[i].set && !same(a.outputs[i].value, b.outputs[i].value)))
            return false;
    return true;
}

// Bytes count only under hasBytes and the answer only for a kCall expectation, so leftovers in
// those fields don't make two expectations differ. Source line numbers are not compared, since
// written-back lines may stand elsewhere.
inline bool same(const Expectation &a, const Expectation &b) {
    if (a.kind != b.kind || a.unordered != b.unordered || a.hasInputs != b.hasInputs || a.inputs.size() != b.inputs.size() ||
        a.result != b.result || a.hasBytes != b.hasBytes || (a.hasBytes && !same(a.bytes, b.bytes)))
        return false;
    for (size_t i = 0; i < a.inputs.size(); ++i)
        if (a.inputs[i].kind != b.inputs[i].kind || a.inputs[i].number != b.inputs[i].number || a.inputs[i].text != b.inputs[i].text)
            return false;
    return a.kind != Expectation::kCall || same(a.answer, b.answer);
}

// Order matters, even for expectations marked unordered.
inline bool same(const std::vector<Expectation> &a, const std::vector<Expectation> &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!same(a[i], b[i])) return false;
    return true;
}

}  // namespace fuzz

#endif
