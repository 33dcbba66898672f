// Copy... and Release... with counting memory functions: calls and sizes, ownership, emptied records,
// bitwise carriage, and what a failing allocation function leaves behind.
#include "mem_log.h"
#include "samples.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// One row per type code, with the sizes in bytes and pointers taking 4. For code 17 they are 40
// for the record, 2 for "g", 8 for two pointers, 2 and 2 for "p" and "q", 0 for the empty list and
// 3 for "zz"; the NULL text1 adds nothing.
struct CodeCase {
    int32_t code;
    // Code 6 shows the pattern: 12 for three pointers, 2 for "a" and 4 for "xyz" with their
    // terminators, and no entry for the NULL element.
    std::vector<int> allocSizes;  // the copy's allocation calls, in order
    // Zero in each row, because an empty list is copied with a zero-byte block of its own, so its
    // array pointer is not NULL at the first release.
    int nullReleases;             // NULL arrays handed to the release function by the release
};

// Sizes follow the sample values of samples.h.
const CodeCase kCodeCases[] = {
    {1, {}, 0},
    {2, {}, 0},
    {3, {6}, 0},
    {4, {}, 0},
    {5, {12}, 0},
    {6, {12, 2, 4}, 0},
    {7, {16}, 0},
    {8, {32, 3}, 0},
    {9, {}, 0},
    {10, {}, 0},
    {11, {}, 0},
    {12, {16}, 0},
    {13, {12}, 0},
    {14, {5}, 0},
    {15, {12}, 0},
    {16, {}, 0},
    {17, {40, 2, 8, 2, 2, 0, 3}, 0},
    {18, {32, 4, 4, 2, 0}, 0},
    {19, {24}, 0},
    {0, {}, 0},
    {-7, {}, 0},
    {20, {}, 0},
    {0x7FFFFFFF, {}, 0},
};

// Takes each code through copy, first release and second release with one log. The allocation
// sizes, the deep comparison and the pointer walks of samples.h check one another: a forgotten
// part shows up as a wrong size, a shared pointer or a block still live.
TEST(TypedValCopy, EveryCodeCopiesDeeplyAndReleasesWhatItOwns) {
    for (const CodeCase &c : kCodeCases) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        Arena arena;
        MemLog log;
        const TypedVal source = sampleValue(c.code, arena);
        // A bitwise snapshot of the record alone; it shares the pointers of the source and so
        // reveals changed fields, not changed text behind them.
        const TypedVal before = source;
        TypedVal copy;
        std::memset(&copy, 0xEE, sizeof copy);  // what the destination held is not looked at
        CopyTypedVal(&copy, &source, MemLog::alloc());

        EXPECT_EQ(log.allocSizes(), c.allocSizes);
        EXPECT_EQ(std::memcmp(&source, &before, sizeof source), 0) << "the source is only read";
        EXPECT_TRUE(sameValue(source, copy, Texts::Exact));
        const auto owned = ownedOf(copy);
        // As many owned pointers as allocations means that no block was allocated and then lost,
        // and that no pointer was carried over without a block of its own.
        EXPECT_EQ(owned.size(), c.allocSizes.size());
        EXPECT_TRUE(disjoint(owned, ownedOf(source)));
        for (const void *p : owned) EXPECT_TRUE(log.isLive(p));

        log.clearCalls();
        // The order is read from the copy while its pointers are still set. The calls were cleared
        // just before, so the log then holds those of the release.
        const auto order = releaseOrderOf(copy);
        ReleaseTypedVal(&copy, MemLog::release());
        EXPECT_EQ(log.liveCount(), 0u) << "every owned block released";
        // NULL arrays are filtered out because releaseOrderOf lists real blocks; they are counted
        // separately through nullReleases.
        std::vector<const void *> released;
        for (void *p : log.releases())
            if (p) released.push_back(p);
        EXPECT_EQ(released, order) << "each element's parts from index 0 upwards, then the array";
        EXPECT_EQ(log.badReleases(), 0);
        EXPECT_EQ(log.nullReleases(), c.nullReleases);
        EXPECT_TRUE(log.allocSizes().empty());
        EXPECT_TRUE(isEmptied(copy, c.code));

        // A second release finds an empty value: only arrays, each NULL, reach the release function.
        log.clearCalls();
        ReleaseTypedVal(&copy, MemLog::release());
        EXPECT_EQ(log.badReleases(), 0);
        // The two numbers agree just when each logged call was handed NULL. For codes that own no
        // list, both are 0.
        EXPECT_EQ(log.nullReleases(), static_cast<int>(log.releases().size()));
        EXPECT_TRUE(isEmptied(copy, c.code));
    }
}

