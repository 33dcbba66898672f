// Backslash notation for the character set's special codes.
#include "orvane/chars.h"
#include "orvane/util.h"
#include "util/heap_check.h"

namespace {

constexpr int kBufferSize = 256;

// The code that a backslash followed by c stands for.
unsigned char readEscape(unsigned char c) {
    switch (c) {
    case ' ': return 0x11;
    case '#': return 0x10;
    case '+': return 0x15;
    case '-': return 0x04;
    case 'M': return 0x14;
    case 'N': return 0x13;
    case 'P': case 'p': return 0x0A;
    case '_': return 0x05;
    case 'h': case 'n': case 'r': return 0x09;
    case 'i': return 0x12;
    case 's': return 0x20;
    case 't': return 0x08;
    default: return c;  // includes a second backslash
    }
}

// The character written after a backslash for code b, or 0 when b is written as it is.
char writeEscape(unsigned char b) {
    switch (b) {
    case 0x11: return ' ';
    case 0x10: return '#';
    case 0x15: return '+';
    case 0x04: return '-';
    case 0x14: return 'M';
    case 0x13: return 'N';
    case 0x0A: return 'p';
    case 0x05: return '_';
    case 0x09: return 'r';
    case 0x12: return 'i';
    case 0x20: return 's';
    case 0x08: return 't';
    case 0x5C: return '\\';
    default: return 0;
    }
}

}  // namespace

extern "C" {

char *Q_API Q_TextFromEscaped(const char *text) {
    OV_HEAP_PLACE();
    char out[kBufferSize];
    int n = 0;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text ? text : "");
    while (*p && n < kBufferSize - 1) {
        if (*p != '\\') {
            out[n++] = static_cast<char>(*p++);
            continue;
        }
        if (!p[1]) break;  // a lone backslash at the end is dropped
        out[n++] = static_cast<char>(readEscape(p[1]));
        p += 2;
    }
    out[n] = '\0';
    return Q_TextDuplicate(out);
}

char *Q_API Q_TextToEscaped(const char *text) {
    OV_HEAP_PLACE();
    char out[kBufferSize];
    int n = 0;
    const unsigned char *p = reinterpret_cast<const unsigned char *>(text ? text : "");
    // Stopping below 254 leaves room for one whole escape and the NUL.
    for (; *p && n < kBufferSize - 2; ++p) {
        if (char e = writeEscape(*p)) {
            out[n++] = '\\';
            out[n++] = e;
        } else {
            out[n++] = static_cast<char>(*p);
        }
    }
    out[n] = '\0';
    return Q_TextDuplicate(out);
}

}  // extern "C"
