#include "counter_text.h"

#include "orvane/format.h"

#include <stdarg.h>

static int formatLine(char *buffer, int size, const char *format, ...) {
    int length;
    va_list args;
    va_start(args, format);
    length = Q_FormatTextMaxV(buffer, size, format, args);
    va_end(args);
    return length;
}

int CounterStartLine(char *buffer, int size, long total) {
    return formatLine(buffer, size, "counter: starts at %ld", total);
}

int CounterLine(char *buffer, int size, int command, long total) {
    return formatLine(buffer, size, "counter: command %d, total %ld", command, total);
}
