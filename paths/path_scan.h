// Character stepping and bounded copies shared by the path code. A character is two bytes when the
// current encoding flags its first byte as a lead byte and the next one as a trail byte.
#ifndef OV_PATHS_PATH_SCAN_H
#define OV_PATHS_PATH_SCAN_H

#include "orvane/enc.h"

#include <cstddef>
#include <cstring>

namespace ovpath {

typedef unsigned char uchar;

// The current encoding's record, or NULL when every byte is a character (an index out of range).
inline const EncodingRecord *encoding() {
    int e = EncCurrent;
    return (e > 0 && e <= EncIndexLast && e < Q_ENC_COUNT) ? &EncRecords[e] : nullptr;
}

// Length of the character at p (p[0] is not NUL).
inline size_t charLength(const EncodingRecord *enc, const uchar *p) {
    return (enc && enc->leadFlags[p[0]] && p[1] && enc->trailFlags[p[1]]) ? 2 : 1;
}
inline size_t charLength(const EncodingRecord *enc, const char *p) {
    return charLength(enc, reinterpret_cast<const uchar *>(p));
}

inline bool isSep(char c) { return c == '\\' || c == '/'; }

inline bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Number of leading bytes of source (up to its NUL) that fit in max bytes without splitting a
// two-byte character.
inline size_t fitLength(const EncodingRecord *enc, const char *source, size_t max) {
    size_t n = 0;
    if (!source) return 0;
    if (!enc) return strnlen(source, max);
    while (n < max && source[n]) {
        size_t c = charLength(enc, source + n);
        if (n + c > max) break;
        n += c;
    }
    return n;
}

// Copies at most max bytes of source into destination (whole characters) and terminates it.
inline size_t copyBounded(const EncodingRecord *enc, char *destination, const char *source, size_t max) {
    size_t n = fitLength(enc, source, max);
    if (n) std::memmove(destination, source, n);
    destination[n] = '\0';
    return n;
}

// A text that grows up to a fixed number of characters and stops at the first addition that does not
// fit whole characters in the room left (so a cut text never has a hole in the middle).
class BoundedText {
public:
    BoundedText(char *buffer, size_t maxLength) : buffer_(buffer), max_(maxLength) { buffer_[0] = '\0'; }
    // Adds up to n bytes of s (stopping at a NUL); false once the text is full.
    bool add(const EncodingRecord *enc, const char *s, size_t n) {
        if (full_) return false;
        size_t k = 0;
        while (k < n && s[k]) {
            size_t c = charLength(enc, s + k);
            if (k + c > n) c = n - k;  // the caller's count ends inside a character: take its bytes
            if (length_ + k + c > max_) {
                full_ = true;
                break;
            }
            k += c;
        }
        std::memcpy(buffer_ + length_, s, k);
        length_ += k;
        buffer_[length_] = '\0';
        return !full_;
    }
    bool add(const EncodingRecord *enc, const char *s) { return add(enc, s, std::strlen(s)); }
    bool addChar(char c) { return add(nullptr, &c, 1); }
    size_t length() const { return length_; }
    bool full() const { return full_; }

private:
    char *buffer_;
    size_t max_;
    size_t length_ = 0;
    bool full_ = false;
};

}  // namespace ovpath

#endif
