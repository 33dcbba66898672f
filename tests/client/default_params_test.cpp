// The six default parameter lists and the bit test over a list's bit set.
#include "api/default_params.h"

#include "orvane/client.h"
#include "orvane/proxies.h"
#include "orvane/util.h"
#include "support/raise_catcher.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// What an entry should hold: code 1 with a value, code 3 with a text (null: a null string), code 10.
struct Expected {
    int32_t code;
    int32_t value;
    const char *text;
};
const Expected kZero = {1, 0, nullptr};
Expected value(int32_t v) { return {1, v, nullptr}; }
Expected text(const char *t) { return {3, 0, t}; }
const Expected kNullText = {3, 0, nullptr};
const Expected kQuad = {10, 0, nullptr};

// A list given as its order of property numbers, each code 1 and 0 unless listed among the exceptions.
struct Table {
    const char *name;
    PropVals (*build)(void);
    // Position counts as well as presence: the list is compared with this sequence from front to
    // back, so 33 must stand between 8 and 9 in table B.
    std::vector<int32_t> order;
    std::map<int32_t, Expected> exceptions;
};

// Writes an entry as number:code:value, so that whole lists compare as vectors of strings and a
// mismatch is readable. Number 7 with code 1 and 70 gives 7:1:70. A null text is written as null,
// because a std::string cannot be built from a null pointer.
std::string describe(const PropVal &p) {
    std::string s = std::to_string(p.num) + ":" + std::to_string(p.value.type) + ":";
    if (p.value.type == 3) return s + (p.value.value.text ? std::string("\"") + p.value.value.text + "\"" : "null");
    return s + std::to_string(p.value.value.word[0]);
}
// Must follow the same format as the overload for PropVal, character for character, since the two
// results are compared as strings.
std::string describe(int32_t num, const Expected &e) {
    std::string s = std::to_string(num) + ":" + std::to_string(e.code) + ":";
    if (e.code == 3) return s + (e.text ? std::string("\"") + e.text + "\"" : "null");
    return s + std::to_string(e.value);
}

// Every byte of the value area beyond what the type code uses is zero (all of a code-10 quad).
bool restIsZero(const PropVal &p) {
    // describe shows no more than the bytes counted here, so anything left over behind them would
    // pass unnoticed without this check. Code 10 counts none as used, which makes the loop cover
    // its whole value.
    const size_t used = p.value.type == 10 ? 0 : p.value.type == 3 ? sizeof(char *) : sizeof(int32_t);
    const unsigned char *raw = p.value.value.raw;
    for (size_t i = used; i < sizeof p.value.value.raw; ++i)
        if (raw[i]) return false;
    return true;
}

