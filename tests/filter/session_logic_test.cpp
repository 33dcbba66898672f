// Session bookkeeping against a stand-in object store: ids, locking and eviction, clipping, release.
#include "fake_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// Drives the filter session functions against an in-memory object store and checks the ids they
// issue, the locks they hold and the store calls they make. A test creates a session, calls the
// reader, writer, query or release functions on it, then compares the session's entry list, clock
// and lock count with the objects' own counts and the store's log. SetUp points fake::current at
// the fixture's store before session code runs. TearDown destroys the session first and then
// checks that no records are left over, so a test that destroys the fixture's session itself must
// set it back to null.
class SessionLogic : public ::testing::Test {
protected:
    void SetUp() override { fake::current = &store; }
    void TearDown() override {
        // A null session is accepted here, which covers tests that never made one or have already
        // destroyed theirs. The record checks below hold only after this call, because live
        // entries still own records.
        FilterDestroySession(session);
        EXPECT_EQ(store.liveRecords, 0);
        EXPECT_EQ(store.entryRecordsMarked, store.entryRecordsReleased);
        fake::current = nullptr;
    }

    // Compares the low 16 bits, as the session functions do, so 0x10001 finds id 1. A released id
    // gives null because its entry has left the list.
    static FilterEntry *entryOf(FilterSession *s, int id) {
        for (FilterEntry *e = s->entries; e; e = e->next)
            if (static_cast<unsigned short>(e->id) == static_cast<unsigned short>(id)) return e;
        return nullptr;
    }
    // Null has two meanings here: the id is not registered, or it was registered with a null
    // object.
    SwapObject *objectOf(int id) {
        FilterEntry *e = entryOf(session, id);
        return e ? e->object : nullptr;
    }
    int countEntries() const {
        int n = 0;
        for (FilterEntry *e = session->entries; e; e = e->next) ++n;
        return n;
    }
    // Ids whose objects are locked, in id order.
    std::vector<int> lockedIds() const {
        // Goes by the object's lock count rather than the entry's ownLock, so a lock held by the
        // caller would also put an id in this list.
        std::vector<int> ids;
        for (FilterEntry *e = session->entries; e; e = e->next)
            if (e->object && e->object->lockCount > 0) ids.insert(ids.begin(), e->id);
        // Front insertion already turns the newest-first list into registration order; the sort
        // keeps the result independent of how the list is linked.
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // Makes the smallest access that touches an entry: it locks the object if needed and renews
    // the stamp. It returns the reader's result code and not the byte count, so 0 is also the
    // answer for an empty object.
    int read1(int id) {
        char c;
        int got = -7;
        return FilterReaderFunc(session, id, &c, 0, 1, &got);
    }

    fake::Store store;
    // Destroyed by TearDown. After a destroy inside a test it must go back to null, or the same
    // session would be destroyed twice.
    FilterSession *session = nullptr;
};

TEST_F(SessionLogic, NewSessionIsEmptyAndIssuesFourFirst) {
    session = FilterCreateApiSession();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->clock, 0u);
    EXPECT_EQ(session->entries, nullptr);
    // nextId holds the last id issued, not the next one, so a start value of 3 makes 4 the first
    // id.
    EXPECT_EQ(session->nextId, 3);
    EXPECT_EQ(session->lockedCount, 0);
    EXPECT_EQ(FilterQueryTempIdFunc(session, 10), 4);
    EXPECT_EQ(FilterQueryTempIdFunc(session, 10), 5);
    EXPECT_EQ(session->nextId, 5);
}

