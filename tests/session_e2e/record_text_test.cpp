// The short texts of the records the test server hands out, as its call lines write them: every output
// kind of the method table, lists with and without items.
#include "testserver/records.h"

#include "orvane/api.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace ovmethods;

TEST(RecordText, EveryOutputKindAsTheCallLinesWriteIt) {
    char text[] = "say \"hi\"\n";
    char *texts[] = {text, nullptr};
    const WordPair pair = {{1, -2}};
    const WordTriple triple = {{3, 4, 5}};
    const WordQuad quad = {{6, 7, 8, -9}};
    const Block24 block = {{10, 11, 12, 13, 14, 15}};
    TypedVal value = {};
    value.type = 17;
    PropVal prop = {};
    prop.num = -3;
    // A list record with items and one whose count has none: every list kind is a count and items.
    const StringList withItems = {3, texts};
    const StringList noItems = {5, nullptr};
    static const Param kLists[] = {kStringList,  kWord32List,    kPairList,     kByteList,
                                   kQuadList,    kTextRecList,   kLabelRecList, kGroupRecList,
                                   kTaggedItemList, kPropVals};

    const struct {
        Param kind;
        const void *record;
        const char *text;
    } cases[] = {
        {kString, &texts[0], "\"say \\\"hi\\\"\\x0A\""},
        {kString, &texts[1], "null"},
        {kWordPair, &pair, "WordPair{1,-2}"},
        {kWordTriple, &triple, "WordTriple{3,4,5}"},
        {kWordQuad, &quad, "WordQuad{6,7,8,-9}"},
        {kBlock24, &block, "Block24{10,11,12,13,14,15}"},
        {kTypedVal, &value, "TypedVal(17)"},
        {kPropVal, &prop, "PropVal(-3)"},
        {kValue, &pair, ""},
        {kStatus, &pair, ""},
    };
    for (const auto &c : cases) EXPECT_EQ(ovtest::DescribeRecord(c.kind, c.record), c.text) << c.text;
    for (Param kind : kLists) {
        const std::string name = RecordName(kind);
        EXPECT_EQ(ovtest::DescribeRecord(kind, &withItems), name + "[3]");
        EXPECT_EQ(ovtest::DescribeRecord(kind, &noItems), name + "[5, no items]");
    }
}

}  // namespace
