// The test server's class object, shared by every build of the server.
#ifndef OV_TESTSERVER_FACTORY_H
#define OV_TESTSERVER_FACTORY_H

#include <windows.h>

namespace ovtest {

// The classes the test server serves: its own, and the server's default class so that it can stand in
// for the real server.
extern const CLSID *const kServedClasses[2];
bool IsServed(REFCLSID clsid);

// Makes a new class object for the served classes (reference count 1), or null.
IClassFactory *NewFactory();

}  // namespace ovtest

#endif
