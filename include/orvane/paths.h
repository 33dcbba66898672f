/* Orvane path names: platform path texts (drive, backslash separators, optional leading double
   backslash), path records, and the portable path grammar. Every scan steps over the two-byte
   characters of the current encoding (orvane/enc.h), so a second byte equal to '\\', '/', ':' or '.'
   is never taken for a separator or a dot. */
#ifndef ORVANE_PATHS_H
#define ORVANE_PATHS_H

#include "orvane/base.h"

#include <stddef.h>
#include <stdint.h>

Q_EXTERN_C_BEGIN

/* ---- Platform path texts ----------------------------------------------------------------------- */

/* Capacity of a path text buffer (at most 1023 characters), of a component (255 bytes), of a leaf
   buffer (254 characters). */
#define Q_PATH_TEXT_SIZE 1024
#define Q_PATH_COMPONENT_SIZE 256
#define Q_PATH_LEAF_SIZE 255

/* The home directory that a leading '~' stands for in Q_PathExpand. Empty at start; nothing in the
   runtime sets it: a client that wants '~' expanded copies its home directory here (at most 1023
   characters). */
extern char PathHomeDir[Q_PATH_TEXT_SIZE];

/* A walk over the components of a text, split at '\\' only. */
typedef struct PathIter {
    const char *cursor;                      /* the rest of the text being walked */
    char component[Q_PATH_COMPONENT_SIZE];   /* the current component: at most 255 bytes and a NUL */
} PathIter;

#if Q_ABI_CHECKS
Q_STATIC_ASSERT(sizeof(PathIter) == 260, "PathIter is 260 bytes");
Q_STATIC_ASSERT(offsetof(PathIter, component) == 4, "PathIter.component at 4");
#endif

/* 1 for '\\' or '/', else 0. */
int Q_API Q_PathIsSeparator(int character);
/* 1 when the second character is ':' or the first is a separator. NULL gives 0. */
int Q_API Q_PathIsRooted(const char *text);
/* 1 for "\\" alone, and for a letter and ':' alone or followed by '\\' (C: and C:\). NULL gives 0. */
int Q_API Q_PathIsRoot(const char *text);
/* Just after the last '\\' or ':' of the text ('/' does not count); the text itself without either;
   NULL for NULL. */
char *Q_API Q_PathLeaf(const char *text);
/* Splits the text into its directory part (dir: 1024 bytes, at most 1022 characters; the root of
   \b and C:\b is kept whole) and its leaf (leaf: 255 bytes, at most 254 characters). Either
   buffer may be NULL. */
void Q_API Q_PathSplit(const char *text, char *dir, char *leaf);
/* Appends component to text with one '\\' between, never growing it past size - 1 characters. */
void Q_API Q_PathAppend(char *text, const char *component, int size);
/* Expands $NAME (from the process environment) and a leading '~' (PathHomeDir) in place. When a
   named variable is not defined the text stays exactly as it was. text holds 1024 bytes. */
void Q_API Q_PathExpand(char *text);
/* Expands the text, puts base in front of it unless it is rooted, and removes "." and ".."
   components and repeated separators, in place. A ".." goes with the separator before it and takes out
   the component before that with its own separator in front, but a drive and a separator at the very
   start stay: C:\a\b\..\c gives C:\a\c, C:\a\.. and C:\.. give C:, C:\..\x gives C:\x, \a\.. gives \.
   The separator after the ".." is then written, except after that kept leading separator, which stands
   for it: \a\..\b gives \b (not \\b), and so does \\srv\..\b. A ".." with no separator before it is
   dropped: with an empty or NULL base, ..\a gives \a and a\..\b gives \b. text holds 1024 bytes. */
void Q_API Q_PathNormalize(char *text, const char *base);
/* Rewrites the rooted text relative to the directory of the rooted base, in place; unchanged when
   nothing matches or the result would not fit. A NULL base leaves the text unchanged; a NULL text
   or an unrooted text or base is reported with Q_ReportFailure. text holds 1024 bytes. */
void Q_API Q_PathRelativeTo(char *text, const char *base);
/* Starts a walk over the components of text (NULL walks nothing); the text must outlive the walk. */
void Q_API Q_PathIterStart(PathIter *iterator, const char *text);
/* 1 with the next component in iterator->component, or 0 at the end. */
int Q_API Q_PathIterNext(PathIter *iterator);

