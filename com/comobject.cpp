// Reference counting, destruction and aggregation of the COM object base classes.
#include "orvane/com.h"

// ---- ComObject ------------------------------------------------------------------------------------

HRESULT STDMETHODCALLTYPE ComObject::QueryInterface(REFIID iid, void **out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // InternalQueryInterface returns no status. Overrides report success by storing a pointer with
    // a reference added, which is why *out is cleared first.
    InternalQueryInterface(iid, out);
    return *out ? S_OK : E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE ComObject::AddRef() { return static_cast<ULONG>(++refCount_); }

// The count reaching 0 hands over to FinalRelease, which may delete the object, so no member is
// touched afterwards.
ULONG STDMETHODCALLTYPE ComObject::Release() {
    LONG count = --refCount_;
    if (count != 0) return static_cast<ULONG>(count);
    return FinalRelease();
}

void ComObject::InternalQueryInterface(REFIID iid, void **out) {
    if (IsEqualIID(iid, IID_IUnknown)) {
        AddRef();
        *out = static_cast<IUnknown *>(this);
    }
}

bool ComObject::CanDestroy() { return true; }

ComObject::~ComObject() = default;

ULONG ComObject::FinalRelease() {
    // References taken and dropped while CanDestroy or the destructor runs must not reach 0 again.
    refCount_ += 100;
    if (CanDestroy()) {
        delete this;
    } else {
        // Subtracting, rather than storing 0, keeps references taken during CanDestroy: one left
        // over gives 101 - 100 = 1, and its later Release tries destruction again.
        refCount_ -= 100;
    }
    return 0;
}

// ---- AggregatableObject ---------------------------------------------------------------------------

AggregatableObject::AggregatableObject() : inner_(this), outer_(&inner_) { ++LiveObjectCount; }

AggregatableObject::~AggregatableObject() {
    // Runs after the derived destructors, so the module is asked to quit only once their cleanup
    // is done.
    if (--LiveObjectCount == 0 && ServerLockCount == 0) QuitIfIdle(ComModule::Current());
}

HRESULT STDMETHODCALLTYPE AggregatableObject::QueryInterface(REFIID iid, void **out) {
    if (!IsAggregated()) return ComObject::QueryInterface(iid, out);
    return outer_->QueryInterface(iid, out);
}

// While aggregated, a reference is counted three times: in refCount_, which keeps this object
// alive, in outerRefs_, which records how many went through the outer, and in the outer itself.
// Release must undo all three.
ULONG STDMETHODCALLTYPE AggregatableObject::AddRef() {
    ++refCount_;
    if (!IsAggregated()) return static_cast<ULONG>(refCount_);
    ++outerRefs_;
    return outer_->AddRef();
}

ULONG STDMETHODCALLTYPE AggregatableObject::Release() {
    if (!IsAggregated()) return ComObject::Release();
    IUnknown *outer = outer_;  // this object may be gone before the outer is released
    // The hook runs before refCount_ drops, so the object still exists while the hook works.
    if (--outerRefs_ == 0) OnOuterReleased();
    if (--refCount_ == 0) FinalRelease();
    return outer->Release();
}

void AggregatableObject::OnOuterReleased() {}

// Redirects the delegating IUnknown to `outer`; null makes the object stand alone again. The inner
// unknown is handed out without AddRef, so its holder takes over an existing reference.
void AggregatableObject::AttachToOuter(IUnknown *outer, IUnknown **inner) {
    outer_ = outer ? outer : &inner_;
    if (inner) *inner = &inner_;
}

void AggregatableObject::Aggregate(AggregatableObject *object, IUnknown **inner) {
    // Passes on this object's own outer, so nested parts all answer to the same outermost object.
    // When this object stands alone, that outer is its inner unknown.
    object->AttachToOuter(outer_, inner);
}

void AggregatableObject::AggregateToSelf(AggregatableObject *object, IUnknown **inner) {
    // Here the part delegates to this object's ordinary IUnknown, so its references pass through
    // this object's AddRef and Release.
    object->AttachToOuter(static_cast<IUnknown *>(this), inner);
}

HRESULT STDMETHODCALLTYPE AggregatableObject::Inner::QueryInterface(REFIID iid, void **out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Asks the owner directly. Going through the owner's QueryInterface would send an aggregated
    // call back to the outer, which may be the one asking.
    owner->InternalQueryInterface(iid, out);
    return *out ? S_OK : E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE AggregatableObject::Inner::AddRef() {
    ++owner->refCount_;
    // Reports only references held on the inner unknown: with refCount_ 3 and outerRefs_ 1 the
    // answer is 2.
    return static_cast<ULONG>(owner->refCount_ - owner->outerRefs_);
}

ULONG STDMETHODCALLTYPE AggregatableObject::Inner::Release() {
    // The inner unknown is a member of its owner and dies with it, so the owner's address is taken
    // first.
    AggregatableObject *o = owner;
    if (--o->refCount_ == 0) return o->FinalRelease();
    return static_cast<ULONG>(o->refCount_ - o->outerRefs_);
}
