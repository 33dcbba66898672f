// A model of the backslash notation for the character set's special codes, written from the notation's
// table rather than from encodings/escape.cpp: each row gives the characters that stand for a code after
// a backslash, the code, and the one of them the code is written with.
#ifndef OV_TESTS_ESCAPE_MODEL_H
#define OV_TESTS_ESCAPE_MODEL_H

#include <cstddef>
#include <string>

namespace escmodel {

struct Row {
    const char *read;  // characters that stand for the code after a backslash
    unsigned char code;
    char written;      // the one of them the code is written with
};

const Row kNotation[] = {
    {" ", 0x11, ' '}, {"#", 0x10, '#'},   {"+", 0x15, '+'},     {"-", 0x04, '-'}, {"M", 0x14, 'M'},
    {"N", 0x13, 'N'}, {"Pp", 0x0A, 'p'},  {"_", 0x05, '_'},     {"hnr", 0x09, 'r'}, {"i", 0x12, 'i'},
    {"s", 0x20, 's'}, {"t", 0x08, 't'},   {"\\", 0x5C, '\\'},
};

const size_t kMostRead = 255;   // characters a read text holds
const size_t kWriteStop = 254;  // writing stops once this many characters are written

// The row that writes code, or NULL for a code written as it is.
inline const Row *rowOf(unsigned char code) {
    for (const Row &r : kNotation)
        if (r.code == code) return &r;
    return nullptr;
}

// The code that a backslash and c stand for: c itself unless a row reads it.
inline unsigned char readAfterBackslash(unsigned char c) {
    for (const Row &r : kNotation)
        for (const char *p = r.read; *p; ++p)
            if (*p == static_cast<char>(c)) return r.code;
    return c;
}

// The text read from its escaped form s (s ends at its first NUL): a backslash at the very end is dropped.
inline std::string fromEscaped(const std::string &s) {
    std::string out;
    for (size_t i = 0; i < s.size() && s[i] && out.size() < kMostRead;) {
        if (s[i] != '\\') {
            out += s[i++];
        } else if (i + 1 == s.size() || !s[i + 1]) {
            break;
        } else {
            out += static_cast<char>(readAfterBackslash(static_cast<unsigned char>(s[i + 1])));
            i += 2;
        }
    }
    return out;
}

// The escaped form of s, and how many characters of s it holds.
inline std::string toEscaped(const std::string &s, size_t *consumed) {
    std::string out;
    size_t i = 0;
    for (; i < s.size() && s[i] && out.size() < kWriteStop; ++i) {
        if (const Row *r = rowOf(static_cast<unsigned char>(s[i]))) {
            out += '\\';
            out += r->written;
        } else {
            out += s[i];
        }
    }
    *consumed = i;
    return out;
}

}  // namespace escmodel

#endif
