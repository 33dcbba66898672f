// The COM message filter of a client session: accepts every incoming call and retries calls that the
// server rejects as busy, sooner at first and then less often, until a time-out.
#ifndef OV_SESSION_MESSAGE_FILTER_H
#define OV_SESSION_MESSAGE_FILTER_H

#include "orvane/com.h"

#include <objidl.h>

class HostMessageFilter : public ComObject {
public:
    HostMessageFilter();

    // IMessageFilter yields the filter part; IUnknown yields the object.
    void InternalQueryInterface(REFIID iid, void **object) override;

    IMessageFilter *filter() { return &part_; }

    // The filter's decisions, also reachable through the IMessageFilter part.
    static DWORD handleInComingCall(DWORD call_type, HTASK caller, DWORD tick_count, LPINTERFACEINFO info);
    static DWORD retryRejectedCall(HTASK callee, DWORD tick_count, DWORD reject_type);
    static DWORD messagePending(HTASK callee, DWORD tick_count, DWORD pending_type);

private:
    struct FilterPart : public IMessageFilter {
        HostMessageFilter *owner;
        explicit FilterPart(HostMessageFilter *o) : owner(o) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **object) override;
        ULONG STDMETHODCALLTYPE AddRef() override;
        ULONG STDMETHODCALLTYPE Release() override;
        DWORD STDMETHODCALLTYPE HandleInComingCall(DWORD call_type, HTASK caller, DWORD tick_count,
                                                   LPINTERFACEINFO info) override;
        DWORD STDMETHODCALLTYPE RetryRejectedCall(HTASK callee, DWORD tick_count, DWORD reject_type) override;
        DWORD STDMETHODCALLTYPE MessagePending(HTASK callee, DWORD tick_count, DWORD pending_type) override;
    };

    FilterPart part_;
};

#endif
