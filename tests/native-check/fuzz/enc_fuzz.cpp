// The encodings' bounded copies, appends, cuts, searches and comparisons, in each of the five encodings
// and at indexes outside them. Input: an encoding byte, six parameter bytes (size, count, index, n, and a
// character's two bytes), then two texts split at a NUL. Every result is checked against the model of the
// encodings' characters, writes are checked to stay within the size, and counted forms run over blocks of
// exactly the counted bytes.
#include "fuzz.h"
#include "harness.h"

#include "orvane/enc.h"
#include "orvane/util.h"
#include "support/enc_model.h"

#include <algorithm>
#include <memory>
#include <vector>

using harness::Buffer;

namespace {

// Plain char may be signed, so bytes go through this type before they are subtracted or used as a
// table index: 0xE9 has to count as 233, not as -23.
typedef unsigned char uchar;

std::string both(const std::string &a, const std::string &b) { return fuzz::hex(a) + "| " + fuzz::hex(b); }

// A destination block holding `head`, sized for a bounded write of `size`: exactly `size` bytes when that
// holds the head, else just the head. The write must leave every byte past the size as it was.
struct Destination {
    std::unique_ptr<Buffer> block;
    std::string before;
    size_t limit;  // bytes the write may touch
    // `most` caps the block, so a huge size needs no huge allocation. With head "abc" and size 2
    // the block has 4 bytes and limit is 2, so bytes 2 and 3 must survive. With head "ab", size
    // 1000 and most 6, both block and limit are 6. A size below 1 gives limit 0.
    Destination(const std::string &head, int size, size_t most) {
        size_t room = size >= 1 ? static_cast<size_t>(size) : 0;
        size_t n = std::max(head.size() + 1, std::min(room, most));
        block.reset(new Buffer(n));
        std::memcpy(block->get(), head.c_str(), head.size() + 1);
        // Taken with an explicit length, so the snapshot also holds the NUL and whatever bytes
        // follow it in the block.
        before.assign(block->get(), n);
        limit = std::min(room, n);
    }
    char *get() { return block->get(); }
    // Bytes between `written` and the limit may change, since the size allows the write to touch
    // them. When the text already there is longer than the size, the scan starts behind that text,
    // whose own bytes the caller compares.
    bool untouchedPast(size_t written) const {
        for (size_t i = std::max(limit, written); i < block->size(); ++i)
            if (block->get()[i] != before[i]) return false;
        return true;
    }
};

// Difference of the first bytes that differ, as unsigned values.
int byteCompare(const std::string &a, const std::string &b) {
    // A text that has ended reads as 0, so "ab" against "abc" gives 0 - 99 = -99. Equal bytes end
    // the loop only when both are 0, which is also what keeps the indexes from running on.
    for (size_t i = 0;; ++i) {
        int x = i < a.size() ? uchar(a[i]) : 0, y = i < b.size() ? uchar(b[i]) : 0;
        if (x != y || !x) return x - y;
    }
}

void bounded(int e, const std::string &a, const std::string &b, int size, int count, unsigned first,
             unsigned second) {
    std::unique_ptr<Buffer> src(harness::terminated(b));
    const std::string what = "enc " + std::to_string(e) + " size " + std::to_string(size) + " count " +
                             std::to_string(count) + ": " + both(a, b);
    // Q_EncCopyMax
    {
        Destination d("", size, b.size() + 1);
        // A marker for sizes below 1, where not even a NUL may be written. It is set after the
        // snapshot, which does no harm: with a size of 1 or more, byte 0 lies below the limit and
        // is not compared.
        d.get()[0] = 'k';
        int n = Q_EncCopyMax(d.get(), src->get(), size, e);
        if (size < 1) {
            FUZZ_CHECK(n == 0 && d.get()[0] == 'k', what);
        } else {
            // One byte of the size is kept for the NUL; the model says how much of b goes into the
            // rest.
            size_t want = encmodel::fitting(b, static_cast<size_t>(size) - 1, e);
            FUZZ_CHECK(n == static_cast<int>(want) && std::string(d.get()) == b.substr(0, want), "copy " + what);
            FUZZ_CHECK(d.untouchedPast(want + 1), "copy wrote past its size " + what);
        }
    }
    // Q_EncAppendMax onto a
    {
        Destination d(a, size, a.size() + b.size() + 1);
        int n = Q_EncAppendMax(d.get(), src->get(), size, e);
        std::string want = a;
        int wantN = 0;
        // Appending an empty text returns 0, not the length of a. Otherwise a text that already
        // fills the size stays whole and its length is returned: "abc" with size 4 leaves no room,
        // so the result is 3.
        if (!b.empty()) {
            wantN = static_cast<int>(a.size());
            // The size is tested first because size - 1 is unsigned here: a size of 0 would wrap
            // to a huge room.
            if (size >= 1 && a.size() < static_cast<size_t>(size) - 1) {
                want += b.substr(0, encmodel::fitting(b, static_cast<size_t>(size) - 1 - a.size(), e));
                wantN = static_cast<int>(want.size());
            }
        }
        FUZZ_CHECK(n == wantN && d.get() == want, "append " + what);
        FUZZ_CHECK(d.untouchedPast(want.size() + 1), "append wrote past its size " + what);
    }
    // Q_EncAppendPart onto a
    {
        Destination d(a, size, a.size() + b.size() + 1);
        int n = Q_EncAppendPart(d.get(), src->get(), size, count, e);
        std::string want = a;
        int wantN = 0;
        // Unlike Q_EncAppendMax, this call shortens a text that is too long and returns the final
        // length even when nothing is added: "abcdef" with size 4 and count 0 becomes "abc" and
        // gives 3. A size below 1 leaves a alone and returns 0, and a negative count counts as 0.
        if (size >= 1) {
            const size_t room = static_cast<size_t>(size) - 1;
            if (want.size() > room) want.resize(room);
            size_t k = std::min(room - want.size(), static_cast<size_t>(std::max(count, 0)));
            want += b.substr(0, encmodel::fitting(b, k, e));
            wantN = static_cast<int>(want.size());
        }
        FUZZ_CHECK(n == wantN && d.get() == want, "append part " + what);
        FUZZ_CHECK(d.untouchedPast(want.size() + 1), "append part wrote past its size " + what);
    }
    // Q_EncAppendChar onto a
    {
        std::string ch;
        // A first byte of 0 means no character, so nothing is appended and 0 is returned. A second
        // byte of 0 makes it a character of one byte.
        if (first & 0xFF) {
            ch += static_cast<char>(first);
            if (second & 0xFF) ch += static_cast<char>(second);
        }
        Destination d(a, size, a.size() + 3);
        int n = Q_EncAppendChar(d.get(), static_cast<int>(first), static_cast<int>(second), size, e);
        std::string want = a;
        int wantN = 0;
        if (!ch.empty()) {
            wantN = static_cast<int>(a.size());
            if (size >= 1 && a.size() < static_cast<size_t>(size) - 1) {
                want += ch.substr(0, encmodel::fitting(ch, static_cast<size_t>(size) - 1 - a.size(), e));
                wantN = static_cast<int>(want.size());
            }
        }
        FUZZ_CHECK(n == wantN && d.get() == want, "append char " + what);
    }
    // A counted part of a source without a NUL; a character that starts in the last counted byte is read
    // whole, so the block ends on no lead byte.
    if (count > 0 && !b.empty()) {
        // Both tests above make k at least 1, so b[k - 1] exists.
        size_t k = std::min(b.size(), static_cast<size_t>(count));
        if (!encmodel::isLead(e, b[k - 1])) {
            Buffer part(b.data(), k);
            const std::string sub = b.substr(0, k);
            // Sizes below 1 were covered by the earlier call; raising them to 1 keeps room - 1
            // from wrapping in the model's sums.
            int room = std::max(size, 1);
            Destination d(a, room, a.size() + k + 1);
            int n = Q_EncAppendPart(d.get(), part.get(), room, static_cast<int>(k), e);
            std::string want = a.substr(0, std::min(a.size(), static_cast<size_t>(room) - 1));
            want += sub.substr(0, encmodel::fitting(sub, std::min(k, static_cast<size_t>(room) - 1 - want.size()), e));
            FUZZ_CHECK(n == static_cast<int>(want.size()) && d.get() == want, "counted append part " + what);
        }
    }
}

void cutsAndSearches(int e, const std::string &a, const std::string &b, int index, unsigned first,
                     unsigned second) {
    std::unique_ptr<Buffer> t(harness::terminated(a)), u(harness::terminated(b));
    const std::string what = "enc " + std::to_string(e) + " index " + std::to_string(index) + ": " + both(a, b);
    FUZZ_CHECK(Q_EncCharCount(t->get(), e) == static_cast<int>(encmodel::chars(a, e).start.size()), what);
    // The index may lie outside the text, where the model still gives the answer.
    FUZZ_CHECK(Q_EncIsTrailAt(t->get(), index, e) == (encmodel::isSecond(a, index, e) ? 1 : 0), what);
    {
        std::unique_ptr<Buffer> c(harness::terminated(a));
        FUZZ_CHECK(Q_EncCut(c->get(), index, e) == c->get(), what);
        // A negative index cuts the text to nothing.
        size_t want = index < 0 ? 0 : encmodel::fitting(a, static_cast<size_t>(index), e);
        FUZZ_CHECK(std::string(c->get()) == a.substr(0, want), "cut " + what);
        // Only the byte at the cut may change. For "abcdef" cut at 2, the NUL goes to index 2 and
        // the 6 - 2 = 4 bytes from index 3, "def" and the old NUL, must be as before. A cut at the
        // end compares 0 bytes.
        FUZZ_CHECK(std::memcmp(c->get() + want + 1, a.c_str() + want + 1, a.size() - std::min(a.size(), want)) == 0,
                   "cut touched the rest " + what);
    }
    FUZZ_CHECK(Q_EncFind(t->get(), u->get(), e) == encmodel::find(a, b, e), "find " + what);
    std::string ch;
    if (first & 0xFF) {
        ch += static_cast<char>(first);
        if (second & 0xFF) ch += static_cast<char>(second);
    }
    const int at = encmodel::find(a, ch, e);
    FUZZ_CHECK(Q_EncFindChar(t->get(), static_cast<int>(first), static_cast<int>(second), e) ==
                   (at < 0 ? nullptr : t->get() + at), "find char " + what);
    // An empty text or an empty character must give a null pointer here whatever the model says,
    // while the forward search above takes the model's answer for them too.
    const int last = a.empty() || ch.empty() ? -1 : encmodel::findLast(a, ch, e);
    FUZZ_CHECK(Q_EncFindLastChar(t->get(), static_cast<int>(first), static_cast<int>(second), e) ==
                   (last < 0 ? nullptr : t->get() + last), "find last char " + what);
}

void comparisons(int e, const std::string &a, const std::string &b, int n) {
    std::unique_ptr<Buffer> t(harness::terminated(a)), u(harness::terminated(b));
    const char *x = t->get(), *y = u->get();
    const std::string what = "enc " + std::to_string(e) + " n " + std::to_string(n) + ": " + both(a, b);
    // A count of -1 tells the model to compare whole texts, and the last argument makes it ignore
    // case.
    const int folded = encmodel::compare(a, b, e, -1, true);
    FUZZ_CHECK(Q_EncCompareNoCase(x, y, e) == folded, "compare no case " + what);
    const int bytes = byteCompare(a, b);
    // Bytes decide only when the texts are equal without regard to case, which gives such texts a
    // fixed order: if "a" and "A" fold to 0, the result is 97 - 65 = 32.
    FUZZ_CHECK(Q_EncCollate(x, y, e) == (folded ? folded : bytes), "collate " + what);
    // Takes the addresses of the text pointers, as a qsort comparison over an array of texts gets
    // them.
    FUZZ_CHECK(Q_EncSortCompare(&x, &y, e) == (folded ? folded : bytes), "sort compare " + what);
    // Counts of 0 or less are answered here and kept from the model, where -1 would mean the whole
    // text. Nothing compared means equal: 0 from the comparisons, 1 from Q_EncSameNoCaseN.
    FUZZ_CHECK(Q_EncCompareN(x, y, n, e) == (n <= 0 ? 0 : encmodel::compare(a, b, e, n, false)), "compare n " + what);
    FUZZ_CHECK(Q_EncCompareNoCaseN(x, y, n, e) == (n <= 0 ? 0 : encmodel::compare(a, b, e, n, true)),
               "compare no case n " + what);
    FUZZ_CHECK(Q_EncSameNoCase(x, y, e) == (encmodel::same(a, b, e, -1) ? 1 : 0), "same " + what);
    FUZZ_CHECK(Q_EncSameNoCaseN(x, y, n, e) == (n <= 0 || encmodel::same(a, b, e, n) ? 1 : 0), "same n " + what);
    const bool starts = b.empty() || encmodel::same(a, b, e, static_cast<long>(b.size()));
    FUZZ_CHECK(Q_EncStartsWithNoCase(x, y, e) == (starts ? 1 : 0),
               "starts with " + what);
    // Where an ending as long as b would start: for "report.TXT" and ".txt" it is 10 - 4 = 6. If
    // that byte is the second of a pair, the match would begin inside a character and must be
    // refused. A longer b gives 0 and fails the length test below.
    const size_t tail = a.size() - std::min(a.size(), b.size());
    bool ends = b.empty() || (a.size() >= b.size() && !encmodel::isSecond(a, static_cast<long>(tail), e) &&
                              encmodel::same(a.substr(tail), b, e, -1));
    FUZZ_CHECK(Q_EncEndsWithNoCase(x, y, e) == (ends ? 1 : 0), "ends with " + what);
    FUZZ_CHECK(Q_EncSameNoCase(x, x, e) == 1 && Q_EncCollate(x, x, e) == 0 && Q_EncCompareNoCaseN(x, x, n, e) == 0, what);

    // Counted forms over blocks of exactly k bytes without a NUL; no lead byte ends a block.
    size_t k = std::min({a.size(), b.size(), static_cast<size_t>(std::max(n, 0))});
    // Tests k first, since s[k - 1] has no meaning for k 0.
    auto leadEnds = [&](const std::string &s) { return k && encmodel::isLead(e, s[k - 1]); };
    if (k && !leadEnds(a) && !leadEnds(b)) {
        Buffer ua(a.data(), k), ub(b.data(), k);
        const int ki = static_cast<int>(k);
        const std::string sa = a.substr(0, k), sb = b.substr(0, k);
        FUZZ_CHECK(Q_EncCompareN(ua.get(), ub.get(), ki, e) == encmodel::compare(sa, sb, e, ki, false),
                   "counted compare " + what);
        FUZZ_CHECK(Q_EncCompareNoCaseN(ua.get(), ub.get(), ki, e) == encmodel::compare(sa, sb, e, ki, true),
                   "counted compare " + what);
        FUZZ_CHECK(Q_EncSameNoCaseN(ua.get(), ub.get(), ki, e) == (encmodel::same(sa, sb, e, ki) ? 1 : 0),
                   "counted same " + what);
    }

    // Where every byte is a character, the encodings' functions agree with the byte functions.
    if (!encmodel::doubleByte(e)) {
        FUZZ_CHECK(Q_EncCompareNoCase(x, y, e) == Q_TextCompareNoCase(x, y) && Q_EncFind(x, y, e) == Q_TextFind(x, y) &&
                       Q_EncSameNoCase(x, y, e) == Q_TextSameNoCase(x, y) &&
                       Q_EncCompareN(x, y, n, e) == Q_TextCompareN(x, y, n) &&
                       Q_EncCompareNoCaseN(x, y, n, e) == Q_TextCompareNoCaseN(x, y, n) &&
                       Q_EncCollate(x, y, e) == Q_TextCollate(x, y),
                   "one-byte forms " + what);
        char one[80], two[80];
        // Both arrays hold 80 bytes, so the size may not exceed that. Below 1 the copy writes
        // nothing, and strcmp would read arrays that were not filled.
        int size = std::min(n, 80);
        if (size >= 1)
            FUZZ_CHECK(Q_EncCopyMax(one, y, size, e) == Q_TextCopyMax(two, y, size) && std::strcmp(one, two) == 0, what);
    }
}

void platformText(const std::string &a, int e) {
    // Q_EncToPlatform has no encoding parameter, so the encoding is chosen through this global; an
    // index out of range becomes 0.
    EncCurrent = e >= 0 && e < Q_ENC_COUNT ? e : 0;
    std::unique_ptr<Buffer> t(harness::terminated(a));
    Buffer d(a.size() + 1);
    Q_EncToPlatform(d.get(), t->get(), -1);
    // Runs through a.size() inclusive, because a count of -1 converts the terminator as well.
    for (size_t i = 0; i <= a.size(); ++i) {
        uchar c = uchar(a.c_str()[i]);
        uchar want = EncCurrent == EncIndexRoman ? CharTabRomanToAnsi[c] : c;
        FUZZ_CHECK(uchar(d.get()[i]) == want, "platform text " + fuzz::hex(a));
    }
    if (!a.empty()) {
        Buffer u(a.data(), a.size());
        Q_EncToPlatform(u.get(), u.get(), static_cast<int>(a.size()));  // in place, exactly the count
        FUZZ_CHECK(std::memcmp(u.get(), d.get(), a.size()) == 0, "platform text in place " + fuzz::hex(a));
    }
    // Put back to 0 so that the choice does not carry over to the next input.
    EncCurrent = 0;
}

}  // namespace

