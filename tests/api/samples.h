// Sample values of every kind, held in test-owned memory, and deep comparison and pointer walks over them.
#ifndef OV_TESTS_API_SAMPLES_H
#define OV_TESTS_API_SAMPLES_H

#include "orvane/api.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

// Owns the memory of sample values; nothing in it comes from an allocation function under test.
class Arena {
public:
    // Texts live in a deque because adding at its end leaves the existing strings where they are.
    // A vector would move them when it grows, and a short string may keep its characters inside
    // the string object, so pointers handed out earlier would dangle.
    char *text(const char *s) {
        texts_.emplace_back(s);
        return &texts_.back()[0];
    }
    template <typename T>
    T *array(std::vector<T> items) {
        // The shared_ptr<void> kept in holders_ still destroys the object as the std::vector<T> it
        // was made from, so arrays of different element types can share one holder list. The array
        // lives as long as the arena, and so must any value built on it.
        auto holder = std::make_shared<std::vector<T>>(std::move(items));
        holders_.push_back(holder);
        // An empty vector may return a non-NULL data(), so NULL is given explicitly. A sample list
        // without elements therefore has count 0 and items NULL.
        return holder->empty() ? nullptr : holder->data();
    }
    template <typename T>
    T *array(size_t n, T fill) { return array(std::vector<T>(n, fill)); }
    // A NULL entry stays a NULL element and still counts: {"a", nullptr, "xyz"} gives count 3 with
    // items[1] NULL. The texts are duplicated into the arena, so the list does not depend on the
    // caller's strings.
    StringList strings(std::vector<const char *> items) {
        std::vector<char *> p;
        for (const char *s : items) p.push_back(s ? text(s) : nullptr);
        StringList l;
        // The count has to be read before the next line moves p away.
        l.count = static_cast<uint32_t>(p.size());
        l.items = array(std::move(p));
        return l;
    }

private:
    std::deque<std::string> texts_;
    std::vector<std::shared_ptr<void>> holders_;
};

// A value area filled with a recognisable pattern, so bitwise carriage and zeroing show up.
inline TypedVal patterned(int32_t type) {
    TypedVal v;
    v.type = type;
    // The multiplication is unsigned so that it wraps instead of overflowing a signed int. The
    // four words become 0x5A000011, 0xB4000022, 0x0E000033 and 0x68000044, all different, so a
    // swapped or missing word is noticed.
    for (int i = 0; i < 4; ++i) v.value.word[i] = static_cast<int32_t>(0x5A000011u * unsigned(i + 1));
    return v;
}

