// Channels on real files and on a test stream: open modes, the buffer's modes and their switches with the
// file's bytes read back through the platform, seek and tell, the end flag, peek, copy, the value
// operations, temporary channels, NULL channels and a stream that stops taking bytes.
#include "api/mem_log.h"
#include "channels/channel_support.h"
#include "channels/test_stream.h"
#include "support/raise_catcher.h"

#include "orvane/paths.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Drives the Q_Chan calls from both ends: OpenChannel works on files in the temporary folder whose
// bytes are read back afterwards, and ChannelOn puts a channel on a TestStream whose logs show
// which calls got through. Much of it turns on one 512-byte buffer that holds either read-ahead or
// bytes waiting to be written, with `mode`, `position` and `fill` describing its state. Small
// writes reach the file only on a flush, a seek, a switch to reading, a full buffer or a close, so
// the tests do one of these before they compare the file. Tables of cases carry most of the
// checks, and each test that needs a file uses leaf names of its own.
TEST(ChannelTest, OpenModes) {
    static const struct {
        const char *mode;
        bool existing;
        bool opens;
        int access;
        const char *after;  // the file after open and close
        long tell;          // right after open
    } cases[] = {
        {"r", true, true, CHANNEL_MAY_READ, "0123456789", 0},
        {"r", false, false, 0, "<missing>", 0},
        {"rb", true, true, CHANNEL_MAY_READ, "0123456789", 0},
        {"r+", true, true, CHANNEL_MAY_READ | CHANNEL_MAY_WRITE, "0123456789", 0},
        {"r+", false, true, CHANNEL_MAY_READ | CHANNEL_MAY_WRITE, "", 0},
        {"w", true, true, CHANNEL_MAY_WRITE, "", 0},
        {"w", false, true, CHANNEL_MAY_WRITE, "", 0},
        {"wb+", true, true, CHANNEL_MAY_WRITE, "", 0},  // the '+' counts only right after the letter
        {"w+", true, true, CHANNEL_MAY_READ | CHANNEL_MAY_WRITE, "", 0},
        {"a", true, true, CHANNEL_MAY_READ | CHANNEL_MAY_WRITE, "0123456789", 10},
        {"ab", false, true, CHANNEL_MAY_READ | CHANNEL_MAY_WRITE, "", 0},
        {"x", true, false, 0, "0123456789", 0},
        {"x", false, false, 0, "<missing>", 0},
        {"", true, false, 0, "0123456789", 0},
        {"R", true, false, 0, "0123456789", 0},
    };
    for (const auto &c : cases) {
        // The holder deletes any leftover file first, so `existing` alone decides whether the open
        // finds one.
        TempFile f("chan_modes.bin");
        if (c.existing) WriteFileBytes(f.path, "0123456789");
        Channel *ch = OpenChannel(f.path, c.mode);
        ASSERT_EQ(ch != nullptr, c.opens) << c.mode << c.existing;
        if (ch) {
            EXPECT_EQ(ch->access, c.access) << c.mode;
            EXPECT_EQ(ch->mode, CHANNEL_IDLE);
            EXPECT_EQ(ch->swapBytes, 0);
            EXPECT_EQ(ch->atEnd, 0);
            EXPECT_STREQ(ch->pathText, f.path.c_str());
            EXPECT_EQ(ch->stream->AddRef(), 2u);  // the channel's one reference
            // Gives back the reference taken on the line before; with it outstanding, the close
            // below would not drop the last one and the stream would outlive its channel.
            EXPECT_EQ(ch->stream->Release(), 1u);
            EXPECT_EQ(Q_ChanTell(ch), c.tell) << c.mode;
            EXPECT_EQ(Q_ChanClose(ch), 0);
        }
        // Runs for refused opens too: "x" without a file must still give "<missing>", so a refusal
        // creates nothing, and "x" on an existing file must leave the ten digits, so it truncates
        // nothing either.
        EXPECT_EQ(ReadFileBytes(f.path), c.after) << c.mode << c.existing;
    }
    EXPECT_EQ(Q_ChanOpen(nullptr, "r"), nullptr);
    PathRecord *record = Q_PathFromText("x");
    EXPECT_EQ(Q_ChanOpen(record, nullptr), nullptr);
    // 300 characters is longer than MAX_PATH (260), and the open must answer with NULL even in a
    // mode that creates files.
    PathRecord *long_name = Q_PathFromText(std::string(300, 'n').c_str());
    EXPECT_EQ(Q_ChanOpen(long_name, "w"), nullptr);
    Q_PathFree(record);
    Q_PathFree(long_name);
}

