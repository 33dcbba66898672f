// File-backed swap objects through the registered callbacks, with injected faults.
#include "dbms/swapobject.h"
#include "file_callbacks.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

using namespace dbmstest;

namespace {

// The cast is unchecked: use it only on objects known to be backed by a file.
SwapObjectFile *F(SwapObject *o) { return static_cast<SwapObjectFile *>(o); }

class SwapFile : public ::testing::Test {
protected:
    void SetUp() override {
        Install();
        // The append error is kept inside the library and survives from test to test; Install does
        // not clear it.
        SwapObjectWriteableFileCAppendPtrResetErrno();
    }
    void TearDown() override { fault = Fault::None; }

    // The file is closed and nothing of the object holds a handle.
    static void ExpectClosed(SwapObject *o) {
        // Checks the object's own record and then the system's view, since a record that says
        // closed could still hide a leaked handle.
        EXPECT_EQ(F(o)->file, -1);
        EXPECT_EQ(F(o)->openMode, 0);
        EXPECT_FALSE(HandleOpen(calls.lastHandle));
    }
};

TEST_F(SwapFile, NewObjectMakesAndDeletesATempFile) {
    SwapObject *o = DBMSNewObject();
    ASSERT_NE(o, nullptr);
    char name[DBMS_NAME_SIZE];
    ASSERT_EQ(DBMSQueryFileName(o, name), 0);
    char dir[1024];
    GetTempPathA(1023, dir);
    // GetTempPathA ends the directory with a backslash, so the file name starts right after the
    // prefix.
    EXPECT_EQ(std::strncmp(name, dir, std::strlen(dir)), 0) << name;
    EXPECT_EQ(std::strncmp(name + std::strlen(dir), "OVW", 3), 0) << name;
    EXPECT_TRUE(Exists(name));
    EXPECT_EQ(ReadAll(name).size(), 0u);
    EXPECT_EQ(DBMSQuerySize(o), 0);
    // The temporary file exists although neither callback ran, so it is made without the
    // registered table.
    EXPECT_EQ(calls.opens + calls.creates, 0);  // nothing opened yet
    EXPECT_EQ(DBMSFreeObject(o), 0);
    EXPECT_FALSE(Exists(name));
}

TEST_F(SwapFile, UnlockedObjectsCloseAfterEveryOperation) {
    SwapObject *o = DBMSNewObject();
    const std::string data = Pattern(1000);
    char got[1000];
    struct Step { const char *what; int result; } steps[4];
    steps[0] = {"append", DBMSAppendPtr(o, data.data(), 1000)};
    const int afterAppend = calls.opens;
    // Sampled at once, because the next operation opens the file again and replaces the recorded
    // last handle.
    const bool closed0 = !HandleOpen(calls.lastHandle);
    steps[1] = {"store", DBMSStorePtr(o, 10, data.data(), 20)};
    const bool closed1 = !HandleOpen(calls.lastHandle);
    steps[2] = {"read", DBMSFillPtr(o, 0, got, 1000)};
    const bool closed2 = !HandleOpen(calls.lastHandle);
    char tail[20];
    // Asks for bytes 990 to 1009 of a file of 1000.
    steps[3] = {"failed read", DBMSFillPtr(o, 990, tail, 20)};
    EXPECT_EQ(steps[0].result, 0);
    EXPECT_EQ(steps[1].result, 0);
    EXPECT_EQ(steps[2].result, 0);
    EXPECT_EQ(steps[3].result, -1);  // the file ends first
    EXPECT_TRUE(closed0 && closed1 && closed2);
    ExpectClosed(o);
    EXPECT_EQ(afterAppend, 1);
    EXPECT_EQ(calls.opens, 4);  // one open per operation, all read/write
    // Mode 2 is OF_READWRITE; the reads use it too because the object is writable.
    for (int m : calls.openModes) EXPECT_EQ(m, 2);
    EXPECT_EQ(std::memcmp(got, data.data(), 10), 0);
    // The store put the first 20 bytes of the data over bytes 10 to 29, so the comparison goes in
    // three parts.
    EXPECT_EQ(std::memcmp(got + 10, data.data(), 20), 0);
    EXPECT_EQ(std::memcmp(got + 30, data.data() + 30, 970), 0);
    DBMSFreeObject(o);
}

TEST_F(SwapFile, LockedObjectsStayOpen) {
    SwapObject *o = DBMSNewObject();
    EXPECT_EQ(DBMSLockObject(o), 0);
    EXPECT_EQ(DBMSObjectLocked(o), 1);
    const int h = F(o)->file;
    EXPECT_TRUE(HandleOpen(h));
    // The recorded mode is one above the mode given to the open callback (2 becomes 3, and 0
    // becomes 1 for read-only objects), which leaves 0 to mean closed.
    EXPECT_EQ(F(o)->openMode, 3);
    EXPECT_EQ(DBMSLockObject(o), 0);  // nested: no second open
    const std::string data = Pattern(300);
    char got[300];
    EXPECT_EQ(DBMSAppendPtr(o, data.data(), 300), 0);
    EXPECT_EQ(DBMSStorePtr(o, 0, "xy", 2), 0);
    EXPECT_EQ(DBMSFillPtr(o, 0, got, 300), 0);
    // Two locks and three transfers share the one open made by the first lock.
    EXPECT_EQ(calls.opens, 1);
    EXPECT_EQ(F(o)->file, h);
    EXPECT_TRUE(HandleOpen(h));
    EXPECT_EQ(DBMSUnlockObject(o), 0);
    // The count went from 2 to 1, so the handle must survive the first unlock.
    EXPECT_TRUE(HandleOpen(h));
    EXPECT_EQ(DBMSUnlockObject(o), 0);  // the last unlock closes
    EXPECT_FALSE(HandleOpen(h));
    ExpectClosed(o);
    EXPECT_EQ(std::memcmp(got, "xy", 2), 0);
    EXPECT_EQ(std::memcmp(got + 2, data.data() + 2, 298), 0);
    DBMSFreeObject(o);
}

TEST_F(SwapFile, ChunkedTransfersCallIdleBeforeEachChunk) {
    SwapObject *o = DBMSNewObject();
    const std::string data = Pattern(60000);
    ASSERT_EQ(DBMSAppendPtr(o, data.data(), 60000), 0);
    // 60000 bytes go out as 28672 + 28672 + 2656, with one idle call per chunk.
    EXPECT_EQ(calls.idles, 3);
    // Drops the append's entries so that the offsets checked below come from the read alone.
    calls.idlePositions.clear();
    calls.idles = 0;
    std::string got(60000, '\0');
    ASSERT_EQ(DBMSFillPtr(o, 0, &got[0], 60000), 0);
    EXPECT_EQ(got, data);
    EXPECT_EQ(calls.idles, 3);
    // The file offset at each idle call shows the chunks: 28672, 28672, 2656.
    EXPECT_EQ(calls.idlePositions, (std::vector<long>{0, 28672, 57344}));
    EXPECT_EQ(DBMSQueryCurrentOffset(o), 60000);
    calls.idles = 0;
    EXPECT_EQ(DBMSFillPtr(o, 5, &got[0], 0), 0);  // one zero-length call
    EXPECT_EQ(calls.idles, 1);
    DBMSFreeObject(o);
}

TEST_F(SwapFile, ZeroLengthTransfersKeepTheFile) {
    TempPath p("zero");
    WriteAll(p.path, "0123456789");
    SwapObject *o = DBMSNewObjectOnFile(p.c_str());
    char got[1];
    // The initialisers run in the order written, so these are four transfers in sequence whose
    // results are checked afterwards.
    struct Case { const char *what; int result; } cases[] = {
        {"store inside", DBMSStorePtr(o, 2, "", 0)},
        {"store at start", DBMSStorePtr(o, 0, "", 0)},
        {"append", DBMSAppendPtr(o, "", 0)},
        {"read", DBMSFillPtr(o, 3, got, 0)},
    };
    for (const Case &c : cases) EXPECT_EQ(c.result, 0) << c.what;
    // A transfer of no bytes still makes one pass through the chunk loop, and so one idle call.
    EXPECT_EQ(calls.idles, 4);  // one idle call for each transfer
    // Writing zero bytes through _lwrite cuts or extends a file at the current offset. A
    // zero-length store at 2 or 0 must not do that to existing data.
    EXPECT_EQ(DBMSQuerySize(o), 10);
    EXPECT_EQ(DBMSQueryCurrentOffset(o), 3);  // the read's seek
    DBMSFreeObject(o);
    EXPECT_EQ(ReadAll(p.path), "0123456789");  // nothing truncated

    // Past the end a zero-length store extends the file to its offset, so the new size can be read.
    o = DBMSNewObjectOnFile(p.c_str());
    // The offset is 5 past the end of the 10-byte file. The gap becomes part of the file and reads
    // as zeros.
    EXPECT_EQ(DBMSStorePtr(o, 15, "", 0), 0);
    EXPECT_EQ(DBMSQuerySize(o), 15);
    char all[15];
    EXPECT_EQ(DBMSFillPtr(o, 0, all, 15), 0);
    EXPECT_EQ(std::string(all, 15), std::string("0123456789") + std::string(5, '\0'));
    ExpectClosed(o);
    DBMSFreeObject(o);
    EXPECT_EQ(ReadAll(p.path).size(), 15u);
}

TEST_F(SwapFile, ReadOnlyWindowOverExistingFile) {
    TempPath p("ro");
    const std::string data = Pattern(200);
    WriteAll(p.path, data);
    // A read-only object needs its file to exist, while a writable one may start without it.
    EXPECT_EQ(DBMSOverlaySwapObjectOnFile("C:\\no\\such\\file.bin", 0, 0), nullptr);
    SwapObject *o = DBMSOverlaySwapObjectOnFile(p.c_str(), 0, 100);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(DBMSQuerySize(o), 100);
    char got[10];
    // Reads bytes 95 to 104. The window's size of 100 does not limit reads; the end of the file at
    // 200 does, which is why the read at 195 fails.
    EXPECT_EQ(DBMSFillPtr(o, 95, got, 10), 0);  // past the window but inside the file
    EXPECT_EQ(std::memcmp(got, data.data() + 95, 10), 0);
    EXPECT_EQ(DBMSFillPtr(o, 195, got, 10), -1);
    const int opens = calls.opens;
    EXPECT_EQ(DBMSStorePtr(o, 0, "z", 1), -1);
    EXPECT_EQ(DBMSAppendPtr(o, "z", 1), -1);
    EXPECT_EQ(calls.opens, opens);  // refused without opening
    // Mode 0 is OF_READ, so a read-only object never asks for write access.
    for (int m : calls.openModes) EXPECT_EQ(m, 0);
    EXPECT_EQ(DBMSLockObject(o), 0);
    EXPECT_EQ(F(o)->openMode, 1);
    EXPECT_EQ(DBMSUnlockObject(o), 0);
    ExpectClosed(o);
    EXPECT_EQ(DBMSFreeObject(o), 0);
    EXPECT_EQ(ReadAll(p.path), data);  // kept, unchanged

    SwapObject *w = DBMSOverlaySwapObjectOnFile(p.c_str(), 50, 30);
    EXPECT_EQ(w->start, 50);
    EXPECT_EQ(DBMSQuerySize(w), 30);
    // Offsets are relative to the window: 0 means byte 50 of the file.
    EXPECT_EQ(DBMSFillPtr(w, 0, got, 10), 0);
    EXPECT_EQ(std::memcmp(got, data.data() + 50, 10), 0);
    EXPECT_EQ(DBMSQueryCurrentOffset(w), 10);
    // Size 0 means up to the end of the file: 200 - 150 = 50 bytes. A start counted from the
    // window would have been 200 and left nothing.
    SwapObject *v = DBMSOverlaySwapObject(w, 150, 0);  // from the file's start, not the window's
    ASSERT_NE(dynamic_cast<SwapObjectReadOnlyFile *>(v), nullptr);
    EXPECT_EQ(v->start, 150);
    EXPECT_EQ(DBMSQuerySize(v), 50);
    DBMSFreeObject(v);
    DBMSFreeObject(w);
}

TEST_F(SwapFile, ReadOnlyTempFileIsDeletedWhenFreed) {
    TempPath p("rotemp");
    WriteAll(p.path, "abc");
    EXPECT_EQ(DBMSOverlaySwapObjectOnTempFile("C:\\no\\such\\file.bin", 0, 0), nullptr);
    SwapObject *o = DBMSOverlaySwapObjectOnTempFile(p.c_str(), 0, 0);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(DBMSQuerySize(o), 3);
    // Although it is opened read-only, the object owns its file and removes it when freed.
    EXPECT_EQ(DBMSFreeObject(o), 0);
    EXPECT_FALSE(Exists(p.path));

    // Handed over, the file is the caller's and survives the object.
    WriteAll(p.path, "abc");
    o = DBMSOverlaySwapObjectOnTempFile(p.c_str(), 0, 0);
    ASSERT_NE(o, nullptr);
    char name[DBMS_NAME_SIZE];
    // The hand-over is the last use of the object; it is not freed afterwards.
    EXPECT_EQ(DBMSSopToTempFile(o, name), 0);
    EXPECT_STREQ(name, p.c_str());
    EXPECT_EQ(ReadAll(p.path), "abc");
}

TEST_F(SwapFile, WriteableFileOverMissingFile) {
    TempPath p("wr");
    SwapObject *o = DBMSOverlaySwapObjectOnWriteableFile(p.c_str(), 0, 0);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(DBMSQuerySize(o), 0);
    // Making the object leaves the disk alone; the first write creates the file through the create
    // callback.
    EXPECT_FALSE(Exists(p.path));
    ASSERT_EQ(DBMSAppendPtr(o, "hello", 5), 0);
    EXPECT_EQ(calls.creates, 1);
    EXPECT_EQ(DBMSQuerySize(o), 5);
    EXPECT_EQ(DBMSAppendPtr(o, " you", 4), 0);
    EXPECT_EQ(calls.creates, 1);  // exists now: opened, not created again
    EXPECT_EQ(DBMSQueryCurrentOffset(o), 9);
    DBMSFreeObject(o);
    EXPECT_EQ(ReadAll(p.path), "hello you");  // kept

    SwapObject *again = DBMSNewObjectOnFile(p.c_str());
    EXPECT_NE(dynamic_cast<SwapObjectWriteableFile *>(again), nullptr);
    EXPECT_EQ(DBMSQuerySize(again), 9);
    // The store covers bytes 6 to 9 and ends at 10, one past the old size of 9, so the size grows
    // to 10.
    EXPECT_EQ(DBMSStorePtr(again, 6, "YOU!", 4), 0);
    EXPECT_EQ(DBMSQuerySize(again), 10);
    DBMSFreeObject(again);
    EXPECT_EQ(ReadAll(p.path), "hello YOU!");
}

TEST_F(SwapFile, WriteableWindowWithPositiveOffset) {
    TempPath p("win");
    WriteAll(p.path, "0123456789ABCDEF");
    SwapObject *o = DBMSOverlaySwapObjectOnWriteableFile(p.c_str(), 4, 6);  // "456789"
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->start, 4);
    EXPECT_EQ(DBMSQuerySize(o), 6);
    // Window offset 1 is file offset 4 + 1 = 5. Two bytes later the absolute position is 7, which
    // the offset query reports as 7 - 4 = 3.
    EXPECT_EQ(DBMSStorePtr(o, 1, "xy", 2), 0);
    EXPECT_EQ(DBMSQuerySize(o), 6);
    EXPECT_EQ(o->position, 7);  // absolute
    EXPECT_EQ(DBMSQueryCurrentOffset(o), 3);
    // Window offsets 5 and 6 are file bytes 9 and 10, so the store overwrites "9A" and the window
    // ends at 7 instead of 6.
    EXPECT_EQ(DBMSStorePtr(o, 5, "!!", 2), 0);  // grows the window by one
    EXPECT_EQ(DBMSQuerySize(o), 7);
    EXPECT_EQ(ReadAll(p.path), "01234xy78!!BCDEF");
    // An append goes to the end of the file and not to the end of the window: the bytes land at 16
    // and 17. The window then covers everything from its start, 18 - 4 = 14 bytes.
    EXPECT_EQ(DBMSAppendPtr(o, "++", 2), 0);  // at the end of the file: the window runs to it
    EXPECT_EQ(ReadAll(p.path), "01234xy78!!BCDEF++");
    EXPECT_EQ(DBMSQuerySize(o), 14);
    EXPECT_EQ(o->position, 18);
    char got[14];
    EXPECT_EQ(DBMSFillPtr(o, 0, got, 14), 0);
    EXPECT_EQ(std::string(got, 14), "4xy78!!BCDEF++");
    WriteAll(p.path, "0123");  // shorter than the window's start
    // The size is worked out again from the file: 4 - 4 = 0 here, and 10 - 4 = 6 after the next
    // rewrite.
    EXPECT_EQ(DBMSUpdateFileSize(o), 0);
    EXPECT_EQ(DBMSQuerySize(o), 0);
    WriteAll(p.path, "0123456789");
    EXPECT_EQ(DBMSUpdateFileSize(o), 0);
    EXPECT_EQ(DBMSQuerySize(o), 6);
    DBMSFreeObject(o);
}

