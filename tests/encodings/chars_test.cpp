// The character tables: conversion rules and their listed exceptions, round trips, classes, case.
#include "orvane/chars.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

using Map = std::map<int, int>;

// Code pages of the platform that name the sets the tables follow.
constexpr UINT kMacRoman = 10000, kWindows1252 = 1252;

// The character at byte b of a code page, or 0 when the page leaves it unassigned.
wchar_t charOf(UINT cp, int b) {
    // charOf and byteOf let the operating system's own conversions decide what the tables should
    // hold, so the expected values do not come from the code under test.
    char in = static_cast<char>(b);
    wchar_t out[4] = {};
    // With MB_ERR_INVALID_CHARS the call returns 0 for an invalid byte instead of putting a
    // replacement character in its place. The count is then not 1, and the caller gets 0.
    int n = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, &in, 1, out, 4);
    return n == 1 ? out[0] : 0;
}

// The byte that a code page gives to character c, or 0 when it has none (no best fit).
int byteOf(UINT cp, wchar_t c) {
    if (cp == 28591) return c <= 0xFF ? c : 0;  // ISO 8859-1 is the first 256 code points
    char out[4] = {};
    BOOL lossy = FALSE;
    // Without WC_NO_BEST_FIT_CHARS the system could give a lookalike letter. When it has to write
    // its default character instead, it sets lossy, and that flag keeps the substitute from
    // passing as a real match.
    int n = WideCharToMultiByte(cp, WC_NO_BEST_FIT_CHARS, &c, 1, out, 4, nullptr, &lossy);
    // The cast to unsigned char keeps bytes from 0x80 up positive, so they compare equal to table
    // entries, which are unsigned.
    return (n == 1 && !lossy) ? static_cast<unsigned char>(out[0]) : 0;
}

// Translates a byte by way of Unicode: Mac Roman 0x80 is U+00C4, which Windows-1252 holds at 0xC4,
// so the result is 0xC4. 0 means that either step found nothing. ISO 8859-1 needs no system call
// here because its byte is already the code point.
int sameChar(UINT from, UINT to, int b) {
    wchar_t c = from == 28591 ? wchar_t(b) : charOf(from, b);
    return c ? byteOf(to, c) : 0;
}

// Describes a 256-byte table as general rules plus the entries that depart from them. An entry in
// a map wins over the rule for its byte, and a byte missing from the map must follow the rule
// exactly. The rows in rules() fill the fields by position, so swapping from and to would still
// compile.
struct TableRules {
    const char *name;
    const unsigned char *table;
    Map low;            // entries below 0x20 that are not 0
    Map ascii;          // entries of 0x20..0x7F that are not the byte itself
    // Bytes from 0x80 up to this one must be 0 in the table. With 0x80 that stretch is empty; with
    // 0xA0 it covers 0x80 to 0x9F.
    int upperFrom;      // first byte the same-character rule covers
    UINT from, to;      // code pages of the rule
    // An exception may also be 0. Mac Roman 0xA1 is the degree sign, which Latin-1 has at 0xB0,
    // yet RomanToLatin1 lists 0x00 for it and gives 0xB0 to 0xFB instead.
    Map upper;          // exceptions from upperFrom up
    int asciiLast;      // last byte of the unchanged run
};

// Three different bytes end up as 0x0A, so this direction loses information. The conversion works
// on single bytes, so a CR LF pair becomes two 0x0A bytes. AsciiTables uses this map too.
const Map kToRomanLow = {{0x09, 0x08}, {0x0A, 0x0A}, {0x0C, 0x0A}, {0x0D, 0x0A}};
// The tab goes back from 0x08 to 0x09, while 0x09, 0x0A and 0x0B all merge into 0x0A. Low bytes
// that are not listed must give 0.
const Map kToPlainLow = {{0x06, 0x2D}, {0x15, 0x2D}, {0x08, 0x09}, {0x09, 0x0A}, {0x0A, 0x0A}, {0x0B, 0x0A},
                         {0x10, 0x20}, {0x11, 0x20}, {0x12, 0x20}, {0x13, 0x20}, {0x14, 0x20}};

