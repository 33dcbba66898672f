// Watches a server that runs in another process for as long as ovhost's message loop runs. COM tells a
// client that the server's process has gone only when the client calls it, and Wine never releases the
// sink that a dead server held, so a session whose server was killed would wait for ever for the sink's
// release. Once a second the watch hands a reference to the server to an apartment of its own, as COM
// does for any proxy passed between threads; that needs references from the server's process (COM asks
// it for them once the proxy's own are shared out), without a call of the server object itself, and it
// fails at once when the process is gone.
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

    // Starts watching when `server` (an interface `iid` of the server object) is a proxy to another
    // process; an object in this process needs no watch. Holds a reference on it until stop(). Returns
    // whether it watches. One watch at a time per process; the checks run from the thread's message
    // loop (a thread timer).
    bool start(IUnknown *server, REFIID iid, LostFn lost);
    // Stops checking and lets go of the server; waits a moment for a hand-over still on its way.
    void stop();

    // The failure that showed the server gone, or S_OK.
    HRESULT failure() const { return failure_; }

    // Failures that mean the server's process is gone (not merely its object).
    static bool IsProcessGone(HRESULT hr);

private:
    static void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD);
    static DWORD WINAPI takeOver(void *stream);
    void check();

    IUnknown *server_ = nullptr;
    IID iid_ = {};
    LostFn lost_ = nullptr;
    UINT_PTR timer_ = 0;
    HANDLE thread_ = nullptr;  // the apartment that takes the last reference and gives it back
    HRESULT failure_ = S_OK;
};

#endif