// A channel must not lean on the record it was opened from: the record is freed before the first
// write, and the path must still be obtainable from the channel.
TEST(ChannelTest, TheRecordMayGoOnceTheChannelIsOpen) {
    TempFile f("chan_record.bin");
    PathRecord *record = Q_PathFromText(f.path.c_str());
    Channel *ch = Q_ChanOpen(record, "w");
    Q_PathFree(record);
    ASSERT_NE(ch, nullptr);
    EXPECT_EQ(Q_ChanWrite8("abc", 3, ch), 3);
    // The result is a new record that the caller frees; doing so leaves the channel able to close
    // normally and to write out its three buffered bytes.
    PathRecord *back = Q_PathFromChannel(ch);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->pathText, f.path.c_str());
    EXPECT_EQ(back->flags, 0);
    Q_PathFree(back);
    EXPECT_EQ(Q_ChanClose(ch), 0);
    EXPECT_EQ(ReadFileBytes(f.path), "abc");

    // Nor does a close release a record that the caller kept.
    PathRecord *kept = Q_PathFromText(f.path.c_str());
    Channel *reader = Q_ChanOpen(kept, "r");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(Q_ChanClose(reader), 0);
    // Has to be checked before the Q_PathFree below, which ends the life of both blocks.
    EXPECT_EQ(heapBlocksInUse({kept, kept->pathText}), 2u) << "the record and its text are still the caller's";
    Q_PathFree(kept);

    char folder[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, folder);
    // For a NULL channel the record names the current directory, with a backslash at its end.
    PathRecord *current = Q_PathFromChannel(nullptr);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(std::string(current->pathText), std::string(folder) + "\\");
    Q_PathFree(current);
}

// The result counts whole items, while the bytes of a partial last item are still delivered: size
// 4, count 3 asks for 12 bytes, gets 10 and returns 10 / 4 = 2. The end flag is set only by a read
// that falls short, so 1 x 10 takes the last byte and leaves it at 0, while 1 x 11 sets it. A size
// of 0 returns the count without reading, and a negative size returns 0.
TEST(ChannelTest, ReadsAtAndPastTheEnd) {
    TempFile f("chan_end.bin");
    WriteFileBytes(f.path, "0123456789");
    static const struct {
        int size, count;
        int result;
        const char *got;
        int atEnd;
    } cases[] = {
        {4, 3, 2, "0123456789", 1}, {1, 10, 10, "0123456789", 0}, {1, 11, 10, "0123456789", 1},
        {5, 2, 2, "0123456789", 0}, {3, 4, 3, "0123456789", 1}, {1, 0, 0, "", 0}, {0, 5, 5, "", 0},
        {-1, 5, 0, "", 0}, {600, 1, 0, "0123456789", 1},
    };
    for (const auto &c : cases) {
        // A new channel for each row, so that position and end flag start at 0 whatever the row
        // before did.
        Channel *ch = OpenChannel(f.path, "r");
        ASSERT_NE(ch, nullptr);
        // Zero-filled, so the bytes delivered can be compared as a C string, and a row that
        // delivers nothing compares equal to "".
        char buffer[700] = {};
        EXPECT_EQ(Q_ChanRead(buffer, c.size, c.count, ch), c.result) << c.size << "x" << c.count;
        EXPECT_EQ(std::string(buffer), c.got) << c.size << "x" << c.count;
        EXPECT_EQ(Q_ChanAtEnd(ch), c.atEnd) << c.size << "x" << c.count;
        if (c.atEnd) {
            EXPECT_EQ(Q_ChanRead8(buffer, 1, ch), 0);  // reads at the end keep the flag
            EXPECT_EQ(Q_ChanAtEnd(ch), 1);
            // A seek clears the flag; reading at the end again would not.
            EXPECT_EQ(Q_ChanSeek(ch, 0, 0), 0);
            EXPECT_EQ(Q_ChanAtEnd(ch), 0);
        }
        Q_ChanClose(ch);
    }
}

