// What the test server is asked, in order, as one line of text per event. Events are kept in memory for
// tests in the same process and, when OVTESTSRV_LOG names a file, appended to it for tests that run the
// server in another process.
#ifndef OV_TESTSERVER_RECORDER_H
#define OV_TESTSERVER_RECORDER_H

#include <string>
#include <vector>

namespace ovtest {

class Recorder {
public:
    static Recorder &instance();
    void record(const std::string &event);
    const std::vector<std::string> &events() const { return events_; }
    void clear() { events_.clear(); }

private:
    Recorder() = default;
    std::vector<std::string> events_;
};

// Braced upper-case text of a GUID, as the registry writes it.
std::string GuidText(const void *guid);

}  // namespace ovtest

#endif
