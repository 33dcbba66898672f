// A server object of the tests' own, for answers the test server does not give: it offers the
// interfaces a test chooses, answers IApiServerExt1's first method as told, holds the sink or not, calls
// it while the client registers if told, and records what registration and the optional interfaces were
// given. IApiServer is a table of function
// pointers with the slots the client runtime calls filled in (3, 24, 159, 160); any other slot stops
// the test program.
#ifndef OV_TESTS_CLIENT_SEAM_SERVER_H
#define OV_TESTS_CLIENT_SEAM_SERVER_H

#include "orvane/api.h"
#include "orvane/server.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

// Bits of SeamServer::Options::offered, in the order the client queries the interfaces.
enum : unsigned {
    kOfferApi = 1, kOfferApi2 = 2, kOfferApi3 = 4, kOfferExt1 = 8, kOfferExt2 = 16, kOfferExt3 = 32,
    kOfferAll = 63
};

// An IUnknown that counts its references, standing for the caller's lifetime object.
class CountedObject : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown)) return E_NOINTERFACE;
        *out = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs); }
    LONG refs = 1;
};

class SeamServer {
public:
    struct Options {
        unsigned offered = kOfferAll;
        HRESULT ext1First = S_OK;     // IApiServerExt1 slot 3
        HRESULT ext1Second = S_OK;    // IApiServerExt1 slot 4
        bool holdSink = true;         // IApiServer slot 3 keeps a reference on the sink
        int extResult = 0;            // what the other optional methods leave in their result
        bool leaveResult = false;     // they leave it as it came instead
        int32_t slotValue = 0;        // what IApiServer slots 159 and 160 leave in their result
        HRESULT slotResult = S_OK;
        // Calls the sink's Initialize inside registration (code 1) and inside IApiServerExt2 slot 3
        // (code 2), as a server in another process can while the client waits for those calls.
        bool callsSink = false;
    };

    explicit SeamServer(const Options &options) : options_(options) {
        server_.vtbl = table();
        server_.owner = this;
        ext1_.owner = ext2_.owner = ext3_.owner = this;
    }
    ~SeamServer() { releaseSink(); }
    SeamServer(const SeamServer &) = delete;
    SeamServer &operator=(const SeamServer &) = delete;

    IUnknown *unknown() { return reinterpret_cast<IUnknown *>(&server_); }
    IApiServer *server() { return reinterpret_cast<IApiServer *>(&server_); }
    LONG refs() const { return refs_; }

    // The sink the server holds since registration, or null.
    IUnknown *sink() const { return sink_; }
    // Lets go of the sink, as a server does when the client's session is over.
    void releaseSink() {
        IUnknown *held = sink_;
        sink_ = nullptr;
        if (held) held->Release();
    }

