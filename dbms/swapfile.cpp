// File-backed swap objects: storage in named files reached through the application's callbacks; the
// library seeks, reads, writes and closes the returned handles itself.
#include "dbms/swapobject.h"

#include <climits>
#include <cstring>

// Implements swap objects whose bytes live in a named file, seen through a window given by start
// and size. Opening, creating and querying files go through the application's callback table,
// while the returned handles are used directly with the Windows _l calls. A read or write opens
// the file on demand and closes it again unless a lock is held, so LockObject keeps one handle
// across calls. The exports build the kinds of object, which differ in open mode and in whether
// the destructor deletes the file. Callbacks must be registered first; without them opens fail and
// files count as missing.
DbmsIOCallbacks dbmsCallbacks;
// Last error recorded by a failed append, shared by all objects. A later success does not clear
// it; only the reset export does.
int32_t AppendErrno;

// ---- Callbacks --------------------------------------------------------------------------------------

int DbmsCallOpen(const char *path, int mode) {
    // A missing callback or null path gives -1, the same value that marks a closed handle, so
    // callers need one test for both.
    return dbmsCallbacks.openProc && path ? dbmsCallbacks.openProc(path, mode) : -1;
}
int DbmsCallCreate(const char *path) {
    return dbmsCallbacks.createProc && path ? dbmsCallbacks.createProc(path, 0) : -1;
}
int DbmsCallExists(const char *path) {
    return dbmsCallbacks.existsProc && path ? dbmsCallbacks.existsProc(path) : 0;
}
int DbmsCallSize(const char *path) {
    return dbmsCallbacks.sizeProc && path ? dbmsCallbacks.sizeProc(path) : -1;
}
// The fallback lets callers choose their own answer for a missing callback: QueryModDate uses 0,
// DBMSQueryFileModDate uses -1.
int DbmsCallModDate(const char *path, int fallback) {
    return dbmsCallbacks.modDateProc && path ? dbmsCallbacks.modDateProc(path) : fallback;
}
void DbmsCallIdle() {
    if (dbmsCallbacks.idleProc) dbmsCallbacks.idleProc();
}

// ---- SwapObjectFile ---------------------------------------------------------------------------------

namespace {

inline HFILE Handle(int32_t f) { return HFILE(f); }

// Extent of a new window over `name`: the file's size, 0 when unknown.
int32_t FileExtent(const char *name) {
    const int n = DbmsCallSize(name);
    return n < 0 ? 0 : n;
}

}  // namespace

SwapObjectFile::~SwapObjectFile() {
    Close();
    StoreFinal(lockCount, kSwapDestroyedMarker);
    StoreFinal(file, int32_t(-1));
}

bool SwapObjectFile::SetName(const char *text) {
    name[0] = '\0';
    if (!text) return false;
    const size_t n = std::strlen(text);
    // The limit leaves room for the terminator. A refused name leaves the stored one empty, not
    // cut short.
    if (n >= sizeof name) return false;
    std::memcpy(name, text, n + 1);
    return true;
}

int SwapObjectFile::LockObject() {
    lockCount = int16_t(lockCount + 1);
    // The first lock opens the file. Later locks only count, as does a first lock that finds the
    // file already open.
    if (lockCount > 1 || file != -1) return 0;
    if (Open() == -1) {
        // A failed open takes the count back, so the caller must not unlock after a -1.
        lockCount = int16_t(lockCount - 1);
        return -1;
    }
    return 0;
}

int SwapObjectFile::UnlockObject() {
    lockCount = int16_t(lockCount - 1);
    if (lockCount > 0) return 0;
    return Close();
}

int SwapObjectFile::ObjectLocked() { return lockCount > 0 ? 1 : 0; }

// Mode 1 opens an existing file for reading; other modes open for update and create the file when
// it is missing. A handle already open in the same mode is reused and moved back to the window's
// start. Returns the handle, or -1.
int SwapObjectFile::OpenInMode(uint16_t mode) {
    if (file != -1 && openMode == mode) {
        position = _llseek(Handle(file), start, 0);
        return file;
    }
    if (file != -1) _lclose(Handle(file));
    // Marked closed before the new open, so a failure leaves file at -1 and openMode at 0
    // together, the pairing IsValid checks.
    file = -1;
    openMode = 0;
    if (mode == 1)
        file = DbmsCallOpen(name, 0);
    else
        file = DbmsCallExists(name) ? DbmsCallOpen(name, 2) : DbmsCallCreate(name);
    if (file != -1) {
        position = _llseek(Handle(file), start, 0);
        openMode = mode;
    }
    return file;
}

