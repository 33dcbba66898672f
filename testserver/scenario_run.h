// A scenario run against one server object: the file OVTESTSRV_SCENARIO names, read when the object is
// made, and its steps carried out once the client's entry point has returned, one per message, from the
// message loop of the thread that serves the client. Nothing here depends on the server being a DLL.
#ifndef OV_TESTSERVER_SCENARIO_RUN_H
#define OV_TESTSERVER_SCENARIO_RUN_H

#include "orvane/server.h"
#include "scenario/scenario.h"
#include "testserver/scope_check.h"

#include <windows.h>

#include <memory>
#include <string>

namespace ovtest {

class TestServer;

// Makes `call` (any but the release) on `sink` and returns its result; GetResource fills `resource`.
HRESULT CallSink(IApiClientSink *sink, const ovscenario::SinkCall &call, ByteList *resource);

class ScenarioRun {
public:
    // Null when OVTESTSRV_SCENARIO is not set. Otherwise the file is read and parsed completely, its
    // placeholders filled in from the secrets file OVTESTSRV_SECRETS names: with no problem the answers
    // before its first sink call are installed at once (so they also answer the calls of registration),
    // and the registration's expectations are checked from here; a file that cannot be read or has
    // problems (the secrets file too, or OVTESTSRV_DIVERGENCE neither stop nor all) is reported, each
    // problem as "FILE:LINE: what is wrong", to the record and to standard error, and the run has
    // failed() (the server then offers no interface, so no session starts). FILE is
    // OVTESTSRV_SCENARIO_NAME when set (the name as the user gave it), else the path.
    static ScenarioRun *FromEnvironment();
    ~ScenarioRun();
    ScenarioRun(const ScenarioRun &) = delete;
    ScenarioRun &operator=(const ScenarioRun &) = delete;

    // Said once, before any run, by a server whose clients are in other processes (ovtestsrv.exe): the
    // steps then wait for the end of the client's entry point as scenario_run.cpp describes.
    static void ClientsInOtherProcesses();

    bool failed() const { return failed_; }

    // After the server has recorded a registration: records the client-information list, and the first
    // time a sink comes, makes ready for the steps, which begin once the client's entry point has
    // returned. `ext2Follows`: the server offers IApiServerExt2, whose slot 3 the entry point calls last.
    // The run holds a reference on `server`, and from the first step its own on the sink, until it lets
    // go of the sink (a release line, or the end of the steps).
    void registered(TestServer *server, IUnknown *sink, const PropVals *info, bool ext2Follows);

    // IApiServerExt2 slot 3 was called: after a registration, the entry point's last call.
    void ext2FirstCalled();

    // Carries out the next step; the message handler's work. May destroy this run (with its server).
    void step();
    // A timer of the run's window is due; the message handler's work.
    void timer(UINT_PTR id);

private:
    explicit ScenarioRun(std::string name) : name_(std::move(name)) {}
    void fail(const std::string &message);
    void begin(std::string text, const ovscenario::Scenario &scenario, const ovscenario::Secrets &secrets, Divergence mode);
    void installAnswer(const ovscenario::Step &step);
    void callSink(ovscenario::Step &step);
    void checkReturns(const ovscenario::Expectation &returns, const ovscenario::SinkCall &call, HRESULT hr,
                      const std::string &bytes, const std::string &outputs);
    void releaseSink();
    void stop();
    void finish();
    bool post();
    void entryPointEnds();
    void beginSteps();
    bool takeSink();

    std::string name_;
    bool failed_ = false;
    bool started_ = false;
    bool awaitingExt2_ = false;    // registered, IApiServerExt2 slot 3 still to come
    ovscenario::StepLines steps_;  // the scenario's steps, read again as the run reaches them
    std::unique_ptr<ScopeCheck> check_;  // the expectations of the scope the run is in
    size_t next_ = 0;
    TestServer *server_ = nullptr;  // a reference while the steps run
    IApiClientSink *sink_ = nullptr;
    HWND window_ = nullptr;         // message-only, of the registering thread
};

}  // namespace ovtest

#endif
