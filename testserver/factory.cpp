/*
 * Supplies the COM class object that makes test servers. A client asks it for an object, and
 * CreateInstance notes the request in the recorder, builds a TestServer and queries it for the
 * wanted interface. LockServer changes a global count, which the local server's message loop reads
 * to decide when it may end.
 */
#include "testserver/factory.h"

#include "orvane/server.h"
#include "testserver/recorder.h"
#include "testserver/server_object.h"

#include <new>

namespace ovtest {

const CLSID *const kServedClasses[2] = {&CLSID_OvTestServer, &DEFAULT_CLSID};

bool IsServed(REFCLSID clsid) {
    for (const CLSID *c : kServedClasses)
        if (IsEqualCLSID(clsid, *c)) return true;
    return false;
}

namespace {
class Factory final : public IClassFactory {
public:
    Factory() { ++LiveFactories; }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
        *object = static_cast<IClassFactory *>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        LONG count = --refs_;
        if (count == 0) delete this;
        return static_cast<ULONG>(count);
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID iid, void **object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // Recorded before the aggregation check, so a request refused because of an outer object
        // shows up too.
        Recorder::instance().record("CreateInstance " + GuidText(&iid));
        if (outer) return CLASS_E_NOAGGREGATION;
        auto *server = new (std::nothrow) TestServer(OfferedForNewServer());
        if (!server) return E_OUTOFMEMORY;
        HRESULT hr = server->QueryInterface(iid, object);
        // Drops the reference from creation. After a successful query the caller's reference keeps
        // the server alive; after a failed one the server goes away here.
        server->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lock)
            ++ServerLocks;
        else
            --ServerLocks;
        return S_OK;
    }

private:
    virtual ~Factory() { --LiveFactories; }
    LONG refs_ = 1;
};

}  // namespace

IClassFactory *NewFactory() { return new (std::nothrow) Factory(); }

}  // namespace ovtest