TEST(TypedValCopy, CodesWithoutOwnedPartsCarryAllSixteenBytes) {
    // These are codes that sampleValue leaves at the bare pattern, known and unknown ones mixed. A
    // code without a case has to be carried as plain bytes and not rejected or cleared.
    for (int32_t code : {1, 2, 4, 9, 10, 11, 16, 0, -1, 20, 1000}) {
        SCOPED_TRACE(code);
        MemLog log;
        TypedVal source = patterned(code);
        source.value.word[2] = 0x00400000;  // looks like a pointer: must not be followed
        TypedVal copy;
        CopyTypedVal(&copy, &source, MemLog::alloc());
        // The comparison covers the type and the whole value area. The copy was not initialised,
        // so equality has to come from the call.
        EXPECT_EQ(std::memcmp(&copy, &source, sizeof copy), 0);
        ReleaseTypedVal(&copy, MemLog::release());
        EXPECT_EQ(std::memcmp(&copy, &source, sizeof copy), 0) << "release leaves these values alone";
        EXPECT_TRUE(log.allocSizes().empty());
        EXPECT_TRUE(log.releases().empty());
    }
}

TEST(TypedValCopy, NullStringAndNullBlockAllocateNothing) {
    for (int32_t code : {3, 19}) {
        SCOPED_TRACE(code);
        MemLog log;
        TypedVal source = patterned(code);
        // Clearing text also clears block for code 19, since both use the same pointer slot. The
        // other words keep the pattern.
        source.value.text = nullptr;
        TypedVal copy;
        CopyTypedVal(&copy, &source, MemLog::alloc());
        EXPECT_EQ(copy.value.text, nullptr);
        EXPECT_EQ(copy.type, code);
        ReleaseTypedVal(&copy, MemLog::release());
        EXPECT_TRUE(log.allocSizes().empty());
        EXPECT_TRUE(log.releases().empty()) << "NULL strings and blocks are not handed to the release";
    }
}

TEST(StringCopy, CopiesTheTerminatorAndReleasesOnlyNonNull) {
    MemLog log;
    Arena arena;
    char *source = arena.text("abc");
    // A junk address in the destination: the copy has to overwrite it without reading or releasing
    // it.
    char *copy = reinterpret_cast<char *>(0x1);
    CopyString(&copy, &source, MemLog::alloc());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, source);
    EXPECT_STREQ(copy, "abc");
    EXPECT_EQ(log.allocSizes(), std::vector<int>{4});

    // An empty string still costs one byte for its terminator, so its copy stays distinct from
    // NULL.
    char *empty = arena.text("");
    char *emptyCopy = nullptr;
    CopyString(&emptyCopy, &empty, MemLog::alloc());
    ASSERT_NE(emptyCopy, nullptr);
    EXPECT_STREQ(emptyCopy, "");
    EXPECT_EQ(log.allocSizes(), (std::vector<int>{4, 1}));

    ReleaseString(&copy, MemLog::release());
    ReleaseString(&emptyCopy, MemLog::release());
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(emptyCopy, nullptr);
    // Both calls do nothing, the first because copy is NULL by now and the second because there is
    // no variable at all. The release count therefore stays at 2.
    ReleaseString(&copy, MemLog::release());
    ReleaseString(nullptr, MemLog::release());
    EXPECT_EQ(log.releases().size(), 2u);
    EXPECT_EQ(log.liveCount(), 0u);
    EXPECT_EQ(log.badReleases(), 0);
}

