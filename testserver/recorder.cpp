#include "testserver/recorder.h"

#include "testserver/control.h"

#include <windows.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace ovtest {

void KeptLines::push(const std::string &line) {
    text_ += line;
    ends_.push_back(text_.size());
    while (size() > 1 && (size() > count_ || text_.size() - start_ > bytes_)) start_ = ends_[first_++];
    // What is no longer kept goes once it is the larger part, so that moving the rest costs at most as
    // much as writing it did.
    if (start_ > text_.size() - start_) {
        text_.erase(0, start_);
        for (size_t i = first_; i < ends_.size(); ++i) ends_[i] -= start_;
        start_ = 0;
    }
    if (first_ > ends_.size() - first_) {
        ends_.erase(ends_.begin(), ends_.begin() + static_cast<std::ptrdiff_t>(first_));
        first_ = 0;
    }
}

std::string KeptLines::at(size_t index) const {
    const size_t i = first_ + index;
    const size_t begin = index == 0 ? start_ : ends_[i - 1];
    return text_.substr(begin, ends_[i] - begin);
}

void KeptLines::clear() {
    text_.clear();
    start_ = 0;
    ends_.clear();
    first_ = 0;
}

Recorder &Recorder::instance() {
    static Recorder recorder;
    return recorder;
}

Recorder::Recorder() : events_(OVTEST_KEPT_EVENTS, OVTEST_KEPT_EVENT_BYTES) {}

Recorder::~Recorder() { closeTranscript(); }

void Recorder::record(const std::string &text) {
    const std::string event = std::string(2 * static_cast<size_t>(indent_), ' ') + text;
    transcribe(event);
    events_.push(event);
}

void Recorder::recordCall(const OvTestCall &call) {
    if (calls_.size() < OVTEST_KEPT_CALLS) {
        calls_.push_back(call);
        return;
    }
    calls_[nextCall_] = call;
    nextCall_ = (nextCall_ + 1) % calls_.size();
}

size_t Recorder::callCount() const { return calls_.size(); }

const OvTestCall &Recorder::call(size_t index) const { return calls_[(nextCall_ + index) % calls_.size()]; }

void Recorder::clear() {
    events_.clear();
    calls_.clear();
    nextCall_ = 0;
}

// One line in the file OVTESTSRV_LOG names now, which stays open from one event to the next (it is
// opened again when the variable names another; a file that cannot be opened is tried again then).
void Recorder::transcribe(const std::string &event) {
    const char *path = std::getenv("OVTESTSRV_LOG");
    if (!path || !*path) {
        closeTranscript();
        return;
    }
    if (transcriptPath_ != path) {
        closeTranscript();
        transcriptPath_ = path;
        transcript_ = std::fopen(path, "ab");
    }
    if (!transcript_) return;
    std::fwrite(event.data(), 1, event.size(), transcript_);
    std::fputc('\n', transcript_);
    // To the system at once: what the process wrote stays when it dies.
    std::fflush(transcript_);
}

void Recorder::closeTranscript() {
    if (transcript_) std::fclose(transcript_);
    transcript_ = nullptr;
    transcriptPath_.clear();
}

std::string GuidText(const void *guid) {
    const GUID &g = *static_cast<const GUID *>(guid);
    char text[40];
    std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                  g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

}  // namespace ovtest
