// The backslash notation and the conversion of path texts for the platform's file functions.
#include "orvane/enc.h"
#include "orvane/util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Copies the result into a std::string and gives the buffer back through Q_MemRelease, so callers
// own nothing. A null result is reported as a failure and read as "".
std::string fromEscaped(const std::string &s) {
    char *r = Q_TextFromEscaped(s.c_str());
    EXPECT_NE(r, nullptr);
    std::string out = r ? r : "";
    Q_MemRelease(r);
    return out;
}

std::string toEscaped(const std::string &s) {
    char *r = Q_TextToEscaped(s.c_str());
    EXPECT_NE(r, nullptr);
    std::string out = r ? r : "";
    Q_MemRelease(r);
    return out;
}

TEST(EscapeTest, Reading) {
    // Reading is many to one: \h, \n and \r give 0x09, \P and \p give 0x0A, and \t gives 0x08. A
    // letter without a meaning stands for itself, and a lone backslash at the end disappears. In
    // a\\tb the pair is consumed first, so the t stays a plain letter.
    struct Case { const char *in, *out; } cases[] = {
        {"\\tx", "\x08x"}, {"\\q", "q"}, {"\\\\", "\\"}, {"ab\\", "ab"}, {"\\", ""},
        {"\\ ", "\x11"}, {"\\#", "\x10"}, {"\\+", "\x15"}, {"\\-", "\x04"}, {"\\M", "\x14"},
        {"\\N", "\x13"}, {"\\P", "\x0A"}, {"\\p", "\x0A"}, {"\\_", "\x05"}, {"\\h", "\x09"},
        {"\\n", "\x09"}, {"\\r", "\x09"}, {"\\i", "\x12"}, {"\\s", " "}, {"\\t", "\x08"},
        {"a\\\\tb", "a\\tb"}, {"\\m", "m"}, {"\\\x8A", "\x8A"}, {"plain", "plain"}, {"", ""},
        {"x\\sy\\", "x y"},
    };
    for (const Case &c : cases) EXPECT_EQ(fromEscaped(c.in), c.out) << c.in;
    char *r = Q_TextFromEscaped(nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r, "");
    Q_MemRelease(r);
}

TEST(EscapeTest, Writing) {
    // Where reading accepts several spellings, writing uses one: 0x0A becomes \p and 0x09 becomes
    // \r. Control bytes without a notation, such as 0x01 and 0x1F, pass unchanged.
    struct Case { const char *in, *out; } cases[] = {
        {"a b", "a\\sb"}, {"\x11", "\\ "}, {"\x10", "\\#"}, {"\x15", "\\+"}, {"\x04", "\\-"},
        {"\x14", "\\M"}, {"\x13", "\\N"}, {"\x0A", "\\p"}, {"\x05", "\\_"}, {"\x09", "\\r"},
        {"\x12", "\\i"}, {"\x08", "\\t"}, {"\\", "\\\\"}, {"\x01\x06\x0B\x1F", "\x01\x06\x0B\x1F"},
        {"C:\\x y", "C:\\\\x\\sy"}, {"", ""},
    };
    for (const Case &c : cases) EXPECT_EQ(toEscaped(c.in), c.out) << c.in;
}

TEST(EscapeTest, LengthLimits) {
    EXPECT_EQ(fromEscaped(std::string(1000, 'x')), std::string(255, 'x'));
    std::string tabs;
    for (int i = 0; i < 300; ++i) tabs += "\\t";
    // The limit counts characters produced, not characters read: 600 input bytes hold 300 escapes,
    // of which 255 are kept.
    EXPECT_EQ(fromEscaped(tabs), std::string(255, '\x08'));
    EXPECT_EQ(fromEscaped(std::string(254, 'x') + "\\t"), std::string(254, 'x') + "\x08");
    EXPECT_EQ(fromEscaped(std::string(255, 'x') + "\\t"), std::string(255, 'x'));

    // Writing stops once 254 bytes are out, since another character could need two. From 253 bytes
    // a whole escape still fits and makes 255, which is why an odd start reaches one byte more.
    EXPECT_EQ(toEscaped(std::string(300, 'x')), std::string(254, 'x'));
    std::string spaces;
    for (int i = 0; i < 127; ++i) spaces += "\\s";
    EXPECT_EQ(toEscaped(std::string(300, ' ')), spaces);            // 254: stops after a whole escape
    EXPECT_EQ(toEscaped("x" + std::string(300, ' ')), "x" + spaces);  // 255 at most
    EXPECT_EQ(toEscaped(std::string(253, 'x') + "  "), std::string(253, 'x') + "\\s");
}

