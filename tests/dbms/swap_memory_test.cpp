// Memory-backed swap objects and the exports common to every kind.
#include "dbms/swapobject.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <new>
#include <vector>

namespace {

// The cast is unchecked, so the argument must be a memory-backed object. The tests use it to reach
// the handle, capacity and lock count, which the DBMS calls do not expose.
SwapObjectMemory *Mem(SwapObject *o) { return static_cast<SwapObjectMemory *>(o); }

// A global block of `n` bytes holding 0, 1, 2, ... (mod 256).
struct Block {
    // Owned by the block and freed only in its destructor, so an overlay made on it has to leave
    // it allocated when it is released.
    HGLOBAL h;
    explicit Block(int n) : h(GlobalAlloc(GMEM_MOVEABLE, n)) {
        unsigned char *p = static_cast<unsigned char *>(GlobalLock(h));
        // The content encodes the position, so a read shows where it came from: byte 90 holds 90,
        // and byte 300 would hold 44.
        for (int i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(i);
        GlobalUnlock(h);
    }
    ~Block() { GlobalFree(h); }
};

TEST(SwapMemory, NewFastObjectChoosesStorage) {
    // Sizes from 1 to 512000 bytes live in memory. One byte more, zero or a negative size selects
    // a temporary file instead of failing.
    struct Case { int bytes; bool memory; } cases[] = {
        {0, false}, {-5, false}, {512001, false}, {1, true}, {512000, true},
    };
    for (const Case &c : cases) {
        SwapObject *o = DBMSNewFastObject(c.bytes);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(dynamic_cast<SwapObjectFast *>(o) != nullptr, c.memory) << c.bytes;
        EXPECT_EQ(dynamic_cast<SwapObjectTempFile *>(o) != nullptr, !c.memory) << c.bytes;
        // The requested size only reserves room. The object starts empty, whichever storage was
        // chosen.
        EXPECT_EQ(DBMSQuerySize(o), 0);
        if (c.memory) {
            EXPECT_GE(Mem(o)->capacity, c.bytes);
        }
        EXPECT_EQ(DBMSFreeObject(o), 0);
    }
}

TEST(SwapMemory, StoreAppendAndRead) {
    SwapObject *o = DBMSNewFastObject(16);
    unsigned char data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, got[10] = {};
    // The write ends at 100 + 10 = 110, far beyond the 16 bytes asked for, so size and current
    // offset both become 110.
    EXPECT_EQ(DBMSStorePtr(o, 100, data, 10), 0);  // past the end: leaves a gap, grows the block
    EXPECT_EQ(DBMSQuerySize(o), 110);
    EXPECT_EQ(DBMSQueryCurrentOffset(o), 110);
    EXPECT_GE(Mem(o)->capacity, 220);  // twice the needed end
    EXPECT_EQ(DBMSFillPtr(o, 100, got, 10), 0);
    EXPECT_EQ(std::memcmp(got, data, 10), 0);
    EXPECT_EQ(DBMSAppendPtr(o, data, 4), 0);
    EXPECT_EQ(DBMSQuerySize(o), 114);
    EXPECT_EQ(DBMSQueryCurrentOffset(o), 114);
    EXPECT_EQ(DBMSFillPtr(o, 110, got, 4), 0);
    EXPECT_EQ(std::memcmp(got, data, 4), 0);
    // Overwriting bytes 0 to 4 moves the current offset back to 5, the end of this write, while
    // the size keeps its high-water mark of 114.
    EXPECT_EQ(DBMSStorePtr(o, 0, data + 5, 5), 0);  // inside: size unchanged
    EXPECT_EQ(DBMSQuerySize(o), 114);
    EXPECT_EQ(DBMSQueryCurrentOffset(o), 5);

    // DBMSRead starts at the current offset and advances it. Without this reset the read would
    // begin at 5, inside the gap, and miss the bytes just stored.
    EXPECT_EQ(DBMSSetCurrentOffset(o, 0), 0);
    EXPECT_EQ(DBMSRead(o, got, 5), 0);
    EXPECT_EQ(std::memcmp(got, data + 5, 5), 0);
    EXPECT_EQ(DBMSQueryCurrentOffset(o), 5);
    EXPECT_EQ(DBMSFreeObject(o), 0);
}

TEST(SwapMemory, GapOfAStorePastTheEndReadsAsZeros) {
    SwapObject *o = DBMSNewFastObject(256);
    ASSERT_EQ(DBMSAppendPtr(o, "ab", 2), 0);
    unsigned char *block = static_cast<unsigned char *>(GlobalLock(Mem(o)->handle));
    // Dirties the block behind the object's back: the size stays 2 while everything after it holds
    // 0xAA. The later store ends at 101, within the 256 bytes reserved, so zeros in the gap can
    // only come from the store clearing it.
    std::memset(block + 2, 0xAA, size_t(Mem(o)->capacity - 2));  // stale bytes behind the end
    GlobalUnlock(Mem(o)->handle);
    ASSERT_EQ(DBMSStorePtr(o, 100, "z", 1), 0);
    unsigned char got[101];
    ASSERT_EQ(DBMSFillPtr(o, 0, got, 101), 0);
    EXPECT_EQ(got[0], 'a');
    EXPECT_EQ(got[1], 'b');
    // Offsets 2 to 99 were never written through the object, so these 98 bytes must be zero and
    // not the stale pattern.
    for (int i = 2; i < 100; ++i) ASSERT_EQ(got[i], 0) << i;
    EXPECT_EQ(got[100], 'z');
    DBMSFreeObject(o);
}

TEST(SwapMemory, BadRangesChangeNothing) {
    SwapObject *o = DBMSNewFastObject(64);
    unsigned char data[8] = {9, 9, 9, 9, 9, 9, 9, 9}, got[8] = {};
    ASSERT_EQ(DBMSAppendPtr(o, data, 8), 0);
    // With 8 bytes stored, a range must satisfy offset >= 0, len >= 0 and offset + len <= 8. {1,
    // 8} ends at 9 and fails, while the empty {0, 0} succeeds. In the last case the sum no longer
    // fits a 32-bit int, so a plain addition would wrap to a negative end.
    struct Case { int offset; int len; int result; } reads[] = {
        {0, 8, 0}, {0, 0, 0}, {1, 8, -1}, {-1, 2, -1}, {4, -2, -1}, {8, 1, -1}, {0x7FFFFFFF, 2, -1},
    };
    for (const Case &c : reads) {
        // Puts the offset at a value none of the reads would produce, so that an unwanted move
        // shows up.
        DBMSSetCurrentOffset(o, 3);
        EXPECT_EQ(DBMSFillPtr(o, c.offset, got, c.len), c.result) << c.offset << " " << c.len;
        // A successful read of some bytes does move the offset, here to 8, so only failed and
        // empty reads are expected to leave it at 3.
        if (c.result != 0 || c.len == 0) {
            EXPECT_EQ(DBMSQueryCurrentOffset(o), 3);
        }
    }
    EXPECT_EQ(DBMSStorePtr(o, -1, data, 2), -1);
    EXPECT_EQ(DBMSStorePtr(o, 0, data, -2), -1);
    // 0x7FFFFFF0 + 0x20 is 0x80000010, beyond the largest int, so the end of the range cannot be
    // represented.
    EXPECT_EQ(DBMSStorePtr(o, 0x7FFFFFF0, data, 0x20), -1);
    EXPECT_EQ(DBMSAppendPtr(o, data, -1), -1);
    EXPECT_EQ(DBMSStorePtr(o, 0x7FFFFFF0, data, 8), -1);  // fits 32 bits, but no such memory
    EXPECT_EQ(DBMSQuerySize(o), 8);
    EXPECT_EQ(DBMSFillPtr(o, 0, got, 8), 0);
    EXPECT_EQ(std::memcmp(got, data, 8), 0);
    DBMSFreeObject(o);
}

TEST(SwapMemory, OverlayWindowRule) {
    Block b(100);
    // The offset is clamped to 0..100. A size of zero or less means up to the end of the block,
    // and a larger one is cut to what remains: {10, 95} gives 100 - 10 = 90, and {200, 0} gives an
    // empty window at 100.
    struct Case { int offset; int size; int start; int length; } cases[] = {
        {10, 0, 10, 90}, {200, 0, 100, 0}, {10, 50, 10, 50}, {10, 95, 10, 90}, {-5, 0, 0, 100}, {0, -3, 0, 100},
    };
    for (const Case &c : cases) {
        SwapObject *o = DBMSOverlaySwapObjectOnHandle(b.h, c.offset, c.size);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->start, c.start) << c.offset;
        // The position field counts from the start of the block, while the offset seen by callers
        // counts from the start of the window. A new overlay with start 10 therefore has position
        // 10 and current offset 0.
        EXPECT_EQ(o->position, c.start);
        EXPECT_EQ(DBMSQuerySize(o), c.length) << c.offset << " " << c.size;
        EXPECT_EQ(DBMSQueryCurrentOffset(o), 0);
        // Capacity describes the whole underlying block, not the length of the window.
        EXPECT_EQ(Mem(o)->capacity, 100);
        DBMSFreeObject(o);
    }
    unsigned char probe;
    EXPECT_EQ(GlobalSize(b.h), 100u);  // the caller's block survives its overlays
    unsigned char *p = static_cast<unsigned char *>(GlobalLock(b.h));
    probe = p[99];
    GlobalUnlock(b.h);
    EXPECT_EQ(probe, 99);
}

TEST(SwapMemory, OverlayReadsAndRefusesWrites) {
    Block b(100);
    // The window covers block bytes 10 to 99, so offsets run from 0 to 90. Reading 10 bytes at 80
    // is the last such read that fits and returns the values 90 to 99.
    SwapObject *o = DBMSOverlaySwapObjectOnHandle(b.h, 10, 0);
    unsigned char got[10] = {};
    EXPECT_EQ(DBMSFillPtr(o, 85, got, 10), -1);
    EXPECT_EQ(DBMSFillPtr(o, -1, got, 10), -1);
    EXPECT_EQ(DBMSFillPtr(o, 80, got, 10), 0);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(got[i], 90 + i);
    EXPECT_EQ(DBMSQueryCurrentOffset(o), 90);
    EXPECT_EQ(DBMSStorePtr(o, 0, got, 1), -1);
    EXPECT_EQ(DBMSAppendPtr(o, got, 1), -1);
    // DBMSfwrite returns a count of items, so a refused write reports 0 here, not the -1 of the
    // store and append calls.
    EXPECT_EQ(DBMSfwrite(got, 1, 1, o), 0);
    EXPECT_EQ(DBMSQuerySize(o), 90);
    EXPECT_EQ(DBMSQueryCurrentOffset(o), 90);
    // Memory-backed objects have no file.
    char name[DBMS_NAME_SIZE] = "untouched";
    EXPECT_EQ(DBMSQueryFileName(o, name), -1);
    EXPECT_STREQ(name, "untouched");
    EXPECT_EQ(DBMSQueryModDate(o), 0);
    EXPECT_EQ(DBMSUpdateFileSize(o), -1);
    EXPECT_EQ(DBMSSopToTempFile(o, name), -1);
    EXPECT_EQ(DBMSQuerySize(o), 90);  // still usable
    DBMSFreeObject(o);
}

TEST(SwapMemory, OverlayOfFastObjectSeesTheBlockExtent) {
    SwapObject *o = DBMSNewFastObject(64);
    const char text[] = "abcdefgh";
    DBMSAppendPtr(o, text, 8);
    SwapObject *v = DBMSOverlaySwapObject(o, 2, 0);  // measured against the allocated extent
    ASSERT_NE(v, nullptr);
    ASSERT_NE(dynamic_cast<SwapObjectOnHandle *>(v), nullptr);
    // Only 8 bytes were stored, but the window runs to the end of the allocation, so its size
    // follows the source's capacity and not its DBMSQuerySize.
    EXPECT_EQ(DBMSQuerySize(v), Mem(o)->capacity - 2);
    char got[4] = {};
    EXPECT_EQ(DBMSFillPtr(v, 0, got, 4), 0);
    EXPECT_EQ(std::memcmp(got, "cdef", 4), 0);
    DBMSFreeObject(v);
    EXPECT_EQ(DBMSFillPtr(o, 0, got, 4), 0);  // the source is untouched by its overlay's release
    EXPECT_EQ(std::memcmp(got, "abcd", 4), 0);
    DBMSFreeObject(o);
    EXPECT_EQ(DBMSOverlaySwapObject(nullptr, 0, 0), nullptr);
}

TEST(SwapMemory, OffsetsAndSeek) {
    SwapObject *o = DBMSNewFastObject(16);
    DBMSAppendPtr(o, "0123456789", 10);
    // An offset past the end is accepted and clamped to the size, 10.
    EXPECT_EQ(DBMSSetCurrentOffset(o, 1000), 0);
    EXPECT_EQ(DBMSQueryCurrentOffset(o), 10);
    // The rows run in order on one object, each starting from the offset the previous one left.
    // Whence 0 counts from the start, 1 from the current offset and 2 from the end: 10 - 2 = 8,
    // then 8 + 1 = 9, then 9 + 5 is clamped to 10. An unknown whence returns -1 and keeps the
    // offset, and a negative target is stored as it is.
    struct Case { int offset; int whence; int result; int current; } cases[] = {
        {-2, 2, 0, 8}, {1, 1, 0, 9}, {5, 1, 0, 10}, {3, 0, 0, 3}, {0, 3, -1, 3}, {0, -1, -1, 3}, {-4, 0, 0, -4},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DBMSSeek(o, c.offset, c.whence), c.result);
        EXPECT_EQ(DBMSQueryCurrentOffset(o), c.current) << c.offset << " " << c.whence;
    }
    DBMSFreeObject(o);
}

