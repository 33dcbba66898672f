// Task memory that the test server hands out: allocated here with CoTaskMemAlloc and counted, and seen
// being freed through an IMallocSpy registered with COM for the rest of the process.
#ifndef OV_TESTSERVER_TASK_MEMORY_H
#define OV_TESTSERVER_TASK_MEMORY_H

#include "testserver/control.h"

#include <cstddef>

namespace ovtest {

// Registers the spy once (COM must be initialised on this thread); the DLL then stays loaded, since COM
// calls the spy until the process ends. Returns false when COM refuses it.
bool WatchTaskMemory();

// Counting on (the start) or off. Off, the server's blocks are neither counted nor followed, and the
// counting itself allocates nothing.
void CountTaskMemory(bool on);

// A block for an output, counted as handed out; null when the allocator fails.
void *ServerAlloc(size_t size);

OvTestTaskMemory TaskMemoryCounts();
void ResetTaskMemory();
bool IsServerBlock(const void *block);

}  // namespace ovtest

#endif
