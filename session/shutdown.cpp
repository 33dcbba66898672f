#include "session/message_filter.h"
#include "session/session.h"

#include <new>

namespace {

// Clears the global before releasing, so that a release that re-enters the session sees it gone.
template <typename T> void releaseAndClear(T *&slot) {
    T *held = slot;
    slot = nullptr;
    if (held) held->Release();
}

void revokeMessageFilter() {
    IMessageFilter *filter = ActiveMessageFilter;
    ActiveMessageFilter = nullptr;
    IMessageFilter *previous = nullptr;
    CoRegisterMessageFilter(nullptr, &previous);
    if (previous) previous->Release();  // the reference COM held while the filter was registered
    filter->Release();                  // the runtime's own
}

}  // namespace

extern "C" {

void InstallMessageFilter(void) {
    HostMessageFilter *created = new (std::nothrow) HostMessageFilter();
    IMessageFilter *filter = created ? created->filter() : nullptr;
    IMessageFilter *replaced = ActiveMessageFilter;
    ActiveMessageFilter = filter;
    IMessageFilter *previous = nullptr;
    CoRegisterMessageFilter(filter, &previous);
    // The filter COM hands back is neither kept nor restored.
    if (previous) previous->Release();
    if (replaced) replaced->Release();
}

void ReleaseServerInterfaces(void) {
    releaseAndClear(ApiServer);
    releaseAndClear(ApiServer2);
    releaseAndClear(ApiServer3);
}

void ApiShutdown(void) {
    const bool had_sink = SessionSink != nullptr;
    ReleaseServerInterfaces();
    releaseAndClear(ApiServerExt1);
    releaseAndClear(ApiServerExt2);
    releaseAndClear(ApiServerExt3);
    if (had_sink) {
        // Cutting the server off normally destroys the sink, whose destructor runs a nested shutdown.
        if (SessionSink) {
            SessionDisconnecting = true;
            CoDisconnectObject(SessionSink, 0);
            SessionDisconnecting = false;
        }
        if (ActiveMessageFilter) revokeMessageFilter();
        if (OwnsComInit) {
            OwnsComInit = false;
            CoUninitialize();
        }
    }
    SessionDone = true;
}

}