// Closing a closed object succeeds, so destructors can call it without a test. The handle is
// forgotten even when _lclose reports an error.
int SwapObjectFile::Close() {
    if (file == -1) {
        openMode = 0;
        return 0;
    }
    const HFILE r = _lclose(Handle(file));
    file = -1;
    openMode = 0;
    return r != 0 ? -1 : 0;
}

void SwapObjectFile::CloseUnlessLocked() {
    if (!ObjectLocked()) Close();
}

bool SwapObjectFile::SeekTo(int32_t offset) {
    position = _llseek(Handle(file), offset, 0);
    // A failed seek returns -1, which must not pass for a seek to offset -1.
    return offset >= 0 && position == offset;
}

// Origin 2 makes the seek relative to the file's end, so position becomes the file's length.
bool SwapObjectFile::SeekToEnd() {
    position = _llseek(Handle(file), 0, 2);
    return position >= 0;
}

bool SwapObjectFile::ReadChunks(void *buf, int len) {
    char *p = static_cast<char *>(buf);
    // The body runs once even for a length of 0, which gives the idle callback its turn.
    do {
        DbmsCallIdle();
        const int chunk = len < kSwapChunkBytes ? len : kSwapChunkBytes;
        // A short read counts as failure, so a range reaching past the end of the file fails even
        // though some bytes were already copied to the buffer.
        if (_lread(Handle(file), p, UINT(chunk)) != UINT(chunk)) return false;
        position += chunk;
        p += chunk;
        len -= chunk;
    } while (len > 0);
    return true;
}

// A zero-byte _lwrite sets the file's length to the current position, so it is issued only when
// the position lies beyond the end; elsewhere it would cut the file. With 100 bytes in the file,
// position 150 extends it to 150 and position 50 changes nothing.
bool SwapObjectFile::ExtendToPosition() {
    const HFILE h = Handle(file);
    const LONG end = _llseek(h, 0, 2);
    // Finding the end moved the file pointer, so it has to go back to position before the write.
    if (end < 0 || _llseek(h, position, 0) != position) return false;
    return position <= end || _lwrite(h, "", 0) == 0;
}

bool SwapObjectFile::WriteChunks(const void *buf, int len) {
    const char *p = static_cast<const char *>(buf);
    do {
        DbmsCallIdle();
        const int chunk = len < kSwapChunkBytes ? len : kSwapChunkBytes;
        // Reached only for a length of 0, because the loop ends once a longer write has used up
        // its bytes.
        if (chunk == 0) {
            if (!ExtendToPosition()) return false;
        } else if (_lwrite(Handle(file), p, UINT(chunk)) != UINT(chunk)) {
            return false;
        }
        position += chunk;
        p += chunk;
        len -= chunk;
    } while (len > 0);
    return true;
}

int SwapObjectFile::FillPtr(int offset, void *buf, int len) {
    // The sum is formed in 64 bits, so a large start plus offset is refused here and cannot wrap
    // before SeekTo gets it. The length is not clipped to size; callers do that, as
    // FilterReaderFunc does.
    if (len < 0 || (len > 0 && !buf) || int64_t(start) + offset > INT_MAX) return -1;
    // An openMode of 0 means closed. A file opened here is closed again by CloseUnlessLocked when
    // no lock is held.
    if (openMode == 0 && Open() == -1) return -1;
    if (file == -1) return -1;
    const bool ok = SeekTo(start + offset) && ReadChunks(buf, len);
    CloseUnlessLocked();
    return ok ? 0 : -1;
}

int SwapObjectFile::StorePtr(int offset, const void *buf, int len) {
    if (!Writable()) return -1;
    const int64_t end = int64_t(offset) + len;
    if (len < 0 || (len > 0 && !buf) || int64_t(start) + end > INT_MAX) return -1;
    if (openMode == 0 && Open() == -1) return -1;
    if (file == -1) return -1;
    const bool ok = SeekTo(start + offset) && WriteChunks(buf, len);
    // The window grows only when the write ends beyond it: with size 100, 20 bytes at offset 90
    // make it 110, and 20 bytes at offset 10 leave it at 100.
    if (ok && end > size) size = int32_t(end);
    CloseUnlessLocked();
    return ok ? 0 : -1;
}