// The results follow the count after the change. A lock succeeds only if the count ends above
// zero, an unlock only if it does not drop below zero, and an object is locked only while the
// count is positive.
TEST(SwapMemory, LockCounting) {
    SwapObject *o = DBMSNewFastObject(8);
    EXPECT_EQ(DBMSObjectLocked(o), 0);
    EXPECT_EQ(DBMSLockObject(o), 0);
    EXPECT_EQ(DBMSLockObject(o), 0);
    EXPECT_EQ(DBMSUnlockObject(o), 0);
    EXPECT_EQ(DBMSObjectLocked(o), 1);
    EXPECT_EQ(DBMSUnlockObject(o), 0);
    EXPECT_EQ(DBMSObjectLocked(o), 0);
    EXPECT_EQ(DBMSUnlockObject(o), -1);  // the count stays at -1
    EXPECT_EQ(Mem(o)->lockCount, -1);
    EXPECT_EQ(DBMSLockObject(o), -1);  // back to 0: still not locked
    EXPECT_EQ(DBMSObjectLocked(o), 0);
    EXPECT_EQ(DBMSLockObject(o), 0);
    EXPECT_EQ(DBMSObjectLocked(o), 1);
    // Set directly to the largest 16-bit value, so that a single further lock overflows to a
    // negative count.
    Mem(o)->lockCount = 0x7FFF;
    EXPECT_EQ(DBMSLockObject(o), -1);  // the 16-bit count wrapped
    DBMSFreeObject(o);
}