// The two Ansi tables and the two Latin1 tables are opposite directions, so a changed pair usually
// needs an edit in both rows: 0xB3 to 0x8A in the first has its counterpart 0x8A to 0xB3 in the
// second.
std::vector<TableRules> rules() {
    return {
        {"RomanToAnsi", CharTabRomanToAnsi,
         {{0x04, 0x2D}, {0x05, 0x2D}, {0x06, 0x2D}, {0x15, 0x2D}, {0x08, 0x09}, {0x09, 0x0A}, {0x0A, 0xB6},
          {0x0B, 0xA7}, {0x10, 0x20}, {0x11, 0x20}, {0x12, 0x20}, {0x13, 0x20}, {0x14, 0x20}, {0x1F, 0x09}},
         {{0x7F, 0xAD}}, 0x80, kMacRoman, kWindows1252,
         {{0xAD, 0xA6}, {0xB0, 0xD7}, {0xB2, 0xF0}, {0xB3, 0x8A}, {0xB6, 0xB9}, {0xB7, 0xB2}, {0xB8, 0xB3},
          {0xB9, 0xBC}, {0xBA, 0xBD}, {0xBD, 0xBE}, {0xC3, 0xD0}, {0xC5, 0xDD}, {0xC6, 0xFD}, {0xCA, 0xFE},
          {0xD7, 0xDE}, {0xDA, 0x2F}, {0xDB, 0xA4}, {0xDE, 0x3F}, {0xDF, 0x3F}, {0xF0, 0x9A}, {0xF5, 0x80},
          {0xF9, 0x8D}, {0xFA, 0x8E}, {0xFB, 0xB0}, {0xFD, 0x9D}, {0xFE, 0x9E}, {0xFF, 0xFF}}, 0x7E},
        {"AnsiToRoman", CharTabAnsiToRoman, kToRomanLow, {{0x27, 0xD5}, {0x60, 0xD4}, {0x7F, 0x00}}, 0x80,
         kWindows1252, kMacRoman,
         {{0x80, 0xF5}, {0x8A, 0xB3}, {0x8D, 0xF9}, {0x8E, 0xFA}, {0x9A, 0xF0}, {0x9D, 0xFD}, {0x9E, 0xFE},
          {0xA0, 0x11}, {0xA4, 0xDB}, {0xA6, 0xAD}, {0xAD, 0x7F}, {0xB0, 0xFB}, {0xB2, 0xB7}, {0xB3, 0xB8},
          {0xB9, 0xB6}, {0xBC, 0xB9}, {0xBD, 0xBA}, {0xBE, 0xBD}, {0xD0, 0xC3}, {0xD7, 0xB0}, {0xDD, 0xC5},
          {0xDE, 0xD7}, {0xF0, 0xB2}, {0xFD, 0xC6}, {0xFE, 0xCA}}, 0x7E},
        {"RomanToLatin1", CharTabRomanToLatin1, kToPlainLow, {{0x7F, 0x00}}, 0x80, kMacRoman, 28591,
         {{0xA0, 0x7C}, {0xA1, 0x00}, {0xA5, 0xB7}, {0xAA, 0x3F}, {0xB1, 0x00}, {0xB5, 0x00}, {0xC4, 0x66},
          {0xC9, 0x2D}, {0xCA, 0x00}, {0xCE, 0x3F}, {0xCF, 0x3F}, {0xD0, 0x2D}, {0xD1, 0x2D}, {0xD2, 0x22},
          {0xD3, 0x22}, {0xD4, 0x60}, {0xD5, 0x27}, {0xD6, 0x00}, {0xD9, 0xFF}, {0xDA, 0x2F}, {0xDB, 0xA4},
          {0xDC, 0x3C}, {0xDD, 0x3E}, {0xDE, 0x3F}, {0xDF, 0x3F}, {0xE0, 0x3F}, {0xE2, 0x2C}, {0xE3, 0x2C},
          {0xE4, 0x3F}, {0xF5, 0x69}, {0xF6, 0x5E}, {0xF7, 0x7E}, {0xF9, 0xAF}, {0xFA, 0xB7}, {0xFB, 0xB0},
          {0xFD, 0x22}, {0xFE, 0xB8}}, 0x7E},
        {"Latin1ToRoman", CharTabLatin1ToRoman, kToRomanLow, {{0x7F, 0x00}}, 0xA0, 28591, kMacRoman,
         {{0xA0, 0x11}, {0xA4, 0xDB}, {0xA6, 0x7C}, {0xAD, 0xD0}, {0xB0, 0xFB}, {0xB1, 0xC0}, {0xB2, 0x32},
          {0xB3, 0x33}, {0xB5, 0x75}, {0xB9, 0x31}, {0xBC, 0xC0}, {0xBD, 0xC0}, {0xBE, 0xC0}, {0xD0, 0x44},
          {0xD7, 0x78}, {0xDD, 0x59}, {0xDE, 0x50}, {0xF0, 0x64}, {0xF7, 0x2F}, {0xFD, 0x79}, {0xFE, 0x70}},
         0x7E},
    };
}

