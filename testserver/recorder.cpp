#include "testserver/recorder.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace ovtest {

Recorder &Recorder::instance() {
    static Recorder recorder;
    return recorder;
}

Recorder::~Recorder() { closeTranscript(); }

void Recorder::record(const std::string &text) {
    std::string event = std::string(2 * static_cast<size_t>(indent_), ' ') + text;
    transcribe(event);
    keep(std::move(event));
}

void Recorder::keep(std::string event) {
    eventBytes_ += event.size();
    events_.push_back(std::move(event));
    while (events_.size() > 1 && (events_.size() > kKeptEvents || eventBytes_ > kKeptEventBytes)) {
        eventBytes_ -= events_.front().size();
        events_.pop_front();
    }
}

void Recorder::recordCall(const OvTestCall &call) {
    calls_.push_back(call);
    if (calls_.size() > kKeptCalls) calls_.pop_front();
}

void Recorder::clear() {
    events_.clear();
    eventBytes_ = 0;
    calls_.clear();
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