TEST(DefaultParamsTest, EachBuilderReturnsItsTable) {
    // A number missing from the second list of a row is expected as code 1 with 0. In table C, 13
    // gives 13:1:438 and 2 gives 2:1:0.
    const Table tables[] = {
        {"A", &Q_ApiDefaultParamsA, {1005, 1000, 1001, 1002, 1003, 1004, 1006, 1007},
         {{1005, value(1)}, {1000, value(6137)}, {1001, text("!,.:;?")}, {1002, text("!%),.:;?]}")},
          {1003, text("$([{")}, {1004, text(".")}, {1006, text("resultfile.dct")}, {1007, value(1)}}},
        {"B", &Q_ApiDefaultParamsB,
         {1, 5, 7, 8, 33, 9, 10, 11, 13, 2, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 28,
          24, 25, 32, 26, 27, 29, 6, 30, 42, 4, 3, 12, 31, 36, 35, 34, 37, 38, 39, 40, 41},
         {{5, value(1)}, {16, value(12)}, {17, value(5)}, {21, value(5)}, {26, value(1)}, {35, value(12)},
          {36, value(12)}, {31, kNullText}, {34, kNullText}, {38, kNullText}, {39, kNullText}}},
        {"C", &Q_ApiDefaultParamsC, {1, 4, 5, 6, 7, 8, 10, 9, 11, 13, 2, 12, 3, 14, 16, 18, 17, 20, 19, 21},
         {{4, value(1)}, {5, value(2)}, {6, value(2)}, {11, value(1)}, {13, value(438)}, {16, kNullText},
          {18, kNullText}}},
        {"D", &Q_ApiDefaultParamsD,
         {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 33, 17, 13, 15, 14, 16, 18, 32, 19,
          20, 21, 22, 23, 24, 25, 26, 27, 29, 30, 28, 31, 34, 3, 35, 36},
         {{4, value(5)}, {13, value(1)}, {14, value(1)}, {18, value(1)}, {32, value(1)}, {19, value(1)},
          {22, value(1)}, {23, value(1)}, {24, value(1)}, {26, value(1)}, {28, value(1)}, {31, value(1)},
          {15, value(72)}, {16, value(12)}, {21, value(10)}, {6, kNullText}, {20, kNullText}, {25, kNullText},
          {29, kNullText}, {34, kNullText}, {35, kNullText}}},
        {"E", &Q_ApiDefaultParamsE, {1, 2, 3, 4, 6, 5, 7, 8, 9, 10, 11, 13, 15, 12, 14, 16},
         {{4, value(1)}, {6, kQuad}, {5, value(8)}, {11, value(1)}, {13, value(438)}, {15, value(72)},
          {12, value(1)}, {14, kNullText}, {16, kNullText}}},
        {"F", &Q_ApiDefaultParamsF, {1, 2, 3, 6, 4, 5, 7, 8, 9, 10, 11},
         {{1, value(1)}, {3, value(1)}, {6, value(1)}, {5, value(1)}, {7, value(1)}, {8, value(1)},
          {9, value(1)}, {10, value(1)}, {11, value(1)}}},
    };
    // Counts in the order A to F, held apart from the tables: a number dropped from one of the
    // typed sequences stops the test here, before its builder runs.
    const size_t sizes[] = {8, 42, 20, 36, 16, 11};
    for (size_t t = 0; t < 6; ++t) {
        const Table &table = tables[t];
        ASSERT_EQ(table.order.size(), sizes[t]) << table.name;
        std::vector<std::string> expected, got;
        for (int32_t num : table.order) {
            const auto e = table.exceptions.find(num);
            expected.push_back(describe(num, e == table.exceptions.end() ? kZero : e->second));
        }
        PropVals list = table.build();
        for (uint32_t i = 0; i < list.count; ++i) {
            got.push_back(describe(list.items[i]));
            EXPECT_EQ(list.items[i].name, nullptr) << table.name;
            EXPECT_TRUE(restIsZero(list.items[i])) << table.name << " " << describe(list.items[i]);
        }
        EXPECT_EQ(got, expected) << table.name;
        FreePropVals(&list);
        EXPECT_EQ(list.count, 0u);
        EXPECT_EQ(list.items, nullptr);
    }
}

// Counts the blocks in use on the C runtime's heap. A zeroed _HEAPINFO starts the walk at the
// first entry, and a result other than _HEAPOK ends it. The number includes blocks that have
// nothing to do with the lists, so the difference between two calls is what counts.
long heapBlocks() {
    _HEAPINFO info = {};
    long used = 0;
    while (_heapwalk(&info) == _HEAPOK)
        if (info._useflag == _USEDENTRY) ++used;
    return used;
}

TEST(DefaultParamsTest, ListAOwnsItsFiveTexts) {
    const long before = heapBlocks();
    PropVals list = Q_ApiDefaultParamsA();
    // The three code-1 entries keep their values inside the array and add no block: 1 + 5 = 6.
    EXPECT_EQ(heapBlocks() - before, 6) << "the array and five texts";
    // Each list has copies of its own.
    PropVals again = Q_ApiDefaultParamsA();
    // Item 2 is number 1001, the first text in list A. Were the pointer shared, freeing both lists
    // would release the same block twice.
    EXPECT_NE(list.items[2].value.value.text, again.items[2].value.value.text);
    FreePropVals(&again);
    FreePropVals(&list);
    EXPECT_EQ(heapBlocks(), before);
}

std::vector<std::string> printed;
int Q_API recordPrint(const char *text) {
    printed.push_back(text);
    return 0;
}

