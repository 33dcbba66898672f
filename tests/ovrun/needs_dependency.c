/* A client module that imports a DLL of its own (break_dependency.dll). */
#include "orvane/client.h"
#include "orvane/util.h"

#include <stdio.h>

__declspec(dllimport) int BreakDependencyValue(void);

void Q_API ClientOnCommand(int command) {
    char line[64];
    snprintf(line, sizeof line, "needs_dependency: command %d, value %d", command, BreakDependencyValue());
    Q_MessageOut(line);
}
