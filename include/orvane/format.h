/* Orvane formatted output: a printf-like engine over a caller's sink, formatting into memory, printing to
   a channel or to MessageHook.

   The engine cuts the format into literal runs and single conversion specifications
   ("%[flags][width][.precision][size]conversion", flags "-+ #0'", conversions "dioxXucsfeEgGp%n") and
   lays out every conversion as one field: spaces up to the width (after the rest with '-'), the sign or
   0x, zeros (up to an integer's precision, or with '0' up to the width), the digits or the text. The
   engine writes the digits of d i o u x X without '#' or '\'', and the text of %s. The text of every
   other conversion (e E f g G, c, p, integers with '#' or '\'') comes from the C library's formatter
   given the specification without its width; under mingw-w64 that is mingw's C99 formatter
   (__mingw_vsnprintf). Q_FormatText therefore gives what __mingw_snprintf gives for the same format,
   apart from the arguments and texts described below, and except where that formatter differs from C
   and msvcrt's _snprintf does not:
   - '+' and ' ' change nothing in u, o, x and X: "% u" of 1024 gives "1024" (mingw: " 1024");
   - e E f g G fields are padded to their width: "%5g" of 9000 gives " 9000" (mingw: "9000").
   Where both formatters differ from C, the engine gives their text: "%#.0o" of 0 prints nothing (C: "0").

   Arguments: d i o u x X take an int, or with ll, j or I64 a 64-bit integer (8 bytes); e E f g G a
   double (an L, l or h before them is ignored: long double is double on this platform); c an int, s a
   text, p a pointer (size letters before c and s are ignored: characters and texts are narrow); '*' an
   int (a negative width means '-' and its magnitude, a negative precision none). %n stores the number of
   characters the sink has taken so far: 8 bits with hh, 16 with h, 64 with ll, j or I64, else 32;
   nothing is stored through NULL.

   %s prints the text, cut to the precision (no byte past it is read: the text need not end within it),
   and spaces to the width; a NULL text is the empty text. The flags '+', ' ', '#', '0' and '\'' change
   nothing ('0' pads with spaces, as in mingw's formatter). Width and precision are read as printf reads
   them: after any flags, and "." alone is a precision of 0.

   Every field goes into the output buffer, 256 bytes in the call, and the C library's text first into a
   second buffer of 256 bytes. A field or text that does not fit grows its buffer to exactly its length
   and a NUL (the C library's text is measured, then converted again): the first time with Q_MemAlloc,
   later with Q_MemResize (flags 0). A block never shrinks and is released before the call returns. For
   %s the output's size is the room: the larger of its width and its text cut to the precision, plus 1.

   Where printf is not bounded by a fixed buffer, neither is the engine:
   - specifications of any length are taken as printf takes them (repeated flags count once); the C
     library gets an equivalent specification that fits the engine's 64-byte buffer;
   - the zeros of a precision above 255 in an integer or a pointer are the engine's (mingw's formatter
     would take stack of that size);
   - when a block cannot be had, or a width or precision (in the text or from '*') passes 2147483647, or
     the field would (the text of a floating conversion is taken to reach 400 characters beside its
     precision), the call stops there: what came before has reached the sink, and the result is the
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
