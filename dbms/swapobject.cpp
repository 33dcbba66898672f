// Swap objects: the base class, the memory-backed kinds and the exports common to every kind.
#include "dbms/swapobject.h"

#include <climits>
#include <cstring>

// ---- SwapObject -------------------------------------------------------------------------------------

SwapObject::~SwapObject() = default;
void SwapObject::KeepFile() {}

// The noexcept matters: a null result from an allocation function that may throw would not be
// tested, and the constructor would run on it.
void *SwapObject::operator new(std::size_t bytes) noexcept {
    return PoolAlloc(1, static_cast<unsigned int>(bytes), POOL_RAISE_ON_FAILURE);
}

// PoolFree gets the address of this parameter, a local copy, so the pointer held by the caller
// keeps its old value after the delete.
void SwapObject::operator delete(void *p) noexcept { PoolFree(&p); }

// With an extent of 100, offset 30 and a request of 50 give start 30 and size 50. A request of 80
// does not fit in the remaining 70 bytes, so size becomes 70. Offset 150 gives start 100 and an
// empty window.
void SwapObject::SetWindow(int32_t extent, int offset, int requested) {
    if (extent < 0) extent = 0;
    start = offset < 0 ? 0 : (offset > extent ? extent : offset);
    position = start;
    // Subtracting from the extent, rather than adding the request to start, cannot overflow even
    // for a request near INT_MAX.
    size = (requested > 0 && extent - start >= requested) ? requested : extent - start;
}

// ---- SwapObjectMemory -------------------------------------------------------------------------------

namespace {

// Locks a block for the length of one data operation.
class BlockLock {
public:
    explicit BlockLock(HGLOBAL h) : h_(h), p_(h ? static_cast<unsigned char *>(GlobalLock(h)) : nullptr) {}
    ~BlockLock() {
        // Unlocks only what was locked, so the block's own lock count stays balanced when
        // GlobalLock failed. Callers must test get() before using it.
        if (p_) GlobalUnlock(h_);
    }
    BlockLock(const BlockLock &) = delete;
    BlockLock &operator=(const BlockLock &) = delete;
    unsigned char *get() const { return p_; }

private:
    HGLOBAL h_;
    unsigned char *p_;
};

// GlobalSize may report more than was asked for, so an extent can exceed the requested bytes. A
// null handle counts as 0 and huge blocks are capped at INT_MAX.
int32_t BlockExtent(HGLOBAL h) {
    if (!h) return 0;
    SIZE_T n = GlobalSize(h);
    return n > SIZE_T(INT_MAX) ? INT_MAX : int32_t(n);
}

}  // namespace

// Runs after the derived destructor, so SwapObjectFast has already used the handle to free its
// block when it is cleared here.
SwapObjectMemory::~SwapObjectMemory() {
    StoreFinal(lockCount, kSwapDestroyedMarker);
    StoreFinal(handle, HGLOBAL(nullptr));
    StoreFinal(capacity, int32_t(0));
}

// The count changes even when -1 is returned. After an unlock at 0 the count is -1; the next lock
// brings it to 0 and still reports -1.
int SwapObjectMemory::LockObject() {
    lockCount = int16_t(lockCount + 1);
    return lockCount < 1 ? -1 : 0;
}

int SwapObjectMemory::UnlockObject() {
    lockCount = int16_t(lockCount - 1);
    return lockCount < 0 ? -1 : 0;
}

int SwapObjectMemory::ObjectLocked() { return lockCount > 0 ? 1 : 0; }

int SwapObjectMemory::FillPtr(int offset, void *buf, int len) {
    if (len == 0) return 0;
    // A range that leaves the window fails as a whole, with nothing copied: size 100, offset 90
    // and length 20 reach 110, so -1. The 64-bit sum keeps a large offset plus length from
    // wrapping past the test.
    if (len < 0 || offset < 0 || int64_t(offset) + len > size || !buf) return -1;
    BlockLock lock(handle);
    if (!lock.get()) return -1;
    std::memcpy(buf, lock.get() + start + offset, size_t(len));
    // The position is absolute in the block, while offsets passed in count from start; DBMSRead
    // subtracts start again to continue from here.
    position = start + offset + len;
    return 0;
}

int32_t SwapObjectMemory::QueryModDate() { return 0; }
int SwapObjectMemory::QueryFileName(char *) { return -1; }
void SwapObjectMemory::KeepFile() {}
int SwapObjectMemory::UpdateFileSize() { return -1; }
int SwapObjectMemory::IsValid() { return handle ? 1 : 0; }

