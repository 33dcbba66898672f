// The test server's copies of the records it hands out. Unlike the runtime's copies these keep a
// record's shape exactly as given (a count with null items, a null string), so that a test can make the
// server answer anything a server may legally answer.
#ifndef OV_TESTSERVER_RECORDS_H
#define OV_TESTSERVER_RECORDS_H

#include "proxies/data_kinds.h"

#include <cstddef>
#include <string>

namespace ovtest {

using ovmethods::DataKind;
using ovmethods::ParamOf;

typedef void *(*BlockAlloc)(size_t size);
typedef void (*BlockFree)(void *block);

// Size of the record a parameter of kind `kind` points to (a string pointer for kString).
size_t RecordSize(ovmethods::Param kind);

// Deep copy of *source into *destination (both of kind `kind`), every owned string and array allocated
// with `alloc`. For kString the records are string pointers.
void CopyRecord(ovmethods::Param kind, void *destination, const void *source, BlockAlloc alloc);

// Frees what a CopyRecord copy owns; the record itself stays.
void FreeRecord(ovmethods::Param kind, void *record, BlockFree free);

// Short text of a record for the call's line: "QuadList[2]", "WordPair{1,2}", "\"text\"", "null".
std::string DescribeRecord(ovmethods::Param kind, const void *record);

}  // namespace ovtest

#endif
