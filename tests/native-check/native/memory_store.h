// An object store in plain memory for the filter-session logic: objects keep their bytes and count their
// locks, freed objects are deleted (so the address sanitizer sees any later use), and locks, unlocks and
// object creation can be told to fail.
#ifndef OV_NATIVE_MEMORY_STORE_H
#define OV_NATIVE_MEMORY_STORE_H

#include "orvane/filter.h"

#include <map>
#include <string>
#include <vector>

struct SwapObject {
    std::vector<unsigned char> data;
    int position = 0;
    int locks = 0;
    bool callerOwned = false;
};

namespace store {

struct Settings {
    bool failLock = false;
    bool failUnlock = false;   // the lock is gone all the same, as when a close fails
    bool failFast = false;
    bool failObject = false;
    bool failOverlay = false;
};

extern Settings settings;
extern std::map<std::string, std::vector<unsigned char>> files;  // existing files
extern int liveObjects;          // objects made by the store and not yet freed
extern int liveRecords;          // records from allocRecord not yet freed
extern int badUnlocks;           // unlocks of objects that held no lock
extern int freedCallerObjects;   // frees of objects the caller owns

SwapObject *makeCallerObject(int size);

}  // namespace store

#endif
