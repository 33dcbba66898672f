/* Orvane channels: buffered byte streams with a 512-byte buffer over a COM stream, opened on path records
   or on new temporary files.

   Results, where callers could expect either:
   - A NULL channel given to Q_ChanSeek, Q_ChanTell, Q_ChanAtEnd, Q_ChanSize, Q_ChanCopy (either side) or a
     NULL address given to Q_ChanCloseAt or Q_ChanCloseTempAt is reported (Q_ReportFailure). If a handler
     continues execution, seek and close give -1, copy 1, Q_ChanTell -1 (never a position: channel
     positions stay below 2 GB, as the file stream's do), Q_ChanAtEnd -1 (neither 0 nor the end flag 1,
     and still true, so that a loop "until at end" stops) and Q_ChanSize 0xFFFFFFFF.
   - Reads and writes of a NULL channel give 0 without a report, Q_ChanPeek -1.
   - A write the stream does not complete (a full or failing disk) is never reported as success: the
     write, flush or close gives its failure result (0, 1, -1), and the bytes the stream did not take stay
     in the buffer, to go out with the next flush. A read, seek or copy that would have to write them
     first and cannot fails instead (0, -1, 1) and leaves them there. Only a close gives them up.
   - A write after reads lands at the channel's position: the stream is moved back over the read-ahead
     that was not consumed (a write gives 0 when the stream will not move).
   - Q_ChanSeek gives -1 when the stream refuses the seek (a position before the start) or the origin is
     not 0, 1 or 2. The channel then keeps its position and its read-ahead; only what every seek does
     first has happened: the end flag is cleared and buffered writes have gone to the stream. Q_ChanTell
     gives -1 when the stream cannot tell its position.
   - Q_ChanCopy first writes out the source's own buffered bytes when it has been written to, so that
     the copy starts at the source's position; it writes at the destination's position likewise.
   - The byte-swap flag is 0 after open; the runtime never sets it. A client sets the field itself
     (swapBytes = 1) to read and write values of the other byte order.
   - File names longer than 259 characters are refused (open gives NULL); a temporary file whose channel
     cannot be opened is deleted again. */
#ifndef ORVANE_CHANNEL_H
#define ORVANE_CHANNEL_H

#include "orvane/base.h"
#include "orvane/paths.h"

#include <stddef.h>
#include <stdint.h>

Q_EXTERN_C_BEGIN

struct IStream; /* objidl.h */

#define CHANNEL_BUFFER_SIZE 512

/* Channel.mode */
#define CHANNEL_IDLE 0
#define CHANNEL_WRITING 1 /* the buffer holds bytes not yet written */
#define CHANNEL_READING 2 /* the buffer holds read-ahead */

/* Channel.access */
#define CHANNEL_MAY_READ 1
#define CHANNEL_MAY_WRITE 2

typedef struct Channel {
    int swapBytes;                          /* when not 0, the 16- and 32-bit value operations swap */
    char *pathText;                         /* copy of the record's path text, owned */
    struct IStream *stream;                 /* one reference, released at close */
    uint8_t buffer[CHANNEL_BUFFER_SIZE];
    int16_t position;                       /* next buffer byte to read or write */
    int16_t fill;                           /* valid buffer bytes while reading */
    uint8_t mode;                           /* CHANNEL_IDLE, CHANNEL_WRITING, CHANNEL_READING */
    uint8_t access;                         /* CHANNEL_MAY_READ | CHANNEL_MAY_WRITE */
    int atEnd;                              /* a read delivered less than asked; cleared by a seek */
} Channel;

#if Q_ABI_CHECKS
Q_STATIC_ASSERT(sizeof(Channel) == 536, "Channel is 536 bytes");
Q_STATIC_ASSERT(offsetof(Channel, pathText) == 4, "Channel.pathText at 4");
Q_STATIC_ASSERT(offsetof(Channel, stream) == 8, "Channel.stream at 8");
Q_STATIC_ASSERT(offsetof(Channel, buffer) == 12, "Channel.buffer at 12");
Q_STATIC_ASSERT(offsetof(Channel, position) == 524, "Channel.position at 524");
Q_STATIC_ASSERT(offsetof(Channel, fill) == 526, "Channel.fill at 526");
Q_STATIC_ASSERT(offsetof(Channel, mode) == 528, "Channel.mode at 528");
Q_STATIC_ASSERT(offsetof(Channel, access) == 529, "Channel.access at 529");
Q_STATIC_ASSERT(offsetof(Channel, atEnd) == 532, "Channel.atEnd at 532");
#endif

