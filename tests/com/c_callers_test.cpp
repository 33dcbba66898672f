// GetClassObject and CreateObjectInstance called from C (c_callers.c) against the in-process test
// server: results, cleared out pointers, and every reference released again.
#include "orvane/com.h"
#include "orvane/server.h"
#include "support/test_server_registration.h"

#include <gtest/gtest.h>

#include <string>

extern "C" {
HRESULT c_get_class_object(const CLSID *clsid, DWORD context, const IID *iid, int *cleared);
HRESULT c_create_through_factory(const CLSID *clsid, DWORD context, const IID *iid, HRESULT *create);
HRESULT c_create_object_instance(const CLSID *clsid, IUnknown *outer, DWORD context, const IID *iid,
                                 const IID *second, int out_pointer_given, int *cleared, HRESULT *query);
}

namespace {

// {D1B0E6F2-3A47-4C58-9E61-7F8091A2B3C4}: a class nobody registers.
constexpr CLSID kUnknownClass = {0xd1b0e6f2, 0x3a47, 0x4c58, {0x9e, 0x61, 0x7f, 0x80, 0x91, 0xa2, 0xb3, 0xc4}};

class CCallersTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
        ASSERT_TRUE(TestServerDll::get().registered());
        TestServerDll::get().clear();
    }
    void TearDown() override {
        // Nothing the calls obtained is still held: no server object, no class factory.
        EXPECT_EQ(TestServerDll::get().liveObjects(), 0);
        auto canUnload = reinterpret_cast<HRESULT(STDAPICALLTYPE *)(void)>(TestServerDll::get().proc("DllCanUnloadNow"));
        ASSERT_NE(canUnload, nullptr);
        EXPECT_EQ(canUnload(), S_OK);
        CoUninitialize();
    }
    static bool recorded(const std::string &event) {
        for (const std::string &e : TestServerDll::get().events())
            if (e == event) return true;
        return false;
    }
};

TEST_F(CCallersTest, GetClassObject) {
    static const struct {
        const CLSID *clsid;
        DWORD context;
        const IID *iid;
        HRESULT expected;
    } cases[] = {
        {&CLSID_OvTestServer, CLSCTX_INPROC_SERVER, &IID_IClassFactory, S_OK},
        {&CLSID_OvTestServer, CLSCTX_INPROC_SERVER, &IID_IUnknown, S_OK},
        // The remote bit is either taken by the platform or dropped by the retry.
        {&CLSID_OvTestServer, CLSCTX_INPROC_SERVER | CLSCTX_REMOTE_SERVER, &IID_IClassFactory, S_OK},
        // A class object is not a server.
        {&CLSID_OvTestServer, CLSCTX_INPROC_SERVER, &IID_IApiServer, E_NOINTERFACE},
        {&kUnknownClass, CLSCTX_INPROC_SERVER, &IID_IClassFactory, REGDB_E_CLASSNOTREG},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(GuidText(*c.clsid) + " " + GuidText(*c.iid) + " context " + std::to_string(c.context));
        int cleared = -1;
        EXPECT_EQ(c_get_class_object(c.clsid, c.context, c.iid, &cleared), c.expected);
        EXPECT_EQ(cleared, 1);
    }
    EXPECT_TRUE(recorded("DllGetClassObject " + GuidText(CLSID_OvTestServer)));
}

TEST_F(CCallersTest, CreateInstanceThroughTheClassFactory) {
    HRESULT create = E_FAIL;
    EXPECT_EQ(c_create_through_factory(&CLSID_OvTestServer, CLSCTX_INPROC_SERVER, &IID_IApiServer, &create), S_OK);
    EXPECT_EQ(create, S_OK);
    EXPECT_TRUE(recorded("CreateInstance " + GuidText(IID_IApiServer)));
}

TEST_F(CCallersTest, CreateObjectInstance) {
    ComRef<ComObject> outer(new ComObject);
    static const struct {
        const CLSID *clsid;
        bool aggregate;
        const IID *iid;
        const IID *second;
        int outGiven;
        HRESULT expected;
        HRESULT query;  // of the made object for `second`
    } cases[] = {
        {&CLSID_OvTestServer, false, &IID_IApiServer, &IID_IApiServer3, 1, S_OK, S_OK},
        {&DEFAULT_CLSID, false, &IID_IUnknown, &IID_IApiServer, 1, S_OK, S_OK},
        {&CLSID_OvTestServer, false, &IID_IApiServer, &IID_IStream, 1, S_OK, E_NOINTERFACE},
        // The server made for an interface it lacks is released again (checked in TearDown).
        {&CLSID_OvTestServer, false, &IID_IStream, nullptr, 1, E_NOINTERFACE, E_UNEXPECTED},
        // The test server is not aggregatable; its factory says so.
        {&CLSID_OvTestServer, true, &IID_IUnknown, nullptr, 1, CLASS_E_NOAGGREGATION, E_UNEXPECTED},
        {&kUnknownClass, false, &IID_IUnknown, nullptr, 1, REGDB_E_CLASSNOTREG, E_UNEXPECTED},
        {&CLSID_OvTestServer, false, &IID_IApiServer, nullptr, 0, E_POINTER, E_UNEXPECTED},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(GuidText(*c.clsid) + " " + GuidText(*c.iid) + (c.aggregate ? " aggregated" : ""));
        int cleared = -1;
        HRESULT query = E_FAIL;
        EXPECT_EQ(c_create_object_instance(c.clsid, c.aggregate ? outer.get() : nullptr, CLSCTX_INPROC_SERVER, c.iid,
                                           c.second, c.outGiven, &cleared, &query),
                  c.expected);
        EXPECT_EQ(cleared, 1);
        EXPECT_EQ(query, c.query);
    }
    EXPECT_EQ(outer->RefCount(), 1);  // the refusing server kept no reference on the outer object
}

}  // namespace
