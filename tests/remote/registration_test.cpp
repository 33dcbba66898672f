// What the proxy/stub DLL and the local server write under HKEY_CLASSES_ROOT when they register, and
// remove when they unregister.
#include "remote_server.h"

#include "orvane/server.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Text(const GUID &guid) {
    wchar_t wide[64];
    char text[64];
    if (!StringFromGUID2(guid, wide, 64) || !WideCharToMultiByte(CP_ACP, 0, wide, -1, text, sizeof text, nullptr, nullptr))
        return std::string();
    return text;
}

// The value `name` (null: the default) of the key, or "<none>".
std::string Value(const std::string &key, const char *name = nullptr) {
    char data[1024];
    DWORD size = sizeof data, type = 0;
    HKEY k;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return "<none>";
    const LONG rc = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE *>(data), &size);
    RegCloseKey(k);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return "<none>";
    return std::string(data, size && data[size - 1] == '\0' ? size - 1 : size);
}

HRESULT CallExport(const char *name) {
    HMODULE dll = LoadLibraryA(WinPath(OVPROXY_PATH).c_str());
    auto fn = dll ? reinterpret_cast<HRESULT(STDAPICALLTYPE *)(void)>(reinterpret_cast<void *>(GetProcAddress(dll, name)))
                  : nullptr;
    return fn ? fn() : E_FAIL;
}

const IID *const kSessionInterfaces[] = {&IID_IApiServer,     &IID_IApiServer2,     &IID_IApiServer3,
                                         &IID_IApiServerExt1, &IID_IApiServerExt2, &IID_IApiServerExt3,
                                         &IID_IApiClientSink};

// Every interface of a session names the proxy/stub factory, which is the DLL, usable from any apartment.
TEST(Registration, TheProxyDllRegistersEveryInterface) {
    ASSERT_TRUE(ProxyDllRegistered());
    const std::string factory = Text(CLSID_OvServerProxyStub);
    for (const IID *iid : kSessionInterfaces)
        EXPECT_EQ(Value("Interface\\" + Text(*iid) + "\\ProxyStubClsid32"), factory) << Text(*iid);
    EXPECT_EQ(Value("Interface\\" + Text(IID_IApiServer)), "IApiServer");
    const std::string server = "CLSID\\" + factory + "\\InprocServer32";
    EXPECT_EQ(Value(server), WinPath(OVPROXY_PATH));
    EXPECT_EQ(Value(server, "ThreadingModel"), "Both");
    // Registering again changes nothing. (Unregistering is left out: test programs that run at the same
    // time share the registration.)
    ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
    EXPECT_EQ(Value("Interface\\" + Text(IID_IApiClientSink) + "\\ProxyStubClsid32"), factory);
}

// /RegServer writes the command COM runs (the quoted path, and /Class for a class of its own);
// /UnregServer removes it; anything else is refused.
TEST(Registration, TheLocalServerRegistersItself) {
    const std::string exe = WinPath(OVTESTSRV_EXE_PATH);
    GUID other;
    ASSERT_EQ(CoCreateGuid(&other), S_OK);
    const std::string key = "CLSID\\" + Text(other) + "\\LocalServer32";
    ASSERT_EQ(RunProgram(exe, "/Class " + Text(other) + " /RegServer"), 0u);
    EXPECT_EQ(Value(key), "\"" + exe + "\" /Class " + Text(other));
    EXPECT_EQ(Value("CLSID\\" + Text(other)), "Orvane test server");
    ASSERT_EQ(RunProgram(exe, "-class " + Text(other) + " -unregserver"), 0u);  // switches ignore case
    EXPECT_EQ(Value(key), "<none>");
    EXPECT_EQ(Value("CLSID\\" + Text(other)), "<none>");
    EXPECT_EQ(RunProgram(exe, "/Frobnicate"), 2u);
    EXPECT_EQ(RunProgram(exe, "/Class nonsense /RegServer"), 2u);

    // The program's own class, registered the same way, is the one that runs.
    EXPECT_EQ(Value("CLSID\\" + Server().clsidText() + "\\LocalServer32"),
              "\"" + exe + "\" /Class " + Server().clsidText());
}

}  // namespace
