// Random byte texts of any length through every bounded function: destinations surrounded by guard
// bytes, results checked against an independent model of the character boundaries.
#include "orvane/enc.h"
#include "orvane/util.h"
#include "support/enc_model.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The generators have fixed seeds, so a failing iteration number points to the same texts on every
// run.
constexpr int kIterations = 3000;
// Only stray writes within this many bytes on either side of the destination are noticed.
constexpr int kGuard = 32;
constexpr unsigned char kGuardByte = 0xA5;

// Bytes that matter to the encodings: leads, trails, separators, ASCII, anything.
std::string randomText(std::mt19937 &rng, int maxLen) {
    static const unsigned char interesting[] = {0x81, 0x83, 0x9F, 0xE0, 0xFC, 0xA1, 0xB0, 0xFE, 0x40, 0x5C,
                                                0x7E, 0x7F, 0x80, 0x3A, 0x2F, 'a', 'A', 'z', ' ', 0xFF,
                                                0x8C, 0xCB, 0xE5};  // lead bytes with a case pair
    // The range starts at 1 and the list holds no zero, so a text never contains a NUL and its
    // size always equals the length seen through c_str().
    std::uniform_int_distribution<int> len(0, maxLen), pick(0, 3), any(1, 255),
        some(0, sizeof interesting - 1);
    std::string s(len(rng), 'x');
    // Three bytes in four come from the list, the rest from the whole range. Purely random bytes
    // would seldom line up into the interesting sequences.
    for (char &c : s) c = static_cast<char>(pick(rng) ? interesting[some(rng)] : any(rng));
    return s;
}

// A destination of `size` bytes inside guard bytes.
struct Guarded {
    std::vector<unsigned char> mem;
    int size;
    // The destination itself also starts out filled with the guard byte, which is not zero, so a
    // function that forgets its terminator leaves no NUL to be found.
    explicit Guarded(int capacity) : mem(capacity + 2 * kGuard, kGuardByte), size(capacity) {}
    char *data() { return reinterpret_cast<char *>(mem.data() + kGuard); }
    // Copies the terminator too, so the text must be at least one byte shorter than the
    // destination.
    void set(const std::string &s) { std::memcpy(data(), s.c_str(), s.size() + 1); }
    bool guardsIntact() const {
        for (int i = 0; i < kGuard; ++i)
            if (mem[i] != kGuardByte || mem[kGuard + size + i] != kGuardByte) return false;
        return true;
    }
    // Length of the text, or -1 when no NUL lies within the destination.
    int terminatedLength() const {
        // The search stops at the end of the destination, so a NUL written into the guard area
        // does not count as termination.
        const void *nul = std::memchr(mem.data() + kGuard, 0, size);
        return nul ? int(static_cast<const unsigned char *>(nul) - (mem.data() + kGuard)) : -1;
    }
};

class BoundsTest : public ::testing::TestWithParam<int> {
protected:
    // The current encoding outlives a test, so each one starts from the same setting. Most calls
    // are given their encoding as an argument, but Q_EncToPlatform is not.
    void SetUp() override { Q_EncInit("OrvaneRoman"); }
    int enc() const { return GetParam(); }
};

TEST_P(BoundsTest, CopyMax) {
    std::mt19937 rng(1000 + enc());
    std::uniform_int_distribution<int> sizes(-2, 300);
    for (int i = 0; i < kIterations; ++i) {
        const std::string src = randomText(rng, i % 10 ? 40 : 2000);
        const int size = sizes(rng);
        Guarded d(std::max(size, 0));
        const int r = Q_EncCopyMax(d.data(), src.c_str(), size, enc());
        ASSERT_TRUE(d.guardsIntact()) << i;
        if (size < 1) {
            ASSERT_EQ(r, 0);
            continue;
        }
        ASSERT_EQ(d.terminatedLength(), r) << i;
        ASSERT_EQ(size_t(r), encmodel::fitting(src, size - 1, enc())) << i;
        ASSERT_EQ(std::memcmp(d.data(), src.data(), r), 0);
    }
}

