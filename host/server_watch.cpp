#include "host/server_watch.h"

namespace {

const UINT kCheckPeriodMs = 1000;
const DWORD kStopWaitMs = 5000;

// The RPC failures of a process that is no longer there.
const HRESULT kProcessGone[] = {
    HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE),  // 0x800706BA
    HRESULT_FROM_WIN32(RPC_S_CALL_FAILED),         // 0x800706BE
    HRESULT_FROM_WIN32(RPC_S_CALL_FAILED_DNE),     // 0x800706BF
    RPC_E_SERVER_DIED,                             // 0x80010007
    RPC_E_SERVER_DIED_DNE,                         // 0x80010012
};

ServerWatch *current = nullptr;

}  // namespace

bool ServerWatch::IsProcessGone(HRESULT hr) {
    for (HRESULT gone : kProcessGone)
        if (hr == gone) return true;
    return false;
}

bool ServerWatch::start(IUnknown *server, REFIID iid, LostFn lost) {
    stop();
    if (!server || current) return false;
    // Only a proxy answers IClientSecurity.
    IClientSecurity *security = nullptr;
    if (FAILED(server->QueryInterface(IID_IClientSecurity, reinterpret_cast<void **>(&security)))) return false;
    security->Release();
    timer_ = SetTimer(nullptr, 0, kCheckPeriodMs, &ServerWatch::tick);
    if (!timer_) return false;
    server->AddRef();
    server_ = server;
    iid_ = iid;
    lost_ = lost;
    current = this;
    return true;
}

void ServerWatch::stop() {
    if (timer_) KillTimer(nullptr, timer_);
    timer_ = 0;
    if (thread_) {
        WaitForSingleObject(thread_, kStopWaitMs);
        CloseHandle(thread_);
        thread_ = nullptr;
    }
    if (server_) server_->Release();
    server_ = nullptr;
    if (current == this) current = nullptr;
}

void CALLBACK ServerWatch::tick(HWND, UINT, UINT_PTR, DWORD) {
    if (current) current->check();
}

// The other apartment: takes the reference out of the stream and gives it back to the server.
DWORD WINAPI ServerWatch::takeOver(void *stream) {
    IStream *s = static_cast<IStream *>(stream);
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        CoReleaseMarshalData(s);
        s->Release();
        return 0;
    }
    IUnknown *object = nullptr;
    if (SUCCEEDED(CoGetInterfaceAndReleaseStream(s, IID_IUnknown, reinterpret_cast<void **>(&object))) && object)
        object->Release();
    CoUninitialize();
    return 0;
}

void ServerWatch::check() {
    if (thread_) {
        if (WaitForSingleObject(thread_, 0) != WAIT_OBJECT_0) return;  // the last one is still on its way
        CloseHandle(thread_);
        thread_ = nullptr;
    }
    IStream *stream = nullptr;
    const HRESULT hr = CoMarshalInterThreadInterfaceInStream(iid_, server_, &stream);
    if (SUCCEEDED(hr)) {
        thread_ = CreateThread(nullptr, 0, &ServerWatch::takeOver, stream, 0, nullptr);
        if (!thread_) {
            // Taken back here, the reference goes back to the proxy it came from.
            IUnknown *object = nullptr;
            if (SUCCEEDED(CoGetInterfaceAndReleaseStream(stream, IID_IUnknown, reinterpret_cast<void **>(&object))))
                object->Release();
        }
        return;
    }
    if (!IsProcessGone(hr)) return;
    failure_ = hr;
    KillTimer(nullptr, timer_);
    timer_ = 0;
    current = nullptr;
    if (lost_) lost_(hr);
}
