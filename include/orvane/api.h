/* Orvane API data model: typed values, property lists and every list kind, with two families of deep
   copies and releases. The Copy.../Release... family takes the memory functions as arguments; the
   Dup.../Free... family and the property-list editors always use the runtime's ApiMem... functions.

   <windows.h> defines SetProp as a macro for the window-property function SetPropA. This header takes
   <windows.h> in first and drops that macro, so SetProp is the API's own function whichever of the two
   headers a client includes first; the window-property functions stay reachable as SetPropA/SetPropW.
   Code that must not see <windows.h> defines ORVANE_API_NO_WINDOWS_H before including this header.

   Ownership: a copy owns every string and array it holds (the "owned parts" noted below), allocated with
   the allocation function of that copy; release it with the matching release routine and release
   function. Release routines empty the record they are given (owned pointers NULL, counts 0) and never
   release the record itself.

   Failed allocations: no routine writes through a NULL block. A list whose array cannot be had becomes
   count 0, items NULL (except that the Dup... copies of plain and record lists keep the count with
   items NULL, as documented there); a string or code-19 block that cannot be had becomes NULL. The
   result is always a record that the matching release routine accepts. A list whose items is NULL is
   empty, whatever its count, to every release routine, to FindProp, to the Copy... family, to
   DupPropVals and to DupTaggedItemList; the other Dup... copies give it a zeroed array of `count`
   elements. */
#ifndef ORVANE_API_H
#define ORVANE_API_H

#if defined(_WIN32) && !defined(ORVANE_API_NO_WINDOWS_H)
#  include <windows.h>
#endif
#ifdef SetProp
#  undef SetProp
#endif

#include "orvane/base.h"

#include <stddef.h>
#include <stdint.h>

Q_EXTERN_C_BEGIN

/* ---- Memory functions ------------------------------------------------------------------------- */

/* Allocation: a block of `size` bytes, or NULL. ApiMemAlloc fits; CoTaskMemAlloc fits once cast
   (its size parameter is an unsigned long of the same width). */
typedef void *(Q_WINAPI *AllocFn)(int size);
/* Release: must accept NULL. ApiMemRelease and CoTaskMemFree fit as they are. */
typedef void (Q_WINAPI *DeallocFn)(void *block);

/* ---- Flat records (own nothing) --------------------------------------------------------------- */

typedef struct WordPair { int32_t word[2]; } WordPair;
typedef struct WordTriple { int32_t word[3]; } WordTriple;
typedef struct WordQuad { int32_t word[4]; } WordQuad;
typedef struct Block24 { int32_t word[6]; } Block24;

/* ---- Lists: a count and the first of `count` contiguous elements ------------------------------ */

typedef struct StringList { uint32_t count; char **items; } StringList;           /* strings may be NULL */
typedef struct Word32List { uint32_t count; int32_t *items; } Word32List;
typedef struct PairList { uint32_t count; WordPair *items; } PairList;
typedef struct ByteList { uint32_t count; unsigned char *items; } ByteList;
typedef struct QuadList { uint32_t count; WordQuad *items; } QuadList;

/* Owns `text`. */
typedef struct TextRec {
    int32_t word0;
    int32_t word1;
    char *text;
    int32_t word3;
} TextRec;
typedef struct TextRecList { uint32_t count; TextRec *items; } TextRecList;

/* Owns `text` and `strings`. */
typedef struct LabelRec {
    char *text;
    StringList strings;
    int16_t value;
} LabelRec;
typedef struct LabelRecList { uint32_t count; LabelRec *items; } LabelRecList;

/* Owns `name`, `list1`, `list2`, `text1` and `text2`. */
typedef struct GroupRec {
    char *name;
    int32_t word[3];
    StringList list1;
    StringList list2;
    char *text1;
    char *text2;
} GroupRec;
typedef struct GroupRecList { uint32_t count; GroupRec *items; } GroupRecList;

/* The tag whose items hold an owned string in their third word. */
#define Q_TAG_TEXT 1

/* The third word is an owned string when `tag` is Q_TAG_TEXT, a plain value otherwise. */
typedef struct TaggedItem {
    int32_t word;
    int32_t tag;
    union {
        char *text;
        int32_t value;
    } data;
} TaggedItem;
typedef struct TaggedItemList { uint32_t count; TaggedItem *items; } TaggedItemList;

/* ---- Typed values ----------------------------------------------------------------------------- */

/* The value area; `type` selects the member (owned parts in brackets). Codes 11, 16 and every code
   outside 1 to 19 have no known layout: their 16 bytes are carried bitwise and own nothing. */
