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
/* The bytes the sink's GetResource hands out (orvane/api.h). */
struct ByteList;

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
/* The client's sink, which the server calls. Values are 32-bit; `name` of GetResource is a text or an
   integer identifier (MAKEINTRESOURCE); the bytes it stores in `data` come from CoTaskMemAlloc and are
   the caller's to free. */
struct IApiClientSink : public IUnknown {
    virtual HRESULT Q_WINAPI Initialize(int code) = 0;                                     /* slot 3 */
    virtual HRESULT Q_WINAPI Quit(void) = 0;                                               /* slot 4 */
    virtual HRESULT Q_WINAPI Command(int command) = 0;                                     /* slot 5 */
    virtual HRESULT Q_WINAPI Message(long a, long b, long c) = 0;                          /* slot 6 */
    virtual HRESULT Q_WINAPI DialogEvent(long a, long b, long c) = 0;                      /* slot 7 */
    virtual HRESULT Q_WINAPI Notify(int number, long value, const char *text, long extra) = 0;  /* slot 8 */
    virtual HRESULT Q_WINAPI GetResource(int type, const char *name, struct ByteList *data) = 0;  /* slot 9 */
};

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
typedef struct IApiClientSinkVtbl {
    Q_UNKNOWN_SLOTS(IApiClientSink);
    HRESULT(Q_WINAPI *Initialize)(IApiClientSink *self, int code);
    HRESULT(Q_WINAPI *Quit)(IApiClientSink *self);
    HRESULT(Q_WINAPI *Command)(IApiClientSink *self, int command);
    HRESULT(Q_WINAPI *Message)(IApiClientSink *self, long a, long b, long c);
    HRESULT(Q_WINAPI *DialogEvent)(IApiClientSink *self, long a, long b, long c);
    HRESULT(Q_WINAPI *Notify)(IApiClientSink *self, int number, long value, const char *text, long extra);
    HRESULT(Q_WINAPI *GetResource)(IApiClientSink *self, int type, const char *name, struct ByteList *data);
} IApiClientSinkVtbl;
struct IApiClientSink { const IApiClientSinkVtbl *lpVtbl; };
#if Q_ABI_CHECKS
Q_STATIC_ASSERT(sizeof(IApiClientSinkVtbl) == 10 * sizeof(void *), "IApiClientSink has ten slots");
#endif

#undef Q_UNKNOWN_SLOTS

#endif

#endif
