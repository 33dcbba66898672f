// The interface header: fixed identifiers, and the C and C++ forms agree on the slots.
#include "orvane/server.h"
#include "session/session.h"
#include "support/test_server_registration.h"

#include <gtest/gtest.h>

#include <string>

extern "C" {
// Declared by hand because the definitions sit in a C source file. The extern "C" linkage must
// match theirs, and since C symbols carry no parameter types, the linker would not notice a
// signature changed on one side only.
HRESULT c_register_client(IApiServer *server, IUnknown *sink, struct PropVals *info);
HRESULT c_query(IApiServer *server, REFIID iid, void **out);
ULONG c_add_ref(IApiServer *server);
ULONG c_release(IApiServer *server);
}

namespace {

TEST(ServerInterfaces, FixedIdentifiers) {
    struct Case {
        const GUID *id;
        const char *text;
    };
    const Case cases[] = {
        {&DEFAULT_CLSID, "{4C77CB3D-07E2-4DC8-BC1B-4CF06794F086}"},
        {&IID_IApiServer, "{6DE3D972-6583-46EB-B092-38BAC214B24F}"},
        {&IID_IApiServer2, "{7C82CD70-385A-492A-9837-9F8FD293969C}"},
        {&IID_IApiServer3, "{8AE59AFB-5CC0-42CD-9B9E-5CC06E78F4D0}"},
        {&IID_IApiServerExt1, "{50453A70-25E9-4208-9DAC-C08220CE4318}"},
        {&IID_IApiServerExt2, "{B78EECD0-4166-4C40-BF1B-9C56ACE27341}"},
        {&IID_IApiServerExt3, "{C2019892-3525-4878-B136-D9C5A59BA0DA}"},
        {&IID_IApiClientSink, "{32A04408-3473-4C0F-AC6B-35E55A460CED}"},
        {&CLSID_OvTestServer, "{2698C9DA-E331-4B33-9790-B64901FB68BF}"},
        {&CLSID_OvTestServerLocal, "{C51A1195-4030-44B7-B223-6F0626514BEA}"},
        {&CLSID_OvServerProxyStub, "{83DCE776-C453-4444-B614-689325868BAC}"},
    };
    // Compares the text form, so a mismatch prints as a readable identifier instead of raw bytes.
    for (const Case &c : cases) EXPECT_EQ(GuidText(*c.id), c.text);
    EXPECT_EQ(API_VERSION, 0x6000000);
}

TEST(ServerInterfaces, CallsFromCReachTheSameSlots) {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    ASSERT_TRUE(TestServerDll::get().registered());
    IApiServer *server = ConnectServer(nullptr, &CLSID_OvTestServer);
    ASSERT_NE(server, nullptr);
    // Drops whatever connecting recorded, so that the two events checked below come from the C
    // calls alone.
    TestServerDll::get().clear();

    // The pointer from ConnectServer carries one reference, so this AddRef gives 2. The query
    // below takes a third, which is given back at once, and c_release then leaves 1 for the final
    // Release.
    EXPECT_EQ(c_add_ref(server), 2u);
    void *second = nullptr;
    EXPECT_EQ(c_query(server, IID_IApiServer2, &second), S_OK);
    ASSERT_NE(second, nullptr);
    static_cast<IUnknown *>(second)->Release();
    EXPECT_EQ(c_register_client(server, nullptr, nullptr), S_OK);
    EXPECT_EQ(c_release(server), 1u);

    const auto events = TestServerDll::get().events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], "QueryInterface IApiServer2");
    // Slots count from 0 and IUnknown fills 0 to 2, so RegisterClient, the first method after
    // them, is recorded as slot 3.
    EXPECT_EQ(events[1], "IApiServer.3 sink=null version=0x6000000 info=null");
    server->Release();
    EXPECT_EQ(TestServerDll::get().liveObjects(), 0);
    CoUninitialize();
}

}  // namespace
