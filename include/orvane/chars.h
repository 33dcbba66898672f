/* Orvane character set (OrvaneRoman): the runtime's twelve character tables, one-character
   conversions and the backslash notation for the set's special codes. */
#ifndef ORVANE_CHARS_H
#define ORVANE_CHARS_H

#include "orvane/base.h"

Q_EXTERN_C_BEGIN

/* ---- Character tables -------------------------------------------------------------------------- */
/* Each table has 256 entries indexed by the unsigned byte. */

extern const unsigned char CharTabIdentity[256];      /* the byte itself */
extern const unsigned char CharTabUpper[256];         /* upper-case mapping, inverse of CharTabLower */
extern const unsigned char CharTabLower[256];         /* lower-case mapping (ASCII and upper half) */
extern const unsigned char CharTabHexDigit[256];      /* 0..15 -> '0'..'9', 'A'..'F'; the rest 0 */
extern const unsigned char CharTabHexValue[256];      /* hexadecimal digit -> 0..15; the rest 0 */
extern const unsigned short CharTabClass[256];        /* Q_CHAR_... class flags */
extern const unsigned char CharTabRomanToAscii[256];  /* the set -> 7-bit approximations */
extern const unsigned char CharTabAsciiToRoman[256];  /* 7-bit text -> the set */
extern const unsigned char CharTabRomanToLatin1[256]; /* the set -> ISO 8859-1 */
extern const unsigned char CharTabLatin1ToRoman[256]; /* ISO 8859-1 -> the set */
extern const unsigned char CharTabRomanToAnsi[256];   /* the set -> Windows-1252 (file names) */
extern const unsigned char CharTabAnsiToRoman[256];   /* Windows-1252 -> the set */

/* Positions of the tables in the array that Q_CharTables returns. */
enum {
    Q_CHARTAB_IDENTITY = 0,
    Q_CHARTAB_UPPER = 1,
    Q_CHARTAB_LOWER = 2,
    Q_CHARTAB_HEX_DIGIT = 3,
    Q_CHARTAB_HEX_VALUE = 4,
    Q_CHARTAB_CLASS = 5,          /* points to 256 unsigned shorts */
    Q_CHARTAB_ROMAN_TO_ASCII = 6,
    Q_CHARTAB_ASCII_TO_ROMAN = 7,
    Q_CHARTAB_ROMAN_TO_LATIN1 = 8,
    Q_CHARTAB_LATIN1_TO_ROMAN = 9,
    Q_CHARTAB_ROMAN_TO_ANSI = 10,
    Q_CHARTAB_ANSI_TO_ROMAN = 11,
    Q_CHARTAB_COUNT = 12
};

/* The twelve tables' addresses in the order above (a process-wide constant array). */
const void *const *Q_API Q_CharTables(void);

/* Class flags of CharTabClass. */
#define Q_CHAR_TAB_OR_BREAK 0x0001u /* 0x08 to 0x0B: the set's tab and line or paragraph ends */
#define Q_CHAR_UPPER        0x0002u /* upper-case letters */
#define Q_CHAR_LOWER        0x0004u /* lower-case letters */
#define Q_CHAR_LETTER       0x0008u /* all letters */
#define Q_CHAR_DIGIT        0x0010u /* '0' to '9' */
#define Q_CHAR_HEX          0x0020u /* hexadecimal digits */
#define Q_CHAR_WHITE        0x0040u /* tab, line ends, the set's spaces, ' ' */
#define Q_CHAR_SPACE        0x0080u /* ' ' */
#define Q_CHAR_WORD         0x0100u /* letters, digits, '_', 0x04 to 0x06, 0x1B, 0x1C */
#define Q_CHAR_BREAK        0x0200u /* 0x09 to 0x0B: line or paragraph ends */
#define Q_CHAR_SENTENCE_END 0x0400u /* '!', '.', '?' */
#define Q_CHAR_ALNUM        0x0800u /* letters, digits, 0x15 */
#define Q_CHAR_LOW_CODE     0x1000u /* 0x01 to 0x06 */
#define Q_CHAR_BEFORE_WORD  0x2000u /* NUL, white space and opening marks */
#define Q_CHAR_CONSONANT    0x4000u /* consonant letters */
#define Q_CHAR_QUOTE        0x8000u /* quotation marks and brackets */

/* ---- One-character conversions ----------------------------------------------------------------- */
/* Each takes the low byte of its argument as an unsigned value and returns 0 to 255. */

int Q_API Q_CharRomanToLatin1(int c);    /* through CharTabRomanToLatin1 */
int Q_API Q_CharLatin1ToRoman(int c);    /* through CharTabLatin1ToRoman */
int Q_API Q_CharRomanToAscii(int c);     /* through CharTabRomanToAscii */
int Q_API Q_CharToAscii(int c);          /* the same as Q_CharRomanToAscii */
int Q_API Q_CharAsciiToRoman(int c);     /* through CharTabAsciiToRoman */
int Q_API Q_CharAnsiToRoman(int c);      /* through CharTabAnsiToRoman */
int Q_API Q_CharRomanToAnsi(int c);      /* through CharTabRomanToAnsi */
int Q_API Q_CharPlainToRoman(int c);     /* control bytes to the set's tab and line end, else '?' */
int Q_API Q_CharRomanLowToAscii(int c);  /* up to 0x80 through CharTabRomanToAscii, above unchanged */
int Q_API Q_CharUnchanged(int c);        /* the byte itself */

/* ---- Backslash notation ------------------------------------------------------------------------ */

/* New text (release with Q_MemRelease) with each backslash escape read; at most 255 characters.
   NULL if the copy cannot be made. */
char *Q_API Q_TextFromEscaped(const char *text);
/* New text with the set's special codes, spaces and backslashes written as escapes; output stops once
   254 or more characters are written. NULL if the copy cannot be made. */
char *Q_API Q_TextToEscaped(const char *text);

Q_EXTERN_C_END

#endif
