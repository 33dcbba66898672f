#include "testserver/remote_control.h"

#include "proxies/method_table.h"
#include "testserver/answers.h"
#include "testserver/factory.h"
#include "testserver/recorder.h"
#include "testserver/scenario_run.h"
#include "testserver/server_object.h"
#include "testserver/task_memory.h"

#include "ovtestctl.h"

#include <cstring>
#include <new>
#include <string>

namespace ovtest {

namespace {

using namespace ovmethods;

// The control's record kinds are the method table's parameter kinds.
static_assert(kString == 6 && kWordPair == 7 && kBlock24 == 10 && kStringList == 11 && kPropVals == 20 &&
                  kTypedVal == 21 && kPropVal == 22,
              "OvTestRecord's cases are the parameter kinds of proxies/method_table.h");
static_assert(sizeof(OvTestCallWire) == sizeof(OvTestCall) && offsetof(OvTestCallWire, inputs) ==
                  offsetof(OvTestCall, inputs) && offsetof(OvTestCallWire, result) == offsetof(OvTestCall, result),
              "OvTestCallWire is OvTestCall");
static_assert(sizeof(OvTestSinkCall::args) / sizeof(long) == 4, "four arguments");

// The kinds of a method's string and record outputs, in order.
int outputKinds(const Method &m, Param *kinds) {
    // Other parameters are passed over: a number, a string and a record give kinds[0] for the
    // string, kinds[1] for the record, and 2 as the result.
    int n = 0;
    for (int i = 0; i < m.count(); ++i)
        if (m.param(i) == kString || IsRecord(m.param(i))) kinds[n++] = m.param(i);
    return n;
}

char *taskText(const std::string &text) {
    char *copy = static_cast<char *>(CoTaskMemAlloc(text.size() + 1));
    if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// The wire's call as a scenario's: the numbers in turn from args, Notify's text from `text`, and
// GetResource's name from `text` when nameIsText, else the next number as an integer identifier.
ovscenario::SinkCall fromWire(const ovscenario::SinkCallForm &form, const OvTestSinkCall &wire) {
    ovscenario::SinkCall c;
    c.call = form.call;
    const ovscenario::Text text = {wire.text == nullptr, wire.text ? wire.text : ""};
    int numbers = 0;
    for (int i = 0; i < form.count(); ++i) {
        switch (form.args[i].kind) {
        case ovscenario::SinkArg::kNumber:
            c.args[numbers] = wire.args[numbers];
            ++numbers;
            break;
        case ovscenario::SinkArg::kText: c.text = text; break;
        case ovscenario::SinkArg::kName:
            if (wire.nameIsText) {
                c.name = text;
            } else {
                c.nameIsNumber = true;
                c.nameNumber = wire.args[numbers];
            }
            break;
        }
    }
    return c;
}

// The sink call to make while a slot is being answered (slot 0: none).
struct DuringCall {
    long iface = 0;
    long slot = 0;
    ovscenario::SinkCall call;
} during;

// Makes the programmed sink call on `sink` and records it.
void callSink(IUnknown *sink) {
    IApiClientSink *s = nullptr;
    if (!sink || FAILED(sink->QueryInterface(IID_IApiClientSink, reinterpret_cast<void **>(&s)))) return;
    const std::string name = std::string("IApiClientSink.") + ovscenario::FormOf(during.call.call).method;
    Recorder &r = Recorder::instance();
    r.record(name + " during " + kInterfaceNames[during.iface] + "." + std::to_string(during.slot));
    ByteList data = {0, nullptr};
    const HRESULT hr = CallSink(s, during.call, &data);
    CoTaskMemFree(data.items);
    s->Release();
    r.record(name + " -> hr=" + Hex(static_cast<uint32_t>(hr)));
}

// The setting stays in place after a call, so each later answer of the same slot makes the sink
// call again until it is replaced or cleared.
void beforeAnswer(int iface, int slot, IUnknown *sink) {
    if (during.slot != 0 && during.iface == iface && during.slot == slot) callSink(sink);
}

// Set by a successful CreateInstance and never cleared. The program's idle check reads it to leave
// soon after the objects and locks are gone, rather than wait out the unused lifetime.
bool madeAnObject = false;

// The call during which the process ends (slot 0: none).
long terminateIface = 0;
long terminateSlot = 0;

void onCall(int iface, int slot) {
    if (terminateSlot != 0 && iface == terminateIface && slot == terminateSlot)
        TerminateProcess(GetCurrentProcess(), 3);
}

// On a thread of its own: the server's thread may be waiting in a call of its own by then.
DWORD WINAPI terminateLater(void *delay) {
    Sleep(static_cast<DWORD>(reinterpret_cast<uintptr_t>(delay)));
    TerminateProcess(GetCurrentProcess(), 3);
    return 0;
}

class ControlledFactory final : public IClassFactory, public IOvTestControl {
public:
    explicit ControlledFactory(IClassFactory *inner) : inner_(inner) {}

    // IUnknown, for both interfaces.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // IUnknown is answered with the IClassFactory pointer whichever interface is asked, as COM
        // requires one IUnknown pointer per object.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory))
            *object = static_cast<IClassFactory *>(this);
        else if (IsEqualIID(iid, IID_IOvTestControl))
            *object = static_cast<IOvTestControl *>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&refs_)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG count = InterlockedDecrement(&refs_);
        if (count == 0) delete this;
        return static_cast<ULONG>(count);
    }