typedef union TypedValArea {
    int32_t word[4];          /* 1, 2, 4: word[0] */
    unsigned char raw[16];
    char *text;               /* 3 [the text] */
    Word32List words;         /* 5, 13, 15 [the array] */
    StringList strings;       /* 6 [the array and every string] */
    PairList pairs;           /* 7, 12 [the array] */
    TextRecList textRecs;     /* 8 [the array and each string] */
    WordPair pair;            /* 9 */
    WordQuad quad;            /* 10 */
    ByteList bytes;           /* 14 [the array] */
    GroupRecList groupRecs;   /* 17 [the array and each record's strings and lists] */
    LabelRecList labelRecs;   /* 18 [the array and each record's string and list] */
    Block24 *block;           /* 19 [the 24-byte block], may be NULL */
} TypedValArea;

typedef struct TypedVal {
    int32_t type;
    TypedValArea value;
} TypedVal;

/* `name` is meaningful (and owned by the Copy... family) only when `num` is 0; keep it NULL otherwise.
   The Dup.../Free... family owns `name` whenever it is not NULL. */
typedef struct PropVal {
    int32_t num;
    char *name;
    TypedVal value;
} PropVal;

/* Entries keep the order in which they were stored. */
typedef struct PropVals { uint32_t count; PropVal *items; } PropVals;

/* FindProp's result for a number that the list does not hold. */
#define Q_PROP_NOT_FOUND (-4)

/* ---- Layout of the 32-bit binary interface ---------------------------------------------------- */

#if Q_ABI_CHECKS
#  ifdef __cplusplus
#    define Q_API_LAYOUT(cond) static_assert(cond, #cond)
#  else
#    define Q_API_LAYOUT(cond) typedef char Q_STATIC_ASSERT_JOIN(q_api_layout_, __LINE__)[(cond) ? 1 : -1]
#  endif
Q_API_LAYOUT(sizeof(WordPair) == 8);
Q_API_LAYOUT(offsetof(WordPair, word) == 0);
Q_API_LAYOUT(sizeof(WordTriple) == 12);
Q_API_LAYOUT(offsetof(WordTriple, word) == 0);
Q_API_LAYOUT(sizeof(WordQuad) == 16);
Q_API_LAYOUT(offsetof(WordQuad, word) == 0);
Q_API_LAYOUT(sizeof(Block24) == 24);
Q_API_LAYOUT(offsetof(Block24, word) == 0);
Q_API_LAYOUT(sizeof(StringList) == 8);
Q_API_LAYOUT(offsetof(StringList, count) == 0);
Q_API_LAYOUT(offsetof(StringList, items) == 4);
Q_API_LAYOUT(sizeof(Word32List) == 8);
Q_API_LAYOUT(offsetof(Word32List, count) == 0);
Q_API_LAYOUT(offsetof(Word32List, items) == 4);
Q_API_LAYOUT(sizeof(PairList) == 8);
Q_API_LAYOUT(offsetof(PairList, count) == 0);
Q_API_LAYOUT(offsetof(PairList, items) == 4);
Q_API_LAYOUT(sizeof(ByteList) == 8);
Q_API_LAYOUT(offsetof(ByteList, count) == 0);
Q_API_LAYOUT(offsetof(ByteList, items) == 4);
Q_API_LAYOUT(sizeof(QuadList) == 8);
Q_API_LAYOUT(offsetof(QuadList, count) == 0);
Q_API_LAYOUT(offsetof(QuadList, items) == 4);
Q_API_LAYOUT(sizeof(TextRec) == 16);
Q_API_LAYOUT(offsetof(TextRec, word0) == 0);
Q_API_LAYOUT(offsetof(TextRec, word1) == 4);
Q_API_LAYOUT(offsetof(TextRec, text) == 8);
Q_API_LAYOUT(offsetof(TextRec, word3) == 12);
Q_API_LAYOUT(sizeof(TextRecList) == 8);
Q_API_LAYOUT(offsetof(TextRecList, count) == 0);
Q_API_LAYOUT(offsetof(TextRecList, items) == 4);
Q_API_LAYOUT(sizeof(LabelRec) == 16);
Q_API_LAYOUT(offsetof(LabelRec, text) == 0);
Q_API_LAYOUT(offsetof(LabelRec, strings) == 4);
Q_API_LAYOUT(offsetof(LabelRec, value) == 12);
Q_API_LAYOUT(sizeof(LabelRecList) == 8);
Q_API_LAYOUT(offsetof(LabelRecList, count) == 0);
Q_API_LAYOUT(offsetof(LabelRecList, items) == 4);
Q_API_LAYOUT(sizeof(GroupRec) == 40);
Q_API_LAYOUT(offsetof(GroupRec, name) == 0);
Q_API_LAYOUT(offsetof(GroupRec, word) == 4);
Q_API_LAYOUT(offsetof(GroupRec, list1) == 16);
Q_API_LAYOUT(offsetof(GroupRec, list2) == 24);
Q_API_LAYOUT(offsetof(GroupRec, text1) == 32);
Q_API_LAYOUT(offsetof(GroupRec, text2) == 36);
Q_API_LAYOUT(sizeof(GroupRecList) == 8);
Q_API_LAYOUT(offsetof(GroupRecList, count) == 0);
Q_API_LAYOUT(offsetof(GroupRecList, items) == 4);
Q_API_LAYOUT(sizeof(TaggedItem) == 12);
Q_API_LAYOUT(offsetof(TaggedItem, word) == 0);
Q_API_LAYOUT(offsetof(TaggedItem, tag) == 4);
Q_API_LAYOUT(offsetof(TaggedItem, data) == 8);
Q_API_LAYOUT(sizeof(TaggedItemList) == 8);
Q_API_LAYOUT(offsetof(TaggedItemList, count) == 0);
Q_API_LAYOUT(offsetof(TaggedItemList, items) == 4);
Q_API_LAYOUT(sizeof(TypedValArea) == 16);
Q_API_LAYOUT(sizeof(TypedVal) == 20);
Q_API_LAYOUT(offsetof(TypedVal, type) == 0);
Q_API_LAYOUT(offsetof(TypedVal, value) == 4);
Q_API_LAYOUT(sizeof(PropVal) == 28);
Q_API_LAYOUT(offsetof(PropVal, num) == 0);
Q_API_LAYOUT(offsetof(PropVal, name) == 4);
Q_API_LAYOUT(offsetof(PropVal, value) == 8);
Q_API_LAYOUT(sizeof(PropVals) == 8);
Q_API_LAYOUT(offsetof(PropVals, count) == 0);
Q_API_LAYOUT(offsetof(PropVals, items) == 4);
#endif

