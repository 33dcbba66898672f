/* Orvane text encodings: the Roman set and the double-byte encodings, and text functions that step over
   two-byte characters as units. Including this header also gives the character set (orvane/chars.h). */
#ifndef ORVANE_ENC_H
#define ORVANE_ENC_H

#include "orvane/base.h"
#include "orvane/chars.h"

#include <stddef.h>

Q_EXTERN_C_BEGIN

/* One encoding: which bytes begin a two-byte character and which bytes may follow them. */
typedef struct EncodingRecord {
    unsigned char leadFlags[256];  /* 1 where the byte can begin a two-byte character */
    unsigned char trailFlags[256]; /* 1 where the byte can be the second byte of one */
    const char *name;              /* the encoding's name; NULL until Q_EncInit runs */
} EncodingRecord;

#if Q_ABI_CHECKS
Q_STATIC_ASSERT(sizeof(EncodingRecord) == 516, "EncodingRecord is 516 bytes");
Q_STATIC_ASSERT(offsetof(EncodingRecord, trailFlags) == 256, "EncodingRecord.trailFlags at 256");
Q_STATIC_ASSERT(offsetof(EncodingRecord, name) == 512, "EncodingRecord.name at 512");
#endif

/* Number of encodings; their indexes are 0 to Q_ENC_COUNT - 1. */
#define Q_ENC_COUNT 5

/* The five records, by index: "OrvaneRoman", "JISX0208.ShiftJIS", "KSC5601-1992", "BIG5",
   "GB2312-80.EUC". All flags 0 and no names until Q_EncInit runs. */
extern EncodingRecord EncRecords[Q_ENC_COUNT];

extern int EncCurrent;       /* index of the current encoding; 0 at start */
extern int EncIndexRoman;    /* 0 */
extern int EncIndexShiftJIS; /* 0 until Q_EncInit runs, then 1 */
extern int EncIndexKSC;      /* then 2 */
extern int EncIndexBig5;     /* then 3 */
extern int EncIndexGB;       /* then 4 */
extern int EncIndexLast;     /* highest valid index: 0 until Q_EncInit runs, then 4 */

/* ---- Encoding selection ------------------------------------------------------------------------ */

/* Builds the records and index variables, makes the encoding named `name` (case-insensitive) current
   and returns EncCurrent. An unknown or NULL name leaves the current encoding unchanged. */
int Q_API Q_EncInit(const char *name);
/* The encoding's name, or NULL above EncIndexLast (and for every index before Q_EncInit). */
const char *Q_API Q_EncName(unsigned int index);
/* Index of the first encoding whose name matches case-insensitively, or 0. */
int Q_API Q_EncIndex(const char *name);

/* ---- Text functions ---------------------------------------------------------------------------- */
/* Every function takes the index of the encoding to use last; EncCurrent is the usual argument.
   NULL stands for the empty text where a text is only read; sizes count the terminating NUL; counts
   are byte counts. An index outside 0..EncIndexLast reads every text as one-byte characters. */

/* Byte index of the first occurrence of sub at a character boundary, or -1. */
int Q_API Q_EncFind(const char *text, const char *sub, int encoding);
/* First or last occurrence at a character boundary of the character (first, second); a one-byte
   character has 0 as its second byte. NULL when not found. */
char *Q_API Q_EncFindChar(const char *text, int first, int second, int encoding);
char *Q_API Q_EncFindLastChar(const char *text, int first, int second, int encoding);

/* 1 when equal, one-byte characters ignoring case (CharTabLower), two-byte ones byte for byte; else 0. */
int Q_API Q_EncSameNoCase(const char *a, const char *b, int encoding);
/* As Q_EncSameNoCase over the first n bytes of a; 1 for a == b or n <= 0. */
int Q_API Q_EncSameNoCaseN(const char *a, const char *b, int n, int encoding);
/* 1 when text begins with prefix (Q_EncSameNoCaseN over the prefix's length), else 0. */
int Q_API Q_EncStartsWithNoCase(const char *text, const char *prefix, int encoding);
/* 1 when text ends with suffix at a character boundary, ignoring case as Q_EncSameNoCase (an empty
   suffix: 1; a NULL text: 0); else 0. */
int Q_API Q_EncEndsWithNoCase(const char *text, const char *suffix, int encoding);

/* Character-value comparisons: a two-byte character's value is first * 256 + second, so two-byte
   characters sort after one-byte ones. Each returns a's value minus b's at the first difference, 0
   when equal; only one-byte characters are case-folded. */
int Q_API Q_EncCompareNoCase(const char *a, const char *b, int encoding);
/* Q_EncCompareNoCase, with Q_TextCompare deciding between texts equal but for case. */
int Q_API Q_EncCollate(const char *a, const char *b, int encoding);
/* Q_EncCollate of the texts that a and b point to (addresses of text pointers). */
int Q_API Q_EncSortCompare(const void *a, const void *b, int encoding);
/* Case kept, until n bytes of a are used; n <= 0 gives 0. */
int Q_API Q_EncCompareN(const char *a, const char *b, int n, int encoding);
/* Case folded, until n bytes of a are used; n <= 0 gives 0. */
int Q_API Q_EncCompareNoCaseN(const char *a, const char *b, int n, int encoding);

/* The number of characters (a two-byte character counts once). */
int Q_API Q_EncCharCount(const char *text, int encoding);
/* 1 when the byte at position is the second byte of a two-byte character, else 0 (also at or past the
   end, and for position <= 0). */
int Q_API Q_EncIsTrailAt(const char *text, int position, int encoding);
/* Stores a NUL at index, or at index - 1 when index is on a second byte; a negative index empties
   the text. Returns text. */
char *Q_API Q_EncCut(char *text, int index, int encoding);

/* Bounded copy and append that never split a two-byte character; each terminates the destination. A
   NULL destination gives 0. */
/* Copies at most size - 1 bytes; returns the number copied. */
int Q_API Q_EncCopyMax(char *destination, const char *source, int size, int encoding);
/* Appends while the length stays below size - 1; returns the new length. A NULL or empty source gives
   0 and changes nothing. */
int Q_API Q_EncAppendMax(char *destination, const char *source, int size, int encoding);
/* Cuts the text to size - 1 bytes when longer, then appends at most count bytes within size (note the
   order: size before count); returns the new length. */
int Q_API Q_EncAppendPart(char *destination, const char *source, int size, int count, int encoding);
/* Q_EncAppendMax of the character (first, second; second 0 for a one-byte character). */
int Q_API Q_EncAppendChar(char *destination, int first, int second, int size, int encoding);

/* ---- Platform texts ---------------------------------------------------------------------------- */

/* Converts source for the platform's file functions into destination: through CharTabRomanToAnsi when
   the Roman set is current, else unchanged. With length -1 stops at the NUL and terminates the
   destination; otherwise converts exactly length bytes. destination may equal source. */
void Q_API Q_EncToPlatform(char *destination, const char *source, int length);

Q_EXTERN_C_END

#endif