// One routine pair of a list kind, driven through a byte-level view of its 8-byte record.
struct ListKind {
    const char *name;
    size_t elemSize;
    // The parameters are void pointers so that one table can hold routines for different list
    // types. The record passed in must have the layout of the list kind.
    void (*copy)(void *destination, const void *source, AllocFn);
    void (*release)(void *list, DeallocFn);
};

template <typename List, void (*Copy)(List *, const List *, AllocFn), void (*Release)(List *, DeallocFn)>
ListKind kind(const char *name) {
    // The routines are template arguments, so the lambdas capture nothing and convert to plain
    // function pointers. The sizeof operand is not evaluated, so the NULL items of the temporary
    // list is not followed.
    return {name, sizeof(*List().items),
            [](void *d, const void *s, AllocFn a) { Copy(static_cast<List *>(d), static_cast<const List *>(s), a); },
            [](void *l, DeallocFn r) { Release(static_cast<List *>(l), r); }};
}

// The order matters: the element-size test matches its numbers to these rows by index, and the
// flat-list test picks rows 1 to 4. A new kind goes at the end, or both tests change with it.
const ListKind kListKinds[] = {
    kind<StringList, CopyStringList, ReleaseStringList>("StringList"),
    kind<Word32List, CopyWord32List, ReleaseWord32List>("Word32List"),
    kind<PairList, CopyPairList, ReleasePairList>("PairList"),
    kind<ByteList, CopyByteList, ReleaseByteList>("ByteList"),
    kind<QuadList, CopyQuadList, ReleaseQuadList>("QuadList"),
    kind<TextRecList, CopyTextRecList, ReleaseTextRecList>("TextRecList"),
    kind<LabelRecList, CopyLabelRecList, ReleaseLabelRecList>("LabelRecList"),
    kind<GroupRecList, CopyGroupRecList, ReleaseGroupRecList>("GroupRecList"),
    kind<TaggedItemList, CopyTaggedItemList, ReleaseTaggedItemList>("TaggedItemList"),
    kind<PropVals, CopyPropVals, ReleasePropVals>("PropVals"),
};

TEST(ListCopy, ElementSizesAreThoseOfTheBinaryInterface) {
    // The sizes rest on 4-byte pointers. GroupRec is 40: a name of 4, three words of 12, two lists
    // of 16 and two texts of 8. PropVal is 28: number and name take 8, the typed value 4 for its
    // type and 16 for its area.
    const size_t expected[] = {4, 4, 8, 1, 16, 16, 16, 40, 12, 28};
    for (size_t i = 0; i < sizeof expected / sizeof *expected; ++i)
        EXPECT_EQ(kListKinds[i].elemSize, expected[i]) << kListKinds[i].name;
}

TEST(ListCopy, EmptyListAllocatesZeroBytesOnceAndReleasesOnce) {
    for (const ListKind &k : kListKinds) {
        SCOPED_TRACE(k.name);
        MemLog log;
        StringList source = {0, nullptr};  // every list record has this layout
        // A stale count and a junk pointer in the destination show that the copy replaces both
        // without looking at them.
        StringList copy = {99, reinterpret_cast<char **>(0x10)};
        k.copy(&copy, &source, MemLog::alloc());
        // An empty list still asks for a block, of zero bytes. Its items pointer is therefore not
        // NULL and has to be released like any other.
        EXPECT_EQ(log.allocSizes(), std::vector<int>{0});
        EXPECT_EQ(copy.count, 0u);
        EXPECT_NE(copy.items, nullptr);
        EXPECT_TRUE(log.isLive(copy.items));
        k.release(&copy, MemLog::release());
        EXPECT_EQ(log.releases().size(), 1u);
        EXPECT_EQ(log.liveCount(), 0u);
        EXPECT_EQ(copy.count, 0u);
        EXPECT_EQ(copy.items, nullptr);

        // Releasing the emptied list hands the NULL array over once more, and nothing else.
        log.clearCalls();
        k.release(&copy, MemLog::release());
        // Lists differ from strings here: a NULL array does reach the release function, so that
        // function has to accept NULL.
        EXPECT_EQ(log.releases(), std::vector<void *>{nullptr});
        k.release(nullptr, MemLog::release());
        EXPECT_EQ(log.releases().size(), 1u) << "a NULL record is ignored";
    }
}

