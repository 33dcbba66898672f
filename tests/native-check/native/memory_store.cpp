/*
 * Answers the filter-session calls from byte vectors and counts what it hands out, so a test can
 * look for leaks and stray unlocks afterwards. Overlay calls copy bytes out of `files` into a new
 * object; storing into that object leaves the map as it was. The `settings` switches are read on
 * each call, so a test can flip one between two steps of a session.
 */
#include "memory_store.h"

#include "dbms/filter_session.h"

#include <cstdlib>
#include <cstring>

namespace store {
Settings settings;
std::map<std::string, std::vector<unsigned char>> files;
int liveObjects = 0;
int liveRecords = 0;
int badUnlocks = 0;
int freedCallerObjects = 0;

// Not counted in liveObjects, and freeObject refuses to delete it, so whoever calls this must
// delete it. The size must not be negative, since the cast would make it huge.
SwapObject *makeCallerObject(int size) {
    SwapObject *o = new SwapObject;
    o->data.assign(static_cast<size_t>(size), 0xC5);
    o->callerOwned = true;
    return o;
}
}  // namespace store

namespace {
SwapObject *made(std::vector<unsigned char> data) {
    SwapObject *o = new SwapObject;
    o->data = std::move(data);
    ++store::liveObjects;
    return o;
}
}  // namespace

namespace ovfilter {

void *allocRecord(unsigned int size) {
    void *p = std::calloc(1, size);
    if (!p) std::abort();
    ++store::liveRecords;
    return p;
}

void freeRecord(void **record) {
    if (!record || !*record) return;
    std::free(*record);
    *record = nullptr;
    --store::liveRecords;
}

int lockObject(SwapObject *o) {
    if (!o || store::settings.failLock) return -1;
    ++o->locks;
    return 0;
}

int unlockObject(SwapObject *o) {
    if (!o) return -1;
    // An unmatched unlock is counted, and the lock count stays at zero rather than going negative.
    if (o->locks <= 0) {
        ++store::badUnlocks;
        return -1;
    }
    --o->locks;
    return store::settings.failUnlock ? -1 : 0;
}

int objectLocked(SwapObject *o) { return o && o->locks > 0 ? 1 : 0; }

int querySize(SwapObject *o) { return o ? static_cast<int>(o->data.size()) : 0; }
int queryCurrentOffset(SwapObject *o) { return o ? o->position : -1; }

int setCurrentOffset(SwapObject *o, int offset) {
    if (!o) return -1;
    int size = static_cast<int>(o->data.size());
    o->position = offset < 0 ? 0 : (offset < size ? offset : size);
    return 0;
}

int fillPtr(SwapObject *o, int offset, void *buf, int len) {
    // The sum is taken in long long because offset + len can overflow an int. A range past the end
    // fails whole: nothing is copied and the position stays.
    if (!o || offset < 0 || len < 0 || static_cast<long long>(offset) + len > static_cast<long long>(o->data.size()))
        return -1;
    if (len) std::memcpy(buf, o->data.data() + offset, static_cast<size_t>(len));
    o->position = offset + len;
    return 0;
}

int storePtr(SwapObject *o, int offset, const void *buf, int len) {
    if (!o || offset < 0 || len < 0 || static_cast<long long>(offset) + len > 0x1000000) return -1;
    size_t end = static_cast<size_t>(offset) + static_cast<size_t>(len);
    // A write past the end grows the object with zero bytes in the gap: 2 bytes at offset 8 of a
    // 3-byte object give 10 bytes, with 3 to 7 zero.
    if (o->data.size() < end) o->data.resize(end);
    if (len) std::memcpy(o->data.data() + offset, buf, static_cast<size_t>(len));
    o->position = static_cast<int>(end);
    return 0;
}

int freeObject(SwapObject *o) {
    if (!o) return -1;
    if (o->callerOwned) {
        ++store::freedCallerObjects;
        return -1;
    }
    delete o;
    --store::liveObjects;
    return 0;
}

SwapObject *overlayOnFile(const char *name, int, int) {
    auto it = store::files.find(name);
    if (it == store::files.end() || store::settings.failOverlay) return nullptr;
    return made(it->second);
}

SwapObject *overlayOnWriteableFile(const char *name, int, int) {
    if (store::settings.failOverlay) return nullptr;
    auto it = store::files.find(name);
    return made(it == store::files.end() ? std::vector<unsigned char>() : it->second);
}

SwapObject *newFastObject(int bytes) {
    if (store::settings.failFast || bytes < 0) return nullptr;
    SwapObject *o = made({});
    // Just capacity is set aside; querySize still reports 0 until something is stored.
    o->data.reserve(static_cast<size_t>(bytes));
    return o;
}

SwapObject *newObject() { return store::settings.failObject ? nullptr : made({}); }

int queryFileExist(const char *name) { return name && store::files.count(name) ? 1 : 0; }

}  // namespace ovfilter
