// Watches a server that runs in another process, from before the client's entry point is called until
// ovhost's message loop ends. COM tells a client that the server's process has gone only when the
// client calls it, and Wine never releases the sink that a dead server held, so a session whose server
// was killed would wait for ever for the sink's release.
//
// The watch keeps a proxy of its own on a thread of its own, so that its checks go on whatever the
// loop's thread is doing: the entry point's calls wait in COM's modal loop, which under Wine dispatches
// no timer messages. Once a second the watch hands a reference to the server to an apartment made for
// it, as COM does for any proxy passed between threads. Once the proxy's own references are shared out
// (the first checks, made at once, do that), every hand-over asks the server's process for a reference
// (IRemUnknown::RemAddRef, no call of the server object), which fails at once when the process is gone.
// The loss is reported on the loop's thread through a message sent (not posted) to a window of the
// watch: COM's modal loop delivers sent messages too.
#ifndef OV_HOST_SERVER_WATCH_H
#define OV_HOST_SERVER_WATCH_H

#include <windows.h>
#include <objbase.h>

class ServerWatch {
public:
    // Called once, on the loop's thread, with the failure that showed the server's process gone.
    typedef void (*LostFn)(HRESULT failure);

    ServerWatch() = default;
    ServerWatch(const ServerWatch &) = delete;
    ServerWatch &operator=(const ServerWatch &) = delete;
    ~ServerWatch() { stop(); }

    // On the loop's thread (an apartment of its own): starts watching when `server` (an interface `iid`
    // of the server object) is a proxy to another process; an object in this process needs no watch.
    // Returns whether it watches. The watch's proxy holds references on the server until stop().
    bool start(IUnknown *server, REFIID iid, LostFn lost);
    // On the loop's thread: asks the server's process at once and waits for the answer (5 s at most).
    // When the process is gone, `lost` has been called before it returns. Returns failure().
    HRESULT checkNow();
    // Stops checking and lets go of the server; waits up to 5 s for a check still on its way. A loss
    // found after the loop's last message is not reported.
    void stop();

    // The failure reported through `lost`, or S_OK.
    HRESULT failure() const { return reported_; }

    // Failures that mean the server's process is gone (not merely its object).
    static bool IsProcessGone(HRESULT hr);

private:
    static DWORD WINAPI watch(void *self);
    static DWORD WINAPI takeOver(void *stream);
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
    static HRESULT check(IUnknown *proxy, REFIID iid);
    void found(HRESULT failure);  // on the watch's thread
    void report();                // on the loop's thread

    IStream *handOver_ = nullptr;  // the server, for the watch's thread
    IID iid_ = {};
    LostFn lost_ = nullptr;
    HWND window_ = nullptr;        // the loop's thread's, where a loss is reported
    HANDLE thread_ = nullptr;
    HANDLE stop_ = nullptr;        // manual reset: the watch ends
    HANDLE now_ = nullptr;         // checkNow's question...
    HANDLE answered_ = nullptr;    // ...and its answer
    volatile LONG found_ = S_OK;   // what the watch's thread found
    HRESULT reported_ = S_OK;
};

#endif
