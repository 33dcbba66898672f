// The module object, the class-object registry and the quit-when-idle rule.
#include "orvane/com.h"

#include "com/comcalls.h"

#include <ole2.h>

#include <cstring>

// Counts living AggregatableObjects, through their constructor and destructor. Together with
// ServerLockCount, changed by LockServer, it decides idleness: both must be 0.
LONG LiveObjectCount = 0;
LONG ServerLockCount = 0;

ComModuleCalls ComCalls = {CoRegisterClassObject, CoGetClassObject, OleUninitialize};

namespace {

// The module constructed last; constructing another replaces it.
ComModule *g_current = nullptr;
ClassObjectEntry *g_registry = nullptr;  // newest first

bool sameClass(const CLSID &a, const CLSID &b) { return std::memcmp(&a, &b, sizeof(CLSID)) == 0; }

}  // namespace

// ---- ComModule ------------------------------------------------------------------------------------

ComModule::ComModule() { g_current = this; }

ComModule::~ComModule() {
    // A module that has since been replaced must not clear its successor.
    if (g_current == this) g_current = nullptr;
}

bool ComModule::CanQuit() { return LiveObjectCount == 0 && ServerLockCount == 0; }

// Keeps at most one entry per class: an existing one is revoked and removed first. A null object
// therefore just unregisters the class.
HRESULT ComModule::RegisterClassObject(REFCLSID clsid, ClassObject *object) {
    // Walks the links rather than the entries, so removing the head and removing a middle entry
    // are the same assignment.
    for (ClassObjectEntry **link = &g_registry; *link; link = &(*link)->next) {
        ClassObjectEntry *e = *link;
        if (!sameClass(e->clsid, clsid)) continue;
        CoRevokeClassObject(e->cookie);
        *link = e->next;
        delete e;
        break;
    }
    if (!object) return S_OK;

    auto *entry = new ClassObjectEntry{g_registry, clsid, 0, object};
    // Linked before COM is called, so FindClassObject can serve the class within this process even
    // if COM refuses it.
    g_registry = entry;

    IUnknown *identity = object;
    DWORD context = object->ClassContext();
    HRESULT hr = ComCalls.registerClassObject(clsid, identity, context, object->RegistrationFlags(), &entry->cookie);
    // Retries only when another context bit remains once the remote one is removed.
    if (hr == E_INVALIDARG && (context & CLSCTX_REMOTE_SERVER) && (context & ~DWORD{CLSCTX_REMOTE_SERVER})) {
        hr = ComCalls.registerClassObject(clsid, identity, context & ~DWORD{CLSCTX_REMOTE_SERVER},
                                   object->RegistrationFlags(), &entry->cookie);
    }
    return hr;  // the entry stays even when registration failed
}

ClassObject *ComModule::FindClassObject(REFCLSID clsid) {
    for (ClassObjectEntry *e = g_registry; e; e = e->next) {
        if (sameClass(e->clsid, clsid)) return e->object;
    }
    return nullptr;
}

// The base module ignores the request; OleHostModule overrides it to end its message loop.
void ComModule::PostQuit() {}

ComModule *ComModule::Current() { return g_current; }

const ClassObjectEntry *ComModule::Registry() { return g_registry; }

void QuitIfIdle(ComModule *module) {
    // Callers pass Current() unchecked, so null is accepted here. The counts they tested are only
    // a first filter; CanQuit decides.
    if (module && module->CanQuit()) module->PostQuit();
}

// ---- OleHostModule --------------------------------------------------------------------------------

OleHostModule::OleHostModule() { oleInitialized_ = OleInitialize(nullptr) >= 0; }

OleHostModule::~OleHostModule() {
    // Only a successful OleInitialize is balanced. S_FALSE, meaning already initialized, passes
    // the >= 0 test and needs its own uninitialize too. The flush must come first, while OLE is
    // still running.
    if (oleInitialized_) {
        OleFlushClipboard();  // data a client placed on the clipboard outlives the program
        ComCalls.oleUninitialize();
    }
}

// Posts WM_QUIT to the calling thread's queue, so it ends RunMessageLoop only when called on the
// thread that runs the loop.
void OleHostModule::PostQuit() { PostQuitMessage(0); }

bool OleHostModule::RunMessageLoop() {
    MSG msg;
    // GetMessageA gives 0 for WM_QUIT and -1 on error; testing for > 0 ends the loop on both,
    // where a plain truth test would keep dispatching after an error.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return true;
}
