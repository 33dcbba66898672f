/* A client module in C, built from the installed SDK: it answers the server's initialisation and
   commands through the server's message report. Its functions and data are not exported. */
#include "orvane/client.h"
#include "orvane/proxies.h"
#include "orvane/util.h"

#include <stdio.h>

int c_client_commands;
/* Command 7 keeps a copy of a text that is never released: the leak ovrun --check-heap reports. */
char *c_client_kept;

void Q_API ClientOnInitialize(int code) {
    char text[64];
    sprintf(text, "c_client: initialized %d", code);
    Q_Api1Slot24(text);
}

void Q_API ClientOnCommand(int command) {
    char text[64];
    ++c_client_commands;
    if (command == 7) c_client_kept = ApiTextDuplicate("kept");
    sprintf(text, "c_client: command %d (%d so far)", command, c_client_commands);
    Q_Api1Slot24(text);
}
