#include "orvane/util.h"
#include "support/raise_catcher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <malloc.h>

namespace {

// A global, because the hook takes no argument that could carry a counter.
int noMemoryCalls = 0;
void Q_API countNoMemory(void) { ++noMemoryCalls; }

class MemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        noMemoryCalls = 0;
        Q_SetNoMemoryHook(countNoMemory);
    }
    void TearDown() override { Q_SetNoMemoryHook(nullptr); }
};

TEST_F(MemoryTest, BothSetsShareOneHeap) {
    // A block from one set may be resized or released by the other.
    char *a = static_cast<char *>(ApiMemAlloc(8));
    ASSERT_NE(a, nullptr);
    std::memcpy(a, "abcdefg", 8);
    // The result replaces a because growing from 8 to 4096 bytes may move the block; the text must
    // come along.
    a = static_cast<char *>(Q_MemResize(a, 4096, 0));
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a, "abcdefg");
    ApiMemRelease(a);

    char *b = static_cast<char *>(Q_MemAlloc(16, 0));
    ASSERT_NE(b, nullptr);
    b = static_cast<char *>(ApiMemResize(b, 32));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Q_MemRelease(b), 0);
}

TEST_F(MemoryTest, ZeroedBlocksAreZero) {
    unsigned char *p = static_cast<unsigned char *>(ApiMemAllocZeroed(7, 13));
    unsigned char *q = static_cast<unsigned char *>(Q_MemAllocZeroed(13, 7, 0));
    ASSERT_NE(p, nullptr);
    ASSERT_NE(q, nullptr);
    for (int i = 0; i < 91; ++i) {
        EXPECT_EQ(p[i], 0);
        EXPECT_EQ(q[i], 0);
    }
    ApiMemRelease(p);
    Q_MemRelease(q);
}

TEST_F(MemoryTest, ResizeOfNullAllocatesAndReleaseOfNullIsHarmless) {
    void *p = ApiMemResize(nullptr, 10);
    ASSERT_NE(p, nullptr);
    ApiMemRelease(p);
    ApiMemRelease(nullptr);
    EXPECT_EQ(Q_MemRelease(nullptr), 0);
}