// Checks all 256 entries of the four tables in four stretches: below 0x20, 0x20 to 0x7F, the
// stretch that must be empty, and the rest. Any change to a table entry therefore needs a matching
// change in rules().
TEST(CharTablesTest, ConversionRulesAndEveryListedException) {
    for (const TableRules &r : rules()) {
        SCOPED_TRACE(r.name);
        for (int b = 0; b < 0x20; ++b) {
            // A byte that is not listed must be 0 here, whereas in the next loop an unlisted byte
            // must map to itself.
            auto it = r.low.find(b);
            EXPECT_EQ(r.table[b], it == r.low.end() ? 0 : it->second) << std::hex << b;
        }
        for (int b = 0x20; b < 0x80; ++b) {
            auto it = r.ascii.find(b);
            EXPECT_EQ(r.table[b], it == r.ascii.end() ? b : it->second) << std::hex << b;
        }
        for (int b = 0x80; b < r.upperFrom; ++b) EXPECT_EQ(r.table[b], 0) << std::hex << b;
        for (int b = r.upperFrom; b < 0x100; ++b) {
            auto it = r.upper.find(b);
            // The code pages are asked only when no exception is listed. For AnsiToRoman 0xC4 that
            // gives 0x80, while 0xD0 takes its listed 0xC3.
            int expected = it == r.upper.end() ? sameChar(r.from, r.to, b) : it->second;
            EXPECT_EQ(r.table[b], expected) << std::hex << b;
        }
    }
    // sameChar returns 0 for a character without a counterpart, and a 0 in the table would agree
    // with it. This loop rules that out: the upper half of RomanToAnsi must give a byte
    // everywhere.
    for (int b = 0x80; b < 0x100; ++b) EXPECT_NE(CharTabRomanToAnsi[b], 0) << std::hex << b;
    // Windows-1252 leaves these unassigned.
    for (int b : {0x81, 0x8F, 0x90}) EXPECT_EQ(CharTabAnsiToRoman[b], 0) << std::hex << b;
}

TEST(CharTablesTest, AsciiTables) {
    // One letter for each byte from 0x80 to 0x9F, indexed by b - 0x80. Byte 0x8A is index 10,
    // which is 'a'. The string must keep its 32 letters.
    const char *letters = "AACENOUaaaaaaceeeeiiiinooooouuuu";
    // Bytes from 0xA0 up that are missing here must give '?'. 0xFF is listed because its entry is
    // 0 and not '?'.
    const Map upper = {
        {0xA5, 0x6F}, {0xAF, 0x4F}, {0xBF, 0x6F}, {0xC1, 0x21}, {0xC4, 0x66}, {0xCB, 0x41}, {0xCC, 0x41},
        {0xCD, 0x4F}, {0xD0, 0x2D}, {0xD1, 0x2D}, {0xD2, 0x22}, {0xD3, 0x22}, {0xD4, 0x60}, {0xD5, 0x27},
        {0xD8, 0x79}, {0xD9, 0x59}, {0xDA, 0x2F}, {0xDC, 0x3C}, {0xDD, 0x3E}, {0xE1, 0x2E}, {0xE2, 0x2C},
        {0xE5, 0x41}, {0xE6, 0x45}, {0xE7, 0x41}, {0xE8, 0x45}, {0xE9, 0x45}, {0xEA, 0x49}, {0xEB, 0x49},
        {0xEC, 0x49}, {0xED, 0x49}, {0xEE, 0x4F}, {0xEF, 0x4F}, {0xF1, 0x4F}, {0xF2, 0x55}, {0xF3, 0x55},
        {0xF4, 0x55}, {0xF5, 0x31}, {0xF6, 0x5E}, {0xF7, 0x7E}, {0xFF, 0x00}};
    for (int b = 0; b < 256; ++b) {
        int expected;
        // The low part must equal that of RomanToLatin1, which the previous test checks against
        // kToPlainLow, so the two tables have to change together. They differ at 0x7F, where this
        // one gives '?' and the other 0.
        if (b < 0x20) expected = CharTabRomanToLatin1[b];
        else if (b < 0x7F) expected = b;
        else if (b == 0x7F) expected = '?';
        else if (b < 0xA0) expected = letters[b - 0x80];
        else expected = upper.count(b) ? upper.at(b) : '?';
        EXPECT_EQ(CharTabRomanToAscii[b], expected) << std::hex << b;

        // Printable bytes stay as they are, so 0x27 remains 0x27 here although AnsiToRoman turns
        // it into 0xD5. 0x7F and everything from 0x80 up give 0.
        int back = (b >= 0x20 && b <= 0x7E) ? b : kToRomanLow.count(b) ? kToRomanLow.at(b) : 0;
        EXPECT_EQ(CharTabAsciiToRoman[b], back) << std::hex << b;
    }
    // The approximations are 7-bit.
    for (int b = 0; b < 256; ++b) EXPECT_LT(CharTabRomanToAscii[b], 0x80) << std::hex << b;
}