TEST_P(BoundsTest, AppendMaxAndChar) {
    std::mt19937 rng(2000 + enc());
    std::uniform_int_distribution<int> sizes(-2, 300);
    for (int i = 0; i < kIterations; ++i) {
        const std::string src = randomText(rng, i % 10 ? 40 : 2000);
        const int size = sizes(rng);
        const int cap = std::max(size, 1);
        std::string start = randomText(rng, cap - 1);
        Guarded d(cap);
        d.set(start);
        const bool asChar = i % 3 == 0 && !src.empty();
        const std::string piece = asChar ? src.substr(0, src.size() > 1 && encmodel::chars(src, enc()).length[0] == 2 ? 2 : 1)
                                         : src;
        const int r = asChar ? Q_EncAppendChar(d.data(), piece[0] & 0xFF, piece.size() > 1 ? piece[1] & 0xFF : 0, size, enc())
                             : Q_EncAppendMax(d.data(), src.c_str(), size, enc());
        ASSERT_TRUE(d.guardsIntact()) << i;
        const int len = d.terminatedLength();
        ASSERT_GE(len, 0) << i;
        if (piece.empty()) {
            ASSERT_EQ(r, 0);
            ASSERT_EQ(std::string(d.data()), start);
            continue;
        }
        ASSERT_EQ(r, len) << i;
        size_t take = 0;
        if (size >= 1 && start.size() < size_t(size) - 1)
            take = encmodel::fitting(piece, size - 1 - start.size(), enc());
        ASSERT_EQ(std::string(d.data()), start + piece.substr(0, take)) << i;
    }
}

TEST_P(BoundsTest, AppendPart) {
    std::mt19937 rng(3000 + enc());
    std::uniform_int_distribution<int> sizes(-2, 300), counts(-3, 320);
    for (int i = 0; i < kIterations; ++i) {
        const std::string src = randomText(rng, i % 10 ? 40 : 2000);
        const int size = sizes(rng), count = counts(rng);
        // The existing text may be longer than size - 1 (it is then cut), so the buffer may be larger.
        const std::string start = randomText(rng, 320);
        const int cap = std::max<int>(std::max(size, 0), int(start.size()) + 1);
        Guarded d(cap);
        d.set(start);
        const int r = Q_EncAppendPart(d.data(), i % 50 ? src.c_str() : nullptr, size, count, enc());
        ASSERT_TRUE(d.guardsIntact()) << i;
        if (size < 1) {
            ASSERT_EQ(r, 0);
            ASSERT_EQ(std::string(d.data()), start);
            continue;
        }
        const size_t kept = std::min(start.size(), size_t(size) - 1);
        size_t take = 0;
        if (i % 50) take = encmodel::fitting(src, std::min<size_t>(size - 1 - kept, size_t(std::max(count, 0))), enc());
        ASSERT_EQ(std::string(d.data()), start.substr(0, kept) + src.substr(0, take)) << i;
        ASSERT_EQ(r, int(kept + take));
        ASSERT_LE(r, size - 1);
    }
}