// The low 16 bits of which choose the objects: bit 0 registers the first as id 1, bit 1 the second
// as id 2. So 0x10003 acts as 3, while 4, 0x10004 and -1 (65535) are refused before the store is
// called.
TEST_F(SessionLogic, BeginRegistersTheCallersObjectsByWhich) {
    struct Case {
        int which;
        bool made;
        std::vector<int> ids;  // registered ids, newest first
    } cases[] = {
        {0, true, {}},      {1, true, {1}},     {2, true, {2}},     {3, true, {2, 1}},
        {0x10003, true, {2, 1}}, {4, false, {}}, {-1, false, {}},   {0x10004, false, {}},
    };
    for (const Case &c : cases) {
        SwapObject *first = store.make("first", 10);
        SwapObject *second = store.make("second", 20);
        // Leaves the log with nothing but the calls made by FilterBeginApiSession, so a refused
        // value can be checked for having made none.
        store.log.clear();
        FilterSession *s = FilterBeginApiSession(first, second, c.which);
        ASSERT_EQ(s != nullptr, c.made) << c.which;
        if (!s) {
            EXPECT_EQ(store.joined(), "") << c.which;
            continue;
        }
        std::vector<int> ids;
        for (FilterEntry *e = s->entries; e; e = e->next) {
            ids.push_back(e->id);
            EXPECT_EQ(e->stamp, 0u);
            EXPECT_EQ(e->object, e->id == 1 ? first : second);
            EXPECT_EQ(e->object->lockCount, 1);
        }
        EXPECT_EQ(ids, c.ids) << c.which;
        EXPECT_EQ(s->lockedCount, static_cast<short>(c.ids.size()));
        EXPECT_EQ(s->nextId, 3) << "registration of 1 and 2 issues no id";
        // This session is local to the loop, so TearDown does not see it and it must be destroyed
        // here. The caller's objects get their locks back but are not freed, since the session
        // does not own them.
        FilterDestroySession(s);
        EXPECT_FALSE(first->freed);
        EXPECT_FALSE(second->freed);
        EXPECT_EQ(first->lockCount, 0);
        EXPECT_EQ(second->lockCount, 0);
    }
}

// A null object still gets an entry, which is why size and offset queries give 0 and release
// succeeds, while read, write and setting the offset fail with -1. Releasing id 1 leaves the entry
// of id 2, hence the count of one.
TEST_F(SessionLogic, NullObjectsCanBeRegisteredButNotAccessed) {
    session = FilterBeginApiSession(nullptr, nullptr, 3);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->lockedCount, 0);
    char buf[4] = {};
    int got = -7;
    EXPECT_EQ(FilterReaderFunc(session, 1, buf, 0, 4, &got), -1);
    EXPECT_EQ(FilterWriterFunc(session, 2, buf, 0, 4), -1);
    EXPECT_EQ(FilterQueryIdSizeFunc(session, 1), 0);
    EXPECT_EQ(FilterQueryIdOffsetFunc(session, 1), 0);
    EXPECT_EQ(FilterSetIdOffsetFunc(session, 1, 0), -1);
    EXPECT_EQ(FilterReleaseIdFunc(session, 1), 0);
    EXPECT_EQ(countEntries(), 1);
}

// A session holds at most five locks. Registering 4 to 9 leaves every stamp at 0, so the sixth
// registration evicts 4, the earliest. Reading 5 to 9 gives them stamps 1 to 5, so the later read
// of 4 evicts 5, the lowest stamp, and 4 gets stamp 6.
TEST_F(SessionLogic, SixthRegistrationAndLaterReadsEvictTheLeastRecentlyUsed) {
    session = FilterCreateApiSession();
    for (int id = 4; id <= 9; ++id) ASSERT_EQ(FilterQueryTempIdFunc(session, 8), id);
    EXPECT_EQ(lockedIds(), (std::vector<int>{5, 6, 7, 8, 9}));
    EXPECT_EQ(session->lockedCount, 5);
    EXPECT_EQ(objectOf(4)->lockCount, 0);

    // The objects are empty, so each read clips to 0 bytes and still touches its entry.
    for (int id = 5; id <= 9; ++id) ASSERT_EQ(read1(id), 0);
    EXPECT_EQ(session->clock, 5u);
    EXPECT_EQ(entryOf(session, 5)->stamp, 1u);
    EXPECT_EQ(entryOf(session, 9)->stamp, 5u);
    EXPECT_EQ(lockedIds(), (std::vector<int>{5, 6, 7, 8, 9}));

    store.log.clear();
    read1(4);
    EXPECT_EQ(lockedIds(), (std::vector<int>{4, 6, 7, 8, 9}));
    EXPECT_EQ(session->lockedCount, 5);
    EXPECT_EQ(entryOf(session, 4)->stamp, 6u);
    // The victim is unlocked before the new lock is taken, so the session does not go above five
    // locks even for a moment. The store is still asked for the data when the clipped length is 0.
    EXPECT_EQ(store.joined(),
              "unlock " + objectOf(5)->name + " lock " + objectOf(4)->name + " fill " + objectOf(4)->name + " 0 0");
}

