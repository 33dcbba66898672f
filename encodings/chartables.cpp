// The runtime's twelve character tables and the one-character conversions over them.
#include "orvane/chars.h"

// The tables themselves, written by scripts/gen_chartables.py.
#include "chartables_gen.inc"

namespace {

const void *const kTables[Q_CHARTAB_COUNT] = {OV_CHAR_TABLE_LIST};

// The cast keeps the index within 0 to 255, so a negative char such as -1 reads entry 255.
inline int through(const unsigned char *table, int c) { return table[static_cast<unsigned char>(c)]; }

}  // namespace

static_assert(sizeof(CharTabClass) == 512, "class flags are 16 bits");

extern "C" {

const void *const *Q_API Q_CharTables(void) { return kTables; }

int Q_API Q_CharRomanToLatin1(int c) { return through(CharTabRomanToLatin1, c); }
int Q_API Q_CharLatin1ToRoman(int c) { return through(CharTabLatin1ToRoman, c); }
int Q_API Q_CharRomanToAscii(int c) { return through(CharTabRomanToAscii, c); }
int Q_API Q_CharToAscii(int c) { return through(CharTabRomanToAscii, c); }
int Q_API Q_CharAsciiToRoman(int c) { return through(CharTabAsciiToRoman, c); }
int Q_API Q_CharAnsiToRoman(int c) { return through(CharTabAnsiToRoman, c); }
int Q_API Q_CharRomanToAnsi(int c) { return through(CharTabRomanToAnsi, c); }

// Carriage return, line feed and form feed each become 0x0A, one byte at a time, so a CR LF pair
// yields two. Tab becomes 0x08, and the other bytes below 0x20, NUL included, become a question
// mark.
int Q_API Q_CharPlainToRoman(int c) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b >= 0x20) return b;
    if (b == 0x09) return 0x08;
    if (b == 0x0A || b == 0x0C || b == 0x0D) return 0x0A;
    return '?';
}

// Bytes above 0x80 pass through unchanged; 0x80 itself still goes through the table.
int Q_API Q_CharRomanLowToAscii(int c) {
    const unsigned char b = static_cast<unsigned char>(c);
    return b <= 0x80 ? CharTabRomanToAscii[b] : b;
}

// Still reduces the argument to one byte, so -1 returns 255.
int Q_API Q_CharUnchanged(int c) { return static_cast<unsigned char>(c); }

}  // extern "C"