TEST(ListCopy, CountWithNullItemsIsAnEmptyList) {
    for (const ListKind &k : kListKinds) {
        SCOPED_TRACE(k.name);
        MemLog log;
        // A count of 5 with no array behind it. The copy has to drop the count instead of carrying
        // it over, or later readers would index a NULL array.
        StringList broken = {5, nullptr};
        StringList copy;
        k.copy(&copy, &broken, MemLog::alloc());
        EXPECT_EQ(log.allocSizes(), std::vector<int>{0});
        EXPECT_EQ(copy.count, 0u);
        k.release(&copy, MemLog::release());
        k.release(&broken, MemLog::release());  // must not look at elements that do not exist
        EXPECT_EQ(broken.count, 0u);
        // The one NULL comes from the broken list; the copy's release handed over its zero-byte
        // block.
        EXPECT_EQ(log.nullReleases(), 1);
        EXPECT_EQ(log.liveCount(), 0u);
    }
}

TEST(ListCopy, FlatListsCopyTheirBytes) {
    // Word32List, PairList, ByteList and QuadList, whose elements hold no pointers, so arbitrary
    // bytes can be used as their contents.
    for (const ListKind &k : {kListKinds[1], kListKinds[2], kListKinds[3], kListKinds[4]}) {
        SCOPED_TRACE(k.name);
        const uint32_t count = 5;
        std::vector<unsigned char> data(count * k.elemSize);
        // Since 37 is odd, the values do not repeat within 256 bytes, and the largest array has 5
        // * 16 = 80. A shifted or misplaced byte therefore cannot match by chance.
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 37 + 1);
        StringList source = {count, reinterpret_cast<char **>(data.data())};
        StringList copy;
        MemLog log;
        k.copy(&copy, &source, MemLog::alloc());
        EXPECT_EQ(log.allocSizes(), std::vector<int>{static_cast<int>(count * k.elemSize)});
        ASSERT_EQ(copy.count, count);
        EXPECT_NE(copy.items, source.items);
        EXPECT_EQ(std::memcmp(copy.items, data.data(), data.size()), 0);
        k.release(&copy, MemLog::release());
        EXPECT_EQ(log.releases().size(), 1u);
        EXPECT_EQ(log.liveCount(), 0u);
    }
}

TEST(ListCopy, TaggedItemsOwnTheirThirdWordOnlyWithTagOne) {
    Arena arena;
    // The four items cover a tag-1 text, a number under tag 2, a tag-1 NULL and a negative number
    // under tag 0. The numbers are stored after the braces because the initialiser there sets the
    // text member.
    std::vector<TaggedItem> items(4);
    items[0] = {11, 1, {arena.text("first")}};
    items[1] = {12, 2, {nullptr}};
    items[1].data.value = 0x00401000;  // a number that looks like an address
    items[2] = {13, 1, {nullptr}};
    items[3] = {14, 0, {nullptr}};
    items[3].data.value = -5;
    TaggedItemList source = {4, items.data()};
    TaggedItemList copy;
    MemLog log;
    CopyTaggedItemList(&copy, &source, MemLog::alloc());
    // 48 is four items of 12 bytes, and 6 is "first" with its terminator. The NULL text and the
    // two numbers cost nothing.
    EXPECT_EQ(log.allocSizes(), (std::vector<int>{48, 6}));
    ASSERT_EQ(copy.count, 4u);
    EXPECT_STREQ(copy.items[0].data.text, "first");
    EXPECT_NE(copy.items[0].data.text, items[0].data.text);
    EXPECT_EQ(copy.items[1].data.value, 0x00401000);
    EXPECT_EQ(copy.items[2].data.text, nullptr);
    EXPECT_EQ(copy.items[3].data.value, -5);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(copy.items[i].word, items[i].word);
        EXPECT_EQ(copy.items[i].tag, items[i].tag);
    }
    ReleaseTaggedItemList(&copy, MemLog::release());
    EXPECT_EQ(log.releases().size(), 2u) << "the tag-1 text and the array";
    EXPECT_EQ(log.liveCount(), 0u);
    EXPECT_EQ(log.badReleases(), 0);
}