// Writes at the end of the file, wherever the window ends. Failures of the open, the seek or the
// write record the system error in AppendErrno, while refused arguments leave it alone.
int SwapObjectFile::AppendPtr(const void *buf, int len) {
    if (!Writable()) return -1;
    if (len < 0 || (len > 0 && !buf)) return -1;
    DWORD error = 0;
    if (openMode == 0 && Open() == -1) {
        error = GetLastError();
    } else if (file == -1) {
        return -1;
    } else if (!SeekToEnd()) {
        // Read before the close, which may replace the thread's last error.
        error = GetLastError();
        CloseUnlessLocked();
    } else if (int64_t(position) + len > INT_MAX) {
        CloseUnlessLocked();  // the end would not fit a 32-bit offset: nothing written
        return -1;
    } else if (!WriteChunks(buf, len)) {
        error = GetLastError();
        CloseUnlessLocked();
    } else {
        CloseUnlessLocked();
        // A window from offset 0 grows by the bytes appended; a window that starts further in runs to
        // the new end of the file, where the bytes went.
        size = start == 0 ? size + len : position - start;
        // With start 100 and a 500-byte file, appending 20 bytes moves position to 520 and makes
        // size 420, and start + size gives 520 again.
        position = start + size;
        return 0;
    }
    if (error != 0) AppendErrno = int32_t(error);
    return -1;
}

int32_t SwapObjectFile::QueryModDate() { return DbmsCallModDate(name, 0); }

int SwapObjectFile::QueryFileName(char *buf) {
    if (!buf) return -1;
    // Copies the whole name array and not just the string, so buf must have room for all of it.
    std::memcpy(buf, name, sizeof name);
    return 0;
}

int SwapObjectFile::UpdateFileSize() {
    const int n = DbmsCallSize(name);
    if (n < 0) return -1;
    // A 500-byte file gives a window from 100 a size of 400, and a window from 600 a size of 0.
    // When the size cannot be had, the old value stays.
    size = n > start ? n - start : 0;
    return 0;
}

// Valid means that handle and mode agree: both closed or both open.
int SwapObjectFile::IsValid() {
    if (openMode == 0) return file == -1 ? 1 : 0;
    return file != -1 ? 1 : 0;
}

// Opens a read-only window on the same file, measured against the whole file's extent and not this
// window's. The new object shares only the name and opens its own handle.
SwapObject *SwapObjectFile::OverlaySwapObject(int offset, int sz) {
    SwapObjectReadOnlyFile *o = new SwapObjectReadOnlyFile;
    if (!o) return nullptr;
    o->SetName(name);
    o->SetWindow(FileExtent(name), offset, sz);
    return o;
}

// ---- Kinds ------------------------------------------------------------------------------------------

SwapObjectTempFile::~SwapObjectTempFile() {
    // The file must be closed before DeleteFileA, since an open handle can keep Windows from
    // deleting it.
    Close();
    if (name[0]) DeleteFileA(name);
    name[0] = '\0';
}

// An empty name tells the destructor that there is nothing to delete.
void SwapObjectTempFile::KeepFile() { name[0] = '\0'; }
int SwapObjectTempFile::Open() { return OpenInMode(3); }
int SwapObjectReadOnlyFile::Open() { return OpenInMode(1); }
int SwapObjectWriteableFile::Open() { return OpenInMode(3); }

// The file's name has been handed out: the file is the caller's now and must survive the object.
void SwapObjectReadOnlyTempFile::KeepFile() { name[0] = '\0'; }

SwapObjectReadOnlyTempFile::~SwapObjectReadOnlyTempFile() {
    Close();
    if (name[0]) DeleteFileA(name);
    name[0] = '\0';
}

// ---- Exports ----------------------------------------------------------------------------------------

