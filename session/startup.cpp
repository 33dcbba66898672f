// Start-up of a client that is a program of its own, and the client operations on the server's
// optional interfaces.
#include "session/session.h"

#include "orvane/client.h"
#include "orvane/proxies.h"

#include <windows.h>

#include <cstdio>

namespace {

const int32_t kNoServer = -20;
const char kNoServerText[] = "Can't connect to Orvane server";

// The server that failed to connect cannot show the text, so it goes where ovhost's start-up messages go.
void reportNoServer() {
    std::fprintf(stderr, "%s\n", kNoServerText);
    std::fflush(stderr);
}

// The result number an optional interface left: stored in ApiErrno unless it is 0.
int resultOf(int result) {
    if (result != 0) ApiErrno = result;
    return result;
}

int missingInterface() {
    ApiErrno = -1;
    return -1;
}

}  // namespace

extern "C" {

int Q_API Q_ApiConnect(PropVals *info, const char *machine, const CLSID *clsid) {
    if (ApiServer) return 0;

    // S_OK means this call initialised COM for the thread. With S_FALSE it was already up, so no
    // filter is installed and shutdown leaves COM alone.
    OwnsComInit = CoInitialize(nullptr) == S_OK;
    if (OwnsComInit) InstallMessageFilter();

    IApiServer *server = ConnectServer(machine, clsid);
    if (!server) {
        ApiErrno = kNoServer;
        return kNoServer;
    }
    // A null info makes registration read the list from the program's own version resource.
    const int result = Q_ApiClientInit(GetModuleHandleA(nullptr), server, nullptr, info);
    if (result != 0) ApiErrno = result;
    // Registration has queried references of its own, so the one ConnectServer returned is dropped
    // whether it succeeded or not.
    server->Release();
    return result;
}

// Runs the client until SessionDone is set, by a quit message, by Q_ApiEndSession or by the
// shutdown in the sink's destructor. Returns 0 then, or 1 when no connection was made.
int Q_API Q_ApiRun(void) {
    if (Q_ApiConnect(nullptr, nullptr, nullptr) != 0) {
        reportNoServer();
        ApiShutdown();
        return 1;
    }
    while (!SessionDone) Q_ApiPumpMessage(nullptr);
    ApiShutdown();
    return 0;
}

// Waits for one message and handles it. The return value and the flag are 0 even after WM_QUIT;
// the end shows only in SessionDone.
int Q_API Q_ApiPumpMessage(int *flag) {
    if (flag) *flag = 0;
    MSG message;
    const BOOL got = GetMessageA(&message, nullptr, 0, 0);
    if (got == 0) {
        SessionDone = true;
    } else if (got > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return 0;
}

int Q_API Q_ApiIsConnected(void) { return ApiServer ? 1 : 0; }

void Q_API Q_ApiEndSession(void) { SessionDone = true; }

int Q_API Q_ApiExt1Second(int value) {
    if (!ApiServerExt1) return missingInterface();
    if (ApiServerExt1->Ext1Second(value) == S_OK) return 0;
    // A result other than S_OK is reported just like an absent interface, with -1 in ApiErrno.
    return missingInterface();
}

int Q_API Q_ApiExt2Second(int a, int b, int c, int d) {
    if (!ApiServerExt2) return missingInterface();
    // Preset so that a call that stores no result still counts as an error, since its HRESULT is
    // not looked at.
    int result = -1;
    ApiServerExt2->Ext2Second(a, b, c, d, &result);
    return resultOf(result);
}

int Q_API Q_ApiExt2Third(int a, int b, int c, int d, int e) {
    if (!ApiServerExt2) return missingInterface();
    int result = -1;
    ApiServerExt2->Ext2Third(a, b, c, d, e, &result);
    return resultOf(result);
}

int Q_API Q_ApiExt2Fourth(int a, int b, int c, int d, int e) {
    if (!ApiServerExt2) return missingInterface();
    int result = -1;
    ApiServerExt2->Ext2Fourth(a, b, c, d, e, &result);
    return resultOf(result);
}

int Q_API Q_ApiExt2Fifth(int a, int b) {
    if (!ApiServerExt2) return missingInterface();
    int result = -1;
    ApiServerExt2->Ext2Fifth(a, b, &result);
    return resultOf(result);
}

int Q_API Q_ApiExt3First(int a, int b) {
    if (!ApiServerExt3) return missingInterface();
    int result = -1;
    ApiServerExt3->Ext3First(a, b, &result);
    return resultOf(result);
}

int32_t Q_API Q_ApiQuery159(int32_t value) {
    // A call that stores nothing yields 0 here, not -1 as above.
    int32_t result = 0;
    Q_Api1Slot159(value, &result);
    return result;
}

int32_t Q_API Q_ApiQuery160(int32_t value) {
    int32_t result = 0;
    Q_Api1Slot160(value, &result);
    return result;
}

}  // extern "C"