TEST_F(SwapFile, NamedObjectOverExistingData) {
    TempPath p("named");
    WriteAll(p.path, "existing");
    SwapObject *o = DBMSNewNamedObject(p.c_str());
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(calls.opens + calls.creates, 0);  // not opened until needed
    // A named object starts with size 0 whatever the file holds. The read below still succeeds
    // because reads are bounded by the file.
    EXPECT_EQ(DBMSQuerySize(o), 0);
    char got[8];
    EXPECT_EQ(DBMSFillPtr(o, 0, got, 8), 0);
    EXPECT_EQ(std::string(got, 8), "existing");
    EXPECT_EQ(DBMSAppendPtr(o, "+", 1), 0);
    EXPECT_EQ(ReadAll(p.path), "existing+");
    // Only the appended byte is counted until DBMSUpdateFileSize takes in the 8 bytes that were
    // there before.
    EXPECT_EQ(DBMSQuerySize(o), 1);
    EXPECT_EQ(DBMSUpdateFileSize(o), 0);
    EXPECT_EQ(DBMSQuerySize(o), 9);
    char name[DBMS_NAME_SIZE];
    EXPECT_EQ(DBMSSopToTempFile(o, name), 0);  // handed over: survives
    EXPECT_STREQ(name, p.c_str());
    EXPECT_EQ(ReadAll(p.path), "existing+");

    SwapObject *gone = DBMSNewNamedObject(p.c_str());
    DBMSFreeObject(gone);
    EXPECT_FALSE(Exists(p.path));  // freed without hand-over: deleted
}

