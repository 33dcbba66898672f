// The in-process test server: DLL exports, self-registration, and the programming interface and the
// record for tests in the same process (testserver/control.h).
#include "testserver/answers.h"
#include "testserver/factory.h"
#include "testserver/recorder.h"
#include "testserver/registration.h"
#include "testserver/server_object.h"
#include "testserver/task_memory.h"

#include <windows.h>
#include <olectl.h>

#include <cstring>
#include <string>

namespace {

HMODULE ThisModule = nullptr;

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) ThisModule = instance;
    return TRUE;
}

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void **object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    ovtest::Recorder::instance().record("DllGetClassObject " + ovtest::GuidText(&clsid));
    if (!ovtest::IsServed(clsid)) return CLASS_E_CLASSNOTAVAILABLE;
    IClassFactory *factory = ovtest::NewFactory();
    if (!factory) return E_OUTOFMEMORY;
    HRESULT hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
}

HRESULT STDAPICALLTYPE DllCanUnloadNow(void) {
    // A class object still held keeps the code it runs loaded, as a server object or a lock does.
    return ovtest::LiveObjects == 0 && ovtest::LiveFactories == 0 && ovtest::ServerLocks == 0 ? S_OK
                                                                                             : S_FALSE;
}

// Registers every served class under HKEY_CLASSES_ROOT with this DLL's full path.
HRESULT STDAPICALLTYPE DllRegisterServer(void) {
    const std::string path = ovtest::ModulePath(ThisModule);
    if (path.empty()) return E_FAIL;
    for (const CLSID *c : ovtest::kServedClasses) {
        const HRESULT hr = ovtest::RegisterServerClass(*c, "InprocServer32", path, "Apartment");
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT STDAPICALLTYPE DllUnregisterServer(void) {
    HRESULT result = S_OK;
    for (const CLSID *c : ovtest::kServedClasses)
        if (FAILED(ovtest::UnregisterServerClass(*c, "InprocServer32"))) result = SELFREG_E_CLASS;
    return result;
}

// The record, for tests that load the server in their own process: the events kept (control.h).
int WINAPI OvTestRecordCount(void) { return static_cast<int>(ovtest::Recorder::instance().eventCount()); }

// Copies event index (0: the oldest kept) into buffer (capacity size); returns its length, or -1 when
// there is no such event.
int WINAPI OvTestRecordEvent(int index, char *buffer, int size) {
    const ovtest::Recorder &r = ovtest::Recorder::instance();
    if (index < 0 || index >= static_cast<int>(r.eventCount()) || !buffer || size <= 0) return -1;
    const std::string e = r.event(static_cast<size_t>(index));
    size_t n = e.size() < static_cast<size_t>(size - 1) ? e.size() : static_cast<size_t>(size - 1);
    std::memcpy(buffer, e.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(e.size());
}

void WINAPI OvTestRecordClear(void) { ovtest::Recorder::instance().clear(); }

int WINAPI OvTestLiveObjects(void) { return static_cast<int>(ovtest::LiveObjects); }

// The programming interface (testserver/control.h).
int WINAPI OvTestSetAnswer(const OvTestAnswer *answer) { return answer ? ovtest::InstallAnswer(*answer) : -1; }

void WINAPI OvTestResetAnswers(void) { ovtest::ResetAnswers(); }

void WINAPI OvTestSetOffered(int mask) { ovtest::OfferedOverride = mask < 0 ? -1 : mask; }

int WINAPI OvTestCallCount(void) { return static_cast<int>(ovtest::Recorder::instance().callCount()); }

int WINAPI OvTestGetCall(int index, OvTestCall *call) {
    const ovtest::Recorder &r = ovtest::Recorder::instance();
    if (index < 0 || index >= static_cast<int>(r.callCount()) || !call) return -1;
    *call = r.call(static_cast<size_t>(index));
    return 0;
}

void WINAPI OvTestSetRecording(int on) { ovtest::SetRecording(on != 0); }

void WINAPI OvTestGetTaskMemory(OvTestTaskMemory *counts) {
    if (counts) *counts = ovtest::TaskMemoryCounts();
}

void WINAPI OvTestResetTaskMemory(void) { ovtest::ResetTaskMemory(); }

int WINAPI OvTestIsServerBlock(const void *block) { return ovtest::IsServerBlock(block) ? 1 : 0; }

}