// Registration leaves the stamp at 0 and does not advance the clock, so an id that was never read
// is evicted before one that was, even if it was registered later.
TEST_F(SessionLogic, EvictionTiesGoToTheEarliestRegistered) {
    session = FilterCreateApiSession();
    for (int i = 0; i < 5; ++i) FilterQueryTempIdFunc(session, 8);  // 4..8, all stamp 0
    read1(4);                                                        // 4 now has the newest stamp
    EXPECT_EQ(FilterQueryTempIdFunc(session, 8), 9);                 // evicts 5, the oldest of 5..8
    EXPECT_EQ(lockedIds(), (std::vector<int>{4, 6, 7, 8, 9}));
    EXPECT_EQ(FilterQueryTempIdFunc(session, 8), 10);  // 9 has stamp 0 too but is newer than 6
    EXPECT_EQ(lockedIds(), (std::vector<int>{4, 7, 8, 9, 10}));
}

// Reads are cut at the object's 100 bytes: offset 90 with length 20 gives 10, and an offset past
// the end succeeds with 0. The cases near 0x7FFFFFFF check that offset plus length is not allowed
// to overflow. A negative offset or length fails, but got is written even then (20 for offset -10,
// length 20), so it means something only when the result is 0.
TEST_F(SessionLogic, ReaderClipsToTheObjectsSize) {
    SwapObject *obj = store.make("data", 100);
    for (int i = 0; i < 100; ++i) obj->data[i] = static_cast<unsigned char>(i);
    session = FilterBeginApiSession(obj, nullptr, 1);
    struct Case {
        int offset, len;
        int rc, got;
    } cases[] = {
        {90, 20, 0, 10}, {120, 20, 0, 0}, {0, 100, 0, 100}, {100, 5, 0, 0}, {0, 0, 0, 0},
        {50, 10, 0, 10}, {0x7FFFFFF0, 100, 0, 0}, {10, 0x7FFFFFFF, 0, 90}, {5, -1, -1, 0},
        {-10, 20, -1, 20},
    };
    for (const Case &c : cases) {
        unsigned char buf[128];
        std::memset(buf, 0xEE, sizeof buf);
        int got = -7;
        EXPECT_EQ(FilterReaderFunc(session, 1, buf, c.offset, c.len, &got), c.rc) << c.offset << "+" << c.len;
        EXPECT_EQ(got, c.got) << c.offset << "+" << c.len;
        if (c.rc == 0) {
            // Each object byte holds its own index, so the byte read to buf[i] must equal offset +
            // i. This works because 100 bytes stay below 256.
            for (int i = 0; i < c.got; ++i) ASSERT_EQ(buf[i], c.offset + i);
        }
        // After a success this looks at the first byte behind the copied data; after a failure it
        // looks at byte 0, which shows the buffer was not touched at all. The largest got is 100,
        // inside the 128-byte buffer.
        EXPECT_EQ(buf[c.rc == 0 ? c.got : 0], 0xEE) << "nothing past the clipped length";
    }
    int before = static_cast<int>(store.log.size());
    char b[1];
    EXPECT_EQ(FilterReaderFunc(session, 1, b, 0, 1, nullptr), 0) << "got may be null";
    // One new log line means a single store call: the object is already locked, so the read needs
    // no second lock.
    EXPECT_EQ(static_cast<int>(store.log.size()), before + 1);
}

// Unlike reads, writes are not clipped to the current size but extend the object: 6 bytes at
// offset 2 turn a 4-byte object into one of 8 bytes.
TEST_F(SessionLogic, WriterStoresUnclippedAndRejectsNegativeOffsetsAndLengths) {
    SwapObject *obj = store.make("out", 4);
    session = FilterBeginApiSession(nullptr, obj, 2);
    EXPECT_EQ(FilterWriterFunc(session, 2, "abcdef", 2, 6), 0);
    // The explicit length 8 is needed because the expected text starts with zero bytes, where a
    // plain C string would end.
    EXPECT_EQ(std::string(obj->data.begin(), obj->data.end()), std::string("\0\0abcdef", 8));
    EXPECT_EQ(FilterQueryIdSizeFunc(session, 2), 8);
    store.log.clear();
    EXPECT_EQ(FilterWriterFunc(session, 2, "x", -1, 1), -1);
    EXPECT_EQ(FilterWriterFunc(session, 2, "x", 0, -1), -1);
    EXPECT_EQ(store.joined(), "") << "rejected writes reach nothing";
    EXPECT_EQ(FilterQueryIdSizeFunc(session, 2), 8);
}

