// Encodings: the Roman set and four double-byte encodings, and text functions that treat a two-byte
// character as one unit.
#include "orvane/enc.h"
#include "orvane/util.h"

#include <cstring>

extern "C" {
EncodingRecord EncRecords[Q_ENC_COUNT];
int EncCurrent = 0;
int EncIndexRoman = 0;
int EncIndexShiftJIS = 0;
int EncIndexKSC = 0;
int EncIndexBig5 = 0;
int EncIndexGB = 0;
int EncIndexLast = 0;
}

namespace {

using Byte = unsigned char;

struct Range {
    int from, to;
};

struct EncodingDef {
    const char *name;
    Range lead[2];
    Range trail[2];
};

const EncodingDef kDefs[Q_ENC_COUNT] = {
    {"OrvaneRoman", {}, {}},
    {"JISX0208.ShiftJIS", {{0x81, 0x9F}, {0xE0, 0xFC}}, {{0x40, 0x7E}, {0x80, 0xFC}}},
    {"KSC5601-1992", {{0xA1, 0xFE}}, {{0xA1, 0xFE}}},
    {"BIG5", {{0xA1, 0xFE}}, {{0x40, 0x7E}, {0xA1, 0xFE}}},
    {"GB2312-80.EUC", {{0x81, 0xFE}}, {{0x40, 0xFE}}},
};

void setRanges(unsigned char *flags, const Range (&ranges)[2]) {
    for (const Range &r : ranges)
        for (int b = r.from; r.to && b <= r.to; ++b) flags[b] = 1;
}

inline const Byte *bytes(const char *t) { return reinterpret_cast<const Byte *>(t ? t : ""); }

// The record to step with, or null when every byte is a character by itself.
inline const EncodingRecord *multiByte(int encoding) {
    if (encoding <= 0 || encoding > EncIndexLast || encoding >= Q_ENC_COUNT) return nullptr;
    return &EncRecords[encoding];
}

// Length (1 or 2) of the character that starts at p; p points at a non-NUL byte.
inline int charLen(const Byte *p, const EncodingRecord *r) {
    return (r && r->leadFlags[p[0]] && p[1] && r->trailFlags[p[1]]) ? 2 : 1;
}

// Whether sub, whose first byte equals p[0], continues at p; stops at the text's NUL, where sub differs.
inline bool restMatches(const Byte *p, const Byte *sub) {
    for (size_t i = 1; sub[i]; ++i)
        if (p[i] != sub[i]) return false;
    return true;
}

// Reads the character at p: its value and its byte length (0 at the end of the text).
template <bool Fold>
inline unsigned readChar(const Byte *p, const EncodingRecord *r, int *length) {
    if (!*p) {
        *length = 0;
        return 0;
    }
    if (charLen(p, r) == 2) {
        *length = 2;
        return (unsigned(p[0]) << 8) | p[1];
    }
    *length = 1;
    return Fold ? CharTabLower[p[0]] : p[0];
}

// Character-value comparison; n < 0 means no count.
template <bool Fold>
int compareChars(const char *a, const char *b, int n, int encoding) {
    if (n == 0) return 0;
    const EncodingRecord *r = multiByte(encoding);
    const Byte *p = bytes(a), *q = bytes(b);
    long used = 0;
    for (;;) {
        int la, lb;
        const unsigned va = readChar<Fold>(p, r, &la);
        const unsigned vb = readChar<Fold>(q, r, &lb);
        if (va == 0 || va != vb) return int(va) - int(vb);
        p += la;
        q += lb;
        used += la;
        if (n > 0 && used >= n) return 0;
    }
}

// Same-text test, case folded for one-byte characters; n < 0 means no count.
int sameNoCase(const char *a, const char *b, long n, int encoding) {
    const EncodingRecord *r = multiByte(encoding);
    const Byte *p = bytes(a), *q = bytes(b);
    long used = 0;
    // The count is tested before each character is read: nothing after the counted bytes is looked at
    // unless a two-byte character starts in their last byte.
    for (;;) {
        if (n >= 0 && used >= n) return 1;
        if (!*p) break;
        if (r && r->leadFlags[*p]) {
            if (*p != *q) return 0;
            if (!p[1]) return !q[1];
            if (r->trailFlags[p[1]]) {
                if (p[1] != q[1]) return 0;
                p += 2, q += 2, used += 2;
            } else {
                ++p, ++q, ++used;
            }
        } else {
            if (CharTabLower[*p] != CharTabLower[*q]) return 0;
            ++p, ++q, ++used;
        }
    }
    return *q == 0;
}

// Number of leading bytes of source that may be taken when k fit: one fewer when byte k - 1 is the
// first byte of a two-byte character.
inline size_t fitting(const char *source, size_t k, int encoding) {
    if (k > 0x7FFFFFFF) k = 0x7FFFFFFF;
    return (k > 0 && Q_EncIsTrailAt(source, static_cast<int>(k), encoding)) ? k - 1 : k;
}

// Copies at most k bytes of source to dest, stops at the source's NUL, terminates; returns the count.
inline size_t copyUpTo(char *dest, const char *source, size_t k) {
    size_t i = 0;
    if (source)
        for (; i < k && source[i]; ++i) dest[i] = source[i];
    dest[i] = '\0';
    return i;
}

}  // namespace