TEST(ListCopy, QuadListCopiesAsFlatRecords) {
    std::vector<WordQuad> quads = {{{1, 2, 3, 4}}, {{-1, -2, -3, -4}}};
    QuadList source = {2, quads.data()}, copy;
    MemLog log;
    CopyQuadList(&copy, &source, MemLog::alloc());
    // One block for two records of 16 bytes. Checking the last word of the last record then shows
    // that the copy runs to the end of the array.
    EXPECT_EQ(log.allocSizes(), std::vector<int>{32});
    ASSERT_EQ(copy.count, 2u);
    EXPECT_EQ(copy.items[1].word[3], -4);
    ReleaseQuadList(&copy, MemLog::release());
    EXPECT_EQ(log.liveCount(), 0u);
}

TEST(ListCopy, LabelRecordsCarryTheirPaddingBytewise) {
    Arena arena;
    const TypedVal source = sampleValue(18, arena);
    TypedVal copy;
    MemLog log;
    CopyTypedVal(&copy, &source, MemLog::alloc());
    for (uint32_t i = 0; i < 2; ++i) {
        const unsigned char *s = reinterpret_cast<const unsigned char *>(&source.value.labelRecs.items[i]);
        const unsigned char *c = reinterpret_cast<const unsigned char *>(&copy.value.labelRecs.items[i]);
        // Text takes 4 bytes and the string list 8, so the 16-bit value starts at offset 12. The
        // four bytes compared are that value and the two 0xCC bytes behind it, which sameValue
        // ignores.
        EXPECT_EQ(std::memcmp(s + 12, c + 12, 4), 0);
    }
    ReleaseTypedVal(&copy, MemLog::release());
}

TEST(PropValCopy, NameIsOwnedOnlyForNumberZero) {
    Arena arena;
    MemLog log;
    PropVal named = {0, arena.text("Title"), sampleValue(3, arena)};
    PropVal copy;
    CopyPropVal(&copy, &named, MemLog::alloc());
    // The sizes are those of "Title" and "hello", five characters each plus the terminator.
    EXPECT_EQ(log.allocSizes(), (std::vector<int>{6, 6}));
    EXPECT_STREQ(copy.name, "Title");
    EXPECT_NE(copy.name, named.name);
    ReleasePropVal(&copy, MemLog::release());
    EXPECT_EQ(copy.name, nullptr);
    EXPECT_EQ(copy.num, 0);
    EXPECT_EQ(log.liveCount(), 0u);

    // With a non-zero number whatever name holds is carried as it is and never released.
    log.clearCalls();
    // The name is an address that cannot be read, so any attempt to follow it would show at once.
    // The copy can be reused here because the release above left it owning nothing.
    PropVal numbered = {7, reinterpret_cast<char *>(0x00000004), sampleValue(1, arena)};
    CopyPropVal(&copy, &numbered, MemLog::alloc());
    EXPECT_TRUE(log.allocSizes().empty());
    EXPECT_EQ(copy.name, numbered.name);
    ReleasePropVal(&copy, MemLog::release());
    EXPECT_EQ(copy.name, numbered.name);
    EXPECT_EQ(copy.num, 7);
    EXPECT_TRUE(log.releases().empty());
}

