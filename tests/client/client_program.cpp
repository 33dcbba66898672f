// A client that is a program of its own: Q_ApiRun with the server that OVGUID names (or the default
// one). With the argument "end", a timer ends the session once it runs. It prints what it saw.
#include "session/session.h"

#include "orvane/client.h"
#include "orvane/proxies.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace {

void state(const char *when) {
    std::printf("%s: connected %d owns-com %d filter %d done %d\n", when, Q_ApiIsConnected(), OwnsComInit ? 1 : 0,
                ActiveMessageFilter ? 1 : 0, SessionDone ? 1 : 0);
    std::fflush(stdout);
}

UINT_PTR timer = 0;

void CALLBACK endSession(HWND, UINT, UINT_PTR, DWORD) {
    KillTimer(nullptr, timer);
    state("in session");
    Q_ApiEndSession();
}

}  // namespace

int main(int argc, char **argv) {
    if (argc > 1 && std::strcmp(argv[1], "end") == 0) timer = SetTimer(nullptr, 0, 50, &endSession);
    const int result = Q_ApiRun();
    std::printf("run %d errno %d\n", result, static_cast<int>(ApiErrno));
    state("after");
    return result;
}