SwapObject *SwapObjectMemory::OverlaySwapObject(int offset, int sz) {
    // The offset counts from the beginning of the block, not from this object's window. The
    // overlay shares the handle without owning it, so it must not be used once this object has
    // freed the block.
    return new SwapObjectOnHandle(handle, offset, sz);
}

// ---- SwapObjectOnHandle -----------------------------------------------------------------------------

SwapObjectOnHandle::SwapObjectOnHandle(HGLOBAL h, int offset, int sz) {
    handle = h;
    // The window is measured against the allocated block, not against how much a writer has stored
    // in it.
    const int32_t extent = BlockExtent(h);
    SetWindow(extent, offset, sz);
    capacity = extent;
}

SwapObjectOnHandle::~SwapObjectOnHandle() = default;
int SwapObjectOnHandle::StorePtr(int, const void *, int) { return -1; }
int SwapObjectOnHandle::AppendPtr(const void *, int) { return -1; }

// ---- SwapObjectFast ---------------------------------------------------------------------------------

SwapObjectFast::SwapObjectFast(int bytes) {
    // The block is not zero-filled and size stays 0: capacity is room to write, not readable
    // content.
    handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, SIZE_T(bytes));
    capacity = BlockExtent(handle);
}

SwapObjectFast::~SwapObjectFast() {
    if (handle) GlobalFree(handle);
}

int SwapObjectFast::Grow(int64_t end) {
    if (end > INT_MAX) return -1;
    HGLOBAL h = nullptr;
    // Doubling spares a reallocation on each small append: an end of 3000 asks for 6000 first, and
    // for exactly 3000 if that fails.
    if (end * 2 <= INT_MAX) h = GlobalReAlloc(handle, SIZE_T(end * 2), GMEM_MOVEABLE);
    if (!h) h = GlobalReAlloc(handle, SIZE_T(end), GMEM_MOVEABLE);
    if (!h) return -1;
    // A failed GlobalReAlloc leaves the old block valid, so the handle is replaced only after
    // success.
    handle = h;
    const int32_t extent = BlockExtent(h);
    if (extent == 0) return -1;
    capacity = extent;
    return 0;
}

int SwapObjectFast::StorePtr(int offset, const void *buf, int len) {
    if (offset < 0 || len < 0 || (len > 0 && !buf)) return -1;
    const int64_t end = int64_t(offset) + len;
    if (end > INT_MAX) return -1;
    // Growth must come before the lock, because GlobalReAlloc may move the block and leave a
    // locked pointer stale.
    if (end > capacity && Grow(end) != 0) return -1;
    BlockLock lock(handle);
    if (!lock.get()) return -1;
    // With size 10 and offset 15, bytes 10 to 14 are cleared. This happens for a zero length too,
    // which then extends the object to 15.
    if (offset > size) std::memset(lock.get() + size, 0, size_t(offset - size));  // a gap reads as zeros
    if (len) std::memcpy(lock.get() + offset, buf, size_t(len));
    position = int32_t(end);
    if (end > size) size = int32_t(end);
    return 0;
}

// Writes at the end of the content wherever the position stands, then leaves the position at the
// new end.
int SwapObjectFast::AppendPtr(const void *buf, int len) {
    if (len < 0 || (len > 0 && !buf)) return -1;
    const int64_t end = int64_t(size) + len;
    if (end > INT_MAX) return -1;
    if (end > capacity && Grow(end) != 0) return -1;
    BlockLock lock(handle);
    if (!lock.get()) return -1;
    if (len) std::memcpy(lock.get() + size, buf, size_t(len));
    size = int32_t(end);
    position = size;
    return 0;
}

// ---- Exports ----------------------------------------------------------------------------------------

namespace {

enum class CopyMode { Store, Append };

int CopyObject(SwapObject *dst, SwapObject *src, CopyMode mode) {
    // The total is read once, before the null test, since a null source counts as size 0. Fixing
    // it also lets an object be appended to itself without the loop chasing its growing end.
    const int total = DBMSQuerySize(src);
    if (!src || total <= 0) return 0;
    if (!dst) return -1;
    unsigned char buf[kSwapCopyBytes];
    for (int done = 0; done < total;) {
        // 5000 bytes go as 2048, 2048 and 904. A failure midway leaves the earlier chunks in the
        // destination.
        const int chunk = total - done < kSwapCopyBytes ? total - done : kSwapCopyBytes;
        if (DBMSFillPtr(src, done, buf, chunk) != 0) return -1;
        const int r = mode == CopyMode::Store ? DBMSStorePtr(dst, done, buf, chunk) : DBMSAppendPtr(dst, buf, chunk);
        if (r != 0) return -1;
        done += chunk;
    }
    return 0;
}

}  // namespace

