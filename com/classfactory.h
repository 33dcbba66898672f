// The class factory of the COM support layer and the functions that find class objects and create
// objects through them, with a fallback to the module's own registry.
#ifndef OV_COM_CLASSFACTORY_H
#define OV_COM_CLASSFACTORY_H

#include "com/module.h"

#include <objbase.h>

// Makes objects of one class for COM and takes part in the module's lock count. A concrete factory
// overrides CreateObject.
class ClassFactory : public ClassObject, public IClassFactory {
public:
    explicit ClassFactory(DWORD classContext = CLSCTX_LOCAL_SERVER,
                          DWORD registrationFlags = REGCLS_MULTIPLEUSE)
        : ClassObject(classContext, registrationFlags) {}

    // IUnknown of both the object and its IClassFactory part.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // IID_IClassFactory yields the IClassFactory part; otherwise as in ComObject.
    void InternalQueryInterface(REFIID iid, void **out) override;
    // Slot 7: a new object of the class with count 1, or null.
    virtual AggregatableObject *CreateObject() = 0;

    // IClassFactory.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID iid, void **out) override;
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

    IClassFactory *Factory() { return this; }
};

// CoGetClassObject (retried without CLSCTX_REMOTE_SERVER on E_INVALIDARG when other bits are set),
// falling back to the current module's registry.
HRESULT GetClassObject(REFCLSID clsid, DWORD classContext, REFIID iid, void **out);
// CoCreateInstance through GetClassObject.
HRESULT CreateObjectInstance(REFCLSID clsid, IUnknown *outer, DWORD classContext, REFIID iid, void **out);

#endif
