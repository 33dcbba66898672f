#include "testserver/task_memory.h"

#include <objbase.h>

#include <set>

namespace ovtest {

namespace {

bool counting = true;

struct Accounts {
    OvTestTaskMemory counts = {0, 0, 0};
    std::set<const void *> live;     // handed out, not yet freed
    std::set<const void *> freed;    // handed out and freed, the address not given out again since
    std::set<const void *> everOut;  // every block handed out since the reset
};

Accounts &accounts() {
    static Accounts a;
    return a;
}

// Sees every free of task memory in the process; asks for no extra room and changes no pointer.
class Spy final : public IMallocSpy {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IMallocSpy)) return E_NOINTERFACE;
        *object = static_cast<IMallocSpy *>(this);
        return S_OK;
    }
    // The spy lives as long as the process.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T size) override { return size; }
    void *STDMETHODCALLTYPE PostAlloc(void *actual) override {
        if (actual && counting) accounts().freed.erase(actual);  // the address is a new block now
        return actual;
    }
    void *STDMETHODCALLTYPE PreFree(void *request, BOOL) override {
        if (request && counting) {
            Accounts &a = accounts();
            if (a.live.erase(request)) {
                ++a.counts.freed;
                a.freed.insert(request);
            } else if (a.freed.count(request)) {
                ++a.counts.freedTwice;
            }
        }
        return request;
    }
    void STDMETHODCALLTYPE PostFree(BOOL) override {}
    SIZE_T STDMETHODCALLTYPE PreRealloc(void *request, SIZE_T size, void **newRequest, BOOL) override {
        *newRequest = request;
        return size;
    }
    void *STDMETHODCALLTYPE PostRealloc(void *actual, BOOL) override { return actual; }
    void *STDMETHODCALLTYPE PreGetSize(void *request, BOOL) override { return request; }
    SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T size, BOOL) override { return size; }
    void *STDMETHODCALLTYPE PreDidAlloc(void *request, BOOL) override { return request; }
    int STDMETHODCALLTYPE PostDidAlloc(void *, BOOL, int actual) override { return actual; }
    void STDMETHODCALLTYPE PreHeapMinimize() override {}
    void STDMETHODCALLTYPE PostHeapMinimize() override {}
};

bool watching = false;

}  // namespace

bool WatchTaskMemory() {
    if (watching) return true;
    static Spy spy;
    if (FAILED(CoRegisterMallocSpy(&spy))) return false;
    // COM calls the spy's code until the process ends.
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCSTR>(&WatchTaskMemory), &self);
    watching = true;
    return true;
}

void CountTaskMemory(bool on) { counting = on; }

void *ServerAlloc(size_t size) {
    void *block = CoTaskMemAlloc(size);
    if (!block || !counting) return block;
    Accounts &a = accounts();
    ++a.counts.handedOut;
    a.live.insert(block);
    a.everOut.insert(block);
    return block;
}

OvTestTaskMemory TaskMemoryCounts() { return accounts().counts; }

void ResetTaskMemory() {
    Accounts &a = accounts();
    a.counts = OvTestTaskMemory{0, 0, 0};
    a.live.clear();
    a.freed.clear();
    a.everOut.clear();
}

bool IsServerBlock(const void *block) { return accounts().everOut.count(block) != 0; }

}  // namespace ovtest