TEST_F(SwapFile, SopToTempFileKeepsNewObjectFile) {
    SwapObject *o = DBMSNewObject();
    ASSERT_EQ(DBMSAppendPtr(o, "kept", 4), 0);
    char name[DBMS_NAME_SIZE];
    ASSERT_EQ(DBMSSopToTempFile(o, name), 0);
    EXPECT_EQ(ReadAll(name), "kept");
    // No TempPath holds this name, so the test has to remove the handed-over file itself.
    DeleteFileA(name);
}

TEST_F(SwapFile, QueriesPassCallbackResultsThrough) {
    TempPath p("query");
    WriteAll(p.path, "12345");
    EXPECT_EQ(DBMSQueryFileExist(p.c_str()), 1);
    EXPECT_EQ(DBMSQueryFileExist("C:\\no\\such\\file.bin"), 0);
    EXPECT_EQ(DBMSQueryFileSize(p.c_str()), 5);
    EXPECT_EQ(DBMSQueryFileSize("C:\\no\\such\\file.bin"), -1);
    const int date = DBMSQueryFileModDate(p.c_str());
    EXPECT_EQ(calls.modDates, 1);
    SwapObject *o = DBMSOverlaySwapObjectOnFile(p.c_str(), 0, 0);
    EXPECT_EQ(DBMSQueryModDate(o), date);
    EXPECT_EQ(calls.modDates, 2);
    // The rewrite needs the file to itself, which works because an unlocked object keeps no handle
    // between operations.
    WriteAll(p.path, "1234567");  // grown outside the library
    // The size is the one remembered from creation; a change on disk shows only after the explicit
    // update.
    EXPECT_EQ(DBMSQuerySize(o), 5);
    EXPECT_EQ(DBMSUpdateFileSize(o), 0);
    EXPECT_EQ(DBMSQuerySize(o), 7);
    EXPECT_EQ(o->IsValid(), 1);
    DBMSFreeObject(o);
}

