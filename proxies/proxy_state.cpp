// The error state that every proxy shares, and the one mapping from COM result codes to it.
#include "orvane/proxies.h"

#include <windows.h>

extern "C" {

int32_t ApiErrno = 0;
int KeepServerMemory = 0;

void Q_API SetErrnoFromResult(long result) {
    if (result >= 0) return;
    ApiErrno = result == RPC_E_SERVERCALL_RETRYLATER ? -88 : -1;
}

}  // extern "C"
