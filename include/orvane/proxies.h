/* Orvane API proxies: one function per server method, Q_Api1Slot<N> for IApiServer slot N,
   Q_Api2Slot<N> and Q_Api3Slot<N> for IApiServer2 and IApiServer3 (declared in orvane/proxy_decls.h,
   included below), and the error number they share. Include together with orvane/api.h.

   Each proxy makes exactly one call of its method, with no retry and no check of its arguments
   (destination addresses must be valid). Without the interface (no server registered, or a server
   that does not offer it) no call is made and the outcome is E_NOINTERFACE.

   Error number: a failed call sets ApiErrno through SetErrnoFromResult (-88 for a busy server, -1
   otherwise); a call that succeeds with a non-zero status stores the status in ApiErrno, except in
   families G and J. ApiErrno is never set to 0: it tells the last failure, not the last call.

   Status: the proxy sets it to -1 before the call, except in families G and J, where it starts at 0.
   Any other output the server leaves unwritten reads as zero: a value of 0, a null string, an empty
   list, a zeroed record.

   Memory: every string, array and record that a proxy hands out is the caller's, allocated with
   ApiMemAlloc through the Copy... routines of orvane/api.h. Release a string with ApiMemRelease, a
   list, typed value or property value with its Release... routine and ApiMemRelease, or with its
   Free... routine. The server's memory is released with CoTaskMemFree right after it is copied, and
   also when a non-zero status means it is not handed out, unless KeepServerMemory is set. A failed
   call leaves every destination of the caller untouched.

   Families (the comment after each declaration names it):
   A  inputs only: returns nothing.
   B  returns the server's value; a failed call returns -1 or 0, as the method's row says (-1 for
      IApiServer slots 4, 27, 154, 161, 162, 163).
   C  returns the status: 0, the server's error number, or, after a failed call, -1 (the status as
      the call left it).
   D  as C, returning nothing.
   E  returns the value for status 0; 0 for a non-zero status or a failed call.
   F  returns 1 for status 0; 0 for a non-zero status or a failed call.
   G  returns 0 for status 0, -1 for a non-zero status or a failed call; the status is not stored.
   H  returns the record as the server filled it for status 0; all zero bytes otherwise.
   J  takes the address of a string pointer first: after a successful call it holds a copy of the
      server's text, whatever the status (null for a null text; what it held before is overwritten,
      not released). Returns 0 for status 0, -1 otherwise; the status is not stored.
   K  returns a copy of the server's string for status 0 (null for a null string); null otherwise.
   L  returns a copy of the server's string; null after a failed call.
   M  returns a copy of the server's list for status 0; otherwise count 0 and items null. The copy's
      items come from an allocation even when its count is 0: release it like any other.
   N  as L for a StringList; after a failed call count 0 and items null.
   P  returns a copy of the server's TypedVal or PropVal for status 0; all zero bytes otherwise.
   Q  takes the address of a PropVals pointer last. After a successful call, whatever the status:
      the list it pointed to, if any, is released with ReleasePropVals and ApiMemRelease (the record
      itself is not freed), the server's list is copied into the operation's own result record, and
      the pointer is set to that record. Each of the five operations has one record, valid until its
      next successful call; the runtime never releases it otherwise. Pass a pointer that is null or
      points to a list made with ApiMemAlloc. IApiServer slots 32, 33 and 37 return the value for
      status 0 and 0 otherwise; IApiServer slot 55 and IApiServer3 slot 3 return the status (-1
      after a failed call). A failed call leaves the pointer and the record as they were.
   R  takes the addresses of StringList records last. After a successful call, whatever the status,
      each receives a copy of the server's list (what it held is overwritten, not released).
      IApiServer2 slot 4 returns the WordQuad for status 0 and all zero bytes otherwise; slots 6 and
      10 return the status (-1 after a failed call). */
#ifndef ORVANE_PROXIES_H
#define ORVANE_PROXIES_H

#include "orvane/api.h"
#include "orvane/base.h"

#include <stdint.h>

Q_EXTERN_C_BEGIN

/* The last error number: 0 until the first failure. Client code reads it directly. */
extern int32_t ApiErrno;

/* Non-zero while the server keeps ownership of the memory it returns (set at registration): the
   proxies then copy the server's results without releasing them. */
extern int KeepServerMemory;

/* For a negative result code: ApiErrno = -88 for RPC_E_SERVERCALL_RETRYLATER (0x8001010A), -1 for any
   other. A result that is not negative changes nothing. The only place that maps result codes. */
void Q_API SetErrnoFromResult(long result);

Q_EXTERN_C_END

#include "orvane/proxy_decls.h"

#endif