extern "C" {

SwapObject *Q_API DBMSNewFastObject(int bytes) {
    if (bytes <= 0 || bytes > kSwapFastMaxBytes) return DBMSNewObject();
    MEMORYSTATUS status;
    std::memset(&status, 0, sizeof status);
    status.dwLength = sizeof status;
    GlobalMemoryStatus(&status);
    if (status.dwAvailPhys < kSwapFastMinAvailPhys) return DBMSNewObject();
    SwapObjectFast *obj = new SwapObjectFast(bytes);
    // The constructor cannot report a failed GlobalAlloc, so the handle is tested here and an
    // ordinary object is made instead.
    if (obj && obj->IsValid()) return obj;
    delete obj;
    return DBMSNewObject();
}

SwapObject *Q_API DBMSOverlaySwapObjectOnHandle(void *handle, int offset, int size) {
    return new SwapObjectOnHandle(static_cast<HGLOBAL>(handle), offset, size);
}

SwapObject *Q_API DBMSOverlaySwapObject(SwapObject *obj, int offset, int size) {
    return obj ? obj->OverlaySwapObject(offset, size) : nullptr;
}

int Q_API DBMSFreeObject(SwapObject *obj) {
    if (!obj) return -1;
    delete obj;
    return 0;
}

int Q_API DBMSLockObject(SwapObject *obj) { return obj ? obj->LockObject() : -1; }
int Q_API DBMSUnlockObject(SwapObject *obj) { return obj ? obj->UnlockObject() : -1; }
int Q_API DBMSObjectLocked(SwapObject *obj) { return obj ? obj->ObjectLocked() : 0; }

int Q_API DBMSQuerySize(SwapObject *obj) { return obj ? obj->size : 0; }
int Q_API DBMSQueryCurrentOffset(SwapObject *obj) { return obj ? obj->position - obj->start : 0; }

int Q_API DBMSSetCurrentOffset(SwapObject *obj, int offset) {
    if (!obj) return -1;
    // Only the upper side is clamped, to the window's end. The unsigned sum avoids signed overflow
    // for extreme offsets.
    obj->position = int32_t(uint32_t(obj->start) + uint32_t(offset < obj->size ? offset : obj->size));
    return 0;
}

// The base is the window's beginning, the current offset or the window's end for whence 0, 1 or 2.
// With size 100, offset -20 from the end gives 80.
int Q_API DBMSSeek(SwapObject *obj, int offset, int whence) {
    if (!obj) return -1;
    int64_t base;
    switch (whence) {
    case 0: base = 0; break;
    case 1: base = DBMSQueryCurrentOffset(obj); break;
    case 2: base = obj->size; break;
    default: return -1;
    }
    int64_t target = base + offset;
    if (target > INT_MAX) target = INT_MAX;
    if (target < INT_MIN) target = INT_MIN;
    return DBMSSetCurrentOffset(obj, int(target));
}

int Q_API DBMSFillPtr(SwapObject *obj, int offset, void *buf, int len) {
    return obj ? obj->FillPtr(offset, buf, len) : -1;
}

int Q_API DBMSRead(SwapObject *obj, void *buf, int len) {
    return obj ? obj->FillPtr(obj->position - obj->start, buf, len) : -1;
}

int Q_API DBMSStorePtr(SwapObject *obj, int offset, const void *buf, int len) {
    return obj ? obj->StorePtr(offset, buf, len) : -1;
}

int Q_API DBMSAppendPtr(SwapObject *obj, const void *buf, int len) {
    return obj ? obj->AppendPtr(buf, len) : -1;
}

// Appends at the end, not at the current position, and is all or nothing: the result is the full
// count or 0, with -1 for a null object.
int Q_API DBMSfwrite(const void *buf, int size, int count, SwapObject *obj) {
    if (!obj) return -1;
    if (size <= 0 || count <= 0) return 0;
    const int64_t bytes = int64_t(size) * count;
    if (bytes > INT_MAX) return 0;
    return obj->AppendPtr(buf, int(bytes)) == 0 ? count : 0;
}

// Storing overwrites from offset 0 and does not shorten the destination, so a longer one keeps its
// tail.
int Q_API DBMSCopySwapObject(SwapObject *dst, SwapObject *src) { return CopyObject(dst, src, CopyMode::Store); }
int Q_API DBMSAppendSwapObject(SwapObject *dst, SwapObject *src) { return CopyObject(dst, src, CopyMode::Append); }

void Q_API DBMSDoModuleTest(void) {}

}  // extern "C"
