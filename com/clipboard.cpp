// The OLE clipboard, global-memory storage media and clipboard format names.
#include "orvane/clip.h"

#include <windows.h>
#include <ole2.h>

#include <cstring>

namespace {

// The standard clipboard formats 1 to 16, by number.
const char *const kStandardNames[] = {
    "Text", "Bitmap", "Metafile", "SYLK", "DIF", "TIFF", "OEM Text", "DIB",
    "Palette", "Pen Data", "RIFF", "Wave", "Unicode Text", "Enhanced Metafile", "Drop Files", "Locale",
};
constexpr unsigned int kStandardCount = sizeof(kStandardNames) / sizeof(kStandardNames[0]);

constexpr UINT kMovableZeroed = GMEM_MOVEABLE | GMEM_ZEROINIT;  // 0x42

}  // namespace

extern "C" {

long Q_API Q_ClipSet(IDataObject *data) { return OleSetClipboard(data); }

int Q_API Q_ClipGet(IDataObject **data) {
    if (!data) return 0;
    *data = nullptr;
    HRESULT hr = OleGetClipboard(data);
    if (FAILED(hr) || !*data) {
        *data = nullptr;
        return 0;
    }
    return 1;
}

int Q_API Q_MediumFromBytes(STGMEDIUM *medium, const void *bytes, unsigned int count) {
    if (!medium) return -1;
    medium->tymed = TYMED_HGLOBAL;
    medium->pUnkForRelease = nullptr;
    medium->hGlobal = nullptr;
    if (!bytes && count != 0) return -1;
    medium->hGlobal = GlobalAlloc(kMovableZeroed, count);
    void *p = medium->hGlobal ? GlobalLock(medium->hGlobal) : nullptr;
    if (!p) return -1;
    if (count) std::memcpy(p, bytes, count);
    GlobalUnlock(medium->hGlobal);
    return 0;
}

void *Q_API Q_MediumLock(STGMEDIUM *medium) {
    if (!medium || !medium->hGlobal) return nullptr;
    return GlobalLock(medium->hGlobal);
}

void Q_API Q_MediumRelease(STGMEDIUM *medium) {
    if (medium) ReleaseStgMedium(medium);
}

unsigned int Q_API Q_ClipFormatFromName(const char *name) {
    if (!name) return 0;
    for (unsigned int i = 0; i < kStandardCount; ++i) {
        if (std::strcmp(name, kStandardNames[i]) == 0) return i + 1;
    }
    return RegisterClipboardFormatA(name);
}

int Q_API Q_ClipFormatName(unsigned int format, char *buffer, int size) {
    if (!buffer) return 0;
    unsigned int number = format & 0xFFFFu;
    if (number >= 1 && number <= kStandardCount) {
        if (size > 0) std::strncpy(buffer, kStandardNames[number - 1], static_cast<size_t>(size));
        return 1;
    }
    if (size <= 0) return 0;  // no room even for the empty text
    buffer[0] = '\0';
    // Some systems answer 0 for a name longer than the buffer yet leave it cut and terminated there:
    // that is a name produced all the same.
    if (GetClipboardFormatNameA(number, buffer, size) > 0) return 1;
    if (buffer[0] == '\0') return 0;
    buffer[size - 1] = '\0';
    return 1;
}

}  // extern "C"
