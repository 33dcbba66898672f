// Session state of the client runtime and the server connection: one session per process, used only on
// the thread that initialised COM.
#ifndef OV_SESSION_SESSION_H
#define OV_SESSION_SESSION_H

#include "orvane/server.h"

#include <objidl.h>

extern "C" {

// Interfaces of the server, filled at registration; null when not held.
extern IApiServer *ApiServer;
extern IApiServer2 *ApiServer2;
extern IApiServer3 *ApiServer3;
extern IApiServerExt1 *ApiServerExt1;
extern IApiServerExt2 *ApiServerExt2;
extern IApiServerExt3 *ApiServerExt3;

// The IApiClientSink part of the session's sink object, or null; the sink clears it when destroyed.
extern IApiClientSink *SessionSink;
// The IMessageFilter part of the filter that InstallMessageFilter registered, or null.
extern IMessageFilter *ActiveMessageFilter;
// The runtime's own CoInitialize returned S_OK and is undone by the shutdown that cuts off the sink.
extern bool OwnsComInit;
// Set at the end of every shutdown.
extern bool SessionDone;
// Set while the shutdown cuts the server off from the sink (CoDisconnectObject): the sink's end it
// causes is the client's, not the server's release.
extern bool SessionDisconnecting;

// Milliseconds after which the filter cancels a call the server keeps rejecting (20 minutes).
extern const unsigned long MessageFilterTimeout;

// Finds an export of a system library by name; replaceable so that its absence can be tested.
typedef FARPROC (*ConnectProcFinder)(const char *library, const char *export_name);
extern ConnectProcFinder ConnectFindProc;
FARPROC ConnectFindProcDefault(const char *library, const char *export_name);

// Creates the server on this machine (machine null) or on the named one. Without a class identifier
// the one in OVGUID is used, or DEFAULT_CLSID. Returns an IApiServer reference or null.
IApiServer *ConnectServer(const char *machine, const CLSID *clsid);

// Creates a HostMessageFilter, remembers it as the active filter and registers it with COM.
void InstallMessageFilter(void);

// Releases IApiServer, IApiServer2 and IApiServer3 where held.
void ReleaseServerInterfaces(void);

// Releases everything the session holds; with a sink it also disconnects it, revokes the filter and
// undoes the runtime's COM initialisation. Sets SessionDone. Safe to call again and from the sink.
void ApiShutdown(void);
}

#endif
