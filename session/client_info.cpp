// The client-information list, read from the strings of a module's version resource.
#include "orvane/client.h"

#include <windows.h>

#include <cstdio>
#include <memory>
#include <new>

namespace {

struct ClientInfoKey {
    int num;
    const char *key;
};

const ClientInfoKey ClientInfoKeys[] = {
    {Q_INFO_CLIENT_NAME, "ClientName"},
    {Q_INFO_CLIENT_TYPE, "ClientType"},
    {Q_INFO_FILE_DESCRIPTION, "FileDescription"},
    {Q_INFO_CLIENT_PRODUCTS, "ClientProducts"},
    {Q_INFO_CLIENT_FACET, "ClientFacet"},
    {Q_INFO_CLIENT_FORMAT_ID, "ClientFormatId"},
    {Q_INFO_CLIENT_VENDOR, "ClientVendor"},
    {Q_INFO_CLIENT_SUFFIX, "ClientSuffix"},
    {Q_INFO_CLIENT_IN_FORMAT, "ClientInFormat"},
    {Q_INFO_CLIENT_OUT_FORMAT, "ClientOutFormat"},
};

// Only the table for U.S. English (0x0409) in Unicode (code page 1200, 0x04B0) is read.
const char kStringTable[] = "\\StringFileInfo\\040904b0\\";

const DWORD kFileNameCapacity = 260;
const DWORD kInfoBlockSize = 4096;
const int kQueryCapacity = 512;

}  // namespace

extern "C" int Q_API ReadClientInfo(HINSTANCE module, PropVals *list) {
    char fileName[kFileNameCapacity];
    const DWORD length = GetModuleFileNameA(module, fileName, kFileNameCapacity);
    if (length == 0 || length >= kFileNameCapacity) return 0;

    // The whole resource, however large: a block cut short would be read past its end.
    DWORD handle = 0;
    const DWORD needed = GetFileVersionInfoSizeA(fileName, &handle);
    if (needed == 0) return 0;
    const DWORD size = needed > kInfoBlockSize ? needed : kInfoBlockSize;
    std::unique_ptr<char[]> block(new (std::nothrow) char[size]);
    if (!block || !GetFileVersionInfoA(fileName, 0, size, block.get())) return 0;

    for (const ClientInfoKey &row : ClientInfoKeys) {
        char query[kQueryCapacity];
        std::snprintf(query, sizeof query, "%s%s", kStringTable, row.key);
        void *value = nullptr;
        UINT valueLength = 0;
        if (VerQueryValueA(block.get(), query, &value, &valueLength) && value)
            SetPropString(list, row.num, static_cast<const char *>(value));
    }
    return 1;
}