TEST_F(SwapFile, FailedOpens) {
    TempPath p("failopen");
    WriteAll(p.path, "keep me");
    SwapObject *o = DBMSNewObjectOnFile(p.c_str());
    // Set after the object is made, so creation can still learn the file's size of 7.
    fault = Fault::FailOpen;
    char got[7];
    EXPECT_EQ(DBMSFillPtr(o, 0, got, 7), -1);
    EXPECT_EQ(DBMSStorePtr(o, 0, "x", 1), -1);
    EXPECT_EQ(SwapObjectWriteableFileCAppendPtrGetErrno(), 0);  // stores record nothing
    EXPECT_EQ(DBMSAppendPtr(o, "x", 1), -1);
    EXPECT_EQ(SwapObjectWriteableFileCAppendPtrGetErrno(), int(ERROR_ACCESS_DENIED));
    EXPECT_EQ(DBMSLockObject(o), -1);
    // A failed lock must not count; otherwise the object would look locked with no open file
    // behind it.
    EXPECT_EQ(F(o)->lockCount, 0);  // the count is restored
    EXPECT_EQ(DBMSObjectLocked(o), 0);
    // None of the failed calls may change the recorded size.
    EXPECT_EQ(DBMSQuerySize(o), 7);
    fault = Fault::None;
    EXPECT_EQ(DBMSFillPtr(o, 0, got, 7), 0);
    EXPECT_EQ(std::string(got, 7), "keep me");
    DBMSFreeObject(o);
    EXPECT_EQ(ReadAll(p.path), "keep me");
}