TEST_P(BoundsTest, CutCountTrailAndSearch) {
    std::mt19937 rng(4000 + enc());
    for (int i = 0; i < kIterations; ++i) {
        const std::string t = randomText(rng, i % 10 ? 30 : 600);
        const encmodel::Chars c = encmodel::chars(t, enc());
        ASSERT_EQ(Q_EncCharCount(t.c_str(), enc()), int(c.start.size())) << i;
        const std::vector<bool> second = encmodel::seconds(t, enc());
        for (int p = -1; p <= int(t.size()) + 1; ++p)
            ASSERT_EQ(Q_EncIsTrailAt(t.c_str(), p, enc()), p >= 0 && p < int(t.size()) && second[p] ? 1 : 0)
                << i << " at " << p;

        // Cut at a random index.
        const int index = std::uniform_int_distribution<int>(-3, int(t.size()) + 3)(rng);
        Guarded d(int(t.size()) + 1);
        d.set(t);
        Q_EncCut(d.data(), index, enc());
        ASSERT_TRUE(d.guardsIntact());
        std::string expected = t;
        if (index < 0) expected.clear();
        else if (index < int(t.size())) expected.resize(encmodel::isSecond(t, index, enc()) ? index - 1 : index);
        ASSERT_EQ(std::string(d.data()), expected) << i;

        // A sub text taken from the text, found only at character starts.
        if (t.empty()) continue;
        const int from = std::uniform_int_distribution<int>(0, int(t.size()) - 1)(rng);
        const int n = std::uniform_int_distribution<int>(1, 3)(rng);
        const std::string sub = t.substr(from, n);
        ASSERT_EQ(Q_EncFind(t.c_str(), sub.c_str(), enc()), encmodel::find(t, sub, enc())) << i;

        // The character at a start, first and last.
        const size_t k = std::uniform_int_distribution<size_t>(0, c.start.size() - 1)(rng);
        const std::string ch = t.substr(c.start[k], c.length[k]);
        const int first = encmodel::find(t, ch, enc()), last = encmodel::findLast(t, ch, enc());
        const int b0 = ch[0] & 0xFF, b1 = ch.size() > 1 ? ch[1] & 0xFF : 0;
        const char *f = Q_EncFindChar(t.c_str(), b0, b1, enc());
        const char *l = Q_EncFindLastChar(t.c_str(), b0, b1, enc());
        ASSERT_EQ(f ? int(f - t.c_str()) : -1, first) << i;
        ASSERT_EQ(l ? int(l - t.c_str()) : -1, last) << i;
        ASSERT_TRUE(c.isStart(last));
    }
}

TEST_P(BoundsTest, ComparisonsAgainstTheModel) {
    std::mt19937 rng(5000 + enc());
    for (int i = 0; i < kIterations; ++i) {
        std::string a = randomText(rng, 12), b = i % 2 ? a : randomText(rng, 12);
        // Often the same up to a late change, and sometimes differing only in case.
        if (i % 2 && !b.empty()) b[std::uniform_int_distribution<size_t>(0, b.size() - 1)(rng)] ^= 0x20;
        if (b.find('\0') != std::string::npos) b.resize(b.find('\0'));
        const int n = std::uniform_int_distribution<int>(-1, 14)(rng);
        ASSERT_EQ(Q_EncCompareNoCase(a.c_str(), b.c_str(), enc()), encmodel::compare(a, b, enc(), -1, true)) << i;
        if (n > 0) {
            ASSERT_EQ(Q_EncCompareN(a.c_str(), b.c_str(), n, enc()), encmodel::compare(a, b, enc(), n, false)) << i;
            ASSERT_EQ(Q_EncCompareNoCaseN(a.c_str(), b.c_str(), n, enc()), encmodel::compare(a, b, enc(), n, true))
                << i;
        }
        ASSERT_EQ(Q_EncSameNoCase(a.c_str(), a.c_str(), enc()), 1);
        const int ab = Q_EncCollate(a.c_str(), b.c_str(), enc()), ba = Q_EncCollate(b.c_str(), a.c_str(), enc());
        ASSERT_EQ(ab == 0, a == b) << i;
        ASSERT_EQ(ab < 0, ba > 0) << i;
        // A text starts with a prefix of its own bytes unless the prefix ends inside a character.
        const std::string ab2 = a + b;
        const int want = a.empty() || b.empty() || encmodel::chars(ab2, enc()).isStart(int(a.size()));
        ASSERT_EQ(Q_EncStartsWithNoCase(ab2.c_str(), a.c_str(), enc()), want) << i;
        ASSERT_EQ(Q_EncEndsWithNoCase(ab2.c_str(), b.c_str(), enc()), want) << i;
    }
}