    // IClassFactory: the test server's own.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID iid, void **object) override {
        const HRESULT hr = inner_->CreateInstance(outer, iid, object);
        if (SUCCEEDED(hr)) madeAnObject = true;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override { return inner_->LockServer(lock); }

    // IOvTestControl.
    HRESULT STDMETHODCALLTYPE SetAnswer(const OvTestAnswerWire *wire) override {
        if (!wire) return E_POINTER;
        const Method *m = Find(wire->iface, wire->slot);
        if (!m) return E_INVALIDARG;
        Param kinds[OVTEST_MAX_OUTPUTS];
        const int n = outputKinds(*m, kinds);
        OvTestAnswer a = {};
        a.iface = wire->iface;
        a.slot = wire->slot;
        a.result = wire->result;
        a.writeStatus = wire->writeStatus;
        a.status = wire->status;
        a.writeValue = wire->writeValue;
        a.value = wire->value;
        for (int i = 0; i < n; ++i) {
            const OvTestOutputWire &out = wire->outputs[i];
            if (out.kind != 0 && out.kind != kinds[i]) return E_INVALIDARG;
            a.outputs[i].write = out.write;
            // The wire's records have the layouts of orvane/api.h (proxystub/layout_check.c).
            if (out.kind == kString)
                a.outputs[i].source = out.source.text;
            else if (out.kind != 0)
                a.outputs[i].source = &out.source;
        }
        return InstallAnswer(a) == 0 ? S_OK : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE ResetAnswers() override {
        ovtest::ResetAnswers();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetOffered(long mask) override {
        OfferedOverride = mask < 0 ? -1 : static_cast<int>(mask);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCalls(OvTestCallList *list) override {
        if (!list) return E_POINTER;
        const Recorder &r = Recorder::instance();
        list->count = 0;
        list->items = static_cast<OvTestCallWire *>(CoTaskMemAlloc(sizeof(OvTestCallWire) * (r.callCount() + 1)));
        if (!list->items) return E_OUTOFMEMORY;
        for (; list->count < r.callCount(); ++list->count)
            std::memcpy(&list->items[list->count], &r.call(list->count), sizeof(OvTestCall));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetEvents(StringList *list) override {
        if (!list) return E_POINTER;
        const Recorder &r = Recorder::instance();
        list->count = 0;
        list->items = static_cast<char **>(CoTaskMemAlloc(sizeof(char *) * (r.eventCount() + 1)));
        if (!list->items) return E_OUTOFMEMORY;
        for (size_t i = 0; i < r.eventCount(); ++i) {
            char *copy = taskText(r.event(i));
            if (!copy) return E_OUTOFMEMORY;  // the stub frees the texts counted so far
            list->items[list->count++] = copy;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ClearRecord() override {
        Recorder::instance().clear();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetRecording(long on) override {
        ovtest::SetRecording(on != 0);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTaskMemory(long *handedOut, long *freed, long *freedTwice) override {
        if (!handedOut || !freed || !freedTwice) return E_POINTER;
        const OvTestTaskMemory m = TaskMemoryCounts();
        *handedOut = m.handedOut;
        *freed = m.freed;
        *freedTwice = m.freedTwice;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ResetTaskMemory() override {
        ovtest::ResetTaskMemory();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetObjects(long *servers, long *locks) override {
        if (!servers || !locks) return E_POINTER;
        *servers = LiveObjects;
        *locks = ServerLocks;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetProcessId(unsigned long *pid) override {
        if (!pid) return E_POINTER;
        *pid = GetCurrentProcessId();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CallSinkDuring(long iface, long slot, const OvTestSinkCall *call) override {
        if (slot == 0) {
            during = DuringCall();
            return S_OK;
        }
        // The sink's own methods; its Release is not the server's to program.
        const ovscenario::SinkCallForm *form = call ? ovscenario::FormOfSlot(call->slot) : nullptr;
        if (!form || form->call == ovscenario::Call::kRelease || !Find(iface, slot)) return E_INVALIDARG;
        during.iface = iface;
        during.slot = slot;
        during.call = fromWire(*form, *call);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Terminate(long delay) override {
        void *wait = reinterpret_cast<void *>(static_cast<uintptr_t>(delay > 0 ? delay : 0));
        HANDLE thread = CreateThread(nullptr, 0, &terminateLater, wait, 0, nullptr);
        if (!thread) return E_FAIL;
        CloseHandle(thread);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE TerminateDuring(long iface, long slot) override {
        terminateIface = iface;
        terminateSlot = slot;
        return S_OK;
    }

private:
    ~ControlledFactory() { inner_->Release(); }
    LONG refs_ = 1;
    IClassFactory *inner_;
};

}  // namespace

bool MadeAnObject() { return madeAnObject; }

IClassFactory *NewControlledFactory() {
    IClassFactory *inner = NewFactory();
    if (!inner) return nullptr;
    auto *factory = new (std::nothrow) ControlledFactory(inner);
    if (!factory) {
        inner->Release();
        return nullptr;
    }
    BeforeAnswer = &beforeAnswer;
    OnCall = &onCall;
    return factory;
}

}  // namespace ovtest
