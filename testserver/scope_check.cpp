#include "testserver/scope_check.h"

#include "testserver/recorder.h"
#include "testserver/scenario_answers.h"
#include "testserver/session_status.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace ovtest {

using ovscenario::Expectation;
using ovscenario::Input;

namespace {

ScopeCheck *active = nullptr;  // the check whose scope is open

}  // namespace

ScopeCheck::ScopeCheck(std::string file, Divergence mode, ovscenario::Secrets secrets)
    : file_(std::move(file)), mode_(mode), secrets_(std::move(secrets)) {}

ScopeCheck::~ScopeCheck() {
    if (active == this) active = nullptr;
}

void ScopeCheck::open(size_t step, std::vector<Expectation> expectations, int line, std::string within, std::string end) {
    close();
    step_ = step;
    expectations_ = std::move(expectations);
    met_.assign(expectations_.size(), false);
    returns_ = -1;
    checked_ = false;
    ordered_ = 0;
    unordered_.clear();
    byMethod_.assign(ovmethods::kMethodCount, std::vector<size_t>());
    methodNext_.assign(ovmethods::kMethodCount, 0);
    for (size_t i = 0; i < expectations_.size(); ++i) {
        const Expectation &e = expectations_[i];
        if (e.kind == Expectation::kReturns) {
            returns_ = static_cast<int>(i);
            continue;
        }
        checked_ = true;
        if (e.kind != Expectation::kCall) continue;
        if (e.unordered) unordered_.push_back(i);
        byMethod_[static_cast<size_t>(ovmethods::Find(e.answer.iface, e.answer.slot) - ovmethods::kMethods)].push_back(i);
    }
    line_ = line;
    within_ = std::move(within);
    end_ = std::move(end);
    active = this;
}

void ScopeCheck::close() {
    if (active != this) return;
    active = nullptr;
    for (size_t i = 0; i < expectations_.size() && !stopped_; ++i)
        if (expectations_[i].kind == Expectation::kCall && !met_[i])
            mismatch(expectations_[i].line, ovscenario::ExpectedCallText(expectations_[i], &secrets_), end_);
    expectations_.clear();
    met_.clear();
    unordered_.clear();
    byMethod_.clear();
    methodNext_.clear();
}

// The next in-order expectation not met, or expectations_.size().
size_t ScopeCheck::nextOrdered() {
    while (ordered_ < expectations_.size() &&
           (expectations_[ordered_].kind != Expectation::kCall || expectations_[ordered_].unordered || met_[ordered_]))
        ++ordered_;
    return ordered_;
}

void ScopeCheck::mismatch(int line, const std::string &expected, const std::string &got) {
    if (stopped_) return;
    const std::string message = file_ + ":" + std::to_string(line) + ": expected " + expected + ", got " + got;
    Recorder::instance().record(message);
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    StatusMismatch(step_, message);
    stopped_ = mode_ == Divergence::kStop;
}

bool ScopeCheck::matches(const Expectation &e, const ovmethods::Method &m, const uintptr_t *words) const {
    if (e.kind != Expectation::kCall || e.answer.iface != m.iface || e.answer.slot != m.slot) return false;
    if (!e.hasInputs) return true;
    size_t n = 0;
    for (int i = 0; i < m.count(); ++i) {
        const ovmethods::Param k = m.param(i);
        if (!ovmethods::IsInput(k)) continue;
        const Input &in = e.inputs[n++];
        const uintptr_t word = words[i];
        switch (in.kind) {
        case Input::kAny: break;
        case Input::kNumber:
            if (static_cast<int32_t>(static_cast<uint32_t>(word)) != in.number) return false;
            break;
        case Input::kText:
            if (!word || std::strcmp(reinterpret_cast<const char *>(word), in.text.c_str()) != 0) return false;
            break;
        case Input::kNull:
            if (word) return false;
            break;
        case Input::kAddress:
            if (!word) return false;
            break;
        }
    }
    return true;
}

const OvTestAnswer *ScopeCheck::answerOf(size_t index) {
    met_[index] = true;
    const Expectation &e = expectations_[index];
    return ovscenario::GivesAnswer(e.answer) && ScenarioAnswer(e.answer, answer_) ? &answer_.get() : nullptr;
}

const OvTestAnswer *ScopeCheck::check(const ovmethods::Method &m, const uintptr_t *words, const std::string &call) {
    if (!checks()) return nullptr;
    // The next in-order expectation not met, then the unordered ones not met, in file order.
    const size_t next = nextOrdered();
    if (next < expectations_.size() && matches(expectations_[next], m, words)) return answerOf(next);
    for (size_t i : unordered_)
        if (!met_[i] && matches(expectations_[i], m, words)) return answerOf(i);

    if (next < expectations_.size())
        mismatch(expectations_[next].line, ovscenario::ExpectedCallText(expectations_[next], &secrets_), call);
    else
        mismatch(line_, "no further call " + within_, call);
    if (mode_ == Divergence::kStop) return nullptr;
    // Answered as the next expectation of the same method would be, which then counts as met.
    const size_t method = static_cast<size_t>(&m - ovmethods::kMethods);
    const std::vector<size_t> &same = byMethod_[method];
    size_t &first = methodNext_[method];
    while (first < same.size() && met_[same[first]]) ++first;
    return first < same.size() ? answerOf(same[first]) : nullptr;
}

bool Checking() { return active != nullptr && active->checks(); }

const OvTestAnswer *CheckCall(const ovmethods::Method &method, const uintptr_t *words, const std::string &call) {
    return active ? active->check(method, words, call) : nullptr;
}

}  // namespace ovtest
