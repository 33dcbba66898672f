// The six default parameter lists, each a table, and the bit test over a list's bit set.
// Pure logic: no <windows.h>.
#define ORVANE_API_NO_WINDOWS_H
#include "api/default_params.h"
#include "api/typecodes.h"
#include "util/heap_check.h"

#include "orvane/client.h"
#include "orvane/format.h"
#include "orvane/proxies.h"
#include "orvane/util.h"

#include <algorithm>
#include <cstring>

namespace ovdefaults {

using ovdata::kCodeDefault;
using ovdata::kCodeQuad;
using ovdata::kCodeText;

namespace {

// Shorthands for the tables: a code-1 value, a code-3 null string, a code-3 text, a code-10 quad.
constexpr DefaultEntry V(int32_t num, int32_t value) { return {num, kCodeDefault, value, nullptr}; }
// A null text ends up as a null pointer in the built entry, not as an empty text.
constexpr DefaultEntry S(int32_t num) { return {num, kCodeText, 0, nullptr}; }
constexpr DefaultEntry T(int32_t num, const char *text) { return {num, kCodeText, 0, text}; }
// Holds no value of its own: BuildDefaults writes only the code, and the zeros come from the
// zeroed array.
constexpr DefaultEntry Q(int32_t num) { return {num, kCodeQuad, 0, nullptr}; }

const DefaultEntry kListA[] = {
    V(1005, 1),          V(1000, 6137),  T(1001, "!,.:;?"),         T(1002, "!%),.:;?]}"),
    T(1003, "$([{"),     T(1004, "."),   T(1006, "resultfile.dct"), V(1007, 1),
};

// Numbers 1 to 42 occur once each, but not in numeric order. The built list keeps the table's
// order, so callers find an entry by its number through FindProp, not by position.
const DefaultEntry kListB[] = {
    V(1, 0),  V(5, 1),  V(7, 0),  V(8, 0),  V(33, 0), V(9, 0),  V(10, 0), V(11, 0), V(13, 0), V(2, 0),
    V(14, 0), V(15, 0), V(16, 12), V(17, 5), V(18, 0), V(19, 0), V(20, 0), V(21, 5), V(22, 0), V(23, 0),
    V(28, 0), V(24, 0), V(25, 0), V(32, 0), V(26, 1), V(27, 0), V(29, 0), V(6, 0),  V(30, 0), V(42, 0),
    V(4, 0),  V(3, 0),  V(12, 0), S(31),    V(36, 12), V(35, 12), S(34),   V(37, 0), S(38),    S(39),
    V(40, 0), V(41, 0),
};

// Numbers 1 to 21 without 15, hence 20 entries.
const DefaultEntry kListC[] = {
    V(1, 0),  V(4, 1), V(5, 2),  V(6, 2),  V(7, 0),  V(8, 0),  V(10, 0), V(9, 0),  V(11, 1), V(13, 438),
    V(2, 0),  V(12, 0), V(3, 0), V(14, 0), S(16),    S(18),    V(17, 0), V(20, 0), V(19, 0), V(21, 0),
};

const DefaultEntry kListD[] = {
    V(1, 0),  V(2, 0),  V(4, 5),  V(5, 0),  S(6),     V(7, 0),  V(8, 0),  V(9, 0),  V(10, 0), V(11, 0),
    V(12, 0), V(33, 0), V(17, 0), V(13, 1), V(15, 72), V(14, 1), V(16, 12), V(18, 1), V(32, 1), V(19, 1),
    S(20),    V(21, 10), V(22, 1), V(23, 1), V(24, 1), S(25),    V(26, 1), V(27, 0), S(29),    V(30, 0),
    V(28, 1), V(31, 1), S(34),    V(3, 0),  S(35),    V(36, 0),
};

const DefaultEntry kListE[] = {
    V(1, 0), V(2, 0),  V(3, 0),  V(4, 1),  Q(6),      V(5, 8),  V(7, 0), V(8, 0),
    V(9, 0), V(10, 0), V(11, 1), V(13, 438), V(15, 72), V(12, 1), S(14),   S(16),
};

const DefaultEntry kListF[] = {
    V(1, 1), V(2, 0), V(3, 1), V(6, 1), V(4, 0), V(5, 1), V(7, 1), V(8, 1), V(9, 1), V(10, 1), V(11, 1),
};

const char kWrongCount[] = "Error: Default params list has an incorrect number of items.\n";

// N follows the table by itself, while `allocated` is stated by the caller; the checked comparison
// is between these two.
template <size_t N> PropVals build(const DefaultEntry (&table)[N], int allocated, bool checked) {
    return BuildDefaults(table, static_cast<int>(N), allocated, checked);
}

}  // namespace

PropVals BuildDefaults(const DefaultEntry *entries, int filled, int allocated, bool checked) {
    PropVals list = NewPropVals(allocated);
    if (!list.items) return list;
    if (checked)
        for (uint32_t i = 0; i < list.count; ++i) list.items[i].value.type = kCodeDefault;

    const int n = std::min(filled, allocated);
    for (int i = 0; i < n; ++i) {
        const DefaultEntry &e = entries[i];
        PropVal &p = list.items[i];
        p.num = e.num;
        p.value.type = e.code;
        if (e.code == kCodeText && e.text) {
            p.value.value.text = ApiTextDuplicate(e.text);
            if (!p.value.value.text) {  // no half-built list: the texts so far and the array go back
                FreePropVals(&list);
                return list;
            }
        } else if (e.code == kCodeDefault) {
            p.value.value.word[0] = e.value;
        }
    }

    if (checked && filled != allocated) {
        Q_Print(nullptr, kWrongCount);
        Q_RaiseFailure();
    }
    return list;
}

}  // namespace ovdefaults

using ovdefaults::build;
using ovdefaults::kListA;
using ovdefaults::kListB;
using ovdefaults::kListC;
using ovdefaults::kListD;
using ovdefaults::kListE;
using ovdefaults::kListF;

extern "C" {

// Each list's blocks are named by the function that made it (the checking heap's place).
#define OV_DEFAULTS(letter, allocated, checked)                                                           \
    PropVals Q_API Q_ApiDefaultParams##letter(void) {                                                      \
        OV_HEAP_PLACE();                                                                                   \
        return build(kList##letter, allocated, checked);                                                   \
    }
OV_DEFAULTS(A, 8, false)
OV_DEFAULTS(B, 42, true)
OV_DEFAULTS(C, 20, true)
OV_DEFAULTS(D, 36, true)
OV_DEFAULTS(E, 16, true)
OV_DEFAULTS(F, 11, true)
#undef OV_DEFAULTS

int Q_API Q_ApiTestListBit(const PropVals *list, int bit) {
    int at = FindProp(list, 3);
    if (at < 0) at = FindProp(list, 1);
    if (at < 0) {
        ApiErrno = -5;
        return 0;
    }
    // The value area read as a Word32List, whatever the entry's type code; NULL items hold no bits.
    const Word32List &words = list->items[at].value.value.words;
    // Computed in 64 bits, since 32 times a large count would wrap in 32.
    const uint64_t bits = words.items ? 32ull * words.count : 0;
    // A negative bit number becomes a huge unsigned one and fails the range test below.
    const uint32_t index = static_cast<uint32_t>(bit);
    if (index >= bits) {
        ApiErrno = -4;
        return 0;
    }
    // Bit 37 is bit 5 of word 1, so a set bit returns 32. Bit 31 of a word comes back as a
    // negative number.
    return static_cast<int>(static_cast<uint32_t>(words.items[index / 32]) & (1u << (index % 32)));
}

}  // extern "C"
