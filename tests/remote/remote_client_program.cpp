// A client that is a program of its own (Q_ApiRun) against the server OVGUID names, for the session that
// the client ends itself: command 9 ends it (Q_ApiEndSession). Reports, as "client: " lines on the
// standard error stream, its callbacks and, after Q_ApiRun, what the runtime still holds.
#include "session/session.h"

#include "orvane/client.h"
#include "orvane/proxies.h"

#include <cstdio>

extern "C" {

void Q_API ClientOnInitialize(int code) {
    std::fprintf(stderr, "client: initialize %d\n", code);
    std::fflush(stderr);
}

void Q_API ClientOnCommand(int command) {
    std::fprintf(stderr, "client: command %d%s\n", command, command == 9 ? ": ending the session" : "");
    std::fflush(stderr);
    if (command == 9) Q_ApiEndSession();
}

}  // extern "C"

int main() {
    const int result = Q_ApiRun();
    std::fprintf(stderr, "client: run %d: connected %d, sink %d, filter %d, owns COM %d, done %d\n", result,
                 Q_ApiIsConnected(), SessionSink ? 1 : 0, ActiveMessageFilter ? 1 : 0, OwnsComInit ? 1 : 0,
                 SessionDone ? 1 : 0);
    return result;
}
