// Filter sessions through ovdbms32.dll on real swap objects: memory and file-backed objects, the file
// callbacks, the bound on open files, and the lifetime of the objects behind ids.
#include "orvane/filter.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The callbacks are plain functions without a context argument, so their counters live at file
// level; SetUp clears them for each test.
int opens = 0;
int creates = 0;
int idles = 0;
bool failOpens = false;

int WINAPI countingOpen(const char *path, int mode) {
    // Counted before the result is known, so refused opens are included. A refusal returns -1, the
    // same value _lopen gives on failure.
    ++opens;
    return failOpens ? -1 : _lopen(path, mode);
}
int WINAPI countingCreate(const char *path, int attribute) {
    ++creates;
    return failOpens ? -1 : _lcreat(path, attribute);
}
int WINAPI modDate(const char *) { return 0x12345678; }
int WINAPI fileSize(const char *path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    // A file whose attributes can't be read reports -1, which keeps it distinct from an empty file
    // with size 0.
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return -1;
    return static_cast<int>(data.nFileSizeLow);
}
int WINAPI fileExists(const char *path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }
int WINAPI idle() {
    ++idles;
    return 0;
}

bool exists(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string readFile(const std::string &path) {
    std::string s;
    // Sharing both read and write lets the helper read a file that another handle has open for
    // writing. "<missing>" keeps a failed open apart from an empty file.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    char buf[4096];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got) s.append(buf, got);
    CloseHandle(h);
    return s;
}

void writeFile(const std::string &path, const std::string &bytes) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // A failing ASSERT leaves only this helper; the calling test goes on and fails later on the
    // content.
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    CloseHandle(h);
}

// True while someone holds the file open: an exclusive open then fails with a sharing violation.
bool isOpen(const std::string &path) {
    // Share mode 0 conflicts with any other open handle. The probe bypasses the registered
    // callbacks, so it doesn't change the opens counter, and a missing file counts as not open.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(h);
    return false;
}

FilterEntry *entryOf(FilterSession *s, int id) {
    // Both ids are reduced to 16 bits before comparing, so a sign-extended id still finds its
    // entry: -1 and 0xFFFF match.
    for (FilterEntry *e = s->entries; e; e = e->next)
        if (static_cast<unsigned short>(e->id) == static_cast<unsigned short>(id)) return e;
    return nullptr;
}

// Registers the counting callbacks, gives each test a scratch directory and owns the session. A
// test that destroys its session early has to set the pointer to null, or TearDown would destroy
// it a second time.
class FilterDll : public ::testing::Test {
protected:
    void SetUp() override {
        DbmsIOCallbacks table = {countingOpen, countingCreate, modDate, fileSize, fileExists, idle};
        DBMSRegisterIOCallbacks(&table);
        char tmp[MAX_PATH];
        GetTempPathA(sizeof tmp, tmp);
        // The process id in the name keeps test programs running at the same time out of each
        // other's files.
        dir = std::string(tmp) + "ovfilter_test_" + std::to_string(GetCurrentProcessId()) + "\\";
        CreateDirectoryA(dir.c_str(), nullptr);
        opens = creates = idles = 0;
        failOpens = false;
    }
    void TearDown() override {
        // The session goes first because it may hold files open, and the directory goes last
        // because RemoveDirectoryA accepts only an empty one.
        FilterDestroySession(session);
        for (const std::string &f : made) DeleteFileA(f.c_str());
        RemoveDirectoryA(dir.c_str());
    }
    // Only builds the name and notes it for deletion; no file is created. The order of calls
    // matters where a test indexes made.
    std::string path(const char *name) {
        std::string p = dir + name;
        made.push_back(p);
        return p;
    }
    // An object without a file behind it gives an empty string, which is how the temp id test
    // tells memory from files.
    static std::string nameOf(SwapObject *obj) {
        char buf[DBMS_NAME_SIZE] = {};
        return DBMSQueryFileName(obj, buf) == 0 ? std::string(buf) : std::string();
    }

    std::string dir;
    std::vector<std::string> made;
    FilterSession *session = nullptr;
};

