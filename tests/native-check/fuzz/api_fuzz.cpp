// The data model's copies and releases of values that the input describes: a property list of typed
// values of every code (nested lists, NULL strings, lists with NULL items, huge counts), a tagged list, a
// list of quads, and a sequence of property stores. The Copy family runs over counted memory functions
// that fail on an input-chosen call; the Dup family and the stores over a runtime heap that does the
// same. Checked: deep equality without shared blocks (NULL strings kept by one family, made empty by the
// other), the exact sequence of allocations and the number of releases, and that every block comes back
// after a release, also after a copy that an allocation failure cut short.
#include "arena.h"
#include "support/failing_heap.h"
#include "fuzz.h"

#include "orvane/api.h"
#include "orvane/util.h"

#include <vector>

namespace {

using harness::arena;
using harness::arenaAlloc;
using harness::arenaRelease;

// With NULL items the Copy family must count this list as empty. The Dup family carries the count
// over and may return it with NULL items, which Same::list accepts for this value even when no
// allocation was made to fail.
const uint32_t kHuge = 0x80000001u;  // a count no allocation can hold; its items are NULL

// ---- Values described by the input, built on the runtime heap ----

const int32_t kCodes[] = {-3, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 1000};

// Turns input bytes into source values. The blocks come from the runtime heap and belong to the
// caller, who gives them back with the matching Free function. What is allocated is written to
// without a test for NULL, so failures must be switched off with heap::reset(-1) while a Builder
// runs.
class Builder {
public:
    explicit Builder(fuzz::Input &in) : in_(in) {}

    char *text() {
        const unsigned b = in_.byte();
        // One byte in eight gives NULL. Otherwise bits 3 and up give the length: 0x29 is 41, 41 %
        // 8 is 1, and 41 >> 3 asks for 5 characters. A byte of 1 gives an empty string, which the
        // checks must tell apart from NULL.
        if (b % 8 == 0) return nullptr;
        std::string s;
        for (unsigned n = (b >> 3) % 24; n > 0 && !in_.empty(); --n) {
            unsigned c = in_.byte();
            // A zero byte becomes 'z', so that strlen of the result equals the length built here;
            // Calls::text derives the expected allocation size from strlen.
            s += static_cast<char>(c ? c : 'z');
        }
        char *t = static_cast<char *>(ApiMemAlloc(static_cast<int>(s.size() + 1)));
        std::memcpy(t, s.c_str(), s.size() + 1);
        return t;
    }

    // A list with `count` zeroed elements, or a count with NULL items.
    template <typename L>
    L list() {
        L l;
        const unsigned b = in_.byte();
        // 0xFF and 0xFE make the lists whose count has no items behind it. They take nothing from
        // the budget, as they hold no elements.
        if (b == 0xFF || b == 0xFE) {
            l.count = b == 0xFF ? kHuge : 3;
            l.items = nullptr;
            return l;
        }
        // At most four elements, fewer when the budget runs low. Once it is used up every further
        // list of this kind has count 0, which also limits the nested ones.
        l.count = std::min<uint32_t>(b % 5, budget_);
        budget_ -= l.count;
        // Zeroed elements let the callers set only some fields: the rest are NULL pointers and
        // zero words, which the comparison can rely on.
        l.items = static_cast<decltype(l.items)>(ApiMemAllocZeroed(static_cast<int>(l.count), sizeof *l.items));
        return l;
    }

    // One byte is repeated in all four positions and the other changes only the lowest. With 0x12
    // repeated and 0x34 as the other, the result is 0x12121226.
    int32_t word() { return static_cast<int32_t>(in_.byte() * 0x01010101u ^ in_.byte()); }

    StringList strings() {
        StringList l = list<StringList>();
        // The test of items matters beside the count: a list made from 0xFF or 0xFE has a count
        // but nothing to index.
        for (uint32_t i = 0; l.items && i < l.count; ++i) l.items[i] = text();
        return l;
    }

