// Pooled allocator: size classes, guards, zero fill, resizing, handlers, probe, reserve and hooks.
#include "dbms/pool.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <vector>

namespace {

unsigned char *Raw(void *p) { return static_cast<unsigned char *>(p) - 8; }
uint32_t Word(const unsigned char *p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Where a block's raw bytes come from.
enum class Source { FreeList, Heap, Global };

// A block is served from a free list when its raw chunk is the head of its class list once freed again.
Source SourceOf(unsigned int size) {
    void *p = PoolAlloc(1, size, 0);
    EXPECT_NE(p, nullptr);
    unsigned char *raw = Raw(p);
    HGLOBAL h = GlobalHandle(raw);
    // A block of global memory: its handle locks to the raw address and measures the raw size.
    const bool global = h && GlobalLock(h) == raw && GlobalSize(h) == size + 16;
    if (h) GlobalUnlock(h);
    PoolFree(&p);
    const uint32_t cls = (size + 16 + 7) / 8;
    if (cls < 8 && poolFreeLists[cls] == raw) return Source::FreeList;
    return global ? Source::Global : Source::Heap;
}

TEST(Pool, InitSetsGuardSizesAndFlag) {
    PoolClearInitialised();
    EXPECT_EQ(PoolInitialised(), 0);
    EXPECT_EQ(PoolInit(), 0);
    EXPECT_EQ(poolHeaderSize, 8);
    EXPECT_EQ(poolTrailerSize, 8);
    EXPECT_EQ(PoolInitialised(), 1);
}

TEST(Pool, SizeClassBoundaries) {
    struct Case { unsigned int size; Source source; } cases[] = {
        {0, Source::FreeList},  {1, Source::FreeList},  {40, Source::FreeList}, {41, Source::Heap},
        {8175, Source::Heap},  {8176, Source::Global}, {20000, Source::Global},
    };
    for (const Case &c : cases) {
        void *p = PoolAlloc(c.size ? 1 : 0, c.size ? c.size : 8, 0);  // count 0 gives a block of size 0
        ASSERT_NE(p, nullptr);
        PoolFree(&p);
        if (c.size) {
            EXPECT_EQ(SourceOf(c.size), c.source) << c.size;
        }
    }
}

TEST(Pool, BlockLayoutAndGuards) {
    for (unsigned int size : {0u, 3u, 40u, 41u, 1000u, 8176u, 9001u}) {
        void *p = PoolAlloc(size ? 1 : 0, size ? size : 1, 0);
        ASSERT_NE(p, nullptr);
        unsigned char *raw = Raw(p);
        EXPECT_EQ(Word(raw), 0xDFDFDFDFu);
        EXPECT_EQ(Word(raw + 4), size);
        EXPECT_EQ(PoolBlockSize(p), size);
        EXPECT_EQ(Word(raw + 8 + size), 0x20202020u);
        EXPECT_EQ(Word(raw + 12 + size), ~size);
        for (unsigned int i = 0; i < size; ++i) ASSERT_EQ(static_cast<unsigned char *>(p)[i], 0) << size;
        PoolCheckBlock(&p);
        PoolFree(&p);
        EXPECT_EQ(p, nullptr);
        PoolFree(&p);  // a second release through the nulled pointer does nothing
        EXPECT_EQ(p, nullptr);
    }
}

TEST(Pool, ReusedChunkReadsZeroAndFreedChunkIsFilled) {
    void *p = PoolAlloc(1, 30, 0);
    unsigned char *raw = Raw(p);
    std::memset(p, 0xAB, 30);
    PoolFree(&p);
    // Released: 0xFD over the raw bytes, except the list link in the first four.
    for (int i = 4; i < 46; ++i) ASSERT_EQ(raw[i], 0xFD) << i;
    void *q = PoolAlloc(1, 30, 0);
    EXPECT_EQ(Raw(q), raw);
    for (int i = 0; i < 30; ++i) ASSERT_EQ(static_cast<unsigned char *>(q)[i], 0);
    PoolFree(&q);
}

TEST(Pool, RefillThreadsChunksInAddressOrder) {
    // Empty class 4 (raw 25..32) so the next allocation refills it from a fresh slab.
    std::vector<void *> held;
    while (poolFreeLists[4]) held.push_back(PoolAlloc(1, 16, 0));
    void *first = PoolAlloc(1, 16, 0);  // the refill's head: the slab's last chunk
    void *second = PoolAlloc(1, 16, 0);
    EXPECT_EQ(Raw(first) - Raw(second), 32);
    void *link;
    std::memcpy(&link, poolFreeLists[4], sizeof link);
    EXPECT_EQ(static_cast<unsigned char *>(poolFreeLists[4]) - static_cast<unsigned char *>(link), 32);
    PoolFree(&second);
    PoolFree(&first);
    for (void *&p : held) PoolFree(&p);
}

TEST(Pool, RequestLimit) {
    EXPECT_EQ(PoolAlloc(1, 100000000, 0), nullptr);
    EXPECT_EQ(PoolAlloc(10000, 10000, 0), nullptr);
    EXPECT_EQ(PoolAlloc(0x10000, 0x10000, 0), nullptr);  // the product wraps in 32 bits
    void *p = PoolAlloc(1, 99999999, 0);  // below the limit: tried, and global memory has room
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(PoolBlockSize(p), 99999999u);
    EXPECT_EQ(static_cast<unsigned char *>(p)[99999998], 0);
    PoolFree(&p);
    void *q = PoolAlloc(4, 25, 0);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(PoolBlockSize(q), 100u);
    PoolFree(&q);
}

TEST(Pool, ReallocWithinAndAcrossClasses) {
    void *p = PoolAlloc(1, 20, 0);
    std::memset(p, 0x5A, 20);
    void *before = p;
    ASSERT_EQ(PoolRealloc(&p, 1, 22, 0), 0);
    EXPECT_EQ(p, before);  // classes 5 and 5
    EXPECT_EQ(PoolBlockSize(p), 22u);
    EXPECT_EQ(static_cast<unsigned char *>(p)[20], 0);
    EXPECT_EQ(static_cast<unsigned char *>(p)[21], 0);
    PoolCheckBlock(&p);

    // Shrinking in place: the new trailer follows the caller's bytes, the old bytes behind it are 0xFD.
    std::memset(p, 0x5A, 22);
    ASSERT_EQ(PoolRealloc(&p, 1, 17, 0), 0);
    EXPECT_EQ(p, before);
    unsigned char *c = static_cast<unsigned char *>(p);
    for (int i = 0; i < 17; ++i) EXPECT_EQ(c[i], 0x5A) << i;
    for (int i = 25; i < 30; ++i) EXPECT_EQ(c[i], kPoolFreedByte) << i;
    PoolCheckBlock(&p);

    ASSERT_EQ(PoolRealloc(&p, 1, 20, 0), 0);
    for (int i = 17; i < 20; ++i) EXPECT_EQ(c[i], 0) << i;
    std::memset(p, 0x5A, 20);
    ASSERT_EQ(PoolRealloc(&p, 1, 30, 0), 0);  // class 5 to class 6
    EXPECT_NE(p, before);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(static_cast<unsigned char *>(p)[i], 0x5A) << i;
    for (int i = 20; i < 30; ++i) EXPECT_EQ(static_cast<unsigned char *>(p)[i], 0) << i;
    EXPECT_EQ(poolFreeLists[5], Raw(before));  // the old chunk went back to its list
    PoolFree(&p);
}

TEST(Pool, ReallocAcrossHeapAndGlobal) {
    const unsigned int steps[] = {100, 5000, 8176, 30000, 9000, 2000, 10, 300};
    void *p = PoolAlloc(1, 1, 0);
    static_cast<unsigned char *>(p)[0] = 0x11;
    unsigned int size = 1;
    for (unsigned int next : steps) {
        ASSERT_EQ(PoolRealloc(&p, next, 1, 0), 0) << next;
        EXPECT_EQ(PoolBlockSize(p), next);
        unsigned char *b = static_cast<unsigned char *>(p);
        EXPECT_EQ(b[0], 0x11) << next;
        for (unsigned int i = size; i < next; ++i) ASSERT_EQ(b[i], 0) << next << " " << i;
        std::memset(b + 1, 0x22, next - 1);
        PoolCheckBlock(&p);
        size = next;
    }
    PoolFree(&p);
}

TEST(Pool, ReallocShrinkFillsTailAndKeepsGuards) {
    void *p = PoolAlloc(1, 1000, 0);
    std::memset(p, 0x33, 1000);
    ASSERT_EQ(PoolRealloc(&p, 1, 900, 0), 0);  // heap to heap
    EXPECT_EQ(PoolBlockSize(p), 900u);
    for (int i = 0; i < 900; ++i) ASSERT_EQ(static_cast<unsigned char *>(p)[i], 0x33);
    PoolCheckBlock(&p);
    PoolFree(&p);
}

TEST(Pool, ReallocEdgeCases) {
    void *p = nullptr;
    EXPECT_EQ(PoolRealloc(&p, 0, 8, 0), 0);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(PoolRealloc(&p, 3, 0, 0), 0);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(PoolRealloc(&p, 2, 8, 0), 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(PoolBlockSize(p), 16u);
    void *same = p;
    EXPECT_EQ(PoolRealloc(&p, 4, 4, 0), 0);  // equal size: nothing changes
    EXPECT_EQ(p, same);
    std::memset(p, 7, 16);
    EXPECT_EQ(PoolRealloc(&p, 1, 100000000, 0), -1);  // too large: the block stays as it was
    EXPECT_EQ(p, same);
    EXPECT_EQ(PoolBlockSize(p), 16u);
    EXPECT_EQ(static_cast<unsigned char *>(p)[15], 7);
    PoolCheckBlock(&p);
    EXPECT_EQ(PoolRealloc(&p, 0, 1, 0), 0);  // down to size 0
    EXPECT_EQ(PoolBlockSize(p), 0u);
    PoolFree(&p);
}

TEST(Pool, ByteUtilities) {
    unsigned char a[8] = {1, 2, 3, 4, 5, 6, 7, 8}, b[8] = {}, zero[8] = {};
    PoolCopy(b, a, 8);
    EXPECT_EQ(std::memcmp(a, b, 8), 0);
    PoolCopy(nullptr, a, 8);  // no destination: nothing
    PoolCopy(b, nullptr, 8);
    PoolZero(b, 4);
    EXPECT_EQ(b[3], 0);
    EXPECT_EQ(b[4], 5);
    PoolZero(nullptr, 4);

    struct Case { const void *x; const void *y; unsigned int len; int equal; } cases[] = {
        {a, a, 8, 1},          {a, b, 8, 0},       {a, b, 0, 1},        {b + 4, a + 4, 4, 1},
        {nullptr, zero, 8, 1}, {zero, nullptr, 8, 1}, {nullptr, a, 8, 0}, {nullptr, nullptr, 8, 1},
    };
    for (const Case &c : cases) EXPECT_EQ(PoolEqual(c.x, c.y, c.len), c.equal);

    void *d = PoolDuplicate(a, 8, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(PoolBlockSize(d), 8u);
    EXPECT_EQ(std::memcmp(d, a, 8), 0);
    PoolFree(&d);
}

int handlerCalls[3];
int handlerOrder[8];
int handlerSeq;
void Q_API HandlerA() { ++handlerCalls[0]; handlerOrder[handlerSeq++ & 7] = 0; }
void Q_API HandlerB() { ++handlerCalls[1]; handlerOrder[handlerSeq++ & 7] = 1; }

TEST(Pool, LowMemoryHandlersAndProbe) {
    const int base = poolHandlerCount;
    EXPECT_EQ(PoolAddLowMemoryHandler(HandlerA), base + 1);
    EXPECT_EQ(PoolAddLowMemoryHandler(HandlerB), base + 2);
    handlerSeq = 0;
    PoolCallLowMemoryHandlers();
    EXPECT_EQ(handlerCalls[0], 1);
    EXPECT_EQ(handlerCalls[1], 1);
    EXPECT_EQ(handlerOrder[0], 0);
    EXPECT_EQ(handlerOrder[1], 1);

    EXPECT_EQ(PoolProbe(1000), 0);  // met at once: no handler runs
    EXPECT_EQ(handlerCalls[0], 1);
    EXPECT_EQ(PoolProbe(100000000), -1);  // never met: each handler once, then -1
    EXPECT_EQ(handlerCalls[0], 2);
    EXPECT_EQ(handlerCalls[1], 2);

    // Drop our handlers again so other tests see the list as it was.
    poolHandlerCount = base;
}

TEST(Pool, Reserve) {
    PoolReleaseReserve();
    EXPECT_EQ(poolReserve, nullptr);
    EXPECT_EQ(PoolReserve(), 0);
    void *r = poolReserve;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(PoolReserve(), 0);  // one reserve: the first is kept, not leaked
    EXPECT_EQ(poolReserve, r);
    PoolReleaseReserve();
    EXPECT_EQ(poolReserve, nullptr);
    PoolReleaseReserve();
}

void Q_API QuietHook() {}

TEST(Pool, HooksAndErrorState) {
    PoolHookFn previous = PoolSetErrorHook(QuietHook);
    EXPECT_NE(previous, nullptr);  // the default error hook
    EXPECT_EQ(PoolInError(), 0);
    poolInError = 1;
    EXPECT_EQ(PoolSetErrorHook(previous), QuietHook);
    EXPECT_EQ(PoolInError(), 0);  // installing a hook clears the state

    PoolHookFn fatal = PoolSetFatalHook(QuietHook);
    EXPECT_NE(fatal, nullptr);
    EXPECT_EQ(PoolSetFatalHook(nullptr), QuietHook);
    EXPECT_EQ(poolFatalHook, fatal);  // null restores the default
}

}  // namespace
