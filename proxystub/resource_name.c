/* Marshalling of the resource name of IApiClientSink::GetResource, which is a text or an integer
   identifier (MAKEINTRESOURCE, below 0x10000). On the wire: a 32-bit 1 followed by the text's length
   with its NUL and its bytes, or a 32-bit 0 followed by the identifier. It arrives as the same kind:
   a text in task memory that the stub frees after the call, or the identifier itself. */
#include "ovserver.h"

#include <string.h>

static int isIdentifier(const char *name) { return ((ULONG_PTR)name >> 16) == 0; }

static ULONG align4(ULONG offset) { return (offset + 3) & ~3u; }

static unsigned char *alignPointer(unsigned char *p) { return (unsigned char *)(((ULONG_PTR)p + 3) & ~(ULONG_PTR)3); }

static void putWord(unsigned char *p, ULONG value) { memcpy(p, &value, sizeof value); }

static ULONG getWord(const unsigned char *p) {
    ULONG value;
    memcpy(&value, p, sizeof value);
    return value;
}

ULONG __RPC_USER ResourceName_UserSize(ULONG *flags, ULONG start, ResourceName *name) {
    (void)flags;
    start = align4(start) + 8;
    if (!isIdentifier(*name)) start += (ULONG)strlen(*name) + 1;
    return start;
}

unsigned char *__RPC_USER ResourceName_UserMarshal(ULONG *flags, unsigned char *buffer, ResourceName *name) {
    (void)flags;
    buffer = alignPointer(buffer);
    if (isIdentifier(*name)) {
        putWord(buffer, 0);
        putWord(buffer + 4, (ULONG)(ULONG_PTR)*name);
        return buffer + 8;
    }
    const ULONG size = (ULONG)strlen(*name) + 1;
    putWord(buffer, 1);
    putWord(buffer + 4, size);
    memcpy(buffer + 8, *name, size);
    return buffer + 8 + size;
}

/* A length that runs past the message, or a text without its NUL, is refused as bad data. */
unsigned char *__RPC_USER ResourceName_UserUnmarshal(ULONG *flags, unsigned char *buffer, ResourceName *name) {
    const MIDL_STUB_MESSAGE *message = ((const USER_MARSHAL_CB *)flags)->pStubMsg;
    const unsigned char *end = message->BufferStart + message->BufferLength;
    buffer = alignPointer(buffer);
    if (buffer > end || (ULONG_PTR)(end - buffer) < 8) RpcRaiseException(RPC_X_BAD_STUB_DATA);
    const ULONG isText = getWord(buffer), value = getWord(buffer + 4);
    buffer += 8;
    if (!isText) {
        if (value >> 16) RpcRaiseException(RPC_X_BAD_STUB_DATA);
        *name = (const char *)(ULONG_PTR)value;
        return buffer;
    }
    if (value == 0 || value > (ULONG_PTR)(end - buffer) || buffer[value - 1] != '\0')
        RpcRaiseException(RPC_X_BAD_STUB_DATA);
    char *text = (char *)CoTaskMemAlloc(value);
    if (!text) RpcRaiseException(RPC_S_OUT_OF_MEMORY);
    memcpy(text, buffer, value);
    *name = text;
    return buffer + value;
}

void __RPC_USER ResourceName_UserFree(ULONG *flags, ResourceName *name) {
    (void)flags;
    if (!isIdentifier(*name)) CoTaskMemFree((void *)*name);
    *name = NULL;
}
