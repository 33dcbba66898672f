/* A unit test of the counter's report lines: a plain test program, linked with the client runtime,
   that ctest runs under Wine (the SDK toolchain file's emulator, ovwine). Exits with 0 when every case
   holds, else with 1 after a line per case that does not. */
#include "counter_text.h"

#include <stdio.h>
#include <string.h>

static const struct {
    int size;          /* the buffer's size */
    int command;       /* 0: the start line, with total */
    long total;
    const char *line;  /* what is written */
} cases[] = {
    {64, 0, 10, "counter: starts at 10"},
    {64, 5, 15, "counter: command 5, total 15"},
    {64, -3, -2147483647L - 1, "counter: command -3, total -2147483648"},
    {17, 5, 15, "counter: command"},   /* cut to the buffer, with its zero */
    {1, 5, 15, ""},
};

int main(void) {
    int failures = 0;
    size_t i;
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        char buffer[64];
        int length;
        memset(buffer, 'x', sizeof buffer);
        if (cases[i].command == 0)
            length = CounterStartLine(buffer, cases[i].size, cases[i].total);
        else
            length = CounterLine(buffer, cases[i].size, cases[i].command, cases[i].total);
        if (strcmp(buffer, cases[i].line) != 0 || length != (int)strlen(cases[i].line)) {
            printf("case %u: wrote \"%s\" (%d), expected \"%s\"\n", (unsigned)i + 1, buffer, length, cases[i].line);
            ++failures;
        }
    }
    printf("counter_text_test: %d of %u cases failed\n", failures, (unsigned)(sizeof cases / sizeof cases[0]));
    return failures ? 1 : 0;
}
