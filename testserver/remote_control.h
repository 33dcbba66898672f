// The local server's class object: it makes server objects as the DLL's does and also answers
// IOvTestControl (proxystub/ovtestctl.idl), through which a program in another process programs the
// server and reads what it was asked, as testserver/control.h lets a program in the same process do.
#ifndef OV_TESTSERVER_REMOTE_CONTROL_H
#define OV_TESTSERVER_REMOTE_CONTROL_H

#include <windows.h>

namespace ovtest {

// The class object (reference count 1), or null.
IClassFactory *NewControlledFactory();

// Whether the class object has made a server object yet.
bool MadeAnObject();

}  // namespace ovtest

#endif