// Starts from the pattern and then overwrites the member that belongs to the code. Memory behind
// the pointers belongs to the arena, which must outlive the value. The contents are tied to
// numbers in values_test.cpp: a changed text or element count also changes the sizes in kCodeCases
// and possibly the total in the failed-allocation test.
inline TypedVal sampleValue(int32_t code, Arena &a) {
    TypedVal v = patterned(code);
    // Both parameters are generic, so one lambda fills any list record that has count and items.
    // The vector is copied into the arena, which makes it fine to pass a temporary.
    auto listOf = [&](auto &list, auto items) {
        list.count = static_cast<uint32_t>(items.size());
        list.items = a.array(items);
    };
    switch (code) {
    case 3: v.value.text = a.text("hello"); break;
    case 5: case 13: case 15: listOf(v.value.words, std::vector<int32_t>{7, -1, 0x12345678}); break;
    case 6: v.value.strings = a.strings({"a", nullptr, "xyz"}); break;
    case 7: case 12: listOf(v.value.pairs, std::vector<WordPair>{{{1, 2}}, {{-3, 4}}}); break;
    case 8:
        // One record has a text and the other has none, so a single sample covers both the
        // allocating and the NULL path of an element.
        listOf(v.value.textRecs, std::vector<TextRec>{{10, 11, a.text("ab"), 13}, {20, 21, nullptr, 23}});
        break;
    case 14: listOf(v.value.bytes, std::vector<unsigned char>{0, 1, 0xFF, 0x80, 9}); break;
    case 17: {
        GroupRec g;
        g.name = a.text("g");
        g.word[0] = 1; g.word[1] = 2; g.word[2] = 3;
        g.list1 = a.strings({"p", "q"});
        // An empty list inside a record: copying it still costs an allocation of 0 bytes, which is
        // the 0 in the sizes expected for code 17.
        g.list2 = a.strings({});
        g.text1 = nullptr;
        g.text2 = a.text("zz");
        listOf(v.value.groupRecs, std::vector<GroupRec>{g});
        break;
    }
    case 18: {
        LabelRec l1, l2;
        std::memset(&l1, 0xCC, sizeof l1);  // the bytes after the 16-bit value are not zero
        std::memset(&l2, 0xCC, sizeof l2);
        // The assignments have to follow the fills above, which would otherwise wipe them. The
        // second record pairs a NULL text with an empty list.
        l1.text = a.text("lab"); l1.strings = a.strings({"x"}); l1.value = 7;
        l2.text = nullptr; l2.strings = a.strings({}); l2.value = -1;
        listOf(v.value.labelRecs, std::vector<LabelRec>{l1, l2});
        break;
    }
    case 19: {
        Block24 b;
        for (int i = 0; i < 6; ++i) b.word[i] = 100 + i;
        v.value.block = a.array(std::vector<Block24>{b});
        break;
    }
    default: break;  // inline and unknown codes keep the pattern
    }
    return v;
}

// How strings compare between a source and its copy.
enum class Texts {
    Exact,        // NULL stays NULL (the Copy... family)
    NullIsEmpty,  // NULL becomes "" (the Dup... family)
};

inline bool sameText(const char *source, const char *copy, Texts mode) {
    // A NULL source is where the two modes part: a copy of "" is wrong under Exact and right under
    // NullIsEmpty, while a NULL copy is the reverse. An empty but non-NULL source needs a non-NULL
    // empty copy in both modes.
    if (!source) return mode == Texts::Exact ? copy == nullptr : (copy && !*copy);
    return copy && std::strcmp(source, copy) == 0;
}

inline bool sameStrings(const StringList &s, const StringList &c, Texts mode) {
    if (s.count != c.count) return false;
    // The source may carry a count without an array, in which case each element is treated as
    // NULL. The copy gets no such allowance: it needs an array whenever its count is not 0.
    for (uint32_t i = 0; i < s.count; ++i)
        if (!sameText(s.items ? s.items[i] : nullptr, c.items[i], mode)) return false;
    return true;
}

template <typename List>
bool sameFlat(const List &s, const List &c) {
    // The count test comes first so that memcmp is not given the NULL items of an empty list.
    // Elements are compared as raw bytes, which suits records without pointers; a deep copy of a
    // record with a pointer would differ here by its address.
    return s.count == c.count && (s.count == 0 || std::memcmp(s.items, c.items, s.count * sizeof *s.items) == 0);
}