TEST(ChannelTest, TransfersOf512OrMoreBypassTheBuffer) {
    TestStream s;
    s.bytes = Pattern(2000);
    Channel *ch = ChannelOn(&s, CHANNEL_MAY_READ | CHANNEL_MAY_WRITE);
    std::string out(600, '\0');
    // 600 is at least 512, so the stream sees a single Read of exactly that count and the buffer
    // stays empty.
    EXPECT_EQ(Q_ChanRead(&out[0], 1, 600, ch), 600);
    EXPECT_EQ(out, s.bytes.substr(0, 600));
    EXPECT_EQ(s.reads, std::vector<ULONG>{600});
    EXPECT_EQ(ch->fill, 0);
    EXPECT_EQ(Q_ChanRead(&out[0], 1, 100, ch), 100);  // 512 into the buffer
    EXPECT_EQ(s.reads, (std::vector<ULONG>{600, 512}));
    EXPECT_EQ(out.substr(0, 100), s.bytes.substr(600, 100));
    // The stream itself stands at 600 + 512 = 1112; tell subtracts the 412 bytes that are buffered
    // but not yet read.
    EXPECT_EQ(Q_ChanTell(ch), 700);
    // The next 500: 412 from the buffer, then 88 from a new buffer load.
    EXPECT_EQ(Q_ChanRead(&out[0], 1, 500, ch), 500);
    EXPECT_EQ(out.substr(0, 500), s.bytes.substr(700, 500));
    EXPECT_EQ(s.reads, (std::vector<ULONG>{600, 512, 512}));

    // Writes: under 512 stay in the buffer; a full buffer goes out in one call, the rest of a large write
    // goes straight to the stream.
    TestStream w;
    Channel *wc = ChannelOn(&w, CHANNEL_MAY_WRITE);
    const std::string data = Pattern(3000, 7);
    EXPECT_EQ(Q_ChanWrite(data.data(), 1, 100, wc), 100);
    EXPECT_TRUE(w.writes.empty());
    EXPECT_EQ(Q_ChanSize(wc), 100u);  // counts them because it writes them out first
    EXPECT_EQ(w.writes, std::vector<ULONG>{100});
    w.statAnswer = E_FAIL;
    EXPECT_EQ(Q_ChanSize(wc), 0xFFFFFFFFul);  // not a size read from an unset record
    w.statAnswer = S_OK;
    EXPECT_EQ(Q_ChanWrite(data.data() + 100, 1, 1500, wc), 1500);  // the buffer is empty: straight
    EXPECT_EQ(w.writes, (std::vector<ULONG>{100, 1500}));
    EXPECT_EQ(Q_ChanWrite(data.data() + 1600, 1, 10, wc), 10);
    EXPECT_EQ(Q_ChanWrite(data.data() + 1610, 1, 990, wc), 990);  // fills the buffer, 488 stay
    EXPECT_EQ(w.writes, (std::vector<ULONG>{100, 1500, 512}));
    EXPECT_EQ(wc->position, 488);
    // 100 + 1500 + 512 = 2112 bytes are on the stream and 488 wait in the buffer; while writing,
    // tell adds the waiting bytes.
    EXPECT_EQ(Q_ChanTell(wc), 2600);
    EXPECT_EQ(Q_ChanClose(wc), 0);
    EXPECT_EQ(w.bytes, data.substr(0, 2600));
    EXPECT_EQ(Q_ChanClose(ch), 0);
    // A TestStream starts with one reference and ChannelOn hands it over without an AddRef, so the
    // Release in the close brings the count to 0. The object is on the stack and Release deletes
    // nothing, so it can still be inspected.
    EXPECT_EQ(s.refs, 0);
    EXPECT_EQ(w.refs, 0);
}

// After a buffered read the stream stands ahead of the channel's own position, and after a
// buffered write it stands behind. Each row changes direction or seeks in one of these states and
// compares the whole file, so a byte that lands at the stream's position instead of the channel's
// shows up.
TEST(ChannelTest, ModeSwitchesLeaveTheExpectedBytes) {
    TempFile f("chan_switch.bin");
    const std::string base = Pattern(2000);
    static const struct {
        const char *name;
        void (*steps)(Channel *);
        std::string (*expected)(const std::string &);
    } cases[] = {
        {"read, seek back, write",
         [](Channel *c) {
             char b[10];
             Q_ChanRead8(b, 10, c);
             // The channel goes from 10 to 5 while the stream stands at 512, so the write has to
             // move the stream back before its bytes go out; they replace bytes 5 and 6.
             Q_ChanSeek(c, -5, 1);  // inside the read-ahead
             Q_ChanWrite8("XY", 2, c);
         },
         [](const std::string &b) { return b.substr(0, 5) + "XY" + b.substr(7); }},
        {"read then write without a seek",
         [](Channel *c) {
             char b[10];
             Q_ChanRead8(b, 10, c);
             // Without a correction for the read-ahead these two bytes would land at 512 instead
             // of 10.
             Q_ChanWrite8("XY", 2, c);
         },
         [](const std::string &b) { return b.substr(0, 10) + "XY" + b.substr(12); }},
        {"peek then write",
         [](Channel *c) {
             Q_ChanPeek(c);
             // The peek loaded the buffer but consumed nothing, so P replaces byte 0 and Q byte 1.
             Q_ChanWrite8("P", 1, c);
             Q_ChanWrite8("Q", 1, c);
         },
         [](const std::string &b) { return "PQ" + b.substr(2); }},
        {"read to the end then write",
         [](Channel *c) {
             std::string all(2100, '\0');
             // Asks for 100 bytes more than the file has, so the end flag is set when the write
             // comes; the write must still go through and append at 2000.
             Q_ChanRead8(&all[0], 2100, c);
             Q_ChanWrite8("more", 4, c);
         },
         [](const std::string &b) { return b + "more"; }},
        {"write then read: flushed first",
         [](Channel *c) {
             Q_ChanWrite8("ABC", 3, c);
             char b[4] = {};
             // ABC has to be on the stream before this read, which then continues at offset 3 and
             // returns bytes 3 to 6. Written back at 0, they replace ABC and the byte after it.
             Q_ChanRead8(b, 4, c);
             Q_ChanSeek(c, 0, 0);
             Q_ChanWrite8(b, 4, c);  // the four bytes after ABC
         },
         [](const std::string &b) { return b.substr(3, 4) + b.substr(4); }},
        {"seek from the end and write",
         [](Channel *c) {
             Q_ChanSeek(c, -3, 2);
             // Starts at 1997 and writes four bytes, so the last one extends the file to 2001.
             Q_ChanWrite8("END!", 4, c);
         },
         [](const std::string &b) { return b.substr(0, 1997) + "END!"; }},
        {"seek past the buffer while reading",
         [](Channel *c) {
             char b[4];
             Q_ChanRead8(b, 4, c);
             // The target lies outside the 512 bytes read ahead, so moving inside the buffer is
             // not enough here.
             Q_ChanSeek(c, 1000, 1);  // to 1004
             Q_ChanWrite8("Q", 1, c);
         },
         [](const std::string &b) { return b.substr(0, 1004) + "Q" + b.substr(1005); }},
        {"writes across the buffer edge, then a seek flushes",
         [](Channel *c) {
             std::string x(700, 'x');
             Q_ChanWrite8(x.data(), 500, c);
             // 12 of these 200 bytes fill the buffer, which goes out; the other 188 wait until the
             // seek. Were they not flushed before the move, they would end up at offset 10 instead
             // of 512.
             Q_ChanWrite8(x.data(), 200, c);
             Q_ChanSeek(c, 10, 0);
             Q_ChanWrite8("ten", 3, c);
         },
         [](const std::string &b) { return std::string(10, 'x') + "ten" + std::string(687, 'x') + b.substr(700); }},
        {"append mode writes at the end",
         [](Channel *c) {
             // The channel is open as "r+" like the other rows, so it is this seek that puts the
             // write at the end.
             Q_ChanSeek(c, 0, 2);
             Q_ChanWrite8("tail", 4, c);
         },
         [](const std::string &b) { return b + "tail"; }},
    };
    for (const auto &c : cases) {
        // Restores the 2000 bytes that the row before changed; the file is truncated first, so a
        // longer result leaves no tail.
        WriteFileBytes(f.path, base);
        Channel *ch = OpenChannel(f.path, "r+");
        ASSERT_NE(ch, nullptr);
        c.steps(ch);
        // The close comes before the comparison because the last small write of a row is still in
        // the buffer.
        EXPECT_EQ(Q_ChanClose(ch), 0) << c.name;
        EXPECT_EQ(ReadFileBytes(f.path), c.expected(base)) << c.name;
    }
}