TEST_F(SwapFile, ShortWritesKeepSizeAndEarlierBytes) {
    TempPath p("shortwrite");
    SwapObject *o = DBMSNewObjectOnFile(p.c_str());
    const std::string first = Pattern(40000);
    ASSERT_EQ(DBMSAppendPtr(o, first.data(), 40000), 0);
    // Takes effect at once, because the unlocked object opens its file anew for each operation.
    fault = Fault::ReadOnlyHandle;  // every write comes up short
    const std::string more = Pattern(100, 7);
    EXPECT_EQ(DBMSAppendPtr(o, more.data(), 100), -1);
    const int err = SwapObjectWriteableFileCAppendPtrGetErrno();
    EXPECT_NE(err, 0);
    EXPECT_EQ(DBMSQuerySize(o), 40000);
    ExpectClosed(o);
    EXPECT_EQ(DBMSStorePtr(o, 10, more.data(), 100), -1);
    // This store would run from 39990 to 40090, across the end. As it fails, the size must stay at
    // 40000 and not grow to the intended end.
    EXPECT_EQ(DBMSStorePtr(o, 39990, more.data(), 100), -1);
    EXPECT_EQ(DBMSQuerySize(o), 40000);
    ExpectClosed(o);
    fault = Fault::None;
    EXPECT_EQ(ReadAll(p.path), first);  // nothing stored was lost or changed
    EXPECT_EQ(DBMSAppendPtr(o, "ok", 2), 0);
    // The error stays until it is reset, so a caller must reset it before an append whose error it
    // wants to tell from an older one.
    EXPECT_EQ(SwapObjectWriteableFileCAppendPtrGetErrno(), err);  // a success leaves it alone
    SwapObjectWriteableFileCAppendPtrResetErrno();
    EXPECT_EQ(SwapObjectWriteableFileCAppendPtrGetErrno(), 0);
    EXPECT_EQ(DBMSQuerySize(o), 40002);
    DBMSFreeObject(o);
    EXPECT_EQ(ReadAll(p.path), first + "ok");
}

