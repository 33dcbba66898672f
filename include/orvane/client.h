/* Orvane client session: the entry point that registers a client module with the server, the sink that
   turns the server's calls into the client's callbacks, the start-up functions of a client that is a
   program of its own, the operations on the server's optional interfaces and the default parameter
   lists.

   Entry point: every DLL that links libovclient.a exports Q_ApiClientInit under the name
   "_Q_ApiClientInit@16" (as a module built with MSVC has it), and so does ovhost.exe. No .def file is
   needed: the library's object carries the export directive, and the Orvane::ovclient target carries the
   link option that pulls the object in (-Wl,--undefined=_Q_ApiClientInit@16; give that option yourself
   when linking libovclient.a without the CMake package).

   Callbacks: the runtime has an empty default for each of the five ClientOn... functions. Define any of
   them in the module (C linkage, __cdecl) and that definition replaces the default; the others stay
   empty. They run on the thread that registered the client, during message dispatch or while that
   thread waits in a call of its own to the server.

   Where callers could expect either, the runtime decides:
   - The sink cannot be created: the entry point registers nothing, releases the server interfaces it
     obtained and returns -1; the lifetime object is not referenced.
   - Q_ApiRun when no server can be created: there is no server to report to, so the runtime writes
     "Can't connect to Orvane server" and a line end to the standard error stream, where ovhost writes
     its start-up messages too, and leaves ApiErrno at -20, the connection failure.
   - Notification 75 with a null text: as the empty text, one empty field.
   - GetResource when the copy for the server cannot be allocated: E_OUTOFMEMORY (0x8007000E), the
     ByteList left untouched, as for a resource that is not there; a null ByteList address: E_POINTER.
   - A file name of the module that does not fit 260 characters counts as unreadable, both for the
     client-information list and for GetResource type 0. */
#ifndef ORVANE_CLIENT_H
#define ORVANE_CLIENT_H

#include "orvane/api.h"
#include "orvane/base.h"

#include <stdint.h>

/* Code that must not see <windows.h> (ORVANE_API_NO_WINDOWS_H, see orvane/api.h) gets the parts below
   that need no Windows types: the operations on the optional interfaces, the notification fields and
   callbacks, and the default lists. */
#if !defined(ORVANE_API_NO_WINDOWS_H)
#  include "orvane/server.h"
#endif

Q_EXTERN_C_BEGIN

#if !defined(ORVANE_API_NO_WINDOWS_H)

/* ---- Registration -------------------------------------------------------------------------------- */

/* Property numbers of the client-information list: string properties (type code 3) read from these
   keys of the module's version resource, in the table for U.S. English and Unicode only
   ("\StringFileInfo\040904b0\"). */
#define Q_INFO_CLIENT_NAME 2        /* "ClientName" */
#define Q_INFO_CLIENT_TYPE 3        /* "ClientType" */
#define Q_INFO_FILE_DESCRIPTION 4   /* "FileDescription" */
#define Q_INFO_CLIENT_PRODUCTS 5    /* "ClientProducts" */
#define Q_INFO_CLIENT_FACET 6       /* "ClientFacet" */
#define Q_INFO_CLIENT_FORMAT_ID 7   /* "ClientFormatId" */
#define Q_INFO_CLIENT_VENDOR 8      /* "ClientVendor" */
#define Q_INFO_CLIENT_SUFFIX 9      /* "ClientSuffix" */
#define Q_INFO_CLIENT_IN_FORMAT 10  /* "ClientInFormat" */
#define Q_INFO_CLIENT_OUT_FORMAT 11 /* "ClientOutFormat" */

/* The client module, as the entry point was given it; its resources and file name are what GetResource
   hands out. Null until registration. */
extern HINSTANCE ClientModule;

/* The entry point, exported as "_Q_ApiClientInit@16". Registers the client with the server object:
   queries its interfaces, creates the sink, sends `info` (or, when it is null and `module` is not, the
   list read from the module's version resource), starts the utility runtime and installs the server's
   message-report operation (Q_Api1Slot24) as MessageHook. Adds a reference to `lifetime` (may be null),
   dropped when the sink is destroyed. A caller's `info` is only read, never released. Returns 0 when
   the server holds the client, -1 for a null server, a server without IApiServer, a sink that cannot be
   created, or a server that kept no reference on the sink (the session has then ended). */
int Q_WINAPI Q_ApiClientInit(HINSTANCE module, IUnknown *server, IUnknown *lifetime, struct PropVals *info);

/* The entry point's type, for GetProcAddress. */
typedef int(Q_WINAPI *QClientEntryFn)(HINSTANCE module, IUnknown *server, IUnknown *lifetime,
                                      struct PropVals *info);

/* Stores the strings of the module's version resource in `list` with SetPropString (replacing entries
   of the same number, appending others); keys that are missing are skipped. The list stays the
   caller's; release it with FreePropVals. Returns 1 when the version resource could be read, else 0
   and the list unchanged. */
int Q_API ReadClientInfo(HINSTANCE module, struct PropVals *list);

/* ---- Start-up of a client that is a program of its own -------------------------------------------- */

/* Connects to the server (machine null: this machine; clsid null: OVGUID or DEFAULT_CLSID) and
   registers the program itself with `info` (null: the program's own version resource). Initialises COM
   and installs the message filter when this call is the one that initialised COM. Returns 0 when
   connected (also when already connected, doing nothing), -20 with ApiErrno -20 when no server object
   could be created, else the entry point's -1, also stored in ApiErrno. Nothing returned is the
   caller's to release. */
