// The test server's copies of the records it hands out. Unlike the runtime's copies these keep a
// record's shape exactly as given (a count with null items, a null string), so that a test can make the
// server answer anything a server may legally answer.
#ifndef OV_TESTSERVER_RECORDS_H
#define OV_TESTSERVER_RECORDS_H

#include "api/datamodel.h"
#include "proxies/method_table.h"

#include <cstddef>
#include <string>

namespace ovtest {

// The data model's kind of what a string or record output points to; the other parameters are words.
struct DataKindRow {
    ovmethods::Param param;
    ovdata::Kind kind;
};
inline constexpr DataKindRow kDataKinds[] = {
    {ovmethods::kString, ovdata::Kind::kText},
    {ovmethods::kWordPair, ovdata::Kind::kWordPair},
    {ovmethods::kWordTriple, ovdata::Kind::kWordTriple},
    {ovmethods::kWordQuad, ovdata::Kind::kWordQuad},
    {ovmethods::kBlock24, ovdata::Kind::kBlock24},
    {ovmethods::kStringList, ovdata::Kind::kStringList},
    {ovmethods::kWord32List, ovdata::Kind::kWord32List},
    {ovmethods::kPairList, ovdata::Kind::kPairList},
    {ovmethods::kByteList, ovdata::Kind::kByteList},
    {ovmethods::kQuadList, ovdata::Kind::kQuadList},
    {ovmethods::kTextRecList, ovdata::Kind::kTextRecList},
    {ovmethods::kLabelRecList, ovdata::Kind::kLabelRecList},
    {ovmethods::kGroupRecList, ovdata::Kind::kGroupRecList},
    {ovmethods::kTaggedItemList, ovdata::Kind::kTaggedItemList},
    {ovmethods::kPropVals, ovdata::Kind::kPropVals},
    {ovmethods::kTypedVal, ovdata::Kind::kTypedVal},
    {ovmethods::kPropVal, ovdata::Kind::kPropVal},
};

constexpr ovdata::Kind DataKind(ovmethods::Param param) {
    for (const DataKindRow &row : kDataKinds)
        if (row.param == param) return row.kind;
    return ovdata::Kind::kWord;
}

// The output kind whose data kind is `kind` (a record or list kind, or kText).
constexpr ovmethods::Param ParamOf(ovdata::Kind kind) {
    for (const DataKindRow &row : kDataKinds)
        if (row.kind == kind) return row.param;
    return ovmethods::kValue;
}

constexpr bool MapsEveryOutput() {
    for (int p = ovmethods::kString; p <= ovmethods::kPropVal; ++p)
        if (ParamOf(DataKind(static_cast<ovmethods::Param>(p))) != p) return false;
    return true;
}
static_assert(MapsEveryOutput(), "every string and record output has its data kind");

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
