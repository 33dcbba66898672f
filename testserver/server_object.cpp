#include "testserver/server_object.h"

#include "testserver/answers.h"
#include "testserver/recorder.h"
#include "testserver/scenario_run.h"
#include "testserver/task_memory.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace ovtest {

const InterfaceEntry kInterfaceTable[kInterfaceCount] = {
    {"IApiServer", &IID_IApiServer},         {"IApiServer2", &IID_IApiServer2},
    {"IApiServer3", &IID_IApiServer3},       {"IApiServerExt1", &IID_IApiServerExt1},
    {"IApiServerExt2", &IID_IApiServerExt2}, {"IApiServerExt3", &IID_IApiServerExt3},
};

LONG LiveObjects = 0;
LONG LiveFactories = 0;

namespace {
// A balanced AddRef and Release during destruction takes the count 100, 101, 100, so Release does
// not see 0 again and delete the object twice.
const LONG kDestroyGuard = 100;
}  // namespace
LONG ServerLocks = 0;

TestServer::TestServer(unsigned offered) : offered_(offered) {
    server_.owner = this;
    server2_.owner = this;
    server3_.owner = this;
    ext1_.owner = this;
    ext2_.owner = this;
    ext3_.owner = this;
    ++LiveObjects;
    WatchTaskMemory();
    Recorder::instance().record("server created");
    // A scenario with problems starts no session: the server then offers no interface.
    scenario_ = ScenarioRun::FromEnvironment();
    if (scenario_ && scenario_->failed()) offered_ = 0;
}

TestServer::~TestServer() {
    delete scenario_;
    if (sink_) sink_->Release();
    --LiveObjects;
    Recorder::instance().record("server destroyed");
}

IUnknown *TestServer::part(int index) {
    switch (index) {
    case kApiServer: return &server_;
    case kApiServer2: return &server2_;
    case kApiServer3: return &server3_;
    case kApiServerExt1: return &ext1_;
    case kApiServerExt2: return &ext2_;
    case kApiServerExt3: return &ext3_;
    default: return nullptr;
    }
}

HRESULT TestServer::QueryInterface(REFIID iid, void **object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // IUnknown gives the same part whichever part was asked, since COM clients compare these
    // pointers to tell whether two interfaces belong to one object. The offered bits do not apply
    // to it.
    if (IsEqualIID(iid, IID_IUnknown)) {
        *object = static_cast<IUnknown *>(&server_);
        AddRef();
        return S_OK;
    }
    for (int i = 0; i < kInterfaceCount; ++i) {
        if (!IsEqualIID(iid, *kInterfaceTable[i].iid)) continue;
        const bool offered = (offered_ & (1u << i)) != 0;
        Recorder::instance().record(std::string("QueryInterface ") + kInterfaceTable[i].name +
                                    (offered ? "" : " refused"));
        if (!offered) return E_NOINTERFACE;
        *object = part(i);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG TestServer::AddRef() { return static_cast<ULONG>(++refs_); }

ULONG TestServer::Release() {
    // Kept in a local because refs_ no longer exists after the delete, while the caller must still
    // get 0.
    LONG count = --refs_;
    if (count == 0) {
        // Guards the count while the destructor lets go of the sink, whose own end may call back in.
        refs_ = kDestroyGuard;
        delete this;
    }
    return static_cast<ULONG>(count);
}

HRESULT TestServer::serve(int number, int slot, const uintptr_t *words, int count) {
    const ovmethods::Method *method = ovmethods::Find(number, slot);
    if (!method || method->count() != count) return E_UNEXPECTED;
    if (OnCall) OnCall(number, slot);
    if (number != 1 || slot != 3) {
        if (BeforeAnswer) BeforeAnswer(number, slot, sink_);
        return Answer(*method, words, nullptr);
    }
    // Registration: the sink is held, and the call has a line of its own.
    IUnknown *sink = reinterpret_cast<IUnknown *>(words[0]);
    const unsigned long version = static_cast<unsigned long>(words[1]);
    char text[96];
    std::snprintf(text, sizeof text, "IApiServer.3 sink=%s version=0x%lX info=%s", sink ? "set" : "null",
                  version, words[2] ? "set" : "null");
    holdSink(sink);
    const HRESULT hr = Answer(*method, words, text);
    if (scenario_)
        scenario_->registered(this, sink, reinterpret_cast<const PropVals *>(words[2]),
                              (offered_ & (1u << kApiServerExt2)) != 0);
    return hr;
}

void TestServer::ext2FirstCalled() {
    if (scenario_) scenario_->ext2FirstCalled();
}

ULONG TestServer::letGoOfSink() {
    IUnknown *sink = sink_;
    // Cleared before the Release, so that a call back in from the sink's end finds no sink and
    // cannot release it twice.
    sink_ = nullptr;
    return sink ? sink->Release() : 0;
}

void TestServer::holdSink(IUnknown *sink) {
    // The new reference comes first: when the same sink registers again, releasing the old
    // reference first could destroy it.
    if (sink) sink->AddRef();
    if (sink_) sink_->Release();
    sink_ = sink;
}

int OfferedOverride = -1;

void (*BeforeAnswer)(int iface, int slot, IUnknown *sink) = nullptr;

void (*OnCall)(int iface, int slot) = nullptr;

unsigned OfferedForNewServer() {
    if (OfferedOverride >= 0) return static_cast<unsigned>(OfferedOverride) & ((1u << kInterfaceCount) - 1);
    unsigned offered = (1u << kInterfaceCount) - 1;
    const char *refuse = std::getenv("OVTESTSRV_REFUSE");
    if (!refuse) return offered;
    // Commas at both ends make each name match whole, so IApiServer is not found inside
    // IApiServer2. Refusing "IApiServer2,IApiServerExt1" clears bits 1 and 3 and turns 63 into 53;
    // a space beside a name prevents its match.
    std::string list = std::string(",") + refuse + ",";
    for (int i = 0; i < kInterfaceCount; ++i) {
        if (list.find(std::string(",") + kInterfaceTable[i].name + ",") != std::string::npos)
            offered &= ~(1u << i);
    }
    return offered;
}

}  // namespace ovtest