TEST(CharTablesTest, AnsiRoundTripWithItsExceptions) {
    // Bytes that do not come back to themselves. 0xA1 becomes 0xB0 and returns as 0xFB; 0xDA
    // becomes 0x2F and stays 0x2F.
    const std::set<int> romanOut = {0x27, 0x60, 0xA1, 0xDA, 0xDE, 0xDF, 0xFF};
    // The same for the other direction: 0xA0 becomes 0x11, which returns as the space 0x20, and
    // 0x7F becomes 0.
    const std::set<int> ansiOut = {0x27, 0x60, 0x7F, 0x81, 0x8F, 0x90, 0xA0};
    // Starts at 0x20 because several control bytes share one result and cannot come back.
    for (int b = 0x20; b < 0x100; ++b) {
        bool roman = CharTabAnsiToRoman[CharTabRomanToAnsi[b]] == b;
        bool ansi = CharTabRomanToAnsi[CharTabAnsiToRoman[b]] == b;
        // The comparison works both ways: a byte that begins to survive the round trip fails the
        // test just like one that stops, so the sets must be exact.
        EXPECT_EQ(roman, !romanOut.count(b)) << "set byte " << std::hex << b;
        EXPECT_EQ(ansi, !ansiOut.count(b)) << "Windows-1252 byte " << std::hex << b;
    }
}

// Capital first, small letter second, in the Roman set. The order matters, since both the case
// test and ClassFlags read p[0] as the capital.
const int kPairs[][2] = {
    {0x80, 0x8A}, {0x81, 0x8C}, {0x82, 0x8D}, {0x83, 0x8E}, {0x84, 0x96}, {0x85, 0x9A}, {0x86, 0x9F},
    {0xAE, 0xBE}, {0xAF, 0xBF}, {0xCB, 0x88}, {0xCC, 0x8B}, {0xCD, 0x9B}, {0xCE, 0xCF}, {0xD9, 0xD8},
    {0xE5, 0x89}, {0xE6, 0x90}, {0xE7, 0x87}, {0xE8, 0x91}, {0xE9, 0x8F}, {0xEA, 0x92}, {0xEB, 0x94},
    {0xEC, 0x95}, {0xED, 0x93}, {0xEE, 0x97}, {0xEF, 0x99}, {0xF1, 0x98}, {0xF2, 0x9C}, {0xF3, 0x9E},
    {0xF4, 0x9D}};

TEST(CharTablesTest, CaseIdentityAndHex) {
    std::map<int, int> toUpper, toLower;
    for (int c = 'A'; c <= 'Z'; ++c) toLower[c] = c + 32, toUpper[c + 32] = c;
    for (const auto &p : kPairs) toLower[p[0]] = p[1], toUpper[p[1]] = p[0];
    // 26 ASCII letters plus 29 pairs. A small letter listed twice would overwrite its first entry
    // and make the map smaller.
    ASSERT_EQ(toUpper.size(), 55u);
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(CharTabIdentity[b], b);
        // The count check comes first because operator[] on a missing key would insert an entry
        // with the value 0.
        EXPECT_EQ(CharTabLower[b], toLower.count(b) ? toLower[b] : b) << std::hex << b;
        EXPECT_EQ(CharTabUpper[b], toUpper.count(b) ? toUpper[b] : b) << std::hex << b;
    }
    // 0xA7 carries the small-letter flag in ClassFlags but has no capital partner, so raising its
    // case must leave it alone.
    EXPECT_EQ(CharTabUpper[0xA7], 0xA7);
    EXPECT_EQ(CharTabUpper[0xF5], 0xF5);
    const char *digits = "0123456789ABCDEF";
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(CharTabHexDigit[b], b < 16 ? digits[b] : 0) << b;
        // A byte that is no hex digit gives 0, the same as '0'. The value alone cannot tell them
        // apart; bit 0x0020 of the class table can.
        int v = (b >= '0' && b <= '9') ? b - '0' : (b >= 'A' && b <= 'F') ? b - 'A' + 10
              : (b >= 'a' && b <= 'f') ? b - 'a' + 10 : 0;
        EXPECT_EQ(CharTabHexValue[b], v) << b;
    }
}

