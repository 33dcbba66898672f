// The file stream: the IStream over one platform file that every channel reads and writes through.
#ifndef OV_CHANNELS_FILESTREAM_H
#define OV_CHANNELS_FILESTREAM_H

#include "orvane/com.h"

#include <objidl.h>

// Opened files only (the handle is closed with the object). Read, Write, Seek, CopyTo and Stat work on
// the low 32 bits of positions and counts; the other IStream methods answer E_NOTIMPL. A failed Seek
// stores the file's position, which it leaves unchanged, so a caller that ignores E_FAIL still sees where
// the file is. A Write of 0 bytes writes nothing and leaves the file's length alone.
class FileStream final : public ComObject, public IStream {
public:
    enum Mode { ReadOnly = 0, WriteOnly = 1, ReadWrite = 2 };

    FileStream() = default;
    ~FileStream() override;

    // Opens the file named by a runtime path text (converted with Q_EncToPlatform; 259 characters at
    // most), emptied when `empty` is set with a writing mode: 1, or 0 with no handle.
    int Open(const char *pathText, int mode, bool empty);

    // The IStream part's IUnknown: the object's own.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE Read(void *buffer, ULONG count, ULONG *read) override;
    HRESULT STDMETHODCALLTYPE Write(const void *buffer, ULONG count, ULONG *written) override;
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *position) override;
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) override;
    HRESULT STDMETHODCALLTYPE CopyTo(IStream *destination, ULARGE_INTEGER count, ULARGE_INTEGER *read,
                                     ULARGE_INTEGER *written) override;
    HRESULT STDMETHODCALLTYPE Commit(DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Revert() override;
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD type) override;
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD type) override;
    HRESULT STDMETHODCALLTYPE Stat(STATSTG *stat, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Clone(IStream **clone) override;

    // IID_IStream gives the IStream part, IID_IUnknown the object, each with a reference added.
    void InternalQueryInterface(REFIID iid, void **out) override;
    bool CanDestroy() override;

private:
    HFILE file() const { return static_cast<HFILE>(reinterpret_cast<INT_PTR>(handle_)); }

    HANDLE handle_ = nullptr;
};

#endif
