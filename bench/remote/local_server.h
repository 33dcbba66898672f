// The local test server for the benchmark: a class of the program's own for ovtestsrv.exe, the proxy/stub
// DLL registered, the server started with a scenario file that gives its answers, and its recording of
// calls turned off so that it only answers.
#ifndef OV_BENCH_REMOTE_LOCAL_SERVER_H
#define OV_BENCH_REMOTE_LOCAL_SERVER_H

#include <windows.h>

#include <string>

// Starts the server with the scenario text (COM must be initialised on this thread); the class to connect
// to through `clsid`. Returns false, with a message on standard error, when anything fails.
bool StartLocalServer(const std::string &scenario, CLSID *clsid);
// Lets go of the server and unregisters the class.
void StopLocalServer();

#endif