TEST_F(SwapFile, RejectedHandlesFailSeeksAndReads) {
    TempPath p("foreign");
    WriteAll(p.path, "0123456789");
    SwapObject *o = DBMSNewObjectOnFile(p.c_str());
    fault = Fault::ForeignHandle;
    char got[4];
    // The open succeeds here, so it is the use of the handle that fails and the object has to
    // clean up after that.
    EXPECT_EQ(DBMSFillPtr(o, 2, got, 4), -1);
    EXPECT_EQ(DBMSAppendPtr(o, "zz", 2), -1);  // the seek to the end fails
    // Records the error of the failed seek, so the append's error query covers more than failed
    // opens.
    EXPECT_EQ(SwapObjectWriteableFileCAppendPtrGetErrno(), int(ERROR_INVALID_HANDLE));
    EXPECT_EQ(DBMSQuerySize(o), 10);
    ExpectClosed(o);
    fault = Fault::None;
    // A seek that cannot land (before the start of the file) fails; the window and the file are unchanged.
    for (int offset : {-3, -1}) {
        EXPECT_EQ(DBMSFillPtr(o, offset, got, 4), -1) << offset;
        EXPECT_EQ(DBMSStorePtr(o, offset, "zz", 2), -1) << offset;
        EXPECT_EQ(DBMSQuerySize(o), 10) << offset;
        // A failed seek must still close the file, or every bad offset would leak a handle.
        ExpectClosed(o);
    }
    EXPECT_EQ(DBMSFillPtr(o, 2, got, 4), 0);
    EXPECT_EQ(std::string(got, 4), "2345");
    DBMSFreeObject(o);
    EXPECT_EQ(ReadAll(p.path), "0123456789");
}

