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

/* The server's optional interfaces; every argument is 32-bit and `result` is a number the server
   leaves (0 for success). */
struct IApiServerExt1 : public IUnknown {
    /* S_OK: the server keeps ownership of the memory it returns. Called with 1 at registration. */
    virtual HRESULT Q_WINAPI Ext1First(int value) = 0;                                      /* slot 3 */
    virtual HRESULT Q_WINAPI Ext1Second(int value) = 0;                                     /* slot 4 */
};
struct IApiServerExt2 : public IUnknown {
    /* Given the client module's instance handle right after registration. */
    virtual HRESULT Q_WINAPI Ext2First(HINSTANCE module) = 0;                               /* slot 3 */
    virtual HRESULT Q_WINAPI Ext2Second(int a, int b, int c, int d, int *result) = 0;       /* slot 4 */
    virtual HRESULT Q_WINAPI Ext2Third(int a, int b, int c, int d, int e, int *result) = 0; /* slot 5 */
    virtual HRESULT Q_WINAPI Ext2Fourth(int a, int b, int c, int d, int e, int *result) = 0;  /* slot 6 */
    virtual HRESULT Q_WINAPI Ext2Fifth(int a, int b, int *result) = 0;                      /* slot 7 */
};
struct IApiServerExt3 : public IUnknown {
    virtual HRESULT Q_WINAPI Ext3First(int a, int b, int *result) = 0;                      /* slot 3 */
};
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

typedef struct IApiServerExt1Vtbl {
    Q_UNKNOWN_SLOTS(IApiServerExt1);
    HRESULT(Q_WINAPI *Ext1First)(IApiServerExt1 *self, int value);
    HRESULT(Q_WINAPI *Ext1Second)(IApiServerExt1 *self, int value);
} IApiServerExt1Vtbl;
struct IApiServerExt1 { const IApiServerExt1Vtbl *lpVtbl; };
typedef struct IApiServerExt2Vtbl {
    Q_UNKNOWN_SLOTS(IApiServerExt2);
    HRESULT(Q_WINAPI *Ext2First)(IApiServerExt2 *self, HINSTANCE module);
    HRESULT(Q_WINAPI *Ext2Second)(IApiServerExt2 *self, int a, int b, int c, int d, int *result);
    HRESULT(Q_WINAPI *Ext2Third)(IApiServerExt2 *self, int a, int b, int c, int d, int e, int *result);
    HRESULT(Q_WINAPI *Ext2Fourth)(IApiServerExt2 *self, int a, int b, int c, int d, int e, int *result);
    HRESULT(Q_WINAPI *Ext2Fifth)(IApiServerExt2 *self, int a, int b, int *result);
} IApiServerExt2Vtbl;
struct IApiServerExt2 { const IApiServerExt2Vtbl *lpVtbl; };
typedef struct IApiServerExt3Vtbl {
    Q_UNKNOWN_SLOTS(IApiServerExt3);
    HRESULT(Q_WINAPI *Ext3First)(IApiServerExt3 *self, int a, int b, int *result);
} IApiServerExt3Vtbl;
struct IApiServerExt3 { const IApiServerExt3Vtbl *lpVtbl; };
#if Q_ABI_CHECKS
Q_STATIC_ASSERT(sizeof(IApiServerExt1Vtbl) == 5 * sizeof(void *), "IApiServerExt1 has five slots");
Q_STATIC_ASSERT(sizeof(IApiServerExt2Vtbl) == 8 * sizeof(void *), "IApiServerExt2 has eight slots");
Q_STATIC_ASSERT(sizeof(IApiServerExt3Vtbl) == 4 * sizeof(void *), "IApiServerExt3 has four slots");
#endif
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