TEST_F(SessionLogic, MissingIdsGiveTheStatedResults) {
    session = FilterBeginApiSession(store.make("a", 10), nullptr, 1);
    char buf[4];
    int got = -7;
    // The last value, 65538, is 2 in its low 16 bits, and id 2 is not registered here because
    // which was 1.
    for (int id : {2, 3, 4, 0, -1, 65537 + 1}) {
        EXPECT_EQ(FilterReaderFunc(session, id, buf, 0, 1, &got), -1) << id;
        EXPECT_EQ(FilterWriterFunc(session, id, buf, 0, 1), -1) << id;
        EXPECT_EQ(FilterQueryIdOffsetFunc(session, id), -1) << id;
        EXPECT_EQ(FilterSetIdOffsetFunc(session, id, 0), -1) << id;
        EXPECT_EQ(FilterReleaseIdFunc(session, id), -1) << id;
        // A missing id reports size 0, the same as an empty object. The offset query tells them
        // apart, with -1 for a missing id.
        EXPECT_EQ(FilterQueryIdSizeFunc(session, id), 0) << id;
    }
    // With an unknown id the reader returns before it writes got, unlike the failures for a
    // negative offset or length on a known id.
    EXPECT_EQ(got, -7);
    // Ids compare on their low 16 bits.
    EXPECT_EQ(FilterQueryIdSizeFunc(session, 0x10001), 10);
}

// Functions that hand out ids report failure as 0, a value that is never issued; the size query
// also gives 0, and the rest give -1. Destroying a null session does nothing.
TEST_F(SessionLogic, NullSessionGivesFailureValues) {
    char buf[4];
    int got = -7;
    EXPECT_EQ(FilterReaderFunc(nullptr, 1, buf, 0, 1, &got), -1);
    EXPECT_EQ(FilterWriterFunc(nullptr, 1, buf, 0, 1), -1);
    EXPECT_EQ(FilterQueryIdSizeFunc(nullptr, 1), 0);
    EXPECT_EQ(FilterQueryIdOffsetFunc(nullptr, 1), -1);
    EXPECT_EQ(FilterSetIdOffsetFunc(nullptr, 1, 0), -1);
    EXPECT_EQ(FilterReleaseIdFunc(nullptr, 1), -1);
    EXPECT_EQ(FilterQueryIdFunc(nullptr, "f", 1), 0);
    EXPECT_EQ(FilterQueryTempIdFunc(nullptr, 1), 0);
    FilterDestroySession(nullptr);
    EXPECT_EQ(store.joined(), "");
}

// Asking for the size or moving the offset must work on an evicted id without locking it again. If
// these calls touched the entry, a mere query could push another object out of a full session.
TEST_F(SessionLogic, QueriesAndOffsetsDoNotTouchTheEntry) {
    session = FilterCreateApiSession();
    for (int i = 0; i < 6; ++i) FilterQueryTempIdFunc(session, 4);  // id 4 is evicted, 5..9 locked
    FilterEntry *e = entryOf(session, 4);
    store.log.clear();
    EXPECT_EQ(FilterQueryIdSizeFunc(session, 4), 0);
    EXPECT_EQ(FilterQueryIdOffsetFunc(session, 4), 0);
    // Offset 3 is accepted although the object is empty, so the offset is not checked against the
    // size.
    EXPECT_EQ(FilterSetIdOffsetFunc(session, 4, 3), 0);
    EXPECT_EQ(store.joined(), "");
    EXPECT_EQ(e->stamp, 0u);
    EXPECT_EQ(session->clock, 0u);
    EXPECT_EQ(objectOf(4)->lockCount, 0);
    EXPECT_EQ(lockedIds(), (std::vector<int>{5, 6, 7, 8, 9}));
}

TEST_F(SessionLogic, ReleaseUnlocksFreesOwnedObjectsAndMarksTheEntry) {
    SwapObject *first = store.make("first", 10);
    session = FilterBeginApiSession(first, nullptr, 1);
    int t = FilterQueryTempIdFunc(session, 4);
    // Taken before the release, because objectOf finds nothing once the entry is gone. The store
    // keeps freed objects readable, so the freed flag can be checked afterwards.
    SwapObject *temp = objectOf(t);
    EXPECT_EQ(session->lockedCount, 2);

    EXPECT_EQ(FilterReleaseIdFunc(session, 1), 0);
    EXPECT_EQ(first->lockCount, 0);
    EXPECT_FALSE(first->freed);
    EXPECT_EQ(session->lockedCount, 1);
    EXPECT_EQ(entryOf(session, 1), nullptr);

    EXPECT_EQ(FilterReleaseIdFunc(session, t), 0);
    EXPECT_TRUE(temp->freed);
    EXPECT_EQ(session->lockedCount, 0);
    EXPECT_EQ(store.entryRecordsReleased, 2);
    EXPECT_EQ(store.entryRecordsMarked, 2);
    // The first release took the entry off the list, so a second one is treated as an unknown id
    // and does not free the object again.
    EXPECT_EQ(FilterReleaseIdFunc(session, t), -1);
}

