// The in-process test server: DLL exports, self-registration, and the programming interface and the
// record for tests in the same process (testserver/control.h).
#include "testserver/answers.h"
#include "testserver/factory.h"
#include "testserver/recorder.h"
#include "testserver/server_object.h"
#include "testserver/task_memory.h"

#include <windows.h>
#include <olectl.h>

#include <cstring>
#include <string>

namespace {

HMODULE ThisModule = nullptr;

LONG writeKey(const std::string &path, const char *name, const std::string &value) {
    HKEY key;
    LONG rc = RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    rc = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                        static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
    return rc;
}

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
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(ThisModule, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return E_FAIL;
    for (const CLSID *c : ovtest::kServedClasses) {
        const std::string key = "CLSID\\" + ovtest::GuidText(c);
        if (writeKey(key, nullptr, "Orvane test server") != ERROR_SUCCESS ||
            writeKey(key + "\\InprocServer32", nullptr, path) != ERROR_SUCCESS ||
            writeKey(key + "\\InprocServer32", "ThreadingModel", "Apartment") != ERROR_SUCCESS)
            return SELFREG_E_CLASS;
    }
    return S_OK;
}

HRESULT STDAPICALLTYPE DllUnregisterServer(void) {
    HRESULT result = S_OK;
    for (const CLSID *c : ovtest::kServedClasses) {
        const std::string key = "CLSID\\" + ovtest::GuidText(c);
        RegDeleteKeyA(HKEY_CLASSES_ROOT, (key + "\\InprocServer32").c_str());
        LONG rc = RegDeleteKeyA(HKEY_CLASSES_ROOT, key.c_str());
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) result = SELFREG_E_CLASS;
    }
    return result;
}

// The record, for tests that load the server in their own process.
int WINAPI OvTestRecordCount(void) { return static_cast<int>(ovtest::Recorder::instance().events().size()); }

// Copies event index into buffer (capacity size); returns its length, or -1 when there is no such event.
int WINAPI OvTestRecordEvent(int index, char *buffer, int size) {
    const auto &events = ovtest::Recorder::instance().events();
    if (index < 0 || index >= static_cast<int>(events.size()) || !buffer || size <= 0) return -1;
    const std::string &e = events[static_cast<size_t>(index)];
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

int WINAPI OvTestCallCount(void) { return static_cast<int>(ovtest::Recorder::instance().calls().size()); }

int WINAPI OvTestGetCall(int index, OvTestCall *call) {
    const auto &calls = ovtest::Recorder::instance().calls();
    if (index < 0 || index >= static_cast<int>(calls.size()) || !call) return -1;
    *call = calls[static_cast<size_t>(index)];
    return 0;
}

void WINAPI OvTestSetRecording(int on) { ovtest::SetRecording(on != 0); }

void WINAPI OvTestGetTaskMemory(OvTestTaskMemory *counts) {
    if (counts) *counts = ovtest::TaskMemoryCounts();
}

void WINAPI OvTestResetTaskMemory(void) { ovtest::ResetTaskMemory(); }

int WINAPI OvTestIsServerBlock(const void *block) { return ovtest::IsServerBlock(block) ? 1 : 0; }

}
