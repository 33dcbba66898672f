// The session status: the test server's own record of how far a scenario run got, for the program that
// judges the run (ovrun). When OVTESTSRV_STATUS names a file, each event below is appended to it as one
// line (words separated by one blank, ending in LF) and flushed at once, so a process that is killed
// leaves every event before that point. The transcript (OVTESTSRV_LOG) is for people; this is for
// programs, and its lines are exactly these:
//
//   read STEPS          the scenario was read without a problem; it has STEPS steps (answer lines count)
//   invalid             the scenario has problems: no session starts
//   answer STEP         step STEP (from 1, in file order), an answer line, took effect
//   registered          the client registered its sink (IApiServer slot 3)
//   call STEP CALL      step STEP, a sink call, begins; CALL as the transcript writes it, for instance
//                       IApiClientSink.Command(1)
//   return STEP HR      it returned HR (0x + 8 hex digits), a result of the client's sink itself
//   fault STEP HR       it came back with a code that COM's stub gives for an exception in the client
//                       (RPC_E_SERVERFAULT, an exception code, or the Win32 error RPC maps one to)
//   failure STEP HR     it came back with the runtime's failure exception raised in the client
//   gone STEP HR        it failed because the client's sink or process is no longer there
//   mismatch STEP MESSAGE  the client's calls differed from the scenario's expectations in step STEP
//                       (0: the registration); MESSAGE is the report, "FILE:LINE: expected X, got Y"
//   end STEP            the scripted end: the release line STEP was carried out, or the steps ran out
//                       after step STEP
//   exit REASON         the local server's process ends: REASON is idle (no object or lock is left) or
//                       client-gone (the process it serves ended)
#ifndef OV_TESTSERVER_SESSION_STATUS_H
#define OV_TESTSERVER_SESSION_STATUS_H

#include <windows.h>

#include <cstddef>
#include <string>

namespace ovtest {

void StatusRead(size_t steps);
void StatusInvalid();
void StatusAnswer(size_t step);
void StatusRegistered();
void StatusCall(size_t step, const std::string &call);
// Writes return, fault, failure or gone, as the result says.
void StatusResult(size_t step, HRESULT hr);
void StatusMismatch(size_t step, const std::string &message);
void StatusEnd(size_t step);
void StatusExit(const char *reason);

// The word StatusResult writes for a sink call's result.
const char *SinkResultKind(HRESULT hr);

}  // namespace ovtest

#endif
