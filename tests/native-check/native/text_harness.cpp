// Texts, memory blocks, one-character conversions and the backslash notation under random input.
#include "harness.h"
#include "platform_native.h"

#include "orvane/chars.h"
#include "orvane/util.h"
#include "support/escape_model.h"

#include <algorithm>
#include <memory>

using harness::Buffer;
using harness::Rng;

namespace {

// Comparisons such as strcmp define just the sign of their result, so results are reduced to -1, 0
// or 1 before they are matched.
int sign(int v) { return (v > 0) - (v < 0); }

// Reading 0 past the end makes a shorter text sort first: for "ab" and "abc" the third step
// compares 0 with 'c' and the result is negative. Two ends reached together give 0.
int refCompareNoCase(const std::string &a, const std::string &b) {
    size_t i = 0;
    for (;; ++i) {
        unsigned char x = CharTabLower[static_cast<unsigned char>(i < a.size() ? a[i] : 0)];
        unsigned char y = CharTabLower[static_cast<unsigned char>(i < b.size() ? b[i] : 0)];
        if (x != y || !x) return x - y;
    }
}

// A second text that often shares a prefix with the first, so comparisons get past the first byte.
std::string related(Rng &rng, const std::string &a) {
    if (rng.chance(30)) return harness::randomText(rng);
    std::string b = a.substr(0, rng.below(static_cast<unsigned>(a.size()) + 1));
    if (rng.chance(50)) b += harness::randomText(rng, 8);
    // Changing the case of one byte yields pairs that differ for the exact comparisons but can
    // still be equal for those that ignore case.
    if (rng.chance(30) && !b.empty()) {
        size_t i = rng.below(static_cast<unsigned>(b.size()));
        unsigned char c = static_cast<unsigned char>(b[i]);
        b[i] = static_cast<char>(rng.chance(50) ? CharTabUpper[c] : CharTabLower[c]);
        // A NUL would end the text early for the C functions while std::string kept its length, so
        // the two sides of a check would disagree.
        if (!b[i]) b[i] = 'q';
    }
    return b;
}

void copyAndAppend(Rng &rng, const std::string &s) {
    // Q_TextCopyMax into a block of exactly `size` bytes (or of the text's length when size is huge).
    {
        int size = harness::randomSize(rng, s.size());
        // The block holds what a correct copy may touch and no more: for "abc", size 10 needs 4
        // bytes and size 3 needs 3. A size below 1 still gets one byte, for the marker that must
        // survive.
        size_t block = size >= 1 ? std::min<size_t>(static_cast<size_t>(size), s.size() + 1) : 1;
        if (size >= 1 && static_cast<size_t>(size) <= s.size() + 1) block = static_cast<size_t>(size);
        Buffer d(block);
        std::unique_ptr<Buffer> src(harness::terminated(s));
        d.get()[0] = 'k';
        int n = Q_TextCopyMax(d.get(), src->get(), size);
        if (size < 1) {
            CHECK(n == 0 && d.get()[0] == 'k', s);
        } else {
            // One byte of the size goes to the NUL, so "abc" with size 3 copies 2 bytes.
            size_t want = std::min(s.size(), static_cast<size_t>(size) - 1);
            CHECK(static_cast<size_t>(n) == want && std::strlen(d.get()) == want, s);
            CHECK(std::memcmp(d.get(), s.data(), want) == 0, s);
        }
        CHECK(Q_TextCopyMax(d.get(), nullptr, size) == 0, s);
    }
    // Q_TextAppendMax and Q_TextAppendPart onto a text already in the block.
    for (int part = 0; part < 2; ++part) {
        std::string head = harness::randomText(rng, 40);
        // Centred on half of the added text, so that many sizes cut the append partway through.
        int size = harness::randomSize(rng, head.size() + s.size() / 2);
        // Counts run from -2 to two past the end of the source: zero and below must add nothing,
        // and one too large must stop at the NUL.
        int count = rng.chance(20) ? rng.range(-2, 0) : static_cast<int>(rng.below(static_cast<unsigned>(s.size()) + 3));
        size_t room = size >= 1 ? static_cast<size_t>(size) : 0;
        // The block must hold the starting text even when the size is smaller than that. With 5
        // bytes present and 10 to add, size 8 gives a block of 8 and size 2 a block of 6.
        size_t block = std::max(head.size() + 1, std::min(room, head.size() + s.size() + 1));
        Buffer d(block);
        std::memcpy(d.get(), head.c_str(), head.size() + 1);
        std::unique_ptr<Buffer> src(harness::terminated(s));
        std::string whole = head + s;
        if (!part) {
            int n = Q_TextAppendMax(d.get(), src->get(), size);
            size_t want = head.size();
            // A text that already fills the size is left as it is, not shortened, and its full
            // length is returned. A size below 1 gives the same outcome.
            if (size >= 1 && head.size() < room - 1) want = std::min(whole.size(), room - 1);
            CHECK(static_cast<size_t>(n) == want && std::strlen(d.get()) == want, whole);
            CHECK(std::memcmp(d.get(), whole.data(), want) == 0, whole);
        } else {
            int n = Q_TextAppendPart(d.get(), src->get(), count, size);
            if (size < 1) {
                CHECK(n == 0 && d.get() == head, whole);
            } else {
                // Unlike Q_TextAppendMax, this call shortens a text that is too long: "abcde" with
                // size 4 becomes "abc" and nothing is added. With a size below 1 it returns 0 and
                // changes nothing.
                size_t kept = std::min(head.size(), room - 1);
                size_t add = std::min({s.size(), static_cast<size_t>(std::max(count, 0)), room - 1 - kept});
                std::string want = head.substr(0, kept) + s.substr(0, add);
                CHECK(static_cast<size_t>(n) == want.size() && d.get() == want, whole);
            }
        }
    }
    // A counted part of a source that holds no NUL within the count.
    if (!s.empty()) {
        // The source block ends at the count with no NUL in it, so looking for a terminator beyond
        // the count would leave the block. The target has 8 spare bytes, enough for "ab" and the
        // closing NUL, so nothing is cut.
        size_t count = 1 + rng.below(static_cast<unsigned>(std::min<size_t>(s.size(), 300)));
        Buffer part(s.data(), count);
        Buffer d(count + 8);
        std::memcpy(d.get(), "ab", 3);
        int n = Q_TextAppendPart(d.get(), part.get(), static_cast<int>(count), static_cast<int>(count + 8));
        CHECK(static_cast<size_t>(n) == 2 + count && std::memcmp(d.get() + 2, s.data(), count) == 0 && d.get()[n] == 0, s);
    }
    // Q_TextAppendChar and Q_TextAppendInt.
    {
        std::string head = s.substr(0, 30);
        int size = harness::randomSize(rng, head.size() + 2);
        // 20 bytes past the starting text leave room for both appends: one character, at most 11
        // for a number such as -2147483648, and the NUL.
        size_t block = std::max<size_t>(head.size() + 1, size >= 1 ? std::min<size_t>(size, head.size() + 20) : 0);
        Buffer d(block);
        std::memcpy(d.get(), head.c_str(), head.size() + 1);
        int c = static_cast<int>(rng.below(256));
        int n = Q_TextAppendChar(d.get(), c, size);
        // A zero character must add nothing and return the old length, as must a text with no room
        // left.
        bool fits = c != 0 && size >= 1 && head.size() < static_cast<size_t>(size) - 1;
        CHECK(static_cast<size_t>(n) == head.size() + (fits ? 1 : 0) && std::strlen(d.get()) == static_cast<size_t>(n), s);
        int value = static_cast<int>(rng.next());
        char digits[16];
        std::snprintf(digits, sizeof digits, "%d", value);
        // Read again here, because the character append above may have made the text one byte
        // longer.
        std::string before = d.get();
        n = Q_TextAppendInt(d.get(), value, size);
        std::string whole = before + digits;
        size_t want = before.size();
        // A number may be cut in the middle of its digits: with 5 bytes present, size 8 and the
        // value 1234, the text ends up 7 long and gains "12".
        if (size >= 1 && before.size() < static_cast<size_t>(size) - 1)
            want = std::min(whole.size(), static_cast<size_t>(size) - 1);
        CHECK(static_cast<size_t>(n) == want && d.get() == whole.substr(0, want), whole);
    }
}

void compareAndSearch(Rng &rng, const std::string &a) {
    std::string b = related(rng, a);
    std::unique_ptr<Buffer> pa(harness::terminated(a)), pb(harness::terminated(b));
    const char *x = pa->get(), *y = pb->get();
    std::string both = a + '|' + b;
    CHECK(Q_TextLength(x) == static_cast<int>(a.size()) && ApiTextLength(x) == static_cast<int>(a.size()), a);
    CHECK(sign(Q_TextCompare(x, y)) == sign(std::strcmp(x, y)), both);
    CHECK(Q_TextSame(x, y) == (a == b), both);
    CHECK(sign(Q_TextCompareNoCase(x, y)) == sign(refCompareNoCase(a, b)), both);
    CHECK(sign(Q_TextCompareNoCase(x, y)) == -sign(Q_TextCompareNoCase(y, x)), both);
    CHECK(Q_TextSameNoCase(x, y) == (refCompareNoCase(a, b) == 0), both);
    int collate = Q_TextCollate(x, y);
    // The collating order itself is not checked, just its rules: swapping the texts flips the
    // sign, and zero means identical texts.
    CHECK(sign(collate) == -sign(Q_TextCollate(y, x)) && (collate == 0) == (a == b), both);
    CHECK(Q_TextSameLoose(x, y) == Q_TextSameLoose(y, x), both);
    // A NULL second text compares like an empty one, so the result is zero for an empty `a` and
    // positive for any other.
    CHECK(Q_TextSameNoCase(x, x) && sign(Q_TextCompare(x, nullptr)) == (a.empty() ? 0 : 1), a);
    CHECK(Q_TextStartsWith(x, y) == (a.compare(0, b.size(), b) == 0), both);
    CHECK(Q_TextEndsWith(x, y) == (a.size() >= b.size() && a.compare(a.size() - b.size(), b.size(), b) == 0), both);
    CHECK(Q_TextStartsWithNoCase(x, y) == (a.size() >= b.size() && refCompareNoCase(a.substr(0, b.size()), b) == 0), both);
    // The size test must come first: with a longer `b` the subtraction would wrap and substr would
    // throw.
    CHECK(Q_TextEndsWithNoCase(x, y) == (a.size() >= b.size() && refCompareNoCase(a.substr(a.size() - b.size()), b) == 0), both);

    // Counted forms over blocks of exactly n bytes without a NUL inside.
    size_t n = std::min(a.size(), b.size());
    if (n) {
        // Neither text has a NUL inside, so the blocks below have no terminator and a counted call
        // has to stop by its count.
        n = 1 + rng.below(static_cast<unsigned>(n));
        Buffer ua(a.data(), n), ub(b.data(), n);
        int ref = std::strncmp(a.c_str(), b.c_str(), n);
        CHECK(sign(Q_TextCompareN(ua.get(), ub.get(), static_cast<int>(n))) == sign(ref), both);
        CHECK(Q_TextSameN(ua.get(), ub.get(), static_cast<int>(n)) == (ref == 0), both);
        CHECK(Q_TextStartsWithN(ua.get(), ub.get(), static_cast<int>(n)) == (ref == 0), both);
        CHECK(Q_TextSameNoCaseN(ua.get(), ub.get(), static_cast<int>(n)) ==
                  (refCompareNoCase(a.substr(0, n), b.substr(0, n)) == 0), both);
        CHECK(sign(Q_TextCompareNoCaseN(ua.get(), ub.get(), static_cast<int>(n))) ==
                  sign(refCompareNoCase(a.substr(0, n), b.substr(0, n))), both);
        // Reversal stops at the block's end when no NUL comes first.
        std::string r(ua.get(), n);
        std::reverse(r.begin(), r.end());
        Q_TextReverse(ua.get(), static_cast<int>(n));
        CHECK(std::string(ua.get(), n) == r, a);
    }
    // A count of zero or less compares nothing, so the texts are equal whatever they hold.
    CHECK(Q_TextCompareN(x, y, rng.range(-5, 0)) == 0 && Q_TextSameN(x, y, 0) == 1, both);

    int c = 1 + static_cast<int>(rng.below(255));
    // Mostly takes a byte that does occur in the text, so that hits are tested as well as misses.
    if (!a.empty() && rng.chance(60)) c = static_cast<unsigned char>(a[rng.below(static_cast<unsigned>(a.size()))]);
    CHECK(Q_TextFindChar(x, c) == std::strchr(x, c), a);
    CHECK(Q_TextFindLastChar(x, c) == std::strrchr(x, c), a);
    // Here the functions part from strchr, which would return the terminator when asked for 0.
    // That is why `c` starts at 1 above.
    CHECK(Q_TextFindChar(x, 0) == nullptr && Q_TextFindChar(nullptr, c) == nullptr, a);
    const char *hit = std::strstr(x, y);
    // An empty `y` is found at 0 in a text that has bytes, but an empty `x` always gives -1, even
    // for an empty `y`, where strstr reports a match.
    CHECK(Q_TextFind(x, y) == (a.empty() || !hit ? -1 : static_cast<int>(hit - x)), both);
}

void editInPlace(Rng &rng, const std::string &s) {
    std::unique_ptr<Buffer> t(harness::terminated(s));
    // Adds 0 to 3 blanks on each side. Trimming removes blanks alone, so tabs at the ends of `s`
    // must survive.
    std::string padded = std::string(rng.below(4), ' ') + s + std::string(rng.below(4), ' ');
    std::unique_ptr<Buffer> p(harness::terminated(padded));
    Q_TextTrimEnd(p->get());
    size_t end = padded.find_last_not_of(' ');
    std::string want = end == std::string::npos ? "" : padded.substr(0, end + 1);
    CHECK(p->get() == want, padded);
    // Works on the result of the trim above, so the expected text is derived from `want` and not
    // from `padded`. A text of nothing but blanks is already empty by now.
    Q_TextTrimStart(p->get());
    size_t start = want.find_first_not_of(' ');
    CHECK(p->get() == (start == std::string::npos ? "" : want.substr(start)), padded);

    std::string set = harness::randomText(rng, 4);
    std::string kept;
    for (char c : s)
        if (set.find(c) == std::string::npos) kept += c;
    Q_TextRemoveChars(t->get(), set.c_str());
    CHECK(set.empty() ? t->get() == s : t->get() == kept, s + '|' + set);

    std::unique_ptr<Buffer> u(harness::terminated(s));
    // The count takes in the NUL, which must stay at the end: moving it to the front would make
    // the result read as empty.
    Q_TextReverse(u->get(), static_cast<int>(s.size() + 1));
    CHECK(std::string(u->get()) == std::string(s.rbegin(), s.rend()), s);

    std::unique_ptr<Buffer> v(harness::terminated(s));
    int index = static_cast<int>(rng.below(static_cast<unsigned>(s.size()) + 1));
    CHECK(Q_TextCut(v->get(), index) == v->get() && std::strlen(v->get()) == std::min<size_t>(index, s.size()), s);

    char *d = Q_TextDuplicate(s.c_str());
    CHECK(d && d == s, s);
    Q_MemRelease(d);
    // Even a NULL source must give a text that can be released. The release takes the pointer's
    // address and clears it.
    char *e = ApiTextDuplicate(rng.chance(10) ? nullptr : s.c_str());
    CHECK(e != nullptr, s);
    ApiTextRelease(&e);
    CHECK(e == nullptr, s);
    int length = rng.range(-2, 300);
    char *z = Q_TextNew(length);
    // The test covers length + 1 bytes, so the terminator's place must be zero as well, and a
    // length of 0 still yields one byte.
    CHECK(length < 0 ? z == nullptr : (z && std::all_of(z, z + length + 1, [](char c) { return c == 0; })), s);
    Q_MemRelease(z);
}

void escapes(Rng &rng, const std::string &s) {
    const bool none = rng.chance(5);
    char *plain = Q_TextFromEscaped(none ? nullptr : s.c_str());
    CHECK(plain && std::strlen(plain) <= 255 && plain == escmodel::fromEscaped(none ? "" : s), s);
    Q_MemRelease(plain);
    char *escaped = Q_TextToEscaped(s.c_str());
    size_t consumed = 0;
    CHECK(escaped && std::strlen(escaped) <= 255 && escaped == escmodel::toEscaped(s, &consumed), s);
    // Whole texts come back unchanged from their escaped form.
    if (escaped && consumed == s.size()) {
        char *back = Q_TextFromEscaped(escaped);
        CHECK(back && back == s, s);
        Q_MemRelease(back);
    }
    Q_MemRelease(escaped);
}

void characters(Rng &rng) {
    typedef int(Q_API * Conv)(int);
    static const Conv conversions[] = {Q_CharRomanToLatin1, Q_CharLatin1ToRoman, Q_CharRomanToAscii, Q_CharToAscii,
                                       Q_CharAsciiToRoman,  Q_CharAnsiToRoman,   Q_CharRomanToAnsi,  Q_CharPlainToRoman,
                                       Q_CharRomanLowToAscii, Q_CharUnchanged};
    // Any int is allowed, yet the low byte alone may count: 0x141 must convert like 0x41.
    int c = static_cast<int>(rng.next());
    for (Conv f : conversions) {
        int r = f(c);
        CHECK(r >= 0 && r <= 255 && r == f(c & 0xFF), std::to_string(c));
    }
    CHECK(Q_CharToAscii(c) == Q_CharRomanToAscii(c) && Q_CharUnchanged(c) == (c & 0xFF), std::to_string(c));
}

void memory(Rng &rng, const std::string &s) {
    int before = native::raiseCount();
    int size = rng.range(-5, 64);
    int flags = rng.chance(50) ? Q_RAISE_ON_FAILURE : 0;
    void *b = Q_MemAlloc(size, flags);
    // A size of 0 must still give a block; NULL is for negative sizes, and those raise once if the
    // flag asks for it.
    CHECK(size < 0 ? b == nullptr : b != nullptr, s);
    CHECK(native::raiseCount() - before == (size < 0 && flags ? 1 : 0), s);
    Q_MemRelease(b);
    before = native::raiseCount();
    CHECK(Q_MemAlloc(-1, Q_RAISE_ON_FAILURE) == nullptr && native::raiseCount() == before + 1 &&
              native::lastRaiseCode() == Q_FAILURE_EXCEPTION, s);
    CHECK(Q_MemAllocZeroed(-1, 4, 0) == nullptr && Q_MemResize(nullptr, -3, 0) == nullptr, s);

    void *dup = Q_MemDuplicate(s.data(), static_cast<unsigned>(s.size()), 0);
    CHECK(dup && Q_MemEqual(dup, s.data(), static_cast<int>(s.size())) == 1, s);
    if (!s.empty()) {
        // Changes one bit of the last byte, so a comparison that stops short would still report
        // equal blocks.
        static_cast<char *>(dup)[s.size() - 1] ^= 1;
        CHECK(Q_MemEqual(dup, s.data(), static_cast<int>(s.size())) == 0, s);
    }
    // The added 1 keeps the size above zero for an empty text: 3 bytes grow to 7, with index 6 the
    // last. `dup` must not be used after this, since the block may have moved.
    void *grown = Q_MemResize(dup, static_cast<int>(s.size() * 2 + 1), 0);
    CHECK(grown != nullptr, s);
    CHECK(Q_MemZero(grown, static_cast<unsigned>(s.size() * 2 + 1)) == 0 &&
              static_cast<char *>(grown)[s.size() * 2] == 0, s);
    Q_MemReleaseAt(&grown);
    CHECK(Q_MemCopy(nullptr, s.data() ? const_cast<char *>(s.data()) : nullptr, 1) == 1 &&
              Q_MemZero(nullptr, 1) == 1 && Q_MemEqual(nullptr, s.data(), 1) == 0, s);
    before = native::raiseCount();
    // The size is one more than the largest int and must be refused before anything is copied, as
    // the source holds far fewer bytes.
    CHECK(Q_MemDuplicate(s.data(), 0x80000000u, Q_RAISE_ON_FAILURE) == nullptr && native::raiseCount() == before + 1, s);
}

}  // namespace

int main() {
    // The seed is fixed and the helpers share one stream, so runs repeat exactly, but adding or
    // removing a draw shifts the cases that follow.
    Rng rng(0x0A11CE5EEDull);
    long cases = 0;
    for (int i = 0; i < 4000; ++i, ++cases) {
        std::string s = harness::randomText(rng);
        copyAndAppend(rng, s);
        compareAndSearch(rng, s);
        editInPlace(rng, s);
        escapes(rng, s);
        characters(rng);
        memory(rng, s);
    }
    // NULL texts are empty wherever they are only read.
    CHECK(Q_TextLength(nullptr) == 0 && Q_TextCompare(nullptr, "") == 0 && Q_TextSameNoCase(nullptr, nullptr), "");
    CHECK(Q_TextStartsWith(nullptr, "") == 1 && Q_TextEndsWith(nullptr, "a") == 0 && Q_TextFind(nullptr, "a") == -1, "");
    return harness::finish("text", cases);
}