TEST(EscapeTest, RoundTripForTextsThatFit) {
    unsigned seed = 12345;
    // A fixed seed and unsigned wraparound repeat the same sequence in each run, so a reported
    // case number can be reproduced.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    // The explicit length of 18 has to match the literal. \x5C is a second backslash, which makes
    // that byte twice as likely.
    const std::string alphabet = std::string("\x04\x05\x08\x09\x0A\x10\x11\x12\x13\x14\x15 \\ab\x8A\x5C\x83", 18);
    for (int i = 0; i < 3000; ++i) {
        std::string t;
        const int len = next() % (i % 10 ? 140 : 3000);
        for (int k = 0; k < len; ++k) {
            // One pick in four takes a byte from 1 to 255. Zero is left out because the helpers
            // pass c_str(), where it would end the text early.
            int pick = next() % 4;
            t += pick ? alphabet[next() % alphabet.size()] : static_cast<char>(1 + next() % 255);
        }
        const std::string e = toEscaped(t);
        ASSERT_LE(e.size(), 255u);
        // Below 254 bytes the writer cannot have been cut, so the round trip must be exact. At 254
        // or 255 the text may or may not be complete.
        if (e.size() < 254) {
            ASSERT_EQ(fromEscaped(e), t) << "case " << i;
        } else {
            // Cut whole: reading gives back a prefix of the text.
            const std::string back = fromEscaped(e);
            ASSERT_EQ(t.compare(0, back.size(), back), 0) << "case " << i;
        }
        ASSERT_LE(fromEscaped(t).size(), 255u);
    }
}

class PlatformTest : public ::testing::Test {
protected:
    // The selected encoding is global, so it is reset on both sides of a test; otherwise the
    // Shift-JIS choice would leak into later ones.
    void SetUp() override { Q_EncInit("OrvaneRoman"); }
    void TearDown() override { Q_EncInit("OrvaneRoman"); }
};

TEST_F(PlatformTest, ConvertsThroughTheAnsiTableOnlyForTheRomanSet) {
    const char path[] = "C:\\\x8A";
    char out[16];
    // The 'G' fill shows how far a call writes: four path bytes and the NUL use indexes 0 to 4, so
    // index 5 must keep its 'G'.
    std::memset(out, 'G', sizeof out);
    Q_EncToPlatform(out, path, -1);
    EXPECT_STREQ(out, "C:\\\xE4");
    EXPECT_EQ(out[5], 'G');

    ASSERT_EQ(Q_EncInit("JISX0208.ShiftJIS"), 1);
    std::memset(out, 'G', sizeof out);
    Q_EncToPlatform(out, "\x83\x5C\x8A", -1);
    EXPECT_STREQ(out, "\x83\x5C\x8A");
    EXPECT_EQ(out[4], 'G');

    // With a length, exactly that many bytes, NULs included, and no terminator.
    std::memset(out, 'G', sizeof out);
    Q_EncToPlatform(out, "a\0b", 3);
    EXPECT_EQ(std::memcmp(out, "a\0bG", 4), 0);
}

TEST_F(PlatformTest, LengthsInPlaceAndEveryByte) {
    unsigned char all[256];
    for (int i = 0; i < 256; ++i) all[i] = static_cast<unsigned char>(i);
    char out[260];
    std::memset(out, 'G', sizeof out);
    Q_EncToPlatform(out, reinterpret_cast<const char *>(all), 256);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(static_cast<unsigned char>(out[i]), CharTabRomanToAnsi[i]) << i;
    for (int i = 256; i < 260; ++i) EXPECT_EQ(out[i], 'G');

    std::memset(out, 'G', sizeof out);
    Q_EncToPlatform(out, "\x8A\x8A\x8A", 2);
    EXPECT_EQ(std::memcmp(out, "\xE4\xE4G", 3), 0);
    // Length 0 writes not even a terminator, so the 0xE4 from the call before is still there.
    Q_EncToPlatform(out, "xyz", 0);
    EXPECT_EQ(out[0], '\xE4');

    char inPlace[] = "\x80\x8A/\xD5";
    // Source and destination may be the same buffer, as each byte is replaced by exactly one byte.
    Q_EncToPlatform(inPlace, inPlace, -1);
    EXPECT_STREQ(inPlace, "\xC4\xE4/\x92");

    std::memset(out, 'G', sizeof out);
    Q_EncToPlatform(out, nullptr, -1);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(out[1], 'G');
    Q_EncToPlatform(nullptr, "x", -1);  // nothing to fill
    Q_EncToPlatform(out, "abc", -7);    // a negative length other than -1 converts nothing
    EXPECT_EQ(out[1], 'G');
}

}  // namespace
