/*
 * Pins down the results of the text functions, null arguments and size limits included. Short
 * literal calls alternate with tables of cases, whose loops run one operation on a fresh buffer
 * and compare the text and, where there is one, the returned number. Sizes passed to the bounded
 * copy and append functions count the whole buffer with its terminator. No test depends on
 * another.
 */
#include "orvane/chars.h"
#include "orvane/util.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

TEST(TextTest, LengthCopyDuplicate) {
    EXPECT_EQ(Q_TextLength(nullptr), 0);
    EXPECT_EQ(ApiTextLength(nullptr), 0);
    EXPECT_EQ(Q_TextLength("abc"), 3);
    EXPECT_EQ(ApiTextLength("abcd"), 4);

    char buf[16] = "junk";
    EXPECT_EQ(Q_TextCopy(buf, "hello"), buf);
    EXPECT_STREQ(buf, "hello");
    Q_TextCopy(buf, nullptr);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(Q_TextCopy(nullptr, "x"), nullptr);
    ApiTextCopy(buf, "api");
    EXPECT_STREQ(buf, "api");
    ApiTextCopy(buf, nullptr);
    EXPECT_STREQ(buf, "");

    char *d = ApiTextDuplicate(nullptr);  // a new empty text
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d, "");
    // Takes the address of the pointer and sets the pointer to null, so the repeated release below
    // finds nothing to free.
    ApiTextRelease(&d);
    EXPECT_EQ(d, nullptr);
    ApiTextRelease(&d);
    ApiTextRelease(nullptr);
    d = ApiTextDuplicate("copy");
    EXPECT_STREQ(d, "copy");
    ApiTextRelease(&d);

    // Here null stays null, where ApiTextDuplicate makes a new empty text.
    EXPECT_EQ(Q_TextDuplicate(nullptr), nullptr);
    char *q = Q_TextDuplicate("dup");
    EXPECT_STREQ(q, "dup");
    Q_MemRelease(q);

    char *n = Q_TextNew(5);
    ASSERT_NE(n, nullptr);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(n[i], 0);
    Q_MemRelease(n);
    // -2 stays negative even with the terminator added; -1 would come to zero bytes.
    EXPECT_EQ(Q_TextNew(-2), nullptr);

    char cut[] = "abcdef";
    EXPECT_EQ(Q_TextCut(cut, 2), cut);
    EXPECT_STREQ(cut, "ab");
    EXPECT_EQ(Q_TextCut(nullptr, 2), nullptr);
}