// Destruction walks the list from its head, so the order is 5, 4, 2, 1. Objects the session made
// are unlocked and then freed; the two from the caller are only unlocked.
TEST_F(SessionLogic, DestroyFreesEveryOwnedObjectNewestFirst) {
    SwapObject *first = store.make("first", 1);
    SwapObject *second = store.make("second", 1);
    session = FilterBeginApiSession(first, second, 3);
    store.files["in.txt"] = 30;
    int a = FilterQueryIdFunc(session, "in.txt", 0);
    int b = FilterQueryTempIdFunc(session, 2);
    ASSERT_EQ(a, 4);
    ASSERT_EQ(b, 5);
    SwapObject *oa = objectOf(a), *ob = objectOf(b);
    store.log.clear();
    FilterDestroySession(session);
    session = nullptr;
    EXPECT_EQ(store.joined(), "unlock " + ob->name + " free " + ob->name + " unlock in.txt free in.txt" +
                                  " unlock second unlock first");
    EXPECT_TRUE(oa->freed);
    EXPECT_TRUE(ob->freed);
    EXPECT_FALSE(first->freed);
    EXPECT_FALSE(second->freed);
    EXPECT_EQ(store.entryRecordsMarked, 4);
}

// The low 16 bits of how select the call: 0 overlays an existing file and fails when it is
// missing, 1 makes a writeable object whether or not the file exists. So 0x10001 acts as 1, while
// 2 and -1 are refused without a store call.
TEST_F(SessionLogic, QueryIdMakesFileObjectsByHow) {
    session = FilterCreateApiSession();
    store.files["have.dat"] = 12;
    struct Case {
        const char *name;
        int how;
        bool made;
        const char *call;
    } cases[] = {
        {"missing.dat", 0, false, "overlay missing.dat 0 0"},
        {"have.dat", 0, true, "overlay have.dat 0 0"},
        {"missing.dat", 1, true, "writeable missing.dat 0 0"},
        {"have.dat", 0x10001, true, "writeable have.dat 0 0"},
        {"have.dat", 2, false, ""},
        {"have.dat", -1, false, ""},
    };
    // Advances only when an object is made, which checks that failed calls use up no id: the three
    // successes get 4, 5 and 6.
    int expectId = 4;
    for (const Case &c : cases) {
        store.log.clear();
        int entries = countEntries();
        int id = FilterQueryIdFunc(session, c.name, c.how);
        EXPECT_EQ(store.log.empty() ? "" : store.log[0], c.call) << c.name << " " << c.how;
        if (!c.made) {
            EXPECT_EQ(id, 0);
            EXPECT_EQ(countEntries(), entries);
            continue;
        }
        EXPECT_EQ(id, expectId++);
        EXPECT_EQ(FilterQueryIdSizeFunc(session, id), store.files.count(c.name) ? store.files[c.name] : 0);
        EXPECT_EQ(objectOf(id)->lockCount, 1);
    }
    EXPECT_EQ(FilterQueryIdFunc(session, nullptr, 0), 0);
}

// A temp id asks for a memory object of twice n bytes. With n = 131072 that is 262144, the largest
// request made; 131073 goes to a temporary file, and so do zero and negative sizes.
TEST_F(SessionLogic, TempIdsAskForMemoryWithinTheLimitElseATempFile) {
    session = FilterCreateApiSession();
    struct Case {
        int n;
        const char *calls;
    } cases[] = {
        {1, "fast 2"}, {131072, "fast 262144"}, {131073, "temp"}, {0, "temp"}, {-5, "temp"},
    };
    for (const Case &c : cases) {
        store.log.clear();
        EXPECT_NE(FilterQueryTempIdFunc(session, c.n), 0);
        ASSERT_FALSE(store.log.empty());
        EXPECT_EQ(store.log[0], c.calls) << c.n;
        EXPECT_EQ(store.log.size(), 2u) << "one object made, then locked";
    }
    // A size within the limit still ends up in a temporary file when the store cannot supply the
    // memory object.
    store.fastGivesNothing = true;
    store.log.clear();
    EXPECT_NE(FilterQueryTempIdFunc(session, 100), 0);
    ASSERT_GE(store.log.size(), 2u);
    EXPECT_EQ(store.log[0], "fast 200");
    EXPECT_EQ(store.log[1], "temp");
}