extern "C" {

// ---- Encoding selection ----

int Q_API Q_EncInit(const char *name) {
    for (int i = 0; i < Q_ENC_COUNT; ++i) {
        EncodingRecord &rec = EncRecords[i];
        std::memset(rec.leadFlags, 0, sizeof rec.leadFlags);
        std::memset(rec.trailFlags, 0, sizeof rec.trailFlags);
        setRanges(rec.leadFlags, kDefs[i].lead);
        setRanges(rec.trailFlags, kDefs[i].trail);
        rec.name = kDefs[i].name;
    }
    EncIndexRoman = 0;
    EncIndexShiftJIS = 1;
    EncIndexKSC = 2;
    EncIndexBig5 = 3;
    EncIndexGB = 4;
    EncIndexLast = 4;
    if (name)
        for (int i = 0; i < Q_ENC_COUNT; ++i)
            if (Q_TextSameNoCase(EncRecords[i].name, name)) EncCurrent = i;
    return EncCurrent;
}

const char *Q_API Q_EncName(unsigned int index) {
    if (EncIndexLast < 0 || index > static_cast<unsigned>(EncIndexLast) || index >= Q_ENC_COUNT) return nullptr;
    return EncRecords[index].name;
}

int Q_API Q_EncIndex(const char *name) {
    for (int i = 0; i < Q_ENC_COUNT; ++i)
        if (EncRecords[i].name && Q_TextSameNoCase(EncRecords[i].name, name)) return i;
    return 0;
}

// ---- Search ----

int Q_API Q_EncFind(const char *text, const char *sub, int encoding) {
    if (!text || !*text || !sub) return -1;
    if (!*sub) return 0;
    const EncodingRecord *r = multiByte(encoding);
    const Byte *t = bytes(text), *s = bytes(sub);
    const Byte first = s[0];
    if (!r) {
        for (const Byte *p = t; *p; ++p)
            if (*p == first && restMatches(p, s)) return static_cast<int>(p - t);
        return -1;
    }
    for (const Byte *p = t; *p; p += charLen(p, r))
        if (*p == first && restMatches(p, s)) return static_cast<int>(p - t);
    return -1;
}

char *Q_API Q_EncFindChar(const char *text, int first, int second, int encoding) {
    if (!text || !*text) return nullptr;
    const char sub[3] = {static_cast<char>(first), static_cast<char>(first ? second : 0), '\0'};
    int at = Q_EncFind(text, sub, encoding);
    return at < 0 ? nullptr : const_cast<char *>(text) + at;
}

char *Q_API Q_EncFindLastChar(const char *text, int first, int second, int encoding) {
    if (!text || !*text || !static_cast<Byte>(first)) return nullptr;
    const char sub[3] = {static_cast<char>(first), static_cast<char>(second), '\0'};
    const size_t m = std::strlen(sub);
    const EncodingRecord *r = multiByte(encoding);
    const char *last = nullptr;
    // Every character boundary, so that a match never starts on a second byte.
    for (const Byte *p = bytes(text); *p; p += charLen(p, r))
        if (std::strncmp(reinterpret_cast<const char *>(p), sub, m) == 0) last = reinterpret_cast<const char *>(p);
    return const_cast<char *>(last);
}

// ---- Comparison ----

int Q_API Q_EncSameNoCase(const char *a, const char *b, int encoding) { return sameNoCase(a, b, -1, encoding); }

int Q_API Q_EncSameNoCaseN(const char *a, const char *b, int n, int encoding) {
    if (a == b || n <= 0) return 1;
    return sameNoCase(a, b, n, encoding);
}

int Q_API Q_EncStartsWithNoCase(const char *text, const char *prefix, int encoding) {
    return Q_EncSameNoCaseN(text, prefix, Q_TextLength(prefix), encoding);
}

int Q_API Q_EncEndsWithNoCase(const char *text, const char *suffix, int encoding) {
    if (!suffix || !*suffix) return 1;
    if (!text) return 0;
    const size_t lt = std::strlen(text), ls = std::strlen(suffix);
    if (lt < ls || lt > 0x7FFFFFFF) return 0;
    const int at = static_cast<int>(lt - ls);
    if (Q_EncIsTrailAt(text, at, encoding)) return 0;
    return Q_EncSameNoCase(text + at, suffix, encoding);
}

int Q_API Q_EncCompareNoCase(const char *a, const char *b, int encoding) {
    return compareChars<true>(a, b, -1, encoding);
}

int Q_API Q_EncCollate(const char *a, const char *b, int encoding) {
    const int r = compareChars<true>(a, b, -1, encoding);
    return r ? r : Q_TextCompare(a, b);
}

int Q_API Q_EncSortCompare(const void *a, const void *b, int encoding) {
    return Q_EncCollate(*static_cast<const char *const *>(a), *static_cast<const char *const *>(b), encoding);
}

int Q_API Q_EncCompareN(const char *a, const char *b, int n, int encoding) {
    return n <= 0 ? 0 : compareChars<false>(a, b, n, encoding);
}

int Q_API Q_EncCompareNoCaseN(const char *a, const char *b, int n, int encoding) {
    return n <= 0 ? 0 : compareChars<true>(a, b, n, encoding);
}

// ---- Counting and cutting ----

int Q_API Q_EncCharCount(const char *text, int encoding) {
    const EncodingRecord *r = multiByte(encoding);
    if (!r) return Q_TextLength(text);
    int count = 0;
    for (const Byte *p = bytes(text); *p; p += charLen(p, r)) ++count;
    return count;
}

int Q_API Q_EncIsTrailAt(const char *text, int position, int encoding) {
    if (!text || position <= 0) return 0;
    const EncodingRecord *r = multiByte(encoding);
    if (!r) return 0;
    const Byte *t = bytes(text);
    int i = 0;
    while (i < position - 1) {
        if (!t[i]) return 0;  // the text ends before the position
        i += charLen(t + i, r);
    }
    return i == position - 1 && t[i] && charLen(t + i, r) == 2;
}

char *Q_API Q_EncCut(char *text, int index, int encoding) {
    if (!text) return nullptr;
    if (index < 0) index = 0;
    // A cut at or past the end leaves the text as it is and writes nothing past its NUL.
    for (int i = 0; i < index; ++i)
        if (!text[i]) return text;
    if (Q_EncIsTrailAt(text, index, encoding)) --index;
    text[index] = '\0';
    return text;
}

// ---- Bounded copy and append ----

int Q_API Q_EncCopyMax(char *destination, const char *source, int size, int encoding) {
    if (!destination || size < 1) return 0;
    const size_t k = fitting(source, static_cast<size_t>(size) - 1, encoding);
    return static_cast<int>(copyUpTo(destination, source, k));
}

int Q_API Q_EncAppendMax(char *destination, const char *source, int size, int encoding) {
    if (!destination || !source || !*source) return 0;
    const size_t n = std::strlen(destination);
    if (size < 1 || n >= static_cast<size_t>(size) - 1) return static_cast<int>(n);
    const size_t k = fitting(source, static_cast<size_t>(size) - 1 - n, encoding);
    return static_cast<int>(n + copyUpTo(destination + n, source, k));
}

int Q_API Q_EncAppendPart(char *destination, const char *source, int size, int count, int encoding) {
    if (!destination || size < 1) return 0;
    const size_t room = static_cast<size_t>(size) - 1;
    size_t n = std::strlen(destination);
    if (n > room) {
        n = room;
        destination[n] = '\0';
    }
    if (!source) return static_cast<int>(n);
    size_t k = room - n;
    if (count < 0) count = 0;
    if (static_cast<size_t>(count) < k) k = static_cast<size_t>(count);
    k = fitting(source, k, encoding);
    return static_cast<int>(n + copyUpTo(destination + n, source, k));
}

int Q_API Q_EncAppendChar(char *destination, int first, int second, int size, int encoding) {
    if (!destination) return 0;
    const char sub[3] = {static_cast<char>(first), static_cast<char>(first ? second : 0), '\0'};
    return Q_EncAppendMax(destination, sub, size, encoding);
}

// ---- Platform texts ----

void Q_API Q_EncToPlatform(char *destination, const char *source, int length) {
    if (!destination) return;
    const bool convert = EncCurrent == EncIndexRoman;
    if (length < 0) {
        if (length != -1) return;
        const Byte *s = bytes(source);
        size_t i = 0;
        for (; s[i]; ++i) destination[i] = static_cast<char>(convert ? CharTabRomanToAnsi[s[i]] : s[i]);
        destination[i] = '\0';
        return;
    }
    if (!source) return;
    const Byte *s = reinterpret_cast<const Byte *>(source);
    for (int i = 0; i < length; ++i)
        destination[i] = static_cast<char>(convert ? CharTabRomanToAnsi[s[i]] : s[i]);
}

}  // extern "C"