// With a null object, queries answer 0 and operations answer -1, so callers need not check before
// each call.
TEST(SwapMemory, NullObjects) {
    char buf[8] = {};
    EXPECT_EQ(DBMSFreeObject(nullptr), -1);
    EXPECT_EQ(DBMSLockObject(nullptr), -1);
    EXPECT_EQ(DBMSUnlockObject(nullptr), -1);
    EXPECT_EQ(DBMSObjectLocked(nullptr), 0);
    EXPECT_EQ(DBMSQuerySize(nullptr), 0);
    EXPECT_EQ(DBMSQueryCurrentOffset(nullptr), 0);
    EXPECT_EQ(DBMSSetCurrentOffset(nullptr, 1), -1);
    EXPECT_EQ(DBMSSeek(nullptr, 0, 0), -1);
    EXPECT_EQ(DBMSfwrite(buf, 1, 1, nullptr), -1);
    EXPECT_EQ(DBMSFillPtr(nullptr, 0, buf, 1), -1);
    EXPECT_EQ(DBMSRead(nullptr, buf, 1), -1);
    EXPECT_EQ(DBMSStorePtr(nullptr, 0, buf, 1), -1);
    EXPECT_EQ(DBMSAppendPtr(nullptr, buf, 1), -1);
    EXPECT_EQ(DBMSQueryFileName(nullptr, buf), -1);
    EXPECT_EQ(DBMSUpdateFileSize(nullptr), -1);
    EXPECT_EQ(DBMSSopToTempFile(nullptr, buf), -1);
    SwapObject *o = DBMSNewFastObject(8);
    // A null source counts as nothing to copy and succeeds, whereas a null destination is an
    // error.
    EXPECT_EQ(DBMSCopySwapObject(o, nullptr), 0);
    EXPECT_EQ(DBMSAppendSwapObject(o, nullptr), 0);
    DBMSAppendPtr(o, "x", 1);
    EXPECT_EQ(DBMSCopySwapObject(nullptr, o), -1);
    DBMSFreeObject(o);
    DBMSDoModuleTest();
}

