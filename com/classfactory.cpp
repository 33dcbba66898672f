// The class factory and the class-object lookup through COM with the module's registry behind it.
#include "orvane/com.h"

#include "com/comcalls.h"

namespace {

// Tells whether a refused call is worth repeating without the remote bit. Context 0x11 (in-process
// and remote) qualifies and leaves 0x1; 0x10 alone does not, since no context would remain.
bool retryWithoutRemote(HRESULT hr, DWORD context) {
    return hr == E_INVALIDARG && (context & CLSCTX_REMOTE_SERVER) && (context & ~DWORD{CLSCTX_REMOTE_SERVER});
}

}  // namespace

HRESULT STDMETHODCALLTYPE ClassFactory::QueryInterface(REFIID iid, void **out) {
    return ComObject::QueryInterface(iid, out);
}

ULONG STDMETHODCALLTYPE ClassFactory::AddRef() { return ComObject::AddRef(); }

ULONG STDMETHODCALLTYPE ClassFactory::Release() { return ComObject::Release(); }

void ClassFactory::InternalQueryInterface(REFIID iid, void **out) {
    if (IsEqualIID(iid, IID_IClassFactory)) {
        AddRef();
        *out = static_cast<IClassFactory *>(this);
        return;
    }
    ComObject::InternalQueryInterface(iid, out);
}

HRESULT STDMETHODCALLTYPE ClassFactory::CreateInstance(IUnknown *outer, REFIID iid, void **out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // COM's aggregation rule: the outer object must ask for IUnknown, because it needs the
    // non-delegating unknown to control the new object's lifetime.
    if (outer && !IsEqualIID(iid, IID_IUnknown)) return E_NOINTERFACE;
    AggregatableObject *object = CreateObject();
    if (!object) return E_NOINTERFACE;
    if (outer) {
        // The creation reference becomes the outer object's reference on the non-delegating unknown.
        object->AttachToOuter(outer, reinterpret_cast<IUnknown **>(out));
        return S_OK;
    }
    HRESULT hr = object->QueryInterface(iid, out);
    // Drops the creation reference. After a successful query the count goes 1, 2, 1 and the caller
    // holds the object; after a failed one it goes 1, 0 and the object is released for good.
    object->Release();
    return hr;
}

HRESULT STDMETHODCALLTYPE ClassFactory::LockServer(BOOL lock) {
    if (lock) {
        ++ServerLockCount;
    } else if (--ServerLockCount == 0 && LiveObjectCount == 0) {
        QuitIfIdle(ComModule::Current());
    }
    return S_OK;
}

HRESULT Q_API GetClassObject(REFCLSID clsid, DWORD classContext, REFIID iid, void **out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    HRESULT hr = ComCalls.getClassObject(clsid, classContext, nullptr, iid, out);
    if (retryWithoutRemote(hr, classContext)) {
        hr = ComCalls.getClassObject(clsid, classContext & ~DWORD{CLSCTX_REMOTE_SERVER}, nullptr, iid, out);
    }
    // The pointer decides, not hr: the registry is consulted whenever COM delivered no object.
    if (*out) return hr;
    if (ComModule *module = ComModule::Current()) {
        // FindClassObject adds no reference; QueryInterface adds the one the caller receives.
        if (ClassObject *object = module->FindClassObject(clsid)) return object->QueryInterface(iid, out);
    }
    // Neither source had the class, so the caller gets COM's answer from the last attempt.
    return hr;
}

HRESULT Q_API CreateObjectInstance(REFCLSID clsid, IUnknown *outer, DWORD classContext, REFIID iid, void **out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    IClassFactory *factory = nullptr;
    HRESULT hr = GetClassObject(clsid, classContext, IID_IClassFactory, reinterpret_cast<void **>(&factory));
    if (!factory) return hr;
    hr = factory->CreateInstance(outer, iid, out);
    // The factory is needed only for the call; the new object carries its own reference.
    factory->Release();
    return hr;
}
