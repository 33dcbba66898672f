// The memory functions of orvane/util.h with the contracts of util/memory.cpp, on a heap that fails the
// allocation a test chooses. Every block it hands out is tracked.
#include "failing_heap.h"

#include "orvane/util.h"

#include <cstdlib>
#include <cstring>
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

void untrackAndFree(void *block) {
    if (!block) return;
    if (!blocks.erase(block)) ++foreignCount;
    std::free(block);
}

void *alloc(int size) { return size < 0 || !granted() ? nullptr : track(std::malloc(size ? size : 1)); }

void *allocZeroed(int count, int size) {
    if (count < 0 || size < 0 || !granted()) return nullptr;
    return track(std::calloc(count ? count : 1, size ? size : 1));
}

void *resize(void *block, int size) {
    if (size < 0 || !granted()) return nullptr;
    if (block && !blocks.count(block)) ++foreignCount;
    resized = size;
    void *grown = std::realloc(block, size ? size : 1);
    if (!grown) return nullptr;
    blocks.erase(block);
    return track(grown);
}

void *raiseIfNull(void *block, int flags) {
    if (!block && (flags & Q_RAISE_ON_FAILURE)) Q_RaiseNoMemory();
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

void *Q_WINAPI ApiMemAlloc(int size) { return alloc(size); }
void *Q_API ApiMemAllocZeroed(int count, int size) { return allocZeroed(count, size); }
void *Q_API ApiMemResize(void *block, int size) { return resize(block, size); }
void Q_WINAPI ApiMemRelease(void *block) { untrackAndFree(block); }

void *Q_API Q_MemAlloc(int size, int flags) { return raiseIfNull(alloc(size), flags); }
void *Q_API Q_MemAllocZeroed(int count, int size, int flags) { return raiseIfNull(allocZeroed(count, size), flags); }
void *Q_API Q_MemResize(void *block, int size, int flags) { return raiseIfNull(resize(block, size), flags); }

int Q_API Q_MemRelease(void *block) {
    untrackAndFree(block);
    return 0;
}

int Q_API Q_MemReleaseAt(void **blockAddress) {
    if (blockAddress) untrackAndFree(*blockAddress);
    return 0;
}

void *Q_API Q_MemDuplicate(const void *source, unsigned int size, int flags) {
    if (!source) return nullptr;
    void *copy = size > 0x7FFFFFFFu ? raiseIfNull(nullptr, flags) : Q_MemAlloc(static_cast<int>(size), flags);
    if (copy) std::memcpy(copy, source, size);
    return copy;
}

int Q_API Q_MemCopy(const void *source, void *destination, unsigned int size) {
    if (!source || !destination) return 1;
    std::memcpy(destination, source, size);
    return 0;
}

int Q_API Q_MemCopyBytes(const void *source, void *destination, unsigned int size) {
    return Q_MemCopy(source, destination, size);
}

int Q_API Q_MemZero(void *block, unsigned int size) {
    if (!block) return 1;
    std::memset(block, 0, size);
    return 0;
}

int Q_API Q_MemEqual(const void *a, const void *b, int size) {
    if (!a || !b) return 0;
    if (size <= 0) return 1;
    return std::memcmp(a, b, static_cast<size_t>(size)) == 0 ? 1 : 0;
}

}  // extern "C"