namespace {

// A window of kind T over `name`; null when the name does not fit.
template <typename T>
SwapObject *NewWindow(const char *name, int32_t extent, int offset, int size) {
    // Checked before the object is created, so a refused name leaves nothing to free.
    if (!name || std::strlen(name) >= DBMS_NAME_SIZE) return nullptr;
    T *o = new T;
    if (!o) return nullptr;
    o->SetName(name);
    o->SetWindow(extent, offset, size);
    return o;
}

}  // namespace

extern "C" {

SwapObject *Q_API DBMSNewObject(void) {
    SwapObjectTempFile *o = new SwapObjectTempFile;
    if (!o) return nullptr;
    char dir[1024] = {};
    char path[MAX_PATH + 1] = {};
    GetTempPathA(1023, dir);
    // With a unique number of 0, GetTempFileNameA picks a free name and creates the file at once.
    if (GetTempFileNameA(dir, "OVW", 0, path) != 0 && !o->SetName(path))
        DeleteFileA(path);  // a name that does not fit would leave the file behind
    return o;
}

// The object is of the temp kind, so the named file is deleted with it unless KeepFile was called,
// even if it existed before. The file itself is opened or created on first use.
SwapObject *Q_API DBMSNewNamedObject(const char *name) {
    if (!name || std::strlen(name) >= DBMS_NAME_SIZE) return nullptr;
    SwapObjectTempFile *o = new SwapObjectTempFile;
    if (!o) return nullptr;
    o->SetName(name);
    return o;
}

SwapObject *Q_API DBMSNewObjectOnFile(const char *name) {
    return DBMSOverlaySwapObjectOnWriteableFile(name, 0, 0);
}

SwapObject *Q_API DBMSOverlaySwapObjectOnFile(const char *name, int offset, int size) {
    // Also turns away a null name, for which DbmsCallExists returns 0.
    if (!DbmsCallExists(name)) return nullptr;
    return NewWindow<SwapObjectReadOnlyFile>(name, FileExtent(name), offset, size);
}

// Read-only like the plain overlay, but the object owns the file and deletes it when destroyed.
SwapObject *Q_API DBMSOverlaySwapObjectOnTempFile(const char *name, int offset, int size) {
    if (!DbmsCallExists(name)) return nullptr;
    return NewWindow<SwapObjectReadOnlyTempFile>(name, FileExtent(name), offset, size);
}

SwapObject *Q_API DBMSOverlaySwapObjectOnWriteableFile(const char *name, int offset, int size) {
    if (!name) return nullptr;
    // A missing file is allowed and starts with extent 0; the first open creates it.
    const int32_t extent = DbmsCallExists(name) ? FileExtent(name) : 0;
    return NewWindow<SwapObjectWriteableFile>(name, extent, offset, size);
}

int Q_API DBMSQueryModDate(SwapObject *obj) { return obj ? obj->QueryModDate() : -1; }
int Q_API DBMSQueryFileName(SwapObject *obj, char *buf) { return obj ? obj->QueryFileName(buf) : -1; }
int Q_API DBMSUpdateFileSize(SwapObject *obj) { return obj ? obj->UpdateFileSize() : -1; }

// Trades the object for its file. The name must be copied before KeepFile clears it, and KeepFile
// must come before the delete so that the destructor spares the file. On success obj is gone; on
// -1 the caller still owns it.
int Q_API DBMSSopToTempFile(SwapObject *obj, char *buf) {
    if (!obj || obj->QueryFileName(buf) == -1) return -1;
    obj->KeepFile();
    delete obj;
    return 0;
}

int Q_API DBMSQueryFileExist(const char *name) { return DbmsCallExists(name); }
int Q_API DBMSQueryFileSize(const char *name) { return DbmsCallSize(name); }
int Q_API DBMSQueryFileModDate(const char *name) { return DbmsCallModDate(name, -1); }

// Copies the table, so the caller's may go away afterwards. Null clears every callback.
void Q_API DBMSRegisterIOCallbacks(const DbmsIOCallbacks *table) {
    if (table)
        dbmsCallbacks = *table;
    else
        std::memset(&dbmsCallbacks, 0, sizeof dbmsCallbacks);
}

int Q_API SwapObjectWriteableFileCAppendPtrGetErrno(void) { return AppendErrno; }
void Q_API SwapObjectWriteableFileCAppendPtrResetErrno(void) { AppendErrno = 0; }

}  // extern "C"