    TypedVal value() {
        TypedVal v;
        const unsigned b = in_.byte();
        v.type = kCodes[b % (sizeof kCodes / sizeof kCodes[0])];
        // Fills the whole area with a pattern before the layout's own fields are set over it.
        // Bytes that no field covers stay recognisable, so Same::rest can tell whether a copy
        // carried them or zeroed them. For b = 2 (code 1) the pattern starts 63, 70, 77, and the
        // word then replaces the first four bytes.
        for (size_t i = 0; i < sizeof v.value.raw; ++i) v.value.raw[i] = static_cast<unsigned char>(b * 31 + i * 7 + 1);
        TypedValArea &a = v.value;
        switch (v.type) {
        case 1: case 2: case 4: a.word[0] = word(); break;
        case 3: a.text = text(); break;
        case 5: case 13: case 15:
            a.words = list<Word32List>();
            for (uint32_t i = 0; a.words.items && i < a.words.count; ++i) a.words.items[i] = word();
            break;
        case 6: a.strings = strings(); break;
        case 7: case 12:
            a.pairs = list<PairList>();
            for (uint32_t i = 0; a.pairs.items && i < a.pairs.count; ++i) a.pairs.items[i].word[1] = word();
            break;
        case 8:
            a.textRecs = list<TextRecList>();
            for (uint32_t i = 0; a.textRecs.items && i < a.textRecs.count; ++i) {
                TextRec &r = a.textRecs.items[i];
                r.word0 = word();
                // The negation cannot overflow: the top three bytes of word() are equal, so it
                // never yields the smallest 32-bit integer, 0x80000000.
                r.word3 = -r.word0;
                r.text = text();
            }
            break;
        case 9: a.pair.word[0] = word(); break;
        case 10: a.quad.word[3] = word(); break;
        case 14:
            a.bytes = list<ByteList>();
            for (uint32_t i = 0; a.bytes.items && i < a.bytes.count; ++i) a.bytes.items[i] = static_cast<unsigned char>(in_.byte());
            break;
        case 17:
            a.groupRecs = list<GroupRecList>();
            for (uint32_t i = 0; a.groupRecs.items && i < a.groupRecs.count; ++i) {
                GroupRec &g = a.groupRecs.items[i];
                g.name = text();
                g.word[2] = word();
                g.list1 = strings();
                g.list2 = strings();
                g.text1 = text();
                g.text2 = text();
            }
            break;
        case 18:
            a.labelRecs = list<LabelRecList>();
            for (uint32_t i = 0; a.labelRecs.items && i < a.labelRecs.count; ++i) {
                LabelRec &l = a.labelRecs.items[i];
                l.text = text();
                l.strings = strings();
                l.value = static_cast<int16_t>(word());
                // The bytes after the 16-bit value: a bitwise copy carries them, a runtime copy zeroes them.
                std::memset(reinterpret_cast<char *>(&l.value) + sizeof l.value, 0x3C,
                            sizeof(LabelRec) - offsetof(LabelRec, value) - sizeof l.value);
            }
            break;
        case 19:
            // The pattern must not stay here as a pointer: both families follow a block that is
            // not NULL.
            a.block = nullptr;
            if (in_.flag()) {
                a.block = static_cast<Block24 *>(ApiMemAllocZeroed(1, sizeof(Block24)));
                a.block->word[5] = word();
            }
            break;
        default: break;  // no known layout: the bytes as they are
        }
        return v;
    }

    PropVal prop() {
        PropVal p;
        const unsigned b = in_.byte();
        // Numbers are 0 or one of 1, 2, 4, 5, 7 and 8. For b = 13 the number is 4 and, as 13 is
        // odd, a name may stand beside it; for b = 9 the number is 0, also with a name. The same
        // number can occur several times in a list.
        p.num = b % 3 == 0 ? 0 : static_cast<int32_t>(b % 9);
        p.name = b % 2 ? text() : nullptr;  // a name beside a non-zero number belongs to the Dup family
        p.value = value();
        return p;
    }

    PropVals props() {
        PropVals l = list<PropVals>();
        for (uint32_t i = 0; l.items && i < l.count; ++i) l.items[i] = prop();
        return l;
    }

    TaggedItemList tagged() {
        TaggedItemList l = list<TaggedItemList>();
        for (uint32_t i = 0; l.items && i < l.count; ++i) {
            TaggedItem &t = l.items[i];
            t.word = word();
            t.tag = in_.flag() ? Q_TAG_TEXT : static_cast<int32_t>(in_.byte() % 4);
            // Decides by the tag and not by the flag that was read, so the union member that is
            // set always agrees with the tag a copy will look at.
            if (t.tag == Q_TAG_TEXT) t.data.text = text();
            else t.data.value = word();
        }
        return l;
    }

    QuadList quads() {
        QuadList l = list<QuadList>();
        // Each element sets a different word, so that words copied to the wrong place show up.
        for (uint32_t i = 0; l.items && i < l.count; ++i) l.items[i].word[i % 4] = word();
        return l;
    }

private:
    // Held by reference: the Input must outlive the Builder, and code that reads it directly, as
    // stores() does, moves the same position on.
    fuzz::Input &in_;
    // It is never refilled. The property list, the tagged list, the quads and the values for the
    // stores all draw on it in turn.
    uint32_t budget_ = 48;  // elements in all, so that a short input describes a small value
};

// ---- Equality of a copy with its source ----

struct Same {
    bool dup;      // the Dup family: NULL strings become empty, counts carry over, unused words are zero
    bool mayFail;  // an allocation failed: a part may be missing (NULL, or an empty list for Copy)
    // The first, and so innermost, reason for a mismatch; it goes into the failure message.
    std::string where;