// Success is 0 and absence is -1, so the result must not be used as a truth value.
TEST_F(SessionLogic, FileExistsMapsToZeroOrMinusOne) {
    store.files["here"] = 1;
    EXPECT_EQ(FilterFileExistsFunc("here"), 0);
    EXPECT_EQ(FilterFileExistsFunc("gone"), -1);
}

TEST_F(SessionLogic, CallerLocksAreNeverUndone) {
    SwapObject *first = store.make("first", 10);
    first->lockCount = 1;  // the caller holds a lock
    session = FilterBeginApiSession(first, nullptr, 1);
    EXPECT_EQ(first->lockCount, 2);
    EXPECT_EQ(session->lockedCount, 1);
    // Id 1 and temp ids 4 to 7 fill the five locks. Making 8 evicts id 1, the earliest with stamp
    // 0, and making 9 evicts 4. The caller's own lock remains, so the count of first drops from 2
    // to 1.
    for (int i = 0; i < 6; ++i) FilterQueryTempIdFunc(session, 4);  // evicts id 1's session lock
    EXPECT_EQ(first->lockCount, 1);
    EXPECT_EQ(session->lockedCount, 5);
    // Victims are chosen by the lock the session itself holds. If the object's lock count decided,
    // first would look locked and the caller's lock would be taken away.
    for (int i = 0; i < 10; ++i) FilterQueryTempIdFunc(session, 4);
    EXPECT_EQ(first->lockCount, 1) << "an object the session does not hold is not chosen again";
    EXPECT_EQ(read1(1), 0);
    EXPECT_EQ(first->lockCount, 2) << "access takes the session's own lock";
    EXPECT_EQ(FilterReleaseIdFunc(session, 1), 0);
    EXPECT_EQ(first->lockCount, 1);
    // The read of id 1 evicted another entry to stay at five, so releasing id 1 leaves four.
    EXPECT_EQ(session->lockedCount, 4);
    FilterDestroySession(session);
    session = nullptr;
    EXPECT_EQ(first->lockCount, 1);
    EXPECT_FALSE(first->freed);
}

