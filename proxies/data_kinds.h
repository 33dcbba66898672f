// The data model's kind (api/datamodel.h) of each string and record parameter of the method table, and
// back: what the test server and the runtime's recordings walk a server output with.
#ifndef OV_PROXIES_DATA_KINDS_H
#define OV_PROXIES_DATA_KINDS_H

#include "api/datamodel.h"
#include "proxies/method_table.h"

namespace ovmethods {

// The data model's kind of what a string or record output points to; the other parameters are words.
struct DataKindRow {
    Param param;
    ovdata::Kind kind;
};
inline constexpr DataKindRow kDataKinds[] = {
    {kString, ovdata::Kind::kText},
    {kWordPair, ovdata::Kind::kWordPair},
    {kWordTriple, ovdata::Kind::kWordTriple},
    {kWordQuad, ovdata::Kind::kWordQuad},
    {kBlock24, ovdata::Kind::kBlock24},
    {kStringList, ovdata::Kind::kStringList},
    {kWord32List, ovdata::Kind::kWord32List},
    {kPairList, ovdata::Kind::kPairList},
    {kByteList, ovdata::Kind::kByteList},
    {kQuadList, ovdata::Kind::kQuadList},
    {kTextRecList, ovdata::Kind::kTextRecList},
    {kLabelRecList, ovdata::Kind::kLabelRecList},
    {kGroupRecList, ovdata::Kind::kGroupRecList},
    {kTaggedItemList, ovdata::Kind::kTaggedItemList},
    {kPropVals, ovdata::Kind::kPropVals},
    {kTypedVal, ovdata::Kind::kTypedVal},
    {kPropVal, ovdata::Kind::kPropVal},
};

constexpr ovdata::Kind DataKind(Param param) {
    for (const DataKindRow &row : kDataKinds)
        if (row.param == param) return row.kind;
    return ovdata::Kind::kWord;
}

// The output kind whose data kind is `kind` (a record or list kind, or kText).
constexpr Param ParamOf(ovdata::Kind kind) {
    for (const DataKindRow &row : kDataKinds)
        if (row.kind == kind) return row.param;
    return kValue;
}

constexpr bool MapsEveryOutput() {
    for (int p = kString; p <= kPropVal; ++p)
        if (ParamOf(DataKind(static_cast<Param>(p))) != p) return false;
    return true;
}
static_assert(MapsEveryOutput(), "every string and record output has its data kind");

}  // namespace ovmethods

#endif
