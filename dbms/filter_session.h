// The object-store services that filter sessions run on. dbms/filter_store.cpp binds them to the
// library's swap objects and pooled allocator; tests of the session logic supply their own.
#ifndef OV_DBMS_FILTER_SESSION_H
#define OV_DBMS_FILTER_SESSION_H

#include "orvane/filter.h"

namespace ovfilter {

// A zero-filled record; ends the process when memory cannot be had.
void *allocRecord(unsigned int size);
// Releases a record from allocRecord and sets the pointer to null.
void freeRecord(void **record);

int lockObject(SwapObject *object);
int unlockObject(SwapObject *object);
// Non-zero while the object holds any lock, whoever took it.
int objectLocked(SwapObject *object);
int querySize(SwapObject *object);
int queryCurrentOffset(SwapObject *object);
int setCurrentOffset(SwapObject *object, int offset);
int fillPtr(SwapObject *object, int offset, void *buf, int len);
int storePtr(SwapObject *object, int offset, const void *buf, int len);
int freeObject(SwapObject *object);

SwapObject *overlayOnFile(const char *name, int offset, int size);
SwapObject *overlayOnWriteableFile(const char *name, int offset, int size);
SwapObject *newFastObject(int bytes);
SwapObject *newObject();
int queryFileExist(const char *name);

}  // namespace ovfilter

#endif
