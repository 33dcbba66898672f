/* The counter: a small client module. Initialize sets its total, each command adds its number and
   reports the new total, and messages are reported as they come. The server can ask for its resource
   GREETING (counter.rc); its version resource comes from VERSION_INFO (CMakeLists.txt). */
#include "counter_text.h"

#include "orvane/client.h"
#include "orvane/format.h"
#include "orvane/util.h"

static long total;

void Q_API ClientOnInitialize(int code) {
    char line[64];
    total = code;
    CounterStartLine(line, (int)sizeof line, total);
    Q_MessageOut(line);
}

void Q_API ClientOnCommand(int command) {
    char line[64];
    total += command;
    CounterLine(line, (int)sizeof line, command, total);
    Q_MessageOut(line);
}

void Q_API ClientOnMessage(long a, long b, long c) {
    char line[64];
    Q_FormatText(line, "counter: message %ld %ld %ld", a, b, c);
    Q_MessageOut(line);
}