TEST_F(FilterDll, ReadsAndWritesTheCallersMemoryObjectsById) {
    SwapObject *in = DBMSNewFastObject(256);
    SwapObject *out = DBMSNewFastObject(16);
    ASSERT_EQ(DBMSAppendPtr(in, "0123456789", 10), 0);
    session = FilterBeginApiSession(in, out, 3);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(DBMSObjectLocked(in), 1);
    EXPECT_EQ(DBMSObjectLocked(out), 1);
    EXPECT_EQ(session->lockedCount, 2);

    char buf[16] = {};
    int got = -1;
    // Ten bytes are asked for at offset 6 of 10, so the read succeeds with 4 and leaves the
    // position at 10. Callers must use the returned count, not the length they asked for.
    EXPECT_EQ(FilterReaderFunc(session, 1, buf, 6, 10, &got), 0);
    EXPECT_EQ(got, 4);
    EXPECT_EQ(std::string(buf, 4), "6789");
    EXPECT_EQ(FilterQueryIdOffsetFunc(session, 1), 10);
    EXPECT_EQ(FilterSetIdOffsetFunc(session, 1, 3), 0);
    EXPECT_EQ(FilterQueryIdOffsetFunc(session, 1), 3);
    EXPECT_EQ(FilterSetIdOffsetFunc(session, 1, 50), 0);
    EXPECT_EQ(FilterQueryIdOffsetFunc(session, 1), 10) << "clamped to the size";

    EXPECT_EQ(FilterWriterFunc(session, 2, "abc", 0, 3), 0);
    // The object holds 3 bytes at this point; writing 3 more at offset 40 makes its size 43.
    EXPECT_EQ(FilterWriterFunc(session, 2, "XYZ", 40, 3), 0) << "writes extend the object";
    EXPECT_EQ(FilterQueryIdSizeFunc(session, 2), 43);
    EXPECT_EQ(DBMSFillPtr(out, 40, buf, 3), 0);
    EXPECT_EQ(std::string(buf, 3), "XYZ");

    // Releasing the id drops the session's lock but doesn't free the object, so the caller can
    // still query it and must free it later.
    EXPECT_EQ(FilterReleaseIdFunc(session, 1), 0);
    EXPECT_EQ(DBMSObjectLocked(in), 0);
    EXPECT_EQ(DBMSQuerySize(in), 10) << "id 1 stays the caller's";
    FilterDestroySession(session);
    session = nullptr;
    EXPECT_EQ(DBMSObjectLocked(out), 0);
    EXPECT_EQ(DBMSQuerySize(out), 43);
    EXPECT_EQ(DBMSFreeObject(in), 0);
    EXPECT_EQ(DBMSFreeObject(out), 0);
}

TEST_F(FilterDll, QueryIdOpensNamedFiles) {
    std::string have = path("have.txt");
    std::string missing = path("missing.txt");
    writeFile(have, std::string(100, 'h'));
    session = FilterCreateApiSession();

    // With 0 as the last argument a missing file is refused: the result is 0, no entry is
    // registered and no file appears on disk.
    EXPECT_EQ(FilterQueryIdFunc(session, missing.c_str(), 0), 0);
    EXPECT_EQ(session->entries, nullptr);
    EXPECT_FALSE(exists(missing));

    int ro = FilterQueryIdFunc(session, have.c_str(), 0);
    // The first named file gets id 4, even though this session was created without caller objects.
    EXPECT_EQ(ro, 4);
    EXPECT_EQ(FilterQueryIdSizeFunc(session, ro), 100);
    EXPECT_EQ(FilterWriterFunc(session, ro, "x", 0, 1), -1) << "read-only window";
    char buf[20];
    int got = 0;
    EXPECT_EQ(FilterReaderFunc(session, ro, buf, 90, 20, &got), 0);
    EXPECT_EQ(got, 10);
    EXPECT_EQ(std::string(buf, 10), std::string(10, 'h'));
    // Starting beyond the end is not an error: offset 120 in a 100-byte file succeeds with a count
    // of 0.
    EXPECT_EQ(FilterReaderFunc(session, ro, buf, 120, 20, &got), 0);
    EXPECT_EQ(got, 0);

    // With 1 the missing file is accepted and starts empty. Id 5 directly after 4 shows that the
    // refused query used up no id.
    int rw = FilterQueryIdFunc(session, missing.c_str(), 1);
    EXPECT_EQ(rw, 5);
    EXPECT_EQ(FilterQueryIdSizeFunc(session, rw), 0);
    EXPECT_EQ(FilterWriterFunc(session, rw, "new data", 0, 8), 0);
    EXPECT_EQ(FilterQueryIdSizeFunc(session, rw), 8);

    // A mode of 2 is refused even though the file exists.
    EXPECT_EQ(FilterQueryIdFunc(session, have.c_str(), 2), 0);
    FilterDestroySession(session);
    session = nullptr;
    EXPECT_EQ(readFile(missing), "new data") << "named files are kept";
    EXPECT_EQ(readFile(have), std::string(100, 'h'));
}

