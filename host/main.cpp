// ovhost: runs one client module against the server, then pumps messages until the session ends. It
// links the client runtime too, and so exports the entry point of its own copy, as client modules do.
#include "orvane/com.h"
#include "host/cmdline.h"
#include "host/fault_report.h"
#include "host/host_lifetime.h"
#include "host/server_watch.h"
#include "session/session.h"

#include "orvane/client.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

const char kEntryPointName[] = "_Q_ApiClientInit@16";

void writeError(void *, const char *text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
}

// Exit code of a session whose server's process went away.
const int kServerLost = 2;

// The server's process is gone: say so and end the loop. Leaving the apartment then cuts the sink off,
// which ends the client's session as a release by the server would.
void serverLost(HRESULT failure) {
    std::fprintf(stderr, "Lost connection to server (0x%08lX)\n", static_cast<unsigned long>(failure));
    std::fflush(stderr);
    PostQuitMessage(0);
}

int launch(OleHostModule &module) {
    ovhost::LaunchSettings settings;
    if (!ovhost::ParseCommandLine(ovhost::SkipProgramName(GetCommandLineA()), settings, &writeError, nullptr))
        return 1;
    if (settings.break_flag) DebugBreak();

    InstallMessageFilter();

    HMODULE client = LoadLibraryA(settings.client.c_str());
    if (!client) {
        std::fprintf(stderr, "Cannot load client \"%s\"\n", settings.client.c_str());
        std::fflush(stderr);
        return 1;
    }
    FARPROC proc = GetProcAddress(client, kEntryPointName);
    if (!proc) {
        writeError(nullptr, "Can't find plugin entrypoint\n");
        return 1;
    }
    QClientEntryFn entry = reinterpret_cast<QClientEntryFn>(reinterpret_cast<void *>(proc));

    IApiServer *server = ConnectServer(settings.has_machine ? settings.machine.c_str() : nullptr, nullptr);
    if (!server) {
        writeError(nullptr, "Can't access server\n");
        return 1;
    }

    HostLifetime *lifetime = new (std::nothrow) HostLifetime();
    if (!lifetime) {
        server->Release();
        return 1;
    }
    // A server in another process is watched, through a proxy of the watch's own, from here until the
    // loop ends: registration included.
    ServerWatch watch;
    watch.start(server, IID_IApiServer, &serverLost);
    // The entry point's result is the client's own business; an unregistered client simply lets the
    // lifetime object go, which ends the loop below at once.
    entry(client, server, static_cast<IUnknown *>(static_cast<ComObject *>(lifetime)), nullptr);
    server->Release();
    // No session: when that is because the server's process went away during registration, the
    // connection was lost as it can be later.
    if (lifetime->Release() == 0) watch.checkNow();

    module.RunMessageLoop();
    watch.stop();
    return watch.failure() == S_OK ? 0 : kServerLost;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // What a fault, assert() or abort() in the client has to say goes to the standard error stream, not
    // to a message box that a program without a window never shows. A client module that uses the same
    // msvcrt.dll (mingw-w64's) shares the error mode.
    InstallFaultReport();
    _set_error_mode(_OUT_TO_STDERR);
    int code;
    {
        OleHostModule module;
        code = launch(module);
    }
    return code;
}
