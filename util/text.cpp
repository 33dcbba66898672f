// NUL-terminated 8-bit texts, one byte per character. NULL texts that are only read are empty.
#include "orvane/chars.h"
#include "orvane/util.h"
#include "util/heap_check.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char kEmpty[] = "";

// Bytes are compared as unsigned, so characters from 0x80 up sort after ASCII instead of coming
// out negative.
inline const unsigned char *bytes(const char *t) {
    return reinterpret_cast<const unsigned char *>(t ? t : kEmpty);
}

inline unsigned char lower(unsigned char c) { return CharTabLower[c]; }

inline size_t len(const char *t) { return t ? std::strlen(t) : 0; }

template <bool NoCase>
inline bool same(unsigned char x, unsigned char y) {
    return NoCase ? lower(x) == lower(y) : x == y;
}

// Returns the difference of the first differing pair, so only the sign and zero carry meaning:
// "abc" against "abd" gives -1. Testing only *p for the end is enough for exact comparison,
// because a shorter b shows its NUL as a mismatch.
template <bool NoCase>
int compare(const char *a, const char *b) {
    const unsigned char *p = bytes(a), *q = bytes(b);
    while (*p && same<NoCase>(*p, *q)) ++p, ++q;
    return NoCase ? lower(*p) - lower(*q) : *p - *q;
}

// The loop stops with one character still to compare and leaves that pair to the final
// subtraction. With n = 3, "abcX" and "abcY" advance twice, then 'c' - 'c' gives 0.
template <bool NoCase>
int compareN(const char *a, const char *b, int n) {
    if (n <= 0) return 0;
    const unsigned char *p = bytes(a), *q = bytes(b);
    while (n > 1 && *p && same<NoCase>(*p, *q)) ++p, ++q, --n;
    return NoCase ? lower(*p) - lower(*q) : *p - *q;
}

template <bool NoCase>
int sameN(const char *a, const char *b, int n) {
    // The same pointer, two NULLs included, needs no reading, and a count of zero or less compares
    // nothing, which counts as equal.
    if (a == b || n <= 0) return 1;
    return compareN<NoCase>(a, b, n) == 0 ? 1 : 0;
}

// A count of static_cast<size_t>(-1) means the whole prefix. An empty or NULL prefix matches any
// text, even NULL.
template <bool NoCase>
int startsWith(const char *text, const char *prefix, size_t n) {
    const unsigned char *p = bytes(text), *q = bytes(prefix);
    for (; n && *q; ++p, ++q, --n)
        if (!same<NoCase>(*p, *q)) return 0;
    return 1;
}

template <bool NoCase>
int endsWith(const char *text, const char *suffix) {
    size_t ns = len(suffix);
    // Tested before the NULL text, so an empty suffix matches a NULL text too.
    if (ns == 0) return 1;
    if (!text) return 0;
    size_t nt = std::strlen(text);
    if (nt < ns) return 0;
    // Both tails now have equal length, so a full compare decides: for "report.txt" and ".txt" it
    // starts at offset 10 - 4 = 6.
    return compare<NoCase>(text + nt - ns, suffix) == 0 ? 1 : 0;
}

// Appends from source while the length stays below limit; returns the new length.
int appendBounded(char *destination, size_t length, const char *source, size_t count, int size) {
    if (size < 1) return static_cast<int>(length);
    // One byte of size is kept for the NUL. With "abc" in a buffer of 6, room is 5, so appending
    // "xyz" gives "abcxy" and returns 5. A text already at or past room is left as it is, and its
    // present length is returned.
    size_t room = static_cast<size_t>(size) - 1;
    size_t n = 0;
    if (source)
        while (n < count && length + n < room && source[n]) ++n;
    if (n) {
        std::memcpy(destination + length, source, n);
        destination[length + n] = '\0';
    }
    return static_cast<int>(length + n);
}

}  // namespace