// libFuzzer calls this once, before the first input.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    Q_EncInit(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Encodings 1 and 3 stand twice and are drawn twice as often; the last three entries are the
    // indexes outside. A byte of 17 picks entry 7, which is -1.
    static const int kIndexes[] = {0, 1, 2, 3, 4, 1, 3, -1, 5, 1000};
    fuzz::Input in(data, size);
    const int e = kIndexes[in.byte() % (sizeof kIndexes / sizeof kIndexes[0])];
    // Declarators are initialised from left to right, so each byte keeps its place in the input.
    // As arguments of one call the reads would have no fixed order, and saved inputs could change
    // their meaning.
    const unsigned sizeByte = in.byte(), countByte = in.byte(), indexByte = in.byte(), nByte = in.byte();
    const unsigned first = in.byte(), second = in.byte();
    const std::string a = in.text();
    const std::string b = in.rest();

    // The length behind the size is a's plus half of b's, a point at which an append would end
    // inside b: lengths 6 and 4 give 8, against 10 for the whole.
    bounded(e, a, b, fuzz::pickSize(sizeByte, a.size() + b.size() / 2), fuzz::pickSize(countByte, b.size()),
            first, second);
    cutsAndSearches(e, a, b, fuzz::pickSize(indexByte, a.size()), first, second);
    comparisons(e, a, b, fuzz::pickSize(nByte, std::min(a.size(), b.size())));
    // The size byte's top bit also decides this, so half of its values run the conversion.
    if (sizeByte & 0x80) platformText(a, e);
    return 0;
}