// Mixes number 0 with and without a name, non-zero numbers, and values with nested, single and no
// blocks. Entries with a non-zero number have NULL names, which ownedPointers relies on to count
// owned blocks correctly.
PropVals samplePropVals(Arena &arena) {
    std::vector<PropVal> entries;
    entries.push_back({0, arena.text("n0"), sampleValue(6, arena)});
    entries.push_back({4, nullptr, sampleValue(17, arena)});
    entries.push_back({5, nullptr, sampleValue(19, arena)});
    entries.push_back({0, nullptr, sampleValue(3, arena)});
    entries.push_back({9, nullptr, sampleValue(11, arena)});
    entries.push_back({10, nullptr, sampleValue(18, arena)});
    PropVals l;
    l.count = static_cast<uint32_t>(entries.size());
    l.items = arena.array(entries);
    return l;
}

TEST(PropValsCopy, CopiesEveryEntryInOrderAndReleasesEverything) {
    Arena arena;
    const PropVals source = samplePropVals(arena);
    MemLog log;
    PropVals copy;
    CopyPropVals(&copy, &source, MemLog::alloc());
    ASSERT_FALSE(log.allocSizes().empty());
    EXPECT_EQ(log.allocSizes()[0], 6 * 28);
    EXPECT_EQ(log.allocSizes()[1], 3) << "entries are copied from index 0 upwards, the name first";
    EXPECT_EQ(log.allocSizes()[2], 12) << "then the value's string array";
    ASSERT_EQ(copy.count, source.count);
    for (uint32_t i = 0; i < copy.count; ++i) {
        EXPECT_EQ(copy.items[i].num, source.items[i].num);
        EXPECT_TRUE(sameText(source.items[i].name, copy.items[i].name, Texts::Exact));
        EXPECT_TRUE(sameValue(source.items[i].value, copy.items[i].value, Texts::Exact)) << i;
    }
    EXPECT_TRUE(disjoint(ownedOf(copy), ownedOf(source)));
    // Equal numbers mean that each live block can still be reached from the copy.
    EXPECT_EQ(ownedOf(copy).size(), log.liveCount());

    std::vector<const void *> order;  // entries from index 0 upwards, each name before its value
    for (uint32_t i = 0; i < copy.count; ++i) {
        if (copy.items[i].name) order.push_back(copy.items[i].name);
        for (const void *p : releaseOrderOf(copy.items[i].value)) order.push_back(p);
    }
    order.push_back(copy.items);
    log.clearCalls();
    ReleasePropVals(&copy, MemLog::release());
    // NULLs are not filtered out here. The sequence still matches because the empty lists inside
    // the values own zero-byte blocks, so the first release has no NULL to hand over.
    EXPECT_EQ(std::vector<const void *>(log.releases().begin(), log.releases().end()), order);
    EXPECT_EQ(log.liveCount(), 0u);
    EXPECT_EQ(log.badReleases(), 0);
    EXPECT_EQ(copy.count, 0u);
    EXPECT_EQ(copy.items, nullptr);
    const size_t releases = log.releases().size();
    ReleasePropVals(&copy, MemLog::release());
    EXPECT_EQ(log.releases().size(), releases + 1) << "a second release hands over only the NULL array";
    EXPECT_EQ(log.badReleases(), 0);
}