    bool no(const char *what) {
        // Keeps an earlier reason, so an outer "label record" does not hide an inner "text". The
        // result is false in every case, which lets callers write `condition || no("reason")`.
        if (where.empty()) where = what;
        return false;
    }

    bool text(const char *s, const char *c, bool name = false) {
        if (mayFail && !c) return true;
        // A Copy keeps NULL as NULL, and so does a Dup for a property's name. Other text must be
        // equal but at another address, since a shared pointer would be released twice.
        if (!dup || (name && !s)) return s ? (c && c != s && std::strcmp(s, c) == 0) || no("text") : !c || no("NULL text");
        // Here NULL must have become a string of its own that is empty: a NULL result is a
        // mismatch unless an allocation failed.
        return (c && c != s && std::strcmp(s ? s : "", c) == 0) || no("duplicated text");
    }

    template <typename E, typename F>
    bool items(uint32_t count, const E *s, const E *c, F same) {
        for (uint32_t i = 0; i < count; ++i) {
            // A source without items has nothing to compare with, so each element of the copy must
            // be all zero bytes. Only the Dup side of list() gets here that way: a source of count
            // 3 with NULL items must give three zeroed elements.
            if (s && !same(s[i], c[i])) return false;
            if (!s) {
                E zero;
                std::memset(&zero, 0, sizeof zero);
                if (std::memcmp(&zero, &c[i], sizeof zero) != 0) return no("element not zero");
            }
        }
        return true;
    }

    // Lists whose copies carry the count over (Dup) or count NULL items as empty (Copy).
    template <typename L, typename F>
    bool list(const L &s, const L &c, F same) {
        if (!dup) {
            // For Copy, a source of count 3 with NULL items counts as 0. The copy still needs an
            // array that is not NULL, even for no elements; only a failed allocation excuses NULL,
            // and then the count must be 0.
            const uint32_t count = s.items ? s.count : 0;
            if (mayFail && !c.items) return c.count == 0 || no("failed copy not empty");
            if (c.count != count || !c.items || c.items == s.items) return no("list");
            return items(count, s.items, c.items, same);
        }
        if (c.count != s.count) return no("count not carried");
        // Unlike Copy, a Dup keeps its count when the items could not be allocated, so whoever
        // walks such a list must test items first.
        if (!c.items) return mayFail || s.count == kHuge || no("NULL items");
        if (c.items == s.items) return no("shared items");
        return items(c.count, s.items, c.items, same);
    }

    // Lists whose Dup copy counts NULL items as empty and fails whole.
    template <typename L, typename F>
    bool counted(const L &s, const L &c, F same) {
        // The same rule as the Copy side of list(). In the Dup family the property list and the
        // tagged list follow it, while quads and the lists inside values go through list().
        const uint32_t count = s.items ? s.count : 0;
        if (mayFail && !c.items) return c.count == 0 || no("failed copy not empty");
        if (c.count != count || !c.items || c.items == s.items) return no("counted list");
        return items(count, s.items, c.items, same);
    }

    // Compares every byte, padding included, so it suits only elements that hold no pointers to
    // separate copies.
    template <typename E>
    static bool bits(const E &a, const E &b) { return std::memcmp(&a, &b, sizeof a) == 0; }

    bool strings(const StringList &s, const StringList &c) {
        return list(s, c, [&](char *const &a, char *const &b) { return text(a, b); });
    }

    bool textRec(const TextRec &s, const TextRec &c) {
        return (s.word0 == c.word0 && s.word1 == c.word1 && s.word3 == c.word3 && text(s.text, c.text)) || no("text record");
    }

    bool labelRec(const LabelRec &s, const LabelRec &c) {
        const size_t after = offsetof(LabelRec, value) + sizeof s.value;
        const char *ps = reinterpret_cast<const char *>(&s) + after, *pc = reinterpret_cast<const char *>(&c) + after;
        bool tail = true;
        // The record holds pointers that must differ, so its fields are compared one by one and
        // only the bytes after the 16-bit value are compared raw. The Builder set these to 0x3C,
        // which makes a carried tail differ from a zeroed one.
        for (size_t i = 0; i < sizeof(LabelRec) - after; ++i) tail &= dup ? pc[i] == 0 : pc[i] == ps[i];
        return (text(s.text, c.text) && strings(s.strings, c.strings) && s.value == c.value && tail) || no("label record");
    }

