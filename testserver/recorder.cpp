#include "testserver/recorder.h"

#include "testserver/control.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace ovtest {

Recorder &Recorder::instance() {
    static Recorder recorder;
    return recorder;
}

void Recorder::record(const std::string &text) {
    const std::string event = std::string(2 * static_cast<size_t>(indent_), ' ') + text;
    events_.push_back(event);
    const char *path = std::getenv("OVTESTSRV_LOG");
    if (!path || !*path) return;
    if (FILE *f = std::fopen(path, "ab")) {
        std::fprintf(f, "%s\n", event.c_str());
        std::fclose(f);
    }
}

void Recorder::recordCall(const OvTestCall &call) { calls_.push_back(call); }

void Recorder::clear() {
    events_.clear();
    calls_.clear();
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