extern "C" {

// ---- API runtime group ----

int Q_API ApiTextLength(const char *text) { return static_cast<int>(len(text)); }

void Q_API ApiTextCopy(char *destination, const char *source) {
    if (destination) std::strcpy(destination, source ? source : kEmpty);
}

char *Q_API ApiTextDuplicate(const char *text) {
    // Names this function, not ApiMemAlloc, as the place the checking heap records for the block.
    OV_HEAP_PLACE();
    size_t n = len(text);
    // A NULL text yields an allocated empty text here, whereas Q_TextDuplicate returns NULL for
    // it.
    char *copy = static_cast<char *>(ApiMemAlloc(static_cast<int>(n + 1)));
    if (copy) std::memcpy(copy, text ? text : kEmpty, n + 1);
    return copy;
}

void Q_API ApiTextRelease(char **textAddress) {
    OV_HEAP_PLACE();
    if (!textAddress) return;
    // The caller's pointer is cleared afterwards, so a second call passes NULL on, not the
    // released block.
    ApiMemRelease(*textAddress);
    *textAddress = nullptr;
}

// ---- Length, copy and duplicate ----

int Q_API Q_TextLength(const char *text) { return static_cast<int>(len(text)); }

// No size is taken: the destination must hold the source and its NUL, and the two must not
// overlap.
char *Q_API Q_TextCopy(char *destination, const char *source) {
    if (!destination) return nullptr;
    return std::strcpy(destination, source ? source : kEmpty);
}

int Q_API Q_TextCopyMax(char *destination, const char *source, int size) {
    if (!destination || size < 1) return 0;
    // Terminated first because appendBounded writes nothing, not even a NUL, when there is nothing
    // to append.
    destination[0] = '\0';
    return appendBounded(destination, 0, source, static_cast<size_t>(-1), size);
}

char *Q_API Q_TextNew(int length) {
    OV_HEAP_PLACE();
    if (length < 0) return nullptr;
    // Zeroed memory makes the new text empty and keeps it terminated while up to length characters
    // are filled in. Flags of 0 mean that failure returns NULL without raising.
    return static_cast<char *>(Q_MemAllocZeroed(length + 1, 1, 0));
}

char *Q_API Q_TextDuplicate(const char *text) {
    OV_HEAP_PLACE();
    if (!text) return nullptr;
    size_t n = std::strlen(text);
    char *copy = static_cast<char *>(Q_MemAllocZeroed(static_cast<int>(n + 1), 1, 0));
    // The NUL is not copied; the zeroed block already holds it.
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

// The index is not compared with the text's length, so it must lie inside the caller's buffer.
char *Q_API Q_TextCut(char *text, int index) {
    if (text && index >= 0) text[index] = '\0';
    return text;
}

// ---- Appending ----

int Q_API Q_TextAppend(char *destination, const char *source) {
    if (!destination) return 0;
    size_t n = std::strlen(destination);
    size_t m = len(source);
    // The m + 1 bytes include the source's NUL, which ends the joined text.
    std::memcpy(destination + n, source ? source : kEmpty, m + 1);
    return static_cast<int>(n + m);
}

int Q_API Q_TextAppendMax(char *destination, const char *source, int size) {
    if (!destination) return 0;
    return appendBounded(destination, std::strlen(destination), source, static_cast<size_t>(-1), size);
}

int Q_API Q_TextAppendPart(char *destination, const char *source, int count, int size) {
    if (!destination || size < 1) return 0;
    size_t room = static_cast<size_t>(size) - 1;
    size_t n = std::strlen(destination);
    // Unlike Q_TextAppendMax, an overlong destination is cut to fit: "abcdef" with size 4 becomes
    // "abc" and 3 is returned, even when count is zero or negative.
    if (n > room) {
        n = room;
        destination[n] = '\0';
    }
    return appendBounded(destination, n, source, count > 0 ? static_cast<size_t>(count) : 0, size);
}

int Q_API Q_TextAppendChar(char *destination, int character, int size) {
    if (!destination) return 0;
    size_t n = std::strlen(destination);
    // A zero character would only end the text, so it is ignored. Testing size >= 1 first keeps
    // size - 1 from wrapping when cast to size_t.
    if (character != 0 && size >= 1 && n < static_cast<size_t>(size) - 1) {
        destination[n++] = static_cast<char>(character);
        destination[n] = '\0';
    }
    return static_cast<int>(n);
}

int Q_API Q_TextAppendInt(char *destination, int value, int size) {
    // The longest 32-bit value, -2147483648, takes 11 characters and a NUL. If the destination is
    // short of room, the number's last digits are dropped.
    char scratch[16];
    std::snprintf(scratch, sizeof scratch, "%d", value);
    return Q_TextAppendMax(destination, scratch, size);
}

// ---- Comparison ----

int Q_API Q_TextCompare(const char *a, const char *b) { return compare<false>(a, b); }
int Q_API Q_TextCompareNoCase(const char *a, const char *b) { return compare<true>(a, b); }
int Q_API Q_TextCompareN(const char *a, const char *b, int n) { return compareN<false>(a, b, n); }
int Q_API Q_TextCompareNoCaseN(const char *a, const char *b, int n) { return compareN<true>(a, b, n); }

// Case only breaks ties, so texts that differ in case alone still get a fixed order, and 0 means
// identical bytes.
int Q_API Q_TextCollate(const char *a, const char *b) {
    int r = compare<true>(a, b);
    return r ? r : compare<false>(a, b);
}

// Has the form qsort expects: each argument is the address of an array element, and the elements
// are text pointers.
int Q_API Q_TextSortCompare(const void *a, const void *b) {
    return Q_TextCollate(*static_cast<const char *const *>(a), *static_cast<const char *const *>(b));
}

int Q_API Q_TextSame(const char *a, const char *b) { return compare<false>(a, b) == 0; }
int Q_API Q_TextSameNoCase(const char *a, const char *b) { return compare<true>(a, b) == 0; }
int Q_API Q_TextSameN(const char *a, const char *b, int n) { return sameN<false>(a, b, n); }
int Q_API Q_TextSameNoCaseN(const char *a, const char *b, int n) { return sameN<true>(a, b, n); }

// Spaces and hyphens are skipped on both sides before each pair, trailing ones included, so
// "foo-bar" equals "foo bar ".
int Q_API Q_TextSameLoose(const char *a, const char *b) {
    if (a == b) return 1;
    const unsigned char *p = bytes(a), *q = bytes(b);
    for (;;) {
        while (*p == ' ' || *p == '-') ++p;
        while (*q == ' ' || *q == '-') ++q;
        // At the end of either text or at a mismatch, the last pair decides; both must have ended
        // for a match.
        if (!*p || !*q || lower(*p) != lower(*q)) return lower(*p) == lower(*q);
        ++p, ++q;
    }
}

int Q_API Q_TextStartsWith(const char *text, const char *prefix) {
    return startsWith<false>(text, prefix, static_cast<size_t>(-1));
}

int Q_API Q_TextStartsWithN(const char *text, const char *prefix, int n) {
    // Must come before the cast, which would turn -1 into the "whole prefix" count.
    if (n <= 0) return 1;
    return startsWith<false>(text, prefix, static_cast<size_t>(n));
}

int Q_API Q_TextStartsWithNoCase(const char *text, const char *prefix) {
    return startsWith<true>(text, prefix, static_cast<size_t>(-1));
}

int Q_API Q_TextEndsWith(const char *text, const char *suffix) { return endsWith<false>(text, suffix); }
int Q_API Q_TextEndsWithNoCase(const char *text, const char *suffix) { return endsWith<true>(text, suffix); }

// ---- Search, editing in place and conversion ----

char *Q_API Q_TextFindChar(const char *text, int character) {
    // The terminator is never reported as a hit, unlike with strchr.
    if (!text || character == 0) return nullptr;
    // Bytes are read as 0 to 255, so a character passed as a negative value finds nothing.
    for (const unsigned char *p = bytes(text); *p; ++p)
        if (*p == character) return const_cast<char *>(reinterpret_cast<const char *>(p));
    return nullptr;
}

char *Q_API Q_TextFindLastChar(const char *text, int character) {
    if (!text || character == 0) return nullptr;
    const unsigned char *start = bytes(text);
    // The comparison precedes the step down, so the search begins at the last character and an
    // empty text ends it at once.
    for (const unsigned char *p = start + std::strlen(text); p-- != start;)
        if (*p == character) return const_cast<char *>(reinterpret_cast<const char *>(p));
    return nullptr;
}

int Q_API Q_TextFind(const char *text, const char *sub) {
    // An empty text gives -1 even for an empty sub, while an empty sub in any other text is found
    // at 0.
    if (!text || !sub || !*text) return -1;
    const char *hit = std::strstr(text, sub);
    return hit ? static_cast<int>(hit - text) : -1;
}

void Q_API Q_TextTrimEnd(char *text) {
    if (!text) return;
    size_t n = std::strlen(text);
    while (n && text[n - 1] == ' ') text[--n] = '\0';
}

void Q_API Q_TextTrimStart(char *text) {
    if (!text) return;
    size_t skip = 0;
    while (text[skip] == ' ') ++skip;
    // The ranges overlap, hence memmove; the added 1 carries the NUL along.
    if (skip) std::memmove(text, text + skip, std::strlen(text + skip) + 1);
}

void Q_API Q_TextReverse(char *text, int size) {
    if (!text || size <= 1) return;
    // The text needs no NUL within size bytes; without one, exactly size bytes are reversed, so
    // "abcdef" with size 4 becomes "dcbaef".
    const void *nul = std::memchr(text, '\0', static_cast<size_t>(size));
    size_t n = nul ? static_cast<size_t>(static_cast<const char *>(nul) - text) : static_cast<size_t>(size);
    // j is one past the right-hand character, so the loop ends at the middle and leaves an odd one
    // in place.
    for (size_t i = 0, j = n; i + 1 < j; ++i, --j) {
        char t = text[i];
        text[i] = text[j - 1];
        text[j - 1] = t;
    }
}

void Q_API Q_TextRemoveChars(char *text, const char *set) {
    if (!text || !set || !*set) return;
    // out never runs ahead of in, so the text can be compacted in its own buffer.
    char *out = text;
    for (const char *in = text; *in; ++in)
        if (!std::strchr(set, *in)) *out++ = *in;
    *out = '\0';
}

// Conversion stops at the first character that does not fit, so "12px" gives 12; a text without a
// leading number gives 0, the same as "0".
int Q_API Q_TextToInt(const char *text) { return text ? std::atoi(text) : 0; }

double Q_API Q_TextToReal(const char *text) { return text ? std::atof(text) : 0.0; }

}  // extern "C"
