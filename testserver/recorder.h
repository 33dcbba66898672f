// What the test server is asked, in order, as one line of text per event. When OVTESTSRV_LOG names a
// file, each event is appended to it as it happens (the transcript), flushed at once, so that a crash or
// a kill of the process leaves everything up to that point in the file. In memory, for tests that read
// the record through the control exports, only the most recent events and calls are kept (the limits in
// testserver/control.h): what a long session asked before goes to the transcript only. Calls of the
// server's methods are also kept as structured records.
// This header needs no Windows types.
#ifndef OV_TESTSERVER_RECORDER_H
#define OV_TESTSERVER_RECORDER_H

#include "scenario/text.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

struct OvTestCall;  // testserver/control.h

namespace ovtest {

// The texts of scenario files, which the transcript's lines share.
using ovscenario::Hex;
using ovscenario::Quoted;
using ovscenario::QuotedText;

// The most recent lines of text: at most `count` lines, fewer when their text passes `bytes` (the last
// line is kept whatever its size). The lines lie one after the other in one block, and where each ends
// in another; both blocks are reused, so that a long run of lines allocates nothing once they are
// large enough (lines kept in blocks of their own would leave the heap full of holes between them).
class KeptLines {
public:
    KeptLines(size_t count, size_t bytes) : count_(count), bytes_(bytes) {}
    void push(const std::string &line);
    size_t size() const { return ends_.size() - first_; }
    // Line `index` of those kept, 0 the oldest; index < size().
    std::string at(size_t index) const;
    void clear();

private:
    size_t count_, bytes_;
    std::string text_;          // the lines; the bytes before start_ belong to lines no longer kept
    size_t start_ = 0;
    std::vector<size_t> ends_;  // where each line ends in text_; the entries before first_ are gone
    size_t first_ = 0;
};

class Recorder {
public:
    static Recorder &instance();
    Recorder(const Recorder &) = delete;
    Recorder &operator=(const Recorder &) = delete;
    ~Recorder();

    // Records the event after two blanks per level of nesting.
    void record(const std::string &event);
    // The nesting of the events that follow (the calls a client makes while the server calls it).
    void setIndent(int levels) { indent_ = levels < 0 ? 0 : levels; }
    // The events kept (OVTEST_KEPT_EVENTS, OVTEST_KEPT_EVENT_BYTES of control.h): how many, and one of
    // them, 0 the oldest; index < eventCount().
    size_t eventCount() const { return events_.size(); }
    std::string event(size_t index) const { return events_.at(index); }
    void recordCall(const OvTestCall &call);
    // The calls kept (OVTEST_KEPT_CALLS): how many, and one of them, 0 the oldest; index < callCount().
    size_t callCount() const;
    const OvTestCall &call(size_t index) const;
    // Clears the events and the calls kept (not the transcript).
    void clear();

private:
    Recorder();
    void transcribe(const std::string &event);
    void closeTranscript();

    KeptLines events_;
    std::vector<OvTestCall> calls_;  // a ring once full: nextCall_ is the oldest
    size_t nextCall_ = 0;
    int indent_ = 0;
    std::string transcriptPath_;  // what OVTESTSRV_LOG named when the file was last opened
    FILE *transcript_ = nullptr;  // open for appending, or null
};

// Braced upper-case text of a GUID, as the registry writes it.
std::string GuidText(const void *guid);

}  // namespace ovtest

#endif
