// The recording layer: a wrapper of IApiServer, IApiServer2 and IApiServer3 whose every slot
// (session/server_recording_gen.inc, generated from the method table) calls the server's own and then
// hands its result and parameters to the recorder. Installed only while a session is recorded.
#include "session/recorder.h"

#include "proxies/method_table.h"
#include "session/session.h"

#include <cstdint>
#include <initializer_list>
#include <new>

namespace ovrecord {
namespace {

// A recording wrapper of one server interface (`Number` 1 to 3). It holds one reference on the server's
// interface and lets go of it with its own last reference; QueryInterface is the server's own.
template <typename Interface, int Number> class Recording : public Interface {
public:
    explicit Recording(Interface *server) : server_(server) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **object) override {
        return server_->QueryInterface(iid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&refs_);
        if (left == 0) {
            server_->Release();
            delete this;
        }
        return static_cast<ULONG>(left);
    }

protected:
    template <typename T> static uintptr_t Word(T value) { return ovmethods::Word(value); }
    HRESULT done(int slot, HRESULT hr, std::initializer_list<uintptr_t> words) {
        RecordCall(Number, slot, words.begin(), hr);
        return hr;
    }

    virtual ~Recording() = default;  // by the last Release only

    Interface *server_;

private:
    LONG refs_ = 1;
};

// Puts a wrapper in place of the session's pointer; without memory for one the session goes on unrecorded
// through that interface.
template <typename Wrapper, typename Interface> void wrap(Interface *&slot) {
    if (!slot) return;
    if (Wrapper *wrapper = new (std::nothrow) Wrapper(slot)) slot = wrapper;
}

#include "session/server_recording_gen.inc"

}  // namespace

void WrapServers() {
    if (Active) WrapSessionServers();
}

}  // namespace ovrecord
