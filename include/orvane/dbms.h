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

/* Blocks carry guard bytes; a damaged guard, and a length of POOL_MAX_REQUEST or more given to the
   copy, zero and compare functions, end the process through PoolFatal. */
/* Sets up the guards and marks the pool initialised; returns 0. */
int Q_API PoolInit(void);
/* A new zero-filled block of count * size bytes, the caller's to free with PoolFree, or NULL. */
void *Q_API PoolAlloc(unsigned int count, unsigned int size, int flags);
/* Resizes the block at *block (in place or moved; *block NULL allocates) to count * size bytes, new
   bytes zero: 0, or -1 with the old block unchanged. */
int Q_API PoolRealloc(void **block, unsigned int count, unsigned int size, int flags);
/* Checks the guards, frees the block at *block and sets *block to NULL; NULL does nothing. */
void Q_API PoolFree(void **block);
/* The size the block was allocated with. */
unsigned int Q_API PoolBlockSize(const void *block);
/* Checks the guards of the block at *block (when not NULL). */
void Q_API PoolCheckBlock(void **block);
/* Copies len bytes when dst, src and len are all non-zero. */
void Q_API PoolCopy(void *dst, const void *src, unsigned int len);
/* A new block (the caller's, PoolFree) holding a copy of len bytes of src, or NULL. */
void *Q_API PoolDuplicate(const void *src, unsigned int len, int flags);
/* Clears len bytes when p and len are non-zero. */
void Q_API PoolZero(void *p, unsigned int len);
/* 1 when the len bytes are equal (len 0: 1; one NULL pointer: the other's bytes all zero), else 0. */
int Q_API PoolEqual(const void *a, const void *b, unsigned int len);
/* Adds a handler to the low-memory list; returns the new number of handlers. */
int Q_API PoolAddLowMemoryHandler(PoolLowMemoryFn handler);
/* Calls every low-memory handler, first added first. */
void Q_API PoolCallLowMemoryHandlers(void);
/* 0 when size bytes can be had (after the low-memory handlers if needed), else -1; keeps nothing. */
int Q_API PoolProbe(unsigned int size);
/* Takes a 32768-byte reserve from the C heap: 0, or -1. */
int Q_API PoolReserve(void);
/* Returns the reserve to the C heap, if held. */
void Q_API PoolReleaseReserve(void);
/* Installs the error hook and clears the error state; returns the previous hook. */
PoolHookFn Q_API PoolSetErrorHook(PoolHookFn hook);
/* 1 after PoolRaiseError, until PoolSetErrorHook; else 0. */
int Q_API PoolInError(void);
/* Sets the error state, runs the error hook, then aborts the process; does not return. */
void Q_API PoolRaiseError(void);
/* Installs the fatal hook (NULL: the default, FatalExit(86)); returns the previous hook. */
PoolHookFn Q_API PoolSetFatalHook(PoolHookFn hook);
/* Runs the fatal hook, then ends the process with FatalExit(86); does not return. */
void Q_API PoolFatal(const char *file, int reason);
/* 1 after PoolInit, else 0. */
int Q_API PoolInitialised(void);
/* Clears the initialised mark; returns 0. */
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

/* Every object a creation function returns is the caller's: free it with DBMSFreeObject (or hand its
   file over with DBMSSopToTempFile). An overlay never owns its storage: the block or object under it
   must outlive it and must not grow while it is in use. */

/* Memory-backed objects and overlays. `handle` is an HGLOBAL. */
/* An empty object in global memory with room for `bytes`; for 0, for more than 512000 bytes, or when
   physical memory is short, a DBMSNewObject one instead. */
SwapObject *Q_API DBMSNewFastObject(int bytes);
/* A read-only window on a block the caller keeps owning (offset clamped to the block; size 0, or one
   that does not fit, runs to its end). */
SwapObject *Q_API DBMSOverlaySwapObjectOnHandle(void *handle, int offset, int size);
/* A new read-only object over obj's storage (offset from the storage's start, not obj's); NULL for a
   NULL obj. */
SwapObject *Q_API DBMSOverlaySwapObject(SwapObject *obj, int offset, int size);

/* File-backed objects. */
/* An empty object in a new temporary file "OVW..." (deleted when the object is freed). */
SwapObject *Q_API DBMSNewObject(void);
/* An empty object on the file `name` (copied; created at first need, deleted when freed). */
SwapObject *Q_API DBMSNewNamedObject(const char *name);
/* A writable object over the whole file `name` (kept), empty when the file does not exist. */
SwapObject *Q_API DBMSNewObjectOnFile(const char *name);
/* A read-only window on the existing file `name` (kept); NULL when it does not exist. */
SwapObject *Q_API DBMSOverlaySwapObjectOnFile(const char *name, int offset, int size);
/* As DBMSOverlaySwapObjectOnFile, but the file is deleted when the object is freed. */
SwapObject *Q_API DBMSOverlaySwapObjectOnTempFile(const char *name, int offset, int size);
/* A writable window on the file `name` (kept), whether it exists or not. */
SwapObject *Q_API DBMSOverlaySwapObjectOnWriteableFile(const char *name, int offset, int size);

