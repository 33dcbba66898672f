// Pooled allocator: guarded blocks; raw sizes up to 56 bytes from free lists carved out of 16 KB slabs of
// global memory, 8192 bytes and more from locked global memory, everything between from the C heap.
#include "dbms/pool.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>

// Hands out zero-filled blocks framed by guard words and checks the frame again on resize and
// release. A raw block is head guard, size, the caller's bytes, tail guard and complemented size,
// with 4 bytes for each word, and callers hold the address 8 bytes in. The raw size alone decides
// whether a free list, the C heap or global memory serves a block, so the size in the header leads
// release back to the same source. Broken guards end in PoolFatal and failed requests with
// POOL_RAISE_ON_FAILURE in PoolRaiseError, neither of which returns.
int32_t poolHeaderSize;
int32_t poolTrailerSize;
// Heads of singly linked lists of free chunks, indexed by size class. The link to the next chunk
// sits in the first bytes of the free chunk itself.
void *poolFreeLists[kPoolClassCount];
// Itself a pool block, grown by one slot per registration; null until the first one.
PoolLowMemoryFn *poolHandlers;
int32_t poolHandlerCount;
void *poolReserve;
int32_t poolInError;
int32_t poolInitialised;

namespace {

void Q_API DefaultFatalHook(void) { FatalExit(POOL_FATAL_EXIT_CODE); }
// Turns a raised error into a fatal one, so with the default hooks a failed allocation leaves
// through PoolFatal and not through the abort in PoolRaiseError.
void Q_API DefaultErrorHook(void) { PoolFatal(__FILE__, kReasonRaised); }

constexpr uint32_t kGuardBytes = 16;

// Rounds up to 8-byte units: a 20-byte request has 36 raw bytes, giving (36 + 7) / 8 = class 5, a
// 40-byte chunk. Raw sizes above 56 give 8 or more and have no list.
inline uint32_t ClassOf(uint32_t raw) { return (raw + 7) / 8; }

// Goes through memcpy because the trailer follows the caller's bytes directly and may lie at an
// odd address.
inline uint32_t ReadWord(const unsigned char *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void WriteWord(unsigned char *p, uint32_t v) { std::memcpy(p, &v, 4); }

// Threads one new slab onto the list of class `cls`; the list stays as it was when no slab can be had.
void Refill(uint32_t cls) {
    const uint32_t chunk = cls * 8;
    // Class 5 gives 16384 / 40 = 409 chunks, so the slab asks for 16360 bytes and has no partial
    // chunk at its end.
    const uint32_t count = kPoolSlabBytes / chunk;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, count * chunk);
    if (!h) return;
    unsigned char *slab = static_cast<unsigned char *>(GlobalLock(h));
    if (!slab) {
        GlobalFree(h);
        return;
    }
    // Starting from the old head makes the slab's first chunk link to the existing list. The last
    // chunk becomes the new head and is handed out first.
    void *link = poolFreeLists[cls];
    for (uint32_t i = 0; i < count; ++i) {
        unsigned char *c = slab + i * chunk;
        std::memcpy(c, &link, sizeof link);
        link = c;
    }
    poolFreeLists[cls] = link;
}

void *GlobalRaw(uint32_t n) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, n);
    if (!h) return nullptr;
    void *p = GlobalLock(h);
    if (!p) GlobalFree(h);
    return p;
}

void GlobalRawRelease(void *p) {
    // The handle is recovered from the address, so a block need not store it.
    HGLOBAL h = GlobalHandle(p);
    if (!h) return;
    GlobalUnlock(h);
    GlobalFree(h);
}

void *RawAlloc(uint32_t n) {
    const uint32_t cls = ClassOf(n);
    if (cls < kPoolClassCount) {
        if (!poolFreeLists[cls]) Refill(cls);
        unsigned char *c = static_cast<unsigned char *>(poolFreeLists[cls]);
        if (!c) return nullptr;
        // Pops the head by reading its link, which must happen before the memset below wipes it.
        std::memcpy(&poolFreeLists[cls], c, sizeof(void *));
        // A recycled chunk still holds its link and freed-byte filling, and callers are promised
        // zeros.
        std::memset(c, 0, n);
        return c;
    }
    if (n >= kPoolGlobalThreshold) return GlobalRaw(n);
    return std::calloc(1, n);
}