// Chooses the comparison by type code: bytes for flat lists, field by field where records hold
// pointers. A code given owned parts needs a case here as well as in sampleValue, ownedPointers,
// releaseOrderOf and isEmptied, or its copy would be compared by address in the default branch.
inline bool sameValue(const TypedVal &s, const TypedVal &c, Texts mode) {
    if (s.type != c.type) return false;
    const TypedValArea &a = s.value, &b = c.value;
    switch (s.type) {
    case 3: return sameText(a.text, b.text, mode);
    case 5: case 13: case 15: return sameFlat(a.words, b.words);
    case 6: return sameStrings(a.strings, b.strings, mode);
    case 7: case 12: return sameFlat(a.pairs, b.pairs);
    case 8:
        if (a.textRecs.count != b.textRecs.count) return false;
        for (uint32_t i = 0; i < a.textRecs.count; ++i) {
            const TextRec &x = a.textRecs.items[i], &y = b.textRecs.items[i];
            if (x.word0 != y.word0 || x.word1 != y.word1 || x.word3 != y.word3 || !sameText(x.text, y.text, mode))
                return false;
        }
        return true;
    case 14: return sameFlat(a.bytes, b.bytes);
    case 17:
        if (a.groupRecs.count != b.groupRecs.count) return false;
        for (uint32_t i = 0; i < a.groupRecs.count; ++i) {
            const GroupRec &x = a.groupRecs.items[i], &y = b.groupRecs.items[i];
            if (std::memcmp(x.word, y.word, sizeof x.word) != 0 || !sameText(x.name, y.name, mode) ||
                !sameStrings(x.list1, y.list1, mode) || !sameStrings(x.list2, y.list2, mode) ||
                !sameText(x.text1, y.text1, mode) || !sameText(x.text2, y.text2, mode))
                return false;
        }
        return true;
    case 18:
        if (a.labelRecs.count != b.labelRecs.count) return false;
        for (uint32_t i = 0; i < a.labelRecs.count; ++i) {
            // The bytes after the 16-bit value take no part in this comparison; the padding test
            // in values_test.cpp looks at them separately.
            const LabelRec &x = a.labelRecs.items[i], &y = b.labelRecs.items[i];
            if (x.value != y.value || !sameText(x.text, y.text, mode) || !sameStrings(x.strings, y.strings, mode))
                return false;
        }
        return true;
    case 19:
        // Once one side is NULL, comparing the pointers is true just when both are, and memcmp is
        // not reached.
        if (!a.block || !b.block) return a.block == b.block;
        return std::memcmp(a.block, b.block, sizeof(Block24)) == 0;
    default: return std::memcmp(&a, &b, sizeof a) == 0;
    }
}

// Every non-NULL pointer that a value owns.
inline void ownedPointers(const StringList &l, std::vector<const void *> &out) {
    // Lists the array before its strings, the opposite of releaseOrder. A non-NULL array with
    // count 0 is listed too, since it is a block of its own that has to be released.
    if (l.items) {
        out.push_back(l.items);
        for (uint32_t i = 0; i < l.count; ++i)
            if (l.items[i]) out.push_back(l.items[i]);
    }
}

// Yields one entry per block, so its size can be compared with the number of allocations. The
// sample for code 6 gives three: the array, "a" and "xyz", with the NULL element skipped.
inline void ownedPointers(const TypedVal &v, std::vector<const void *> &out) {
    auto add = [&](const void *p) { if (p) out.push_back(p); };
    const TypedValArea &a = v.value;
    switch (v.type) {
    case 3: add(a.text); break;
    case 5: case 13: case 15: add(a.words.items); break;
    case 6: ownedPointers(a.strings, out); break;
    case 7: case 12: add(a.pairs.items); break;
    case 8:
        add(a.textRecs.items);
        // The items check in the loop condition keeps a record with a count but a NULL array from
        // being indexed.
        for (uint32_t i = 0; a.textRecs.items && i < a.textRecs.count; ++i) add(a.textRecs.items[i].text);
        break;
    case 14: add(a.bytes.items); break;
    case 17:
        add(a.groupRecs.items);
        for (uint32_t i = 0; a.groupRecs.items && i < a.groupRecs.count; ++i) {
            const GroupRec &g = a.groupRecs.items[i];
            add(g.name);
            ownedPointers(g.list1, out);
            ownedPointers(g.list2, out);
            add(g.text1);
            add(g.text2);
        }
        break;
    case 18:
        add(a.labelRecs.items);
        for (uint32_t i = 0; a.labelRecs.items && i < a.labelRecs.count; ++i) {
            add(a.labelRecs.items[i].text);
            ownedPointers(a.labelRecs.items[i].strings, out);
        }
        break;
    case 19: add(a.block); break;
    // Other codes own nothing, so their words are not read as pointers even when they look like
    // addresses.
    default: break;
    }
}

