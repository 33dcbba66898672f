// What the test server is asked, in order, as one line of text per event. Events are kept in memory for
// tests in the same process and, when OVTESTSRV_LOG names a file, appended to it for tests that run the
// server in another process. Calls of the server's methods are also kept as structured records.
#ifndef OV_TESTSERVER_RECORDER_H
#define OV_TESTSERVER_RECORDER_H

#include "testserver/control.h"

#include <string>
#include <vector>

namespace ovtest {

class Recorder {
public:
    static Recorder &instance();
    // Records the event after two blanks per level of nesting.
    void record(const std::string &event);
    // The nesting of the events that follow (the calls a client makes while the server calls it).
    void setIndent(int levels) { indent_ = levels < 0 ? 0 : levels; }
    const std::vector<std::string> &events() const { return events_; }
    void recordCall(const OvTestCall &call) { calls_.push_back(call); }
    const std::vector<OvTestCall> &calls() const { return calls_; }
    // Clears the events and the calls.
    void clear() {
        events_.clear();
        calls_.clear();
    }

private:
    Recorder() = default;
    std::vector<std::string> events_;
    std::vector<OvTestCall> calls_;
    int indent_ = 0;
};

// Braced upper-case text of a GUID, as the registry writes it.
std::string GuidText(const void *guid);

}  // namespace ovtest

#endif
