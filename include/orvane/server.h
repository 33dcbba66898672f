/* Orvane server interfaces as the client runtime sees them: identifiers, IUnknown derivation and every
   method. Usable from C and C++. */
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

#if defined(__cplusplus) && !defined(CINTERFACE)

struct IApiServerExt1 : public IUnknown {};
struct IApiServerExt2 : public IUnknown {};
struct IApiServerExt3 : public IUnknown {};
struct IApiClientSink : public IUnknown {};

#else

/* C form: the same slots as tables of function pointers. */
#define Q_UNKNOWN_SLOTS(type)                                                     \
    HRESULT(Q_WINAPI *QueryInterface)(type * self, REFIID iid, void **object);   \
    ULONG(Q_WINAPI *AddRef)(type * self);                                         \
    ULONG(Q_WINAPI *Release)(type * self)

typedef struct IApiServerExt1Vtbl { Q_UNKNOWN_SLOTS(IApiServerExt1); } IApiServerExt1Vtbl;
struct IApiServerExt1 { const IApiServerExt1Vtbl *lpVtbl; };
typedef struct IApiServerExt2Vtbl { Q_UNKNOWN_SLOTS(IApiServerExt2); } IApiServerExt2Vtbl;
struct IApiServerExt2 { const IApiServerExt2Vtbl *lpVtbl; };
typedef struct IApiServerExt3Vtbl { Q_UNKNOWN_SLOTS(IApiServerExt3); } IApiServerExt3Vtbl;
struct IApiServerExt3 { const IApiServerExt3Vtbl *lpVtbl; };
typedef struct IApiClientSinkVtbl { Q_UNKNOWN_SLOTS(IApiClientSink); } IApiClientSinkVtbl;
struct IApiClientSink { const IApiClientSinkVtbl *lpVtbl; };

#undef Q_UNKNOWN_SLOTS

#endif

#endif
