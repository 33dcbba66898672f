// Sample records of every output kind for the test server to hand out, and the checks of what a proxy
// hands the client: the same contents, in blocks of the client's own.
#ifndef OV_TESTS_PROXIES_RECORDS_CHECK_H
#define OV_TESTS_PROXIES_RECORDS_CHECK_H

#include "proxies/method_table.h"
#include "orvane/api.h"

#include <string>
#include <vector>

// A sample of the kind, as OvTestOutput.source takes it (for kString the text itself).
const void *SampleSource(ovmethods::Param kind);
// The same sample as a record of the kind (for kString the address of a string pointer).
const void *SampleRecord(ovmethods::Param kind);

// Blocks that the server's deep copy of `record` consists of (strings, arrays and code-19 blocks).
int OwnedBlocks(ovmethods::Param kind, const void *record);

// Compares a client's copy with the record it was copied from, field by field (the first difference is
// returned, or an empty text), and appends every block the copy owns to `blocks`.
std::string CompareCopy(ovmethods::Param kind, const void *copy, const void *original,
                        std::vector<const void *> *blocks);

// Releases a client's copy with the runtime's memory functions.
void ReleaseCopy(ovmethods::Param kind, void *record);

// Size of a record of the kind (a string pointer for kString).
size_t KindSize(ovmethods::Param kind);

#endif
