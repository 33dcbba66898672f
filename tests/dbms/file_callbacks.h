// File callbacks for tests: real files through _lopen and _lcreat, with counters and injected faults.
#ifndef OV_TESTS_DBMS_FILE_CALLBACKS_H
#define OV_TESTS_DBMS_FILE_CALLBACKS_H

#include "orvane/dbms.h"

#include <windows.h>

#include <string>
#include <vector>

namespace dbmstest {

enum class Fault {
    None,
    FailOpen,          // open and create give -1 with ERROR_ACCESS_DENIED
    ReadOnlyHandle,    // opens for read/write hand out a read-only handle: writes come up short
    ForeignHandle,     // opens hand out an event handle that the file functions reject
};

struct Calls {
    int opens = 0, creates = 0, modDates = 0, sizes = 0, exists = 0, idles = 0;
    std::vector<int> openModes;
    std::vector<long> idlePositions;  // file offset of the last handle at each idle call
    int lastHandle = -1;
};

extern Calls calls;
extern Fault fault;

// Registers the table, clears the counters and the fault.
void Install();
// The table itself (for tests that register it differently).
DbmsIOCallbacks Table();

// Whether a handle that a callback handed out is still open.
bool HandleOpen(int h);

// A fresh path in the temporary directory; the file is removed when the holder goes.
struct TempPath {
    std::string path;
    explicit TempPath(const char *tag);
    ~TempPath();
    TempPath(const TempPath &) = delete;
    TempPath &operator=(const TempPath &) = delete;
    const char *c_str() const { return path.c_str(); }
};

bool Exists(const std::string &path);
std::string ReadAll(const std::string &path);
void WriteAll(const std::string &path, const std::string &bytes);
// `n` bytes 0, 1, 2, ... (mod 251).
std::string Pattern(int n, int seed = 0);

}  // namespace dbmstest

#endif
