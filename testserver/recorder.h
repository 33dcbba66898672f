// What the test server is asked, in order, as one line of text per event. Events are kept in memory for
// tests in the same process and, when OVTESTSRV_LOG names a file, appended to it for tests that run the
// server in another process. Calls of the server's methods are also kept as structured records.
// The texts the lines are made of come first. This header needs no Windows types: the scenario reader,
// which is pure logic, writes its lines with the same texts.
#ifndef OV_TESTSERVER_RECORDER_H
#define OV_TESTSERVER_RECORDER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

struct OvTestCall;  // testserver/control.h

namespace ovtest {

// `count` bytes in double quotes, as scenario files and the transcript write texts: \" and \\, the
// control characters (below 0x20, and 0x7F) as \xHH, and with `highAsHex` the bytes above 0x7F too.
inline std::string Quoted(const char *bytes, size_t count, bool highAsHex = false) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (size_t i = 0; i < count; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F || (highAsHex && c > 0x7F)) {
            out += "\\x";
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// A NUL-terminated text as Quoted writes it, or null.
inline std::string QuotedText(const char *text) { return text ? Quoted(text, std::strlen(text)) : "null"; }

// 0x and eight upper-case hexadecimal digits, as result codes are written.
inline std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(value));
    return text;
}

class Recorder {
public:
    static Recorder &instance();
    // Records the event after two blanks per level of nesting.
    void record(const std::string &event);
    // The nesting of the events that follow (the calls a client makes while the server calls it).
    void setIndent(int levels) { indent_ = levels < 0 ? 0 : levels; }
    const std::vector<std::string> &events() const { return events_; }
    void recordCall(const OvTestCall &call);
    const std::vector<OvTestCall> &calls() const { return calls_; }
    // Clears the events and the calls.
    void clear();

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