// The caller unlocks an object the session locked; the session notices when it next looks at the entry,
// locks the object again on access, and counts that lock once through later evictions and releases.
TEST_F(SessionLogic, LocksUndoneBehindTheSessionsBackAreTakenAgainAndCountedOnce) {
    enum Action { kRead, kWrite, kRelease, kRegister };
    // A lock undone by the caller frees a place in the count. With 4 to 8 held and 6 unlocked from
    // outside, reading id 1 evicts nothing, which leaves 1, 4, 5, 7 and 8. Reading the unlocked id
    // itself takes its lock again without pushing out another, and releasing it must not unlock it
    // a second time.
    struct Case {
        const char *what;
        int temps;     // temp ids made after id 1, from 4 on
        int unlocked;  // the id whose object the caller unlocks
        Action action;
        int id;        // the id the action uses (kRegister makes a new one)
        std::vector<int> locked;  // ids whose objects are locked afterwards
    } cases[] = {
        {"read", 0, 1, kRead, 1, {1}},
        {"write", 0, 1, kWrite, 1, {1}},
        {"release", 0, 1, kRelease, 1, {}},
        {"read of the unlocked id in a full session", 4, 5, kRead, 5, {1, 4, 5, 6, 7}},
        {"write of the unlocked id in a full session", 4, 1, kWrite, 1, {1, 4, 5, 6, 7}},
        {"registration in a full session", 4, 1, kRegister, 0, {4, 5, 6, 7, 8}},
        {"read of an evicted id in a full session", 5, 6, kRead, 1, {1, 4, 5, 7, 8}},
        {"release in a full session", 4, 6, kRelease, 6, {1, 4, 5, 7}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SwapObject *a = store.make("a", 10);
        session = FilterBeginApiSession(a, nullptr, 1);
        ASSERT_NE(session, nullptr);
        for (int i = 0; i < c.temps; ++i) ASSERT_EQ(FilterQueryTempIdFunc(session, 8), 4 + i);
        SwapObject *o = objectOf(c.unlocked);
        ASSERT_EQ(o->lockCount, 1);
        --o->lockCount;  // DBMSUnlockObject behind the session's back
        switch (c.action) {
        case kRead: EXPECT_EQ(read1(c.id), 0); break;
        case kWrite: EXPECT_EQ(FilterWriterFunc(session, c.id, "x", 0, 1), 0); break;
        case kRelease: EXPECT_EQ(FilterReleaseIdFunc(session, c.id), 0); break;
        case kRegister: EXPECT_EQ(FilterQueryTempIdFunc(session, 8), 4 + c.temps); break;
        }
        EXPECT_EQ(lockedIds(), c.locked);
        EXPECT_EQ(session->lockedCount, static_cast<short>(c.locked.size()));

        // Every later access, eviction and release keeps one lock per held entry, never unlocks an
        // unlocked object, and the session ends with every lock given back.
        std::vector<int> ids;
        // Collected once, so the id added in round 1 is never read itself but still competes for
        // locks in round 2.
        for (FilterEntry *e = session->entries; e; e = e->next) ids.push_back(e->id);
        for (int round = 0; round < 3; ++round) {
            for (int id : ids) {
                ASSERT_EQ(read1(id), 0) << id;
                int held = 0;
                for (FilterEntry *e = session->entries; e; e = e->next) {
                    held += e->ownLock;
                    // The caller holds no locks of its own in this test, so each object's count
                    // must equal the session's share exactly, 0 or 1.
                    ASSERT_EQ(e->object->lockCount, e->ownLock) << e->id;
                }
                ASSERT_EQ(held, session->lockedCount);
            }
            if (round == 1) {
                ASSERT_NE(FilterQueryTempIdFunc(session, 8), 0);
            }
        }
        FilterDestroySession(session);
        session = nullptr;
        // The store also keeps objects from earlier cases and freed ones, so this checks that none
        // of them was left locked or unlocked too often.
        for (SwapObject *made : store.made) EXPECT_EQ(made->lockCount, 0) << made->name;
    }
}

TEST_F(SessionLogic, LockedCountFollowsTheHeldLocks) {
    session = FilterCreateApiSession();
    for (int i = 0; i < 12; ++i) {
        FilterQueryTempIdFunc(session, 4);
        // The remainder lies between 0 and i, so the id read is one of the i + 1 registered so
        // far. For i = 11 it is 77 % 12 = 5, which reads id 9. The jumps mix hits on locked
        // entries with reads that must evict.
        read1(4 + (i * 7) % (i + 1));
        int held = 0;
        for (FilterEntry *e = session->entries; e; e = e->next) held += e->ownLock;
        ASSERT_EQ(held, session->lockedCount);
        ASSERT_LE(session->lockedCount, 5);
        ASSERT_EQ(static_cast<int>(lockedIds().size()), session->lockedCount);
    }
}

// A lock that fails while the session begins does not fail the session: the entry stays, with
// ownLock 0. Later accesses try the lock again, so the same read works once the object allows it,
// without a new registration.
TEST_F(SessionLogic, FailedLockLeavesTheEntryRegisteredAndTheTouchFails) {
    SwapObject *obj = store.make("stubborn", 10);
    obj->failLock = true;
    session = FilterBeginApiSession(obj, nullptr, 1);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->lockedCount, 0);
    EXPECT_EQ(entryOf(session, 1)->ownLock, 0);
    char buf[10];
    int got = -7;
    EXPECT_EQ(FilterReaderFunc(session, 1, buf, 0, 10, &got), -1);
    EXPECT_EQ(got, -7) << "a failed touch reads nothing";
    EXPECT_EQ(FilterWriterFunc(session, 1, buf, 0, 10), -1);
    EXPECT_NE(entryOf(session, 1), nullptr);
    obj->failLock = false;
    EXPECT_EQ(FilterReaderFunc(session, 1, buf, 0, 10, &got), 0);
    EXPECT_EQ(got, 10);
    EXPECT_EQ(session->lockedCount, 1);
}