/* ---- Copies and releases with given memory functions ------------------------------------------ */
/* Copy: (destination, source, allocation). The destination is overwritten without being looked at;
   the source is only read. Every array is allocated, also with 0 bytes for an empty list. A NULL
   string stays NULL and allocates nothing.
   Release: (record, release function). Arrays are handed to the release function even when NULL;
   strings and code-19 blocks only when not NULL. A NULL record is ignored. Releasing twice is
   harmless. The type code of a typed value, and `num` and a non-owned `name` of a property value,
   are left as they are. After a copy its owned parts are the caller's: release them with the
   matching Release... routine and the release function that matches `alloc`. */

void Q_API CopyString(char **destination, char *const *source, AllocFn alloc);
void Q_API ReleaseString(char **string, DeallocFn release);
void Q_API CopyStringList(StringList *destination, const StringList *source, AllocFn alloc);
void Q_API ReleaseStringList(StringList *list, DeallocFn release);
void Q_API CopyWord32List(Word32List *destination, const Word32List *source, AllocFn alloc);
void Q_API ReleaseWord32List(Word32List *list, DeallocFn release);
void Q_API CopyPairList(PairList *destination, const PairList *source, AllocFn alloc);
void Q_API ReleasePairList(PairList *list, DeallocFn release);
void Q_API CopyByteList(ByteList *destination, const ByteList *source, AllocFn alloc);
void Q_API ReleaseByteList(ByteList *list, DeallocFn release);
void Q_API CopyQuadList(QuadList *destination, const QuadList *source, AllocFn alloc);
void Q_API ReleaseQuadList(QuadList *list, DeallocFn release);
void Q_API CopyTextRecList(TextRecList *destination, const TextRecList *source, AllocFn alloc);
void Q_API ReleaseTextRecList(TextRecList *list, DeallocFn release);
void Q_API CopyLabelRecList(LabelRecList *destination, const LabelRecList *source, AllocFn alloc);
void Q_API ReleaseLabelRecList(LabelRecList *list, DeallocFn release);
void Q_API CopyGroupRecList(GroupRecList *destination, const GroupRecList *source, AllocFn alloc);
void Q_API ReleaseGroupRecList(GroupRecList *list, DeallocFn release);
void Q_API CopyTaggedItemList(TaggedItemList *destination, const TaggedItemList *source, AllocFn alloc);
void Q_API ReleaseTaggedItemList(TaggedItemList *list, DeallocFn release);
void Q_API CopyTypedVal(TypedVal *destination, const TypedVal *source, AllocFn alloc);
void Q_API ReleaseTypedVal(TypedVal *value, DeallocFn release);
void Q_API CopyPropVal(PropVal *destination, const PropVal *source, AllocFn alloc);
void Q_API ReleasePropVal(PropVal *value, DeallocFn release);
void Q_API CopyPropVals(PropVals *destination, const PropVals *source, AllocFn alloc);
void Q_API ReleasePropVals(PropVals *list, DeallocFn release);

