// The checking of a scenario's expectations: the calls the client makes in one scope (the registration,
// or a sink call and what follows it until the next step) against the scope's expect lines, in order
// and unordered, each mismatch reported as "FILE:LINE: expected X, got Y" to the transcript, to the
// standard error stream and to the status record (docs/CLIENTS.md, "Scenario files").
#ifndef OV_TESTSERVER_SCOPE_CHECK_H
#define OV_TESTSERVER_SCOPE_CHECK_H

#include "proxies/method_table.h"
#include "scenario/scenario.h"
#include "testserver/answers.h"
#include "testserver/control.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ovtest {

// OVTESTSRV_DIVERGENCE: stop at the first mismatch, or report them all and go on.
enum class Divergence { kStop, kAll };

class ScopeCheck {
public:
    // Reports name the scenario `file`; texts of expected calls are written with `secrets`' placeholders.
    ScopeCheck(std::string file, Divergence mode, ovscenario::Secrets secrets);
    ~ScopeCheck();
    ScopeCheck(const ScopeCheck &) = delete;
    ScopeCheck &operator=(const ScopeCheck &) = delete;

    // Opens the scope of step `step` (0: the registration) with its expectations, in place of the one
    // open (which is closed first). `line`: the line a call that matches nothing is reported on when no
    // in-order expectation is left; `within`: what it expected then ("in IApiClientSink.Command(1)",
    // "before the first step"); `end`: what ends the scope ("the end of IApiClientSink.Command(1)", "the
    // first step"). A scope with no expect line checks no call. From here every server call is checked
    // here (CheckCall) until the scope closes.
    void open(size_t step, std::vector<ovscenario::Expectation> expectations, int line, std::string within,
              std::string end);
    // Closes the scope: each expectation not met is a mismatch.
    void close();

    // The scope's returns line, or null.
    const ovscenario::Expectation *returns() const { return returns_ < 0 ? nullptr : &expectations_[static_cast<size_t>(returns_)]; }
    // Reports a mismatch of the scope's step on `line`: "FILE:LINE: expected X, got Y".
    void mismatch(int line, const std::string &expected, const std::string &got);
    // In stop mode, a mismatch has been reported: no further step runs, and nothing more is checked.
    bool stopped() const { return stopped_; }
    // The open scope checks its calls: it has expect lines, and no mismatch has stopped the checking.
    bool checks() const { return checked_ && !stopped_; }

    // The call of `method` with its parameters as words, and its text as the transcript writes its first
    // part ("IApiServer.44(6)"). Returns the answer of the expectation it met when that gives one, else
    // null: the slot's own answer. The answer lives until the next call.
    const OvTestAnswer *check(const ovmethods::Method &method, const uintptr_t *words, const std::string &call);

private:
    bool matches(const ovscenario::Expectation &e, const ovmethods::Method &method, const uintptr_t *words) const;
    size_t nextOrdered();
    const OvTestAnswer *answerOf(size_t index);

    std::string file_;
    Divergence mode_;
    ovscenario::Secrets secrets_;
    bool checked_ = false;  // the open scope has expect lines
    bool stopped_ = false;
    size_t step_ = 0;
    std::vector<ovscenario::Expectation> expectations_;
    std::vector<bool> met_;
    // So that a long scope costs each call about the same: the first in-order expectation that may not
    // be met, the unordered ones, and by method (kMethods' index) the expectations of each method in file
    // order with the first that may not be met.
    size_t ordered_ = 0;
    std::vector<size_t> unordered_;
    std::vector<std::vector<size_t>> byMethod_;
    std::vector<size_t> methodNext_;
    int returns_ = -1;  // its index in expectations_
    int line_ = 0;
    std::string within_, end_;
    OwnedAnswer answer_;  // the answer of the last call that met an expectation with one
};

// True while a scope is open, so that Answer builds the call's text for CheckCall.
bool Checking();
// The open scope's check of a call (ScopeCheck::check); null when no scope is open.
const OvTestAnswer *CheckCall(const ovmethods::Method &method, const uintptr_t *words, const std::string &call);

}  // namespace ovtest

#endif