/* A new channel on the record's file, or NULL (nothing stays allocated). Mode texts: "r" read only, the
   file must exist; "r+" read and write, created when missing; "w" write, "w+" read and write, both
   emptied or created; "a..." read and write, created when missing, starting at the end. The record stays
   the caller's: the channel keeps a copy of its path text and no pointer to it, so the record may be
   freed (Q_PathFree) as soon as Q_ChanOpen returns. Close the channel with Q_ChanClose. */
Channel *Q_API Q_ChanOpen(const PathRecord *record, const char *mode);
/* A new channel ("w+") on a new empty file "OVT....tmp" in the temporary folder, or NULL. Close it with
   Q_ChanCloseTemp, which deletes the file. */
Channel *Q_API Q_ChanOpenTemp(void);

/* Whole elements read into destination (the end flag is set when fewer than count came). */
int Q_API Q_ChanRead(void *destination, int size, int count, Channel *channel);
/* count when all size * count bytes are taken (into the buffer or the stream), else 0. */
int Q_API Q_ChanWrite(const void *source, int size, int count, Channel *channel);
/* Writes the buffered bytes: 0, or 1 when the stream took fewer (the rest stays buffered). */
int Q_API Q_ChanFlush(Channel *channel);
/* Origins 0 start, 1 current position, 2 end: 0, or -1. Clears the end flag. */
int Q_API Q_ChanSeek(Channel *channel, long offset, int origin);
/* The position in bytes, or -1. */
long Q_API Q_ChanTell(Channel *channel);
/* The stream's size in bytes after writing out the buffer (low 32 bits), or 0xFFFFFFFF. */
unsigned long Q_API Q_ChanSize(Channel *channel);
/* The end flag (0 or 1), or -1. */
int Q_API Q_ChanAtEnd(Channel *channel);
/* The next byte (0 to 255) without consuming it, or -1. */
int Q_API Q_ChanPeek(Channel *channel);
/* Copies the rest of source to destination: 0, or 1. */
int Q_API Q_ChanCopy(Channel *source, Channel *destination);

/* Writes out the buffer and releases the stream, the channel's copy of the path text and the channel
   itself (the record it was opened on is the caller's and is not touched): 0, or -1 for a NULL channel
   or a buffer the stream would not take. */
int Q_API Q_ChanClose(Channel *channel);
/* Q_ChanClose of *address; the pointer is left as it was. */
int Q_API Q_ChanCloseAt(Channel **address);
/* Q_ChanClose, then deletes the channel's file; the close's result. */
int Q_API Q_ChanCloseTemp(Channel *channel);
int Q_API Q_ChanCloseTempAt(Channel **address);

/* A new unresolved record (Q_PathFree) of the channel's path text; with no channel or an empty text, of
   the current folder with a '\\' appended. NULL on failure. */
PathRecord *Q_API Q_PathFromChannel(const Channel *channel);

int Q_API Q_ChanRead8(void *destination, int count, Channel *channel);
int Q_API Q_ChanWrite8(const void *source, int count, Channel *channel);
/* Values read, swapped in place when swapBytes is set. */
int Q_API Q_ChanRead16(uint16_t *destination, int count, Channel *channel);
int Q_API Q_ChanRead32(uint32_t *destination, int count, Channel *channel);
/* Values written, swapped on the way when swapBytes is set (the source is not changed); 0 for a count of
   0 or less. */
int Q_API Q_ChanWrite16(const uint16_t *source, int count, Channel *channel);
int Q_API Q_ChanWrite32(const uint32_t *source, int count, Channel *channel);

/* Store 0 (big) or 1 (little) at the address when it is not NULL, and return it. */
int Q_API Q_HostIsBigEndian(int *result);
int Q_API Q_HostIsLittleEndian(int *result);

Q_EXTERN_C_END

#endif