// n must be the block's current raw size. It picks the same branch as RawAlloc did, and a wrong
// size would give memory back to the wrong source.
void RawRelease(void *p, uint32_t n) {
    const uint32_t cls = ClassOf(n);
    if (cls < kPoolClassCount) {
        std::memcpy(p, &poolFreeLists[cls], sizeof(void *));
        poolFreeLists[cls] = p;
    } else if (n >= kPoolGlobalThreshold) {
        GlobalRawRelease(p);
    } else {
        std::free(p);
    }
}

// Copies before releasing, so a failed allocation leaves the old block untouched. The smaller raw
// size bounds the copy, and the caller writes the guards afresh afterwards.
void *RawMove(void *p, uint32_t oldRaw, uint32_t newRaw) {
    void *q = RawAlloc(newRaw);
    if (!q) return nullptr;
    std::memcpy(q, p, oldRaw < newRaw ? oldRaw : newRaw);
    RawRelease(p, oldRaw);
    return q;
}

// Resizes a raw block; null when it cannot, and the old block is then still allocated and in place.
void *RawResize(void *p, uint32_t oldRaw, uint32_t newRaw) {
    const uint32_t oc = ClassOf(oldRaw), nc = ClassOf(newRaw);
    // Within one class the chunk already has room, as with raw sizes 52 and 56 in class 7. A
    // change of class, or a step to or from the larger sources, needs a move.
    if (oc < kPoolClassCount || nc < kPoolClassCount) return oc == nc ? p : RawMove(p, oldRaw, newRaw);
    const bool oldGlobal = oldRaw >= kPoolGlobalThreshold, newGlobal = newRaw >= kPoolGlobalThreshold;
    if (!oldGlobal && !newGlobal) return std::realloc(p, newRaw);
    if (oldGlobal && newGlobal) {
        HGLOBAL h = GlobalHandle(p);
        if (!h) return nullptr;
        // The block is unlocked so that GlobalReAlloc may move it, and it is locked again for its
        // new address.
        GlobalUnlock(h);
        HGLOBAL r = GlobalReAlloc(h, newRaw, GMEM_MOVEABLE);
        if (!r) {
            GlobalLock(h);  // keep the old block locked at its address
            return nullptr;
        }
        void *q = GlobalLock(r);
        return q;
    }
    return RawMove(p, oldRaw, newRaw);
}

void WriteGuards(unsigned char *raw, uint32_t size) {
    WriteWord(raw, kPoolHeadGuard);
    WriteWord(raw + 4, size);
    WriteWord(raw + 8 + size, kPoolTailGuard);
    WriteWord(raw + 12 + size, ~size);
}

// Verifies both guards of the block whose caller pointer is `p`; returns the caller size.
uint32_t VerifyGuards(const void *p) {
    const unsigned char *raw = static_cast<const unsigned char *>(p) - 8;
    // The head guard is checked first because the size word behind it is then used to find the
    // trailer.
    if (ReadWord(raw) != kPoolHeadGuard) PoolFatal(__FILE__, kReasonHeadGuard);
    const uint32_t size = ReadWord(raw + 4);
    unsigned char trailer[8];
    std::memcpy(trailer, raw + 8 + size, 8);
    // A damaged size is unlikely to match its complement: size 20 must be paired with 0xFFFFFFEB.
    if (ReadWord(trailer + 4) != ~size) PoolFatal(__FILE__, kReasonSizeComplement);
    if (ReadWord(trailer) != kPoolTailGuard) PoolFatal(__FILE__, kReasonTailGuard);
    return size;
}

// The product of count and size, or POOL_MAX_REQUEST when it is at least that (or overflows).
uint32_t Product(uint32_t count, uint32_t size) {
    // Multiplied in 64 bits, since 65536 times 65536 would wrap to 0 in 32 bits and pass for a
    // tiny request.
    const uint64_t n = uint64_t(count) * uint64_t(size);
    return n >= POOL_MAX_REQUEST ? POOL_MAX_REQUEST : uint32_t(n);
}

}  // namespace

PoolHookFn poolErrorHook = DefaultErrorHook;
PoolHookFn poolFatalHook = DefaultFatalHook;

