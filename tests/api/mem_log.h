// Counting memory functions for the copy and release routines: every call is recorded with its size or
// block, live blocks are tracked, and allocations can be made to fail on demand.
#ifndef OV_TESTS_API_MEM_LOG_H
#define OV_TESTS_API_MEM_LOG_H

#include "orvane/api.h"
#include "orvane/util.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

class MemLog {
public:
    // Where the blocks come from: the C heap, or the runtime's ApiMem... functions.
    enum class Backing { Heap, Runtime };

    explicit MemLog(Backing backing = Backing::Heap) : backing_(backing) {
        previous_ = current_;
        current_ = this;
    }
    ~MemLog() {
        for (auto &b : live_) backing_ == Backing::Heap ? std::free(b.first) : ApiMemRelease(b.first);
        current_ = previous_;
    }
    MemLog(const MemLog &) = delete;
    MemLog &operator=(const MemLog &) = delete;

    static AllocFn alloc() { return &MemLog::allocate; }
    static DeallocFn release() { return &MemLog::deallocate; }

    // Allocation sizes in call order.
    const std::vector<int> &allocSizes() const { return allocSizes_; }
    // Blocks handed to the release function in call order, NULL included.
    const std::vector<void *> &releases() const { return releases_; }
    int nullReleases() const {
        int n = 0;
        for (void *p : releases_) n += p == nullptr;
        return n;
    }
    // Releases of blocks this log did not hand out, or handed out and already released.
    int badReleases() const { return bad_; }
    size_t liveCount() const { return live_.size(); }
    bool isLive(const void *p) const { return live_.count(const_cast<void *>(p)) != 0; }
    std::set<void *> liveBlocks() const {
        std::set<void *> s;
        for (auto &b : live_) s.insert(b.first);
        return s;
    }

    // Allocation number `index` (0-based) fails; -1 for none.
    void failAt(int index) { failAt_ = index; }
    // Every allocation from number `index` on fails; -1 for none.
    void failFrom(int index) { failFrom_ = index; }
    // The live blocks now belong to someone else: stop tracking them.
    void forget() { live_.clear(); }
    void clearCalls() {
        allocSizes_.clear();
        releases_.clear();
        bad_ = 0;
    }

private:
    static void *Q_WINAPI allocate(int size) {
        MemLog *log = current_;
        const int index = static_cast<int>(log->allocSizes_.size());
        log->allocSizes_.push_back(size);
        if (index == log->failAt_ || (log->failFrom_ >= 0 && index >= log->failFrom_)) return nullptr;
        // One spare byte so that zero-byte blocks are distinct and writes past a block show up below.
        void *p = log->backing_ == Backing::Heap ? std::malloc(size_t(size) + 1) : ApiMemAlloc(size + 1);
        if (p) log->live_[p] = size;
        return p;
    }
    static void Q_WINAPI deallocate(void *block) {
        MemLog *log = current_;
        log->releases_.push_back(block);
        if (!block) return;
        auto it = log->live_.find(block);
        if (it == log->live_.end()) {
            ++log->bad_;
            return;
        }
        log->live_.erase(it);
        log->backing_ == Backing::Heap ? std::free(block) : ApiMemRelease(block);
    }

    static inline MemLog *current_ = nullptr;
    MemLog *previous_ = nullptr;
    Backing backing_;
    std::vector<int> allocSizes_;
    std::vector<void *> releases_;
    std::map<void *, int> live_;
    int bad_ = 0;
    int failAt_ = -1;
    int failFrom_ = -1;
};

// How many of `blocks` are still in use on the C heap, which the runtime's ApiMem... functions draw on.
// Nothing is allocated here, so no released block is handed out again before the walk sees it.
inline size_t heapBlocksInUse(const std::vector<const void *> &blocks) {
    size_t n = 0;
    _HEAPINFO entry;
    entry._pentry = nullptr;
    while (_heapwalk(&entry) == _HEAPOK)
        if (entry._useflag == _USEDENTRY &&
            std::find(blocks.begin(), blocks.end(), static_cast<const void *>(entry._pentry)) != blocks.end())
            ++n;
    return n;
}

#endif
