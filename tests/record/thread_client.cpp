// A client module for the recording's tests: command N makes N calls of IApiServer slot 7 (input
// 100 * N + I), each from a thread of its own that runs alone (started, then waited for), and after each
// one call of slot 8 (inputs N, I) on the sink's own thread.
#include "orvane/client.h"
#include "orvane/proxies.h"

#include <windows.h>

namespace {

DWORD WINAPI callFromThread(void *input) {
    Q_Api1Slot7(static_cast<int32_t>(reinterpret_cast<intptr_t>(input)));
    return 0;
}

}  // namespace

extern "C" void Q_API ClientOnCommand(int command) {
    for (int i = 0; i < command; ++i) {
        void *input = reinterpret_cast<void *>(static_cast<intptr_t>(100 * command + i));
        HANDLE thread = CreateThread(nullptr, 0, callFromThread, input, 0, nullptr);
        if (thread) {
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
        }
        Q_Api1Slot8(command, i);
    }
}