TEST_F(FilterDll, TempIdsAreMemoryWithinTheLimitAndTempFilesBeyond) {
    session = FilterCreateApiSession();
    struct Case {
        int n;
        bool file;
    } cases[] = {{1, false}, {131072, false}, {131073, true}, {0, true}, {-3, true}};
    std::vector<std::string> temps;
    for (const Case &c : cases) {
        int id = FilterQueryTempIdFunc(session, c.n);
        ASSERT_NE(id, 0) << c.n;
        SwapObject *obj = entryOf(session, id)->object;
        std::string name = nameOf(obj);
        EXPECT_EQ(!name.empty(), c.file) << c.n;
        if (c.file) {
            EXPECT_TRUE(exists(name)) << name;
            // Temp files can be recognised by OVW in their names.
            EXPECT_NE(name.find("OVW"), std::string::npos) << name;
            temps.push_back(name);
        }
        // Writing and reading back work the same for both kinds, so a client need not know which
        // one it was given.
        EXPECT_EQ(FilterWriterFunc(session, id, "scratch", 0, 7), 0) << c.n;
        char buf[8] = {};
        int got = 0;
        EXPECT_EQ(FilterReaderFunc(session, id, buf, 0, 7, &got), 0);
        EXPECT_EQ(std::string(buf, got), "scratch");
    }
    FilterDestroySession(session);
    session = nullptr;
    // Temp files go away with the session, unlike the named files of the test before.
    for (const std::string &t : temps) EXPECT_FALSE(exists(t)) << t << " is freed with the session";
}

TEST_F(FilterDll, AtMostFiveFilesAreOpenAndUnlockedFilesAreClosed) {
    session = FilterCreateApiSession();
    std::vector<int> ids;
    // Eight files against a bound of five: ids 4 to 11 are registered, and 4, 5 and 6 have to be
    // closed to make room.
    for (int i = 0; i < 8; ++i) {
        std::string p = path(("f" + std::to_string(i)).c_str());
        writeFile(p, std::string(10, static_cast<char>('a' + i)));
        ids.push_back(FilterQueryIdFunc(session, p.c_str(), 1));
        ASSERT_EQ(ids.back(), 4 + i);
    }
    // Works only because path() was called once per file in order, so made[i] belongs to id 4 + i.
    auto openIds = [&] {
        std::vector<int> open;
        for (int i = 0; i < 8; ++i)
            if (isOpen(made[i])) open.push_back(4 + i);
        return open;
    };
    EXPECT_EQ(openIds(), (std::vector<int>{7, 8, 9, 10, 11})) << "the last five registered";
    EXPECT_EQ(session->lockedCount, 5);
    int reads = 0;
    // Each read moves on to the next of eight ids, so the bound is under pressure throughout;
    // after each one exactly five files must be open.
    for (int round = 0; round < 2; ++round)
        for (int id : ids) {
            char buf[10];
            int got = 0;
            ASSERT_EQ(FilterReaderFunc(session, id, buf, 0, 10, &got), 0);
            ++reads;
            ASSERT_EQ(buf[0], static_cast<char>('a' + id - 4));
            ASSERT_EQ(openIds().size(), 5u);
        }
    EXPECT_EQ(openIds(), (std::vector<int>{7, 8, 9, 10, 11})) << "the last five read";
    // A 10-byte read runs the idle callback once, so 16 reads give 16 calls.
    EXPECT_EQ(idles, reads) << "one chunk per read";
    int opensBefore = opens;
    char buf[10];
    int got = 0;
    // Ids 7 to 11 are the ones already open, so none of these reads may open a file. The loop also
    // leaves 7 as the one read longest ago.
    for (int id = 7; id <= 11; ++id) ASSERT_EQ(FilterReaderFunc(session, id, buf, 0, 10, &got), 0);
    EXPECT_EQ(opens, opensBefore) << "locked objects keep their files open";
    // Id 4 was closed, so it costs one open, and id 7 gives up its place.
    ASSERT_EQ(FilterReaderFunc(session, 4, buf, 0, 10, &got), 0);
    EXPECT_EQ(opens, opensBefore + 1);
    EXPECT_EQ(openIds(), (std::vector<int>{4, 8, 9, 10, 11}));
    // A release closes the file at once instead of waiting for the session to end.
    EXPECT_EQ(FilterReleaseIdFunc(session, 9), 0);
    EXPECT_EQ(openIds(), (std::vector<int>{4, 8, 10, 11}));
    FilterDestroySession(session);
    session = nullptr;
    EXPECT_EQ(openIds(), std::vector<int>{});
    EXPECT_EQ(creates, 0) << "the files existed";
}

