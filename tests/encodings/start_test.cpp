// State of the encodings before a client selects one.
#include "orvane/enc.h"
#include "orvane/util.h"

#include <gtest/gtest.h>

namespace {

TEST(EncStartTest, EverythingIsOneByteUntilInit) {
    EXPECT_EQ(EncCurrent, 0);
    EXPECT_EQ(EncIndexLast, 0);
    EXPECT_EQ(EncIndexShiftJIS, 0);
    EXPECT_EQ(EncIndexGB, 0);
    for (unsigned i : {0u, 1u, 4u, 5u, 0xFFFFFFFFu}) EXPECT_EQ(Q_EncName(i), nullptr) << i;
    EXPECT_EQ(Q_EncIndex("JISX0208.ShiftJIS"), 0);
    EXPECT_EQ(Q_EncIndex("BIG5"), 0);
    for (int r = 0; r < Q_ENC_COUNT; ++r) {
        EXPECT_EQ(EncRecords[r].name, nullptr);
        for (int b = 0; b < 256; ++b) {
            EXPECT_EQ(EncRecords[r].leadFlags[b], 0);
            EXPECT_EQ(EncRecords[r].trailFlags[b], 0);
        }
    }
    // Texts read as one-byte characters, whatever index is passed.
    const char sjis[] = "\x83\x5C\x41\x81\x40";
    for (int e = 0; e <= 4; ++e) {
        EXPECT_EQ(Q_EncCharCount(sjis, e), 5) << e;
        EXPECT_EQ(Q_EncFindChar(sjis, 0x5C, 0, e), sjis + 1) << e;
        EXPECT_EQ(Q_EncIsTrailAt(sjis, 1, e), 0) << e;
    }
    // The platform conversion treats the Roman set as current.
    char out[8];
    Q_EncToPlatform(out, "\x8A", -1);
    EXPECT_STREQ(out, "\xE4");

    // Init with an unknown name builds the records and keeps the Roman set.
    EXPECT_EQ(Q_EncInit("none of them"), 0);
    EXPECT_STREQ(Q_EncName(0), "OrvaneRoman");
    EXPECT_EQ(EncIndexLast, 4);
    EXPECT_EQ(Q_EncCharCount(sjis, 1), 3);
}

}  // namespace