int Q_API Q_ApiConnect(struct PropVals *info, const char *machine, const CLSID *clsid);

/* Connects as Q_ApiConnect (null, null, null) and pumps messages until the session ends, then shuts the
   session down. Returns 0 when the session ended normally, 1 when the connection failed (see the top of
   this header for the report). */
int Q_API Q_ApiRun(void);

/* Stores 0 through `flag` when it is not null, then waits for one message and dispatches it; WM_QUIT ends
   the session instead. Returns 0. */
int Q_API Q_ApiPumpMessage(int *flag);

/* 1 while the runtime holds the server's IApiServer interface, else 0. */
int Q_API Q_ApiIsConnected(void);

/* Marks the session as ended, so that Q_ApiRun stops pumping. Releases nothing. */
void Q_API Q_ApiEndSession(void);

#endif /* !ORVANE_API_NO_WINDOWS_H */

/* ---- The server's optional interfaces -------------------------------------------------------------- */
/* Each passes its arguments unchanged. Without the interface: ApiErrno -1 and result -1. Apart from
   Q_ApiExt1Second, the server leaves a result number, which starts at -1: a non-zero number is stored
   in ApiErrno and returned, 0 is success. */

int Q_API Q_ApiExt1Second(int value);                             /* 0 when the call returns S_OK */
int Q_API Q_ApiExt2Second(int a, int b, int c, int d);
int Q_API Q_ApiExt2Third(int a, int b, int c, int d, int e);
int Q_API Q_ApiExt2Fourth(int a, int b, int c, int d, int e);
int Q_API Q_ApiExt2Fifth(int a, int b);
int Q_API Q_ApiExt3First(int a, int b);

/* The number the server leaves for `value` through IApiServer slot 159 (Q_Api1Slot159) and slot 160
   (Q_Api1Slot160); 0 when the call fails, with ApiErrno set by the proxy. */
int32_t Q_API Q_ApiQuery159(int32_t value);
int32_t Q_API Q_ApiQuery160(int32_t value);

/* ---- Notifications and callbacks ---------------------------------------------------------------- */

/* The notification whose text arrives split into fields, and the character that ends a field. */
#define Q_NOTIFY_FIELDS_NUMBER 75
#define FIELD_SEPARATOR 30

/* What ClientOnNotify receives in place of the text for notification 75: the fields of the text, which
   end at each FIELD_SEPARATOR and at the end (n separators give n + 1 fields, empty ones included). The
   first six are in `field`, in order (null where the text has fewer); the seventh and later are in
   `further`. Everything belongs to the runtime and is released when the callback returns. A field
   whose copy could not be allocated is null; a field beyond the sixth whose list entry could not be had
   is left out. */
typedef struct NotifyFields {
    char *field[6];
    StringList further;
} NotifyFields;

#if Q_ABI_CHECKS
Q_STATIC_ASSERT(sizeof(NotifyFields) == 32, "NotifyFields is 32 bytes");
Q_STATIC_ASSERT(offsetof(NotifyFields, field) == 0, "fields first");
Q_STATIC_ASSERT(offsetof(NotifyFields, further) == 24, "then the further fields");
#endif

/* The client's callbacks. Each has an empty default in the runtime; a module replaces one by defining
   it. Texts passed in are the server's or the runtime's, valid only during the call. */
void Q_API ClientOnInitialize(int code);
void Q_API ClientOnCommand(int command);
void Q_API ClientOnMessage(long a, long b, long c);
void Q_API ClientOnDialogEvent(long a, long b, long c);
/* For notification 75 `text` is a `const NotifyFields *` (cast it back); for every other number it is the
   server's text pointer, unchanged. */
void Q_API ClientOnNotify(int number, long value, const char *text, long extra);

/* ---- Default parameter lists -------------------------------------------------------------------- */

/* Each returns a new list of one parameter set with its default values, in a fixed order: A 8 entries,
   B 42, C 20, D 36, E 16, F 11. Entries have no name; texts are owned copies. The list is the caller's:
   release it with FreePropVals. An allocation failure gives count 0 and items null. */
PropVals Q_API Q_ApiDefaultParamsA(void);
PropVals Q_API Q_ApiDefaultParamsB(void);
PropVals Q_API Q_ApiDefaultParamsC(void);
PropVals Q_API Q_ApiDefaultParamsD(void);
PropVals Q_API Q_ApiDefaultParamsE(void);
PropVals Q_API Q_ApiDefaultParamsF(void);

/* Tests bit `bit` of the bit set of `list`: the value of property 3, or else of property 1, read as a
   Word32List whatever its type code. Returns the word holding the bit masked with that bit (negative
   for bit 31 of a word), 0 for a clear bit. No such property (also for a NULL list or one whose items
   are NULL): 0 and ApiErrno -5; a bit (as unsigned) at or beyond 32 times the bit set's count: 0 and
   ApiErrno -4. A bit set whose items are NULL holds no bits, whatever its count: every bit gives 0 and
   ApiErrno -4. The list is only read. */
int Q_API Q_ApiTestListBit(const PropVals *list, int bit);

Q_EXTERN_C_END

#endif
