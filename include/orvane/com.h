/* Orvane COM support layer: the functions that find a class object and create an object through it
   (C and C++), and for C++ the reference-counted object classes, the module object that quits when
   idle, class objects and the class factory, for programs and modules that offer classes of their own.
   COM methods are __stdcall; the two functions are __cdecl with C linkage. */
#ifndef ORVANE_COM_H
#define ORVANE_COM_H

#include "orvane/base.h"

#include <windows.h>
#include <objbase.h>

Q_EXTERN_C_BEGIN

/* Finds the class object of clsid and stores a reference to its interface iid in *out, which the
   caller releases. COM is asked first (CoGetClassObject with classContext, retried once without
   CLSCTX_REMOTE_SERVER when COM answers E_INVALIDARG to a context that has other bits too); when COM
   produces nothing, the current module's registry is asked. Returns COM's HRESULT, or that of the
   registered object's QueryInterface; *out is null on failure. E_POINTER for a null out. */
HRESULT Q_API GetClassObject(REFCLSID clsid, DWORD classContext, REFIID iid, void **out);

/* Creates an object as CoCreateInstance does, through the IClassFactory that GetClassObject finds
   (released again before returning). *out receives a reference that the caller releases; with an
   outer object iid must be IID_IUnknown and *out is the new object's non-delegating unknown, which
   the outer object keeps. Returns CreateInstance's HRESULT, or GetClassObject's when no class object
   was found; *out is null on failure. */
HRESULT Q_API CreateObjectInstance(REFCLSID clsid, IUnknown *outer, DWORD classContext, REFIID iid, void **out);

Q_EXTERN_C_END

#if defined(__cplusplus) && !defined(CINTERFACE)

/* ---- Reference-counted objects ------------------------------------------------------------------

   The class table of each object starts with IUnknown's three slots, so a pointer to the object is its
   IUnknown identity. Interfaces that COM sees are separate parts of the object (further bases or
   members) whose QueryInterface, AddRef and Release forward to the object's own. An object is made with
   `new` and count 1, the creator's reference; it deletes itself when the count falls to 0. */

/* A plain reference-counted object. Derived classes answer their interfaces in InternalQueryInterface
   and may veto destruction in CanDestroy. */
class ComObject : public IUnknown {
public:
    ComObject() = default;
    ComObject(const ComObject &) = delete;
    ComObject &operator=(const ComObject &) = delete;

    /* Slot 1: AddRef's and stores in *out what InternalQueryInterface answers; S_OK, or E_NOINTERFACE
       with *out null (E_POINTER for a null out). */
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override;
    /* Slot 2: adds a reference; returns the new count. */
    ULONG STDMETHODCALLTYPE AddRef() override;
    /* Slot 3: drops a reference; returns the new count; at 0 the object is destroyed if CanDestroy
       agrees. */
    ULONG STDMETHODCALLTYPE Release() override;

    /* Slot 4: for a known interface AddRef's and stores the pointer in *out, else leaves *out alone.
       IID_IUnknown yields the object itself. Overrides answer their own interfaces, then call this. */
    virtual void InternalQueryInterface(REFIID iid, void **out);
    /* Slot 5: whether the object may be destroyed when its count reaches 0 (true here). An object that
       answers false stays alive at count 0 until a later AddRef and Release. */
    virtual bool CanDestroy();
    /* Slot 6. */
    virtual ~ComObject();

    /* The current count; adds no reference. */
    LONG RefCount() const { return refCount_; }

protected:
    /* Called when the count has just fallen to 0: guards the count with +100 while CanDestroy and the
       destructor run, destroys the object if CanDestroy agrees, else restores the count. Returns 0. */
    ULONG FinalRelease();

    LONG refCount_ = 1;
};

/* A COM-aggregatable object that counts itself in LiveObjectCount from construction to destruction.
   When aggregated the controlling unknown is the outer object; otherwise it is this object's own
   non-delegating unknown. One count covers every reference, whichever unknown it came through. */
class AggregatableObject : public ComObject {
public:
    /* Count 1, not aggregated; increments LiveObjectCount. */
    AggregatableObject();
    /* Decrements LiveObjectCount; when that reaches 0 with no server lock, QuitIfIdle on the current
       module. */
    ~AggregatableObject() override;

    /* The delegating unknown. QueryInterface: forwarded to the outer object when aggregated. */
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override;
    /* Adds a reference; aggregated, it also counts one passed on to the outer object and returns the
       outer object's AddRef. */
    ULONG STDMETHODCALLTYPE AddRef() override;
    /* Drops a reference (aggregated: and one passed on to the outer object, which is released too and
       whose result is returned). The object may be gone on return. */
    ULONG STDMETHODCALLTYPE Release() override;

