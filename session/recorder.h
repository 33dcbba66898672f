// The recording of a session (ORVANE_RECORD=FILE): a scenario file, written as the session happens, that
// makes the test server answer as the real server did (docs/CLIENTS.md, section 9). Off, nothing of it
// is on the proxies' path: the session's server pointers are the server's own.
#ifndef OV_SESSION_RECORDER_H
#define OV_SESSION_RECORDER_H

#include "orvane/api.h"
#include "scenario/scenario.h"

#include <windows.h>

#include <cstdint>
#include <initializer_list>

namespace ovrecord {

// The open recording, or null when the session is not recorded.
class Recorder;
extern Recorder *Active;

// Reads ORVANE_RECORD the first time it is called (later calls do nothing). When it names a file, reads
// the secrets (the file ORVANE_SECRETS names, else FILE.secrets when it exists) and opens the recording
// with its header comment. A file that cannot be opened or a secrets file that cannot be read or has a
// line that is not NAME=VALUE: one line on the standard error stream, and the session is not recorded.
void Start(HMODULE module);

// While recording, puts a wrapper that records every call in place of ApiServer, ApiServer2 and
// ApiServer3 (session/server_recording.cpp); the wrapper takes over the session's reference.
void WrapServers();

// The `expect` line of a call of slot `slot` of interface `iface` (1 to 3) that returned `hr`, its
// parameters as words in order. Called by the wrappers after the server's own method.
void RecordCall(int iface, int slot, const uintptr_t *words, HRESULT hr);

// One call of the client's sink: its line when it begins and its `returns` line when it returns. The
// calls of the server made on this thread meanwhile are inside it.
class SinkScope {
public:
    // `numbers` in the order of the call's form (scenario/scenario.h); `text` the notification's text or
    // the resource's name (an integer identifier when it is one).
    SinkScope(ovscenario::Call call, std::initializer_list<long> numbers, const char *text = nullptr) {
        if (Active) begin(call, numbers, text);
    }
    ~SinkScope() {
        if (began_) end();
    }
    SinkScope(const SinkScope &) = delete;
    SinkScope &operator=(const SinkScope &) = delete;

    // Writes the `returns` line (for GetResource with the bytes handed back, when it succeeded, unless
    // they are the module's file name or hold a secret); returns hr.
    HRESULT returns(HRESULT hr, const ByteList *bytes = nullptr) const {
        if (began_) writeReturns(hr, bytes);
        return hr;
    }

private:
    void begin(ovscenario::Call call, std::initializer_list<long> numbers, const char *text);
    void end();
    void writeReturns(HRESULT hr, const ByteList *bytes) const;
    bool began_ = false;
    bool fileName_ = false;  // GetResource of type 0: the module's file name
};

// Called when the sink is destroyed: `release` when the server let go of it, not when the client's own
// shutdown cut the server off (SessionDisconnecting).
void SinkReleased();

}  // namespace ovrecord

#endif