TEST_P(BoundsTest, SameNoCaseAgainstTheModel) {
    std::mt19937 rng(6000 + enc());
    std::uniform_int_distribution<int> ns(-1, 14);
    for (int i = 0; i < kIterations; ++i) {
        const std::string a = randomText(rng, 12);
        std::string b = a;
        // Mostly the same text with one byte changed in case or replaced, or cut short.
        switch (i % 4) {
        case 0: b = randomText(rng, 12); break;
        case 1:
            if (!b.empty()) {  // the other case of a letter, also of the upper half
                char &ch = b[std::uniform_int_distribution<size_t>(0, b.size() - 1)(rng)];
                const unsigned char u = ch, lo = CharTabLower[u], up = CharTabUpper[u];
                ch = static_cast<char>(lo != u ? lo : up != u ? up : u ^ 0x20);
            }
            break;
        case 2: if (!b.empty()) b.resize(std::uniform_int_distribution<size_t>(0, b.size() - 1)(rng)); break;
        default: b += randomText(rng, 2); break;
        }
        if (b.find('\0') != std::string::npos) b.resize(b.find('\0'));
        const int n = ns(rng);
        ASSERT_EQ(Q_EncSameNoCase(a.c_str(), b.c_str(), enc()), encmodel::same(a, b, enc(), -1) ? 1 : 0) << i;
        ASSERT_EQ(Q_EncSameNoCaseN(a.c_str(), b.c_str(), n, enc()), n <= 0 || encmodel::same(a, b, enc(), n) ? 1 : 0)
            << i;
    }
}

TEST_P(BoundsTest, ToPlatform) {
    // Q_EncToPlatform works with the current encoding, so the one under test is selected by name
    // first. The returned index confirms that the name led back to it.
    ASSERT_EQ(Q_EncInit(Q_EncName(enc())), enc());
    std::mt19937 rng(7000 + enc());
    for (int i = 0; i < kIterations; ++i) {
        const std::string t = randomText(rng, i % 10 ? 40 : 2000);
        std::string want = t;
        // Only the Roman encoding is mapped through the table. For the others the bytes are
        // expected unchanged.
        if (enc() == EncIndexRoman)
            for (char &ch : want) ch = static_cast<char>(CharTabRomanToAnsi[static_cast<unsigned char>(ch)]);
        // Terminated: every byte converted (control codes may become 0), then a NUL, nothing after it.
        Guarded d(int(t.size()) + 1);
        Q_EncToPlatform(d.data(), t.c_str(), -1);
        ASSERT_TRUE(d.guardsIntact()) << i;
        // Compared as memory over the full length, because a converted byte may be 0 and would end
        // a string comparison early.
        ASSERT_EQ(std::memcmp(d.data(), want.c_str(), want.size() + 1), 0) << i;
        // Counted, in place: exactly that many bytes and no terminator.
        const int len = std::uniform_int_distribution<int>(0, int(t.size()))(rng);
        // Exactly as large as the count, so a terminator written after the last byte would hit the
        // guard.
        Guarded e(len);
        std::memcpy(e.data(), t.data(), len);
        Q_EncToPlatform(e.data(), e.data(), len);
        ASSERT_TRUE(e.guardsIntact()) << i;
        ASSERT_EQ(std::memcmp(e.data(), want.data(), len), 0) << i;
    }
    // Restores the setting that SetUp chose. A failed ASSERT leaves the test before this point,
    // and the next SetUp then does it.
    Q_EncInit("OrvaneRoman");
}

// Runs each test once per encoding index. The index is also added to the seed, so every encoding
// gets its own sequence of texts.
INSTANTIATE_TEST_SUITE_P(EveryEncoding, BoundsTest, ::testing::Values(0, 1, 2, 3, 4));

}  // namespace
