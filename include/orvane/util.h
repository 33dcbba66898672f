/* Orvane utility runtime: failure raising, runtime start-up, memory blocks, movable handles, strings. */
#ifndef ORVANE_UTIL_H
#define ORVANE_UTIL_H

#include "orvane/base.h"

Q_EXTERN_C_BEGIN

/* ---- Failure raising and runtime start-up ------------------------------------------------------ */

/* Code of the continuable structured exception the runtime raises for failures callers cannot test. */
#define Q_FAILURE_EXCEPTION 1u

typedef void (Q_API *QHookFn)(void);
typedef int (Q_API *QMessageHookFn)(const char *text);

extern QHookFn NoMemoryHook;        /* runs before the exception for exhausted memory; initially none */
extern QHookFn FailureHook;         /* runs in Q_ReportFailure; initially Q_DefaultFailureHook */
extern int FailureChecks;           /* whether Q_FailIfChecking reports; initially 1 */
extern QMessageHookFn MessageHook;  /* receives text printed without a channel; initially none */
extern void *UtilClientModule;      /* the client module's instance handle, kept for clients */

/* The initial FailureHook: raises the failure exception. */
void Q_API Q_DefaultFailureHook(void);
/* Raises the failure exception (code 1, continuable); returns only if a handler continues. */
void Q_API Q_RaiseFailure(void);
/* Raises a continuable structured exception with `code` and no parameters. */
void Q_API Q_RaiseCode(unsigned long code);
/* Runs NoMemoryHook (when installed), then raises the failure exception. */
void Q_API Q_RaiseNoMemory(void);
/* Installs `hook` as NoMemoryHook (NULL removes it); returns the previous hook. */
QHookFn Q_API Q_SetNoMemoryHook(QHookFn hook);
/* Installs `hook` as FailureHook (NULL puts Q_DefaultFailureHook back); returns the previous hook. */
QHookFn Q_API Q_SetFailureHook(QHookFn hook);
/* Runs FailureHook unless it is the default, then raises the failure exception: exactly once. */
void Q_API Q_ReportFailure(void);
/* Sets FailureChecks; returns its previous value. */
int Q_API Q_SetFailureChecks(int flag);
/* Q_ReportFailure when FailureChecks is not 0; returns 1. */
int Q_API Q_FailIfChecking(void);
/* Hands `text` to MessageHook (the text stays the caller's); NULL, or no hook, does nothing. */
void Q_API Q_MessageOut(const char *text);
/* Starts the utility runtime once (again: nothing); 0 on success, 1 on failure. */
int Q_API Q_UtilStartup(void);
/* Ends the started state; without a start-up it does nothing. */
void Q_API Q_UtilShutdown(void);
/* Stores the client module's instance handle in UtilClientModule. */
void Q_API Q_UtilSetClientModule(void *module);

/* ---- Memory blocks ----------------------------------------------------------------------------- */

/* Flags bit of the utility allocation functions: on failure, call Q_RaiseNoMemory first. */
#define Q_RAISE_ON_FAILURE 1

/* The API runtime's plain set: never raises. All block functions share the C heap, so a block from any
   of them may be resized or released by any other; every block returned is the caller's to release.
   With the environment variable ORVANE_CHECK_HEAP set, every block function hands out and takes back
   checked blocks and reports misuses (the client author's guide, CLIENTS.md, section 8). */
/* A new block of `size` bytes, or NULL. */
void *Q_WINAPI ApiMemAlloc(int size);
/* A new zero-filled block of count * size bytes, or NULL. */
void *Q_API ApiMemAllocZeroed(int count, int size);
/* The block resized (it may move; NULL allocates), or NULL with the old block unchanged and still the
   caller's. */
void *Q_API ApiMemResize(void *block, int size);
/* Releases a block; NULL does nothing. */
void Q_WINAPI ApiMemRelease(void *block);

/* The utility set: on failure with Q_RAISE_ON_FAILURE in flags, Q_RaiseNoMemory runs before NULL is
   returned. */
/* A new block of `size` bytes (the caller's), or NULL. */
void *Q_API Q_MemAlloc(int size, int flags);
/* A new zero-filled block of count * size bytes (the caller's), or NULL. */
void *Q_API Q_MemAllocZeroed(int count, int size, int flags);
/* The block resized (it may move), or NULL with the old block unchanged and still the caller's. */
void *Q_API Q_MemResize(void *block, int size, int flags);
/* Releases a block (NULL does nothing); returns 0. */
int Q_API Q_MemRelease(void *block);
/* Releases the block whose pointer is stored at blockAddress; the pointer is left as it was, for the
   caller to clear. Returns 0. */
