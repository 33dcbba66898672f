// Memory blocks: the API runtime's plain set and the utility set, both on the C heap; with the checking
// heap on, each function takes its checking path (util/heap_check.cpp).
#include "orvane/util.h"
#include "util/heap_check.h"

#include <cstdlib>
#include <cstring>

namespace {

// Shared last step of the flagged Q_ allocators; the Api set skips it and just returns null.
void *raiseIfNull(void *block, int flags) {
    if (!block && (flags & Q_RAISE_ON_FAILURE)) Q_RaiseNoMemory();
    return block;
}

// The C library is given no negative sizes: they fail like an exhausted heap.
void *heapAlloc(int size) { return size < 0 ? nullptr : std::malloc(static_cast<size_t>(size)); }

// Count and size go to calloc separately, so no int multiplication can overflow here.
void *heapAllocZeroed(int count, int size) {
    if (count < 0 || size < 0) return nullptr;
    return std::calloc(static_cast<size_t>(count), static_cast<size_t>(size));
}

// A block resized to 0 bytes becomes a block of 0 bytes, as malloc(0) gives: the C library's realloc would
// release it and return NULL, which reads as a failure that left the old block in place.
void *heapResize(void *block, int size) {
    if (size < 0) return nullptr;
    if (size == 0 && block) {
        void *empty = std::malloc(0);
        if (empty) std::free(block);
        return empty;
    }
    return std::realloc(block, static_cast<size_t>(size));
}

}  // namespace

extern "C" {

void *Q_WINAPI ApiMemAlloc(int size) {
    if (OV_HEAP_CHECKING()) return ovheap::Alloc(size, OV_HEAP_SITE());
    return heapAlloc(size);
}

void *Q_API ApiMemAllocZeroed(int count, int size) {
    if (OV_HEAP_CHECKING()) return ovheap::AllocZeroed(count, size, OV_HEAP_SITE());
    return heapAllocZeroed(count, size);
}

void *Q_API ApiMemResize(void *block, int size) {
    if (OV_HEAP_CHECKING()) return ovheap::Resize(block, size, OV_HEAP_SITE());
    return heapResize(block, size);
}

void Q_WINAPI ApiMemRelease(void *block) {
    if (OV_HEAP_CHECKING()) return ovheap::Release(block, OV_HEAP_SITE());
    std::free(block);
}

void *Q_API Q_MemAlloc(int size, int flags) {
    if (OV_HEAP_CHECKING()) return raiseIfNull(ovheap::Alloc(size, OV_HEAP_SITE()), flags);
    return raiseIfNull(heapAlloc(size), flags);
}

void *Q_API Q_MemAllocZeroed(int count, int size, int flags) {
    if (OV_HEAP_CHECKING()) return raiseIfNull(ovheap::AllocZeroed(count, size, OV_HEAP_SITE()), flags);
    return raiseIfNull(heapAllocZeroed(count, size), flags);
}

void *Q_API Q_MemResize(void *block, int size, int flags) {
    if (OV_HEAP_CHECKING()) return raiseIfNull(ovheap::Resize(block, size, OV_HEAP_SITE()), flags);
    return raiseIfNull(heapResize(block, size), flags);
}

int Q_API Q_MemRelease(void *block) {
    if (OV_HEAP_CHECKING())
        ovheap::Release(block, OV_HEAP_SITE());
    else
        std::free(block);
    return 0;
}

int Q_API Q_MemReleaseAt(void **blockAddress) {
    if (!blockAddress || !*blockAddress) return 0;
    if (OV_HEAP_CHECKING())
        ovheap::Release(*blockAddress, OV_HEAP_SITE());
    else
        std::free(*blockAddress);
    return 0;
}

void *Q_API Q_MemDuplicate(const void *source, unsigned int size, int flags) {
    OV_HEAP_PLACE();
    if (!source) return nullptr;
    // Sizes past INT_MAX cannot be had from the heap: they fail as exhausted memory.
    void *copy = size > 0x7FFFFFFFu ? raiseIfNull(nullptr, flags) : Q_MemAlloc(static_cast<int>(size), flags);
    if (copy) std::memcpy(copy, source, size);
    return copy;
}

// The source comes first, the reverse of memcpy, and the two ranges must not overlap. Returns 0 on
// success and 1 if either pointer is null.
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
    // Null is tested before size, so a null block is unequal even to another null or at size 0.
    if (!a || !b) return 0;
    if (size <= 0) return 1;
    return std::memcmp(a, b, static_cast<size_t>(size)) == 0 ? 1 : 0;
}

}  // extern "C"
