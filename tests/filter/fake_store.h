// A stand-in object store for the session logic: objects count their locks, keep their bytes in memory,
// can be told to fail, and every call is logged.
#ifndef OV_TESTS_FILTER_FAKE_STORE_H
#define OV_TESTS_FILTER_FAKE_STORE_H

#include "orvane/filter.h"

#include <map>
#include <string>
#include <vector>

struct SwapObject {
    std::string name;
    int lockCount = 0;
    int position = 0;
    std::vector<unsigned char> data;
    bool freed = false;
    bool failLock = false;
    bool failUnlock = false;  // the unlock happens but reports -1, as a failing close does
};

namespace fake {

struct Store {
    std::vector<std::string> log;              // "lock a", "unlock a", "free a", "fast 200", "temp", ...
    std::map<std::string, int> files;          // existing files and their sizes
    bool fastGivesNothing = false;
    int liveRecords = 0;
    int entryRecordsReleased = 0;
    int entryRecordsMarked = 0;                // entry records that were all 0x73 when released
    std::vector<SwapObject *> made;            // objects the store made, owned here

    ~Store();
    SwapObject *make(const std::string &name, int size = 0);
    std::string joined() const;                // the log, space separated
};

extern Store *current;

}  // namespace fake

#endif