TEST(ChannelTest, TellSeekAndPeek) {
    TempFile f("chan_tell.bin");
    Channel *w = OpenChannel(f.path, "w+");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Q_ChanWrite8("abc", 3, w), 3);
    EXPECT_EQ(Q_ChanTell(w), 3);
    Q_ChanClose(w);

    WriteFileBytes(f.path, Pattern(100));
    Channel *r = OpenChannel(f.path, "r");
    unsigned char b = 0;
    EXPECT_EQ(Q_ChanRead8(&b, 1, r), 1);
    EXPECT_EQ(Q_ChanTell(r), 1);
    // Byte i of the pattern has the value i, so a value read also tells its offset. Two peeks and
    // the read after them all give 1: a peek does not advance.
    EXPECT_EQ(Q_ChanPeek(r), 1);
    EXPECT_EQ(Q_ChanPeek(r), 1);
    EXPECT_EQ(Q_ChanRead8(&b, 1, r), 1);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(Q_ChanTell(r), 2);

    static const struct {
        long offset;
        int origin;
        int result;
        long tell;
    } seeks[] = {
        {10, 0, 0, 10}, {5, 1, 0, 15}, {-15, 1, 0, 0}, {-1, 2, 0, 99}, {0, 2, 0, 100}, {200, 0, 0, 200},
        {50, 0, 0, 50}, {0, 7, -1, 50}, {-1, 0, -1, 50}, {-60, 1, -1, 50}, {-101, 2, -1, 50},
    };
    // The rows depend on their order, as each one starts where the last one left the channel. From
    // 10, +5 gives 15 and -15 gives 0; from the end of 100 bytes, -1 gives 99. Going to 200, past
    // the end, is allowed. The last five are refused for an unknown origin or a target below 0,
    // such as 50 - 60, and leave the channel at 50.
    for (const auto &s : seeks) {
        EXPECT_EQ(Q_ChanSeek(r, s.offset, s.origin), s.result) << s.offset << " " << s.origin;
        EXPECT_EQ(Q_ChanTell(r), s.tell) << s.offset << " " << s.origin;
    }
    EXPECT_EQ(Q_ChanPeek(r), 50);
    EXPECT_EQ(Q_ChanSeek(r, 0, 2), 0);
    // A peek at the end is a read that falls short: it returns -1 and sets the end flag.
    EXPECT_EQ(Q_ChanPeek(r), -1);
    EXPECT_EQ(Q_ChanAtEnd(r), 1);
    Q_ChanClose(r);

    // Peek's step back costs no stream call.
    TestStream s;
    s.bytes = "xyz";
    Channel *t = ChannelOn(&s, CHANNEL_MAY_READ);
    EXPECT_EQ(Q_ChanPeek(t), 'x');
    EXPECT_EQ(s.seeks, 0);
    // Taken after the first peek, which had to load the buffer; the second must be served from it
    // without another Read.
    const size_t reads = s.reads.size();
    EXPECT_EQ(Q_ChanPeek(t), 'x');
    EXPECT_EQ(s.reads.size(), reads);
    EXPECT_EQ(s.seeks, 0);
    // The stream refuses to seek or to tell.
    s.refuseSeek = true;
    EXPECT_EQ(Q_ChanSeek(t, 0, 0), -1);
    // Tell asks the stream for its position through Seek, so it fails along with it.
    EXPECT_EQ(Q_ChanTell(t), -1);
    EXPECT_EQ(Q_ChanPeek(t), 'x');  // the read-ahead is still there
    // The channel was set up for reading only. With write access granted, the refusal below comes
    // from the seek that cannot undo the read-ahead and not from the access check.
    t->access |= CHANNEL_MAY_WRITE;
    EXPECT_EQ(Q_ChanWrite8("w", 1, t), 0);  // it could not land at the channel's position
    Q_ChanClose(t);
}