TEST(DefaultParamsTest, AMiscountedTableIsReportedAndRaisesOnce) {
    using ovdefaults::BuildDefaults;
    using ovdefaults::DefaultEntry;
    static const DefaultEntry entries[] = {{7, 1, 70, nullptr}, {8, 3, 0, "eight"}, {9, 1, 90, nullptr}};
    static const struct {
        const char *name;
        // filled is the number of rows to copy and allocated the number of entries the list is to
        // have. The smaller one limits the copying: 3 and 2 give two entries, 2 and 3 give two
        // entries and one filler. An allocated of -1 gives an empty list.
        int filled, allocated;
        // Decides whether a mismatch is reported and also what the filler holds: 0:1:0 when
        // checked, 0:0:0 when not.
        bool checked;
        uint32_t count;
        int raised;
        std::vector<std::string> entries;
    } cases[] = {
        {"agrees", 3, 3, true, 3, 0, {"7:1:70", "8:3:\"eight\"", "9:1:90"}},
        {"fewer filled: the rest code 1, 0", 2, 3, true, 3, 1, {"7:1:70", "8:3:\"eight\"", "0:1:0"}},
        {"more filled: only the allocated ones", 3, 2, true, 2, 1, {"7:1:70", "8:3:\"eight\""}},
        {"unchecked: no report", 2, 3, false, 3, 0, {"7:1:70", "8:3:\"eight\"", "0:0:0"}},
        {"no array: an empty list and no report", 3, -1, true, 0, 0, {}},
    };
    const QMessageHookFn saved = MessageHook;
    MessageHook = &recordPrint;
    for (const auto &c : cases) {
        printed.clear();
        RaiseCatcher catcher;
        PropVals list = BuildDefaults(entries, c.filled, c.allocated, c.checked);
        EXPECT_EQ(catcher.count(), c.raised) << c.name;
        EXPECT_EQ(printed, c.raised ? std::vector<std::string>{"Error: Default params list has an incorrect number of "
                                                                "items.\n"}
                                    : std::vector<std::string>{})
            << c.name;
        ASSERT_EQ(list.count, c.count) << c.name;
        std::vector<std::string> got;
        for (uint32_t i = 0; i < list.count; ++i) got.push_back(describe(list.items[i]));
        EXPECT_EQ(got, c.entries) << c.name;
        FreePropVals(&list);
    }
    MessageHook = saved;
}

// A list with a bit-set property (a Word32List) under `num`.
void setWords(PropVals *list, int num, std::vector<int32_t> words) {
    TypedVal v = {};
    v.type = 5;
    v.value.words.count = static_cast<uint32_t>(words.size());
    // words is gone once this function returns, while the lists are read later, so the tests
    // depend on SetProp storing an array of its own.
    v.value.words.items = words.data();
    SetProp(list, num, &v);
}

TEST(TestListBitTest, ReturnsTheMaskedWordOfTheBit) {
    PropVals two = {0, nullptr};
    setWords(&two, 3, {0x5, static_cast<int32_t>(0x80000001u)});
    PropVals both = {0, nullptr};
    setWords(&both, 1, {-1});
    setWords(&both, 3, {0x2});
    PropVals onlyOne = {0, nullptr};
    setWords(&onlyOne, 1, {0x8});
    PropVals neither = {0, nullptr};
    SetPropCode1(&neither, 2, 1);
    PropVals notAList = {0, nullptr};
    SetPropCode1(&notAList, 3, 5);  // read as a Word32List: 5 words, no array
    const PropVals noItems = {3, nullptr};

    static const struct {
        const char *name;
        const PropVals *list;
        int bit;
        int result;
        int32_t errno_after;  // starts at 99
    } cases[] = {
        {"bit 0", &two, 0, 1, 99},
        {"bit 1 clear", &two, 1, 0, 99},
        {"bit 2: the masked word, not 1", &two, 2, 4, 99},
        {"bit 32: the second word", &two, 32, 1, 99},
        {"bit 63: only the top bit, negative", &two, 63, static_cast<int>(0x80000000u), 99},
        {"bit 64: past the list", &two, 64, 0, -4},
        {"negative bit", &two, -1, 0, -4},
        {"property 3 before property 1", &both, 1, 2, 99},
        {"property 3 before property 1, clear", &both, 0, 0, 99},
        {"property 1 alone", &onlyOne, 3, 8, 99},
        {"neither property", &neither, 0, 0, -5},
        {"empty list", &neither, 0, 0, -5},
        {"a value with no array holds no bits", &notAList, 0, 0, -4},
        {"a value with no array holds no bits, bit 31", &notAList, 31, 0, -4},
        {"a list whose items are NULL holds neither property", &noItems, 0, 0, -5},
    };
    for (const auto &c : cases) {
        ApiErrno = 99;
        EXPECT_EQ(Q_ApiTestListBit(c.list, c.bit), c.result) << c.name;
        EXPECT_EQ(ApiErrno, c.errno_after) << c.name;
    }
    ApiErrno = 99;
    EXPECT_EQ(Q_ApiTestListBit(nullptr, 0), 0);
    EXPECT_EQ(ApiErrno, -5);
    FreePropVals(&two);
    FreePropVals(&both);
    FreePropVals(&onlyOne);
    FreePropVals(&neither);
    FreePropVals(&notAList);
}

}  // namespace
