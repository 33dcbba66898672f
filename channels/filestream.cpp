// The file stream: IStream methods over _lread, _lwrite, _llseek and GetFileSize of one file handle.
#include "channels/filestream.h"

#include "orvane/enc.h"

#include <cstring>

namespace {

constexpr int kNameSize = 260;
constexpr ULONG kCopyRound = 1024;

}  // namespace

// A null handle means nothing was opened, as after a failed Open, so there is nothing to close.
FileStream::~FileStream() {
    if (handle_) CloseHandle(handle_);
}

int FileStream::Open(const char *pathText, int mode, bool empty) {
    // An object takes one file in its lifetime: a second Open is refused while a handle is held,
    // so the first handle is not overwritten and lost.
    if (handle_ || !pathText || mode < ReadOnly || mode > ReadWrite) return 0;
    // 259 characters pass and 260 are refused; the length is measured before the conversion.
    if (std::strlen(pathText) >= kNameSize) return 0;
    char name[kNameSize];
    Q_EncToPlatform(name, pathText, -1);

    DWORD access = GENERIC_READ, creation = OPEN_EXISTING;
    if (mode != ReadOnly) {
        access = mode == WriteOnly ? GENERIC_WRITE : GENERIC_READ | GENERIC_WRITE;
        // OPEN_ALWAYS creates a missing file but keeps the content of an existing one. `empty` has
        // no effect with ReadOnly, which also needs the file to exist.
        creation = empty ? CREATE_ALWAYS : OPEN_ALWAYS;
    }
    // Keeps Windows from showing its critical-error box, for example for a drive without a disk.
    // The mode belongs to the whole process, so it is put back before either return below.
    UINT errorMode = SetErrorMode(SEM_FAILCRITICALERRORS);
    HANDLE h = CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, creation,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        // Second try through the older call. The Mode values 0, 1 and 2 equal OF_READ, OF_WRITE
        // and OF_READWRITE, so `mode` passes unchanged; renumbering the enum would break this.
        HFILE f = _lopen(name, mode);
        h = f == HFILE_ERROR ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(static_cast<INT_PTR>(f));
        // _lopen does not truncate. The position is still 0 just after opening, so setting the end
        // there empties the file.
        if (h != INVALID_HANDLE_VALUE && empty && mode != ReadOnly) SetEndOfFile(h);
    }
    SetErrorMode(errorMode);
    if (h == INVALID_HANDLE_VALUE) return 0;
    handle_ = h;
    return 1;
}

HRESULT STDMETHODCALLTYPE FileStream::QueryInterface(REFIID iid, void **out) {
    return ComObject::QueryInterface(iid, out);
}

ULONG STDMETHODCALLTYPE FileStream::AddRef() { return ComObject::AddRef(); }

ULONG STDMETHODCALLTYPE FileStream::Release() { return ComObject::Release(); }

HRESULT STDMETHODCALLTYPE FileStream::Read(void *buffer, ULONG count, ULONG *read) {
    UINT n = _lread(file(), buffer, count);
    // A failed read comes back as HFILE_ERROR and is reported as 0 bytes with S_OK, so callers
    // must look at the count, as CopyTo does.
    if (read) *read = n == static_cast<UINT>(HFILE_ERROR) ? 0 : n;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FileStream::Write(const void *buffer, ULONG count, ULONG *written) {
    // _lwrite of 0 bytes would cut the file at its position.
    UINT n = count == 0 ? 0 : _lwrite(file(), static_cast<LPCCH>(buffer), count);
    if (written) *written = n == static_cast<UINT>(HFILE_ERROR) ? 0 : n;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FileStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *position) {
    // The low half carries the sign of short moves: -1 has LowPart 0xFFFFFFFF, which casts back to
    // -1. STREAM_SEEK_SET, CUR and END have the same values as the FILE_ origins.
    LONG p = _llseek(file(), static_cast<LONG>(move.LowPart), static_cast<int>(origin));
    if (p == HFILE_ERROR) {
        LONG here = handle_ ? _llseek(file(), 0, FILE_CURRENT) : HFILE_ERROR;
        if (position && here != HFILE_ERROR) position->QuadPart = static_cast<DWORD>(here);
        return E_FAIL;
    }
    // The DWORD cast stops sign extension: position 0x80000000 is a negative LONG but is stored as
    // 2147483648.
    if (position) position->QuadPart = static_cast<DWORD>(p);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FileStream::SetSize(ULARGE_INTEGER) { return E_NOTIMPL; }

// Copies through a stack buffer in rounds of at most 1024 bytes. A count of 2500 takes rounds of
// 1024, 1024 and 452, with `remaining` going 2500, 1476, 452, 0.
HRESULT STDMETHODCALLTYPE FileStream::CopyTo(IStream *destination, ULARGE_INTEGER count, ULARGE_INTEGER *read,
                                             ULARGE_INTEGER *written) {
    BYTE buffer[kCopyRound];
    ULONG remaining = count.LowPart, totalRead = 0, totalWritten = 0;
    HRESULT result = S_OK;
    while (remaining > 0) {
        ULONG got = 0;
        Read(buffer, remaining < kCopyRound ? remaining : kCopyRound, &got);
        // End of file and a failed read both arrive as 0 bytes. The copy then stops with S_OK, and
        // the caller learns of the shortfall from `read`.
        if (got == 0) break;
        ULONG put = 0;
        // The destination may accept part of a round, so the rest is offered again from buffer +
        // put. `n` restarts at 0 each time, so a Write that stores no count ends the loop instead
        // of repeating.
        while (put < got) {
            ULONG n = 0;
            destination->Write(buffer + put, got - put, &n);
            if (n == 0) break;
            put += n;
        }
        totalRead += got;
        totalWritten += put;
        remaining -= got;
        // The totals are already updated here, so after a short write `read` exceeds `written` by
        // the bytes taken from the file but not delivered.
        if (put < got) {
            result = E_FAIL;
            break;
        }
    }
    if (read) read->QuadPart = totalRead;
    if (written) written->QuadPart = totalWritten;
    return result;
}

HRESULT STDMETHODCALLTYPE FileStream::Commit(DWORD) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE FileStream::Revert() { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE FileStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE FileStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE FileStream::Stat(STATSTG *stat, DWORD) {
    if (!stat) return STG_E_INVALIDPOINTER;
    DWORD size = handle_ ? GetFileSize(handle_, nullptr) : INVALID_FILE_SIZE;
    // No name is supplied, so the caller has no string to free.
    stat->pwcsName = nullptr;
    stat->type = STGTY_STREAM;
    stat->cbSize.QuadPart = size == INVALID_FILE_SIZE ? 0 : size;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE FileStream::Clone(IStream **) { return E_NOTIMPL; }

void FileStream::InternalQueryInterface(REFIID iid, void **out) {
    // The cast selects the IStream base, whose address differs from the ComObject base.
    // IID_IUnknown goes on to ComObject, so identity queries on either part give the same pointer.
    if (IsEqualIID(iid, IID_IStream)) {
        AddRef();
        *out = static_cast<IStream *>(this);
        return;
    }
    ComObject::InternalQueryInterface(iid, out);
}

bool FileStream::CanDestroy() { return true; }