// Whichever allocation fails, nothing is written through NULL and the copy releases cleanly.
TEST(FailedAllocation, EveryPrefixOfAllocationsLeavesAReleasableCopy) {
    Arena arena;
    const PropVals source = samplePropVals(arena);
    size_t total;
    {
        // A run without failures counts the allocations. The log sits in its own block so that it
        // is gone before the loop creates the next one; MemLog::alloc() is called without naming a
        // log.
        MemLog probe;
        PropVals copy;
        CopyPropVals(&copy, &source, MemLog::alloc());
        total = probe.allocSizes().size();
        ReleasePropVals(&copy, MemLog::release());
    }
    ASSERT_EQ(total, 19u);  // the array, one name, and 3 + 7 + 1 + 1 + 5 for the values
    // Mode 0 fails a single allocation and lets later ones succeed; mode 1 fails that one and
    // those after it. Counting starts at 0, so k equal to total lies past the last call and both
    // modes end with a complete copy.
    for (int mode = 0; mode < 2; ++mode) {
        for (size_t k = 0; k <= total; ++k) {
            SCOPED_TRACE((mode ? "from " : "only ") + std::to_string(k));
            MemLog log;
            mode ? log.failFrom(static_cast<int>(k)) : log.failAt(static_cast<int>(k));
            PropVals copy;
            // The fill turns any field the copy forgets to set into a bogus non-NULL pointer,
            // which the liveness check below then reports.
            std::memset(&copy, 0xEE, sizeof copy);
            CopyPropVals(&copy, &source, MemLog::alloc());
            if (k == 0) {
                EXPECT_EQ(copy.count, 0u);
                EXPECT_EQ(copy.items, nullptr);
            } else {
                // Once the entry array exists, a later failure leaves a part missing but keeps the
                // entry count, so the release still visits each entry.
                EXPECT_EQ(copy.count, source.count);
            }
            // Everything the copy holds was allocated by this copy: no source pointer leaked in.
            for (const void *p : ownedOf(copy)) EXPECT_TRUE(log.isLive(p)) << p;
            // Together with the liveness check this rules out lost blocks: what was allocated
            // before or after the failure is still reachable.
            EXPECT_EQ(ownedOf(copy).size(), log.liveCount());
            ReleasePropVals(&copy, MemLog::release());
            EXPECT_EQ(log.liveCount(), 0u);
            EXPECT_EQ(log.badReleases(), 0);
        }
    }
}

TEST(FailedAllocation, ListsWithoutTheirArrayAreEmpty) {
    for (int32_t code : {5, 6, 7, 8, 12, 13, 14, 15, 17, 18}) {
        SCOPED_TRACE(code);
        Arena arena;
        const TypedVal source = sampleValue(code, arena);
        MemLog log;
        // The first allocation of a list is its array. The failed request is itself logged, which
        // is why one size is expected below and not zero.
        log.failAt(0);
        TypedVal copy;
        CopyTypedVal(&copy, &source, MemLog::alloc());
        EXPECT_EQ(log.allocSizes().size(), 1u) << "no element is copied into a missing array";
        EXPECT_TRUE(isEmptied(copy, code));
        ReleaseTypedVal(&copy, MemLog::release());
        EXPECT_EQ(log.badReleases(), 0);
    }
    // A string and a block need a single allocation, so its failure leaves just a NULL pointer,
    // and the release hands nothing over.
    for (int32_t code : {3, 19}) {
        Arena arena;
        const TypedVal source = sampleValue(code, arena);
        MemLog log;
        log.failAt(0);
        TypedVal copy;
        CopyTypedVal(&copy, &source, MemLog::alloc());
        EXPECT_EQ(copy.value.text, nullptr) << code;
        ReleaseTypedVal(&copy, MemLog::release());
        EXPECT_TRUE(log.releases().empty());
    }
}

TEST(TypedValCopy, SourceAndDestinationMayBeOneRecord) {
    for (int32_t code : {3, 6, 17, 19}) {
        SCOPED_TRACE(code);
        Arena arena;
        const TypedVal original = sampleValue(code, arena);
        // The record starts with the pointers of original, which keeps them for the comparison.
        // Copying onto itself works only if each source pointer is read before its field is
        // overwritten.
        TypedVal v = original;
        MemLog log;
        CopyTypedVal(&v, &v, MemLog::alloc());
        EXPECT_TRUE(sameValue(original, v, Texts::Exact));
        EXPECT_TRUE(disjoint(ownedOf(v), ownedOf(original)));
        ReleaseTypedVal(&v, MemLog::release());
        EXPECT_EQ(log.liveCount(), 0u);
    }
}

}  // namespace
