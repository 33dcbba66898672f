// What the data model's sources include: the type codes, layouts and walks (api/datamodel.h), and the
// array sizing and release family that both copy families share.
#ifndef OV_API_TYPECODES_H
#define OV_API_TYPECODES_H

#if defined(_WINDOWS_) || defined(_WINUSER_)
#error "the data model is pure logic and sees no <windows.h>"
#endif

#include "api/datamodel.h"

#include <climits>
#include <cstddef>
#include <cstdint>

namespace ovdata {

// Byte size of `count` elements as an allocation size; false when it exceeds what an allocation
// function can be asked for, which callers treat as a failed allocation.
inline bool ByteSize(uint64_t count, size_t elemSize, int *bytes) {
    const uint64_t n = count * static_cast<uint64_t>(elemSize);
    if (count > static_cast<uint64_t>(INT_MAX) || n > static_cast<uint64_t>(INT_MAX)) return false;
    *bytes = static_cast<int>(n);
    return true;
}

// The release family of both copy families: every array goes to the release function, also a NULL one
// (ApiMemRelease and CoTaskMemFree accept it).
struct Releasing {
    static constexpr bool kReleasesNullArrays = true;
    DeallocFn release;

    void Release(void *block) const { release(block); }
};

}  // namespace ovdata

#endif
