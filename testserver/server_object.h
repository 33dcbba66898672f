// The test server object: one part per server interface, a table that says which interfaces it offers,
// and a record of every call.
#ifndef OV_TESTSERVER_SERVER_OBJECT_H
#define OV_TESTSERVER_SERVER_OBJECT_H

#include "orvane/server.h"
#include "proxies/method_table.h"

#include <windows.h>

#include <cstdint>
#include <initializer_list>

namespace ovtest {

// The server interfaces in the order a client queries them.
enum ServerInterface { kApiServer, kApiServer2, kApiServer3, kApiServerExt1, kApiServerExt2, kApiServerExt3,
                       kInterfaceCount };

class ScenarioRun;

// When set: called first in every method of the server's interfaces, registration included, with the
// interface's number (kInterfaceTable's index + 1) and the method's slot.
extern void (*OnCall)(int iface, int slot);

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

    // Lets go of the registered sink, if any; returns what its Release returned (0 when none is held).
    ULONG letGoOfSink();
    // The registered sink the object holds, or null; no reference is added.
    IUnknown *heldSink() const { return sink_; }

private:
    ~TestServer();

    // One part per interface: QueryInterface, AddRef and Release go to the object; every slot of the
    // server interfaces hands its parameters, as 32-bit words in order, to serve.
    template <typename Interface, int Number> struct Part : public Interface {
        TestServer *owner = nullptr;
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **object) override {
            return owner->QueryInterface(iid, object);
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return owner->AddRef(); }
        ULONG STDMETHODCALLTYPE Release() override { return owner->Release(); }

    protected:
        template <typename T> static uintptr_t Word(T value) { return ovmethods::Word(value); }
        HRESULT serve(int slot, std::initializer_list<uintptr_t> words) {
            return owner->serve(Number, slot, words.begin(), static_cast<int>(words.size()));
        }
        static void called(int slot) {
            if (OnCall) OnCall(Number, slot);
        }
    };
#include "testserver/slots_gen.inc"

    // A call of slot `slot` of interface `number` (1 to 3) with its parameters as words, in order.
    HRESULT serve(int number, int slot, const uintptr_t *words, int count);
    // Holds the sink of a registration in place of the one held before (none for null).
    void holdSink(IUnknown *sink);
    // IApiServerExt2 slot 3, which a client's entry point calls right after registering.
    void ext2FirstCalled();

    IUnknown *part(int index);

    LONG refs_ = 1;
    unsigned offered_;
    IUnknown *sink_ = nullptr;  // held while the client is registered
    ScenarioRun *scenario_ = nullptr;  // the OVTESTSRV_SCENARIO run, when the variable is set
    ApiServerPart server_;
    ApiServer2Part server2_;
    ApiServer3Part server3_;
    // The optional interfaces: the server does not keep the memory it hands out (S_FALSE), and every
    // result number it leaves is 0.
    struct Ext1Part : public Part<IApiServerExt1, 4> {
        HRESULT STDMETHODCALLTYPE Ext1First(int) override {
            called(3);
            return S_FALSE;
        }
        HRESULT STDMETHODCALLTYPE Ext1Second(int) override {
            called(4);
            return S_OK;
        }
    } ext1_;
    struct Ext2Part : public Part<IApiServerExt2, 5> {
        HRESULT STDMETHODCALLTYPE Ext2First(HINSTANCE) override {
            called(3);
            owner->ext2FirstCalled();
            return S_OK;
        }
        HRESULT STDMETHODCALLTYPE Ext2Second(int, int, int, int, int *r) override {
            called(4);
            *r = 0;
            return S_OK;
        }
        HRESULT STDMETHODCALLTYPE Ext2Third(int, int, int, int, int, int *r) override {
            called(5);
            *r = 0;
            return S_OK;
        }
        HRESULT STDMETHODCALLTYPE Ext2Fourth(int, int, int, int, int, int *r) override {
            called(6);
            *r = 0;
            return S_OK;
        }
        HRESULT STDMETHODCALLTYPE Ext2Fifth(int, int, int *r) override {
            called(7);
            *r = 0;
            return S_OK;
        }
    } ext2_;
    struct Ext3Part : public Part<IApiServerExt3, 6> {
        HRESULT STDMETHODCALLTYPE Ext3First(int, int, int *r) override {
            called(3);
            *r = 0;
            return S_OK;
        }
    } ext3_;
};

// What servers made from now on offer (bits as in kInterfaceTable), or -1: OfferedForNewServer decides.
extern int OfferedOverride;

// The interfaces a new server offers: OfferedOverride when it is set, else all of them minus those
// named in OVTESTSRV_REFUSE (comma-separated interface names).
unsigned OfferedForNewServer();

// When set: called as a slot of IApiServer, IApiServer2 or IApiServer3 other than registration is about
// to answer, with the sink the object holds (or null). The local server's control makes its sink calls
// there, while the client waits for the answer.
extern void (*BeforeAnswer)(int iface, int slot, IUnknown *sink);

}  // namespace ovtest

#endif
