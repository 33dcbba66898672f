#include "testserver/answers.h"

#include "testserver/records.h"
#include "testserver/recorder.h"
#include "testserver/scope_check.h"
#include "testserver/task_memory.h"

#include <objbase.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ovtest {

using namespace ovmethods;

namespace {

// The kinds of a method's string and record outputs, in order.
int outputKinds(const Method &m, Param *kinds) {
    // Sets the numbering of OvTestAnswer::outputs, which Answer repeats with its own counter, so
    // both must pick the same kinds. kinds needs room for OVTEST_MAX_OUTPUTS entries.
    int n = 0;
    for (int i = 0; i < m.count(); ++i)
        if (m.param(i) == kString || IsRecord(m.param(i))) kinds[n++] = m.param(i);
    return n;
}

// malloc(0) may return null, which would look like a failure.
void *heapAlloc(size_t size) { return std::malloc(size ? size : 1); }
void heapFree(void *block) { std::free(block); }

OvTestAnswer firstAnswer(const Method &m) {
    OvTestAnswer a = {};
    a.iface = m.iface;
    a.slot = m.slot;
    a.result = S_OK;
    a.writeStatus = 1;
    a.writeValue = 1;
    return a;
}

std::array<OwnedAnswer, kMethodCount> &stored() {
    static std::array<OwnedAnswer, kMethodCount> table;
    static const bool first = [] {
        for (int i = 0; i < kMethodCount; ++i) table[static_cast<size_t>(i)].set(firstAnswer(kMethods[i]));
        return true;
    }();
    (void)first;
    return table;
}

bool recording = true;

void *serverAlloc(size_t size) { return ServerAlloc(size); }

std::string inputText(Param kind, uintptr_t word) {
    switch (kind) {
    case kInText: return QuotedText(reinterpret_cast<const char *>(word));
    case kInResult:
    // Addresses differ from run to run, so the text tells only whether one was given.
    case kInAddress: return word ? "addr" : "null";
    default: return std::to_string(static_cast<int32_t>(word));
    }
}

}  // namespace

void OwnedAnswer::release() {
    const Method *m = Find(answer_.iface, answer_.slot);
    Param kinds[OVTEST_MAX_OUTPUTS];
    const int n = m ? outputKinds(*m, kinds) : 0;
    for (int i = 0; i < n; ++i) {
        if (!records_[i]) continue;
        FreeRecord(kinds[i], records_[i], heapFree);
        std::free(records_[i]);
        records_[i] = nullptr;
    }
}

bool OwnedAnswer::set(const OvTestAnswer &answer) {
    const Method *m = Find(answer.iface, answer.slot);
    if (!m) return false;
    release();
    answer_ = answer;
    Param kinds[OVTEST_MAX_OUTPUTS];
    const int n = outputKinds(*m, kinds);
    for (int i = 0; i < OVTEST_MAX_OUTPUTS; ++i) {
        OvTestOutput &out = answer_.outputs[i];
        if (i >= n || !out.write || !out.source) {
            out.source = nullptr;
            continue;
        }
        // For a string the source is the text itself; the copy is kept as a string pointer.
        const char *text = static_cast<const char *>(answer.outputs[i].source);
        const void *record = kinds[i] == kString ? static_cast<const void *>(&text) : answer.outputs[i].source;
        records_[i] = std::calloc(1, RecordSize(kinds[i]));
        if (records_[i]) CopyRecord(kinds[i], records_[i], record, heapAlloc);
        out.source = records_[i];
    }
    return true;
}

int InstallAnswer(const OvTestAnswer &answer) {
    const Method *m = Find(answer.iface, answer.slot);
    return m && stored()[static_cast<size_t>(m - kMethods)].set(answer) ? 0 : -1;
}

void ResetAnswers() {
    for (int i = 0; i < kMethodCount; ++i) stored()[static_cast<size_t>(i)].set(firstAnswer(kMethods[i]));
}

const OvTestAnswer &AnswerFor(const Method &method) { return stored()[static_cast<size_t>(&method - kMethods)].get(); }

HRESULT Answer(const Method &m, const uintptr_t *words, const char *registration) {
    OvTestCall call = {};
    std::string line;
    const bool checking = Checking();
    if (recording || checking) {
        call.iface = m.iface;
        call.slot = m.slot;
        line = std::string(kInterfaceNames[m.iface]) + "." + std::to_string(m.slot) + "(";
        for (int i = 0; i < m.count(); ++i) {
            const Param k = m.param(i);
            if (IsInput(k)) {
                if (call.inputCount) line += ",";
                line += inputText(k, words[i]);
                call.inputs[call.inputCount++] = static_cast<uint32_t>(words[i]);
            } else if (k == kStatus) {
                call.hasStatus = 1;
                call.statusIn = *reinterpret_cast<const int32_t *>(words[i]);
            }
        }
        line += ")";
    }
    const OvTestAnswer *given = checking ? CheckCall(m, words, line) : nullptr;
    const OvTestAnswer &a = given ? *given : AnswerFor(m);
    if (recording) {
        if (call.hasStatus) line += " status=" + std::to_string(call.statusIn);
        call.result = a.result;
        line += " -> hr=" + Hex(static_cast<uint32_t>(a.result));
    }

    const bool succeeded = SUCCEEDED(a.result);
    int output = 0;
    for (int i = 0; i < m.count(); ++i) {
        const Param k = m.param(i);
        void *target = reinterpret_cast<void *>(words[i]);
        if (k == kStatus) {
            if (a.writeStatus) *static_cast<int32_t *>(target) = a.status;
            if (recording) line += " status=" + std::to_string(*static_cast<int32_t *>(target));
        } else if (k == kValue || (k == kInResult && target)) {
            if (a.writeValue) *static_cast<int32_t *>(target) = a.value;
            if (recording)
                line += std::string(k == kValue ? " value=" : " result=") +
                        (a.writeValue ? std::to_string(a.value) : std::string("unwritten"));
        } else if (k == kString || IsRecord(k)) {
            const OvTestOutput &out = a.outputs[output++];
            if (!succeeded) continue;
            if (out.write) {
                if (out.source)
                    CopyRecord(k, target, out.source, serverAlloc);
                else
                    std::memset(target, 0, RecordSize(k));
            }
            if (recording) {
                const std::string name = k == kString ? "string" : RecordName(k);
                line += " " + (out.write ? (k == kString ? "string=" : "") + DescribeRecord(k, target)
                                         : name + " unwritten");
            }
        }
    }
    if (recording) {
        Recorder &r = Recorder::instance();
        r.recordCall(call);
        r.record(registration ? std::string(registration) : line);
    }
    return a.result;
}

void SetRecording(bool on) {
    recording = on;
    CountTaskMemory(on);
}
bool Recording() { return recording; }

}  // namespace ovtest
