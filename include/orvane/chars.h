/* Orvane character set: the runtime's 256-entry character tables. */
#ifndef ORVANE_CHARS_H
#define ORVANE_CHARS_H

#include "orvane/base.h"

Q_EXTERN_C_BEGIN

/* Lower-case mapping of the runtime's 8-bit character set (ASCII letters and the accented upper half). */
extern const unsigned char CharTabLower[256];

Q_EXTERN_C_END

#endif
