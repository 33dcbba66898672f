/* The client module of the session benchmarks: command N asks the server for IApiServer slot 44's text
   and lets the copy go. */
#include "orvane/client.h"
#include "orvane/proxies.h"
#include "orvane/util.h"

void Q_API ClientOnCommand(int command) { ApiMemRelease(Q_Api1Slot44(command)); }