// Covers seeks refused on a real file. With ten bytes in the file and the channel at 4, the
// targets are -1, 4 - 5, 4 - 11 and 10 - 11, all below 0, and the last row has an unknown origin.
TEST(ChannelTest, AFailedSeekKeepsThePositionAndTheReadAhead) {
    TempFile f("chan_seek_fails.bin");
    WriteFileBytes(f.path, Pattern(10));
    Channel *c = OpenChannel(f.path, "r+");
    ASSERT_NE(c, nullptr);
    char b[20];
    ASSERT_EQ(Q_ChanRead8(b, 4, c), 4);
    static const struct {
        long offset;
        int origin;
    } refused[] = {{-1, 0}, {-5, 1}, {-11, 1}, {-11, 2}, {0, 3}};
    for (const auto &r : refused) {
        c->atEnd = 1;  // as a short read leaves it
        EXPECT_EQ(Q_ChanSeek(c, r.offset, r.origin), -1) << r.offset << " " << r.origin;
        EXPECT_EQ(Q_ChanTell(c), 4) << r.offset << " " << r.origin;
        EXPECT_EQ(Q_ChanAtEnd(c), 0) << "cleared all the same";
        EXPECT_EQ(c->mode, CHANNEL_READING);
        // The buffer holds the whole ten-byte file, so the index into it equals the offset in the
        // file. Both fields must survive the refusal, or the peek below would return another byte.
        EXPECT_EQ(c->position, 4);
        EXPECT_EQ(c->fill, 10) << "the read-ahead stays";
        EXPECT_EQ(Q_ChanPeek(c), 4);
    }
    // Buffered writes go to the stream first, whatever the seek's outcome.
    ASSERT_EQ(Q_ChanSeek(c, 0, 2), 0);
    ASSERT_EQ(Q_ChanWrite8("xyz", 3, c), 3);
    EXPECT_EQ(ReadFileBytes(f.path), Pattern(10)) << "still in the buffer";
    // 13 - 14 is below 0, so the seek is refused, but only after the three waiting bytes were
    // written; the position stays at 10 + 3.
    EXPECT_EQ(Q_ChanSeek(c, -14, 1), -1);
    EXPECT_EQ(ReadFileBytes(f.path), Pattern(10) + "xyz");
    EXPECT_EQ(Q_ChanTell(c), 13);
    EXPECT_EQ(Q_ChanClose(c), 0);
}