TEST(SwapMemory, Fwrite) {
    SwapObject *o = DBMSNewFastObject(8);
    const char buf[12] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l'};
    // The result counts whole items, not bytes: 4 * 3 writes 12 bytes and returns 3. Zero or
    // negative factors write nothing. 0x10000 * 0x10000 is 2^32, which a 32-bit product would turn
    // into 0, so it must be refused without changing the size.
    struct Case { int size; int count; int result; int total; } cases[] = {
        {4, 3, 3, 12}, {0, 3, 0, 12}, {4, 0, 0, 12}, {-1, 3, 0, 12}, {2, -1, 0, 12}, {1, 2, 2, 14},
        {0x10000, 0x10000, 0, 14},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DBMSfwrite(buf, c.size, c.count, o), c.result);
        EXPECT_EQ(DBMSQuerySize(o), c.total);
    }
    char got[14];
    DBMSFillPtr(o, 0, got, 14);
    EXPECT_EQ(std::memcmp(got, "abcdefghijklab", 14), 0);
    DBMSFreeObject(o);
}

// A read-only object that records its reads, to see the copy loop's chunks.
struct RecordingSource : SwapObjectOnHandle {
    std::vector<std::pair<int, int>> reads;
    // Offset 0 and size 0 open a window over the whole block.
    explicit RecordingSource(HGLOBAL h) : SwapObjectOnHandle(h, 0, 0) {}
    int FillPtr(int offset, void *buf, int len) override {
        reads.emplace_back(offset, len);
        return SwapObjectOnHandle::FillPtr(offset, buf, len);
    }
};
// A growing destination that notes each write before passing it on. It starts at 16 bytes, so a
// larger copy also makes it grow.
struct RecordingSink : SwapObjectFast {
    std::vector<std::pair<int, int>> stores;
    // Zero-based index of the recorded call at which StorePtr fails. The default -1 matches no
    // call. Appends share the same list and so count towards the index.
    int failAt = -1;
    RecordingSink() : SwapObjectFast(16) {}
    int StorePtr(int offset, const void *buf, int len) override {
        stores.emplace_back(offset, len);
        if (int(stores.size()) - 1 == failAt) return -1;
        return SwapObjectFast::StorePtr(offset, buf, len);
    }
    int AppendPtr(const void *buf, int len) override {
        // Appends carry no offset, and -1 tells them apart from stores in the shared list.
        stores.emplace_back(-1, len);
        return SwapObjectFast::AppendPtr(buf, len);
    }
};

