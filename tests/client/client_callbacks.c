/* A client module in C that defines two of the five callbacks, for commands and notifications, and
   keeps the runtime's empty defaults for the other three. ClientLog tells the tests what reached it. */
#include "orvane/client.h"

#include <stdio.h>
#include <string.h>

static char log_text[2048];

static void append(const char *line) {
    if (strlen(log_text) + strlen(line) + 2 > sizeof log_text) return;
    strcat(log_text, line);
    strcat(log_text, ";");
}

void Q_API ClientOnCommand(int command) {
    char line[32];
    sprintf(line, "command %d", command);
    append(line);
}

void Q_API ClientOnNotify(int number, long value, const char *text, long extra) {
    char line[512];
    if (number == Q_NOTIFY_FIELDS_NUMBER) {
        const NotifyFields *fields = (const NotifyFields *)text;
        sprintf(line, "notify 75 %ld [%s|%s|%s] +%u %ld", value, fields->field[0] ? fields->field[0] : "(null)",
                fields->field[1] ? fields->field[1] : "(null)", fields->field[2] ? fields->field[2] : "(null)",
                (unsigned)fields->further.count, extra);
    } else {
        sprintf(line, "notify %d %ld %s %ld", number, value, text ? text : "(null)", extra);
    }
    append(line);
}

__declspec(dllexport) const char *ClientLog(void) { return log_text; }
