/*
 * Checks the Q_Handle calls against the Windows global heap beneath them. A handle is a global
 * memory block that starts with a 4-byte size, and Q_HandleLock gives the address just after it.
 * The tests therefore look at each block twice: through the Q_ calls, and raw through GlobalLock,
 * GlobalSize and GlobalFlags. Resizing and deleting need an unlocked handle, so every test
 * balances its locks before it deletes.
 */
#include "orvane/util.h"
#include "support/raise_catcher.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

int noMemoryCalls = 0;
void Q_API countNoMemory(void) { ++noMemoryCalls; }

// Reads the stored size without Q_HandleSize, so the two can be checked against each other. Its
// own lock is undone before it returns.
unsigned rawPrefix(QHandle h) {
    void *p = GlobalLock(h);
    unsigned size;
    std::memcpy(&size, p, 4);
    GlobalUnlock(h);
    return size;
}

// The bytes count up from `first`, so a test can tell where each came from: filled(4, 100) holds
// 100 to 103. The handle comes back unlocked, ready to resize or delete.
QHandle filled(unsigned size, unsigned char first) {
    QHandle h = Q_HandleNew(size, 0);
    unsigned char *p = static_cast<unsigned char *>(Q_HandleLock(h));
    for (unsigned i = 0; i < size; ++i) p[i] = static_cast<unsigned char>(first + i);
    Q_HandleUnlock(h);
    return h;
}

TEST(HandleTest, NewHandleIsZeroFilledUnlockedGlobalMemory) {
    QHandle h = Q_HandleNew(100, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u);
    EXPECT_EQ(GlobalSize(h), 104u);
    EXPECT_EQ(rawPrefix(h), 100u);
    EXPECT_EQ(Q_HandleSize(h), 100u);
    unsigned char *p = static_cast<unsigned char *>(Q_HandleLock(h));
    ASSERT_NE(p, nullptr);
    // GlobalLock adds a second lock here. The GlobalUnlock below drops it, which is why
    // Q_HandleUnlock later reports 0 left.
    EXPECT_EQ(p, static_cast<unsigned char *>(GlobalLock(h)) + 4);
    GlobalUnlock(h);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(p[i], 0) << i;
    EXPECT_EQ(Q_HandleUnlock(h), 0);
    EXPECT_EQ(Q_HandleDelete(h), 0);
}

TEST(HandleTest, ZeroSizeHandleLocksToAnAddress) {
    QHandle h = Q_HandleNew(0, 0);
    ASSERT_NE(h, nullptr);
    // The address has no data bytes behind it, so nothing may be read or written through it.
    EXPECT_NE(Q_HandleLock(h), nullptr);
    EXPECT_EQ(Q_HandleUnlock(h), 0);
    EXPECT_EQ(Q_HandleSize(h), 0u);
    EXPECT_EQ(Q_HandleDelete(h), 0);
}

TEST(HandleTest, SizeLimit) {
    noMemoryCalls = 0;
    Q_SetNoMemoryHook(countNoMemory);
    RaiseCatcher catcher;

    QHandle big = Q_HandleNew(99999999, 0);  // attempted on the heap
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(Q_HandleSize(big), 99999999u);

    // 99999999 is the largest size accepted. One byte more gives null, and raises only when the
    // flag asks for it.
    EXPECT_EQ(Q_HandleNew(100000000, 0), nullptr);
    EXPECT_EQ(catcher.count(), 0);
    EXPECT_EQ(Q_HandleNew(100000000, Q_RAISE_ON_FAILURE), nullptr);
    EXPECT_EQ(catcher.count(), 1);
    EXPECT_EQ(noMemoryCalls, 1);

    EXPECT_EQ(Q_HandleResize(big, 100000000, Q_RAISE_ON_FAILURE), nullptr);
    EXPECT_EQ(catcher.count(), 2);
    EXPECT_EQ(noMemoryCalls, 2);
    EXPECT_EQ(Q_HandleSize(big), 99999999u);  // the refused resize left it alone
    EXPECT_EQ(Q_HandleDelete(big), 0);
    // The hook outlives this test, so it is taken out again for those that follow.
    Q_SetNoMemoryHook(nullptr);
}

TEST(HandleTest, LocksNestAndBlockDelete) {
    QHandle h = Q_HandleNew(8, 0);
    ASSERT_NE(Q_HandleLock(h), nullptr);
    ASSERT_NE(Q_HandleLock(h), nullptr);
    // The result is the number of locks left: 1 of 2 here. Delete returns 1 when it refuses and 0
    // when it frees.
    EXPECT_EQ(Q_HandleUnlock(h), 1);
    EXPECT_EQ(Q_HandleDelete(h), 1);
    EXPECT_EQ(Q_HandleSize(h), 8u);  // still intact
    EXPECT_EQ(Q_HandleUnlock(h), 0);
    EXPECT_EQ(Q_HandleDelete(h), 0);
    // For null, 1 means failure, not one remaining lock.
    EXPECT_EQ(Q_HandleUnlock(nullptr), 1);
    EXPECT_EQ(Q_HandleLock(nullptr), nullptr);
    EXPECT_EQ(Q_HandleDelete(nullptr), 1);
}

