/* The counter module's report lines, apart from its callbacks so that a test program can check them.
   Each writes its line into buffer (size bytes, cut to fit, always ended with a zero) and returns the
   length written. */
#ifndef COUNTER_TEXT_H
#define COUNTER_TEXT_H

/* "counter: starts at TOTAL" */
int CounterStartLine(char *buffer, int size, long total);

/* "counter: command COMMAND, total TOTAL" */
int CounterLine(char *buffer, int size, int command, long total);

#endif
