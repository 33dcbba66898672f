#include "host/server_watch.h"

namespace {

const DWORD kCheckPeriodMs = 1000;
const DWORD kStopWaitMs = 5000;
// A proxy comes with at most 5 references of its own (COM's usual count); each hand-over gives half of
// them away, so after 3 the proxy keeps 1 and every later hand-over asks the server's process.
const int kSharingChecks = 3;
const UINT kLostMessage = WM_APP + 1;
const char kWindowClass[] = "OvhostServerWatch";

// The RPC failures of a process that is no longer there.
const HRESULT kProcessGone[] = {
    HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE),  // 0x800706BA
    HRESULT_FROM_WIN32(RPC_S_CALL_FAILED),         // 0x800706BE
    HRESULT_FROM_WIN32(RPC_S_CALL_FAILED_DNE),     // 0x800706BF
    RPC_E_SERVER_DIED,                             // 0x80010007
    RPC_E_SERVER_DIED_DNE,                         // 0x80010012
};

// Takes a marshalled reference back in this apartment, so that it returns to the proxy it came from.
void takeBack(IStream *stream) {
    IUnknown *object = nullptr;
    if (SUCCEEDED(CoGetInterfaceAndReleaseStream(stream, IID_IUnknown, reinterpret_cast<void **>(&object))) &&
        object)
        object->Release();
}

void closeHandle(HANDLE &handle) {
    if (handle) CloseHandle(handle);
    handle = nullptr;
}

}  // namespace

bool ServerWatch::IsProcessGone(HRESULT hr) {
    for (HRESULT gone : kProcessGone)
        if (hr == gone) return true;
    return false;
}

bool ServerWatch::start(IUnknown *server, REFIID iid, LostFn lost) {
    stop();
    if (!server) return false;
    // Only a proxy answers IClientSecurity.
    IClientSecurity *security = nullptr;
    if (FAILED(server->QueryInterface(IID_IClientSecurity, reinterpret_cast<void **>(&security)))) return false;
    security->Release();

    static const bool registered = [] {
        WNDCLASSA c = {};
        c.lpfnWndProc = &ServerWatch::windowProc;
        c.hInstance = GetModuleHandleA(nullptr);
        c.lpszClassName = kWindowClass;
        return RegisterClassA(&c) != 0;
    }();
    iid_ = iid;
    lost_ = lost;
    found_ = S_OK;
    reported_ = S_OK;
    if (registered)
        window_ = CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    if (window_) SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    stop_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    now_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    answered_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!window_ || !stop_ || !now_ || !answered_ ||
        FAILED(CoMarshalInterThreadInterfaceInStream(iid, server, &handOver_))) {
        stop();
        return false;
    }
    thread_ = CreateThread(nullptr, 0, &ServerWatch::watch, this, 0, nullptr);
    if (!thread_) {
        stop();
        return false;
    }
    return true;
}

HRESULT ServerWatch::checkNow() {
    if (thread_ && reported_ == S_OK) {
        SetEvent(now_);
        const HANDLE ends[2] = {answered_, thread_};
        WaitForMultipleObjects(2, ends, FALSE, kStopWaitMs);
        report();
    }
    return reported_;
}

void ServerWatch::stop() {
    if (thread_) {
        SetEvent(stop_);
        if (WaitForSingleObject(thread_, kStopWaitMs) != WAIT_OBJECT_0) {
            // Still in a check: its handles stay with it (the process is about to end).
            CloseHandle(thread_);
            thread_ = stop_ = now_ = answered_ = nullptr;
        }
        closeHandle(thread_);
    }
    if (handOver_) takeBack(handOver_);  // the thread never started
    handOver_ = nullptr;
    closeHandle(stop_);
    closeHandle(now_);
    closeHandle(answered_);
    if (window_) DestroyWindow(window_);
    window_ = nullptr;
}

void ServerWatch::found(HRESULT failure) {
    InterlockedCompareExchange(&found_, failure, S_OK);
    SendNotifyMessageA(window_, kLostMessage, 0, 0);
}

void ServerWatch::report() {
    const HRESULT failure = found_;
    if (reported_ != S_OK || failure == S_OK) return;
    reported_ = failure;
    if (lost_) lost_(failure);
}

LRESULT CALLBACK ServerWatch::windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != kLostMessage) return DefWindowProcA(window, message, wparam, lparam);
    if (auto *watch = reinterpret_cast<ServerWatch *>(GetWindowLongPtrA(window, GWLP_USERDATA))) watch->report();
    return 0;
}

// The watch's thread, in the multithreaded apartment with a proxy of its own.
DWORD WINAPI ServerWatch::watch(void *self) {
    ServerWatch &w = *static_cast<ServerWatch *>(self);
    IStream *handOver = w.handOver_;
    w.handOver_ = nullptr;
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        CoReleaseMarshalData(handOver);
        handOver->Release();
        return 0;
    }
    IUnknown *proxy = nullptr;
    HRESULT hr = CoGetInterfaceAndReleaseStream(handOver, w.iid_, reinterpret_cast<void **>(&proxy));
    if (FAILED(hr)) proxy = nullptr;
    if (IsProcessGone(hr)) w.found(hr);
    const HANDLE events[2] = {w.stop_, w.now_};
    for (int n = 0; proxy; ++n) {
        // The first checks follow each other at once: they share out the proxy's own references.
        const DWORD woke =
            n < kSharingChecks ? WAIT_TIMEOUT : WaitForMultipleObjects(2, events, FALSE, kCheckPeriodMs);
        if (woke == WAIT_OBJECT_0) break;
        hr = check(proxy, w.iid_);
        const bool gone = IsProcessGone(hr);
        if (gone) w.found(hr);
        if (woke == WAIT_OBJECT_0 + 1) SetEvent(w.answered_);
        if (gone) break;
    }
    if (proxy) proxy->Release();
    CoUninitialize();
    return 0;
}

// One hand-over of a reference to the server to another apartment, which gives it back to the server.
HRESULT ServerWatch::check(IUnknown *proxy, REFIID iid) {
    IStream *stream = nullptr;
    const HRESULT hr = CoMarshalInterThreadInterfaceInStream(iid, proxy, &stream);
    if (FAILED(hr)) return hr;
    HANDLE thread = CreateThread(nullptr, 0, &ServerWatch::takeOver, stream, 0, nullptr);
    if (!thread) {
        takeBack(stream);
        return hr;
    }
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return hr;
}

// The other apartment: takes the reference out of the stream and gives it back to the server.
DWORD WINAPI ServerWatch::takeOver(void *stream) {
    IStream *s = static_cast<IStream *>(stream);
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        CoReleaseMarshalData(s);
        s->Release();
        return 0;
    }
    takeBack(s);
    CoUninitialize();
    return 0;
}