TEST_F(FilterDll, CallerObjectsSurviveTheSessionAndTheirLocksAreKept) {
    std::string in = path("in.bin");
    writeFile(in, "input bytes");
    SwapObject *first = DBMSOverlaySwapObjectOnFile(in.c_str(), 0, 0);
    ASSERT_NE(first, nullptr);
    // The session adds its own lock on top of this one, and must take back only what it added.
    ASSERT_EQ(DBMSLockObject(first), 0);  // the caller's own lock
    session = FilterBeginApiSession(first, nullptr, 1);
    // Seven more objects exceed the five locks a session holds at a time, so it can have to give
    // up its lock on id 1 before it ends. Destroying it must then not unlock that object again, or
    // the caller's lock would be lost.
    for (int i = 0; i < 7; ++i) ASSERT_NE(FilterQueryTempIdFunc(session, 16), 0);
    FilterDestroySession(session);
    session = nullptr;
    EXPECT_EQ(DBMSObjectLocked(first), 1) << "the caller's lock is still there";
    EXPECT_EQ(DBMSUnlockObject(first), 0);
    EXPECT_EQ(DBMSObjectLocked(first), 0);
    char buf[16] = {};
    // The object is still readable after the session, which shows that it was not freed along with
    // the temp objects.
    EXPECT_EQ(DBMSFillPtr(first, 0, buf, 11), 0);
    EXPECT_EQ(std::string(buf), "input bytes");
    EXPECT_EQ(DBMSFreeObject(first), 0);
    EXPECT_TRUE(exists(in));
}

