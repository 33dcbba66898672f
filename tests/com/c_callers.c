/* Callers of GetClassObject and CreateObjectInstance written in C99, as a C client writes them: the
   identifiers passed by address, the interfaces used through their tables of function pointers. Every
   reference obtained is released before returning. */
#include "orvane/com.h"

/* Garbage in the out pointer, to see that a failing call clears it. */
static void *const kStale = (void *)0x5a5a5a5a;

/* GetClassObject into a stale out pointer. *cleared: 1 when *out was null after a failure (or set after
   a success). */
HRESULT c_get_class_object(const CLSID *clsid, DWORD context, const IID *iid, int *cleared) {
    void *out = kStale;
    HRESULT hr = GetClassObject(clsid, context, iid, &out);
    *cleared = SUCCEEDED(hr) ? (out != NULL && out != kStale) : out == NULL;
    if (SUCCEEDED(hr) && out) ((IUnknown *)out)->lpVtbl->Release((IUnknown *)out);
    return hr;
}

/* The class factory through GetClassObject, then an object of iid through its CreateInstance.
   *create: CreateInstance's HRESULT (E_UNEXPECTED when no factory came back). */
HRESULT c_create_through_factory(const CLSID *clsid, DWORD context, const IID *iid, HRESULT *create) {
    IClassFactory *factory = NULL;
    IUnknown *object = NULL;
    HRESULT hr = GetClassObject(clsid, context, &IID_IClassFactory, (void **)&factory);
    *create = E_UNEXPECTED;
    if (!factory) return hr;
    *create = factory->lpVtbl->CreateInstance(factory, NULL, iid, (void **)&object);
    factory->lpVtbl->Release(factory);
    if (object) object->lpVtbl->Release(object);
    return hr;
}

/* CreateObjectInstance into a stale out pointer, then QueryInterface of the new object for `second`.
   *cleared as in c_get_class_object; *query: the QueryInterface's HRESULT (E_UNEXPECTED when no object
   came back). With out_pointer_given 0 the out pointer itself is null. */
HRESULT c_create_object_instance(const CLSID *clsid, IUnknown *outer, DWORD context, const IID *iid,
                                 const IID *second, int out_pointer_given, int *cleared, HRESULT *query) {
    void *out = kStale;
    IUnknown *object;
    IUnknown *other = NULL;
    HRESULT hr = CreateObjectInstance(clsid, outer, context, iid, out_pointer_given ? &out : NULL);
    *query = E_UNEXPECTED;
    if (!out_pointer_given) {
        *cleared = 1;
        return hr;
    }
    *cleared = SUCCEEDED(hr) ? (out != NULL && out != kStale) : out == NULL;
    if (FAILED(hr) || !out || out == kStale) return hr;
    object = (IUnknown *)out;
    *query = object->lpVtbl->QueryInterface(object, second, (void **)&other);
    if (other) other->lpVtbl->Release(other);
    object->lpVtbl->Release(object);
    return hr;
}
