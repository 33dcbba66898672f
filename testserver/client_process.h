// The process a local server serves: under Wine, COM starts a local server from the process that
// activates its class (here ovhost.exe), so the server's creator is its client. Wine never releases the
// references that a process held when it ends, so the server cannot learn from COM that its client has
// gone; it watches the process instead.
#ifndef OV_TESTSERVER_CLIENT_PROCESS_H
#define OV_TESTSERVER_CLIENT_PROCESS_H

#include <windows.h>

namespace ovtest {

enum class Creator {
    kRunning,  // `process` is a handle (SYNCHRONIZE) on it, for the caller to close
    kEnded,    // it has ended already (a process that has its number now but began later is not it)
    kNone,     // this process was started from outside Windows (a Unix shell under Wine)
};

// The process that created this one.
Creator OpenCreatorProcess(HANDLE &process);

}  // namespace ovtest

#endif
