// A client that is a program of its own (Q_ApiRun), for the recording's tests: initialize calls IApiServer
// slot 5 with the number RECORD_PROGRAM_INPUT holds (an input that differs from run to run); command N
// calls slot 7 with N and slot 44 with N + 1, and reports the text slot 44 gave.
#include "orvane/client.h"
#include "orvane/proxies.h"
#include "orvane/util.h"

#include <cstdlib>
#include <string>

extern "C" void Q_API ClientOnInitialize(int) {
    const char *input = std::getenv("RECORD_PROGRAM_INPUT");
    Q_Api1Slot5(input ? std::atoi(input) : 0);
}

extern "C" void Q_API ClientOnCommand(int command) {
    Q_Api1Slot7(command);
    char *text = Q_Api1Slot44(command + 1);
    const std::string report = std::string("text ") + (text ? text : "(null)");
    Q_Api1Slot24(report.c_str());
    ApiMemRelease(text);
}

int main() { return Q_ApiRun(); }
