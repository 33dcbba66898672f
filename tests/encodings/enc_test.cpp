// Encoding selection and the text functions that step over two-byte characters.
#include "orvane/enc.h"
#include "orvane/util.h"
#include "support/enc_model.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Runs the encoding selection and the text functions over tables of byte strings, where a row
// holds the input, an encoding index and the exact result. Many rows repeat the same bytes under
// Shift-JIS and Roman, so the answers differ only through the pairing of lead and trail bytes. The
// scans must pair bytes from the start of the text, because a byte's role can't be told from its
// value alone. Selection and records are global state, so the fixture selects Roman again around
// each test. The last test combines the searches, cuts and copies on path-like texts.
constexpr int kRoman = 0, kSjis = 1, kKsc = 2, kBig5 = 3, kGb = 4;

// Tests here select other encodings and even overwrite records. Calling Q_EncInit on both sides
// rebuilds the tables and puts the selection back to 0, so the tests don't depend on the order
// they run in.
class EncTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Q_EncInit("OrvaneRoman"), 0); }
    void TearDown() override { Q_EncInit("OrvaneRoman"); }
};

// The order of the calls matters, since an unmatched name is answered with whatever was selected
// before it.
TEST_F(EncTest, InitSelectsByNameCaseInsensitively) {
    EXPECT_EQ(Q_EncInit("bIg5"), 3);
    EXPECT_EQ(EncCurrent, 3);
    // An unknown name is no error and no fall back to Roman: the selection stays and its index is
    // returned, here the 3 left by "bIg5". A null name below behaves the same way.
    EXPECT_EQ(Q_EncInit("Latin1"), 3);
    EXPECT_EQ(EncCurrent, 3);
    EXPECT_EQ(Q_EncInit(nullptr), 3);
    EXPECT_EQ(Q_EncInit("gb2312-80.euc"), 4);
    EXPECT_EQ(Q_EncInit("JISX0208.SHIFTJIS"), 1);
    EXPECT_EQ(Q_EncInit("orvaneroman"), 0);
    // These indexes describe the tables, not the selection, so they must hold their values while
    // Roman is the current encoding.
    EXPECT_EQ(EncIndexRoman, 0);
    EXPECT_EQ(EncIndexShiftJIS, 1);
    EXPECT_EQ(EncIndexKSC, 2);
    EXPECT_EQ(EncIndexBig5, 3);
    EXPECT_EQ(EncIndexGB, 4);
    EXPECT_EQ(EncIndexLast, 4);
}

// Compares all 256 byte values of each encoding with the independent rules in encmodel. The flags
// must be exactly 0 or 1, not just zero or nonzero.
TEST_F(EncTest, RecordsHoldTheRangesAndNames) {
    const char *names[] = {"OrvaneRoman", "JISX0208.ShiftJIS", "KSC5601-1992", "BIG5", "GB2312-80.EUC"};
    for (int e = 0; e < Q_ENC_COUNT; ++e) {
        EXPECT_STREQ(EncRecords[e].name, names[e]);
        EXPECT_STREQ(Q_EncName(e), names[e]);
        for (int b = 0; b < 256; ++b) {
            EXPECT_EQ(EncRecords[e].leadFlags[b], encmodel::isLead(e, b) ? 1 : 0) << e << " lead " << b;
            EXPECT_EQ(EncRecords[e].trailFlags[b], encmodel::isTrail(e, b) ? 1 : 0) << e << " trail " << b;
        }
        // The terminator must not count as a second byte. Otherwise a lead byte at the end of a
        // text would pair with the zero and carry a scan past the end.
        EXPECT_EQ(EncRecords[e].trailFlags[0], 0);
    }
    // 5 is the first index past the table, and -1 turns into the largest unsigned value, so a
    // negative index from a caller has to end in null as well.
    EXPECT_EQ(Q_EncName(5), nullptr);
    EXPECT_EQ(Q_EncName(static_cast<unsigned>(-1)), nullptr);
    // Rebuilding restores records a client changed.
    EncRecords[1].leadFlags[0x41] = 1;
    EncRecords[2].name = "other";
    // A null name selects nothing new but still rebuilds every record, which the two checks below
    // rely on.
    Q_EncInit(nullptr);
    EXPECT_EQ(EncRecords[1].leadFlags[0x41], 0);
    EXPECT_STREQ(Q_EncName(2), "KSC5601-1992");
}

