// A model of the encodings' characters, written from their byte ranges rather than from the runtime's
// records: which bytes of a text begin a character, and the bounded takes, searches and comparisons that
// follow. One model for the Wine tests, the native sanitizer harnesses and the fuzz targets.
#ifndef OV_TESTS_ENC_MODEL_H
#define OV_TESTS_ENC_MODEL_H

#include "orvane/chars.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace encmodel {

inline bool in(int b, int lo, int hi) { return b >= lo && b <= hi; }

// The double-byte encodings; in the Roman set, and at an index outside the encodings, every byte is a
// character.
inline bool doubleByte(int enc) { return enc >= 1 && enc <= 4; }

// Bytes that begin a two-byte character, and bytes that may follow them.
inline bool isLead(int enc, unsigned char b) {
    switch (enc) {
    case 1: return in(b, 0x81, 0x9F) || in(b, 0xE0, 0xFC);
    case 2: case 3: return in(b, 0xA1, 0xFE);
    case 4: return in(b, 0x81, 0xFE);
    default: return false;
    }
}

inline bool isTrail(int enc, unsigned char b) {
    switch (enc) {
    case 1: return in(b, 0x40, 0x7E) || in(b, 0x80, 0xFC);
    case 2: return in(b, 0xA1, 0xFE);
    case 3: return in(b, 0x40, 0x7E) || in(b, 0xA1, 0xFE);
    case 4: return in(b, 0x40, 0xFE);
    default: return false;
    }
}

// Length, 1 or 2, of the character that begins at byte i of s: a lead byte and a trail byte after it
// are one character, every other byte is one by itself (NUL is no trail byte).
inline size_t charLength(const std::string &s, size_t i, int enc) {
    return i + 1 < s.size() && isLead(enc, s[i]) && isTrail(enc, s[i + 1]) ? 2 : 1;
}

// Start offsets of the characters of s up to its first NUL, then the offset where the text ends.
inline std::vector<size_t> bounds(const std::string &s, int enc) {
    const size_t n = std::min(s.find('\0'), s.size());
    std::vector<size_t> b;
    size_t i = 0;
    for (; i < n; i += charLength(s, i, enc)) b.push_back(i);
    b.push_back(n);
    return b;
}

// The characters of s as start offsets and lengths.
struct Chars {
    std::vector<int> start, length;
    bool isStart(int i) const { return std::find(start.begin(), start.end(), i) != start.end(); }
};

inline Chars chars(const std::string &s, int enc) {
    const std::vector<size_t> b = bounds(s, enc);
    Chars c;
    for (size_t k = 0; k + 1 < b.size(); ++k) {
        c.start.push_back(int(b[k]));
        c.length.push_back(int(b[k + 1] - b[k]));
    }
    return c;
}

// Whether byte i of s is the second byte of a two-byte character.
inline bool isSecond(const std::string &s, long i, int enc) {
    if (i <= 0 || size_t(i) >= s.size()) return false;
    const std::vector<size_t> b = bounds(s, enc);
    return size_t(i) < b.back() && !std::binary_search(b.begin(), b.end(), size_t(i));
}

// For each byte of s, whether it is the second byte of a two-byte character.
inline std::vector<bool> seconds(const std::string &s, int enc) {
    std::vector<bool> v(s.size(), false);
    const Chars c = chars(s, enc);
    for (size_t k = 0; k < c.start.size(); ++k)
        if (c.length[k] == 2) v[c.start[k] + 1] = true;
    return v;
}

// Bytes of s that a take of at most k bytes holds: whole characters only, so one fewer when byte k is
// a second byte.
inline size_t fitting(const std::string &s, size_t k, int enc) {
    k = std::min(k, s.size());
    return isSecond(s, long(k), enc) ? k - 1 : k;
}

// The first and the last character start of t at which the bytes of sub stand, or -1. An empty text
// holds nothing; an empty sub stands at the start.
inline int find(const std::string &t, const std::string &sub, int enc) {
    if (t.empty()) return -1;
    if (sub.empty()) return 0;
    const std::vector<size_t> b = bounds(t, enc);
    for (size_t k = 0; k + 1 < b.size(); ++k)
        if (t.compare(b[k], sub.size(), sub) == 0) return int(b[k]);
    return -1;
}

inline int findLast(const std::string &t, const std::string &sub, int enc) {
    const std::vector<size_t> b = bounds(t, enc);
    int last = -1;
    for (size_t k = 0; k + 1 < b.size(); ++k)
        if (t.compare(b[k], sub.size(), sub) == 0) last = int(b[k]);
    return last;
}

inline unsigned char at(const std::string &s, size_t i) { return i < s.size() ? s[i] : 0; }

// The value of the character at byte i (0 at the end): first byte * 256 + second for a two-byte
// character, else the byte, through the lower-case table when folding.
inline unsigned value(const std::string &s, size_t i, int enc, bool fold) {
    if (!at(s, i)) return 0;
    if (charLength(s, i, enc) == 2) return unsigned(at(s, i)) << 8 | at(s, i + 1);
    return fold ? CharTabLower[at(s, i)] : at(s, i);
}

// The ordering comparison: the difference of the first character values that differ, over at most n
// bytes of a (n < 0: no count; n 0 compares nothing).
inline int compare(const std::string &a, const std::string &b, int enc, long n, bool fold) {
    if (n == 0) return 0;
    size_t i = 0, j = 0;
    long used = 0;
    for (;;) {
        const unsigned x = value(a, i, enc, fold), y = value(b, j, enc, fold);
        if (!x || x != y) return int(x) - int(y);
        const size_t la = charLength(a, i, enc);
        i += la;
        j += charLength(b, j, enc);
        used += long(la);
        if (n > 0 && used >= n) return 0;
    }
}

// The same-text test, over at most n bytes of a (n < 0: no count): a's characters against the bytes of b
// at the same offsets. A two-byte character and a lead byte standing alone match exactly, any other byte
// through the lower-case table; a lead byte that ends a matches only where b ends too.
inline bool same(const std::string &a, const std::string &b, int enc, long n) {
    size_t i = 0;
    long used = 0;
    for (; at(a, i); ) {
        if (n >= 0 && used >= n) return true;
        const unsigned char x = at(a, i);
        const size_t length = charLength(a, i, enc);
        if (length == 2) {
            if (x != at(b, i) || at(a, i + 1) != at(b, i + 1)) return false;
        } else if (isLead(enc, x)) {
            if (x != at(b, i)) return false;
            if (!at(a, i + 1)) return !at(b, i + 1);
        } else if (CharTabLower[x] != CharTabLower[at(b, i)]) {
            return false;
        }
        i += length;
        used += long(length);
    }
    return (n >= 0 && used >= n) || !at(b, i);
}

}  // namespace encmodel

#endif
