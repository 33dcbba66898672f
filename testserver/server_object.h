// The test server object: one part per server interface, a table that says which interfaces it offers,
// and a record of every call.
#ifndef OV_TESTSERVER_SERVER_OBJECT_H
#define OV_TESTSERVER_SERVER_OBJECT_H

#include "orvane/server.h"

#include <windows.h>

namespace ovtest {

// The server interfaces in the order a client queries them.
enum ServerInterface { kApiServer, kApiServer2, kApiServer3, kApiServerExt1, kApiServerExt2, kApiServerExt3,
                       kInterfaceCount };

struct InterfaceEntry {
    const char *name;
    const IID *iid;
};
extern const InterfaceEntry kInterfaceTable[kInterfaceCount];

// Server objects, class objects and locks of the DLL, for DllCanUnloadNow.
extern LONG LiveObjects;
extern LONG LiveFactories;
extern LONG ServerLocks;

class TestServer {
public:
    // offered: bit i set when kInterfaceTable[i] is answered.
    explicit TestServer(unsigned offered);
    TestServer(const TestServer &) = delete;
    TestServer &operator=(const TestServer &) = delete;

    HRESULT QueryInterface(REFIID iid, void **object);
    ULONG AddRef();
    ULONG Release();

    HRESULT RegisterClient(IUnknown *sink, unsigned long version, struct PropVals *info);

private:
    ~TestServer();

    template <typename Interface> struct Part : public Interface {
        TestServer *owner = nullptr;
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **object) override {
            return owner->QueryInterface(iid, object);
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return owner->AddRef(); }
        ULONG STDMETHODCALLTYPE Release() override { return owner->Release(); }
    };
    struct ApiServerPart : public Part<IApiServer> {
        HRESULT STDMETHODCALLTYPE RegisterClient(IUnknown *sink, unsigned long version,
                                                 struct PropVals *info) override {
            return owner->RegisterClient(sink, version, info);
        }
    };

    IUnknown *part(int index);

    LONG refs_ = 1;
    unsigned offered_;
    IUnknown *sink_ = nullptr;  // held while the client is registered
    ApiServerPart server_;
    Part<IApiServer2> server2_;
    Part<IApiServer3> server3_;
    Part<IApiServerExt1> ext1_;
    Part<IApiServerExt2> ext2_;
    Part<IApiServerExt3> ext3_;
};

// The interfaces a new server offers: all of them, minus those named in OVTESTSRV_REFUSE
// (comma-separated interface names).
unsigned OfferedFromEnvironment();

}  // namespace ovtest

#endif