    bool groupRec(const GroupRec &s, const GroupRec &c) {
        return (text(s.name, c.name) && bits(s.word, c.word) && strings(s.list1, c.list1) && strings(s.list2, c.list2) &&
                text(s.text1, c.text1) && text(s.text2, c.text2)) ||
               no("group record");
    }

    bool tagged(const TaggedItem &s, const TaggedItem &c) {
        if (s.word != c.word || s.tag != c.tag) return no("tagged item");
        return s.tag == Q_TAG_TEXT ? text(s.data.text, c.data.text) : s.data.value == c.data.value || no("tagged value");
    }

    // Bytes of the value area from `from` on: carried (Copy) or zero (Dup).
    bool rest(const TypedVal &s, const TypedVal &c, size_t from) {
        // `from` is the number of bytes the code's own layout takes. For code 1 it is 4: from byte
        // 4 on, a Copy must show the Builder's pattern and a Dup must show zeros. This holds for a
        // copy cut short too.
        for (size_t i = from; i < sizeof s.value.raw; ++i)
            if (c.value.raw[i] != (dup ? 0 : s.value.raw[i])) return no("value area");
        return true;
    }

    bool value(const TypedVal &s, const TypedVal &c) {
        if (s.type != c.type) return no("type");
        const TypedValArea &a = s.value, &b = c.value;
        switch (s.type) {
        case 1: case 2: case 4: return (a.word[0] == b.word[0] || no("word")) && rest(s, c, 4);
        case 3: return text(a.text, b.text) && rest(s, c, sizeof a.text);
        case 5: case 13: case 15: return list(a.words, b.words, bits<int32_t>) && rest(s, c, sizeof a.words);
        case 6: return strings(a.strings, b.strings) && rest(s, c, sizeof a.strings);
        case 7: case 12: return list(a.pairs, b.pairs, bits<WordPair>) && rest(s, c, sizeof a.pairs);
        case 8:
            return list(a.textRecs, b.textRecs, [&](const TextRec &x, const TextRec &y) { return textRec(x, y); }) &&
                   rest(s, c, sizeof a.textRecs);
        case 9: return bits(a.pair, b.pair) && rest(s, c, sizeof a.pair);
        case 10: return bits(a.quad, b.quad) || no("quad");
        case 14: return list(a.bytes, b.bytes, bits<unsigned char>) && rest(s, c, sizeof a.bytes);
        case 17:
            return list(a.groupRecs, b.groupRecs, [&](const GroupRec &x, const GroupRec &y) { return groupRec(x, y); }) &&
                   rest(s, c, sizeof a.groupRecs);
        case 18:
            return list(a.labelRecs, b.labelRecs, [&](const LabelRec &x, const LabelRec &y) { return labelRec(x, y); }) &&
                   rest(s, c, sizeof a.labelRecs);
        case 19:
            // A NULL block stays NULL in both families; the Dup rule that turns NULL text into an
            // empty string has no counterpart here.
            if (!a.block) return (!b.block || no("block from nothing")) && rest(s, c, sizeof a.block);
            if (!b.block) return (mayFail || no("block")) && rest(s, c, sizeof a.block);
            return (b.block != a.block && bits(*a.block, *b.block)) && rest(s, c, sizeof a.block);
        // Codes without a known layout, such as 0, 11 or 1000: Copy takes the area over bit by
        // bit, Dup leaves all of it zero.
        default: return dup ? rest(s, c, 0) : bits(a, b) || no("bitwise value");
        }
    }

    bool prop(const PropVal &s, const PropVal &c) {
        if (s.num != c.num) return no("number");
        // Copy duplicates the name only when the number is 0. Beside any other number it carries
        // the pointer itself, so source and copy share the string and the release of the copy must
        // leave it alone.
        bool name = dup ? text(s.name, c.name, true) : s.num == 0 ? text(s.name, c.name) : c.name == s.name || no("carried name");
        return name && value(s.value, c.value);
    }

    bool props(const PropVals &s, const PropVals &c) {
        auto each = [&](const PropVal &x, const PropVal &y) { return prop(x, y); };
        // The outer list differs between the families: NULL items with a count come out empty from
        // both, so Dup needs counted() here and not list().
        return dup ? counted(s, c, each) : list(s, c, each);
    }
};

// ---- The Copy family's calls: the allocations in order, and the releases of a copy ----

struct Calls {
    // Expected allocation sizes in the order the copy must ask for them. They are compared as a
    // whole sequence, so the order of the calls in value() and props() is part of what is checked.
    std::vector<int> sizes;
    long releases = 0;