TEST_F(SwapFile, ShortReadsFailAndKeepPositionOfBytesMoved) {
    TempPath p("shortread");
    WriteAll(p.path, Pattern(30000));
    SwapObject *o = DBMSOverlaySwapObjectOnFile(p.c_str(), 0, 0);
    std::string got(40000, '\0');
    EXPECT_EQ(DBMSFillPtr(o, 0, &got[0], 40000), -1);  // the second chunk comes up short
    // The first chunk of 28672 arrives whole. The second asks for 11328 bytes and finds only 1328,
    // and the position does not count them.
    EXPECT_EQ(o->position, 28672);
    EXPECT_EQ(DBMSQuerySize(o), 30000);
    ExpectClosed(o);
    DBMSFreeObject(o);
}

TEST_F(SwapFile, FailingCloseIsReportedByUnlock) {
    SwapObject *o = DBMSNewObject();
    ASSERT_EQ(DBMSLockObject(o), 0);
    const int h = F(o)->file;
    ASSERT_TRUE(CloseHandle(HANDLE(INT_PTR(h))));  // closed behind the object's back
    // The close callback path reports the failure, yet the record is cleared all the same. Keeping
    // the dead number would make later operations use a handle that may by then belong to
    // something else.
    EXPECT_EQ(DBMSUnlockObject(o), -1);
    EXPECT_EQ(F(o)->file, -1);
    EXPECT_EQ(F(o)->openMode, 0);
    EXPECT_EQ(DBMSObjectLocked(o), 0);
    // Succeeds only because the failed close left the object unlocked and marked closed, so the
    // append opens the file afresh.
    EXPECT_EQ(DBMSAppendPtr(o, "ok", 2), 0);  // usable again
    DBMSFreeObject(o);
}

TEST_F(SwapFile, LongNamesAreRefused) {
    TempPath p("long");
    std::string longName(p.path);
    // Inserts the 300 characters before the ".bin" ending, which makes the name too long while
    // keeping its directory valid.
    longName.insert(longName.size() - 4, std::string(300, 'n'));
    std::string exact(255, 'a');
    EXPECT_EQ(DBMSNewNamedObject(longName.c_str()), nullptr);
    // One character over the limit; with the 255-character name below it pins the exact boundary.
    EXPECT_EQ(DBMSNewNamedObject(std::string(256, 'a').c_str()), nullptr);
    EXPECT_EQ(DBMSNewNamedObject(nullptr), nullptr);
    EXPECT_EQ(DBMSNewObjectOnFile(longName.c_str()), nullptr);
    EXPECT_EQ(DBMSOverlaySwapObjectOnWriteableFile(longName.c_str(), 0, 0), nullptr);
    SwapObject *o = DBMSNewNamedObject(exact.c_str());  // 255 characters fit
    ASSERT_NE(o, nullptr);
    char name[DBMS_NAME_SIZE];
    EXPECT_EQ(DBMSQueryFileName(o, name), 0);
    EXPECT_EQ(std::string(name), exact);
    // Freeing a named object deletes the file it names, here a relative path, so the object is
    // told to keep it first.
    F(o)->KeepFile();
    DBMSFreeObject(o);
}

