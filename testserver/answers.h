// The answer of every slot (testserver/control.h), and the server's side of a call: recording it and
// applying the slot's answer to the caller's parameters.
#ifndef OV_TESTSERVER_ANSWERS_H
#define OV_TESTSERVER_ANSWERS_H

#include "proxies/method_table.h"
#include "testserver/control.h"

#include <cstdint>

namespace ovtest {

// An answer with its own copies of its output records, on the C heap: a slot's answer, or the answer of
// one call that an expect line gives.
class OwnedAnswer {
public:
    OwnedAnswer() = default;
    ~OwnedAnswer() { release(); }
    OwnedAnswer(const OwnedAnswer &) = delete;
    OwnedAnswer &operator=(const OwnedAnswer &) = delete;

    // Takes `answer` in place of the one held, copying its sources (the caller keeps its records).
    // Returns false, holding nothing new, for a slot that does not exist.
    bool set(const OvTestAnswer &answer);
    // The answer; its output sources are the copies, as Answer applies them.
    const OvTestAnswer &get() const { return answer_; }

private:
    void release();
    OvTestAnswer answer_ = {};
    void *records_[OVTEST_MAX_OUTPUTS] = {};
};

// Installs a slot's answer, copying its sources; the one function through which tests (the exports)
// and scenario files program the server. Returns 0, or -1 for a slot that does not exist.
int InstallAnswer(const OvTestAnswer &answer);

// Every slot back to its first answer.
void ResetAnswers();

// The answer of a method; its output sources are the server's own copies.
const OvTestAnswer &AnswerFor(const ovmethods::Method &method);

// Records the call of `method` with its parameters as words (in order), applies its answer and returns
// the answer's result. `registration` is the text line that replaces the generic one, when not null.
// The call is first checked against the scenario's expectations (CheckCall, scope_check.h), which may
// give it an answer of its own in place of the slot's.
HRESULT Answer(const ovmethods::Method &method, const uintptr_t *words, const char *registration);

// Recording of calls and counting of task memory; on at start.
void SetRecording(bool on);
bool Recording();

}  // namespace ovtest

#endif
