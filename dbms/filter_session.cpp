// Filter sessions: ids for swap objects, access by id, and the bound on objects locked at once.
// Pure logic: the object store is reached through the services of filter_session.h.
#include "dbms/filter_session.h"

#include <cstring>

namespace {

using namespace ovfilter;

constexpr unsigned short kInitialNextId = 3;
constexpr int kLargestTempCount = 131072;
constexpr unsigned char kReleasedMarker = 0x73;

bool sameId(const FilterEntry *e, int id) {
    return static_cast<unsigned short>(e->id) == static_cast<unsigned short>(id);
}

FilterEntry *findEntry(FilterSession *s, int id) {
    for (FilterEntry *e = s->entries; e; e = e->next)
        if (sameId(e, id)) return e;
    return nullptr;
}

bool idInUse(FilterSession *s, unsigned short id) { return findEntry(s, id) != nullptr; }

// The next free id after nextId, wrapping from 65535 to 3; 0 when every value is held.
int issueId(FilterSession *s) {
    for (unsigned tries = 0; tries <= 65535u; ++tries) {
        unsigned short next = static_cast<unsigned short>(s->nextId + 1);
        if (next == 0) next = kInitialNextId;
        s->nextId = next;
        if (next > FILTER_SECOND_ID && !idInUse(s, next)) return next;
    }
    return 0;
}

// Gives up the session's lock on the entry's object. The lock is gone whatever the unlock reports.
int dropLock(FilterSession *s, FilterEntry *e) {
    int rc = unlockObject(e->object);
    e->ownLock = 0;
    --s->lockedCount;
    return rc == 0 ? 0 : -1;
}

// Whether the session still holds its lock on the entry's object. A caller that unlocked the object
// behind the session's back took that lock away: the entry stops counting it.
bool holdsLock(FilterSession *s, FilterEntry *e) {
    if (e->ownLock && !objectLocked(e->object)) {
        e->ownLock = 0;
        --s->lockedCount;
    }
    return e->ownLock != 0;
}

// Frees a lock slot: unlocks the least recently used object the session holds (ties go to the earliest
// registered), unless a lock taken away behind the session's back already freed one.
int evictOne(FilterSession *s) {
    FilterEntry *victim = nullptr;
    for (FilterEntry *e = s->entries; e; e = e->next)
        if (holdsLock(s, e) && (!victim || e->stamp <= victim->stamp)) victim = e;
    if (s->lockedCount < FILTER_MAX_LOCKED) return 0;
    if (!victim) return -1;
    return dropLock(s, victim);
}

int takeLock(FilterSession *s, FilterEntry *e) {
    if (lockObject(e->object) != 0) return -1;
    e->ownLock = 1;
    ++s->lockedCount;
    return 0;
}

void releaseEntryRecord(FilterEntry *e) {
    std::memset(e, kReleasedMarker, sizeof *e);
    void *p = e;
    freeRecord(&p);
}

int registerObject(FilterSession *s, SwapObject *object, int id) {
    FilterEntry *e = static_cast<FilterEntry *>(allocRecord(sizeof(FilterEntry)));
    if (!e) return -1;
    e->id = static_cast<short>(id);
    e->ownLock = 0;
    e->object = object;
    e->stamp = 0;
    e->next = s->entries;
    if (s->lockedCount >= FILTER_MAX_LOCKED && evictOne(s) != 0) {
        releaseEntryRecord(e);
        return -1;
    }
    if (s->lockedCount < FILTER_MAX_LOCKED) takeLock(s, e);  // a failed lock leaves the entry unlocked
    s->entries = e;
    return 0;
}

// Registers a new object of the session's own under a fresh id; frees it when that fails.
int adopt(FilterSession *s, SwapObject *object) {
    if (!object) return 0;
    int id = issueId(s);
    if (id == 0 || registerObject(s, object, id) != 0) {
        freeObject(object);
        return 0;
    }
    return id;
}

void advanceClock(FilterSession *s) {
    if (++s->clock == 0) {
        for (FilterEntry *e = s->entries; e; e = e->next) e->stamp = 0;
        s->clock = 1;
    }
}

int touch(FilterSession *s, FilterEntry *e) {
    advanceClock(s);
    if (!holdsLock(s, e)) {
        if (s->lockedCount >= FILTER_MAX_LOCKED && evictOne(s) != 0) return -1;
        if (takeLock(s, e) != 0) return -1;
    }
    e->stamp = s->clock;
    return 0;
}

void releaseEntry(FilterSession *s, FilterEntry *e) {
    if (holdsLock(s, e)) dropLock(s, e);  // a failed unlock changes nothing here
    int id = static_cast<unsigned short>(e->id);
    if (id != FILTER_FIRST_ID && id != FILTER_SECOND_ID && e->object) freeObject(e->object);
    releaseEntryRecord(e);
}

}  // namespace

