/* Orvane server interfaces as the client runtime sees them: identifiers, IUnknown derivation and every
   method (from the method table, proxies/server_methods.txt). Usable from C and C++. */
#ifndef ORVANE_SERVER_H
#define ORVANE_SERVER_H

#include "orvane/base.h"

#include <unknwn.h>

Q_EXTERN_C_BEGIN

/* Version constant passed at registration. */
#define API_VERSION 0x6000000

/* ---- Identifiers shared with the server -------------------------------------------------------- */

extern const CLSID DEFAULT_CLSID;            /* the server's class, used when no other is given */
extern const IID IID_IApiServer;
extern const IID IID_IApiServer2;
extern const IID IID_IApiServer3;
extern const IID IID_IApiServerExt1;
extern const IID IID_IApiServerExt2;
extern const IID IID_IApiServerExt3;
extern const IID IID_IApiClientSink;
extern const CLSID CLSID_OvTestServer;       /* the in-process test server */
extern const CLSID CLSID_OvTestServerLocal;  /* the out-of-process test server */
extern const CLSID CLSID_OvServerProxyStub;  /* the interfaces' proxy/stub factory */

/* The client-information list (a property list). */
struct PropVals;

typedef struct IApiServer IApiServer;
typedef struct IApiServer2 IApiServer2;
typedef struct IApiServer3 IApiServer3;
typedef struct IApiServerExt1 IApiServerExt1;
typedef struct IApiServerExt2 IApiServerExt2;
typedef struct IApiServerExt3 IApiServerExt3;
typedef struct IApiClientSink IApiClientSink;

Q_EXTERN_C_END

/* IApiServer, IApiServer2 and IApiServer3, from the server's method table. Slot 3 of IApiServer,
   RegisterClient, registers a client: its sink, API_VERSION and the client-information list (or null). */
#include "orvane/server_methods.h"

/* The server's optional interfaces IApiServerExt1, IApiServerExt2 and IApiServerExt3, and the client's
   sink IApiClientSink, which the server calls, as the method table declares them. */
#include "orvane/server_ext.h"

#endif