TEST(SwapMemory, CopyGoesThroughTwoKilobyteChunks) {
    Block b(5000);
    RecordingSource *src = new RecordingSource(b.h);
    RecordingSink *dst = new RecordingSink;
    ASSERT_EQ(DBMSCopySwapObject(dst, src), 0);
    // 5000 = 2048 + 2048 + 904: two full chunks and the remainder, with the same offsets on both
    // sides.
    std::vector<std::pair<int, int>> chunks = {{0, 2048}, {2048, 2048}, {4096, 904}};
    EXPECT_EQ(src->reads, chunks);
    EXPECT_EQ(dst->stores, chunks);
    EXPECT_EQ(DBMSQuerySize(dst), 5000);
    std::vector<unsigned char> got(5000);
    ASSERT_EQ(DBMSFillPtr(dst, 0, got.data(), 5000), 0);
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(got[i], static_cast<unsigned char>(i));

    ASSERT_EQ(DBMSAppendSwapObject(dst, src), 0);
    EXPECT_EQ(DBMSQuerySize(dst), 10000);
    std::vector<std::pair<int, int>> appends = {{-1, 2048}, {-1, 2048}, {-1, 904}};
    // The first three entries belong to the copy above, so only the later ones are compared.
    const std::vector<std::pair<int, int>> tail(dst->stores.begin() + 3, dst->stores.end());
    EXPECT_EQ(tail, appends);
    ASSERT_EQ(DBMSFillPtr(dst, 5000, got.data(), 5000), 0);
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(got[i], static_cast<unsigned char>(i));
    DBMSFreeObject(dst);
    DBMSFreeObject(src);
}

