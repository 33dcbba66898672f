// Movable handles on the platform's global memory: a 4-byte size prefix, then the data.
#include "orvane/util.h"

#include <windows.h>

#include <cstring>

namespace {

constexpr UINT kMovableZeroed = GMEM_MOVEABLE | GMEM_ZEROINIT;  // 0x42

// The null return is reached only if the flag is clear or Q_RaiseNoMemory returns.
QHandle fail(int flags) {
    if (flags & Q_RAISE_ON_FAILURE) Q_RaiseNoMemory();
    return nullptr;
}

unsigned int lockCount(HGLOBAL h) { return GlobalFlags(h) & GMEM_LOCKCOUNT; }

}  // namespace

extern "C" {

QHandle Q_API Q_HandleNew(unsigned int size, int flags) {
    if (size >= Q_HANDLE_SIZE_LIMIT) return fail(flags);
    HGLOBAL h = GlobalAlloc(kMovableZeroed, size + 4);
    if (!h) return fail(flags);
    // A movable block has no usable address until it is locked, so even writing the size prefix
    // takes a lock and unlock pair.
    void *p = GlobalLock(h);
    if (!p) {
        GlobalFree(h);
        return fail(flags);
    }
    std::memcpy(p, &size, 4);
    GlobalUnlock(h);
    return h;
}

// Returns 0 once freed, and 1 for null, a failed free or a handle that is still locked, since
// pointers to its data may be in use.
int Q_API Q_HandleDelete(QHandle handle) {
    if (!handle || lockCount(handle) != 0) return 1;
    return GlobalFree(handle) == nullptr ? 0 : 1;
}

void *Q_API Q_HandleLock(QHandle handle) {
    if (!handle) return nullptr;
    char *p = static_cast<char *>(GlobalLock(handle));
    // Callers see only the data; Q_HandleCopy and Q_HandleZero step back 4 bytes from this pointer
    // to read the size.
    return p ? p + 4 : nullptr;
}

int Q_API Q_HandleUnlock(QHandle handle) {
    if (!handle) return 1;
    GlobalUnlock(handle);
    // Gives the locks still held, so 0 means the handle can be resized or deleted again.
    return static_cast<int>(lockCount(handle));
}

QHandle Q_API Q_HandleResize(QHandle handle, unsigned int size, int flags) {
    // Resizing may move the block, which would leave pointers from an earlier lock dangling, so a
    // locked handle is refused.
    if (!handle || size >= Q_HANDLE_SIZE_LIMIT || lockCount(handle) != 0) return fail(flags);
    HGLOBAL h = GlobalReAlloc(handle, size + 4, kMovableZeroed);
    if (!h) return fail(flags);
    void *p = GlobalLock(h);
    if (!p) return fail(flags);
    // Reallocation carries the old prefix over, so the new size must be written here.
    std::memcpy(p, &size, 4);
    GlobalUnlock(h);
    return h;
}

unsigned int Q_API Q_HandleSize(QHandle handle) {
    if (!handle) return 0;
    const void *p = GlobalLock(handle);
    if (!p) return 0;
    unsigned int size;
    std::memcpy(&size, p, 4);
    GlobalUnlock(handle);
    return size;
}

int Q_API Q_HandleEqual(QHandle a, QHandle b) {
    if (!a || !b) return 0;
    unsigned int size = Q_HandleSize(a);
    if (size != Q_HandleSize(b)) return 0;
    const char *pa = static_cast<const char *>(Q_HandleLock(a));
    const char *pb = static_cast<const char *>(Q_HandleLock(b));
    // Sizes already match, so one length serves both; two empty handles are equal, while a null
    // handle equals nothing.
    int result = (pa && pb) ? (size == 0 || std::memcmp(pa, pb, size) == 0) : 0;
    if (pa) Q_HandleUnlock(a);
    if (pb) Q_HandleUnlock(b);
    return result;
}

int Q_API Q_HandleCopy(QHandle source, QHandle destination) {
    if (!source || !destination) return 1;
    char *dst = static_cast<char *>(Q_HandleLock(destination));
    if (!dst) return 1;
    const char *src = static_cast<const char *>(Q_HandleLock(source));
    if (!src) {
        Q_HandleUnlock(destination);
        return 1;
    }
    unsigned int srcSize, dstSize;
    std::memcpy(&srcSize, src - 4, 4);
    std::memcpy(&dstSize, dst - 4, 4);
    // Copies the smaller size and leaves the destination's own size alone: 4 bytes into a 10-byte
    // handle leave its last 6 unchanged. memmove allows both handles to be the same.
    std::memmove(dst, src, srcSize < dstSize ? srcSize : dstSize);
    Q_HandleUnlock(source);
    Q_HandleUnlock(destination);
    return 0;
}

int Q_API Q_HandleZero(QHandle handle) {
    char *p = static_cast<char *>(Q_HandleLock(handle));
    if (!p) return 1;
    unsigned int size;
    std::memcpy(&size, p - 4, 4);
    std::memset(p, 0, size);
    Q_HandleUnlock(handle);
    return 0;
}

}  // extern "C"
