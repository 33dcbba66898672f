#include "testserver/task_memory.h"

#include "testserver/malloc_spy.h"

#include <objbase.h>

#include <deque>
#include <set>

namespace ovtest {

namespace {

bool counting = true;

// Addresses in the order they came, the oldest forgotten past OVTEST_KEPT_BLOCKS, so that a long session
// keeps no more than that. An address that came again while an older entry waits is forgotten with it.
class RecentBlocks {
public:
    void insert(const void *block) {
        if (!blocks_.insert(block).second) return;
        order_.push_back(block);
        if (order_.size() > OVTEST_KEPT_BLOCKS) {
            blocks_.erase(order_.front());
            order_.pop_front();
        }
    }
    bool erase(const void *block) { return blocks_.erase(block) != 0; }  // its place in order_ goes later
    bool contains(const void *block) const { return blocks_.count(block) != 0; }
    void clear() {
        blocks_.clear();
        order_.clear();
    }

private:
    std::set<const void *> blocks_;
    std::deque<const void *> order_;
};

struct Accounts {
    OvTestTaskMemory counts = {0, 0, 0};
    std::set<const void *> live;  // handed out, not yet freed (a session frees what it is handed)
    RecentBlocks freed;           // handed out and freed, the address not given out again since
    RecentBlocks everOut;         // handed out since the reset
};

Accounts &accounts() {
    static Accounts a;
    return a;
}

// Sees every free of task memory in the process.
class Spy final : public PassThroughMallocSpy {
public:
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
            } else if (a.freed.contains(request)) {
                ++a.counts.freedTwice;
            }
        }
        return request;
    }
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

bool IsServerBlock(const void *block) { return accounts().everOut.contains(block); }

}  // namespace ovtest
