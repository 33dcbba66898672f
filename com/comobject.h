// Reference-counted COM objects: the plain ComObject and the aggregatable, module-counted
// AggregatableObject. The class table of each object starts with IUnknown's three slots, so a pointer
// to the object is its IUnknown identity. Interfaces that COM sees are separate parts of the object
// (further bases or members) whose QueryInterface, AddRef and Release forward to the object's own.
#ifndef OV_COM_COMOBJECT_H
#define OV_COM_COMOBJECT_H

#include <windows.h>
#include <unknwn.h>

// A plain reference-counted object. Derived classes answer their interfaces in InternalQueryInterface
// and may veto destruction in CanDestroy.
class ComObject : public IUnknown {
public:
    ComObject() = default;
    ComObject(const ComObject &) = delete;
    ComObject &operator=(const ComObject &) = delete;

    // Slots 1-3: the object's own IUnknown.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // Slot 4: stores an AddRef'ed pointer in *out for a known interface, else leaves *out alone.
    // IID_IUnknown yields the object itself.
    virtual void InternalQueryInterface(REFIID iid, void **out);
    // Slot 5: FinalRelease destroys the object only when this answers true.
    virtual bool CanDestroy();
    // Slot 6.
    virtual ~ComObject();

    LONG RefCount() const { return refCount_; }

protected:
    // Called when the count has just fallen to 0: guards the count with +100 while CanDestroy and the
    // destructor run, destroys the object if CanDestroy agrees, else restores the count. Returns 0.
    ULONG FinalRelease();

    LONG refCount_ = 1;
};

// A COM-aggregatable object that counts itself in LiveObjectCount. When aggregated, the controlling
// unknown is the outer object; otherwise it is this object's own non-delegating unknown.
class AggregatableObject : public ComObject {
public:
    AggregatableObject();
    ~AggregatableObject() override;

    // The delegating unknown.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    // Slot 7: the outer reference count has fallen to 0. Does nothing by default.
    virtual void OnOuterReleased();

    // Makes `outer` the controlling unknown (null: not aggregated) and returns the non-delegating
    // unknown in *inner. No reference is added: the caller's reference on this object becomes it.
    void AttachToOuter(IUnknown *outer, IUnknown **inner);
    // Aggregates `object` into this one, attached to this object's controlling unknown.
    void Aggregate(AggregatableObject *object, IUnknown **inner);
    // Aggregates `object` into this one, attached to this object itself (its delegating unknown).
    void AggregateToSelf(AggregatableObject *object, IUnknown **inner);

    IUnknown *NonDelegatingUnknown() { return &inner_; }
    IUnknown *ControllingUnknown() const { return outer_; }
    bool IsAggregated() const { return outer_ != &inner_; }
    LONG OuterRefCount() const { return outerRefs_; }

private:
    // The non-delegating unknown: what an aggregating outer object holds.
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

// Holds one COM reference and releases it when it goes; the count is never touched otherwise.
template <class T>
class ComRef {
public:
    ComRef() = default;
    explicit ComRef(T *adopted) : p_(adopted) {}
    ComRef(const ComRef &) = delete;
    ComRef &operator=(const ComRef &) = delete;
    ComRef(ComRef &&other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    ComRef &operator=(ComRef &&other) noexcept {
        if (this != &other) {
            reset();
            p_ = other.p_;
            other.p_ = nullptr;
        }
        return *this;
    }
    ~ComRef() { reset(); }

    void reset() {
        T *p = p_;
        p_ = nullptr;
        if (p) p->Release();
    }
    T *detach() {
        T *p = p_;
        p_ = nullptr;
        return p;
    }
    T *get() const { return p_; }
    T *operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // The address to pass as an out pointer; releases the current reference first.
    T **put() {
        reset();
        return &p_;
    }
    void **put_void() { return reinterpret_cast<void **>(put()); }

private:
    T *p_ = nullptr;
};

#endif
