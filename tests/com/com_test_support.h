// Shared pieces of the COM layer's tests: a test interface, observable test objects and quit checks.
#ifndef OV_TESTS_COM_SUPPORT_H
#define OV_TESTS_COM_SUPPORT_H

#include "orvane/com.h"

#include <windows.h>

#include <vector>

// A custom interface that test objects offer.
// {A7C1D0E2-4B5F-4E61-9A2B-3C4D5E6F7081}
inline constexpr IID IID_ITestPing = {0xa7c1d0e2, 0x4b5f, 0x4e61, {0x9a, 0x2b, 0x3c, 0x4d, 0x5e, 0x6f, 0x70, 0x81}};
struct ITestPing : IUnknown {
    virtual int STDMETHODCALLTYPE Ping() = 0;
};

// Removes a pending WM_QUIT of this thread; true when there was one.
inline bool TakeQuitMessage() {
    MSG msg;
    return PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}

// Forgets every registration of the module registry (revoking it with COM).
inline void ClearRegistry(ComModule &module) {
    while (const ClassObjectEntry *e = ComModule::Registry()) module.RegisterClassObject(e->clsid, nullptr);
}

// An aggregatable object with ITestPing that reports its destruction and outer releases.
class PingObject : public AggregatableObject, public ITestPing {
public:
    explicit PingObject(int *destroyed = nullptr) : destroyed_(destroyed) {}
    ~PingObject() override {
        if (destroyed_) ++*destroyed_;
        if (outerReleasedAtDestruction) *outerReleasedAtDestruction = outerReleased;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        return AggregatableObject::QueryInterface(iid, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return AggregatableObject::AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return AggregatableObject::Release(); }

    void InternalQueryInterface(REFIID iid, void **out) override {
        if (IsEqualIID(iid, IID_ITestPing)) {
            AddRef();
            *out = static_cast<ITestPing *>(this);
            return;
        }
        AggregatableObject::InternalQueryInterface(iid, out);
    }
    void OnOuterReleased() override { ++outerReleased; }
    int STDMETHODCALLTYPE Ping() override { return 42; }

    IUnknown *Identity() { return static_cast<AggregatableObject *>(this); }

    int outerReleased = 0;
    int *outerReleasedAtDestruction = nullptr;  // receives outerReleased when the object goes

private:
    int *destroyed_;
};

// A factory of PingObjects that counts what it made.
class PingFactory : public ClassFactory {
public:
    using ClassFactory::ClassFactory;
    AggregatableObject *CreateObject() override {
        ++created;
        if (failCreate) return nullptr;
        return new PingObject(&destroyed);
    }
    int created = 0;
    int destroyed = 0;
    bool failCreate = false;
};

#endif