extern "C" {

FilterSession *Q_API FilterCreateApiSession(void) {
    FilterSession *s = static_cast<FilterSession *>(allocRecord(sizeof(FilterSession)));
    if (!s) return nullptr;
    s->clock = 0;
    s->entries = nullptr;
    s->nextId = kInitialNextId;
    s->lockedCount = 0;
    return s;
}

FilterSession *Q_API FilterBeginApiSession(SwapObject *first, SwapObject *second, int which) {
    FilterSession *s = FilterCreateApiSession();
    if (!s) return nullptr;
    bool ok = true;
    switch (static_cast<unsigned short>(which)) {
    case 0: break;
    case 1: ok = registerObject(s, first, FILTER_FIRST_ID) == 0; break;
    case 2: ok = registerObject(s, second, FILTER_SECOND_ID) == 0; break;
    case 3: {
        bool a = registerObject(s, first, FILTER_FIRST_ID) == 0;
        bool b = registerObject(s, second, FILTER_SECOND_ID) == 0;
        ok = a && b;
        break;
    }
    default: ok = false; break;
    }
    if (!ok) {
        FilterDestroySession(s);
        return nullptr;
    }
    return s;
}

void Q_API FilterDestroySession(FilterSession *session) {
    if (!session) return;
    while (FilterEntry *e = session->entries) {
        session->entries = e->next;
        releaseEntry(session, e);
    }
    void *p = session;
    freeRecord(&p);
}

int Q_API FilterQueryIdFunc(FilterSession *session, const char *name, int how) {
    if (!session || !name) return 0;
    SwapObject *object = nullptr;
    switch (static_cast<unsigned short>(how)) {
    case 0: object = overlayOnFile(name, 0, 0); break;
    case 1: object = overlayOnWriteableFile(name, 0, 0); break;
    default: return 0;
    }
    return adopt(session, object);
}

int Q_API FilterQueryTempIdFunc(FilterSession *session, int n) {
    if (!session) return 0;
    SwapObject *object = nullptr;
    if (n >= 1 && n <= kLargestTempCount) object = newFastObject(2 * n);
    if (!object) object = newObject();
    return adopt(session, object);
}

int Q_API FilterReleaseIdFunc(FilterSession *session, int id) {
    if (!session) return -1;
    for (FilterEntry **link = &session->entries; *link; link = &(*link)->next) {
        FilterEntry *e = *link;
        if (!sameId(e, id)) continue;
        *link = e->next;
        releaseEntry(session, e);
        return 0;
    }
    return -1;
}

int Q_API FilterReaderFunc(FilterSession *session, int id, void *buf, int offset, int len, int *got) {
    FilterEntry *e = session ? findEntry(session, id) : nullptr;
    if (!e) return -1;
    if (len < 0) {
        if (got) *got = 0;
        return -1;
    }
    if (touch(session, e) != 0) return -1;
    long long size = querySize(e->object);
    if (static_cast<long long>(offset) + len > size) {
        long long rest = size - offset;
        len = rest < 0 ? 0 : static_cast<int>(rest);
    }
    if (got) *got = len;
    return fillPtr(e->object, offset, buf, len) == 0 ? 0 : -1;
}

int Q_API FilterWriterFunc(FilterSession *session, int id, const void *buf, int offset, int len) {
    FilterEntry *e = session ? findEntry(session, id) : nullptr;
    if (!e || offset < 0 || len < 0) return -1;
    if (touch(session, e) != 0) return -1;
    return storePtr(e->object, offset, buf, len) == 0 ? 0 : -1;
}

int Q_API FilterQueryIdSizeFunc(FilterSession *session, int id) {
    FilterEntry *e = session ? findEntry(session, id) : nullptr;
    return e ? querySize(e->object) : 0;
}

int Q_API FilterQueryIdOffsetFunc(FilterSession *session, int id) {
    FilterEntry *e = session ? findEntry(session, id) : nullptr;
    return e ? queryCurrentOffset(e->object) : -1;
}

int Q_API FilterSetIdOffsetFunc(FilterSession *session, int id, int offset) {
    FilterEntry *e = session ? findEntry(session, id) : nullptr;
    return e ? setCurrentOffset(e->object, offset) : -1;
}

int Q_API FilterFileExistsFunc(const char *name) { return queryFileExist(name) != 0 ? 0 : -1; }

}  // extern "C"
