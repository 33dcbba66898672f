// The local test server (ovtestsrv.exe) as the tests in this folder use it: a class of its own for this
// test program, registered under HKEY_CLASSES_ROOT by the server's own /RegServer, with the proxy/stub
// DLL registered by its DllRegisterServer; one server process for the program, started by COM on first
// use and kept alive by a server object the program holds; and its control interface (IOvTestControl),
// wrapped so that test code passes records of orvane/api.h.
//
// A class of the program's own keeps test programs that run at the same time apart, and keeps a server
// that a test kills from leaving its registration behind for the others (Wine's RPC service goes on
// handing out a killed server's class object).
#ifndef OV_TESTS_REMOTE_REMOTE_SERVER_H
#define OV_TESTS_REMOTE_REMOTE_SERVER_H

#include "support/win_program.h"
#include "testserver/control.h"

#include <windows.h>
#include <objbase.h>

#include <string>
#include <vector>

struct IOvTestControl;

// The proxy/stub DLL registered through its DllRegisterServer, once per process.
bool ProxyDllRegistered();

// A sink call the server makes (IOvTestControl::CallSinkDuring): the sink's slot and arguments.
struct SinkCall {
    int slot;
    long args[4];
    bool hasText;
    std::string text;
    bool nameIsText;
};

class LocalServer {
public:
    // Registers the class and starts the server (COM must be initialised on this thread).
    LocalServer();
    // Lets go of the server and unregisters the class.
    ~LocalServer();
    LocalServer(const LocalServer &) = delete;
    LocalServer &operator=(const LocalServer &) = delete;

    // The server runs and answers its control; every call below fails quietly once it does not.
    bool ready() const { return control_ != nullptr; }
    const CLSID &clsid() const { return clsid_; }
    std::string clsidText() const;
    // Writes the scenario file the server reads for each server object it makes (OVTESTSRV_SCENARIO);
    // it starts empty (no answers, no calls of the sink).
    bool setScenario(const std::string &text);

    // IOvTestControl, as testserver/control.h offers it in process.
    bool setAnswer(const OvTestAnswer &answer);
    void resetAnswers();
    std::vector<OvTestCall> calls();
    std::vector<std::string> events();
    void clearRecord();
    void setRecording(bool on);
    OvTestTaskMemory taskMemory();
    void resetTaskMemory();
    // Server objects alive in the server process (the one this program holds included), server locks.
    long servers();
    long locks();
    DWORD processId();
    bool callSinkDuring(int iface, int slot, const SinkCall &call);
    bool stopCallingSink();
    // Kills the server process `delay` milliseconds after answering and waits until it is gone; the
    // server's proxies this program holds are let go without calls.
    bool terminate(long delay);
    // Makes the server process end as soon as slot `slot` of interface `iface` (1 IApiServer to 6
    // IApiServerExt3) is called, before it answers.
    bool terminateDuring(int iface, int slot);

private:
    CLSID clsid_ = {};
    std::string scenarioPath_;
    IOvTestControl *control_ = nullptr;
    IUnknown *keepAlive_ = nullptr;
};

// The program's server. remote_server.cpp installs a test environment that initialises COM on the main
// thread for the whole program (the server's proxies live as long as the apartment) and makes the
// server before the first test; it is released after the last.
LocalServer &Server();

#endif
