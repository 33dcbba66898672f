/* ovdbms32: pooled allocator, swap objects and storage files with application file callbacks.
 *
 * Every export is __cdecl with C linkage and an undecorated name; the six DbmsIOCallbacks entries are
 * __stdcall (the signatures of _lopen and _lcreat, which can be registered as they are). Failures are
 * results (-1, 0 or null); a record that cannot be allocated ends the process with FatalExit(86).
 *
 * Behaviour where callers might wonder:
 * - Before DBMSRegisterIOCallbacks every file operation fails safely: opens and creates give -1 (so data
 *   operations and locks of file-backed objects give -1), existence tests give 0, DBMSQueryFileSize and
 *   DBMSQueryFileModDate give -1, QueryModDate of a file-backed object gives 0, DBMSUpdateFileSize gives -1
 *   and leaves the size alone; no idle callback runs. A null table passed to DBMSRegisterIOCallbacks empties
 *   the table again.
 * - A storage file name holds at most 255 characters. Creation with a longer (or a null) name is refused:
 *   the creation function returns null and no file is touched. Names are never truncated, since a truncated
 *   name would address, and for temporary kinds delete, another file.
 * - A writable file window with a positive offset keeps `size` the window's length and `position` an
 *   absolute file offset: stores write at start + offset; appends write at the end of the file and the
 *   window then runs to the new end of the file; DBMSUpdateFileSize sets the size to the file's length
 *   minus the window's start (0 when the file is shorter).
 * - A store past the end of a memory-backed object clears the gap it leaves, so the gap reads as zeros
 *   (as it does in a file).
 * - DBMSSopToTempFile hands the file over for every kind that would delete it: a window made by
 *   DBMSOverlaySwapObjectOnTempFile then leaves its file in place too, as the name handed out promises.
 * - A zero-length write into a file never cuts the file short (a zero-length _lwrite would set its end);
 *   a zero-length store past the end of the file extends the file to that offset, matching the new size.
 * - Negative lengths, negative store offsets into memory-backed objects, and lengths whose end does not
 *   fit in 32 bits fail with -1 and change nothing.
 */
#ifndef ORVANE_DBMS_H
#define ORVANE_DBMS_H

#include "orvane/base.h"

Q_EXTERN_C_BEGIN

/* ---- Pooled allocator -------------------------------------------------------------------------- */

/* Flags bit of PoolAlloc, PoolRealloc and PoolDuplicate: a failure calls PoolRaiseError. */
#define POOL_RAISE_ON_FAILURE 1
/* Exit code of the fatal path. */
#define POOL_FATAL_EXIT_CODE 86
/* Requests of this many bytes or more always fail. */
#define POOL_MAX_REQUEST 100000000u

typedef void (Q_API *PoolHookFn)(void);
typedef void (Q_API *PoolLowMemoryFn)(void);

int Q_API PoolInit(void);
void *Q_API PoolAlloc(unsigned int count, unsigned int size, int flags);
int Q_API PoolRealloc(void **block, unsigned int count, unsigned int size, int flags);
void Q_API PoolFree(void **block);
unsigned int Q_API PoolBlockSize(const void *block);
void Q_API PoolCheckBlock(void **block);
void Q_API PoolCopy(void *dst, const void *src, unsigned int len);
void *Q_API PoolDuplicate(const void *src, unsigned int len, int flags);
void Q_API PoolZero(void *p, unsigned int len);
int Q_API PoolEqual(const void *a, const void *b, unsigned int len);
int Q_API PoolAddLowMemoryHandler(PoolLowMemoryFn handler);
void Q_API PoolCallLowMemoryHandlers(void);
int Q_API PoolProbe(unsigned int size);
int Q_API PoolReserve(void);
void Q_API PoolReleaseReserve(void);
PoolHookFn Q_API PoolSetErrorHook(PoolHookFn hook);
int Q_API PoolInError(void);
void Q_API PoolRaiseError(void);
PoolHookFn Q_API PoolSetFatalHook(PoolHookFn hook);
void Q_API PoolFatal(const char *file, int reason);
int Q_API PoolInitialised(void);
int Q_API PoolClearInitialised(void);

/* ---- Swap objects ------------------------------------------------------------------------------ */

/* Opaque to callers; made and freed only by the DBMS... functions. */
typedef struct SwapObject SwapObject;

