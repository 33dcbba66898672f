// The C heap under util/memory.cpp for the data-model and format targets: malloc, calloc, realloc and
// free pass to the C library, except the one allocation call a target chooses, which fails; every block
// handed out is tracked. util/memory.cpp's object calls these names in place of the C library's.
#include "failing_heap.h"

#include <cstdlib>
#include <set>

namespace {

std::set<void *> blocks;
long callCount = 0;
long failNumber = -1;
bool hasFailed = false;
long foreignCount = 0;
int resized = -1;

// One allocation call; false when it is the one that fails.
bool granted() {
    if (callCount++ == failNumber) {
        hasFailed = true;
        return false;
    }
    return true;
}

void *track(void *block) {
    if (block) blocks.insert(block);
    return block;
}


}  // namespace

namespace heap {
void reset(long failAt) {
    callCount = 0;
    failNumber = failAt;
    hasFailed = false;
    foreignCount = 0;
}
long calls() { return callCount; }
bool failed() { return hasFailed; }
long live() { return static_cast<long>(blocks.size()); }
long foreign() { return foreignCount; }
int lastResize() { return resized; }
}  // namespace heap

extern "C" {

void *failing_heap_malloc(size_t size) { return granted() ? track(std::malloc(size)) : nullptr; }

void *failing_heap_calloc(size_t count, size_t size) {
    return granted() ? track(std::calloc(count, size)) : nullptr;
}

void *failing_heap_realloc(void *block, size_t size) {
    if (!granted()) return nullptr;
    if (block && !blocks.count(block)) ++foreignCount;
    resized = static_cast<int>(size);
    void *grown = std::realloc(block, size);
    // The old block is gone unless the resize failed; a size of 0 releases it.
    if (grown || !size) blocks.erase(block);
    return track(grown);
}

void failing_heap_free(void *block) {
    if (block && !blocks.erase(block)) ++foreignCount;
    std::free(block);
}

}  // extern "C"
