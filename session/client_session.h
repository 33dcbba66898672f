// The client's side of the session: the sink object the server calls, the state registration keeps,
// and the seams tests use to make allocations fail.
#ifndef OV_SESSION_CLIENT_SESSION_H
#define OV_SESSION_CLIENT_SESSION_H

#include "orvane/com.h"
#include "orvane/client.h"

extern "C" {
// The reference taken at registration on the caller's lifetime object, or null; the sink drops it.
extern IUnknown *SessionLifetime;
}

// The sink: a ComObject (the +100 guard on its last release) with an IApiClientSink part. Its
// destruction ends the session.
class ClientSink : public ComObject {
public:
    ClientSink() : part_(this) {}

    IApiClientSink *sink() { return &part_; }
    IUnknown *identity() { return static_cast<ComObject *>(this); }

    void InternalQueryInterface(REFIID iid, void **out) override;
    // Clears the session's sink, shuts the session down, then lets go of the lifetime object.
    ~ClientSink() override;

private:
    struct Part : IApiClientSink {
        explicit Part(ClientSink *o) : owner(o) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override;
        ULONG STDMETHODCALLTYPE AddRef() override;
        ULONG STDMETHODCALLTYPE Release() override;
        HRESULT STDMETHODCALLTYPE Initialize(int code) override;
        HRESULT STDMETHODCALLTYPE Quit() override;
        HRESULT STDMETHODCALLTYPE Command(int command) override;
        HRESULT STDMETHODCALLTYPE Message(long a, long b, long c) override;
        HRESULT STDMETHODCALLTYPE DialogEvent(long a, long b, long c) override;
        HRESULT STDMETHODCALLTYPE Notify(int number, long value, const char *text, long extra) override;
        HRESULT STDMETHODCALLTYPE GetResource(int type, const char *name, ByteList *data) override;
        // GetResource's work: the bytes of the module's file name (type 0) or of its resource.
        HRESULT getResource(int type, const char *name, ByteList *data);
        ClientSink *owner;
    };
    Part part_;
};

// Makes the sink with count 1, or null; replaceable so that a failed creation can be tested.
typedef ClientSink *(*ClientSinkFactory)();
extern ClientSinkFactory CreateClientSink;
ClientSink *CreateClientSinkDefault();

// The allocation for the bytes GetResource hands to the server (CoTaskMemAlloc); replaceable in tests.
extern AllocFn ResourceAlloc;

// Finds the resource `name` of integer type `type` in `module`, loads and locks it. False when it is
// not there or cannot be loaded.
bool LoadModuleResource(HMODULE module, const char *name, int type, const void **data, DWORD *size);

// Splits `text` (null: the empty text) into the zeroed `fields`, each field copied with `alloc`: the
// first six in order, the others appended to `further`, whose array grows by 16 entries whenever its
// count is a multiple of 16 (a field that finds no room is dropped). `release` matches `alloc`.
void FillNotifyFields(NotifyFields *fields, const char *text, AllocFn alloc, DeallocFn release);
// Releases the six fields, then the further fields from the last to the first and their array. The
// record itself is left alone.
void ClearNotifyFields(NotifyFields *fields, DeallocFn release);

#endif
