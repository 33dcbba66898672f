/* Orvane formatted output: a printf-like engine over a caller's sink, formatting into memory, printing to
   a channel or to MessageHook.

   The engine cuts the format into literal runs and single conversion specifications
   ("%[flags][width][.precision][size]conversion", flags "-+ #0'", conversions "dioxXucsfeEgGp%n") and
   has the C library's formatter convert each specification on its own; under mingw-w64 that is mingw's
   C99 formatter (__mingw_vsnprintf), so Q_FormatText gives what __mingw_snprintf gives for the same
   format. Integer conversions with the flags "-+ 0" and %s are written by the engine itself, byte for
   byte as that formatter writes them.

   Arguments: d i o u x X c take an int, ll j I64 before an integer conversion a 64-bit integer; e E f g G
   a double (an L, l or h before them is ignored: long double is double on this platform); s a text (a
   NULL text prints as the empty text; size letters are ignored), p a pointer; '*' an int (a negative
   width means '-' and its magnitude, a negative precision none). %n stores the number of characters
   the sink has taken so far: 8 bits with hh, 16 with h, 64 with ll, j or I64, else 32; nothing is
   stored through NULL.

   Every conversion goes into the output buffer, 256 bytes in the call. A %s whose room (the larger of
   its width and its text cut to the precision, plus 1) is larger grows it to exactly that room: the first
   time with Q_MemAlloc, later with Q_MemResize (flags 0); the block never shrinks and is released before
   the call returns.

   Where printf is not bounded by a fixed buffer, neither is the engine:
   - specifications of any length are taken as printf takes them (repeated flags count once); the C
     library gets an equivalent specification that fits the engine's 64-byte buffer;
   - another conversion whose text passes 255 characters is measured and converted again into the
     buffer grown to exactly its size (a padded one, below, through a second block for the moment);
     widths above 255, and precisions above 255 of integers and pointers, are padded by the engine as
     the C library pads them, since mingw's formatter would take stack of that size;
   - when a block cannot be had, or a width or precision (in the text or from '*') passes 2147483647, or
     the text would, the call stops there: what came before has reached the sink, and the result is the
     total so far;
   - a format that ends inside a specification ends after the text before it: the unfinished
     specification prints nothing and takes no argument, as snprintf does;
   - characters between '%' and the conversion that C's printf does not allow there (as in "%yd",
     "%5 d" or "%qd") make the specification print as it stands, through its conversion character,
     which still takes its argument, as without size letters (an int for "%ll5d"). */
#ifndef ORVANE_FORMAT_H
#define ORVANE_FORMAT_H

#include "orvane/base.h"

#include <stdarg.h>

Q_EXTERN_C_BEGIN

struct Channel; /* orvane/channel.h */

/* Takes count bytes (not NUL-terminated in general) and returns how many it took. */
typedef int (Q_API *FormatSink)(void *user, const char *bytes, int count);

/* Hands every literal run (empty ones too) and every converted text to sink, in order; a NULL format is
   the empty text. Returns the sum of the sink's results. Nothing stays allocated. */
int Q_API Q_FormatToSink(FormatSink sink, void *user, const char *format, va_list args);

/* Q_FormatTextMaxV with a size of 2147483647: the buffer must hold the whole text. */
int Q_API Q_FormatText(char *buffer, const char *format, ...);
/* Stores at most size - 1 characters and a NUL in the caller's buffer; returns the number stored. A NULL
   buffer or a size below 1 stores nothing and gives 0. */
int Q_API Q_FormatTextMaxV(char *buffer, int size, const char *format, va_list args);

/* Writes the text to the channel (Q_ChanWrite), or without a channel hands it to MessageHook through
   Q_MessageOut: one text per conversion and per literal run, runs cut into texts of at most 255
   characters. Returns the number of characters the channel or hook took. */
int Q_API Q_Print(struct Channel *channel, const char *format, ...);
int Q_API Q_PrintV(struct Channel *channel, const char *format, va_list args);

Q_EXTERN_C_END

#endif