// Both ends belong to the set: range(0x08, 0x0B) has four members.
std::set<int> range(int a, int b) {
    std::set<int> s;
    for (int i = a; i <= b; ++i) s.insert(i);
    return s;
}
std::set<int> of(const std::string &chars, std::initializer_list<int> more = {}) {
    std::set<int> s(more);
    // Reading the characters as unsigned char keeps bytes from 0x80 up in the range 128 to 255,
    // the form in which the tables are indexed.
    for (unsigned char c : chars) s.insert(c);
    return s;
}
std::set<int> operator|(std::set<int> a, const std::set<int> &b) {
    a.insert(b.begin(), b.end());
    return a;
}

TEST(CharTablesTest, ClassFlags) {
    std::set<int> upper = range('A', 'Z'), lower = range('a', 'z') | of("", {0xA7});
    for (const auto &p : kPairs) upper.insert(p[0]), lower.insert(p[1]);
    EXPECT_EQ(upper.size(), 55u);
    // One more than the capitals, because 0xA7 is added without a partner.
    EXPECT_EQ(lower.size(), 56u);
    const std::set<int> letters = upper | lower, digits = range('0', '9');
    const std::set<int> white = range(0x08, 0x0B) | range(0x10, 0x14) | of(" ");
    const std::string cons = "BCDFGHJKLMNPQRSTVWXYZbcdfghjklmnpqrstvwxyz";
    // Each row gives the complete membership of one bit. The loop below checks both directions, so
    // a byte that has a flag without being listed fails as well.
    const struct { unsigned bit; std::set<int> members; } bits[] = {
        {0x0001, range(0x08, 0x0B)},
        {0x0002, upper},
        {0x0004, lower},
        {0x0008, letters},
        {0x0010, digits},
        {0x0020, digits | of("ABCDEFabcdef")},
        {0x0040, white},
        {0x0080, of(" ")},
        {0x0100, letters | digits | of("_", {0x04, 0x05, 0x06, 0x1B, 0x1C})},
        {0x0200, range(0x09, 0x0B)},
        {0x0400, of("!.?")},
        {0x0800, letters | digits | of("", {0x15})},
        {0x1000, range(0x01, 0x06)},
        {0x2000, white | of("\"(<[{", {0x00, 0xD2})},
        {0x4000, of(cons, {0x82, 0x8D, 0xA7, 0xD8, 0xD9})},
        {0x8000, of("\"'()<>[]{}", {0xC7, 0xC8, 0xD2, 0xD3, 0xD4, 0xD5, 0xDC, 0xDD, 0xE2, 0xE3})},
    };
    unsigned all = 0;
    for (const auto &b : bits) {
        all |= b.bit;
        for (int c = 0; c < 256; ++c)
            EXPECT_EQ((CharTabClass[c] & b.bit) != 0, b.members.count(c) != 0) << std::hex << "bit " << b.bit << " byte " << c;
    }
    // Proves that each of the 16 bits had a row above, so no class bit goes unchecked.
    EXPECT_EQ(all, 0xFFFFu);
    // The rows above use raw bit values; this ties the named flags to the same table through one
    // sample letter.
    EXPECT_EQ(CharTabClass['a'] & (Q_CHAR_LOWER | Q_CHAR_LETTER | Q_CHAR_HEX | Q_CHAR_WORD | Q_CHAR_ALNUM),
              Q_CHAR_LOWER | Q_CHAR_LETTER | Q_CHAR_HEX | Q_CHAR_WORD | Q_CHAR_ALNUM);
    EXPECT_EQ(CharTabClass['a'] & Q_CHAR_CONSONANT, 0u);
}