int Q_API Q_MemReleaseAt(void **blockAddress);
/* A new block (the caller's) holding a copy of `size` bytes of source, or NULL (a NULL source gives
   NULL without raising). */
void *Q_API Q_MemDuplicate(const void *source, unsigned int size, int flags);
/* Copies `size` bytes upwards (the ranges must not overlap); 0, or 1 with nothing copied when either
   pointer is NULL. */
int Q_API Q_MemCopy(const void *source, void *destination, unsigned int size);
/* Q_MemCopy under a second name. */
int Q_API Q_MemCopyBytes(const void *source, void *destination, unsigned int size);
/* Sets `size` bytes to 0; 0, or 1 for a NULL block. */
int Q_API Q_MemZero(void *block, unsigned int size);
/* 1 when the `size` bytes at a and b are equal (size 0: 1), 0 when they differ or a pointer is NULL. */
int Q_API Q_MemEqual(const void *a, const void *b, int size);

/* ---- Movable handles --------------------------------------------------------------------------- */

/* A relocatable object of 4 + size bytes: the little-endian data size, then the data. */
typedef void *QHandle;

/* Handles hold less than this many data bytes. */
#define Q_HANDLE_SIZE_LIMIT 100000000u

/* A new unlocked, zero-filled handle of `size` data bytes (the caller's; free it with Q_HandleDelete),
   or NULL; Q_RAISE_ON_FAILURE as for blocks, also for a size at or above the limit. */
QHandle Q_API Q_HandleNew(unsigned int size, int flags);
/* Frees an unlocked handle: 0; 1 when it is locked or the platform refuses (the handle stays). */
int Q_API Q_HandleDelete(QHandle handle);
/* Locks the handle (locks nest) and returns its data's address, valid until the matching unlock; NULL
   when the lock fails. */
void *Q_API Q_HandleLock(QHandle handle);
/* Undoes one lock; returns the lock count left (0: unlocked), 1 for a NULL handle. */
int Q_API Q_HandleUnlock(QHandle handle);
/* Resizes an unlocked handle (new bytes zero) and returns the handle that replaces it, or NULL with the
   old one unchanged; a locked handle fails. Q_RAISE_ON_FAILURE as for blocks. */
QHandle Q_API Q_HandleResize(QHandle handle, unsigned int size, int flags);
/* The data size, or 0 when the handle cannot be locked. */
unsigned int Q_API Q_HandleSize(QHandle handle);
/* 1 when both have the same size and data bytes, else 0 (also for NULL). */
int Q_API Q_HandleEqual(QHandle a, QHandle b);
/* Copies the smaller of the two sizes from source to destination (the same handle may be given
   twice); the destination keeps its size. 0, or 1 on failure. */
int Q_API Q_HandleCopy(QHandle source, QHandle destination);
/* Zeroes the data (not the size); 0, or 1 when the handle is NULL or cannot be locked. */
int Q_API Q_HandleZero(QHandle handle);

/* ---- Strings ----------------------------------------------------------------------------------- */
/* A NULL text that is only read stands for the empty text. Sizes are capacities counting the NUL. */

/* A NULL destination does nothing and gives 0 or NULL. Case is ignored through CharTabLower. Texts
   returned by the ...Duplicate and ...New functions are the caller's. */

/* The length in bytes. */
int Q_API ApiTextLength(const char *text);
/* Copies source with its NUL into destination (unbounded). */
void Q_API ApiTextCopy(char *destination, const char *source);
/* A new copy from ApiMemAlloc (NULL gives a new empty text); release it with ApiTextRelease or
   ApiMemRelease. NULL only when the allocation fails. */
char *Q_API ApiTextDuplicate(const char *text);
/* Releases the text at textAddress with ApiMemRelease and sets the pointer to NULL. */
void Q_API ApiTextRelease(char **textAddress);

/* The length in bytes. */
int Q_API Q_TextLength(const char *text);
/* Copies source with its NUL (unbounded); returns destination. */
char *Q_API Q_TextCopy(char *destination, const char *source);
/* Copies at most size - 1 characters and terminates; returns the number copied. */
int Q_API Q_TextCopyMax(char *destination, const char *source, int size);
/* A new zero-filled buffer of length + 1 bytes (release with Q_MemRelease), or NULL. */
char *Q_API Q_TextNew(int length);
/* A new copy (release with Q_MemRelease), or NULL; a NULL text gives NULL. */
char *Q_API Q_TextDuplicate(const char *text);
/* Stores a NUL at index; returns text. */
char *Q_API Q_TextCut(char *text, int index);

