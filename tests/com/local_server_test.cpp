// A class served by another process that runs the module object: activation through COM, and the
// server's quit when the client lets go of the last object.
#include "com_test_support.h"
#include "local_server_ids.h"

#include <gtest/gtest.h>

#include <ole2.h>

#include <string>

namespace {

// Registers the local server under HKEY_CLASSES_ROOT for the test's lifetime.
class LocalServerRegistration {
public:
    LocalServerRegistration() {
        char path[MAX_PATH];
        DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
        std::string exe(path, n);
        exe = exe.substr(0, exe.find_last_of("\\/") + 1) + "com_local_server.exe";
        HKEY key = nullptr;
        std::string sub = std::string(kLocalServerClassKey) + "\\LocalServer32";
        ok_ = RegCreateKeyExA(HKEY_CLASSES_ROOT, sub.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) ==
                  ERROR_SUCCESS &&
              RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(exe.c_str()),
                             static_cast<DWORD>(exe.size() + 1)) == ERROR_SUCCESS;
        if (key) RegCloseKey(key);
    }
    ~LocalServerRegistration() { RegDeleteTreeA(HKEY_CLASSES_ROOT, kLocalServerClassKey); }
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

TEST(LocalServer, QuitsWhenItsLastObjectIsReleased) {
    OleHostModule module;
    ASSERT_TRUE(module.OleInitialized());
    LocalServerRegistration registration;
    ASSERT_TRUE(registration.ok());
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, kLocalServerDoneEvent);
    ASSERT_NE(done, nullptr);

    ComRef<IUnknown> first, second;
    ASSERT_EQ(CreateObjectInstance(kLocalServerClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, first.put_void()),
              S_OK);
    ASSERT_EQ(CoCreateInstance(kLocalServerClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, second.put_void()),
              S_OK);
    EXPECT_NE(first.get(), second.get());  // two objects of the one running server
    // An object the server does not offer over the wire.
    void *p = reinterpret_cast<void *>(1);
    EXPECT_TRUE(FAILED(first->QueryInterface(IID_IStream, &p)));
    EXPECT_EQ(p, nullptr);

    first.reset();
    EXPECT_EQ(WaitForSingleObject(done, 300), DWORD{WAIT_TIMEOUT});  // one object is still alive
    second.reset();
    EXPECT_EQ(WaitForSingleObject(done, 30000), DWORD{WAIT_OBJECT_0});
    CloseHandle(done);
}

}  // namespace
