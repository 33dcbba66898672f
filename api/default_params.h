// The default parameter lists as data: each builder is one table of entries.
#ifndef OV_API_DEFAULT_PARAMS_H
#define OV_API_DEFAULT_PARAMS_H

#include "orvane/api.h"

#include <cstdint>

namespace ovdefaults {

// One entry of a default list: property number, type code (1, 3 or 10) and its default, a 32-bit value
// for code 1 or a text (null: a null string) for code 3; code 10 is a WordQuad of zeros.
struct DefaultEntry {
    int32_t num;
    int32_t code;
    int32_t value;
    const char *text;
};

// Builds a list of `allocated` entries from the first `filled` of `entries`. With `checked`, a filled
// count that differs from the allocated count is reported through the message hook and raises the
// runtime's failure; at most `allocated` entries are filled whatever the count. An allocation that fails
// gives the empty list (count 0, items null) with nothing left allocated, and no report.
PropVals BuildDefaults(const DefaultEntry *entries, int filled, int allocated, bool checked);

}  // namespace ovdefaults

#endif