/* Appends all of source (unbounded); returns the new length. */
int Q_API Q_TextAppend(char *destination, const char *source);
/* Appends while the length stays below size - 1 and terminates; returns the new length. */
int Q_API Q_TextAppendMax(char *destination, const char *source, int size);
/* Cuts the text to size - 1 characters when longer, then appends at most count characters of source
   within size; returns the new length. */
int Q_API Q_TextAppendPart(char *destination, const char *source, int count, int size);
/* Appends one character when there is room within size; returns the new length. */
int Q_API Q_TextAppendChar(char *destination, int character, int size);
/* Appends the value in decimal ("%d") within size; returns the new length. */
int Q_API Q_TextAppendInt(char *destination, int value, int size);

/* The difference of the first differing bytes (a's minus b's, 0 to 255 each), 0 when equal. */
int Q_API Q_TextCompare(const char *a, const char *b);
/* As Q_TextCompare, ignoring case. */
int Q_API Q_TextCompareNoCase(const char *a, const char *b);
/* As Q_TextCompare over at most n bytes; n <= 0 gives 0. */
int Q_API Q_TextCompareN(const char *a, const char *b, int n);
/* As Q_TextCompareNoCase over at most n bytes; n <= 0 gives 0. */
int Q_API Q_TextCompareNoCaseN(const char *a, const char *b, int n);
/* Q_TextCompareNoCase, with Q_TextCompare deciding between texts equal but for case. */
int Q_API Q_TextCollate(const char *a, const char *b);
/* Q_TextCollate of the texts that a and b point to, for qsort over arrays of text pointers. */
int Q_API Q_TextSortCompare(const void *a, const void *b);
/* 1 when equal, else 0. */
int Q_API Q_TextSame(const char *a, const char *b);
/* 1 when equal ignoring case, else 0. */
int Q_API Q_TextSameNoCase(const char *a, const char *b);
/* 1 when the first n characters are equal (or a == b, or n <= 0), else 0. */
int Q_API Q_TextSameN(const char *a, const char *b, int n);
/* As Q_TextSameN, ignoring case. */
int Q_API Q_TextSameNoCaseN(const char *a, const char *b, int n);
/* 1 when equal ignoring case, spaces and hyphens, else 0. */
int Q_API Q_TextSameLoose(const char *a, const char *b);
/* 1 when text begins with prefix (an empty prefix: 1), else 0. */
int Q_API Q_TextStartsWith(const char *text, const char *prefix);
/* 1 when text begins with the first n characters of prefix (n <= 0: 1), else 0. */
int Q_API Q_TextStartsWithN(const char *text, const char *prefix, int n);
/* As Q_TextStartsWith, ignoring case. */
int Q_API Q_TextStartsWithNoCase(const char *text, const char *prefix);
/* 1 when text ends with suffix (an empty suffix: 1; a NULL text: 0), else 0. */
int Q_API Q_TextEndsWith(const char *text, const char *suffix);
/* As Q_TextEndsWith, ignoring case. */
int Q_API Q_TextEndsWithNoCase(const char *text, const char *suffix);

/* The first occurrence of the character in text, or NULL (the NUL is never found). */
char *Q_API Q_TextFindChar(const char *text, int character);
/* The last occurrence of the character in text, or NULL. */
char *Q_API Q_TextFindLastChar(const char *text, int character);
/* The byte index of the first occurrence of sub, or -1 (also for a NULL or empty text). */
int Q_API Q_TextFind(const char *text, const char *sub);
/* Removes trailing spaces in place. */
void Q_API Q_TextTrimEnd(char *text);
/* Removes leading spaces in place, moving the rest down. */
void Q_API Q_TextTrimStart(char *text);
/* Reverses in place the bytes before the first NUL within size bytes (all size bytes when none). */
void Q_API Q_TextReverse(char *text, int size);
/* Removes in place every character that occurs in set. */
void Q_API Q_TextRemoveChars(char *text, const char *set);
/* The text's decimal value (the C library's atoi); NULL gives 0. */
int Q_API Q_TextToInt(const char *text);
/* The text's value as a double (the C library's atof); NULL gives 0.0. */
double Q_API Q_TextToReal(const char *text);

Q_EXTERN_C_END

#endif