/* Release and locking. */
/* Destroys and frees the object (its temporary file too): 0, or -1 for NULL. */
int Q_API DBMSFreeObject(SwapObject *obj);
/* Adds a lock (locks nest; a file-backed object keeps its file open while locked): 0, or -1 for NULL
   or a file that cannot be opened. */
int Q_API DBMSLockObject(SwapObject *obj);
/* Undoes a lock: 0, or -1 when there was none (or the file cannot be closed). */
int Q_API DBMSUnlockObject(SwapObject *obj);
/* 1 while the object is locked, else 0 (also for NULL). */
int Q_API DBMSObjectLocked(SwapObject *obj);

/* Size and position. */
/* The object's size in bytes; 0 for NULL. */
int Q_API DBMSQuerySize(SwapObject *obj);
/* The current offset; 0 for NULL. */
int Q_API DBMSQueryCurrentOffset(SwapObject *obj);
/* Sets the current offset, at most the size: 0, or -1 for NULL. */
int Q_API DBMSSetCurrentOffset(SwapObject *obj, int offset);
/* Moves the current offset from the start (whence 0), the current offset (1) or the end (2): 0, or -1
   for NULL or another whence. */
int Q_API DBMSSeek(SwapObject *obj, int offset, int whence);

/* Data: each returns 0, or -1 with the size unchanged. */
/* Reads len bytes at offset into buf. */
int Q_API DBMSFillPtr(SwapObject *obj, int offset, void *buf, int len);
/* Reads len bytes at the current offset into buf and advances it. */
int Q_API DBMSRead(SwapObject *obj, void *buf, int len);
/* Writes len bytes at offset (a read-only object gives -1). */
int Q_API DBMSStorePtr(SwapObject *obj, int offset, const void *buf, int len);
/* Writes len bytes at the end (a read-only object gives -1). */
int Q_API DBMSAppendPtr(SwapObject *obj, const void *buf, int len);
/* Appends size * count bytes: count, 0 on failure or for a size or count below 1, -1 for NULL. */
int Q_API DBMSfwrite(const void *buf, int size, int count, SwapObject *obj);
/* Stores all of src into dst at the same offsets, in chunks (those written stay on failure). */
int Q_API DBMSCopySwapObject(SwapObject *dst, SwapObject *src);
/* Appends all of src to dst, in chunks (those written stay on failure). */
int Q_API DBMSAppendSwapObject(SwapObject *dst, SwapObject *src);

/* Files. `buf` of DBMSQueryFileName and DBMSSopToTempFile holds DBMS_NAME_SIZE bytes. */
/* The storage file's date from the modDateProc callback; 0 for a memory-backed object. */
int Q_API DBMSQueryModDate(SwapObject *obj);
/* Copies the storage file's name into buf: 0, or -1 (memory-backed) with buf untouched. */
int Q_API DBMSQueryFileName(SwapObject *obj, char *buf);
/* Re-reads the size from the storage file: 0, or -1 (memory-backed, or no file). */
int Q_API DBMSUpdateFileSize(SwapObject *obj);
/* Hands the storage file over: its name into buf, the object freed, the file kept and the caller's;
   0, or -1 (memory-backed) with the object untouched. */
int Q_API DBMSSopToTempFile(SwapObject *obj, char *buf);
/* The existsProc callback's answer for name. */
int Q_API DBMSQueryFileExist(const char *name);
/* The sizeProc callback's answer for name. */
int Q_API DBMSQueryFileSize(const char *name);
/* The modDateProc callback's answer for name. */
int Q_API DBMSQueryFileModDate(const char *name);
/* Copies the six callbacks (the table stays the caller's); NULL empties the table. */
void Q_API DBMSRegisterIOCallbacks(const DbmsIOCallbacks *table);
/* The platform error of the last failed append to a writable file (AppendErrno), 0 if none. */
int Q_API SwapObjectWriteableFileCAppendPtrGetErrno(void);
/* Sets AppendErrno to 0. */
void Q_API SwapObjectWriteableFileCAppendPtrResetErrno(void);

/* Does nothing. */
void Q_API DBMSDoModuleTest(void);

Q_EXTERN_C_END

#endif