/* ---- Property lists with the runtime's memory ------------------------------------------------- */

/* Index of the first entry numbered `num`, or Q_PROP_NOT_FOUND (also for a NULL list or items). */
int Q_API FindProp(const PropVals *list, int num);
/* `count` entries, all bytes zero (the caller's; release with FreePropVals); count 0 and items NULL
   when the array cannot be had. */
PropVals Q_API NewPropVals(int count);
/* Stores a deep copy of *value under `num` (NULL value: code 1, value 0): replaces the entry in place
   when there is one, appends otherwise. The array is resized on every append to room for 8 entries,
   then for the smallest power of two above the old count. When the array cannot grow the list is left
   as it was and nothing is stored. A NULL list is ignored. The caller keeps what it passed. */
void Q_API SetProp(PropVals *list, int num, const TypedVal *value);
/* Code 3; a NULL text stores an empty text. */
void Q_API SetPropString(PropVals *list, int num, const char *text);
/* Code 1 and code 2 with a 32-bit value. */
void Q_API SetPropCode1(PropVals *list, int num, int32_t value);
void Q_API SetPropCode2(PropVals *list, int num, int32_t value);
/* Code 6; a NULL list stores an empty list. */
void Q_API SetPropStringList(PropVals *list, int num, const StringList *strings);

/* Copies by value, with the runtime's memory. Unlike the Copy... family, a NULL string becomes an
   empty string (except a property value's NULL name, which stays NULL); unused words of a value area
   are zero, and codes 11, 16 and codes outside 1 to 19 give an all-zero value area. A NULL source
   gives: DupTypedVal and DupPropVal the default value (num 0, no name, code 1, value 0), the lists an
   empty list. Plain and record lists keep the source's count with a zeroed array of that many
   elements (also when the source's items is NULL); when that array cannot be had, the count is kept
   with items NULL, which every routine treats as empty. DupPropVals and DupTaggedItemList give an
   empty list for a source with NULL items, and count 0, items NULL when the array cannot be had. The
   copy returned is the caller's: release it with the matching Free... routine. */
TypedVal Q_API DupTypedVal(const TypedVal *value);
PropVal Q_API DupPropVal(const PropVal *value);
PropVals Q_API DupPropVals(const PropVals *list);
StringList Q_API DupStringList(const StringList *list);
Word32List Q_API DupWord32List(const Word32List *list);
PairList Q_API DupPairList(const PairList *list);
ByteList Q_API DupByteList(const ByteList *list);
QuadList Q_API DupQuadList(const QuadList *list);
TextRecList Q_API DupTextRecList(const TextRecList *list);
LabelRecList Q_API DupLabelRecList(const LabelRecList *list);
GroupRecList Q_API DupGroupRecList(const GroupRecList *list);
TaggedItemList Q_API DupTaggedItemList(const TaggedItemList *list);

/* Releases with ApiMemRelease; a NULL record is ignored, NULL items means empty. */
void Q_API FreeTypedVal(TypedVal *value);
void Q_API FreePropVal(PropVal *value);
void Q_API FreePropVals(PropVals *list);
void Q_API FreeStringList(StringList *list);
void Q_API FreeWord32List(Word32List *list);
void Q_API FreePairList(PairList *list);
void Q_API FreeByteList(ByteList *list);
void Q_API FreeQuadList(QuadList *list);
void Q_API FreeTextRecList(TextRecList *list);
void Q_API FreeLabelRecList(LabelRecList *list);
void Q_API FreeGroupRecList(GroupRecList *list);
void Q_API FreeTaggedItemList(TaggedItemList *list);

/* `count` zeroed items, with room for at least one (count 0 still has non-NULL items), the caller's to
   release with FreeTaggedItemList; count 0 and items NULL when the array cannot be had or `count` is
   negative. */
TaggedItemList Q_API NewTaggedItemList(int count);

/* `fieldAddress` is the address of a pointer field: releases the block it points to, if any, with
   ApiMemRelease and sets the field to NULL. A NULL address is ignored. */
void Q_API FreeField(void *fieldAddress);

Q_EXTERN_C_END

#endif