    void text(const char *s) {
        // The size includes the terminator, so "ab" takes 3 bytes and an empty string 1. NULL asks
        // for nothing.
        if (s) sizes.push_back(static_cast<int>(std::strlen(s) + 1));
    }
    template <typename L, typename F>
    void list(const L &l, F each) {
        const uint32_t n = l.items ? l.count : 0;
        // The array comes before anything its elements own, and it is requested even for no
        // elements, with size 0. A list of "ab" and NULL gives 2 * sizeof(char *), then 3.
        sizes.push_back(static_cast<int>(n * sizeof *l.items));
        for (uint32_t i = 0; i < n; ++i) each(l.items[i]);
    }
    void strings(const StringList &l) {
        list(l, [&](char *const &s) { text(s); });
    }
    void value(const TypedVal &v) {
        const TypedValArea &a = v.value;
        switch (v.type) {
        case 3: text(a.text); break;
        case 5: case 13: case 15: list(a.words, [](int32_t) {}); break;
        case 6: strings(a.strings); break;
        case 7: case 12: list(a.pairs, [](const WordPair &) {}); break;
        case 8: list(a.textRecs, [&](const TextRec &r) { text(r.text); }); break;
        case 14: list(a.bytes, [](unsigned char) {}); break;
        case 17:
            list(a.groupRecs, [&](const GroupRec &g) {
                // Per record in this order, and with both string lists complete, arrays and
                // strings, before the two later texts.
                text(g.name);
                strings(g.list1);
                strings(g.list2);
                text(g.text1);
                text(g.text2);
            });
            break;
        case 18:
            list(a.labelRecs, [&](const LabelRec &l) {
                text(l.text);
                strings(l.strings);
            });
            break;
        case 19:
            if (a.block) sizes.push_back(static_cast<int>(sizeof(Block24)));
            break;
        default: break;
        }
    }
    void props(const PropVals &l) {
        list(l, [&](const PropVal &p) {
            // Only a name under number 0 is allocated, and before the value's parts; beside other
            // numbers the pointer is just carried.
            if (p.num == 0) text(p.name);
            value(p.value);
        });
    }

