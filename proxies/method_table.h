// The server's method table as data (proxies/method_table.inc, generated from
// proxies/server_methods.txt): for each method its interface, slot, family and parameter kinds in order.
// The test server interprets its calls with it; tests walk it.
#ifndef OV_PROXIES_METHOD_TABLE_H
#define OV_PROXIES_METHOD_TABLE_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

namespace ovmethods {

// Kinds of server parameters.
enum Param : uint8_t {
    kIn,          // a 32-bit input
    kInText,      // input: address of a NUL-terminated text that the server reads
    kInResult,    // input: address of a 32-bit result that the server fills
    kInAddress,   // input: another address (the registration's sink and list)
    kStatus,      // address of the status
    kValue,       // address of a 32-bit value
    kString,      // address of a string pointer
    // Addresses of records (orvane/api.h). Flat records own no memory.
    kWordPair,
    kWordTriple,
    kWordQuad,
    kBlock24,
    kStringList,
    kWord32List,
    kPairList,
    kByteList,
    kQuadList,
    kTextRecList,
    kLabelRecList,
    kGroupRecList,
    kTaggedItemList,
    kPropVals,
    kTypedVal,
    kPropVal,
};

constexpr bool IsInput(Param p) { return p <= kInAddress; }
constexpr bool IsRecord(Param p) { return p >= kWordPair; }
// Outputs that the server fills with task memory: strings, lists, typed and property values.
constexpr bool OwnsMemory(Param p) { return p == kString || p >= kStringList; }

// A parameter of a server method as the word its calls are interpreted with: an address as it is, a
// number as its 32 bits.
template <typename T> inline uintptr_t Word(T value) {
    if constexpr (std::is_pointer_v<T>)
        return reinterpret_cast<uintptr_t>(value);
    else
        return static_cast<uintptr_t>(static_cast<uint32_t>(value));
}

constexpr int kMaxParams = 12;

struct Params {
    Param kinds[kMaxParams] = {};
    int count = 0;
    constexpr Params() = default;
    constexpr Params(std::initializer_list<Param> list) {
        for (Param p : list) kinds[count++] = p;
    }
};

struct Method {
    int iface;            // 1 IApiServer, 2 IApiServer2, 3 IApiServer3
    int slot;
    char family;          // 'A' to 'R'
    int failure;          // family B: what a failed call returns (-1 or 0)
    const char *name;     // the method's name in the interface
    const char *proxy;    // the proxy's name
    Params params;        // in the server's order

    Param param(int i) const { return params.kinds[i]; }
    int count() const { return params.count; }
};

inline constexpr Method kMethods[] = {
#define OV_PARAMS(...) Params{__VA_ARGS__}
#define OV_METHOD(iface, slot, family, failure, name, proxy, params) \
    {iface, slot, family, failure, #name, #proxy, OV_PARAMS params},
#include "proxies/method_table.inc"
#undef OV_METHOD
#undef OV_PARAMS
};

inline constexpr int kMethodCount = static_cast<int>(sizeof kMethods / sizeof kMethods[0]);

// The interfaces' names by number (1 to 3).
inline constexpr const char *kInterfaceNames[4] = {nullptr, "IApiServer", "IApiServer2", "IApiServer3"};

// Where the methods of interface `iface` begin in kMethods; for 4, the end of the table.
constexpr int FirstIndex(int iface) {
    int index = 0;
    while (index < kMethodCount && kMethods[index].iface < iface) ++index;
    return index;
}

// Where each interface's methods begin in kMethods (slot 3 first, slots in order), by number (1 to 3);
// entry 4 is the end of the table.
inline constexpr int kFirstIndex[5] = {0, FirstIndex(1), FirstIndex(2), FirstIndex(3), FirstIndex(4)};

// The table lists the interfaces 1 to 3 in order, each with its slots from 3 in order, as Find needs.
constexpr bool SlotsInOrder() {
    for (int i = 0; i < kMethodCount; ++i) {
        const int iface = kMethods[i].iface;
        if (iface < 1 || iface > 3 || kMethods[i].slot != 3 + i - kFirstIndex[iface]) return false;
    }
    return true;
}
static_assert(SlotsInOrder(), "each interface's slots run from 3 in order, the interfaces 1 to 3 in order");

// The method at a slot, or null.
inline const Method *Find(int iface, int slot) {
    if (iface < 1 || iface > 3 || slot < 3) return nullptr;
    const int index = kFirstIndex[iface] + slot - 3;
    return index < kFirstIndex[iface + 1] ? &kMethods[index] : nullptr;
}

// The record kind's name as the table writes it ("QuadList"), or null for a kind that is not a record.
constexpr const char *RecordName(Param p) {
    switch (p) {
    case kWordPair: return "WordPair";
    case kWordTriple: return "WordTriple";
    case kWordQuad: return "WordQuad";
    case kBlock24: return "Block24";
    case kStringList: return "StringList";
    case kWord32List: return "Word32List";
    case kPairList: return "PairList";
    case kByteList: return "ByteList";
    case kQuadList: return "QuadList";
    case kTextRecList: return "TextRecList";
    case kLabelRecList: return "LabelRecList";
    case kGroupRecList: return "GroupRecList";
    case kTaggedItemList: return "TaggedItemList";
    case kPropVals: return "PropVals";
    case kTypedVal: return "TypedVal";
    case kPropVal: return "PropVal";
    default: return nullptr;
    }
}

}  // namespace ovmethods

#endif
