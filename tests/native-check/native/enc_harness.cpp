// The encodings' text functions, for every encoding index and some outside the range, against the
// model of the encodings' characters.
#include "harness.h"
#include "platform_native.h"

#include "orvane/enc.h"
#include "orvane/util.h"
#include "support/enc_model.h"

#include <algorithm>
#include <memory>

using harness::Buffer;
using harness::Rng;

namespace {

// Indexes 0 to 4 have names once start-up is done; the others lie below and above that range and
// must still match what the model gives for them.
const int kIndexes[] = {-7, -1, 0, 1, 2, 3, 4, 5, 1000};

// Reduces a comparison result to -1, 0 or 1, because the checks rely on its sign and not its size:
// 7 gives 1 - 0 = 1, and -7 gives 0 - 1 = -1.
int sign(int v) { return (v > 0) - (v < 0); }

// A text built from whole characters of the encoding, so that two-byte characters are common.
std::string encodedText(Rng &rng, int encoding) {
    // The doubleByte test also keeps the loops below finite: they draw until a lead and a trail
    // byte turn up, which an encoding without such bytes would never supply.
    if (rng.chance(40) || !encmodel::doubleByte(encoding)) return harness::randomText(rng);
    std::string s;
    size_t n = rng.chance(10) ? 2000 : rng.below(40);
    // The text may end one byte past n, as a two-byte character can be added at length n - 1.
    while (s.size() < n) {
        if (rng.chance(50)) {
            int lead, trail;
            do lead = static_cast<int>(rng.below(256)); while (!encmodel::isLead(encoding, lead));
            // Drawn from 1 to 255, so the trail byte is never a NUL that would end the text early
            // for the functions under test.
            do trail = 1 + static_cast<int>(rng.below(255)); while (!encmodel::isTrail(encoding, trail));
            s += static_cast<char>(lead);
            s += static_cast<char>(trail);
        } else {
            s += static_cast<char>(harness::interestingByte(rng));
        }
    }
    if (!s.empty() && rng.chance(25)) s.back() = static_cast<char>(0xA1);  // a lead byte without a second
    return s;
}

// Checks the character count, the test for second bytes and the cut against the model, at
// positions from two before the text to two past its end.
void cutAndCount(Rng &rng, const std::string &s, int e) {
    std::unique_ptr<Buffer> t(harness::terminated(s));
    CHECK(Q_EncCharCount(t->get(), e) == static_cast<int>(encmodel::chars(s, e).start.size()), s);
    for (int k = 0; k < 4; ++k) {
        int pos = rng.range(-2, static_cast<int>(s.size()) + 2);
        CHECK(Q_EncIsTrailAt(t->get(), pos, e) == (encmodel::isSecond(s, pos, e) ? 1 : 0), s);
        // A new copy for each position, since the cut writes into its argument and would shorten
        // the text for the next round.
        std::unique_ptr<Buffer> c(harness::terminated(s));
        Q_EncCut(c->get(), pos, e);
        size_t want = pos < 0 ? 0 : encmodel::fitting(s, static_cast<size_t>(pos), e);
        CHECK(std::strlen(c->get()) == want && std::memcmp(c->get(), s.data(), want) == 0, s);
    }
    CHECK(Q_EncCut(nullptr, 1, e) == nullptr && Q_EncCharCount(nullptr, e) == 0, s);
}

// Checks the functions that take a destination size: first the copy, then the three ways of
// appending, each with a block little larger than the call may fill.
void bounded(Rng &rng, const std::string &s, int e) {
    std::unique_ptr<Buffer> src(harness::terminated(s));
    {
        int size = harness::randomSize(rng, s.size());
        // The block follows the size but stops at the text with its NUL: for 10 bytes of text,
        // size 0x7FFFFFFF gives 11 bytes and size 4 gives 4. A size below 1 still gets one byte.
        size_t block = size >= 1 ? std::min<size_t>(static_cast<size_t>(size), s.size() + 1) : 1;
        Buffer d(block);
        int n = Q_EncCopyMax(d.get(), src->get(), size, e);
        size_t want = size < 1 ? 0 : encmodel::fitting(s, static_cast<size_t>(size) - 1, e);
        CHECK(static_cast<size_t>(n) == want, s);
        // With a size below 1 the block may hold nothing but its fill byte, with no NUL for strlen
        // to stop at, so the contents are left alone.
        if (size >= 1) CHECK(std::strlen(d.get()) == want && std::memcmp(d.get(), s.data(), want) == 0, s);
    }
    for (int mode = 0; mode < 3; ++mode) {
        std::string head = encodedText(rng, e).substr(0, 50);
        int size = harness::randomSize(rng, head.size() + s.size() / 2);
        int count = rng.chance(20) ? rng.range(-3, 0) : static_cast<int>(rng.below(static_cast<unsigned>(s.size()) + 3));
        // Sizes below 1 become 0 here. The expressions with room - 1 must stay behind a test of
        // size, or the unsigned value would wrap to a huge one.
        size_t room = size >= 1 ? static_cast<size_t>(size) : 0;
        // The head must fit with its NUL even when size is smaller. With a head of 5 and a text of
        // 10 bytes, size 2 gives a block of 6, size 8 gives 8, and a huge size gives 18.
        size_t block = std::max(head.size() + 1, std::min(room, head.size() + s.size() + 3));
        Buffer d(block);
        std::memcpy(d.get(), head.c_str(), head.size() + 1);
        std::string all = head + '|' + s;
        if (mode == 0) {
            int n = Q_EncAppendMax(d.get(), src->get(), size, e);
            size_t want = head.size();
            // A head that already fills the room stays whole and its length is returned. Otherwise
            // size 8 with a head of 5 leaves 8 - 1 - 5 = 2 bytes for whole characters of the
            // source.
            if (!s.empty() && size >= 1 && head.size() < room - 1)
                want += encmodel::fitting(s, room - 1 - head.size(), e);
            if (s.empty()) want = 0;  // nothing to append gives 0
            CHECK(static_cast<size_t>(n) == want, all);
            // After an empty source want is 0 although the head stays in place; the test against
            // the head's length keeps the subtraction from wrapping.
            CHECK(std::string(d.get()) == head + s.substr(0, want > head.size() ? want - head.size() : 0), all);
        } else if (mode == 1) {
            int n = Q_EncAppendPart(d.get(), src->get(), size, count, e);
            if (size < 1) {
                CHECK(n == 0 && d.get() == head, all);
            } else {
                // Unlike the plain append, this one shortens a head that is too long: size 8 with
                // a head of 10 bytes keeps 7 and adds nothing.
                size_t kept = std::min(head.size(), room - 1);
                size_t counted = static_cast<size_t>(std::max(count, 0));
                size_t add = encmodel::fitting(s, std::min(counted, room - 1 - kept), e);
                std::string want = head.substr(0, kept) + s.substr(0, add);
                CHECK(static_cast<size_t>(n) == want.size() && d.get() == want, all);
            }
        } else {
            // Both bytes are arbitrary and need not form a character, so the checks ask only that
            // the head is intact and that the result either adds nothing or stays within the room.
            int first = static_cast<int>(rng.below(256)), second = static_cast<int>(rng.below(256));
            int n = Q_EncAppendChar(d.get(), first, second, size, e);
            // No character (first 0) appends nothing and gives 0, like an empty source.
            if (!first) {
                CHECK(n == 0 && d.get() == head, all);
            } else {
                CHECK(std::strlen(d.get()) == static_cast<size_t>(n) && std::string(d.get()).compare(0, head.size(), head) == 0, all);
                CHECK(static_cast<size_t>(n) == head.size() || static_cast<size_t>(n) < room, all);
            }
        }
    }
}

// A counted part of a source without a NUL within the count; the last counted byte is no lead byte,
// since a character that starts there is looked at whole.
void countedPart(Rng &rng, const std::string &s, int e) {
    if (s.empty()) return;
    size_t count = 1 + rng.below(static_cast<unsigned>(std::min<size_t>(s.size(), 300)));
    // Skips the case, since reading such a character whole would go past the exactly sized block
    // below.
    if (encmodel::isLead(e, s[count - 1])) return;
    Buffer part(s.data(), count);
    Buffer d(count + 8);
    std::memcpy(d.get(), "ab", 3);
    // At least 3, the space for "ab" and its NUL, so size - 3 below cannot wrap. At most count +
    // 8, which is the size of the destination block.
    int size = std::max(3, static_cast<int>(count) + rng.range(-1, 8));
    int n = Q_EncAppendPart(d.get(), part.get(), size, static_cast<int>(count), e);
    // With count 10 and size 9, 9 - 3 = 6 bytes are left for the part; if its characters are
    // single bytes, the result is 2 + 6 = 8 and the NUL stands at index 8.
    size_t want = 2 + encmodel::fitting(s.substr(0, count), static_cast<size_t>(size) - 3, e);
    CHECK(static_cast<size_t>(n) == want && std::memcmp(d.get() + 2, s.data(), want - 2) == 0 && d.get()[n] == 0, s);
}

void search(Rng &rng, const std::string &s, int e) {
    std::unique_ptr<Buffer> t(harness::terminated(s));
    std::string sub;
    if (!s.empty() && rng.chance(70)) {
        size_t from = rng.below(static_cast<unsigned>(s.size()));
        // The piece starts at any byte, so it may begin with the second half of a character; the
        // model decides whether such a match counts.
        sub = s.substr(from, 1 + rng.below(4));
    } else {
        sub = harness::randomText(rng, 3);
    }
    std::unique_ptr<Buffer> u(harness::terminated(sub));
    std::string both = s + '|' + sub;
    CHECK(Q_EncFind(t->get(), u->get(), e) == encmodel::find(s, sub, e), both);

    // An empty piece has no first byte, so 'a' is looked for instead. A second byte of 0 stands
    // for a character of one byte.
    int first = sub.empty() ? 'a' : static_cast<unsigned char>(sub[0]);
    int second = sub.size() > 1 ? static_cast<unsigned char>(sub[1]) : 0;
    std::string ch;
    ch += static_cast<char>(first);
    if (second) ch += static_cast<char>(second);
    const int firstHit = encmodel::find(s, ch, e), last = encmodel::findLast(s, ch, e);
    // The model gives offsets, negative for no match, while the functions return pointers into the
    // text or null.
    CHECK(Q_EncFindChar(t->get(), first, second, e) == (firstHit < 0 ? nullptr : t->get() + firstHit), both);
    CHECK(Q_EncFindLastChar(t->get(), first, second, e) == (last < 0 ? nullptr : t->get() + last), both);
}

// Tests the comparisons mostly by rules they must keep among themselves: swapped arguments flip
// the sign, a text equals itself, and counted and uncounted forms agree.
void compare(Rng &rng, const std::string &s, int e) {
    // Half of the time the other text is a beginning of s, possibly empty or the whole of it,
    // because two random texts would seldom be equal or share a long start.
    std::string other = rng.chance(50) ? encodedText(rng, e) : s.substr(0, rng.below(static_cast<unsigned>(s.size()) + 1));
    std::unique_ptr<Buffer> a(harness::terminated(s)), c(harness::terminated(other));
    std::string both = s + '|' + other;
    int r = Q_EncCompareNoCase(a->get(), c->get(), e);
    CHECK(sign(r) == -sign(Q_EncCompareNoCase(c->get(), a->get(), e)), both);
    CHECK((r == 0) == (Q_EncSameNoCase(a->get(), c->get(), e) == 1), both);
    int col = Q_EncCollate(a->get(), c->get(), e);
    // Collation gives 0 only for identical bytes, so texts that differ just in case must still be
    // put in an order.
    CHECK((col == 0) == (s == other) && sign(col) == -sign(Q_EncCollate(c->get(), a->get(), e)), both);
    const char *pa = a->get(), *pc = c->get();
    CHECK(sign(Q_EncSortCompare(&pa, &pc, e)) == sign(col), both);
    // One more than the longer length, so the count takes in both NULs and cannot hide a
    // difference: "ab" and "abc" are compared over 4 bytes.
    int big = static_cast<int>(std::max(s.size(), other.size())) + 1;
    CHECK(sign(Q_EncCompareNoCaseN(pa, pc, big, e)) == sign(r) && Q_EncCompareN(pa, pc, 0, e) == 0, both);
    CHECK((Q_EncCompareN(pa, pc, big, e) == 0) == (s == other), both);
    CHECK(Q_EncSameNoCase(pa, pa, e) == 1 && Q_EncEndsWithNoCase(pa, pa, e) == 1 &&
              Q_EncStartsWithNoCase(pa, pa, e) == 1, s);
    const std::vector<size_t> b = encmodel::bounds(s, e);
    // Cuts at a character boundary, so neither half starts or ends inside a character. This needs
    // bounds to give at least one entry for an empty text too.
    size_t cut = b[rng.below(static_cast<unsigned>(b.size()))];
    std::string tail = s.substr(cut), head = s.substr(0, cut);
    CHECK(Q_EncEndsWithNoCase(pa, tail.c_str(), e) == 1 && Q_EncStartsWithNoCase(pa, head.c_str(), e) == 1, s);
    int n = rng.range(-2, static_cast<int>(s.size()) + 2);
    CHECK(Q_EncSameNoCaseN(pa, pa, n, e) == 1, s);

    // Counted comparisons read no further than the count: blocks of exactly n bytes without a NUL.
    size_t m = std::min(s.size(), other.size());
    if (m) {
        m = 1 + rng.below(static_cast<unsigned>(m));
        // A character that starts in the last counted byte is read whole; keep it out of the blocks.
        auto leadAtEnd = [&](const std::string &t) {
            // A byte with a lead value may itself be the second half of a character, so its place
            // within the first m bytes is checked as well.
            return encmodel::isLead(e, t[m - 1]) && !encmodel::isSecond(t.substr(0, m), static_cast<long>(m - 1), e);
        };
        while (m && (leadAtEnd(s) || leadAtEnd(other))) --m;
    }
    // Tested again because the loop above can bring m down to 0.
    if (m) {
        // The second copy of s lies at another address, so equality has to come from comparing the
        // bytes.
        Buffer ua(s.data(), m), uc(other.data(), m), ua2(s.data(), m);
        int k = static_cast<int>(m);
        CHECK(Q_EncSameNoCaseN(ua.get(), ua2.get(), k, e) == 1 && Q_EncCompareN(ua.get(), ua2.get(), k, e) == 0 &&
                  Q_EncCompareNoCaseN(ua.get(), ua2.get(), k, e) == 0, s);
        int r1 = Q_EncCompareN(ua.get(), uc.get(), k, e);
        CHECK(sign(r1) == -sign(Q_EncCompareN(uc.get(), ua.get(), k, e)), both);
        CHECK((Q_EncSameNoCaseN(ua.get(), uc.get(), k, e) == 1) == (Q_EncSameNoCaseN(uc.get(), ua.get(), k, e) == 1), both);
        CHECK(sign(Q_EncCompareNoCaseN(ua.get(), uc.get(), k, e)) == -sign(Q_EncCompareNoCaseN(uc.get(), ua.get(), k, e)), both);
    }
}

// Converts with the encoding set in EncCurrent, which the caller must choose first; a length of -1
// converts up to the NUL.
void platformText(Rng &rng, const std::string &s) {
    std::unique_ptr<Buffer> t(harness::terminated(s));
    Buffer d(s.size() + 1);
    Q_EncToPlatform(d.get(), t->get(), -1);
    CHECK(std::strlen(d.get()) <= s.size(), s);
    // An exact count converts that many bytes of a block that holds no NUL.
    if (!s.empty()) {
        size_t n = 1 + rng.below(static_cast<unsigned>(s.size()));
        Buffer u(s.data(), n), v(n);
        Q_EncToPlatform(v.get(), u.get(), static_cast<int>(n));
        for (size_t i = 0; i < n; ++i) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            // Bytes change only when the current encoding is the Roman one, each through the
            // table; otherwise they must come out as they went in.
            unsigned char want = EncCurrent == EncIndexRoman ? CharTabRomanToAnsi[c] : c;
            if (!CHECK(static_cast<unsigned char>(v.get()[i]) == want, s)) break;
        }
        Q_EncToPlatform(u.get(), u.get(), static_cast<int>(n));  // in place
    }
}

}  // namespace