TEST(CharTablesTest, TablesInTheirOrder) {
    const void *const *t = Q_CharTables();
    ASSERT_NE(t, nullptr);
    // The position in this list is the index that callers use. A table put in the middle would
    // shift the ones after it, and a missing entry would be null and fail the comparison.
    const void *expected[Q_CHARTAB_COUNT] = {
        CharTabIdentity, CharTabUpper, CharTabLower, CharTabHexDigit, CharTabHexValue, CharTabClass,
        CharTabRomanToAscii, CharTabAsciiToRoman, CharTabRomanToLatin1, CharTabLatin1ToRoman,
        CharTabRomanToAnsi, CharTabAnsiToRoman};
    for (int i = 0; i < Q_CHARTAB_COUNT; ++i) EXPECT_EQ(t[i], expected[i]) << i;
    EXPECT_EQ(t[Q_CHARTAB_CLASS], static_cast<const void *>(CharTabClass));
    EXPECT_EQ(t[Q_CHARTAB_ANSI_TO_ROMAN], static_cast<const void *>(CharTabAnsiToRoman));
    EXPECT_EQ(Q_CharTables(), t);
}

TEST(CharFunctionsTest, OneCharacterConversions) {
    // Q_CharRomanLowToAscii changes only the low part of the set: 0x80 still becomes 'A', but 0x81
    // comes back unchanged.
    struct Case { int (Q_API *fn)(int); int in, out; } cases[] = {
        {Q_CharRomanToAnsi, 0x80, 0xC4}, {Q_CharAnsiToRoman, 0xC4, 0x80},
        {Q_CharAnsiToRoman, 0x27, 0xD5}, {Q_CharRomanToAnsi, 0xD5, 0x92},
        {Q_CharRomanToAnsi, 0x0A, 0xB6}, {Q_CharRomanToLatin1, 0x0A, 0x0A},
        {Q_CharRomanToAscii, 0x8A, 'a'}, {Q_CharRomanToAscii, 0xDE, '?'},
        {Q_CharToAscii, 0x8A, 'a'}, {Q_CharToAscii, 0xDE, '?'},
        {Q_CharLatin1ToRoman, 0xBD, 0xC0}, {Q_CharLatin1ToRoman, 0xE4, 0x8A},
        {Q_CharAsciiToRoman, 0x09, 0x08}, {Q_CharAsciiToRoman, 0x80, 0x00},
        {Q_CharPlainToRoman, 0x09, 0x08}, {Q_CharPlainToRoman, 0x27, 0x27}, {Q_CharPlainToRoman, 0x01, '?'},
        {Q_CharPlainToRoman, 0x0C, 0x0A}, {Q_CharPlainToRoman, 0x0D, 0x0A}, {Q_CharPlainToRoman, 0x00, '?'},
        {Q_CharPlainToRoman, 0xE4, 0xE4},
        {Q_CharRomanLowToAscii, 0x80, 'A'}, {Q_CharRomanLowToAscii, 0x81, 0x81},
        {Q_CharRomanLowToAscii, 0x7F, '?'}, {Q_CharRomanLowToAscii, 0xFF, 0xFF},
        {Q_CharUnchanged, 0xAB, 0xAB},
        // Only the low byte counts.
        {Q_CharRomanToAnsi, 0x180, 0xC4}, {Q_CharRomanToAnsi, -128, 0xC4}, {Q_CharUnchanged, -1, 0xFF},
        {Q_CharPlainToRoman, 0x109, 0x08},
    };
    for (const Case &c : cases) EXPECT_EQ(c.fn(c.in), c.out) << std::hex << c.in;
    // Runs through each low byte three times, from negative values to above 0xFF, so a function
    // that indexed its table without masking would show up.
    for (int b = -256; b < 512; ++b) {
        const int u = b & 0xFF;
        EXPECT_EQ(Q_CharRomanToLatin1(b), CharTabRomanToLatin1[u]);
        EXPECT_EQ(Q_CharLatin1ToRoman(b), CharTabLatin1ToRoman[u]);
        EXPECT_EQ(Q_CharRomanToAscii(b), CharTabRomanToAscii[u]);
        EXPECT_EQ(Q_CharAsciiToRoman(b), CharTabAsciiToRoman[u]);
        EXPECT_EQ(Q_CharAnsiToRoman(b), CharTabAnsiToRoman[u]);
        EXPECT_EQ(Q_CharRomanToAnsi(b), CharTabRomanToAnsi[u]);
        EXPECT_EQ(Q_CharUnchanged(b), u);
        // Differs from the AsciiToRoman table in two ways: bytes from 0x7F up pass through
        // unchanged, and control bytes without a meaning here give '?' instead of 0.
        int plain = u >= 0x20 ? u : u == 0x09 ? 0x08 : (u == 0x0A || u == 0x0C || u == 0x0D) ? 0x0A : '?';
        EXPECT_EQ(Q_CharPlainToRoman(b), plain);
    }
}

}  // namespace