TEST_F(MemoryTest, FailedAllocationsRaiseOnlyWhenFlagged) {
    // Requests the heap cannot meet: negative sizes and more than the 32-bit address space.
    struct Case {
        const char *name;
        void *(*call)(int flags);
    };
    // 0x10000 * 0x10000 is 2^32, which wraps to 0 in 32 bits, so an unchecked product would ask
    // for an empty block and succeed. The source to duplicate has only 4 bytes, so nothing may be
    // copied before the allocation is known to have worked.
    const Case cases[] = {
        {"Q_MemAlloc", [](int f) { return Q_MemAlloc(-1, f); }},
        {"Q_MemAlloc huge", [](int f) { return Q_MemAlloc(0x7FFFFFF0, f); }},
        {"Q_MemAllocZeroed", [](int f) { return Q_MemAllocZeroed(0x10000, 0x10000, f); }},
        {"Q_MemResize", [](int f) { return Q_MemResize(nullptr, -5, f); }},
        {"Q_MemDuplicate", [](int f) { static char src[4]; return Q_MemDuplicate(src, 0xFFFFFFF0u, f); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so its count runs 0, 1, 1 over the three calls below.
        RaiseCatcher catcher;
        noMemoryCalls = 0;
        EXPECT_EQ(c.call(0), nullptr);
        EXPECT_EQ(catcher.count(), 0);
        EXPECT_EQ(noMemoryCalls, 0);
        // Flagged: the hook runs, the exception is raised, and after continuing the failure is returned.
        EXPECT_EQ(c.call(Q_RAISE_ON_FAILURE | 0x100), nullptr);
        EXPECT_EQ(catcher.count(), 1);
        EXPECT_EQ(noMemoryCalls, 1);
        // Other bits are ignored.
        EXPECT_EQ(c.call(0x7FFFFFFE), nullptr);
        EXPECT_EQ(catcher.count(), 1);
    }
    EXPECT_EQ(ApiMemAlloc(-1), nullptr);
    EXPECT_EQ(ApiMemAllocZeroed(0x10000, 0x10000), nullptr);
}

TEST_F(MemoryTest, FailedResizeKeepsTheOldBlock) {
    char *p = static_cast<char *>(Q_MemAlloc(4, 0));
    ASSERT_NE(p, nullptr);
    std::memcpy(p, "xyz", 4);
    // The result is not stored in p, since the null would lose the only pointer to a block that is
    // still owned.
    EXPECT_EQ(Q_MemResize(p, 0x7FFFFFF0, 0), nullptr);
    EXPECT_EQ(ApiMemResize(p, 0x7FFFFFF0), nullptr);
    EXPECT_STREQ(p, "xyz");
    Q_MemRelease(p);
}

TEST_F(MemoryTest, ResizeToZeroGivesAnEmptyBlock) {
    // Not a failure: a block of 0 bytes that the heap knows, never NULL with the old block gone.
    for (int flags : {0, Q_RAISE_ON_FAILURE}) {
        RaiseCatcher catcher;
        void *p = Q_MemAlloc(24, 0);
        ASSERT_NE(p, nullptr);
        void *q = Q_MemResize(p, 0, flags);
        ASSERT_NE(q, nullptr);
        EXPECT_EQ(_msize(q), 0u);
        EXPECT_EQ(catcher.count(), 0);
        void *r = ApiMemResize(q, 0);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(_msize(r), 0u);
        r = ApiMemResize(r, 5);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(_msize(r), 5u);
        ApiMemRelease(r);
    }
    EXPECT_EQ(noMemoryCalls, 0);
}

TEST_F(MemoryTest, ReleaseAtLeavesThePointer) {
    void *p = Q_MemAlloc(32, 0);
    void *slot = p;
    EXPECT_EQ(Q_MemReleaseAt(&slot), 0);
    EXPECT_EQ(slot, p);
    // The block is gone but slot still holds its address, so a second call without this line would
    // release it twice.
    slot = nullptr;
    EXPECT_EQ(Q_MemReleaseAt(&slot), 0);
}

TEST_F(MemoryTest, DuplicateCopiesAndNullSourceNeverRaises) {
    const char src[] = "duplicate me";
    char *d = static_cast<char *>(Q_MemDuplicate(src, sizeof src, 0));
    ASSERT_NE(d, nullptr);
    EXPECT_NE(d, src);
    EXPECT_STREQ(d, src);
    Q_MemRelease(d);

    RaiseCatcher catcher;
    // A missing source is no failed allocation, so even the flag brings neither hook nor
    // exception.
    EXPECT_EQ(Q_MemDuplicate(nullptr, 8, Q_RAISE_ON_FAILURE), nullptr);
    EXPECT_EQ(catcher.count(), 0);
    EXPECT_EQ(noMemoryCalls, 0);
}

TEST_F(MemoryTest, CopyZeroAndEqual) {
    char dst[8] = "-------";
    // The source comes first and the destination second, unlike memcpy; 0 means copied and 1 a
    // null argument.
    EXPECT_EQ(Q_MemCopy(nullptr, dst, 4), 1);
    EXPECT_STREQ(dst, "-------");
    EXPECT_EQ(Q_MemCopy("abcd", nullptr, 4), 1);
    EXPECT_EQ(Q_MemCopy("abcd", dst, 4), 0);
    EXPECT_STREQ(dst, "abcd---");
    EXPECT_EQ(Q_MemCopyBytes("WX", dst + 5, 2), 0);
    EXPECT_STREQ(dst, "abcd-WX");
    EXPECT_EQ(Q_MemCopyBytes(nullptr, dst, 1), 1);

    EXPECT_EQ(Q_MemZero(nullptr, 4), 1);
    EXPECT_EQ(Q_MemZero(dst + 1, 2), 0);
    EXPECT_EQ(dst[0], 'a');
    EXPECT_EQ(dst[1], 0);
    EXPECT_EQ(dst[2], 0);
    EXPECT_EQ(dst[3], 'd');

    EXPECT_EQ(Q_MemEqual("abc", "abd", 2), 1);
    EXPECT_EQ(Q_MemEqual("abc", "abd", 3), 0);
    EXPECT_EQ(Q_MemEqual("abc", "xyz", 0), 1);
    // Zero bytes of two texts are equal, but a null side gives 0 even with a count of zero.
    EXPECT_EQ(Q_MemEqual(nullptr, "abc", 0), 0);
    EXPECT_EQ(Q_MemEqual("abc", nullptr, 3), 0);
}

}  // namespace