TEST_F(FilterDll, AccessRelocksAnObjectTheCallerUnlockedBehindTheSession) {
    std::string p = path("behind.bin");
    writeFile(p, "file bytes");
    // Reading and writing are each tried on both kinds of object, as each access has to restore
    // the lock by itself.
    struct Case {
        const char *what;
        bool file;
        bool write;
    } cases[] = {
        {"memory object, read", false, false},
        {"memory object, write", false, true},
        {"file object, read", true, false},
        {"file object, write", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SwapObject *a = c.file ? DBMSOverlaySwapObjectOnWriteableFile(p.c_str(), 0, 0) : DBMSNewFastObject(64);
        ASSERT_NE(a, nullptr);
        if (!c.file) {
            ASSERT_EQ(DBMSAppendPtr(a, "memory bytes", 12), 0);
        }
        session = FilterBeginApiSession(a, nullptr, 1);
        ASSERT_NE(session, nullptr);
        // The only lock on the object is the session's, so this call removes it while the session
        // still counts it as held.
        ASSERT_EQ(DBMSUnlockObject(a), 0);
        ASSERT_EQ(DBMSObjectLocked(a), 0);
        char buf[16] = {};
        int got = -1;
        int rc = c.write ? FilterWriterFunc(session, 1, "W", 0, 1) : FilterReaderFunc(session, 1, buf, 0, 4, &got);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(DBMSObjectLocked(a), 1);
        // Relocking must not count the object twice: the count was 1 before the caller's unlock
        // and has to be 1 afterwards.
        EXPECT_EQ(session->lockedCount, 1);
        if (c.file) {
            EXPECT_TRUE(isOpen(p)) << "the lock keeps the file open";
        }
        FilterDestroySession(session);
        session = nullptr;
        EXPECT_EQ(DBMSObjectLocked(a), 0);
        if (c.file) {
            EXPECT_FALSE(isOpen(p));
        }
        // One lock and one unlock balance again: the count was never driven below zero.
        ASSERT_EQ(DBMSLockObject(a), 0);
        EXPECT_EQ(DBMSObjectLocked(a), 1);
        ASSERT_EQ(DBMSUnlockObject(a), 0);
        EXPECT_EQ(DBMSObjectLocked(a), 0);
        EXPECT_EQ(DBMSFreeObject(a), 0);
    }
}

TEST_F(FilterDll, FailingOpensLeaveTheIdRegisteredAndTheFileIntact) {
    std::string p = path("keep.txt");
    writeFile(p, "original");
    session = FilterCreateApiSession();
    // From here the open and create callbacks return -1, so a file object can't be locked although
    // the file exists.
    failOpens = true;
    int id = FilterQueryIdFunc(session, p.c_str(), 1);
    ASSERT_EQ(id, 4) << "registration does not depend on the lock";
    EXPECT_EQ(session->lockedCount, 0);
    // The write must fail before touching the file; the content is compared below.
    EXPECT_EQ(FilterWriterFunc(session, id, "XXXXXXXXXXXX", 0, 12), -1);
    char buf[16] = {};
    // An unlikely start value shows that a failed read leaves the count untouched.
    int got = -5;
    EXPECT_EQ(FilterReaderFunc(session, id, buf, 0, 8, &got), -1);
    EXPECT_EQ(got, -5);
    // The size can be had without opening the file, so it is right even while opens fail.
    EXPECT_EQ(FilterQueryIdSizeFunc(session, id), 8);
    EXPECT_EQ(readFile(p), "original");

    failOpens = false;
    // A failed lock is not remembered: the next access tries again, and the id works without being
    // registered anew.
    EXPECT_EQ(FilterReaderFunc(session, id, buf, 0, 8, &got), 0);
    EXPECT_EQ(std::string(buf, got), "original");
    EXPECT_EQ(session->lockedCount, 1);
    // One byte at offset 0 replaces only the first letter, so the 8-byte file ends as "Original"
    // and is not truncated.
    EXPECT_EQ(FilterWriterFunc(session, id, "O", 0, 1), 0);
    FilterDestroySession(session);
    session = nullptr;
    EXPECT_EQ(readFile(p), "Original");
}

TEST_F(FilterDll, FileExists) {
    std::string p = path("here.txt");
    writeFile(p, "x");
    // Success is 0 and a missing file is -1, the reverse of the fileExists callback, which returns
    // nonzero for an existing file.
    EXPECT_EQ(FilterFileExistsFunc(p.c_str()), 0);
    EXPECT_EQ(FilterFileExistsFunc((dir + "nothere.txt").c_str()), -1);
}

TEST_F(FilterDll, SessionRecordsComeFromThePool) {
    session = FilterCreateApiSession();
    ASSERT_NE(session, nullptr);
    // The pool reports the size of the block behind a pointer, so equality shows that the session
    // and its entries are pool blocks of exactly their own size.
    EXPECT_EQ(PoolBlockSize(session), sizeof(FilterSession));
    ASSERT_NE(FilterQueryTempIdFunc(session, 4), 0);
    EXPECT_EQ(PoolBlockSize(session->entries), sizeof(FilterEntry));
}

}  // namespace
