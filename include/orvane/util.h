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

void Q_API Q_DefaultFailureHook(void);   /* the initial FailureHook: raises the failure exception */
void Q_API Q_RaiseFailure(void);
void Q_API Q_RaiseCode(unsigned long code);
void Q_API Q_RaiseNoMemory(void);
QHookFn Q_API Q_SetNoMemoryHook(QHookFn hook);
QHookFn Q_API Q_SetFailureHook(QHookFn hook);
void Q_API Q_ReportFailure(void);
int Q_API Q_SetFailureChecks(int flag);
int Q_API Q_FailIfChecking(void);
void Q_API Q_MessageOut(const char *text);
int Q_API Q_UtilStartup(void);
void Q_API Q_UtilShutdown(void);
void Q_API Q_UtilSetClientModule(void *module);

/* ---- Memory blocks ----------------------------------------------------------------------------- */

/* Flags bit of the utility allocation functions: on failure, call Q_RaiseNoMemory first. */
#define Q_RAISE_ON_FAILURE 1

/* The API runtime's plain set: never raises. All block functions share the C heap. */
void *Q_WINAPI ApiMemAlloc(int size);
void *Q_API ApiMemAllocZeroed(int count, int size);
void *Q_API ApiMemResize(void *block, int size);
void Q_WINAPI ApiMemRelease(void *block);

void *Q_API Q_MemAlloc(int size, int flags);
void *Q_API Q_MemAllocZeroed(int count, int size, int flags);
void *Q_API Q_MemResize(void *block, int size, int flags);
int Q_API Q_MemRelease(void *block);
int Q_API Q_MemReleaseAt(void **blockAddress);
void *Q_API Q_MemDuplicate(const void *source, unsigned int size, int flags);
int Q_API Q_MemCopy(const void *source, void *destination, unsigned int size);
int Q_API Q_MemCopyBytes(const void *source, void *destination, unsigned int size);
int Q_API Q_MemZero(void *block, unsigned int size);
int Q_API Q_MemEqual(const void *a, const void *b, int size);

/* ---- Movable handles --------------------------------------------------------------------------- */

/* A relocatable object of 4 + size bytes: the little-endian data size, then the data. */
typedef void *QHandle;

/* Handles hold less than this many data bytes. */
#define Q_HANDLE_SIZE_LIMIT 100000000u

QHandle Q_API Q_HandleNew(unsigned int size, int flags);
int Q_API Q_HandleDelete(QHandle handle);
void *Q_API Q_HandleLock(QHandle handle);
int Q_API Q_HandleUnlock(QHandle handle);
QHandle Q_API Q_HandleResize(QHandle handle, unsigned int size, int flags);
unsigned int Q_API Q_HandleSize(QHandle handle);
int Q_API Q_HandleEqual(QHandle a, QHandle b);
int Q_API Q_HandleCopy(QHandle source, QHandle destination);
int Q_API Q_HandleZero(QHandle handle);

/* ---- Strings ----------------------------------------------------------------------------------- */
/* A NULL text that is only read stands for the empty text. Sizes are capacities counting the NUL. */

int Q_API ApiTextLength(const char *text);
void Q_API ApiTextCopy(char *destination, const char *source);
char *Q_API ApiTextDuplicate(const char *text);
void Q_API ApiTextRelease(char **textAddress);

int Q_API Q_TextLength(const char *text);
char *Q_API Q_TextCopy(char *destination, const char *source);
int Q_API Q_TextCopyMax(char *destination, const char *source, int size);
char *Q_API Q_TextNew(int length);
char *Q_API Q_TextDuplicate(const char *text);
char *Q_API Q_TextCut(char *text, int index);

int Q_API Q_TextAppend(char *destination, const char *source);
int Q_API Q_TextAppendMax(char *destination, const char *source, int size);
int Q_API Q_TextAppendPart(char *destination, const char *source, int count, int size);
int Q_API Q_TextAppendChar(char *destination, int character, int size);
int Q_API Q_TextAppendInt(char *destination, int value, int size);

int Q_API Q_TextCompare(const char *a, const char *b);
int Q_API Q_TextCompareNoCase(const char *a, const char *b);
int Q_API Q_TextCompareN(const char *a, const char *b, int n);
int Q_API Q_TextCompareNoCaseN(const char *a, const char *b, int n);
int Q_API Q_TextCollate(const char *a, const char *b);
/* For qsort over arrays of text pointers. */
int Q_API Q_TextSortCompare(const void *a, const void *b);
int Q_API Q_TextSame(const char *a, const char *b);
int Q_API Q_TextSameNoCase(const char *a, const char *b);
int Q_API Q_TextSameN(const char *a, const char *b, int n);
int Q_API Q_TextSameNoCaseN(const char *a, const char *b, int n);
int Q_API Q_TextSameLoose(const char *a, const char *b);
int Q_API Q_TextStartsWith(const char *text, const char *prefix);
int Q_API Q_TextStartsWithN(const char *text, const char *prefix, int n);
int Q_API Q_TextStartsWithNoCase(const char *text, const char *prefix);
int Q_API Q_TextEndsWith(const char *text, const char *suffix);
int Q_API Q_TextEndsWithNoCase(const char *text, const char *suffix);

char *Q_API Q_TextFindChar(const char *text, int character);
char *Q_API Q_TextFindLastChar(const char *text, int character);
int Q_API Q_TextFind(const char *text, const char *sub);
void Q_API Q_TextTrimEnd(char *text);
void Q_API Q_TextTrimStart(char *text);
void Q_API Q_TextReverse(char *text, int size);
void Q_API Q_TextRemoveChars(char *text, const char *set);
int Q_API Q_TextToInt(const char *text);
double Q_API Q_TextToReal(const char *text);

Q_EXTERN_C_END

#endif
