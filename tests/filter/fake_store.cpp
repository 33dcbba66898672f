/*
 * Implements the ovfilter record and object functions in memory, on the Store that fake::current
 * points to. A test has to set that pointer before the session logic makes its first call and keep
 * the store alive until the last one. Locking, reading, writing, creating and freeing append to
 * the store's log, which joined() turns into one string for comparison. Freed objects are only
 * marked, so later calls refuse them while the test can still inspect them; the store deletes them
 * at its own end.
 */
#include "fake_store.h"

#include "dbms/filter_session.h"

#include <cstdlib>
#include <cstring>

namespace fake {

Store *current = nullptr;

Store::~Store() {
    for (SwapObject *o : made) delete o;
}

SwapObject *Store::make(const std::string &name, int size) {
    SwapObject *o = new SwapObject;
    o->name = name;
    o->data.assign(size, 0);
    made.push_back(o);
    return o;
}

// The entries "lock a" and "temp" give "lock a temp", without a leading space.
std::string Store::joined() const {
    std::string s;
    for (const std::string &e : log) s += (s.empty() ? "" : " ") + e;
    return s;
}

}  // namespace fake

namespace {

// Size of each live record, kept here because freeRecord receives only a pointer.
std::map<void *, unsigned int> recordSizes;

bool usable(SwapObject *o) { return o && !o->freed; }

}  // namespace

namespace ovfilter {

using fake::current;

void *allocRecord(unsigned int size) {
    ++current->liveRecords;
    void *p = std::calloc(1, size);
    recordSizes[p] = size;
    return p;
}

void freeRecord(void **record) {
    if (!*record) return;
    --current->liveRecords;
    unsigned int size = recordSizes[*record];
    recordSizes.erase(*record);
    // Entry records are recognised by size alone. They count as marked only if each byte is 0x73,
    // so the caller must fill the record before releasing it.
    if (size == sizeof(FilterEntry)) {
        ++current->entryRecordsReleased;
        const unsigned char *b = static_cast<const unsigned char *>(*record);
        bool marked = true;
        for (unsigned int i = 0; i < size; ++i) marked = marked && b[i] == 0x73;
        if (marked) ++current->entryRecordsMarked;
    }
    std::free(*record);
    *record = nullptr;
}

int lockObject(SwapObject *o) {
    if (!usable(o)) return -1;
    current->log.push_back("lock " + o->name);
    // The log entry comes first, so a refused lock shows up as an attempt while the count stays
    // unchanged.
    if (o->failLock) return -1;
    ++o->lockCount;
    return 0;
}

int unlockObject(SwapObject *o) {
    if (!usable(o)) return -1;
    current->log.push_back("unlock " + o->name);
    --o->lockCount;
    return (o->lockCount < 0 || o->failUnlock) ? -1 : 0;
}

int objectLocked(SwapObject *o) { return usable(o) && o->lockCount > 0 ? 1 : 0; }

int querySize(SwapObject *o) { return usable(o) ? static_cast<int>(o->data.size()) : 0; }
int queryCurrentOffset(SwapObject *o) { return usable(o) ? o->position : 0; }

int setCurrentOffset(SwapObject *o, int offset) {
    if (!usable(o)) return -1;
    int size = static_cast<int>(o->data.size());
    o->position = offset < size ? offset : size;
    return 0;
}

int fillPtr(SwapObject *o, int offset, void *buf, int len) {
    if (!usable(o)) return -1;
    current->log.push_back("fill " + o->name + " " + std::to_string(offset) + " " + std::to_string(len));
    // An empty read succeeds before the range check, whatever the offset.
    if (len == 0) return 0;
    // There are no partial reads: with 10 bytes, offset 6 and length 4 succeed, but length 5
    // fails.
    if (offset < 0 || len < 0 || offset + len > static_cast<int>(o->data.size())) return -1;
    std::memcpy(buf, o->data.data() + offset, len);
    o->position = offset + len;
    return 0;
}

int storePtr(SwapObject *o, int offset, const void *buf, int len) {
    if (!usable(o)) return -1;
    current->log.push_back("store " + o->name + " " + std::to_string(offset) + " " + std::to_string(len));
    if (offset < 0 || len < 0) return -1;
    // Writing past the end grows the object and zero-fills the gap: 3 bytes at offset 40 make the
    // size 43.
    if (o->data.size() < static_cast<size_t>(offset + len)) o->data.resize(offset + len);
    std::memcpy(o->data.data() + offset, buf, len);
    o->position = offset + len;
    return 0;
}

int freeObject(SwapObject *o) {
    if (!o) return -1;
    current->log.push_back("free " + o->name);
    o->freed = true;
    return 0;
}

SwapObject *overlayOnFile(const char *name, int offset, int size) {
    current->log.push_back(std::string("overlay ") + name + " " + std::to_string(offset) + " " +
                           std::to_string(size));
    auto it = current->files.find(name);
    if (it == current->files.end()) return nullptr;
    return current->make(name, it->second);
}

SwapObject *overlayOnWriteableFile(const char *name, int offset, int size) {
    current->log.push_back(std::string("writeable ") + name + " " + std::to_string(offset) + " " +
                           std::to_string(size));
    // Unlike the read-only overlay, a missing file gives an empty object here instead of null.
    auto it = current->files.find(name);
    return current->make(name, it == current->files.end() ? 0 : it->second);
}

SwapObject *newFastObject(int bytes) {
    current->log.push_back("fast " + std::to_string(bytes));
    if (current->fastGivesNothing) return nullptr;
    // The number is the count of objects made so far, shared with newObject: the first two can be
    // fast0 and temp1.
    return current->make("fast" + std::to_string(current->made.size()));
}

SwapObject *newObject() {
    current->log.push_back("temp");
    return current->make("temp" + std::to_string(current->made.size()));
}

int queryFileExist(const char *name) { return current->files.count(name) ? 1 : 0; }

}  // namespace ovfilter
