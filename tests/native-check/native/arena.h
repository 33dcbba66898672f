// Memory functions for the copies that are given them (AllocFn and DeallocFn), shared by the harnesses
// and the fuzz targets: every allocation's size and every release recorded in order, one chosen
// allocation failing, the blocks handed out and not yet released tracked.
#ifndef OV_NATIVE_ARENA_H
#define OV_NATIVE_ARENA_H

#include "orvane/base.h"

#include <cstdlib>
#include <set>
#include <vector>

namespace harness {

struct Arena {
    std::set<void *> live;
    std::vector<int> sizes;        // sizes asked for, in order
    std::vector<void *> released;  // blocks given back, NULL ones too, in order
    long failAt = -1;              // the allocation (from 0) that fails; -1 for none
    long foreign = 0;              // releases of blocks the arena never handed out

    // Starts recording again, with the allocation failAt failing.
    void reset(long fail) {
        sizes.clear();
        released.clear();
        failAt = fail;
        foreign = 0;
    }
};

inline Arena arena;

inline void *Q_WINAPI arenaAlloc(int size) {
    const long n = static_cast<long>(arena.sizes.size());
    arena.sizes.push_back(size);
    if (n == arena.failAt || size < 0) return nullptr;
    void *p = std::malloc(size ? static_cast<size_t>(size) : 1);
    arena.live.insert(p);
    return p;
}

inline void Q_WINAPI arenaRelease(void *block) {
    arena.released.push_back(block);
    if (!block) return;
    if (!arena.live.erase(block)) ++arena.foreign;
    std::free(block);
}

}  // namespace harness

#endif