int main() {
    // Must run before Q_EncInit, as the names are expected to be null until then.
    for (unsigned i = 0; i < 8; ++i) CHECK(Q_EncName(i) == nullptr, "before start-up");
    CHECK(Q_EncInit(nullptr) == 0 && EncIndexLast == 4, "start-up");
    for (unsigned i = 0; i < Q_ENC_COUNT; ++i) CHECK(Q_EncName(i) && Q_EncIndex(Q_EncName(i)) == static_cast<int>(i), "names");
    CHECK(Q_EncName(5) == nullptr && Q_EncName(0xFFFFFFFFu) == nullptr && Q_EncIndex(nullptr) == 0, "names");

    // The seed is fixed, so a run repeats the same cases; an added or removed draw shifts those
    // that follow it.
    Rng rng(0xE11C0D1E5ull);
    long cases = 0;
    for (int i = 0; i < 1500; ++i) {
        for (int e : kIndexes) {
            std::string s = encodedText(rng, e);
            cutAndCount(rng, s, e);
            bounded(rng, s, e);
            search(rng, s, e);
            countedPart(rng, s, e);
            compare(rng, s, e);
            ++cases;
        }
        // Chosen anew in each round, from valid indexes only, because platformText passes no
        // encoding of its own.
        EncCurrent = static_cast<int>(rng.below(Q_ENC_COUNT));
        platformText(rng, harness::randomText(rng));
    }
    return harness::finish("encodings", cases);
}
