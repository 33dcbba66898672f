// What the test server is asked, in order, as one line of text per event. When OVTESTSRV_LOG names a
// file, each event is appended to it as it happens (the transcript), flushed at once, so that a crash or
// a kill of the process leaves everything up to that point in the file. In memory, for tests that read
// the record through the control exports, only the most recent events and calls are kept (the limits
// below): what a long session asked before goes to the transcript only. Calls of the server's methods
// are also kept as structured records.
#ifndef OV_TESTSERVER_RECORDER_H
#define OV_TESTSERVER_RECORDER_H

#include "testserver/control.h"

#include <cstdio>
#include <deque>
#include <string>

namespace ovtest {

class Recorder {
public:
    // What the record keeps in memory: the last kKeptEvents events, fewer when their text passes
    // kKeptEventBytes (the last event is kept whatever its size), and the last kKeptCalls calls.
    static constexpr size_t kKeptEvents = OVTEST_KEPT_EVENTS;
    static constexpr size_t kKeptEventBytes = OVTEST_KEPT_EVENT_BYTES;
    static constexpr size_t kKeptCalls = OVTEST_KEPT_CALLS;

    static Recorder &instance();
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;
    ~Recorder();

    // Records the event after two blanks per level of nesting.
    void record(const std::string &event);
    // The nesting of the events that follow (the calls a client makes while the server calls it).
    void setIndent(int levels) { indent_ = levels < 0 ? 0 : levels; }
    // The events kept, oldest first.
    const std::deque<std::string> &events() const { return events_; }
    void recordCall(const OvTestCall &call);
    // The calls kept, oldest first.
    const std::deque<OvTestCall> &calls() const { return calls_; }
    // Clears the events and the calls kept (not the transcript).
    void clear();

private:
    Recorder() = default;
    void keep(std::string event);
    void transcribe(const std::string &event);
    void closeTranscript();

    std::deque<std::string> events_;
    size_t eventBytes_ = 0;  // of the events kept
    std::deque<OvTestCall> calls_;
    int indent_ = 0;
    std::string transcriptPath_;  // what OVTESTSRV_LOG named when the file was last opened
    FILE *transcript_ = nullptr;  // open for appending, or null
};

// Braced upper-case text of a GUID, as the registry writes it.
std::string GuidText(const void *guid);

}  // namespace ovtest

#endif
