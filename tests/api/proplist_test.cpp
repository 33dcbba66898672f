// Property-list editing and the Dup.../Free... family with the runtime's memory.
#include "orvane/api.h"
#include "orvane/util.h"
#include "mem_log.h"
#include "samples.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstring>

namespace {

// Room in bytes of a runtime block (the runtime allocates on the C heap).
size_t blockSize(const void *block) { return _msize(const_cast<void *>(block)); }

// Each number n becomes a code 1 entry holding n * 10, so 9 carries 90. The array comes from the
// arena, so the list is meant for lookups and not for the routines that grow or free a list.
PropVals manualList(Arena &arena, std::vector<int32_t> nums) {
    std::vector<PropVal> entries;
    for (int32_t n : nums) {
        PropVal p;
        // Clearing the whole record leaves the name NULL and the unused value words zero.
        std::memset(&p, 0, sizeof p);
        p.num = n;
        p.value.type = 1;
        p.value.value.word[0] = n * 10;
        entries.push_back(p);
    }
    PropVals l;
    l.count = static_cast<uint32_t>(entries.size());
    l.items = arena.array(entries);
    return l;
}

TEST(FindProp, FirstMatchOrMinusFour) {
    Arena arena;
    // Number 9 sits at indexes 1 and 3, and the lookup must give 1. The entry numbered -2 shows
    // that a negative number is matched like any other and gives its index, 4.
    PropVals list = manualList(arena, {4, 9, 0, 9, -2});
    // A count of 3 without an array must be treated as empty, even when looking for 0.
    PropVals nullItems = {3, nullptr};
    struct Case {
        const PropVals *list;
        int num;
        int expected;
    } cases[] = {
        {&list, 4, 0}, {&list, 9, 1}, {&list, 0, 2}, {&list, -2, 4}, {&list, 5, -4},
        {&nullItems, 0, -4}, {nullptr, 4, -4},
    };
    for (const Case &c : cases) EXPECT_EQ(FindProp(c.list, c.num), c.expected) << c.num;
    // The table above spells out -4, so this ties the public constant to the same value.
    EXPECT_EQ(Q_PROP_NOT_FOUND, -4);
}

TEST(NewPropVals, ZeroedEntriesOrAnEmptyFailure) {
    PropVals l = NewPropVals(3);
    ASSERT_EQ(l.count, 3u);
    ASSERT_NE(l.items, nullptr);
    // Comparing raw bytes covers any padding as well as the named fields.
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(l.items);
    for (size_t i = 0; i < 3 * sizeof(PropVal); ++i) ASSERT_EQ(bytes[i], 0) << i;
    EXPECT_GE(blockSize(l.items), 3 * sizeof(PropVal));
    FreePropVals(&l);
    EXPECT_EQ(l.count, 0u);
    EXPECT_EQ(l.items, nullptr);

    // With the larger number, the count times the entry size no longer fits in 32 bits. Both
    // failures give count 0 along with NULL items, so a caller looping up to count reads nothing.
    for (int n : {-1, 0x7FFFFFFF}) {
        PropVals failed = NewPropVals(n);
        EXPECT_EQ(failed.count, 0u) << n;
        EXPECT_EQ(failed.items, nullptr) << n;
    }
    // For a count of zero nothing is claimed about items. Freeing must cope with whatever it is.
    PropVals none = NewPropVals(0);
    EXPECT_EQ(none.count, 0u);
    FreePropVals(&none);
}

// The room is read from the heap block itself through blockSize. It starts at 8 entries and
// doubles when full: the 9th append gives 16, the 17th gives 32 and the 33rd gives 64.
TEST(SetProp, GrowsToEightThenPowersOfTwoOnEveryAppend) {
    // Entry count after an append, and the room the array then has.
    const struct { uint32_t count; size_t room; } steps[] = {
        {1, 8}, {7, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 32}, {32, 32}, {33, 64},
    };
    PropVals list = {0, nullptr};
    size_t s = 0;
    for (uint32_t n = 1; n <= 33; ++n) {
        SetPropCode1(&list, static_cast<int>(n * 3), static_cast<int32_t>(n));
        ASSERT_EQ(list.count, n);
        // The steps are consumed in order, so the table must stay sorted by count. The bound is
        // tested first because s runs past the last step once all are matched.
        if (s < sizeof steps / sizeof *steps && steps[s].count == n) {
            EXPECT_EQ(blockSize(list.items), steps[s].room * sizeof(PropVal)) << "after entry " << n;
            ++s;
        }
    }
    // Without this check, a step whose count was never reached would go unnoticed.
    EXPECT_EQ(s, sizeof steps / sizeof *steps);
    // The array has been enlarged three times by now. Index 8, the first entry added after a move,
    // must still hold number 27 and value 9.
    for (uint32_t i = 0; i < list.count; ++i) {
        EXPECT_EQ(list.items[i].num, static_cast<int32_t>((i + 1) * 3)) << "entries keep their order";
        EXPECT_EQ(list.items[i].value.type, 1);
        EXPECT_EQ(list.items[i].value.value.word[0], static_cast<int32_t>(i + 1));
        EXPECT_EQ(list.items[i].name, nullptr);
    }
    FreePropVals(&list);
}

TEST(SetProp, ReplacesInPlaceReleasingNameAndValue) {
    PropVals list = {0, nullptr};
    SetPropString(&list, 2, "first");
    SetPropString(&list, 5, "second");
    SetPropCode2(&list, 8, 80);
    // The setters leave the name NULL, so one is attached by hand. It has to come from the
    // runtime's allocator, since replacing the entry releases it there.
    list.items[1].name = ApiTextDuplicate("owned name");  // owned by the entry whenever not NULL
    // The addresses are saved before the call that releases them. Afterwards they are just
    // compared with the heap's blocks, not read through.
    const std::vector<const void *> old = {list.items[1].name, list.items[1].value.value.text};
    ASSERT_EQ(heapBlocksInUse(old), 2u);

    // Code 1 keeps its value inside the entry. A new text could be placed at one of the freed
    // addresses and would then be counted as still in use.
    SetPropCode1(&list, 5, 55);
    EXPECT_EQ(heapBlocksInUse(old), 0u) << "the old name and value are released";
    ASSERT_EQ(list.count, 3u);
    EXPECT_EQ(list.items[1].num, 5);
    EXPECT_EQ(list.items[1].name, nullptr);
    EXPECT_EQ(list.items[1].value.type, 1);
    EXPECT_EQ(list.items[1].value.value.word[0], 55);
    EXPECT_STREQ(list.items[0].value.value.text, "first");
    EXPECT_EQ(list.items[2].value.type, 2);
    EXPECT_EQ(list.items[2].value.value.word[0], 80);

    // This replaces in the other direction, from an inline number to an owned text, again without
    // adding an entry.
    SetPropString(&list, 8, "third");
    EXPECT_EQ(list.count, 3u);
    EXPECT_STREQ(list.items[2].value.value.text, "third");
    // The blocks are listed before FreePropVals clears the list. Entry 5 now holds a plain number,
    // so the texts left are "first" and "third".
    const auto owned = ownedOf(list);
    EXPECT_EQ(owned.size(), 3u) << "the array and two texts";
    FreePropVals(&list);
    EXPECT_EQ(heapBlocksInUse(owned), 0u);
}

TEST(SetProp, StoresDeepCopiesTheCallerKeeps) {
    Arena arena;
    PropVals list = {0, nullptr};
    StringList strings = arena.strings({"one", nullptr, "three"});
    SetPropStringList(&list, 4, &strings);
    // A group record has nested lists and texts, so a copy of just the outer array would still
    // share blocks with the sample and fail the disjoint check below.
    const TypedVal groups = sampleValue(17, arena);
    SetProp(&list, 6, &groups);
    char text[] = "mutable";
    SetPropString(&list, 7, text);
    // Changing the caller's buffer after the call shows that the list kept its own text: the entry
    // must still read "mutable".
    text[0] = 'M';
    SetPropString(&list, 9, nullptr);
    // A NULL value still appends an entry. It gets the default value, code 1 with zero, which is
    // why the count below is 5.
    SetProp(&list, 11, nullptr);

    ASSERT_EQ(list.count, 5u);
    const TypedVal &s = list.items[0].value;
    EXPECT_EQ(s.type, 6);
    ASSERT_EQ(s.value.strings.count, 3u);
    EXPECT_NE(s.value.strings.items, strings.items);
    EXPECT_STREQ(s.value.strings.items[0], "one");
    EXPECT_STREQ(s.value.strings.items[1], "") << "a NULL string is stored as an empty one";
    // The looser text comparison is needed because storing turns a NULL text into an empty one.
    EXPECT_TRUE(sameValue(groups, list.items[1].value, Texts::NullIsEmpty));
    EXPECT_TRUE(disjoint(ownedOf(list.items[1].value), ownedOf(groups)));
    EXPECT_STREQ(list.items[2].value.value.text, "mutable");
    EXPECT_EQ(list.items[3].value.type, 3);
    ASSERT_NE(list.items[3].value.value.text, nullptr);
    EXPECT_STREQ(list.items[3].value.value.text, "");
    EXPECT_EQ(list.items[4].value.type, 1);
    EXPECT_EQ(list.items[4].value.value.word[0], 0);
    FreePropVals(&list);

    SetPropCode1(nullptr, 1, 1);  // no list: nothing happens
}

TEST(SetProp, ValueTakenFromTheSameList) {
    PropVals list = {0, nullptr};
    // Entry i holds 40 copies of the letter i places after 'a', so entry 3 is all 'd'. Eight
    // entries fill the first array exactly, which makes the next append move it.
    for (int i = 1; i <= 8; ++i) SetPropString(&list, i, std::string(40, char('a' + i)).c_str());
    // Appending the 9th entry moves the array; the value lives in the old one.
    SetProp(&list, 9, &list.items[2].value);
    // Replacing an entry with its own value.
    SetProp(&list, 4, &list.items[3].value);
    // The argument points into the very text this call replaces, so the new copy must be made
    // before the old block is released.
    SetPropString(&list, 5, list.items[4].value.value.text);
    ASSERT_EQ(list.count, 9u);
    // The std::string on the right makes this compare characters and not pointers. Entry 9 was
    // copied from entry 3, hence 'd', while entries 4 and 5 must keep their own 'e' and 'f'.
    EXPECT_EQ(list.items[8].value.value.text, std::string(40, 'd'));
    EXPECT_EQ(list.items[3].value.value.text, std::string(40, 'e'));
    EXPECT_EQ(list.items[4].value.value.text, std::string(40, 'f'));
    FreePropVals(&list);
}

TEST(DupTypedVal, EveryCodeByTheRuntimeRules) {
    // The range runs past the handled codes at both ends, so unknown and negative codes are tried
    // too.
    for (int32_t code = -2; code <= 21; ++code) {
        SCOPED_TRACE(code);
        Arena arena;
        const TypedVal source = sampleValue(code, arena);
        TypedVal copy = DupTypedVal(&source);
        EXPECT_EQ(copy.type, code);
        // This is a shallow copy that still points at the source's blocks. It serves for
        // comparison and must not be passed to FreeTypedVal.
        TypedVal expected = source;
        // The cases follow how many words a code uses: one for a number or a pointer, two for code
        // 9 and for a list's count and items, and all four for code 10. The default codes keep
        // their type but lose the whole value, so code 16 copies as type 16 with four zero words.
        switch (code) {
        case 1: case 2: case 4:
            expected.value.word[1] = expected.value.word[2] = expected.value.word[3] = 0;
            break;
        case 9: expected.value.word[2] = expected.value.word[3] = 0; break;
        case 10: break;
        case 3: case 19: expected.value.word[1] = expected.value.word[2] = expected.value.word[3] = 0; break;
        case 5: case 6: case 7: case 8: case 12: case 13: case 14: case 15: case 17: case 18:
            expected.value.word[2] = expected.value.word[3] = 0;
            break;
        default: std::memset(&expected.value, 0, sizeof expected.value); break;  // 11, 16, unknown
        }
        EXPECT_TRUE(sameValue(expected, copy, Texts::NullIsEmpty));
        // Words the code does not use are zero in the copy.
        EXPECT_EQ(std::memcmp(&copy.value.word[2], &expected.value.word[2], 8), 0);
        // The pointers are collected now because FreeTypedVal clears them from the copy.
        const auto owned = ownedOf(copy);
        EXPECT_TRUE(disjoint(owned, ownedOf(source)));
        // The heap walk meets each block once, so equal numbers mean that every owned pointer is
        // the start of its own live block.
        EXPECT_EQ(heapBlocksInUse(owned), owned.size());
        FreeTypedVal(&copy);
        EXPECT_EQ(heapBlocksInUse(owned), 0u) << "every block the copy owned is released";
        EXPECT_TRUE(isEmptied(copy, code));
        // The first call cleared the pointers, so repeating it must find nothing to release.
        FreeTypedVal(&copy);
    }
}

TEST(DupTypedVal, NullStringAndBlock) {
    TypedVal text = patterned(3);
    // A NULL text is copied as an allocated empty string, whereas the NULL block of code 19
    // further down stays NULL.
    text.value.text = nullptr;
    TypedVal t = DupTypedVal(&text);
    ASSERT_NE(t.value.text, nullptr);
    EXPECT_STREQ(t.value.text, "");
    FreeTypedVal(&t);
    EXPECT_EQ(t.value.text, nullptr);

    TypedVal block = patterned(19);
    block.value.block = nullptr;
    TypedVal b = DupTypedVal(&block);
    EXPECT_EQ(b.value.block, nullptr);
    FreeTypedVal(&b);

    // Without a source the result is the default value, code 1 with all four words zero, and not a
    // value of type 0.
    TypedVal d = DupTypedVal(nullptr);
    EXPECT_EQ(d.type, 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(d.value.word[i], 0);
    FreeTypedVal(nullptr);
}

TEST(DupPropVal, NamesAndTheDefaultEntry) {
    Arena arena;
    const PropVal named = {0, arena.text("Caption"), sampleValue(3, arena)};
    PropVal a = DupPropVal(&named);
    EXPECT_EQ(a.num, 0);
    ASSERT_NE(a.name, nullptr);
    // The name must be a separate block, because FreePropVal releases it together with the value.
    EXPECT_NE(a.name, named.name);
    EXPECT_STREQ(a.name, "Caption");
    EXPECT_STREQ(a.value.value.text, "hello");
    FreePropVal(&a);
    EXPECT_EQ(a.name, nullptr);
    EXPECT_EQ(a.value.value.text, nullptr);
    // Freeing clears the pointers but leaves the code in place, so the entry is a text value with
    // a NULL text.
    EXPECT_EQ(a.value.type, 3);

    const PropVal unnamed = {12, nullptr, sampleValue(14, arena)};
    PropVal b = DupPropVal(&unnamed);
    EXPECT_EQ(b.num, 12);
    // Names differ from text values here: a NULL name must not become an empty string, or an
    // unnamed entry would look named.
    EXPECT_EQ(b.name, nullptr) << "a NULL name stays NULL";
    EXPECT_TRUE(sameValue(unnamed.value, b.value, Texts::NullIsEmpty));
    FreePropVal(&b);

    // The default entry has number 0, no name and the same default value that DupTypedVal gives
    // for NULL.
    PropVal d = DupPropVal(nullptr);
    EXPECT_EQ(d.num, 0);
    EXPECT_EQ(d.name, nullptr);
    EXPECT_EQ(d.value.type, 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(d.value.value.word[i], 0);
    FreePropVal(nullptr);
}

TEST(DupPropVals, DeepCopyAndEmptyCases) {
    PropVals list = {0, nullptr};
    SetPropString(&list, 3, "x");
    SetPropCode2(&list, 1, -9);
    Arena arena;
    const TypedVal labels = sampleValue(18, arena);
    SetProp(&list, 8, &labels);
    PropVals copy = DupPropVals(&list);
    ASSERT_EQ(copy.count, 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(copy.items[i].num, list.items[i].num);
        // The exact comparison works because SetProp already replaced NULL texts when the list was
        // built, leaving DupPropVals nothing to change.
        EXPECT_TRUE(sameValue(list.items[i].value, copy.items[i].value, Texts::Exact)) << i;
    }
    EXPECT_TRUE(disjoint(ownedOf(copy), ownedOf(list)));
    const auto owned = ownedOf(copy);
    EXPECT_EQ(heapBlocksInUse(owned), owned.size());
    // The source goes first, so releasing the copy afterwards cannot depend on any of the source's
    // blocks.
    FreePropVals(&list);
    FreePropVals(&copy);
    EXPECT_EQ(heapBlocksInUse(owned), 0u);
    FreePropVals(&copy);  // twice: harmless
    EXPECT_EQ(copy.count, 0u);
    EXPECT_EQ(_heapchk(), _HEAPOK);

    // A property list without items is copied as empty, and its count of 5 is dropped. The plain
    // and record lists in the next test keep theirs.
    PropVals nullItems = {5, nullptr};
    PropVals e = DupPropVals(&nullItems);
    EXPECT_EQ(e.count, 0u);
    FreePropVals(&e);
    PropVals n = DupPropVals(nullptr);
    EXPECT_EQ(n.count, 0u);
    FreePropVals(&n);
}

// The plain and record lists keep the count of a source without items, with zeroed elements.
TEST(DupLists, CountIsCarriedOverWithZeroedElements) {
    {
        // The missing source array must not be read: the copy gets an array of its own with five
        // zero words.
        Word32List src = {5, nullptr};
        Word32List c = DupWord32List(&src);
        ASSERT_EQ(c.count, 5u);
        ASSERT_NE(c.items, nullptr);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(c.items[i], 0);
        FreeWord32List(&c);
        EXPECT_EQ(c.count, 0u);
        EXPECT_EQ(c.items, nullptr);
    }
    {
        StringList src = {3, nullptr};
        StringList c = DupStringList(&src);
        ASSERT_EQ(c.count, 3u);
        // There are no strings to duplicate, so the elements stay NULL. The empty-string rule
        // applies to a NULL element inside an existing array.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(c.items[i], nullptr);
        FreeStringList(&c);
    }
    {
        GroupRecList src = {2, nullptr};
        GroupRecList c = DupGroupRecList(&src);
        ASSERT_EQ(c.count, 2u);
        const unsigned char *b = reinterpret_cast<const unsigned char *>(c.items);
        for (size_t i = 0; i < 2 * sizeof(GroupRec); ++i) ASSERT_EQ(b[i], 0);
        FreeGroupRecList(&c);
    }
    {
        // A copy whose array cannot be had keeps the count with NULL items: empty to every routine.
        ByteList huge = {0x7FFFFFFFu, nullptr};
        // The count survives but items is NULL, so code that uses the result must test items
        // before it walks the list.
        ByteList c = DupByteList(&huge);
        EXPECT_EQ(c.count, 0x7FFFFFFFu);
        EXPECT_EQ(c.items, nullptr);
        ByteList again = DupByteList(&c);  // still too big: the same again
        EXPECT_EQ(again.items, nullptr);
        // Here the count is multiplied by the size of a pointer, so the byte total exceeds 32 bits
        // and a wrapped product must not pass as a small allocation.
        StringList strings = {0x7FFFFFFFu, nullptr};
        StringList s = DupStringList(&strings);
        EXPECT_EQ(s.items, nullptr);
        ReleaseStringList(&s, ApiMemRelease);  // the other family's release accepts it too
        EXPECT_EQ(s.count, 0u);
        FreeByteList(&c);
        FreeByteList(&again);
        EXPECT_EQ(c.count, 0u);
    }
    {
        // The last pair covers a count of zero and a NULL source. Both give a count of 0 that can
        // be freed as usual.
        QuadList src = {0, nullptr};
        QuadList c = DupQuadList(&src);
        EXPECT_EQ(c.count, 0u);
        FreeQuadList(&c);
        QuadList n = DupQuadList(nullptr);
        EXPECT_EQ(n.count, 0u);
        FreeQuadList(&n);
    }
}

TEST(DupLists, RecordsDuplicateTheirStringsAndLists) {
    Arena arena;
    {
        const TypedVal v = sampleValue(18, arena);
        LabelRecList c = DupLabelRecList(&v.value.labelRecs);
        ASSERT_EQ(c.count, 2u);
        EXPECT_STREQ(c.items[0].text, "lab");
        EXPECT_STREQ(c.items[1].text, "");
        EXPECT_EQ(c.items[0].value, 7);
        EXPECT_EQ(c.items[1].value, -1);
        ASSERT_EQ(c.items[0].strings.count, 1u);
        EXPECT_STREQ(c.items[0].strings.items[0], "x");
        // The 16-bit value occupies bytes 12 and 13 of the record. The next two bytes have no
        // field name, so they are reached by offset, and the OR below is zero just when both are.
        const unsigned char *pad = reinterpret_cast<const unsigned char *>(&c.items[0]) + 14;
        EXPECT_EQ(pad[0] | pad[1], 0) << "the two bytes after the 16-bit value are zero";
        FreeLabelRecList(&c);
    }
    {
        const TypedVal v = sampleValue(17, arena);
        GroupRecList c = DupGroupRecList(&v.value.groupRecs);
        ASSERT_EQ(c.count, 1u);
        // The reference points into the copy's array, so it is valid until FreeGroupRecList runs.
        const GroupRec &g = c.items[0];
        EXPECT_STREQ(g.name, "g");
        EXPECT_EQ(g.word[0], 1);
        EXPECT_EQ(g.word[2], 3);
        ASSERT_EQ(g.list1.count, 2u);
        EXPECT_STREQ(g.list1.items[1], "q");
        EXPECT_EQ(g.list2.count, 0u);
        EXPECT_STREQ(g.text1, "");
        EXPECT_STREQ(g.text2, "zz");
        FreeGroupRecList(&c);
    }
    {
        const TypedVal v = sampleValue(8, arena);
        TextRecList c = DupTextRecList(&v.value.textRecs);
        ASSERT_EQ(c.count, 2u);
        EXPECT_EQ(c.items[1].word0, 20);
        EXPECT_EQ(c.items[1].word1, 21);
        EXPECT_EQ(c.items[1].word3, 23);
        EXPECT_STREQ(c.items[1].text, "");
        FreeTextRecList(&c);
    }
    {
        // The source array belongs to the vector, so the copy alone may go to FreeQuadList. A quad
        // holds four plain numbers, which lets the result be compared byte by byte.
        std::vector<WordQuad> quads = {{{1, 2, 3, 4}}, {{-1, -2, -3, -4}}, {{0, 0x7FFFFFFF, 5, 6}}};
        const QuadList src = {3, quads.data()};
        QuadList c = DupQuadList(&src);
        ASSERT_EQ(c.count, 3u);
        ASSERT_NE(c.items, quads.data());
        EXPECT_EQ(std::memcmp(c.items, quads.data(), 3 * sizeof(WordQuad)), 0);
        // The address is kept aside because FreeQuadList sets items to NULL.
        const std::vector<const void *> owned = {c.items};
        FreeQuadList(&c);
        EXPECT_EQ(c.count, 0u);
        EXPECT_EQ(c.items, nullptr);
        EXPECT_EQ(heapBlocksInUse(owned), 0u);
    }
}

TEST(TaggedItems, NewAndDup) {
    TaggedItemList none = NewTaggedItemList(0);
    EXPECT_EQ(none.count, 0u);
    EXPECT_NE(none.items, nullptr) << "room for one item even when empty";
    FreeTaggedItemList(&none);
    EXPECT_EQ(none.items, nullptr);

    TaggedItemList three = NewTaggedItemList(3);
    ASSERT_EQ(three.count, 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(three.items[i].word, 0);
        EXPECT_EQ(three.items[i].tag, 0);
        EXPECT_EQ(three.items[i].data.value, 0);
    }
    // The three items cover a tag 1 item with no text, a tag 1 item with a text, and a tag 2 item
    // whose data is a plain number.
    three.items[0] = {1, 1, {nullptr}};
    // The text is allocated by the runtime because FreeTaggedItemList releases tag 1 texts.
    three.items[1] = {2, 1, {ApiTextDuplicate("text")}};
    three.items[2] = {3, 2, {nullptr}};
    // The braces above can set just the first member of data, so the number is assigned on its
    // own. Under tag 2 it must be copied unchanged and not be treated as a pointer.
    three.items[2].data.value = 0x00401000;
    TaggedItemList copy = DupTaggedItemList(&three);
    ASSERT_EQ(copy.count, 3u);
    EXPECT_STREQ(copy.items[0].data.text, "") << "tag 1 with NULL text gives an empty text";
    EXPECT_STREQ(copy.items[1].data.text, "text");
    EXPECT_NE(copy.items[1].data.text, three.items[1].data.text);
    EXPECT_EQ(copy.items[2].data.value, 0x00401000);
    EXPECT_EQ(copy.items[2].tag, 2);
    // Five blocks are expected: two arrays, two texts in the copy and one in the original, whose
    // first item has a NULL text.
    const std::vector<const void *> owned = {copy.items, copy.items[0].data.text, copy.items[1].data.text,
                                             three.items, three.items[1].data.text};
    EXPECT_EQ(heapBlocksInUse(owned), owned.size());
    FreeTaggedItemList(&copy);
    FreeTaggedItemList(&three);
    EXPECT_EQ(heapBlocksInUse(owned), 0u) << "tag-1 texts and the arrays are released";
    FreeTaggedItemList(&three);
    EXPECT_EQ(_heapchk(), _HEAPOK);

    for (int n : {-1, 0x7FFFFFFF}) {
        TaggedItemList failed = NewTaggedItemList(n);
        EXPECT_EQ(failed.count, 0u);
        EXPECT_EQ(failed.items, nullptr);
    }
    // As with property lists, a count of 4 without items is copied as an empty list.
    TaggedItemList nullItems = {4, nullptr};
    TaggedItemList e = DupTaggedItemList(&nullItems);
    EXPECT_EQ(e.count, 0u);
    FreeTaggedItemList(&e);
}

// A NULL record must be ignored by each of these routines. There is no result to check, so the
// first part passes by returning normally.
TEST(Free, NullRecordsAndNullItems) {
    FreePropVals(nullptr);
    FreePropVal(nullptr);
    FreeStringList(nullptr);
    FreeWord32List(nullptr);
    FreePairList(nullptr);
    FreeByteList(nullptr);
    FreeQuadList(nullptr);
    FreeTextRecList(nullptr);
    FreeLabelRecList(nullptr);
    FreeGroupRecList(nullptr);
    FreeTaggedItemList(nullptr);
    FreeField(nullptr);

    // The count claims seven elements but there is no array. Each routine must test items before
    // visiting elements, and must still reset the count to zero.
    PropVals p = {7, nullptr};
    FreePropVals(&p);
    EXPECT_EQ(p.count, 0u);
    StringList s = {7, nullptr};
    FreeStringList(&s);
    EXPECT_EQ(s.count, 0u);
    LabelRecList l = {7, nullptr};
    FreeLabelRecList(&l);
    EXPECT_EQ(l.count, 0u);
    PairList pl = {7, nullptr};
    FreePairList(&pl);
    EXPECT_EQ(pl.count, 0u);
}

TEST(Free, FreeFieldReleasesAndClears) {
    char *text = ApiTextDuplicate("abc");
    // FreeField takes the address of the pointer, not its value, which is how it can set the
    // caller's variable to NULL. That makes the second call harmless.
    FreeField(&text);
    EXPECT_EQ(text, nullptr);
    FreeField(&text);
    EXPECT_EQ(text, nullptr);
    // The same routine also takes a pointer to numbers, here a zeroed block of 4 times 4, or 16,
    // bytes.
    int32_t *words = static_cast<int32_t *>(ApiMemAllocZeroed(4, 4));
    FreeField(&words);
    EXPECT_EQ(words, nullptr);
    EXPECT_EQ(_heapchk(), _HEAPOK);
}

}  // namespace