    // Release calls for a copy: every array (NULL too), every string and block that is there.
    static long released(const char *s) { return s ? 1 : 0; }
    template <typename L, typename F>
    static long releasedList(const L &l, F each) {
        // Starts at 1 for the array itself, whose release is called even when it is NULL. Strings
        // and blocks count only when they are there.
        long n = 1;
        for (uint32_t i = 0; l.items && i < l.count; ++i) n += each(l.items[i]);
        return n;
    }
    static long releasedStrings(const StringList &l) {
        return releasedList(l, [](char *const &s) { return released(s); });
    }
    static long released(const TypedVal &v) {
        const TypedValArea &a = v.value;
        switch (v.type) {
        case 3: return released(a.text);
        // These elements own nothing, so the array is the only release.
        case 5: case 13: case 15: case 7: case 12: case 14: return 1;
        case 6: return releasedStrings(a.strings);
        case 8: return releasedList(a.textRecs, [](const TextRec &r) { return released(r.text); });
        case 17:
            return releasedList(a.groupRecs, [](const GroupRec &g) {
                return released(g.name) + releasedStrings(g.list1) + releasedStrings(g.list2) + released(g.text1) +
                       released(g.text2);
            });
        case 18:
            return releasedList(a.labelRecs, [](const LabelRec &l) { return released(l.text) + releasedStrings(l.strings); });
        case 19: return a.block ? 1 : 0;
        default: return 0;
        }
    }
    static long released(const PropVals &l) {
        // A name beside a non-zero number still belongs to the source and must not be counted.
        return releasedList(l, [](const PropVal &p) { return (p.num == 0 ? released(p.name) : 0) + released(p.value); });
    }
};

std::string sizes(const std::vector<int> &v) {
    std::string s;
    for (int n : v) s += std::to_string(n) + " ";
    return s;
}

// ---- The two families over the input's values ----

void copyFamily(const PropVals &src, const TaggedItemList &tagged, const QuadList &quads, unsigned failByte) {
    // Without failures: equal, the allocations in order, every block back after one release each.
    PropVals copy;
    // Filled with junk so that the copy cannot pass by relying on memory that was zero beforehand:
    // CopyPropVals has to set both count and items.
    std::memset(&copy, 0xEE, sizeof copy);
    arena.reset(-1);
    CopyPropVals(&copy, &src, arenaAlloc);
    Calls want;
    want.props(src);
    FUZZ_CHECK(arena.sizes == want.sizes, "allocations " + sizes(arena.sizes) + "want " + sizes(want.sizes));
    Same same{false, false, ""};
    FUZZ_CHECK(same.props(src, copy), "copy differs: " + same.where);
    // Counted from the copy while it still exists, because the release empties it. The log of
    // releases is cleared next, so that it holds only those made by ReleasePropVals.
    const long releases = Calls::released(copy);
    const long allocations = static_cast<long>(arena.sizes.size());
    arena.released.clear();
    ReleasePropVals(&copy, arenaRelease);
    FUZZ_CHECK(static_cast<long>(arena.released.size()) == releases,
               "releases " + std::to_string(arena.released.size()) + " want " + std::to_string(releases));
    FUZZ_CHECK(arena.live.empty() && arena.foreign == 0 && copy.count == 0 && !copy.items, "release left blocks");
    ReleasePropVals(&copy, arenaRelease);  // a second release is harmless
    FUZZ_CHECK(arena.live.empty() && arena.foreign == 0, "second release");

    // Failing at one allocation: what was copied is the source's, and the release gives everything back.
    if (allocations > 0) {
        // The remainder keeps the failing index within the calls the complete copy made: with
        // failByte 200 and 7 allocations it is 4.
        arena.reset(static_cast<long>(failByte) % allocations);
        CopyPropVals(&copy, &src, arenaAlloc);
        Same partial{false, true, ""};
        FUZZ_CHECK(partial.props(src, copy), "cut copy differs: " + partial.where);
        ReleasePropVals(&copy, arenaRelease);
        FUZZ_CHECK(arena.live.empty() && arena.foreign == 0, "cut copy left blocks, failing at " + std::to_string(arena.failAt));
        FUZZ_COUNT("copies cut by a failed allocation");
    }

    // Single values and the lists without a type code.
    for (uint32_t i = 0; src.items && i < src.count; ++i) {
        // Lets the first allocation fail for every seventh item; with failByte 5 that is item 2,
        // then item 9. One reset serves both copies below, so if the value needs no allocation the
        // failure falls to the property's name.
        arena.reset(static_cast<long>(failByte + i) % 7 == 0 ? 0 : -1);
        TypedVal v;
        CopyTypedVal(&v, &src.items[i].value, arenaAlloc);
        // Used for both copies: whichever of them met the failure, missing parts are accepted in
        // either.
        Same s{false, arena.failAt == 0, ""};
        FUZZ_CHECK(s.value(src.items[i].value, v), "typed value copy: " + s.where);
        ReleaseTypedVal(&v, arenaRelease);
        PropVal p;
        CopyPropVal(&p, &src.items[i], arenaAlloc);
        FUZZ_CHECK(s.prop(src.items[i], p), "property copy: " + s.where);
        ReleasePropVal(&p, arenaRelease);
        FUZZ_CHECK(arena.live.empty() && arena.foreign == 0, "single copies left blocks");
    }
    // An odd failByte picks an index from 0 to 3, for example 13 gives 6 % 4 = 2. The tagged list
    // and the quads share the count, so the failure can fall in either or come after both.
    arena.reset(failByte & 1 ? static_cast<long>(failByte >> 1) % 4 : -1);
    TaggedItemList t;
    CopyTaggedItemList(&t, &tagged, arenaAlloc);
    Same st{false, arena.failAt >= 0, ""};
    FUZZ_CHECK(st.list(tagged, t, [&](const TaggedItem &x, const TaggedItem &y) { return st.tagged(x, y); }),
               "tagged copy: " + st.where);
    ReleaseTaggedItemList(&t, arenaRelease);
    QuadList q;
    CopyQuadList(&q, &quads, arenaAlloc);
    FUZZ_CHECK(st.list(quads, q, Same::bits<WordQuad>), "quad copy: " + st.where);
    ReleaseQuadList(&q, arenaRelease);
    FUZZ_CHECK(arena.live.empty() && arena.foreign == 0, "list copies left blocks");
}

void dupFamily(const PropVals &src, const TaggedItemList &tagged, const QuadList &quads, unsigned failByte) {
    // The source values live on this same heap, so the checks compare with this number and not
    // with zero.
    const long before = heap::live();
    heap::reset(-1);
    PropVals d = DupPropVals(&src);
    Same same{true, false, ""};
    FUZZ_CHECK(same.props(src, d), "dup differs: " + same.where);
    FreePropVals(&d);
    FUZZ_CHECK(heap::live() == before && heap::foreign() == 0 && d.count == 0 && !d.items, "free left blocks");
    FreePropVals(&d);
    // Taken from the run without failures; the remainder below then picks a call that lies within
    // the count of that run.
    const long calls = heap::calls();
    if (calls > 0) {
        heap::reset(static_cast<long>(failByte) % calls);
        d = DupPropVals(&src);
        Same partial{true, true, ""};
        FUZZ_CHECK(partial.props(src, d), "cut dup differs: " + partial.where);
        FreePropVals(&d);
        FUZZ_CHECK(heap::live() == before && heap::foreign() == 0, "cut dup left blocks");
        FUZZ_COUNT("runtime copies cut by a failed allocation");
    }
    for (uint32_t i = 0; src.items && i < src.count; ++i) {
        heap::reset(static_cast<long>(failByte + i) % 5 == 0 ? 0 : -1);
        TypedVal v = DupTypedVal(&src.items[i].value);
        PropVal p = DupPropVal(&src.items[i]);
        // Asked only after both duplicates were made, so one failure lets parts be missing in
        // either.
        Same s{true, heap::failed(), ""};
        FUZZ_CHECK(s.value(src.items[i].value, v) && s.prop(src.items[i], p), "single dup: " + s.where);
        FreeTypedVal(&v);
        // The second call must find nothing left to free, which requires FreeTypedVal to clear
        // what it frees.
        FreeTypedVal(&v);
        FreePropVal(&p);
        FUZZ_CHECK(heap::live() == before, "single dups left blocks");
    }
    heap::reset(failByte & 1 ? static_cast<long>(failByte >> 1) % 4 : -1);
    TaggedItemList t = DupTaggedItemList(&tagged);
    QuadList q = DupQuadList(&quads);
    Same st{true, heap::failed(), ""};
    // The two lists follow different rules: a tagged list of count 3 with NULL items must come out
    // empty, a quad list must keep its count of 3 and get zeroed elements.
    FUZZ_CHECK(st.counted(tagged, t, [&](const TaggedItem &x, const TaggedItem &y) { return st.tagged(x, y); }),
               "tagged dup: " + st.where);
    FUZZ_CHECK(st.list(quads, q, Same::bits<WordQuad>), "quad dup: " + st.where);
    FreeTaggedItemList(&t);
    FreeQuadList(&q);
    FUZZ_CHECK(heap::live() == before && heap::foreign() == 0, "list dups left blocks");

    // Without a source the result is a usable default: number 0, no name, and a value of code 1
    // holding 0.
    PropVal none = DupPropVal(nullptr);
    FUZZ_CHECK(none.num == 0 && !none.name && none.value.type == 1 && none.value.value.word[0] == 0, "default property");
}

// ---- Property stores ----

struct Store {
    unsigned kind;  // SetProp, SetPropString, SetPropCode1, SetPropCode2, SetPropStringList
    int num;
    TypedVal value;  // what the store must hold a copy of (owned here)
};

// The capacity expected when a list that holds n entries grows: 8 below 8 entries, otherwise the
// first power of two from 16 that exceeds n. So 7 gives 8, 8 gives 16, 16 gives 32 and 20 gives
// 32. The 64-bit type keeps the doubling from wrapping for a large n.
uint64_t capacityFor(uint32_t n) {
    uint64_t c = n < 8 ? 8 : 16;
    while (n >= 8 && c <= n) c <<= 1;
    return c;
}

// Runs a sequence of stores on a real list and on a simple model side by side. All operations are
// decoded first with failures off; only then is the failing call set, so it can hit nothing but
// the list's own allocations.
void stores(Builder &b, fuzz::Input &in, unsigned failByte) {
    heap::reset(-1);
    const int initial = static_cast<int>(in.byte() % 4);
    std::vector<Store> ops;
    while (!in.empty() && ops.size() < 24) {
        Store s;
        // One byte gives both choices: 43 is kind 43 % 5 = 3, SetPropCode2, under number 43 >> 3 =
        // 5. Numbers run from 0 to 31, so repeats, which must replace an entry, are likely.
        const unsigned op = in.byte();
        s.kind = op % 5;
        s.num = static_cast<int>((op >> 3) % 32);
        std::memset(&s.value, 0, sizeof s.value);
        switch (s.kind) {
        case 0: s.value = b.value(); break;
        case 1: s.value.type = 3, s.value.value.text = b.text(); break;
        case 2: case 3: s.value.type = s.kind == 2 ? 1 : 2, s.value.value.word[0] = b.word(); break;
        default: s.value.type = 6, s.value.value.strings = b.strings(); break;
        }
        ops.push_back(s);
    }

    const long before = heap::live();
    // Half of the byte values run without a failure; the others pick an index from 0 to 63, for
    // example 0x85 picks 5.
    heap::reset(failByte < 0x80 ? -1 : static_cast<long>(failByte & 0x3F));
    PropVals list = NewPropVals(initial);
    TypedVal zero;
    std::memset(&zero, 0, sizeof zero);
    // A new list starts with `initial` entries of number 0 and an all-zero value, or with none if
    // its allocation failed. The model points to the values in ops, so ops must not grow or be
    // freed while it is in use.
    std::vector<std::pair<int, const TypedVal *>> model(list.items ? list.count : 0, {0, &zero});
    for (const Store &s : ops) {
        const uint32_t n = list.count;
        switch (s.kind) {
        case 0: SetProp(&list, s.num, &s.value); break;
        case 1: SetPropString(&list, s.num, s.value.value.text); break;
        case 2: SetPropCode1(&list, s.num, s.value.value.word[0]); break;
        case 3: SetPropCode2(&list, s.num, s.value.value.word[0]); break;
        default: SetPropStringList(&list, s.num, &s.value.value.strings); break;
        }
        size_t at = 0;
        while (at < model.size() && model[at].first != s.num) ++at;
        // A store replaces the first entry with its number and appends only when there is none.
        // With two initial entries, a store under 0 changes entry 0 and leaves entry 1, and a
        // store under 5 becomes entry 2.
        if (at == model.size()) model.push_back({s.num, &s.value});
        else model[at].second = &s.value;
        // The model assumes that each store succeeded, so after a failure the list may rightly
        // differ. The stores go on regardless, to exercise a list in that state.
        if (heap::failed()) continue;
        FUZZ_COUNT("stores against the model");
        const std::string what = "store " + std::to_string(s.kind) + " under " + std::to_string(s.num);
        FUZZ_CHECK(list.count == model.size(), what + ": count");
        // n is the count before the store. Growing from 3 entries must have asked for room for 8,
        // not for 4.
        if (list.count > n) FUZZ_CHECK(heap::lastResize() == static_cast<int>(capacityFor(n) * sizeof(PropVal)), what + ": capacity");
        for (uint32_t i = 0; i < list.count; ++i) {
            Same same{true, false, ""};
            FUZZ_CHECK(list.items[i].num == model[i].first && !list.items[i].name && same.value(*model[i].second, list.items[i].value),
                       what + ": entry " + std::to_string(i) + " " + same.where);
        }
    }
    // Whatever failed, lookups find the first entry of each number.
    for (int num = -1; num < 33; ++num) {
        int first = Q_PROP_NOT_FOUND;
        for (uint32_t i = 0; list.items && i < list.count; ++i)
            if (list.items[i].num == num) {
                first = static_cast<int>(i);
                break;
            }
        FUZZ_CHECK(FindProp(&list, num) == first, "find " + std::to_string(num));
    }
    FUZZ_CHECK(FindProp(nullptr, 1) == Q_PROP_NOT_FOUND, "find in no list");
    FreePropVals(&list);
    FreePropVals(&list);
    // Must come before the stored values are freed: `before` was taken while they were alive and
    // includes them.
    FUZZ_CHECK(heap::live() == before && heap::foreign() == 0, "stores left blocks");
    for (Store &s : ops) FreeTypedVal(&s.value);

    heap::reset(-1);
    // Gives -2 to 5. A negative count must yield an empty list with NULL items, while a tagged
    // list of 0 must still have an array.
    const int n = static_cast<int>(failByte % 8) - 2;
    TaggedItemList t = NewTaggedItemList(n);
    FUZZ_CHECK(n < 0 ? t.count == 0 && !t.items : t.count == static_cast<uint32_t>(n) && t.items, "new tagged list");
    FreeTaggedItemList(&t);
    PropVals p = NewPropVals(n);
    FUZZ_CHECK(n < 0 ? p.count == 0 && !p.items : p.count == static_cast<uint32_t>(n), "new property list");
    FreePropVals(&p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Input in(data, size);
    // Read first, so that the bytes choosing the failures keep their place at the start of the
    // input whatever values follow.
    const unsigned failCopy = in.byte(), failDup = in.byte(), failStore = in.byte();
    heap::reset(-1);
    Builder b(in);
    PropVals src = b.props();
    TaggedItemList tagged = b.tagged();
    QuadList quads = b.quads();

    // The same sources serve both families, so neither may change them. stores() comes last
    // because it reads the input to its end or up to its limit of operations.
    copyFamily(src, tagged, quads, failCopy);
    dupFamily(src, tagged, quads, failDup);
    stores(b, in, failStore);

    heap::reset(-1);
    FreePropVals(&src);
    FreeTaggedItemList(&tagged);
    FreeQuadList(&quads);
    // Zero and not a number taken earlier: by now the sources are gone too, so nothing of this
    // input may remain for the next one.
    FUZZ_CHECK(heap::live() == 0 && heap::foreign() == 0, "the input's values left blocks");
    return 0;
}
