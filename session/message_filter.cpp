/*
 * Tells COM what to do with calls that arrive here and with outgoing calls the server turns away.
 * COM holds the embedded part, which passes its filter methods to static functions that keep no
 * state, so each answer depends on the arguments alone. The part's IUnknown methods go to the
 * owning object, so both share one reference count and one lifetime.
 */
#include "session/message_filter.h"

#include "session/session.h"

namespace {
// A rejected call is retried at once while it is younger than this many milliseconds.
const DWORD kImmediateRetryTicks = 200;
}  // namespace

HostMessageFilter::HostMessageFilter() : part_(this) {}

void HostMessageFilter::InternalQueryInterface(REFIID iid, void **object) {
    if (IsEqualIID(iid, IID_IMessageFilter)) {
        *object = static_cast<IMessageFilter *>(&part_);
        AddRef();
        return;
    }
    ComObject::InternalQueryInterface(iid, object);
}

DWORD HostMessageFilter::handleInComingCall(DWORD, HTASK, DWORD, LPINTERFACEINFO) {
    return SERVERCALL_ISHANDLED;
}

// Returns -1 to cancel the call, or the milliseconds to wait, where COM takes values below 100 as
// retry at once. At 150 ticks the result is 0; at 300 it is 75, still at once; at 1000 it is 250;
// at 1200000 the call is cancelled.
DWORD HostMessageFilter::retryRejectedCall(HTASK, DWORD tick_count, DWORD reject_type) {
    if (reject_type == SERVERCALL_REJECTED) return static_cast<DWORD>(-1);
    if (tick_count >= MessageFilterTimeout) return static_cast<DWORD>(-1);
    if (tick_count <= kImmediateRetryTicks) return 0;
    return tick_count >> 2;
}

DWORD HostMessageFilter::messagePending(HTASK, DWORD, DWORD) { return PENDINGMSG_WAITDEFPROCESS; }

HRESULT STDMETHODCALLTYPE HostMessageFilter::FilterPart::QueryInterface(REFIID iid, void **object) {
    return owner->QueryInterface(iid, object);
}
ULONG STDMETHODCALLTYPE HostMessageFilter::FilterPart::AddRef() { return owner->AddRef(); }
ULONG STDMETHODCALLTYPE HostMessageFilter::FilterPart::Release() { return owner->Release(); }

DWORD STDMETHODCALLTYPE HostMessageFilter::FilterPart::HandleInComingCall(DWORD call_type, HTASK caller,
                                                                          DWORD tick_count,
                                                                          LPINTERFACEINFO info) {
    return handleInComingCall(call_type, caller, tick_count, info);
}
DWORD STDMETHODCALLTYPE HostMessageFilter::FilterPart::RetryRejectedCall(HTASK callee, DWORD tick_count,
                                                                         DWORD reject_type) {
    return retryRejectedCall(callee, tick_count, reject_type);
}
DWORD STDMETHODCALLTYPE HostMessageFilter::FilterPart::MessagePending(HTASK callee, DWORD tick_count,
                                                                      DWORD pending_type) {
    return messagePending(callee, tick_count, pending_type);
}