// 0 is both Roman's index and the answer for no match, so a caller can't tell the two apart from
// the result. "BIG" and "BIG55" show that the whole name must match, not a prefix of it.
TEST_F(EncTest, IndexOfName) {
    struct Case { const char *name; int index; } cases[] = {
        {"KSC5601-1992", 2}, {"ksc5601-1992", 2}, {"jisx0208.shiftjis", 1}, {"Big5", 3},
        {"GB2312-80.euc", 4}, {"nothing", 0}, {"OrvaneRoman", 0}, {"", 0}, {nullptr, 0}, {"BIG", 0},
        {"BIG55", 0},
    };
    for (const Case &c : cases) EXPECT_EQ(Q_EncIndex(c.name), c.index) << (c.name ? c.name : "(null)");
}

// The result is a byte offset, or -1. A match must begin where a character begins, but its end
// isn't checked: "a\x81" is found at 0 although it stops inside the pair 81 40. An empty search
// text is found at 0, except in an empty text, where the answer is -1. Indexes outside the table,
// 9 and -1, read the text as one-byte characters.
TEST_F(EncTest, Find) {
    struct Case { const char *text, *sub; int enc, expected; } cases[] = {
        {"\x83\x5C\x41", "\x5C", kSjis, -1},
        {"\x83\x5C\x41", "\x41", kSjis, 2},
        {"\x83\x5C\x41", "\x83\x5C", kSjis, 0},
        {"\x83\x5C\x41", "\x5C", kRoman, 1},
        {"\x83\x3A", ":", kSjis, 1},            // ':' is never a second byte
        {"a\x81\x40", "\x40", kSjis, -1},
        {"a\x81\x40", "a\x81", kSjis, 0},
        {"\x81\x81\x81\x40", "\x81\x40", kSjis, 2},   // 81 81 | 81 40
        {"\x81\x81\x40", "\x81\x40", kSjis, -1},       // 81 81 | 40: the match at 1 is inside
        {"\x81\x81\x40", "\x81\x40", kRoman, 1},
        {"\xB0\xA1\xA1", "\xA1", kKsc, 2},
        {"\xA4\x5C\x5C", "\\", kBig5, 2},
        {"\x81\x7F", "\x7F", kGb, -1},
        {"\x81\x3F\x7F", "\x7F", kGb, 2},
        {"\x83\x5C", "\x5C", 9, 1},
        {"\x83\x5C", "\x5C", -1, 1},
        {"abcabc", "cab", kSjis, 2},
        {"abc", "abcd", kSjis, -1},
        {"abc", "", kSjis, 0},
        {"abc", "", kRoman, 0},
        {"", "", kRoman, -1},
        {"", "a", kSjis, -1},
        {nullptr, "a", kRoman, -1},
        {"abc", nullptr, kSjis, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Q_EncFind(c.text, c.sub, c.enc), c.expected)
            << "enc " << c.enc << " text " << (c.text ? c.text : "(null)");
}

// A second byte of 0 means that only the first byte is compared, so 0x83 also matches the start of
// a pair. In 43 3A 5C 83 5C the last '\' is at 2 under Shift-JIS, where 83 5C is one character,
// and at 4 under Roman. The backward search must therefore respect the same pairing as the forward
// one.
TEST_F(EncTest, FindCharAndFindLastChar) {
    struct Case { const char *text; int first, second, enc, firstAt, lastAt; } cases[] = {
        {"\x83\x5C\x41", 0x5C, 0, kSjis, -1, -1},
        {"\x83\x5C\x41", 0x83, 0x5C, kSjis, 0, 0},
        {"\x83\x5C\x41", 'A', 0, kSjis, 2, 2},
        {"\x83\x5C\x41", 0x5C, 0, kRoman, 1, 1},
        {"C:\\\x83\x5C\\x", '\\', 0, kSjis, 2, 5},
        {"C:\\\x83\x5C\\x", '\\', 0, kRoman, 2, 5},
        {"C:\\\x83\x5C", '\\', 0, kSjis, 2, 2},
        {"C:\\\x83\x5C", '\\', 0, kRoman, 2, 4},
        {"\x83:\x83:", ':', 0, kSjis, 1, 3},
        {"\x83\x83\x5C", 0x83, 0, kSjis, 0, 0},  // the second 0x83 is a second byte
        {"\x82\xA0x\x82\xA0", 0x82, 0xA0, kSjis, 0, 3},
        {"a\\b\\c", '\\', 0, kRoman, 1, 3},
        {"abc", 'z', 0, kRoman, -1, -1},
        {"a\xB0\xA1\xA1", 0xA1, 0, kKsc, 3, 3},
        {"\xA4\\\\\xA4\\", '\\', 0, kBig5, 2, 2},
        {"", 'a', 0, kRoman, -1, -1},
        {nullptr, 'a', 0, kRoman, -1, -1},
        {"x", 'x' + 0x100, 0, kRoman, 0, 0},     // the low byte counts
        {"abc", 0, 'b', kRoman, 0, -1},          // no bytes: found at the start; never last
    };
    for (const Case &c : cases) {
        // Both functions return a pointer into the text or null. The checks turn it into an
        // offset, with -1 for null, so it can be compared with the table.
        char *f = Q_EncFindChar(c.text, c.first, c.second, c.enc);
        char *l = Q_EncFindLastChar(c.text, c.first, c.second, c.enc);
        EXPECT_EQ(f ? int(f - c.text) : -1, c.firstAt) << "first, enc " << c.enc << " char " << c.first;
        EXPECT_EQ(l ? int(l - c.text) : -1, c.lastAt) << "last, enc " << c.enc << " char " << c.first;
    }
    // Searching for character 0 gives null, not a pointer to the terminator.
    EXPECT_EQ(Q_EncFindLastChar("abc", 0, 0, kRoman), nullptr);
    EXPECT_EQ(Q_TextFindChar("\x83\x5C\x41", 0x5C) != nullptr, true);  // the byte search does find it
}

// One-byte characters are folded, including Roman letters above 0x7F such as 80 and 8A, while
// two-byte characters must match exactly. So 83 41 and 83 61 differ under Shift-JIS but are equal
// under Roman, where 41 and 61 are the letters 'A' and 'a'. A null text equals an empty one.
TEST_F(EncTest, SameNoCase) {
    struct Case { const char *a, *b; int n, enc, expected; } cases[] = {  // n < 0: Q_EncSameNoCase
        {"ABC", "abc", -1, kRoman, 1},
        {"\x80", "\x8A", -1, kRoman, 1},
        {"\x83\x41", "\x83\x61", -1, kSjis, 0},
        {"\x83\x41", "\x83\x61", -1, kRoman, 1},
        {"\x83", "\x83", -1, kSjis, 1},
        {"\x83", "\x83x", -1, kSjis, 0},
        {"\x83\x30" "B", "\x83\x30" "b", -1, kSjis, 1},  // 0x30 is no second byte: 'B' is folded
        {"\x83\x30", "\x84\x30", -1, kSjis, 0},
        {"\x81\x40", "\x8C\x40", -1, kSjis, 0},         // first bytes of two-byte characters: exact
        {"\x81\x40", "\x8C\x40", -1, kRoman, 1},
        {"\xCB\x41", "\x88\x41", -1, kGb, 0},
        {"\x81 ", "\x8C ", -1, kSjis, 0},                  // a lead byte standing alone: exact too
        {"\x81", "\x8C", -1, kSjis, 0},
        {"abc", "ab", -1, kSjis, 0},
        {"ab", "abc", -1, kSjis, 0},
        {nullptr, "", -1, kSjis, 1},
        {nullptr, "a", -1, kSjis, 0},
        {"abcX", "ABCY", 3, kRoman, 1},
        {"abcX", "ABCY", 4, kRoman, 0},
        {"abc", "xyz", 0, kRoman, 1},
        {"abc", "xyz", -5 + 0, kRoman, 0},
        {"\x83\x41z", "\x83\x41y", 2, kSjis, 1},
        {"\x83\x41", "\x83\x42", 1, kSjis, 0},  // a two-byte character is compared whole
        {"ab", "abc", 5, kSjis, 0},
        {"ab", "ab", 5, kSjis, 1},
    };
    for (const Case &c : cases) {
        // A negative n picks the function without a count, so the row with -5 compares "abc" and
        // "xyz" in full and expects 0.
        int got = c.n < 0 ? Q_EncSameNoCase(c.a, c.b, c.enc) : Q_EncSameNoCaseN(c.a, c.b, c.n, c.enc);
        EXPECT_EQ(got, c.expected) << (c.a ? c.a : "(null)") << " / " << c.b << " n " << c.n;
    }
    const char *t = "abc";
    // Both arguments are the same pointer here, which the table doesn't set up on purpose.
    EXPECT_EQ(Q_EncSameNoCaseN(t, t, 3, kSjis), 1);
    // The table can't pass a negative count to the counted function, so it is called directly.
    // Like a count of 0, it compares nothing and reports the texts as equal.
    EXPECT_EQ(Q_EncSameNoCaseN("abc", "xyz", -2, kSjis), 1);
}

// Bytes placed at the very end of readable memory: the next page cannot be read.
class PageEnd {
public:
    // Copies the bytes so that the last one sits at the end of the first page, with no terminator
    // after it. n must not exceed one page. If the allocation fails, base_ stays null and get()
    // returns null, which the test asserts on before use.
    explicit PageEnd(const char *bytes, size_t n) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        // Protection applies to whole pages, so the size has to come from the system for the
        // boundary to fall exactly behind the bytes.
        page_ = info.dwPageSize;
        base_ = static_cast<char *>(VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        // With the second page closed, reading even one byte too many raises an access violation
        // instead of passing unnoticed.
        if (base_) VirtualProtect(base_ + page_, page_, PAGE_NOACCESS, &old);
        if (base_) std::memcpy(base_ + page_ - n, bytes, n);
        n_ = n;
    }
    ~PageEnd() {
        // MEM_RELEASE requires a size of 0 and gives back both pages at once.
        if (base_) VirtualFree(base_, 0, MEM_RELEASE);
    }
    const char *get() const { return base_ ? base_ + page_ - n_ : nullptr; }

private:
    char *base_ = nullptr;
    size_t page_ = 0, n_ = 0;
};

// In the row with 83 41 the pair ends on the last readable byte, so looking up a second byte must
// not run on into the next page either.
TEST_F(EncTest, CountedSameNoCaseReadsNoFurtherThanTheCount) {
    struct Case { const char *a, *b; int n, enc, expected; } cases[] = {
        {"abc", "ABC", 3, kRoman, 1},
        {"abc", "ABD", 3, kSjis, 0},
        {"a\x83\x41", "A\x83\x41", 3, kSjis, 1},
        {"ab", "ab", 2, kGb, 1},
    };
    for (const Case &c : cases) {
        // strlen leaves out the terminator, so a comparison that looks for a zero after the
        // counted bytes would hit the closed page.
        PageEnd a(c.a, std::strlen(c.a)), b(c.b, std::strlen(c.b));
        ASSERT_NE(a.get(), nullptr);
        ASSERT_NE(b.get(), nullptr);
        EXPECT_EQ(Q_EncSameNoCaseN(a.get(), b.get(), c.n, c.enc), c.expected) << c.a << " / " << c.b;
    }
}

// An affix has to line up with whole characters. In 83 83 5C the pairs are 83 83 and then 5C, so
// the ending 83 5C begins inside a character and doesn't match. A null affix matches like an empty
// one, and a null text counts as empty. Literals such as "\x83\x5C" "abc" are split because a hex
// escape would otherwise swallow the letters a to f.
TEST_F(EncTest, StartsAndEndsWith) {
    struct Case { bool ends; const char *text, *affix; int enc, expected; } cases[] = {
        {false, "Hello", "he", kRoman, 1},
        {false, "he", "hello", kRoman, 0},
        {false, "\x83\x5C" "abc", "\x83", kSjis, 0},
        {false, "\x83\x5C" "abc", "\x83", kRoman, 1},
        {false, "\x83\x5C" "abc", "\x83\x5C" "A", kSjis, 1},
        {false, "abc", nullptr, kSjis, 1},
        {true, "file.TXT", ".txt", kRoman, 1},
        {true, nullptr, "x", kRoman, 0},
        {true, nullptr, "", kRoman, 1},
        {true, "x", nullptr, kRoman, 1},
        {true, "ab", "abc", kRoman, 0},
        {true, "\x83\x5C", "\x5C", kSjis, 0},
        {true, "\x83\x5C", "\x5C", kRoman, 1},
        {true, "a\x5C", "\\", kSjis, 1},
        {true, "\x83\x5C\x5C", "\\", kSjis, 1},
        {true, "x\x83\x5C", "\x83\x5C", kSjis, 1},
        {true, "\x83\x83\x5C", "\x83\x5C", kSjis, 0},
    };
    for (const Case &c : cases) {
        int got = c.ends ? Q_EncEndsWithNoCase(c.text, c.affix, c.enc) : Q_EncStartsWithNoCase(c.text, c.affix, c.enc);
        EXPECT_EQ(got, c.expected) << (c.ends ? "ends " : "starts ") << (c.text ? c.text : "(null)");
    }
}

// Picks the function a row calls. NoCase and Collate take no count, so n is ignored in their rows.
enum class Cmp { NoCase, N, NoCaseN, Collate };

// The result is the exact difference of the first characters that differ, not just a sign. A pair
// counts as lead * 256 + trail, so 83 41 against 83 61 gives 0x8341 - 0x8361 = -32. A text that
// ends early counts as 0 there: "ab" against "abc" gives -'c'. Counts are in bytes, but a pair
// begun within the count is compared whole, so 83 41 and 83 42 with n = 1 give -1 under Shift-JIS
// and 0 under Roman.
TEST_F(EncTest, Compare) {
    struct Case { Cmp fn; const char *a, *b; int n, enc, expected; } cases[] = {
        {Cmp::NoCase, "\x83\x41", "\x83\x61", 0, kSjis, -32},
        {Cmp::NoCase, "\x83\x61", "\x83\x41", 0, kSjis, 32},
        {Cmp::NoCase, "\x83\x41", "\x83\x61", 0, kRoman, 0},
        {Cmp::NoCase, "\x83\x41", "z", 0, kSjis, 0x8341 - 'z'},
        {Cmp::NoCase, "z", "\x83\x41", 0, kSjis, 'z' - 0x8341},
        {Cmp::NoCase, "abc", "abd", 0, kSjis, -1},
        {Cmp::NoCase, "ab", "abc", 0, kSjis, -'c'},
        {Cmp::NoCase, "abc", "ab", 0, kSjis, 'c'},
        {Cmp::NoCase, nullptr, "", 0, kSjis, 0},
        {Cmp::NoCase, "\xB0\xA1", "\xB0\xA2", 0, kKsc, -1},
        {Cmp::NoCase, "\x80", "\x8A", 0, kRoman, 0},
        {Cmp::N, "abcX", "abcY", 3, kSjis, 0},
        {Cmp::N, "abcX", "abcY", 4, kSjis, -1},
        {Cmp::N, "abc", "xyz", 0, kSjis, 0},
        {Cmp::N, "abc", "xyz", -3, kSjis, 0},
        {Cmp::N, "A", "a", 1, kSjis, 'A' - 'a'},
        {Cmp::N, "\x83\x41X", "\x83\x41Y", 2, kSjis, 0},
        {Cmp::N, "\x83\x41X", "\x83\x41Y", 3, kSjis, -1},
        {Cmp::N, "\x83\x41X", "\x83\x41Y", 1, kSjis, 0},
        {Cmp::N, "\x83\x41", "\x83\x42", 1, kSjis, -1},
        {Cmp::N, "\x83\x41", "\x83\x42", 1, kRoman, 0},
        {Cmp::N, "ab", "abc", 10, kSjis, -'c'},
        {Cmp::NoCaseN, "ABx", "aby", 2, kSjis, 0},
        {Cmp::NoCaseN, "ABx", "aby", 3, kSjis, -1},
        {Cmp::NoCaseN, "\x83\x41", "\x83\x61", 2, kSjis, -32},
        {Cmp::Collate, "abc", "abd", 0, kSjis, -1},
    };
    for (const Case &c : cases) {
        int got = 0;
        switch (c.fn) {
        case Cmp::NoCase: got = Q_EncCompareNoCase(c.a, c.b, c.enc); break;
        case Cmp::N: got = Q_EncCompareN(c.a, c.b, c.n, c.enc); break;
        case Cmp::NoCaseN: got = Q_EncCompareNoCaseN(c.a, c.b, c.n, c.enc); break;
        case Cmp::Collate: got = Q_EncCollate(c.a, c.b, c.enc); break;
        }
        EXPECT_EQ(got, c.expected) << int(c.fn) << " " << (c.a ? c.a : "(null)") << " / " << c.b << " enc " << c.enc;
    }
    for (int e = 0; e < Q_ENC_COUNT; ++e) EXPECT_EQ(Q_EncCompareNoCase("A", "a", e), 0) << e;
    // Case decides only between texts that are equal without it.
    EXPECT_EQ(Q_EncCollate("abc", "ABC", kSjis), Q_TextCompare("abc", "ABC"));
    // Without this the equality above could also hold with both results 0, and the tie-break by
    // case would go unnoticed.
    EXPECT_NE(Q_EncCollate("abc", "ABC", kSjis), 0);
    EXPECT_EQ(Q_EncCollate("abc", "abc", kSjis), 0);
}

// "ab" comes before "B" because case is ignored at first, and "B" before "b" because case then
// breaks the tie. No two texts compare equal, so the order is fixed even though qsort isn't
// stable.
TEST_F(EncTest, SortCompareOrdersWithQsort) {
    const char *texts[] = {"\x83\x41", "b", "B", "a", "\x81\x40", "ab", "\x83\x41" "a"};
    struct Sorter {
        // qsort passes two pointers to array elements, not the texts themselves, and has no room
        // for an encoding. The wrapper adds it as 1, the Shift-JIS index.
        static int cmp(const void *a, const void *b) { return Q_EncSortCompare(a, b, 1); }
    };
    std::qsort(texts, 7, sizeof texts[0], &Sorter::cmp);
    const char *expected[] = {"a", "ab", "B", "b", "\x81\x40", "\x83\x41", "\x83\x41" "a"};
    for (int i = 0; i < 7; ++i) EXPECT_STREQ(texts[i], expected[i]) << i;
}

// A lead byte without a valid second byte counts as one character. The bytes 81 40 81 7F 81 give 3
// under GB, as 81 40, 81 7F and 81, but 4 under Shift-JIS, where 7F can't be a second byte and
// stands alone.
TEST_F(EncTest, CharCountAndTrailPositions) {
    struct Case { const char *text; int enc, count; } cases[] = {
        {"\x83\x5C\x41", kSjis, 2}, {"\x83\x5C\x41", kRoman, 3}, {"\xB0\xA1\xB0", kKsc, 2},
        {"\x81\x40\x81\x7F\x81", kGb, 3}, {"\x81\x40\x81\x7F\x81", kSjis, 4}, {"\xA4\x40\xA4\x7F", kBig5, 3},
        {nullptr, kSjis, 0}, {"", kSjis, 0}, {nullptr, kRoman, 0}, {"abc", 7, 3},
    };
    for (const Case &c : cases) EXPECT_EQ(Q_EncCharCount(c.text, c.enc), c.count) << c.enc;

    const char *t = "\x83\x5C\x41";
    // Positions 3 and 4 are the terminator and the place behind it. Both must give 0, so the walk
    // has to stop at the end of the text whatever position is asked for.
    int expected[] = {0, 1, 0, 0, 0};
    for (int p = 0; p < 5; ++p) EXPECT_EQ(Q_EncIsTrailAt(t, p, kSjis), expected[p]) << p;
    EXPECT_EQ(Q_EncIsTrailAt(t, -1, kSjis), 0);
    EXPECT_EQ(Q_EncIsTrailAt(t, 1, kRoman), 0);
    EXPECT_EQ(Q_EncIsTrailAt(nullptr, 1, kSjis), 0);
    EXPECT_EQ(Q_EncIsTrailAt("\x83\x83\x5C", 1, kSjis), 1);
    // Position 2 follows a byte that could be a lead byte, but that byte is already the second
    // half of 83 83. Looking back one byte would give the wrong answer; the pairing has to be
    // followed from the start.
    EXPECT_EQ(Q_EncIsTrailAt("\x83\x83\x5C", 2, kSjis), 0);
    EXPECT_EQ(Q_EncIsTrailAt("\x83", 1, kSjis), 0);
}

// A cut that falls inside a pair moves back by one byte and drops the whole character: index 3 in
// B0 A1 B0 A1 leaves two bytes. A negative index empties the text, and one past the end leaves it
// as it is.
TEST_F(EncTest, Cut) {
    struct Case { const char *text; int index, enc; const char *expected; } cases[] = {
        {"A\x83\x5C", 2, kSjis, "A"},
        {"A\x83\x5C", 2, kRoman, "A\x83"},
        {"A\x83\x5C", 1, kSjis, "A"},
        {"A\x83\x5C", 3, kSjis, "A\x83\x5C"},
        {"A\x83\x5C", 0, kSjis, ""},
        {"A\x83\x5C", -1, kSjis, ""},
        {"A\x83\x5C", 50, kSjis, "A\x83\x5C"},
        {"\xB0\xA1\xB0\xA1", 3, kKsc, "\xB0\xA1"},
    };
    for (const Case &c : cases) {
        char buf[8];
        // The filler makes stray writes visible: the bytes behind the original terminator must
        // still be 'G' after the cut.
        std::memset(buf, 'G', sizeof buf);
        std::memcpy(buf, c.text, std::strlen(c.text) + 1);
        EXPECT_EQ(Q_EncCut(buf, c.index, c.enc), buf);
        EXPECT_STREQ(buf, c.expected) << c.index << " enc " << c.enc;
        for (size_t i = std::strlen(c.text) + 1; i < sizeof buf; ++i) EXPECT_EQ(buf[i], 'G') << i;
    }
    EXPECT_EQ(Q_EncCut(nullptr, 1, kSjis), nullptr);
}

// The size includes the terminator, and the result is the number of bytes copied without it. With
// size 3, 41 83 5C has room for two bytes, but the second would be half a pair, so only 41 is
// copied and the result is 1.
TEST_F(EncTest, CopyMax) {
    struct Case { const char *src; int size, enc, result; const char *expected; } cases[] = {
        {"\x41\x83\x5C", 3, kSjis, 1, "\x41"},
        {"\x41\x83\x5C", 3, kRoman, 2, "\x41\x83"},
        {"\x41\x83\x5C", 4, kSjis, 3, "\x41\x83\x5C"},
        {"\x41\x83\x5C", 10, kSjis, 3, "\x41\x83\x5C"},
        {"\x41\x83\x5C", 1, kSjis, 0, ""},
        {"\x83\x5C", 2, kSjis, 0, ""},
        {"\x83" "A", 2, kSjis, 0, ""},           // 'A' is a possible second byte
        {"\x83 ", 2, kSjis, 1, "\x83"},          // a space is not
        {"\xB0\xA1\xB0\xA1", 4, kKsc, 2, "\xB0\xA1"},
        {nullptr, 5, kSjis, 0, ""},
    };
    for (const Case &c : cases) {
        char buf[16];
        std::memset(buf, 'G', sizeof buf);
        EXPECT_EQ(Q_EncCopyMax(buf, c.src, c.size, c.enc), c.result) << c.size << " enc " << c.enc;
        EXPECT_STREQ(buf, c.expected);
        for (int i = c.size; i < 16; ++i) EXPECT_EQ(buf[i], 'G') << i;
    }
    char buf[4] = "xyz";
    // With a size of 0 or less there is no room even for a terminator, so nothing is written and
    // "xyz" must survive.
    EXPECT_EQ(Q_EncCopyMax(buf, "abc", 0, kSjis), 0);
    EXPECT_EQ(Q_EncCopyMax(buf, "abc", -4, kSjis), 0);
    EXPECT_STREQ(buf, "xyz");
    EXPECT_EQ(Q_EncCopyMax(nullptr, "abc", 4, kSjis), 0);
}

// Picks the append function of a row. The count is used by Counted only.
enum class App { Max, Counted, Char };

// The size covers the whole buffer, with the text already in it and the terminator. The functions
// differ at the edges: with a text longer than the size, Max leaves "abcdef" alone and returns 6,
// while Counted cuts it to "abc" and returns 3. For a null source Max returns 0, but Counted
// returns the length of the text. A pair that doesn't fit whole is left out.
TEST_F(EncTest, Append) {
    struct Case {
        App fn; const char *dest, *src; int size, count, enc, result; const char *expected;
    } cases[] = {
        {App::Max, "ab", "\x83\x5C", 4, 0, kSjis, 2, "ab"},
        {App::Max, "ab", "\x83\x5C", 4, 0, kRoman, 3, "ab\x83"},
        {App::Max, "ab", "\x83\x5C", 5, 0, kSjis, 4, "ab\x83\x5C"},
        {App::Max, "ab", "", 5, 0, kSjis, 0, "ab"},
        {App::Max, "ab", nullptr, 5, 0, kSjis, 0, "ab"},
        {App::Max, "abcdef", "x", 3, 0, kSjis, 6, "abcdef"},
        {App::Max, "ab", "cdef", 4, 0, kSjis, 3, "abc"},
        {App::Max, "ab", "cdef", 0, 0, kSjis, 2, "ab"},
        {App::Counted, "ab", "\x83\x5Cxyz", 10, 1, kSjis, 2, "ab"},
        {App::Counted, "ab", "\x83\x5Cxyz", 10, 2, kSjis, 4, "ab\x83\x5C"},
        {App::Counted, "ab", "\x83\x5Cxyz", 10, 3, kSjis, 5, "ab\x83\x5Cx"},
        {App::Counted, "ab", "\x83\x5Cxyz", 10, 1, kRoman, 3, "ab\x83"},
        {App::Counted, "ab", "\x83\x5Cxyz", 4, 5, kSjis, 2, "ab"},
        {App::Counted, "ab", "xyz", 10, 99, kSjis, 5, "abxyz"},
        {App::Counted, "ab", "xyz", 10, -1, kSjis, 2, "ab"},
        {App::Counted, "abcdef", "x", 4, 5, kSjis, 3, "abc"},
        {App::Counted, "abcdef", nullptr, 4, 5, kSjis, 3, "abc"},
        {App::Counted, "ab", nullptr, 10, 5, kSjis, 2, "ab"},
        {App::Counted, "ab", "x", 0, 5, kSjis, 0, "ab"},
        {App::Char, "ab", "\x83\x5C", 10, 0, kSjis, 4, "ab\x83\x5C"},
        {App::Char, "ab", "\x83\x5C", 4, 0, kSjis, 2, "ab"},
        {App::Char, "ab", "x", 4, 0, kSjis, 3, "abx"},
        {App::Char, "ab", "", 10, 0, kSjis, 0, "ab"},
    };
    for (const Case &c : cases) {
        char buf[16];
        std::memset(buf, 'G', sizeof buf);
        std::memcpy(buf, c.dest, std::strlen(c.dest) + 1);
        // The checked bytes begin behind both the given size and the starting text, since "abcdef"
        // with size 3 already fills 7 bytes. The inner max keeps a negative size from becoming a
        // huge size_t.
        const size_t guardFrom = std::max<size_t>(std::strlen(c.dest) + 1, size_t(std::max(c.size, 0)));
        int got = 0;
        switch (c.fn) {
        case App::Max: got = Q_EncAppendMax(buf, c.src, c.size, c.enc); break;
        case App::Counted: got = Q_EncAppendPart(buf, c.src, c.size, c.count, c.enc); break;
        case App::Char:
            // The mask gives values from 0 to 255 where char is signed; 0x83 would otherwise
            // arrive as -125. The second byte is read only if the first isn't the terminator, and
            // for "x" it is the terminator itself, which marks a one-byte character.
            got = Q_EncAppendChar(buf, c.src[0] & 0xFF, c.src[0] ? c.src[1] & 0xFF : 0, c.size, c.enc);
            break;
        }
        EXPECT_EQ(got, c.result) << int(c.fn) << " " << c.dest << " size " << c.size << " enc " << c.enc;
        EXPECT_STREQ(buf, c.expected);
        for (size_t i = guardFrom; i < sizeof buf; ++i) EXPECT_EQ(buf[i], 'G') << i;
    }
    EXPECT_EQ(Q_EncAppendMax(nullptr, "x", 4, kSjis), 0);
    EXPECT_EQ(Q_EncAppendPart(nullptr, "x", 4, 1, kSjis), 0);
    EXPECT_EQ(Q_EncAppendChar(nullptr, 'x', 0, 4, kSjis), 0);
}


// Shift-JIS words whose second bytes are 0x5C ('\'), as path texts hold them: no scan takes such a
// byte for a separator.
TEST_F(EncTest, ShiftJisSecondBytesAreNeverSeparators) {
    // In the first row 0x5C stands at offsets 2, 4, 7 and 9, but those at 4 and 9 are the second
    // halves of 95 5C and 83 5C, which leaves 2 and 7 as separators.
    struct Case {
        const char *text;     // Shift-JIS bytes
        int separators[4];    // offsets of the real '\' characters, -1 to end
        int lastColon;        // offset of the last ':', or -1
    } cases[] = {
        {"C:\\\x95\x5C\x8E\xA6\\\x83\x5C\x83\x74\x83\x67", {2, 7, -1}, 1},  // C:\表示\ソフト
        {"\x97\x5C\x92\xE8\x95\x5C\\", {6, -1}, -1},                      // 予定表\ .
        {"\x83\x5C:\x94\x5C", {-1}, 2},                                  // ソ:能
        {"\x8F\x5C\\", {2, -1}, -1},                                     // 十\ .
        {"\x83:\\", {2, -1}, 1},                                        // a lead byte before ':' stands alone
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::string t = c.text;
        std::vector<int> want;
        for (int k = 0; k < 4 && c.separators[k] >= 0; ++k) want.push_back(c.separators[k]);

        // Every separator found by walking with Q_EncFindChar.
        std::vector<int> got;
        // Going on at p + 1 keeps the pairing right, because the '\' just found is a whole
        // one-byte character and the next byte starts a new one. Restarting in the middle of a
        // pair would shift every pair after it.
        for (const char *p = Q_EncFindChar(c.text, '\\', 0, kSjis); p; p = Q_EncFindChar(p + 1, '\\', 0, kSjis))
            got.push_back(int(p - c.text));
        EXPECT_EQ(got, want);
        const char *last = Q_EncFindLastChar(c.text, '\\', 0, kSjis);
        EXPECT_EQ(last ? int(last - c.text) : -1, want.empty() ? -1 : want.back());
        EXPECT_EQ(Q_EncFind(c.text, "\\", kSjis), want.empty() ? -1 : want.front());
        const char *colon = Q_EncFindLastChar(c.text, ':', 0, kSjis);
        EXPECT_EQ(colon ? int(colon - c.text) : -1, c.lastColon);
        // The text ends with a separator exactly when the last expected offset is its last byte. A
        // final 0x5C that belongs to a pair must give 0.
        EXPECT_EQ(Q_EncEndsWithNoCase(c.text, "\\", kSjis), !want.empty() && want.back() == int(t.size()) - 1);

        // Every 0x5C that is not a separator is a second byte; cuts and copies keep such pairs whole.
        for (int i = 0; i < int(t.size()); ++i) {
            if (t[i] != '\\') continue;
            const bool sep = std::find(want.begin(), want.end(), i) != want.end();
            EXPECT_EQ(Q_EncIsTrailAt(c.text, i, kSjis), sep ? 0 : 1) << i;
            char buf[32];
            std::strcpy(buf, c.text);
            Q_EncCut(buf, i, kSjis);
            // A cut at a separator keeps the i bytes before it. A cut at a second byte also drops
            // its lead byte, leaving i - 1: for 8F 5C 5C, i = 1 leaves 0 bytes and i = 2 leaves 2.
            EXPECT_EQ(int(std::strlen(buf)), sep ? i : i - 1) << i;
            // A size of i + 1 leaves room for i bytes and the terminator, so the copy must stop at
            // the same place as the cut. It reads from c.text, not from the text already cut in
            // buf.
            EXPECT_EQ(Q_EncCopyMax(buf, c.text, i + 1, kSjis), sep ? i : i - 1) << i;
        }
    }
}

}  // namespace
