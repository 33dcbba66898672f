// The in-process test server as tests see it: registered under HKEY_CLASSES_ROOT of the test prefix by
// its own DllRegisterServer on first use, and its record read through its exports. Every test program
// that talks to the test server, in this process or through a child, registers it through this one
// helper (the including target defines OV_TESTSRV_PATH, the DLL's build-tree path).
#ifndef OV_TESTS_TEST_SERVER_REGISTRATION_H
#define OV_TESTS_TEST_SERVER_REGISTRATION_H

#include <windows.h>
#include <objbase.h>

#include <string>
#include <vector>

// A build-tree path as Windows programs under Wine see it (the Unix root is drive Z:).
inline std::string WindowsPath(const std::string &unix_path) {
    std::string path = "Z:" + unix_path;
    for (char &c : path)
        if (c == '/') c = '\\';
    return path;
}

// Braced upper-case text of a GUID, as COM and the test server's record write it.
inline std::string GuidText(const GUID &guid) {
    wchar_t wide[64];
    if (!StringFromGUID2(guid, wide, 64)) return std::string();
    char text[64];
    if (!WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr)) return std::string();
    return text;
}

class TestServerDll {
public:
    // Loads and registers the test server DLL once per process.
    static TestServerDll &get() {
        static TestServerDll dll;
        return dll;
    }

    bool registered() const { return registered_; }
    const std::string &path() const { return path_; }

    std::vector<std::string> events() const {
        std::vector<std::string> out;
        if (!count_) return out;
        const int n = count_();
        for (int i = 0; i < n; ++i) {
            char buffer[512];
            if (event_(i, buffer, sizeof buffer) >= 0) out.emplace_back(buffer);
        }
        return out;
    }
    void clear() const {
        if (clear_) clear_();
    }
    int liveObjects() const { return live_ ? live_() : -1; }
    // An export of the DLL, or null.
    void *proc(const char *name) const {
        return module_ ? reinterpret_cast<void *>(GetProcAddress(module_, name)) : nullptr;
    }

private:
    TestServerDll() : path_(WindowsPath(OV_TESTSRV_PATH)) {
        module_ = LoadLibraryA(path_.c_str());
        if (!module_) return;
        count_ = reinterpret_cast<CountFn>(proc("OvTestRecordCount"));
        event_ = reinterpret_cast<EventFn>(proc("OvTestRecordEvent"));
        clear_ = reinterpret_cast<ClearFn>(proc("OvTestRecordClear"));
        live_ = reinterpret_cast<CountFn>(proc("OvTestLiveObjects"));
        auto reg = reinterpret_cast<HRESULT(STDAPICALLTYPE *)(void)>(proc("DllRegisterServer"));
        registered_ = reg && SUCCEEDED(reg()) && count_ && event_ && clear_ && live_;
    }
    typedef int(WINAPI *CountFn)(void);
    typedef int(WINAPI *EventFn)(int, char *, int);
    typedef void(WINAPI *ClearFn)(void);

    std::string path_;
    HMODULE module_ = nullptr;
    bool registered_ = false;
    CountFn count_ = nullptr;
    EventFn event_ = nullptr;
    ClearFn clear_ = nullptr;
    CountFn live_ = nullptr;
};

#endif