    /* Slot 7: the references passed on to the outer object have all been dropped. Does nothing here. */
    virtual void OnOuterReleased();

    /* Makes `outer` the controlling unknown (null: not aggregated) and stores the non-delegating
       unknown in *inner (when inner is not null). No reference is added: the caller's reference on this
       object becomes it. */
    void AttachToOuter(IUnknown *outer, IUnknown **inner);
    /* Aggregates `object` into this one, attached to this object's controlling unknown; as
       AttachToOuter, the caller's reference on `object` becomes *inner. */
    void Aggregate(AggregatableObject *object, IUnknown **inner);
    /* Aggregates `object` into this one, attached to this object itself (its delegating unknown); the
       caller's reference on `object` becomes *inner. */
    void AggregateToSelf(AggregatableObject *object, IUnknown **inner);

    /* The non-delegating unknown; adds no reference. */
    IUnknown *NonDelegatingUnknown() { return &inner_; }
    /* The controlling unknown; adds no reference. */
    IUnknown *ControllingUnknown() const { return outer_; }
    /* Whether the controlling unknown is an outer object. */
    bool IsAggregated() const { return outer_ != &inner_; }
    /* References this object has passed on to its outer object. */
    LONG OuterRefCount() const { return outerRefs_; }

private:
    /* The non-delegating unknown: what an aggregating outer object holds. AddRef and Release return
       the count minus the references passed on to the outer object. */
    struct Inner : IUnknown {
        explicit Inner(AggregatableObject *o) : owner(o) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override;
        ULONG STDMETHODCALLTYPE AddRef() override;
        ULONG STDMETHODCALLTYPE Release() override;
        AggregatableObject *owner;
    };

    Inner inner_;
    IUnknown *outer_;
    LONG outerRefs_ = 0;
};

/* Holds one COM reference and releases it when it goes; the count is never touched otherwise. */
template <class T>
class ComRef {
public:
    ComRef() = default;
    /* Takes over the caller's reference; adds none. */
    explicit ComRef(T *adopted) : p_(adopted) {}
    ComRef(const ComRef &) = delete;
    ComRef &operator=(const ComRef &) = delete;
    /* Moves the reference; `other` is left empty. */
    ComRef(ComRef &&other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    /* Releases the held reference and takes over other's. */
    ComRef &operator=(ComRef &&other) noexcept {
        if (this != &other) {
            reset();
            p_ = other.p_;
            other.p_ = nullptr;
        }
        return *this;
    }
    ~ComRef() { reset(); }

    /* Releases the held reference, if any; the holder is empty afterwards. */
    void reset() {
        T *p = p_;
        p_ = nullptr;
        if (p) p->Release();
    }
    /* Hands the reference to the caller, who releases it; the holder is empty afterwards. */
    T *detach() {
        T *p = p_;
        p_ = nullptr;
        return p;
    }
    /* The held pointer; adds no reference. */
    T *get() const { return p_; }
    T *operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    /* The address to pass as an out pointer; releases the current reference first, and the reference
       stored there becomes the holder's. */
    T **put() {
        reset();
        return &p_;
    }
    /* put() as void **, for QueryInterface and the functions above. */
    void **put_void() { return reinterpret_cast<void **>(put()); }

private:
    T *p_ = nullptr;
};

/* ---- Module object ------------------------------------------------------------------------------ */

/* Number of live AggregatableObjects. */
extern LONG LiveObjectCount;
/* Net number of LockServer(TRUE) calls on class objects. */
extern LONG ServerLockCount;

/* A class object offered to COM for one class identifier. The registry reads its class context
   (CLSCTX flags) and registration flags (REGCLS flags). */
class ClassObject : public ComObject {
public:
    ClassObject(DWORD classContext, DWORD registrationFlags)
        : classContext_(classContext), registrationFlags_(registrationFlags) {}