// With `swapBytes` at 0 the values go out in the host's order, low byte first here, so 0x1234
// becomes 34 12; with 1 it becomes 12 34. The flag is looked at by each call, so it can change in
// the middle of a channel.
TEST(ChannelTest, ValuesWithAndWithoutTheByteSwap) {
    TempFile f("chan_values.bin");
    Channel *ch = OpenChannel(f.path, "w+");
    ASSERT_NE(ch, nullptr);
    const uint16_t v16[2] = {0x1234, 0xABCD};
    const uint32_t v32[1] = {0x01020304};
    EXPECT_EQ(Q_ChanWrite16(v16, 2, ch), 2);
    EXPECT_EQ(Q_ChanWrite32(v32, 1, ch), 1);
    ch->swapBytes = 1;
    EXPECT_EQ(Q_ChanWrite16(v16, 2, ch), 2);
    EXPECT_EQ(Q_ChanWrite32(v32, 1, ch), 1);
    EXPECT_EQ(v16[0], 0x1234);  // the caller's values are not changed
    EXPECT_EQ(v32[0], 0x01020304u);
    // A zero or negative count writes nothing and returns 0; the comparison with exactly 16 bytes
    // below confirms it.
    EXPECT_EQ(Q_ChanWrite16(v16, 0, ch), 0);
    EXPECT_EQ(Q_ChanWrite32(v32, -1, ch), 0);
    Q_ChanFlush(ch);
    EXPECT_EQ(ReadFileBytes(f.path), std::string("\x34\x12\xCD\xAB\x04\x03\x02\x01"
                                                 "\x12\x34\xAB\xCD\x01\x02\x03\x04", 16));

    Q_ChanSeek(ch, 0, 0);
    uint16_t r16[2];
    uint32_t r32;
    // The flag is still 1 while this half was written without it, so the bytes 34 12 come back as
    // 0x3412.
    EXPECT_EQ(Q_ChanRead16(r16, 2, ch), 2);  // swapped on the way in
    EXPECT_EQ(r16[0], 0x3412);
    EXPECT_EQ(r16[1], 0xCDAB);
    EXPECT_EQ(Q_ChanRead32(&r32, 1, ch), 1);
    EXPECT_EQ(r32, 0x04030201u);
    ch->swapBytes = 0;
    // The reverse case: this half was written swapped and is read unswapped, which gives the same
    // 0x3412.
    EXPECT_EQ(Q_ChanRead16(r16, 2, ch), 2);
    EXPECT_EQ(r16[0], 0x3412);
    EXPECT_EQ(Q_ChanRead32(&r32, 2, ch), 1);  // only one value left
    EXPECT_EQ(r32, 0x04030201u);
    EXPECT_EQ(Q_ChanAtEnd(ch), 1);
    Q_ChanClose(ch);

    // Batches: more values than one 1024-byte scratch holds.
    TestStream s;
    Channel *t = ChannelOn(&s, CHANNEL_MAY_WRITE);
    t->swapBytes = 1;
    std::vector<uint32_t> many(600);
    // For i up to 255 the four bytes are equal and a swap would not show. From 256 on the product
    // wraps in 32 bits and they differ: 256 gives 0x01010100.
    for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<uint32_t>(i * 0x01010101u);
    EXPECT_EQ(Q_ChanWrite32(many.data(), 600, t), 600);
    Q_ChanClose(t);
    // Stops the test on a short result, since the loop below indexes up to byte 2399.
    ASSERT_EQ(s.bytes.size(), 2400u);
    for (size_t i = 0; i < many.size(); ++i) {
        // Puts the value together high byte first, independent of the host's order. The cast to
        // uint8_t comes first because a negative char would otherwise be sign-extended and spoil
        // the upper bits.
        uint32_t be = (uint32_t(uint8_t(s.bytes[4 * i])) << 24) | (uint32_t(uint8_t(s.bytes[4 * i + 1])) << 16) |
                      (uint32_t(uint8_t(s.bytes[4 * i + 2])) << 8) | uint8_t(s.bytes[4 * i + 3]);
        ASSERT_EQ(be, many[i]) << i;
    }

    // Starts at neither 0 nor 1, so the checks show that the answer is stored as well as returned.
    int flag = -1;
    EXPECT_EQ(Q_HostIsBigEndian(&flag), 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(Q_HostIsLittleEndian(&flag), 1);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(Q_HostIsLittleEndian(nullptr), 1);
}

// A copy must respect the state of both buffers: it starts at the source channel's own position
// and lands at the destination's, wherever the two streams happen to stand.
TEST(ChannelTest, CopyTheRestOfTheSource) {
    TempFile a("chan_copy_a.bin"), b("chan_copy_b.bin");
    const std::string data = Pattern(5000);
    WriteFileBytes(a.path, data);
    Channel *src = OpenChannel(a.path, "r");
    Channel *dst = OpenChannel(b.path, "w");
    char head[10];
    Q_ChanRead8(head, 10, src);  // 502 unread bytes wait in the buffer
    Q_ChanWrite8("HDR", 3, dst);
    EXPECT_EQ(Q_ChanCopy(src, dst), 0);
    EXPECT_EQ(Q_ChanClose(dst), 0);
    // HDR was still buffered when the copy began, so it had to go out first to stay in front. The
    // copied part starts at 10, not at 512 where the source's stream stood.
    EXPECT_EQ(ReadFileBytes(b.path), "HDR" + data.substr(10));
    EXPECT_EQ(Q_ChanCopy(src, src), 1);  // the source has no write access
    Q_ChanClose(src);

    // A source that has been written to: the copy starts after its writes.
    WriteFileBytes(a.path, data);
    src = OpenChannel(a.path, "r+");
    dst = OpenChannel(b.path, "w");
    // Still in the source's buffer when the copy starts; it must be written to the source, and the
    // copy then begins at offset 3.
    Q_ChanWrite8("new", 3, src);
    EXPECT_EQ(Q_ChanCopy(src, dst), 0);
    Q_ChanClose(dst);
    Q_ChanClose(src);
    EXPECT_EQ(ReadFileBytes(b.path), data.substr(3));
    EXPECT_EQ(ReadFileBytes(a.path), "new" + data.substr(3));

    // A destination that has been read from: the copy lands at its position.
    WriteFileBytes(a.path, "source");
    WriteFileBytes(b.path, data);
    src = OpenChannel(a.path, "r");
    dst = OpenChannel(b.path, "r+");
    // Leaves the destination at 4 with its stream at 512; the six bytes of "source" have to
    // replace bytes 4 to 9, which puts tell at 10.
    Q_ChanRead8(head, 4, dst);
    EXPECT_EQ(Q_ChanCopy(src, dst), 0);
    EXPECT_EQ(Q_ChanTell(dst), 10);
    Q_ChanClose(dst);
    Q_ChanClose(src);
    EXPECT_EQ(ReadFileBytes(b.path), data.substr(0, 4) + "source" + data.substr(10));

    // A stream without CopyTo is copied by hand; one that fails otherwise gives 1.
    TestStream in, out;
    in.bytes = Pattern(3000);
    Channel *tin = ChannelOn(&in, CHANNEL_MAY_READ);
    Channel *tout = ChannelOn(&out, CHANNEL_MAY_WRITE);
    // TestStream answers CopyTo with E_NOTIMPL by default, the one failure that leads to a copy by
    // reads and writes.
    EXPECT_EQ(Q_ChanCopy(tin, tout), 0);
    EXPECT_EQ(out.bytes, in.bytes);
    in.copyToAnswer = E_FAIL;
    EXPECT_EQ(Q_ChanCopy(tin, tout), 1);
    in.copyToAnswer = E_NOTIMPL;
    // Rewinds the stream directly, since the first copy left it at its end and there would be
    // nothing to copy. With 3000 bytes to move and room for 100, the destination's Write fails.
    in.position = 0;
    out.writeRoom = 100;
    EXPECT_EQ(Q_ChanCopy(tin, tout), 1);  // the destination fills up
    Q_ChanClose(tin);
    Q_ChanClose(tout);
}

TEST(ChannelTest, TemporaryChannelsAreGoneAfterClose) {
    Channel *t = Q_ChanOpenTemp();
    ASSERT_NE(t, nullptr);
    // Copied because the channel's text does not outlive the close, and the name is needed
    // afterwards to look for the file.
    std::string name = t->pathText;
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    EXPECT_EQ(name.compare(0, std::strlen(folder), folder), 0) << name;
    EXPECT_EQ(name.compare(std::strlen(folder), 3, "OVT"), 0) << name;
    EXPECT_EQ(t->access, CHANNEL_MAY_READ | CHANNEL_MAY_WRITE);
    EXPECT_TRUE(FileExists(name));
    Q_ChanWrite8("temp", 4, t);
    Q_ChanSeek(t, 0, 0);
    char back[5] = {};
    EXPECT_EQ(Q_ChanRead8(back, 4, t), 4);
    EXPECT_STREQ(back, "temp");
    // Closes and deletes the file; a plain Q_ChanClose is not what removes it.
    EXPECT_EQ(Q_ChanCloseTemp(t), 0);
    EXPECT_FALSE(FileExists(name));

    Channel *u = Q_ChanOpenTemp();
    ASSERT_NE(u, nullptr);
    name = u->pathText;
    // The same close, but taking the address of the channel pointer.
    EXPECT_EQ(Q_ChanCloseTempAt(&u), 0);
    EXPECT_FALSE(FileExists(name));
    EXPECT_EQ(Q_ChanCloseTemp(nullptr), -1);
}

// Some calls on a NULL channel raise a report and return their failure value, while others, such
// as read, write, flush and peek, just return. For the two calls that take an address, a NULL
// address is reported but a NULL channel at a valid address is not.
TEST(ChannelTest, NullChannelsAreReported) {
    RaiseCatcher catcher;
    // The rows get the address of this pointer, so that one signature fits both the calls that
    // take a channel and those that take the address of one.
    Channel *none = nullptr;
    static const struct {
        const char *name;
        long (*call)(Channel **);
        long result;
        int reports;
    } cases[] = {
        {"seek", [](Channel **c) -> long { return Q_ChanSeek(*c, 0, 0); }, -1, 1},
        {"tell", [](Channel **c) -> long { return Q_ChanTell(*c); }, -1, 1},
        {"at end", [](Channel **c) -> long { return Q_ChanAtEnd(*c); }, -1, 1},
        {"size", [](Channel **c) -> long { return static_cast<long>(Q_ChanSize(*c)); }, -1, 1},
        {"copy from", [](Channel **c) -> long { return Q_ChanCopy(*c, *c); }, 1, 1},
        {"close at NULL", [](Channel **) -> long { return Q_ChanCloseAt(nullptr); }, -1, 1},
        {"close temp at NULL", [](Channel **) -> long { return Q_ChanCloseTempAt(nullptr); }, -1, 1},
        {"close at a NULL channel", [](Channel **c) -> long { return Q_ChanCloseAt(c); }, -1, 0},
        {"close temp at a NULL channel", [](Channel **c) -> long { return Q_ChanCloseTempAt(c); }, -1, 0},
        {"close", [](Channel **c) -> long { return Q_ChanClose(*c); }, -1, 0},
        {"read", [](Channel **c) -> long { char b[4]; return Q_ChanRead(b, 1, 4, *c); }, 0, 0},
        {"write", [](Channel **c) -> long { return Q_ChanWrite("ab", 1, 2, *c); }, 0, 0},
        {"flush", [](Channel **c) -> long { return Q_ChanFlush(*c); }, 0, 0},
        {"peek", [](Channel **c) -> long { return Q_ChanPeek(*c); }, -1, 0},
        {"read16", [](Channel **c) -> long { uint16_t v; return Q_ChanRead16(&v, 1, *c); }, 0, 0},
        {"write32", [](Channel **c) -> long { uint32_t v = 1; return Q_ChanWrite32(&v, 1, *c); }, 0, 0},
    };
    for (const auto &c : cases) {
        // Clears the count, so that each row sees only its own reports.
        catcher.reset();
        // The size row expects -1 because long has 32 bits on Windows, where 0xFFFFFFFF converts
        // to it.
        EXPECT_EQ(c.call(&none), c.result) << c.name;
        EXPECT_EQ(catcher.count(), c.reports) << c.name;
    }
}

TEST(ChannelTest, AStreamThatStopsTakingBytesNeverLosesThem) {
    TestStream s;
    s.writeRoom = 700;  // the disk is full after 700 bytes
    Channel *ch = ChannelOn(&s, CHANNEL_MAY_READ | CHANNEL_MAY_WRITE);
    const std::string data = Pattern(1400);
    EXPECT_EQ(Q_ChanWrite8(data.data(), 400, ch), 400);        // buffered
    EXPECT_EQ(Q_ChanWrite8(data.data() + 400, 400, ch), 400);  // 512 go out, 288 wait
    EXPECT_EQ(s.bytes, data.substr(0, 512));
    // The next write fills the buffer; the stream takes only 188 of those 512: the write fails and the
    // 324 bytes it did not take stay buffered, 224 of them from this write.
    EXPECT_EQ(Q_ChanWrite8(data.data() + 800, 400, ch), 0);
    EXPECT_EQ(s.bytes, data.substr(0, 700));
    EXPECT_EQ(ch->position, 324);
    // 700 on the stream plus 324 waiting. The failed write returned 0 although it had taken 224
    // bytes, so the position, 800 + 224, is what tells a caller where to go on.
    EXPECT_EQ(Q_ChanTell(ch), 1024);
    // Whatever would have to write them first fails and keeps them.
    char b[4];
    EXPECT_EQ(Q_ChanFlush(ch), 1);
    EXPECT_EQ(Q_ChanSeek(ch, 0, 0), -1);
    EXPECT_EQ(Q_ChanRead8(b, 4, ch), 0);
    // The failed read must not switch the mode: a load of read-ahead would overwrite the 324
    // waiting bytes.
    EXPECT_EQ(ch->mode, CHANNEL_WRITING);
    TestStream other;
    Channel *to = ChannelOn(&other, CHANNEL_MAY_READ | CHANNEL_MAY_WRITE);
    EXPECT_EQ(Q_ChanCopy(ch, to), 1);
    // The blocked channel fails as a destination just as it does as a source, because its waiting
    // bytes come first in either role.
    EXPECT_EQ(Q_ChanCopy(to, ch), 1);
    EXPECT_EQ(s.bytes, data.substr(0, 700));
    // Room again: the kept bytes go out in order, and the rest follows.
    s.writeRoom = -1;
    EXPECT_EQ(Q_ChanFlush(ch), 0);
    EXPECT_EQ(s.bytes, data.substr(0, 1024));
    // Goes on at 1024 and not at 800, as the bytes in between were kept; 1024 + 376 completes the
    // 1400.
    EXPECT_EQ(Q_ChanWrite8(data.data() + 1024, 376, ch), 376);
    EXPECT_EQ(Q_ChanClose(ch), 0);
    EXPECT_EQ(s.bytes, data);
    Q_ChanClose(to);

    // A close whose last bytes do not fit says so.
    TestStream t;
    Channel *c2 = ChannelOn(&t, CHANNEL_MAY_WRITE);
    EXPECT_EQ(Q_ChanWrite8("abc", 3, c2), 3);
    // Set after the write has succeeded into the buffer, so the shortage can first appear in the
    // close.
    t.writeRoom = 2;
    EXPECT_EQ(Q_ChanClose(c2), -1);
    EXPECT_EQ(t.bytes, "ab");

    // Large writes straight to the stream: 0, and what the stream took is there.
    TestStream u;
    u.writeRoom = 600;
    Channel *c3 = ChannelOn(&u, CHANNEL_MAY_WRITE);
    EXPECT_EQ(Q_ChanWrite8(data.data(), 100, c3), 100);
    // 412 bytes fill the buffer and 788 go straight to the stream. With room for 600, the first
    // Write takes 512, the second the last 88 of its 788, and the third none of the remaining 700,
    // which makes the result 0.
    EXPECT_EQ(Q_ChanWrite8(data.data() + 100, 1200, c3), 0);
    EXPECT_EQ(u.writes, (std::vector<ULONG>{512, 788, 700}));  // the full buffer, the rest until none
    EXPECT_EQ(u.bytes, data.substr(0, 600));
    u.writeRoom = -1;
    // Unlike bytes that wait in the buffer, the 700 refused ones are not kept: with room again the
    // close succeeds and adds nothing.
    EXPECT_EQ(Q_ChanClose(c3), 0);
    EXPECT_EQ(u.bytes, data.substr(0, 600));
}

}  // namespace
