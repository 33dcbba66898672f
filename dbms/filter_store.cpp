// The object-store services of the filter sessions, bound to the library's swap objects and allocator.
#include "dbms/filter_session.h"

namespace ovfilter {

// Binds the session logic's services to the DBMS and Pool exports. Each function passes its
// arguments on in the same order and returns the export's result unchanged, so error codes reach
// the session code as the library gives them. Session records come from the pool with
// POOL_RAISE_ON_FAILURE, which means a failed allocation ends the process instead of returning
// null.
void *allocRecord(unsigned int size) { return PoolAlloc(1, size, POOL_RAISE_ON_FAILURE); }
// Takes the pointer by address because PoolFree clears it after checking the block's guards, so
// both guards must still be intact here.
void freeRecord(void **record) { PoolFree(record); }

int lockObject(SwapObject *object) { return DBMSLockObject(object); }
int unlockObject(SwapObject *object) { return DBMSUnlockObject(object); }
int objectLocked(SwapObject *object) { return DBMSObjectLocked(object); }
int querySize(SwapObject *object) { return DBMSQuerySize(object); }
int queryCurrentOffset(SwapObject *object) { return DBMSQueryCurrentOffset(object); }
int setCurrentOffset(SwapObject *object, int offset) { return DBMSSetCurrentOffset(object, offset); }
int fillPtr(SwapObject *object, int offset, void *buf, int len) { return DBMSFillPtr(object, offset, buf, len); }
int storePtr(SwapObject *object, int offset, const void *buf, int len) {
    return DBMSStorePtr(object, offset, buf, len);
}
int freeObject(SwapObject *object) { return DBMSFreeObject(object); }

SwapObject *overlayOnFile(const char *name, int offset, int size) {
    return DBMSOverlaySwapObjectOnFile(name, offset, size);
}
SwapObject *overlayOnWriteableFile(const char *name, int offset, int size) {
    return DBMSOverlaySwapObjectOnWriteableFile(name, offset, size);
}
SwapObject *newFastObject(int bytes) { return DBMSNewFastObject(bytes); }
SwapObject *newObject() { return DBMSNewObject(); }
int queryFileExist(const char *name) { return DBMSQueryFileExist(name); }

}  // namespace ovfilter