extern "C" {

// May be called again: it sets three integers and leaves free lists, handlers and hooks as they
// are.
int Q_API PoolInit(void) {
    poolHeaderSize = 8;
    poolTrailerSize = 8;
    poolInitialised = 1;
    return 0;
}

// A zero size is fatal whatever the flags say, but a zero count is valid and yields a block with
// no caller bytes, only guards.
void *Q_API PoolAlloc(unsigned int count, unsigned int size, int flags) {
    if (size == 0) PoolFatal(__FILE__, kReasonZeroSize);
    const uint32_t bytes = Product(count, size);
    unsigned char *raw = nullptr;
    if (bytes < POOL_MAX_REQUEST) raw = static_cast<unsigned char *>(RawAlloc(bytes + kGuardBytes));
    if (!raw) {
        if (flags & POOL_RAISE_ON_FAILURE) PoolRaiseError();
        return nullptr;
    }
    WriteGuards(raw, bytes);
    return raw + 8;
}

// A null *block acts as a first allocation, or as a successful no-op when count or size is 0. An
// existing block asked for 0 bytes is shrunk to an empty block, not freed. On failure without the
// raise flag, *block keeps its old value.
int Q_API PoolRealloc(void **block, unsigned int count, unsigned int size, int flags) {
    if (!block) return -1;
    if (!*block) {
        if (count == 0 || size == 0) return 0;
        *block = PoolAlloc(count, size, flags);
        return *block ? 0 : -1;
    }
    const uint32_t oldSize = VerifyGuards(*block);
    const uint32_t newSize = Product(count, size);
    if (newSize < POOL_MAX_REQUEST) {
        if (newSize == oldSize) return 0;
        unsigned char *raw = static_cast<unsigned char *>(*block) - 8;
        // Freed tail bytes are filled only where the block stays in place, which cannot fail; a resize
        // that can fail must leave every byte of the old block as it was.
        const uint32_t oldClass = ClassOf(oldSize + kGuardBytes);
        // Going from 40 to 36 bytes keeps class 7 (raw 56 and 52), so the 4 bytes behind the new
        // trailer, raw + 52 to raw + 55, are filled.
        if (newSize < oldSize && oldClass < kPoolClassCount && oldClass == ClassOf(newSize + kGuardBytes))
            std::memset(raw + 16 + newSize, kPoolFreedByte, oldSize - newSize);
        unsigned char *moved =
            static_cast<unsigned char *>(RawResize(raw, oldSize + kGuardBytes, newSize + kGuardBytes));
        if (moved) {
            // Growing from 100 to 200 bytes clears bytes 100 to 199. This also wipes the old
            // trailer, which the resize carried along as if it were data.
            if (newSize > oldSize) std::memset(moved + 8 + oldSize, 0, newSize - oldSize);
            WriteGuards(moved, newSize);
            *block = moved + 8;
            return 0;
        }
    }
    if (flags & POOL_RAISE_ON_FAILURE) PoolRaiseError();
    return -1;
}

void Q_API PoolFree(void **block) {
    if (!block || !*block) return;
    const uint32_t size = VerifyGuards(*block);
    unsigned char *raw = static_cast<unsigned char *>(*block) - 8;
    // The fill covers the guards too and must come before RawRelease, which stores the free-list
    // link in the same bytes.
    std::memset(raw, kPoolFreedByte, size + kGuardBytes);
    RawRelease(raw, size + kGuardBytes);
    *block = nullptr;
}

// Reads the header without verifying it, so the block must be a non-null pointer from this
// allocator.
unsigned int Q_API PoolBlockSize(const void *block) {
    return ReadWord(static_cast<const unsigned char *>(block) - 8 + 4);
}

void Q_API PoolCheckBlock(void **block) {
    if (block && *block) VerifyGuards(*block);
}

void Q_API PoolCopy(void *dst, const void *src, unsigned int len) {
    if (len >= POOL_MAX_REQUEST) PoolFatal(__FILE__, kReasonCopyLength);
    if (dst && src && len) std::memcpy(dst, src, len);
}

void *Q_API PoolDuplicate(const void *src, unsigned int len, int flags) {
    if (len >= POOL_MAX_REQUEST) PoolFatal(__FILE__, kReasonDuplicateLength);
    // The length goes in as the count with size 1, so a length of 0 yields an empty block instead
    // of the fatal zero-size case.
    void *p = PoolAlloc(len, 1, flags);
    if (p) PoolCopy(p, src, len);
    return p;
}

void Q_API PoolZero(void *p, unsigned int len) {
    if (len >= POOL_MAX_REQUEST) PoolFatal(__FILE__, kReasonZeroLength);
    if (p && len) std::memset(p, 0, len);
}

// A null pointer compares as a run of zero bytes: null against four zero bytes is equal, against
// 0, 0, 1, 0 it is not.
int Q_API PoolEqual(const void *a, const void *b, unsigned int len) {
    if (len >= POOL_MAX_REQUEST) PoolFatal(__FILE__, kReasonEqualLength);
    if (len == 0 || (!a && !b)) return 1;
    if (a && b) return std::memcmp(a, b, len) == 0 ? 1 : 0;
    const unsigned char *p = static_cast<const unsigned char *>(a ? a : b);
    for (unsigned int i = 0; i < len; ++i)
        if (p[i]) return 0;
    return 1;
}

// Returns the number of handlers now registered. The raise flag means the slot exists whenever
// PoolRealloc returns.
int Q_API PoolAddLowMemoryHandler(PoolLowMemoryFn handler) {
    void *array = poolHandlers;
    PoolRealloc(&array, uint32_t(poolHandlerCount) + 1, sizeof(PoolLowMemoryFn), POOL_RAISE_ON_FAILURE);
    poolHandlers = static_cast<PoolLowMemoryFn *>(array);
    poolHandlers[poolHandlerCount] = handler;
    return ++poolHandlerCount;
}

void Q_API PoolCallLowMemoryHandlers(void) {
    for (int32_t i = 0; i < poolHandlerCount; ++i)
        if (poolHandlers[i]) poolHandlers[i]();
}

// Tests whether size bytes could be had now, giving the handlers one chance to free memory before
// a second try. Flags of 0 keep a failure from raising, though a size of 0 is still fatal.
int Q_API PoolProbe(unsigned int size) {
    void *p = PoolAlloc(1, size, 0);
    if (!p) {
        PoolCallLowMemoryHandlers();
        p = PoolAlloc(1, size, 0);
        if (!p) return -1;
    }
    PoolFree(&p);
    return 0;
}

int Q_API PoolReserve(void) {
    if (poolReserve) return 0;  // one reserve at a time
    // Taken straight from the C heap, so it carries no guards and must be released with free, not
    // PoolFree.
    poolReserve = std::malloc(kPoolReserveBytes);
    return poolReserve ? 0 : -1;
}

void Q_API PoolReleaseReserve(void) {
    if (poolReserve) std::free(poolReserve);
    poolReserve = nullptr;
}

// Setting a hook also clears the error state. A null hook is kept as null, and PoolRaiseError then
// goes straight to abort.
PoolHookFn Q_API PoolSetErrorHook(PoolHookFn hook) {
    PoolHookFn old = poolErrorHook;
    poolErrorHook = hook;
    poolInError = 0;
    return old;
}

int Q_API PoolInError(void) { return poolInError; }

void Q_API PoolRaiseError(void) {
    // Set before the hook runs, so the hook can see it through PoolInError.
    poolInError = 1;
    if (poolErrorHook) poolErrorHook();
    std::abort();
}

PoolHookFn Q_API PoolSetFatalHook(PoolHookFn hook) {
    PoolHookFn old = poolFatalHook;
    // Unlike the error hook, null here restores the default.
    poolFatalHook = hook ? hook : DefaultFatalHook;
    return old;
}

void Q_API PoolFatal(const char *file, int reason) {
    (void)file;
    (void)reason;
    if (poolFatalHook) poolFatalHook();
    FatalExit(POOL_FATAL_EXIT_CODE);
    ExitProcess(POOL_FATAL_EXIT_CODE);
}

int Q_API PoolInitialised(void) { return poolInitialised; }

int Q_API PoolClearInitialised(void) {
    poolInitialised = 0;
    return 0;
}

}  // extern "C"
