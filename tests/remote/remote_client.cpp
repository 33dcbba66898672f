// A client module for sessions across processes, driven by the local server's scenario: each callback
// and what its proxy calls gave are reported as one line on the standard error stream (which ovhost
// inherits from the test), beginning with "client: ".
//   command 1: a family C and a family M call (IApiServer slots 7 and 83)
//   command 2: a family M call of IApiServer slot 41 (the busy server's slot in the tests)
//   command 3: IApiServer slot 7, reporting whether a notification arrived meanwhile
//   command 6: calls IApiServer slot 7 every 100 ms, for up to 20 s, until a call fails
#include "orvane/client.h"
#include "orvane/proxies.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

bool inCall = false;
int notifiedInCall = 0;

void report(const char *format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "client: %s\n", line);
    std::fflush(stderr);
}

std::string text(const char *t) { return t ? "\"" + std::string(t) + "\"" : "null"; }

// Calls slot 7 every 100 ms while pumping messages, until a call fails or 20 s have passed.
void callUntilFailure() {
    const DWORD start = GetTickCount();
    bool answered = false;
    while (GetTickCount() - start < 20000) {
        ApiErrno = 0;
        const int32_t status = Q_Api1Slot7(6);
        if (status == -1 && ApiErrno == -1) {
            report("slot7 failed: %d errno %d", static_cast<int>(status), static_cast<int>(ApiErrno));
            return;
        }
        if (!answered) report("slot7 answers: %d", static_cast<int>(status));
        answered = true;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    report("slot7 never failed");
}

}  // namespace

extern "C" {

void Q_API ClientOnInitialize(int code) { report("initialize %d", code); }

void Q_API ClientOnCommand(int command) {
    switch (command) {
    case 1: {
        ApiErrno = 0;
        const int32_t status = Q_Api1Slot7(11);
        report("slot7 %d errno %d", static_cast<int>(status), static_cast<int>(ApiErrno));
        PropVals list = Q_Api1Slot83(1, 2);
        std::string entries;
        for (uint32_t i = 0; i < list.count && list.items; ++i) {
            const PropVal &p = list.items[i];
            entries += " {" + std::to_string(p.num) + " " + (p.num == 0 ? text(p.name) + " " : "") +
                       std::to_string(p.value.type);
            if (p.value.type == 3) entries += " " + text(p.value.value.text);
            if (p.value.type == 1) entries += " " + std::to_string(p.value.value.word[0]);
            if (p.value.type == 6)
                for (uint32_t k = 0; k < p.value.value.strings.count; ++k)
                    entries += " " + text(p.value.value.strings.items[k]);
            entries += "}";
        }
        report("slot83 %u:%s", static_cast<unsigned>(list.count), entries.c_str());
        FreePropVals(&list);
        break;
    }
    case 2: {
        ApiErrno = 0;
        QuadList quads = Q_Api1Slot41(5);
        report("slot41 %u errno %d", static_cast<unsigned>(quads.count), static_cast<int>(ApiErrno));
        FreeQuadList(&quads);
        break;
    }
    case 3: {
        notifiedInCall = 0;
        inCall = true;
        const int32_t status = Q_Api1Slot7(3);
        inCall = false;
        report("slot7 returned %d after %d notification(s)", static_cast<int>(status), notifiedInCall);
        break;
    }
    case 6: callUntilFailure(); break;
    default: report("command %d", command); break;
    }
}

void Q_API ClientOnMessage(long a, long b, long c) { report("message %ld %ld %ld", a, b, c); }

void Q_API ClientOnDialogEvent(long a, long b, long c) { report("dialog %ld %ld %ld", a, b, c); }

void Q_API ClientOnNotify(int number, long value, const char *t, long extra) {
    if (inCall) ++notifiedInCall;
    const char *when = inCall ? " during a call" : "";
    if (number != Q_NOTIFY_FIELDS_NUMBER) {
        report("notify %d %ld %s %ld%s", number, value, text(t).c_str(), extra, when);
        return;
    }
    const NotifyFields *f = reinterpret_cast<const NotifyFields *>(t);
    std::string fields;
    for (const char *field : f->field) fields += " " + text(field);
    const StringList &more = f->further;
    fields += " +" + std::to_string(more.count);
    if (more.count) fields += " " + text(more.items[0]) + ".." + text(more.items[more.count - 1]);
    report("notify 75 %ld%s %ld%s", value, fields.c_str(), extra, when);
}

}  // extern "C"