TEST(HandleTest, ResizeGrowsWithZerosAndShrinkCuts) {
    QHandle h = filled(8, 1);
    // From here on only the returned handle is used. The raw size becomes 16 + 4 = 20.
    QHandle g = Q_HandleResize(h, 16, 0);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(Q_HandleSize(g), 16u);
    EXPECT_EQ(rawPrefix(g), 16u);
    EXPECT_EQ(GlobalSize(g), 20u);
    const unsigned char *p = static_cast<const unsigned char *>(Q_HandleLock(g));
    for (int i = 0; i < 8; ++i) EXPECT_EQ(p[i], i + 1);
    for (int i = 8; i < 16; ++i) EXPECT_EQ(p[i], 0);
    Q_HandleUnlock(g);

    QHandle s = Q_HandleResize(g, 3, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Q_HandleSize(s), 3u);
    p = static_cast<const unsigned char *>(Q_HandleLock(s));
    EXPECT_EQ(p[0], 1);
    EXPECT_EQ(p[2], 3);
    Q_HandleUnlock(s);
    EXPECT_EQ(Q_HandleDelete(s), 0);
}

TEST(HandleTest, ResizeRefusesALockedHandle) {
    RaiseCatcher catcher;
    QHandle h = filled(4, 9);
    Q_HandleLock(h);
    EXPECT_EQ(Q_HandleResize(h, 40, 0), nullptr);
    EXPECT_EQ(catcher.count(), 0);
    EXPECT_EQ(Q_HandleResize(h, 40, Q_RAISE_ON_FAILURE), nullptr);
    EXPECT_EQ(catcher.count(), 1);
    // The refused resizes left the lock count at 1, so this single unlock brings it to 0.
    EXPECT_EQ(Q_HandleUnlock(h), 0);
    EXPECT_EQ(Q_HandleSize(h), 4u);
    EXPECT_EQ(Q_HandleDelete(h), 0);
}

TEST(HandleTest, Equal) {
    // d holds the same first nine bytes as a, so only its size sets it apart; c has the same size
    // but other bytes.
    QHandle a = filled(10, 0), b = filled(10, 0), c = filled(10, 1), d = filled(9, 0);
    QHandle e1 = Q_HandleNew(0, 0), e2 = Q_HandleNew(0, 0);
    EXPECT_EQ(Q_HandleEqual(a, a), 1);
    EXPECT_EQ(Q_HandleEqual(a, b), 1);
    EXPECT_EQ(Q_HandleEqual(a, c), 0);
    EXPECT_EQ(Q_HandleEqual(a, d), 0);
    EXPECT_EQ(Q_HandleEqual(e1, e2), 1);
    // Null equals nothing, not even another null.
    EXPECT_EQ(Q_HandleEqual(nullptr, nullptr), 0);
    EXPECT_EQ(Q_HandleEqual(a, nullptr), 0);
    EXPECT_EQ(GlobalFlags(a) & GMEM_LOCKCOUNT, 0u);  // every lock was undone
    for (QHandle h : {a, b, c, d, e1, e2}) EXPECT_EQ(Q_HandleDelete(h), 0);
}

TEST(HandleTest, CopyTakesTheSmallerSize) {
    QHandle src = filled(10, 1), small = filled(4, 100), large = filled(20, 100);
    // The smaller size limits the copy: min(10, 4) = 4 bytes, and the target keeps its own size.
    EXPECT_EQ(Q_HandleCopy(src, small), 0);
    EXPECT_EQ(Q_HandleSize(small), 4u);
    const unsigned char *p = static_cast<const unsigned char *>(Q_HandleLock(small));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p[i], i + 1);
    Q_HandleUnlock(small);

    EXPECT_EQ(Q_HandleCopy(src, large), 0);
    EXPECT_EQ(Q_HandleSize(large), 20u);
    p = static_cast<const unsigned char *>(Q_HandleLock(large));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(p[i], i + 1);
    for (int i = 10; i < 20; ++i) EXPECT_EQ(p[i], 100 + i);  // kept their values
    Q_HandleUnlock(large);

    // Copying onto itself locks one handle as both source and target; the loop below checks that
    // both locks were undone.
    EXPECT_EQ(Q_HandleCopy(src, src), 0);
    EXPECT_EQ(Q_HandleCopy(nullptr, src), 1);
    EXPECT_EQ(Q_HandleCopy(src, nullptr), 1);
    for (QHandle h : {src, small, large}) {
        EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u);
        EXPECT_EQ(Q_HandleDelete(h), 0);
    }
}

TEST(HandleTest, ZeroClearsDataNotPrefix) {
    QHandle h = filled(6, 1);
    EXPECT_EQ(Q_HandleZero(h), 0);
    // Had the prefix been cleared too, this would be 0.
    EXPECT_EQ(Q_HandleSize(h), 6u);
    const unsigned char *p = static_cast<const unsigned char *>(Q_HandleLock(h));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(p[i], 0);
    Q_HandleUnlock(h);
    EXPECT_EQ(Q_HandleZero(nullptr), 1);
    EXPECT_EQ(Q_HandleDelete(h), 0);
}

}  // namespace