/* The application's file callbacks. Handles must be accepted by _llseek, _lread, _lwrite and _lclose. */
typedef int (Q_WINAPI *DbmsOpenProc)(const char *path, int mode);        /* mode 0 read, 2 read/write */
typedef int (Q_WINAPI *DbmsCreateProc)(const char *path, int attribute); /* attribute 0 */
typedef int (Q_WINAPI *DbmsModDateProc)(const char *path);
typedef int (Q_WINAPI *DbmsSizeProc)(const char *path);
typedef int (Q_WINAPI *DbmsExistsProc)(const char *path);
typedef int (Q_WINAPI *DbmsIdleProc)(void);

typedef struct DbmsIOCallbacks {
    DbmsOpenProc openProc;
    DbmsCreateProc createProc;
    DbmsModDateProc modDateProc;
    DbmsSizeProc sizeProc;
    DbmsExistsProc existsProc;
    DbmsIdleProc idleProc;
} DbmsIOCallbacks;

#if Q_ABI_CHECKS
Q_STATIC_ASSERT(sizeof(DbmsIOCallbacks) == 24, "DbmsIOCallbacks is six pointers");
#endif

/* Capacity of a storage file name buffer, the terminating NUL included. */
#define DBMS_NAME_SIZE 256

/* Memory-backed objects and overlays. `handle` is an HGLOBAL. */
SwapObject *Q_API DBMSNewFastObject(int bytes);
SwapObject *Q_API DBMSOverlaySwapObjectOnHandle(void *handle, int offset, int size);
SwapObject *Q_API DBMSOverlaySwapObject(SwapObject *obj, int offset, int size);

/* File-backed objects. */
SwapObject *Q_API DBMSNewObject(void);
SwapObject *Q_API DBMSNewNamedObject(const char *name);
SwapObject *Q_API DBMSNewObjectOnFile(const char *name);
SwapObject *Q_API DBMSOverlaySwapObjectOnFile(const char *name, int offset, int size);
SwapObject *Q_API DBMSOverlaySwapObjectOnTempFile(const char *name, int offset, int size);
SwapObject *Q_API DBMSOverlaySwapObjectOnWriteableFile(const char *name, int offset, int size);

/* Release and locking. */
int Q_API DBMSFreeObject(SwapObject *obj);
int Q_API DBMSLockObject(SwapObject *obj);
int Q_API DBMSUnlockObject(SwapObject *obj);
int Q_API DBMSObjectLocked(SwapObject *obj);

/* Size and position. */
int Q_API DBMSQuerySize(SwapObject *obj);
int Q_API DBMSQueryCurrentOffset(SwapObject *obj);
int Q_API DBMSSetCurrentOffset(SwapObject *obj, int offset);
int Q_API DBMSSeek(SwapObject *obj, int offset, int whence);

/* Data. */
int Q_API DBMSFillPtr(SwapObject *obj, int offset, void *buf, int len);
int Q_API DBMSRead(SwapObject *obj, void *buf, int len);
int Q_API DBMSStorePtr(SwapObject *obj, int offset, const void *buf, int len);
int Q_API DBMSAppendPtr(SwapObject *obj, const void *buf, int len);
int Q_API DBMSfwrite(const void *buf, int size, int count, SwapObject *obj);
int Q_API DBMSCopySwapObject(SwapObject *dst, SwapObject *src);
int Q_API DBMSAppendSwapObject(SwapObject *dst, SwapObject *src);

/* Files. `buf` of DBMSQueryFileName and DBMSSopToTempFile holds DBMS_NAME_SIZE bytes. */
int Q_API DBMSQueryModDate(SwapObject *obj);
int Q_API DBMSQueryFileName(SwapObject *obj, char *buf);
int Q_API DBMSUpdateFileSize(SwapObject *obj);
int Q_API DBMSSopToTempFile(SwapObject *obj, char *buf);
int Q_API DBMSQueryFileExist(const char *name);
int Q_API DBMSQueryFileSize(const char *name);
int Q_API DBMSQueryFileModDate(const char *name);
void Q_API DBMSRegisterIOCallbacks(const DbmsIOCallbacks *table);
int Q_API SwapObjectWriteableFileCAppendPtrGetErrno(void);
void Q_API SwapObjectWriteableFileCAppendPtrResetErrno(void);

void Q_API DBMSDoModuleTest(void);

Q_EXTERN_C_END

#endif