    /* The CLSCTX flags it is registered with. */
    DWORD ClassContext() const { return classContext_; }
    /* The REGCLS flags it is registered with. */
    DWORD RegistrationFlags() const { return registrationFlags_; }

protected:
    DWORD classContext_;
    DWORD registrationFlags_;
};

/* One registration in the process-wide registry (a singly linked list, newest first). The entry does
   not hold a reference on the class object. */
struct ClassObjectEntry {
    ClassObjectEntry *next;
    CLSID clsid;
    DWORD cookie;  /* from CoRegisterClassObject */
    ClassObject *object;
};

/* The running program in COM terms. One per process: the constructor makes it the current module, the
   destructor clears that. It lives as long as the program serves (in a main function, on its stack). */
class ComModule {
public:
    ComModule();
    ComModule(const ComModule &) = delete;
    ComModule &operator=(const ComModule &) = delete;

    /* Slot 1: stops being the current module. Registrations are not revoked. */
    virtual ~ComModule();
    /* Slot 2: true when LiveObjectCount and ServerLockCount are both 0. */
    virtual bool CanQuit();
    /* Slot 3: revokes any registration of clsid, then, unless `object` is null, registers `object` with
       COM under its class context and registration flags (retried once without CLSCTX_REMOTE_SERVER on
       E_INVALIDARG when other bits are set). The registry holds no reference; COM holds its own until
       the registration is revoked (RegisterClassObject(clsid, nullptr)), and the caller keeps its own.
       Returns the HRESULT of the last CoRegisterClassObject, or S_OK when it only revoked; the entry
       stays in the registry even when COM refused it. */
    virtual HRESULT RegisterClassObject(REFCLSID clsid, ClassObject *object);
    /* Slot 4: the registered class object of clsid, without a reference added, or null. */
    virtual ClassObject *FindClassObject(REFCLSID clsid);
    /* Slot 5: ends the program's message loop; does nothing here. */
    virtual void PostQuit();

    /* The current module, or null; adds no reference (modules are not counted). */
    static ComModule *Current();
    /* The head of the registry (newest first), for inspection; the module owns the entries. */
    static const ClassObjectEntry *Registry();
};

/* The module of an OLE program: initialises OLE for its lifetime, flushes the clipboard before
   uninitialising, and runs the message loop that PostQuit ends. */
class OleHostModule : public ComModule {
public:
    /* Becomes the current module and calls OleInitialize. */
    OleHostModule();
    /* If OleInitialize succeeded: OleFlushClipboard, then OleUninitialize. */
    ~OleHostModule() override;
    /* PostQuitMessage(0). */
    void PostQuit() override;
    /* Slot 6: pumps messages (GetMessageA, TranslateMessage, DispatchMessageA) until WM_QUIT; returns
       true. */
    virtual bool RunMessageLoop();

    /* Whether OleInitialize succeeded (S_OK or S_FALSE). */
    bool OleInitialized() const { return oleInitialized_; }

private:
    bool oleInitialized_ = false;
};

/* Calls the PostQuit of `module` when its CanQuit agrees; does nothing for a null module. */
void QuitIfIdle(ComModule *module);

/* ---- Class factory ------------------------------------------------------------------------------ */

/* Makes objects of one class for COM and takes part in the module's lock count. A concrete factory
   overrides CreateObject; it is made with `new` (count 1) and registered with
   ComModule::RegisterClassObject, or handed out by a DLL's DllGetClassObject. */
class ClassFactory : public ClassObject, public IClassFactory {
public:
    /* A factory of an out-of-process server by default: CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE. */
    explicit ClassFactory(DWORD classContext = CLSCTX_LOCAL_SERVER,
                          DWORD registrationFlags = REGCLS_MULTIPLEUSE)
        : ClassObject(classContext, registrationFlags) {}

    /* IUnknown of both the object and its IClassFactory part, as in ComObject. */
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    /* IID_IClassFactory yields the IClassFactory part, AddRef'ed; otherwise as in ComObject. */
    void InternalQueryInterface(REFIID iid, void **out) override;
    /* Slot 7: a new object of the class with count 1, whose reference passes to the caller, or null. */
    virtual AggregatableObject *CreateObject() = 0;

    /* Makes an object and stores in *out a reference the caller releases. With an outer object iid
       must be IID_IUnknown (else E_NOINTERFACE, nothing made) and *out is the new object's
       non-delegating unknown. Without, QueryInterface's HRESULT; the creation reference is dropped, so
       an object that lacks iid is destroyed again. E_NOINTERFACE when CreateObject gives null. */
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID iid, void **out) override;
    /* TRUE increments ServerLockCount; FALSE decrements it and, when it reaches 0 with no live object,
       calls QuitIfIdle on the current module. Always S_OK. */
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

    /* The IClassFactory part; adds no reference. */
    IClassFactory *Factory() { return this; }
};

#endif /* __cplusplus && !CINTERFACE */

#endif