TEST(TextTest, CopyMaxNeverOverruns) {
    struct Case {
        const char *src;
        int size;
        const char *expect;
        int result;
    };
    // With size 4 the text abcdef keeps 3 characters and a terminator. The result is the length
    // stored, 3, not the 6 of the source.
    const Case cases[] = {
        {"abcdef", 4, "abc", 3}, {"abc", 4, "abc", 3}, {"ab", 4, "ab", 2},
        {"abcdef", 1, "", 0},    {nullptr, 4, "", 0},  {"", 8, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        char buf[12];
        std::memset(buf, '#', sizeof buf);
        EXPECT_EQ(Q_TextCopyMax(buf, c.src, c.size), c.result);
        EXPECT_STREQ(buf, c.expect);
        // The bytes from size on must still hold the filler; the largest size here is 8, which
        // leaves at least 4 of the 12 to watch.
        for (int i = c.size; i < 12; ++i) EXPECT_EQ(buf[i], '#') << i;
    }
    char buf[4] = "xyz";
    EXPECT_EQ(Q_TextCopyMax(buf, "abc", 0), 0);
    EXPECT_EQ(Q_TextCopyMax(buf, "abc", -3), 0);
    EXPECT_STREQ(buf, "xyz");
    EXPECT_EQ(Q_TextCopyMax(nullptr, "abc", 4), 0);
}

TEST(TextTest, Appending) {
    struct Case {
        const char *name;
        const char *start;
        int (*op)(char *);
        const char *expect;
        int result;
    };
    // The size is not the room left: ab with size 4 has room for 4 - 2 - 1 = 1 more character. A
    // text already longer than the size is left alone by Q_TextAppendMax but cut by
    // Q_TextAppendPart, where size 4 turns abcdef into abc. Size 0 forbids any write, so the text
    // ab stays and the result is 0, not 2. -2147483647 - 1 is written out because 2147483648 alone
    // does not fit an int.
    const Case cases[] = {
        {"Append", "ab", [](char *d) { return Q_TextAppend(d, "cd"); }, "abcd", 4},
        {"Append null", "ab", [](char *d) { return Q_TextAppend(d, nullptr); }, "ab", 2},
        {"AppendMax cut", "ab", [](char *d) { return Q_TextAppendMax(d, "cd", 4); }, "abc", 3},
        {"AppendMax fits", "ab", [](char *d) { return Q_TextAppendMax(d, "cd", 5); }, "abcd", 4},
        {"AppendMax empty", "ab", [](char *d) { return Q_TextAppendMax(d, "", 2); }, "ab", 2},
        {"AppendMax null", "abcdef", [](char *d) { return Q_TextAppendMax(d, nullptr, 3); }, "abcdef", 6},
        {"AppendMax full", "abcdef", [](char *d) { return Q_TextAppendMax(d, "x", 3); }, "abcdef", 6},
        {"AppendPart over-long start", "abcdef", [](char *d) { return Q_TextAppendPart(d, "xy", 5, 4); }, "abc", 3},
        {"AppendPart count", "ab", [](char *d) { return Q_TextAppendPart(d, "wxyz", 2, 16); }, "abwx", 4},
        {"AppendPart room", "ab", [](char *d) { return Q_TextAppendPart(d, "wxyz", 9, 5); }, "abwx", 4},
        {"AppendPart size 1", "ab", [](char *d) { return Q_TextAppendPart(d, "x", 1, 1); }, "", 0},
        {"AppendPart size 0", "ab", [](char *d) { return Q_TextAppendPart(d, "x", 1, 0); }, "ab", 0},
        {"AppendPart count 0", "ab", [](char *d) { return Q_TextAppendPart(d, "x", 0, 9); }, "ab", 2},
        {"AppendChar", "ab", [](char *d) { return Q_TextAppendChar(d, 0xE9, 4); }, "ab\xE9", 3},
        {"AppendChar full", "abc", [](char *d) { return Q_TextAppendChar(d, 'x', 4); }, "abc", 3},
        {"AppendInt", "n=", [](char *d) { return Q_TextAppendInt(d, -12, 16); }, "n=-12", 5},
        {"AppendInt min", "", [](char *d) { return Q_TextAppendInt(d, -2147483647 - 1, 16); }, "-2147483648", 11},
        {"AppendInt cut", "n=", [](char *d) { return Q_TextAppendInt(d, 12345, 5); }, "n=12", 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        char buf[32];
        std::memset(buf, '#', sizeof buf);
        std::strcpy(buf, c.start);
        EXPECT_EQ(c.op(buf), c.result);
        EXPECT_STREQ(buf, c.expect);
        EXPECT_EQ(buf[31], '#');
    }
    EXPECT_EQ(Q_TextAppend(nullptr, "x"), 0);
    EXPECT_EQ(Q_TextAppendMax(nullptr, "x", 4), 0);
    EXPECT_EQ(Q_TextAppendPart(nullptr, "x", 1, 4), 0);
    EXPECT_EQ(Q_TextAppendChar(nullptr, 'x', 4), 0);
    EXPECT_EQ(Q_TextAppendInt(nullptr, 1, 4), 0);
}

// Reduces a difference to -1, 0 or 1, for checks where only the order counts: 5 gives 1 - 0 = 1.
int sign(int v) { return (v > 0) - (v < 0); }

TEST(TextTest, Comparison) {
    EXPECT_EQ(Q_TextCompare(nullptr, ""), 0);
    // The result is the difference of the first unequal bytes: 97 - 65 = 32.
    EXPECT_EQ(Q_TextCompare("abc", "ABC"), 32);
    EXPECT_EQ(Q_TextCollate("abc", "ABC"), 32);  // so 'ABC' sorts before 'abc'
    EXPECT_EQ(Q_TextCompareNoCase("abc", "ABC"), 0);
    // 255 - 1 = 254; signed bytes would give -1 - 1 = -2 and turn the order round.
    EXPECT_EQ(Q_TextCompare("a\xFF", "a\x01"), 0xFE);  // bytes are unsigned
    EXPECT_EQ(Q_TextCompare("ab", "abc"), -'c');
    // Both sides are folded to lower case first, so 98 - 97 = 1; unfolded, 66 - 97 = -31 would put
    // B first.
    EXPECT_EQ(Q_TextCompareNoCase("B", "a"), 1);
    EXPECT_EQ(sign(Q_TextCollate("b", "A")), 1);

    EXPECT_EQ(Q_TextCompareN("abcX", "abcY", 3), 0);
    EXPECT_EQ(Q_TextCompareN("abcX", "abcY", 4), 'X' - 'Y');
    EXPECT_EQ(Q_TextCompareN("abc", "xyz", 0), 0);
    EXPECT_EQ(Q_TextCompareN("ab", "ab", 10), 0);
    EXPECT_EQ(Q_TextCompareNoCaseN("ABcX", "abCY", 3), 0);
    EXPECT_EQ(Q_TextCompareNoCaseN("ABcX", "abCY", 4), 'x' - 'y');

    EXPECT_EQ(Q_TextSame("a", "a"), 1);
    EXPECT_EQ(Q_TextSame("a", "A"), 0);
    EXPECT_EQ(Q_TextSame(nullptr, ""), 1);
    EXPECT_EQ(Q_TextSameNoCase("\x80", "\x8A"), 1);  // upper-half case pair
    EXPECT_EQ(Q_TextSameNoCase("\x8A", "\x80"), 1);
    EXPECT_EQ(Q_TextSameNoCase("\xC0", "\xE0"), 0);  // not a pair in this character set
    EXPECT_EQ(Q_TextSameN("abcd", "abcz", 3), 1);
    EXPECT_EQ(Q_TextSameN("abcd", "abcz", 4), 0);
    EXPECT_EQ(Q_TextSameN("ab", "ab", 9), 1);  // ending together before n
    EXPECT_EQ(Q_TextSameN("ab", "abc", 9), 0);
    EXPECT_EQ(Q_TextSameN("x", "y", 0), 1);
    const char *same = "p";
    EXPECT_EQ(Q_TextSameN(same, same, 5), 1);
    EXPECT_EQ(Q_TextSameNoCaseN("ABz", "abq", 2), 1);
    EXPECT_EQ(Q_TextSameNoCaseN("ABz", "abq", 3), 0);

    // Case, spaces and hyphens do not count, wherever they stand: "- a-b -" and "AB" both come
    // down to ab.
    EXPECT_EQ(Q_TextSameLoose("Foo-Bar", "foo bar"), 1);
    EXPECT_EQ(Q_TextSameLoose("- a-b -", "AB"), 1);
    EXPECT_EQ(Q_TextSameLoose("ab", "abc"), 0);
    EXPECT_EQ(Q_TextSameLoose(nullptr, " - "), 1);
    EXPECT_EQ(Q_TextSameLoose(same, same), 1);
}

TEST(TextTest, SortCompareSortsTextPointers) {
    const char *items[] = {"beta", "Alpha", "alpha", "BETA", "", "gamma"};
    // qsort hands over the addresses of array elements, so the comparison receives pointers to
    // text pointers, not the texts.
    std::qsort(items, 6, sizeof items[0], Q_TextSortCompare);
    // Case decides only between texts that are otherwise equal, upper case first; plain byte order
    // would put BETA before alpha.
    const char *expect[] = {"", "Alpha", "alpha", "BETA", "beta", "gamma"};
    for (int i = 0; i < 6; ++i) EXPECT_STREQ(items[i], expect[i]);
}

TEST(TextTest, PrefixAndSuffix) {
    EXPECT_EQ(Q_TextStartsWith("abc", "ab"), 1);
    EXPECT_EQ(Q_TextStartsWith("abc", ""), 1);
    EXPECT_EQ(Q_TextStartsWith("abc", nullptr), 1);
    EXPECT_EQ(Q_TextStartsWith("ab", "abc"), 0);
    EXPECT_EQ(Q_TextStartsWith(nullptr, "a"), 0);
    EXPECT_EQ(Q_TextStartsWith("Abc", "ab"), 0);
    EXPECT_EQ(Q_TextStartsWithNoCase("Abc", "aB"), 1);
    EXPECT_EQ(Q_TextStartsWithN("abx", "abc", 2), 1);
    EXPECT_EQ(Q_TextStartsWithN("abx", "abc", 3), 0);
    EXPECT_EQ(Q_TextStartsWithN("abx", "ab", 9), 1);  // all of a shorter prefix
    EXPECT_EQ(Q_TextStartsWithN("abx", "zz", 0), 1);

    EXPECT_EQ(Q_TextEndsWith("file.txt", ""), 1);
    EXPECT_EQ(Q_TextEndsWith("file.txt", nullptr), 1);
    EXPECT_EQ(Q_TextEndsWith(nullptr, ".txt"), 0);
    EXPECT_EQ(Q_TextEndsWith(nullptr, ""), 1);
    EXPECT_EQ(Q_TextEndsWith("file.txt", ".txt"), 1);
    EXPECT_EQ(Q_TextEndsWith("file.TXT", ".txt"), 0);
    // A suffix longer than the text cannot match; its start would lie at 3 - 4 = -1, before the
    // text.
    EXPECT_EQ(Q_TextEndsWith("txt", ".txt"), 0);
    EXPECT_EQ(Q_TextEndsWithNoCase("file.TXT", ".txt"), 1);
}

TEST(TextTest, Search) {
    const char *t = "abcabc";
    EXPECT_EQ(Q_TextFindChar(t, 'b'), t + 1);
    // Unlike strchr, a search for zero does not find the terminator.
    EXPECT_EQ(Q_TextFindChar(t, 0), nullptr);
    EXPECT_EQ(Q_TextFindChar(t, 'z'), nullptr);
    EXPECT_EQ(Q_TextFindChar(nullptr, 'a'), nullptr);
    EXPECT_EQ(Q_TextFindLastChar(t, 'b'), t + 4);
    EXPECT_EQ(Q_TextFindLastChar(t, 'a'), t + 3);
    const char *first = "ab";
    EXPECT_EQ(Q_TextFindLastChar(first, 'a'), first);  // the scan reaches the first byte
    EXPECT_EQ(Q_TextFindLastChar("", 'a'), nullptr);
    EXPECT_EQ(Q_TextFindLastChar(nullptr, 'a'), nullptr);
    const char *hi = "x\xE9y";
    EXPECT_EQ(Q_TextFindChar(hi, 0xE9), hi + 1);  // upper half passed as 128..255
    EXPECT_EQ(Q_TextFindLastChar(hi, 0xE9), hi + 1);

    EXPECT_EQ(Q_TextFind("abcabc", "ca"), 2);
    EXPECT_EQ(Q_TextFind("abc", ""), 0);
    // An empty text has no position to report, so even the empty pattern, found at 0 in abc, is
    // missing here.
    EXPECT_EQ(Q_TextFind("", ""), -1);
    EXPECT_EQ(Q_TextFind("abc", "abcd"), -1);
    EXPECT_EQ(Q_TextFind(nullptr, "a"), -1);
    EXPECT_EQ(Q_TextFind("a", nullptr), -1);
    // After a partial match at 0 the search has to go on at 1, not behind the two characters that
    // matched.
    EXPECT_EQ(Q_TextFind("aaab", "aab"), 1);
}

TEST(TextTest, EditingInPlace) {
    struct Case {
        const char *in;
        void (*op)(char *);
        const char *out;
    };
    // Only spaces are trimmed, so the tab stays. Q_TextReverse turns at most the given number of
    // characters: 3 makes cbadef of abcdef, and 64 covers the whole text.
    const Case cases[] = {
        {"  ", Q_TextTrimEnd, ""},
        {" a b  ", Q_TextTrimEnd, " a b"},
        {"a\t", Q_TextTrimEnd, "a\t"},
        {"   x y ", Q_TextTrimStart, "x y "},
        {"   ", Q_TextTrimStart, ""},
        {"abc", [](char *t) { Q_TextRemoveChars(t, "b"); }, "ac"},
        {"a-b c-d", [](char *t) { Q_TextRemoveChars(t, "- "); }, "abcd"},
        {"abc", [](char *t) { Q_TextRemoveChars(t, nullptr); }, "abc"},
        {"abcdef", [](char *t) { Q_TextReverse(t, 64); }, "fedcba"},
        {"abcdef", [](char *t) { Q_TextReverse(t, 3); }, "cbadef"},
        {"ab", [](char *t) { Q_TextReverse(t, 1); }, "ab"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.in);
        char buf[64] = {};
        std::strcpy(buf, c.in);
        c.op(buf);
        EXPECT_STREQ(buf, c.out);
    }
    Q_TextTrimEnd(nullptr);
    Q_TextTrimStart(nullptr);
    Q_TextReverse(nullptr, 5);
    Q_TextRemoveChars(nullptr, "a");
}

TEST(TextTest, NumberConversion) {
    EXPECT_EQ(Q_TextToInt(nullptr), 0);
    // Leading blanks are skipped and reading stops at the first character that is no digit.
    EXPECT_EQ(Q_TextToInt(" -42xyz"), -42);
    EXPECT_EQ(Q_TextToReal(nullptr), 0.0);
    EXPECT_DOUBLE_EQ(Q_TextToReal("2.5e1"), 25.0);
}

TEST(TextTest, LowerCaseTableHasExactlyTheCasePairs) {
    int changed = 0;
    for (int c = 0; c < 256; ++c)
        if (CharTabLower[c] != c) ++changed;
    // With A to Z taking 26 of the changes, 29 are left for the upper half. The count shows up a
    // wrongly changed entry that the samples below would miss.
    EXPECT_EQ(changed, 55);
    EXPECT_EQ(CharTabLower['A'], 'a');
    EXPECT_EQ(CharTabLower['a'], 'a');
    EXPECT_EQ(CharTabLower[0xCB], 0x88);
    EXPECT_EQ(CharTabLower[0xF4], 0x9D);
    EXPECT_EQ(CharTabLower[0x8A], 0x8A);
}

}  // namespace