TEST_F(SwapFile, DestroyedRecordCarriesMarker) {
    alignas(SwapObjectTempFile) unsigned char storage[sizeof(SwapObjectTempFile)];
    // Built in a local buffer so that the destructor can run while the bytes stay in place to be
    // looked at; delete would give the memory back.
    SwapObjectTempFile *o = ::new (storage) SwapObjectTempFile;
    o->~SwapObjectTempFile();
    EXPECT_EQ(reinterpret_cast<SwapObjectFile *>(storage)->lockCount, kSwapDestroyedMarker);
    EXPECT_EQ(reinterpret_cast<SwapObjectFile *>(storage)->file, -1);
}

TEST(SwapFileUnregistered, OperationsFailSafely) {
    // A plain TEST, without the fixture, so no Install registers a table behind it. Fixture tests
    // register their own again in SetUp.
    DBMSRegisterIOCallbacks(nullptr);
    TempPath p("unreg");
    WriteAll(p.path, "data");
    EXPECT_EQ(DBMSQueryFileExist(p.c_str()), 0);
    EXPECT_EQ(DBMSQueryFileSize(p.c_str()), -1);
    EXPECT_EQ(DBMSQueryFileModDate(p.c_str()), -1);
    EXPECT_EQ(DBMSOverlaySwapObjectOnFile(p.c_str(), 0, 0), nullptr);
    SwapObject *o = DBMSNewObjectOnFile(p.c_str());
    ASSERT_NE(o, nullptr);
    // With no callback to ask, a writable object is still made but starts with size 0, although
    // the file has 4 bytes. The read-only overlay above is refused instead.
    EXPECT_EQ(DBMSQuerySize(o), 0);
    char got[4];
    EXPECT_EQ(DBMSFillPtr(o, 0, got, 4), -1);
    EXPECT_EQ(DBMSStorePtr(o, 0, "x", 1), -1);
    EXPECT_EQ(DBMSAppendPtr(o, "x", 1), -1);
    EXPECT_EQ(DBMSLockObject(o), -1);
    EXPECT_EQ(DBMSUpdateFileSize(o), -1);
    EXPECT_EQ(DBMSQueryModDate(o), 0);
    DBMSFreeObject(o);
    // None of the failed writes may have touched the file.
    EXPECT_EQ(ReadAll(p.path), "data");
    SwapObject *t = DBMSNewObject();  // the temporary file needs no callbacks to be made
    char name[DBMS_NAME_SIZE];
    DBMSQueryFileName(t, name);
    EXPECT_TRUE(Exists(name));
    EXPECT_EQ(DBMSAppendPtr(t, "x", 1), -1);
    DBMSFreeObject(t);
    EXPECT_FALSE(Exists(name));
}

TEST_F(SwapFile, CopyBetweenFileAndMemory) {
    SwapObject *f = DBMSNewObject();
    const std::string data = Pattern(5000);
    ASSERT_EQ(DBMSAppendPtr(f, data.data(), 5000), 0);
    SwapObject *m = DBMSNewFastObject(100);
    // The memory object was made for 100 bytes and has to grow to take all 5000.
    ASSERT_EQ(DBMSCopySwapObject(m, f), 0);
    SwapObject *f2 = DBMSNewObject();
    ASSERT_EQ(DBMSAppendSwapObject(f2, m), 0);
    // The second append must go behind the first and leave its source unchanged, giving 5000 +
    // 5000 bytes.
    ASSERT_EQ(DBMSAppendSwapObject(f2, m), 0);
    EXPECT_EQ(DBMSQuerySize(f2), 10000);
    char name[DBMS_NAME_SIZE];
    DBMSQueryFileName(f2, name);
    EXPECT_EQ(ReadAll(name), data + data);
    DBMSFreeObject(f);
    DBMSFreeObject(m);
    DBMSFreeObject(f2);
}

TEST_F(SwapFile, FastObjectFallsBackToTempFile) {
    SwapObject *o = DBMSNewFastObject(600000);
    // A request this large is served by a temporary file instead of memory. The cast checks which
    // kind came back, since callers see the same interface either way.
    ASSERT_NE(dynamic_cast<SwapObjectTempFile *>(o), nullptr);
    char name[DBMS_NAME_SIZE];
    EXPECT_EQ(DBMSQueryFileName(o, name), 0);
    EXPECT_EQ(std::strncmp(std::strrchr(name, '\\') + 1, "OVW", 3), 0);
    DBMSFreeObject(o);
}

}  // namespace