    // Every call in order: "QueryInterface IApiServer2", "QueryInterface IApiServerExt1 refused",
    // "IApiServerExt1.3 1", "IApiServer.3", "IApiServerExt2.3", "IApiServer.24 text", ...
    std::vector<std::string> calls;
    // What registration was given.
    IUnknown *registeredSink = nullptr;
    unsigned long version = 0;
    const PropVals *infoPointer = nullptr;
    std::vector<std::pair<int, std::string>> info;  // (number, text) of a list's string entries
    HINSTANCE ext2Module = nullptr;
    std::vector<int> extArgs;  // the arguments of the last optional-interface call

private:
    struct ServerPart {
        const void *const *vtbl;
        SeamServer *owner;
    };
    template <typename Interface> struct ExtPart : public Interface {
        SeamServer *owner = nullptr;
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
            return owner->query(iid, out);
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return owner->addRef(); }
        ULONG STDMETHODCALLTYPE Release() override { return owner->release(); }
    };
    struct Ext1Part : ExtPart<IApiServerExt1> {
        HRESULT STDMETHODCALLTYPE Ext1First(int value) override {
            owner->record("IApiServerExt1.3", {value});
            return owner->options_.ext1First;
        }
        HRESULT STDMETHODCALLTYPE Ext1Second(int value) override {
            owner->record("IApiServerExt1.4", {value});
            return owner->options_.ext1Second;
        }
    };
    struct Ext2Part : ExtPart<IApiServerExt2> {
        HRESULT STDMETHODCALLTYPE Ext2First(HINSTANCE module) override {
            owner->record("IApiServerExt2.3", {});
            owner->ext2Module = module;
            owner->initializeSink(2);
            return S_OK;
        }
        HRESULT STDMETHODCALLTYPE Ext2Second(int a, int b, int c, int d, int *r) override {
            return owner->answer("IApiServerExt2.4", {a, b, c, d}, r);
        }
        HRESULT STDMETHODCALLTYPE Ext2Third(int a, int b, int c, int d, int e, int *r) override {
            return owner->answer("IApiServerExt2.5", {a, b, c, d, e}, r);
        }
        HRESULT STDMETHODCALLTYPE Ext2Fourth(int a, int b, int c, int d, int e, int *r) override {
            return owner->answer("IApiServerExt2.6", {a, b, c, d, e}, r);
        }
        HRESULT STDMETHODCALLTYPE Ext2Fifth(int a, int b, int *r) override {
            return owner->answer("IApiServerExt2.7", {a, b}, r);
        }
    };
    struct Ext3Part : ExtPart<IApiServerExt3> {
        HRESULT STDMETHODCALLTYPE Ext3First(int a, int b, int *r) override {
            return owner->answer("IApiServerExt3.3", {a, b}, r);
        }
    };

    void record(const std::string &call, std::vector<int> args) {
        std::string text = call;
        for (int a : args) text += " " + std::to_string(a);
        calls.push_back(text);
        extArgs = std::move(args);
    }
    HRESULT answer(const char *call, std::vector<int> args, int *result) {
        record(call, std::move(args));
        if (!options_.leaveResult) *result = options_.extResult;
        return S_OK;
    }

    HRESULT query(REFIID iid, void **out) {
        *out = nullptr;
        if (IsEqualIID(iid, IID_IUnknown)) {
            *out = &server_;
            addRef();
            return S_OK;
        }
        static const struct {
            const IID *iid;
            const char *name;
            unsigned bit;
        } interfaces[] = {
            {&IID_IApiServer, "IApiServer", kOfferApi},         {&IID_IApiServer2, "IApiServer2", kOfferApi2},
            {&IID_IApiServer3, "IApiServer3", kOfferApi3},      {&IID_IApiServerExt1, "IApiServerExt1", kOfferExt1},
            {&IID_IApiServerExt2, "IApiServerExt2", kOfferExt2}, {&IID_IApiServerExt3, "IApiServerExt3", kOfferExt3},
        };
        for (const auto &i : interfaces) {
            if (!IsEqualIID(iid, *i.iid)) continue;
            const bool offered = (options_.offered & i.bit) != 0;
            calls.push_back(std::string("QueryInterface ") + i.name + (offered ? "" : " refused"));
            if (!offered) return E_NOINTERFACE;
            // IApiServer2 and IApiServer3 are never called here: the IApiServer table stands for them.
            *out = i.bit == kOfferExt1 ? static_cast<void *>(&ext1_)
                 : i.bit == kOfferExt2 ? static_cast<void *>(&ext2_)
                 : i.bit == kOfferExt3 ? static_cast<void *>(&ext3_)
                                       : static_cast<void *>(&server_);
            addRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    ULONG addRef() { return static_cast<ULONG>(++refs_); }
    ULONG release() { return static_cast<ULONG>(--refs_); }

    HRESULT registerClient(IUnknown *sink, unsigned long version_, PropVals *list) {
        calls.push_back("IApiServer.3");
        registeredSink = sink;
        version = version_;
        infoPointer = list;
        info.clear();
        if (list && list->items)
            for (uint32_t i = 0; i < list->count; ++i)
                info.emplace_back(list->items[i].num,
                                  list->items[i].value.type == 3 && list->items[i].value.value.text
                                      ? list->items[i].value.value.text
                                      : "(not a text)");
        if (options_.holdSink && sink) {
            sink->AddRef();
            sink_ = sink;
        }
        initializeSink(1);
        return S_OK;
    }
    // With callsSink: Initialize(code) on the registered sink, which the client holds while it registers.
    void initializeSink(int code) {
        void *part = nullptr;
        if (!options_.callsSink || !registeredSink ||
            FAILED(registeredSink->QueryInterface(IID_IApiClientSink, &part)))
            return;
        static_cast<IApiClientSink *>(part)->Initialize(code);
        static_cast<IApiClientSink *>(part)->Release();
    }

    static SeamServer *ownerOf(void *self) { return static_cast<ServerPart *>(self)->owner; }
    static HRESULT STDMETHODCALLTYPE qi(void *self, REFIID iid, void **out) { return ownerOf(self)->query(iid, out); }
    static ULONG STDMETHODCALLTYPE addRefSlot(void *self) { return ownerOf(self)->addRef(); }
    static ULONG STDMETHODCALLTYPE releaseSlot(void *self) { return ownerOf(self)->release(); }
    static HRESULT STDMETHODCALLTYPE slot3(void *self, IUnknown *sink, unsigned long v, PropVals *list) {
        return ownerOf(self)->registerClient(sink, v, list);
    }
    static HRESULT STDMETHODCALLTYPE slot24(void *self, const char *text, int32_t *status) {
        ownerOf(self)->calls.push_back(std::string("IApiServer.24 ") + (text ? text : "(null)"));
        *status = 0;
        return S_OK;
    }
    static HRESULT valueSlot(void *self, const char *name, int32_t in, int32_t *result) {
        SeamServer *s = ownerOf(self);
        s->record(name, {in});
        if (SUCCEEDED(s->options_.slotResult)) *result = s->options_.slotValue;
        return s->options_.slotResult;
    }
    static HRESULT STDMETHODCALLTYPE slot159(void *self, int32_t in, int32_t *result) {
        return valueSlot(self, "IApiServer.159", in, result);
    }
    static HRESULT STDMETHODCALLTYPE slot160(void *self, int32_t in, int32_t *result) {
        return valueSlot(self, "IApiServer.160", in, result);
    }
    static HRESULT STDMETHODCALLTYPE unexpected(void *) {
        std::fputs("the seam server was called at a slot it does not serve\n", stderr);
        std::abort();
    }
    static const void *const *table() {
        static const void *slots[165];
        if (!slots[0]) {
            for (auto &s : slots) s = reinterpret_cast<const void *>(&unexpected);
            slots[0] = reinterpret_cast<const void *>(&qi);
            slots[1] = reinterpret_cast<const void *>(&addRefSlot);
            slots[2] = reinterpret_cast<const void *>(&releaseSlot);
            slots[3] = reinterpret_cast<const void *>(&slot3);
            slots[24] = reinterpret_cast<const void *>(&slot24);
            slots[159] = reinterpret_cast<const void *>(&slot159);
            slots[160] = reinterpret_cast<const void *>(&slot160);
        }
        return slots;
    }

    Options options_;
    LONG refs_ = 1;
    IUnknown *sink_ = nullptr;
    ServerPart server_;
    Ext1Part ext1_;
    Ext2Part ext2_;
    Ext3Part ext3_;
};

#endif
