/*
 * Writes and removes the registry entries by which COM finds the test server, and looks up the
 * module path to put in them. Registering creates the class key first and the server key below it;
 * unregistering goes the other way round. Server keys of the DLL and the program can share a class
 * key, so that key goes only when it has no subkey left.
 */
#include "testserver/registration.h"

#include "testserver/recorder.h"

#include <olectl.h>

namespace ovtest {

namespace {

const char kClassName[] = "Orvane test server";

LONG writeValue(const std::string &path, const char *name, const std::string &value) {
    HKEY key;
    LONG rc = RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    // REG_SZ data is stored with its terminator, hence the size plus one.
    rc = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                        static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
    return rc;
}

std::string classKey(REFCLSID clsid) { return "CLSID\\" + GuidText(&clsid); }

}  // namespace

HRESULT RegisterServerClass(REFCLSID clsid, const char *serverKey, const std::string &command, const char *threadingModel) {
    const std::string key = classKey(clsid);
    const std::string server = key + "\\" + serverKey;
    if (writeValue(key, nullptr, kClassName) != ERROR_SUCCESS ||
        writeValue(server, nullptr, command) != ERROR_SUCCESS ||
        (threadingModel && writeValue(server, "ThreadingModel", threadingModel) != ERROR_SUCCESS))
        return SELFREG_E_CLASS;
    return S_OK;
}

HRESULT UnregisterServerClass(REFCLSID clsid, const char *serverKey) {
    const std::string key = classKey(clsid);
    LONG rc = RegDeleteKeyA(HKEY_CLASSES_ROOT, (key + "\\" + serverKey).c_str());
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return SELFREG_E_CLASS;
    HKEY open;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &open) != ERROR_SUCCESS) return S_OK;
    DWORD subkeys = 0;
    // With InprocServer32 still there after LocalServer32 was deleted, subkeys is 1 and the class
    // key stays.
    const bool empty = RegQueryInfoKeyA(open, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS &&
                       subkeys == 0;
    RegCloseKey(open);
    if (empty) {
        rc = RegDeleteKeyA(HKEY_CLASSES_ROOT, key.c_str());
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return SELFREG_E_CLASS;
    }
    return S_OK;
}

std::string ModulePath(HMODULE module) {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    // A path too long for the buffer comes back cut off with a length of MAX_PATH, so it is
    // rejected.
    if (length == 0 || length >= MAX_PATH) return std::string();
    return std::string(path, length);
}

}  // namespace ovtest