// Here the unlock drops the lock but reports failure. The eviction then counts as failed, so the
// new id is refused and its object freed, yet the held count must still fall to 4. The next
// registration finds a free place and needs no eviction.
TEST_F(SessionLogic, FailedUnlockFailsTheEvictionAndItsRegistration) {
    session = FilterCreateApiSession();
    for (int i = 0; i < 5; ++i) FilterQueryTempIdFunc(session, 4);
    SwapObject *oldest = objectOf(4);
    oldest->failUnlock = true;
    int entries = countEntries();
    size_t made = store.made.size();
    EXPECT_EQ(FilterQueryTempIdFunc(session, 4), 0);
    EXPECT_EQ(countEntries(), entries);
    ASSERT_EQ(store.made.size(), made + 1);
    EXPECT_TRUE(store.made.back()->freed) << "the object made for the failed id is freed";
    EXPECT_FALSE(oldest->freed);
    EXPECT_EQ(oldest->lockCount, 0) << "the lock is gone";
    EXPECT_EQ(session->lockedCount, 4) << "and no longer counted";
    EXPECT_NE(FilterQueryTempIdFunc(session, 4), 0);
    EXPECT_EQ(session->lockedCount, 5);
}

// Reading the evicted id 4 must first evict 5, whose unlock fails, so the read gives -1 and 4
// stays unlocked. The lost lock has already left the count, so a plain retry succeeds.
TEST_F(SessionLogic, TouchEvictsAtTheLimitAndFailsWhenEvictionFails) {
    session = FilterCreateApiSession();
    for (int i = 0; i < 6; ++i) FilterQueryTempIdFunc(session, 4);  // 4 unlocked, 5..9 locked
    objectOf(5)->failUnlock = true;
    EXPECT_EQ(read1(4), -1);
    EXPECT_EQ(objectOf(4)->lockCount, 0);
    EXPECT_EQ(session->lockedCount, 4);
    EXPECT_EQ(read1(4), 0);
    EXPECT_EQ(objectOf(4)->lockCount, 1);
    EXPECT_EQ(session->lockedCount, 5);
}

TEST_F(SessionLogic, ClockWrapResetsEveryStamp) {
    session = FilterCreateApiSession();
    for (int i = 0; i < 3; ++i) FilterQueryTempIdFunc(session, 4);
    read1(4);
    read1(5);
    // Set directly to reach the wrap without four billion reads. The next tick would give stamp 0,
    // which would make the entry just used look like the oldest; instead the other stamps go to 0
    // and the clock restarts at 1. Ids 4 and 5 lose their relative order by this.
    session->clock = 0xFFFFFFFFu;
    read1(6);
    EXPECT_EQ(session->clock, 1u);
    EXPECT_EQ(entryOf(session, 6)->stamp, 1u);
    EXPECT_EQ(entryOf(session, 5)->stamp, 0u);
    EXPECT_EQ(entryOf(session, 4)->stamp, 0u);
    read1(4);
    EXPECT_EQ(entryOf(session, 4)->stamp, 2u);
}

// After 65535 the search restarts at 3, passing over 0, 1 and 2. Id 4 is still live and is
// skipped, while 5 was released and can be issued again. nextId ends at the id really issued, not
// at the first one tried.
TEST_F(SessionLogic, IdsWrapToThreeAndSkipLiveValues) {
    session = FilterCreateApiSession();
    ASSERT_EQ(FilterQueryTempIdFunc(session, 1), 4);
    ASSERT_EQ(FilterQueryTempIdFunc(session, 1), 5);
    FilterReleaseIdFunc(session, 5);
    session->nextId = 65534;
    EXPECT_EQ(FilterQueryTempIdFunc(session, 1), 65535);
    EXPECT_EQ(FilterQueryTempIdFunc(session, 1), 3);
    EXPECT_EQ(FilterQueryTempIdFunc(session, 1), 5) << "4 is still registered";
    EXPECT_EQ(session->nextId, 5);
    // A zero-length read needs neither a buffer nor a got pointer.
    EXPECT_EQ(FilterReaderFunc(session, 65535, nullptr, 0, 0, nullptr), 0);
    EXPECT_EQ(FilterReaderFunc(session, -1, nullptr, 0, 0, nullptr), 0) << "-1 is 65535 on 16 bits";
    EXPECT_EQ(FilterReleaseIdFunc(session, 65535), 0);
}

// Ids 1 and 2 are kept for the caller's objects even in a session that registered none. From 65535
// the next id is 3, and from 0 the search also begins at 3, which is live by then, so 4 is issued.
TEST_F(SessionLogic, IdsOneAndTwoAreNeverIssuedEvenWhenFree) {
    session = FilterCreateApiSession();
    session->nextId = 65535;
    EXPECT_EQ(FilterQueryTempIdFunc(session, 1), 3);
    session->nextId = 0;
    EXPECT_EQ(FilterQueryTempIdFunc(session, 1), 4) << "3 is live";
}

}  // namespace
