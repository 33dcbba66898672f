/* ovdbms32 filter sessions: a filter reads, writes, measures and positions swap objects by 16-bit id.
 *
 * The host begins a session with up to two swap objects of its own (ids 1 and 2); the filter adds ids for
 * files it names and for scratch data, and releases them when done. Objects under ids 1 and 2 stay the
 * caller's; objects under every other id belong to the session and are freed with their id.
 *
 * A session keeps at most FILTER_MAX_LOCKED of its objects locked and unlocks the least recently used one
 * when it needs another; for file-backed objects this bounds the number of open files.
 *
 * Behaviour worth knowing:
 * - A session tracks which locks are its own (FilterEntry.ownLock). It only ever unlocks objects it locked
 *   itself, once each, so a lock that the caller took before handing an object over is never undone, and
 *   lockedCount always equals the number of entries with ownLock set. An object the caller keeps locked is
 *   locked once more by the session on access, which costs no extra open file.
 * - A lock of the session's that the caller undoes (DBMSUnlockObject on an object the session locked) is
 *   noticed whenever the session next looks at the entry: it stops counting that lock, never unlocks the
 *   object for it, and the next read or write through the id locks the object again.
 * - Ids stay unique within a session: issuing skips values held by a live entry. Issue runs 4, 5, ...,
 *   65535, then wraps to 3; ids 1 and 2 are never issued. When every value is in use the id-making
 *   functions return 0.
 * - When an unlock reports a failure (a file-backed object whose close failed), the object's lock is gone
 *   all the same: the session stops counting it, and the eviction that asked for it still fails.
 * - Reads and writes with a negative length, and writes at a negative offset, fail with -1 and move
 *   nothing; a read with a negative length stores 0 through `got`. `got` may be NULL.
 * - Every function taking a session returns its failure value for a NULL session.
 */
#ifndef ORVANE_FILTER_H
#define ORVANE_FILTER_H

#include "orvane/base.h"
#include "orvane/dbms.h"

#include <stddef.h>

Q_EXTERN_C_BEGIN

/* Highest number of objects a session keeps locked at once. */
#define FILTER_MAX_LOCKED 5
/* Ids of the two objects given to FilterBeginApiSession. */
#define FILTER_FIRST_ID 1
#define FILTER_SECOND_ID 2

typedef struct FilterEntry {
    short id;                   /* the id as the filter sees it, compared on its low 16 bits */
    short ownLock;              /* 1 while the session holds a lock on `object` */
    SwapObject *object;  /* the data behind the id; may be NULL for ids 1 and 2 */
    struct FilterEntry *next;
    unsigned int stamp;         /* session clock at the last read or write; 0 when registered */
} FilterEntry;

typedef struct FilterSession {
    unsigned int clock;         /* advanced by every read or write through the session */
    FilterEntry *entries;       /* newest first */
    unsigned short nextId;      /* the last id issued; 3 in a new session */
    short lockedCount;          /* entries whose object the session itself has locked */
} FilterSession;

#if Q_ABI_CHECKS
Q_STATIC_ASSERT(sizeof(FilterEntry) == 16, "FilterEntry layout");
Q_STATIC_ASSERT(offsetof(FilterEntry, object) == 4, "FilterEntry.object");
Q_STATIC_ASSERT(offsetof(FilterEntry, next) == 8, "FilterEntry.next");
Q_STATIC_ASSERT(offsetof(FilterEntry, stamp) == 12, "FilterEntry.stamp");
Q_STATIC_ASSERT(sizeof(FilterSession) == 12, "FilterSession layout");
Q_STATIC_ASSERT(offsetof(FilterSession, entries) == 4, "FilterSession.entries");
Q_STATIC_ASSERT(offsetof(FilterSession, nextId) == 8, "FilterSession.nextId");
Q_STATIC_ASSERT(offsetof(FilterSession, lockedCount) == 10, "FilterSession.lockedCount");
#endif

/* ---- Sessions ---------------------------------------------------------------------------------- */

/* A new empty session (the caller's: end it with FilterDestroySession), or NULL. */
FilterSession *Q_API FilterCreateApiSession(void);
/* A session with `first` as id 1 (which 1 or 3) and `second` as id 2 (which 2 or 3); which 0 registers
 * nothing. Any other `which`, or a failed registration, gives NULL. NULL objects may be registered. The
 * session is the caller's (FilterDestroySession); `first` and `second` stay the caller's too. */
FilterSession *Q_API FilterBeginApiSession(SwapObject *first, SwapObject *second, int which);
/* Releases every id, newest first (freeing the objects the session owns), then the session. A NULL
 * session is ignored. */
void Q_API FilterDestroySession(FilterSession *session);

/* ---- Ids --------------------------------------------------------------------------------------- */

/* The named file as a new id: how 0 a read-only window on the existing file, how 1 a writable object
 * over the file whether it exists or not. Returns the id, or 0 (also for a NULL name). */
int Q_API FilterQueryIdFunc(FilterSession *session, const char *name, int how);
/* A scratch object as a new id: in memory (2 * n bytes) for n from 1 to 131072 while memory allows, else
 * a temporary file. Returns the id, or 0. */
int Q_API FilterQueryTempIdFunc(FilterSession *session, int n);
/* Unlocks the newest entry with the id if the session locked it, frees its object (not for ids 1 and 2)
 * and the entry. 0, or -1 when no entry has the id. */
int Q_API FilterReleaseIdFunc(FilterSession *session, int id);

/* ---- Data access by id ------------------------------------------------------------------------- */

/* Reads up to `len` bytes at `offset`, clipped to the object's size; the clipped length goes to *got.
 * 0 or -1. */
int Q_API FilterReaderFunc(FilterSession *session, int id, void *buf, int offset, int len, int *got);
/* Writes `len` bytes at `offset`, extending the object as needed. 0 or -1. */
int Q_API FilterWriterFunc(FilterSession *session, int id, const void *buf, int offset, int len);
/* The object's size; 0 when no entry has the id. */
int Q_API FilterQueryIdSizeFunc(FilterSession *session, int id);
/* The object's current offset; -1 when no entry has the id. */
int Q_API FilterQueryIdOffsetFunc(FilterSession *session, int id);
/* Sets the object's current offset (clamped to its size). 0 or -1. */
int Q_API FilterSetIdOffsetFunc(FilterSession *session, int id, int offset);

/* ---- Files ------------------------------------------------------------------------------------- */

/* 0 when the file exists (through the registered callbacks), else -1. */
int Q_API FilterFileExistsFunc(const char *name);

/* Entry-point types for filters that are handed the functions rather than linking them. */
typedef int(Q_API *FilterReaderFn)(FilterSession *, int, void *, int, int, int *);
typedef int(Q_API *FilterWriterFn)(FilterSession *, int, const void *, int, int);
typedef int(Q_API *FilterQueryIdFn)(FilterSession *, const char *, int);
typedef int(Q_API *FilterQueryTempIdFn)(FilterSession *, int);
typedef int(Q_API *FilterIdFn)(FilterSession *, int);
typedef int(Q_API *FilterSetIdOffsetFn)(FilterSession *, int, int);
typedef int(Q_API *FilterFileExistsFn)(const char *);

Q_EXTERN_C_END

#endif