TEST(SwapMemory, CopyStopsAtFirstFailure) {
    Block b(5000);
    RecordingSource *src = new RecordingSource(b.h);
    RecordingSink *dst = new RecordingSink;
    // Lets the store at offset 0 through and fails the one at 2048. Two recorded stores then prove
    // that the third chunk was not attempted.
    dst->failAt = 1;
    EXPECT_EQ(DBMSCopySwapObject(dst, src), -1);
    EXPECT_EQ(dst->stores.size(), 2u);
    EXPECT_EQ(DBMSQuerySize(dst), 2048);  // the first chunk stays written
    DBMSFreeObject(dst);
    DBMSFreeObject(src);
}

TEST(SwapMemory, DestroyedRecordCarriesMarker) {
    // The object is built in a local buffer so that its fields can still be inspected after the
    // destructor has run. The global placement form bypasses any allocation function of the class.
    alignas(SwapObjectFast) unsigned char storage[sizeof(SwapObjectFast)];
    SwapObjectFast *o = ::new (storage) SwapObjectFast(32);
    ASSERT_NE(o->handle, nullptr);
    o->~SwapObjectFast();
    EXPECT_EQ(reinterpret_cast<SwapObjectMemory *>(storage)->lockCount, kSwapDestroyedMarker);
    EXPECT_EQ(reinterpret_cast<SwapObjectMemory *>(storage)->handle, nullptr);
    EXPECT_EQ(reinterpret_cast<SwapObjectMemory *>(storage)->capacity, 0);
}

TEST(SwapMemory, RecordsComeFromThePool) {
    SwapObject *o = DBMSNewFastObject(8);
    EXPECT_EQ(PoolBlockSize(o), sizeof(SwapObjectFast));
    // PoolCheckBlock takes the address of a void pointer, which a SwapObject pointer's address
    // does not convert to, hence the local copy.
    void *p = o;
    PoolCheckBlock(&p);
    DBMSFreeObject(o);
}

}  // namespace