inline void ownedPointers(const PropVals &l, std::vector<const void *> &out) {
    if (!l.items) return;
    out.push_back(l.items);
    for (uint32_t i = 0; i < l.count; ++i) {
        // A non-NULL name is listed whatever the entry's number is. The result therefore matches
        // real ownership as long as entries with a non-zero number have a NULL name, as in
        // samplePropVals.
        if (l.items[i].name) out.push_back(l.items[i].name);
        ownedPointers(l.items[i].value, out);
    }
}

// The owned blocks of a value in the order its release hands them over: each element's parts from
// index 0 upwards, then the array.
inline void releaseOrder(const StringList &l, std::vector<const void *> &out) {
    if (!l.items) return;
    // For {"p", "q"} the result is "p", "q", array. The strings come first because they can be
    // reached only through the array.
    for (uint32_t i = 0; i < l.count; ++i)
        if (l.items[i]) out.push_back(l.items[i]);
    out.push_back(l.items);
}

// Has to be called before the release, which sets the pointers it reads to NULL. NULL parts are
// left out, so a caller comparing with logged calls must account for NULL arrays itself.
inline std::vector<const void *> releaseOrderOf(const TypedVal &v) {
    std::vector<const void *> out;
    auto add = [&](const void *p) { if (p) out.push_back(p); };
    const TypedValArea &a = v.value;
    switch (v.type) {
    case 6: releaseOrder(a.strings, out); break;
    case 8:
        for (uint32_t i = 0; a.textRecs.items && i < a.textRecs.count; ++i) add(a.textRecs.items[i].text);
        add(a.textRecs.items);
        break;
    case 17:
        for (uint32_t i = 0; a.groupRecs.items && i < a.groupRecs.count; ++i) {
            const GroupRec &g = a.groupRecs.items[i];
            // The sequence name, list1, list2, text1, text2 is compared for equality with the
            // logged releases, so it is part of what the tests demand.
            add(g.name);
            releaseOrder(g.list1, out);
            releaseOrder(g.list2, out);
            add(g.text1);
            add(g.text2);
        }
        add(a.groupRecs.items);
        break;
    case 18:
        for (uint32_t i = 0; a.labelRecs.items && i < a.labelRecs.count; ++i) {
            add(a.labelRecs.items[i].text);
            releaseOrder(a.labelRecs.items[i].strings, out);
        }
        add(a.labelRecs.items);
        break;
    default: ownedPointers(v, out); break;  // one block at most
    }
    return out;
}

template <typename T>
std::vector<const void *> ownedOf(const T &v) {
    std::vector<const void *> out;
    ownedPointers(v, out);
    return out;
}

// No pointer of one set appears in the other.
inline ::testing::AssertionResult disjoint(const std::vector<const void *> &a, const std::vector<const void *> &b) {
    // Compares each pair and stops at the first match, naming it in the failure message. An empty
    // set is disjoint from any other.
    for (const void *p : a)
        for (const void *q : b)
            if (p == q) return ::testing::AssertionFailure() << "shared pointer " << p;
    return ::testing::AssertionSuccess();
}

// A value whose every list is empty and every owned pointer NULL, with its type kept.
inline bool isEmptied(const TypedVal &v, int32_t type) {
    // The expected type is passed in separately because a release has to leave the type as it was.
    if (v.type != type) return false;
    switch (type) {
    // Codes 3 and 19 both hold a single pointer in the same place, so text stands in for block
    // here.
    case 3: case 19: return v.value.text == nullptr;
    case 5: case 6: case 7: case 8: case 12: case 13: case 14: case 15: case 17: case 18:
        // The list records share one layout, a count followed by a pointer, so words can be read
        // for each of these codes.
        return v.value.words.count == 0 && v.value.words.items == nullptr;
    default: return true;
    }
}

#endif
