/* How a test or a scenario programs the test server and reads what it was asked. The DLL exports the
   functions below (stdcall, undecorated names); in-process tests reach them with GetProcAddress.

   Answers: every slot of IApiServer, IApiServer2 and IApiServer3 answers with its OvTestAnswer. Until
   one is set (and after OvTestResetAnswers) a slot returns S_OK, writes status 0 and value 0 and leaves
   its string and record outputs unwritten.

   Applying an answer, in this order: the call is recorded (inputs, the status as it arrived); the
   status and the value are written when asked, whatever the result; when the result is a success, each
   string and record output is written as asked: strings, lists and typed and property values as deep
   copies made with CoTaskMemAlloc, exactly as given (a list with a count and null items stays so; a
   null string stays null), flat records as they are. A failing answer writes no output, as a COM
   server must not. IApiServer slot 3 also holds the sink it is given (registration); slots 159 and
   160 write the value through their second input, when asked.

   Task memory: every block the server hands out is counted, and an IMallocSpy registered with COM
   counts which of them were freed, and how many were freed a second time. The addresses behind those
   counts are bounded too: a block is known as the server's, and a second free of it is seen, while it
   is among the last OVTEST_KEPT_BLOCKS blocks handed out and, once freed, among the last
   OVTEST_KEPT_BLOCKS blocks freed.

   The record: the calls (OvTestCall) and the text events (the lines of the transcript) since the record
   was last cleared, oldest first. So that the server's memory stays flat however long a session runs,
   only the most recent are kept: OVTEST_KEPT_CALLS calls and OVTEST_KEPT_EVENTS events, fewer events
   when their text passes OVTEST_KEPT_EVENT_BYTES bytes (the last event is kept whatever its size).
   Counts and indexes are those of what is kept: index 0 is the oldest call or event still kept. The
   transcript file (OVTESTSRV_LOG) has every event. */
#ifndef OV_TESTSERVER_CONTROL_H
#define OV_TESTSERVER_CONTROL_H

#include <windows.h>

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One string or record output of a method; outputs are numbered in the method's parameter order,
   counting strings and records only (the status and the value have their own fields). */
typedef struct OvTestOutput {
    int write;          /* 0: the output is left as it arrived */
    const void *source; /* a record of the output's kind (for a string, the text itself), copied when the
                           answer is set; NULL writes a null string, or a record of zero bytes */
} OvTestOutput;

#define OVTEST_MAX_OUTPUTS 4

typedef struct OvTestAnswer {
    int iface;          /* 1 IApiServer, 2 IApiServer2, 3 IApiServer3 */
    int slot;
    HRESULT result;     /* what the method returns */
    int writeStatus;    /* 0: the status is left as it arrived */
    int32_t status;
    int writeValue;     /* 0: the value is left as it arrived */
    int32_t value;
    OvTestOutput outputs[OVTEST_MAX_OUTPUTS];
} OvTestAnswer;

#define OVTEST_MAX_INPUTS 12

/* What the record keeps (see above). */
#define OVTEST_KEPT_CALLS 10000
#define OVTEST_KEPT_EVENTS 10000
#define OVTEST_KEPT_EVENT_BYTES (4u << 20)
#define OVTEST_KEPT_BLOCKS 10000

/* One call as the server saw it. */
typedef struct OvTestCall {
    int iface;
    int slot;
    int inputCount;
    uint32_t inputs[OVTEST_MAX_INPUTS]; /* in order; addresses as numbers */
    int hasStatus;
    int32_t statusIn;   /* the status as it arrived */
    HRESULT result;     /* what the server answered */
} OvTestCall;

typedef struct OvTestTaskMemory {
    long handedOut;     /* blocks the server allocated for its outputs */
    long freed;         /* of those, freed with the task allocator */
    long freedTwice;    /* frees of a server block that was already freed */
} OvTestTaskMemory;

/* Sets the answer of answer->iface, answer->slot; the sources are copied, so the caller keeps its
   records. Returns 0, or -1 for a slot that does not exist. */
typedef int(WINAPI *OvTestSetAnswerFn)(const OvTestAnswer *answer);
/* Every slot back to its first answer. */
typedef void(WINAPI *OvTestResetAnswersFn)(void);
/* The interfaces that server objects made from now on offer: bit 0 IApiServer ... bit 5
   IApiServerExt3; -1 goes back to all of them minus those named in OVTESTSRV_REFUSE. */
typedef void(WINAPI *OvTestSetOfferedFn)(int mask);
/* Calls kept of those recorded since the record was last cleared (OvTestRecordClear clears both
   records). */
typedef int(WINAPI *OvTestCallCountFn)(void);
/* Copies call `index` (0: the oldest kept); returns 0, or -1 when there is no such call. */
typedef int(WINAPI *OvTestGetCallFn)(int index, OvTestCall *call);
/* 0 stops recording calls (text and records) and counting task memory, so that the server allocates
   nothing but its outputs (for benchmarks and for tests that count the client's heap); 1 starts again. */
typedef void(WINAPI *OvTestSetRecordingFn)(int on);
/* The counts since the last reset; resetting also forgets which blocks were handed out. */
typedef void(WINAPI *OvTestGetTaskMemoryFn)(OvTestTaskMemory *counts);
typedef void(WINAPI *OvTestResetTaskMemoryFn)(void);
/* 1 when `block` is one the server handed out since the last reset (freed or not), else 0. */
typedef int(WINAPI *OvTestIsServerBlockFn)(const void *block);

#ifdef __cplusplus
}
#endif

#endif
