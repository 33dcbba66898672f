// A local COM server built on the module object: serves PingObjects to other processes and ends its
// message loop when the last one goes (or after a minute). Signals the named event given as its done event when it ends.
#include "com_test_support.h"
#include "local_server_ids.h"

#include <windows.h>

namespace {

// A server that nobody uses does not stay around for ever.
void CALLBACK GiveUp(HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(2); }

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    int code = 1;
    {
        OleHostModule module;
        if (module.OleInitialized()) {
            auto *factory = new PingFactory(CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE);
            if (SUCCEEDED(module.RegisterClassObject(kLocalServerClass, factory))) {
                SetTimer(nullptr, 0, 60000, &GiveUp);
                module.RunMessageLoop();
                code = 0;
            }
            module.RegisterClassObject(kLocalServerClass, nullptr);
            factory->Release();
        }
    }
    if (HANDLE done = OpenEventA(EVENT_MODIFY_STATE, FALSE, kLocalServerDoneEvent)) {
        SetEvent(done);
        CloseHandle(done);
    }
    return code;
}
