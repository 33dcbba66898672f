// Type codes of typed values whose value area owns memory, and array sizing and text copying shared by
// both copy families.
#ifndef OV_API_TYPECODES_H
#define OV_API_TYPECODES_H

#if defined(_WINDOWS_) || defined(_WINUSER_)
#error "the data model is pure logic and sees no <windows.h>"
#endif

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ovdata {

constexpr int32_t kCodeDefault = 1;   // one 32-bit value; what a value made from nothing holds
constexpr int32_t kCodeWord2 = 2;
constexpr int32_t kCodeText = 3;
constexpr int32_t kCodeWord4 = 4;
constexpr int32_t kCodeWords5 = 5;
constexpr int32_t kCodeStrings = 6;
constexpr int32_t kCodePairs7 = 7;
constexpr int32_t kCodeTextRecs = 8;
constexpr int32_t kCodePair = 9;
constexpr int32_t kCodeQuad = 10;
constexpr int32_t kCodePairs12 = 12;
constexpr int32_t kCodeWords13 = 13;
constexpr int32_t kCodeBytes = 14;
constexpr int32_t kCodeWords15 = 15;
constexpr int32_t kCodeGroupRecs = 17;
constexpr int32_t kCodeLabelRecs = 18;
constexpr int32_t kCodeBlock = 19;

// Byte size of `count` elements as an allocation size; false when it exceeds what an allocation
// function can be asked for, which callers treat as a failed allocation.
inline bool ByteSize(uint64_t count, size_t elemSize, int *bytes) {
    const uint64_t n = count * static_cast<uint64_t>(elemSize);
    if (count > static_cast<uint64_t>(INT_MAX) || n > static_cast<uint64_t>(INT_MAX)) return false;
    *bytes = static_cast<int>(n);
    return true;
}

// Length of a text, and a copy of n bytes: in place for the few bytes of a text, through the library
// for longer runs. The copies of the data model spend their time in the memory functions; a library
// call per short text would cost more than the bytes it moves.
inline size_t TextLength(const char *text) {
    const char *p = text;
    while (*p) ++p;
    return static_cast<size_t>(p - text);
}

inline void CopyBytes(void *destination, const void *source, size_t n) {
    if (n > 32) {
        std::memcpy(destination, source, n);
        return;
    }
    char *to = static_cast<char *>(destination);
    const char *from = static_cast<const char *>(source);
    for (; n >= 4; n -= 4, to += 4, from += 4) std::memcpy(to, from, 4);
    for (; n; --n) *to++ = *from++;
}

}  // namespace ovdata

#endif
