// A client that is a program of its own (Q_ApiRun), for the recording's tests: command N calls IApiServer
// slot 7 with N and slot 44 with N + 1, and reports the text slot 44 gave.
#include "orvane/client.h"
#include "orvane/proxies.h"
#include "orvane/util.h"

#include <string>

extern "C" void Q_API ClientOnCommand(int command) {
    Q_Api1Slot7(command);
    char *text = Q_Api1Slot44(command + 1);
    const std::string report = std::string("text ") + (text ? text : "(null)");
    Q_Api1Slot24(report.c_str());
    ApiMemRelease(text);
}

int main() { return Q_ApiRun(); }