/* ---- Path records ------------------------------------------------------------------------------ */

#define PATH_RECORD_TAG 0x70617468u

/* PathRecord.flags */
#define PATH_NO_DRIVE_ROOT 0x0001u /* the resolved text does not begin with a drive, ':' and '\\' */
#define PATH_DRIVE_ROOT 0x0010u    /* it does, or the record was made by Q_PathMake */

/* Path styles: the style argument of Q_PathMake and Q_PathToText, the result of Q_PathStyle. */
#define PATH_STYLE_NATIVE 0
#define PATH_STYLE_PORTABLE 1
#define PATH_STYLE_SLASH 2
#define PATH_STYLE_COLON 3
#define PATH_STYLE_BACKSLASH 4

typedef struct PathRecord {
    uint32_t tag;     /* PATH_RECORD_TAG */
    uint16_t flags;   /* PATH_NO_DRIVE_ROOT, PATH_DRIVE_ROOT, or neither for an unresolved text */
    char *pathText;   /* the platform path text, owned */
} PathRecord;

#if Q_ABI_CHECKS
Q_STATIC_ASSERT(sizeof(PathRecord) == 12, "PathRecord is 12 bytes");
Q_STATIC_ASSERT(offsetof(PathRecord, flags) == 4, "PathRecord.flags at 4");
Q_STATIC_ASSERT(offsetof(PathRecord, pathText) == 8, "PathRecord.pathText at 8");
#endif

/* Records and texts come from Q_MemAlloc (flags 0); release records with Q_PathFree and texts with
   Q_MemRelease. */

/* A new tagged record with flags 0 and no text (release with Q_PathFree), or NULL. */
PathRecord *Q_API Q_PathNew(void);
/* A record holding an unresolved copy of the text (NULL gives an empty text), flags 0. */
PathRecord *Q_API Q_PathFromText(const char *text);
/* Releases the path text and the record (NULL does nothing); 0. */
int Q_API Q_PathFree(PathRecord *record);
/* Q_PathFree of *address; the pointer is not cleared. A NULL address is reported; 0. */
int Q_API Q_PathFreeAt(PathRecord **address);
/* Resolves a platform text against the directory of base (a file), or alone without a base. NULL for
   an empty or unresolvable text or a refused base (untagged, or PATH_NO_DRIVE_ROOT). */
PathRecord *Q_API Q_PathFromPlatform(const char *text, const PathRecord *base);
/* Q_PathFromPlatform under a second name. */
PathRecord *Q_API Q_PathFromPlatformName(const char *text, const PathRecord *base);
/* Parses a portable text and resolves it as Q_PathFromPlatform does. */
PathRecord *Q_API Q_PathFromPortable(const char *text, const PathRecord *base);
/* Resolves a text of the given style against base taken as a directory. PATH_STYLE_COLON gives NULL;
   a style outside 0..4 raises the failure exception and gives NULL. */
PathRecord *Q_API Q_PathMake(const char *text, const PathRecord *base, int style);
/* The record of the directory part; NULL with *error 0 for a root, NULL with *error -1 when the
   record cannot be made. */
PathRecord *Q_API Q_PathParent(const PathRecord *record, int *error);
/* A new text holding the last component (at most 254 characters). */
char *Q_API Q_PathLeafName(const PathRecord *record);
/* A new text in the given style, or NULL (PATH_STYLE_COLON, other styles, failures). */
char *Q_API Q_PathToText(const PathRecord *record, int style);
/* The portable text of the record, relative to base when given: 0 with a new text and its length,
   1 for a NULL or untagged record, -1 when the text cannot be allocated. A record or base with
   PATH_NO_DRIVE_ROOT, and an untagged base, are reported (Q_ReportFailure) and give 1; on every result
   but 0 *text is NULL and *length 0. */
int Q_API Q_PathToPortable(const PathRecord *record, const PathRecord *base, char **text, int *length);
/* Parses a portable text into buffer (1024 bytes): 0, or -1 with an empty buffer. */
int Q_API Q_PortableToPlatform(const char *text, char *buffer);
/* The style that the text appears to be written in, 0 to 4. */
int Q_API Q_PathStyle(const char *text);

/* A copy of the text, or a new empty text when it is NULL or empty; NULL only when allocation fails. */
char *Q_API Q_TextDuplicateOrEmpty(const char *text);

Q_EXTERN_C_END

#endif
