// Swap objects: byte stores in global memory or in files, behind the flat DBMS... exports.
// The class hierarchy is shared by the library's own code (filter sessions included); callers outside the
// library see SwapObject as an opaque type (orvane/dbms.h).
#ifndef OV_DBMS_SWAPOBJECT_H
#define OV_DBMS_SWAPOBJECT_H

#include "orvane/dbms.h"
#include "dbms/pool.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>

// Set in lockCount when an object is destroyed, before its record is released.
constexpr int16_t kSwapDestroyedMarker = 0x7777;

// Stores into a record whose life is ending; kept even though nothing of the object reads them again.
template <typename T>
inline void StoreFinal(T &field, T value) {
    *static_cast<volatile T *>(&field) = value;
}
// Largest transfer of one _lread or _lwrite call.
constexpr int kSwapChunkBytes = 28672;
// Buffer of the object-to-object copy loop.
constexpr int kSwapCopyBytes = 2048;
// Largest request a memory-backed object is made for, and the free physical memory it needs.
constexpr int kSwapFastMaxBytes = 512000;
constexpr unsigned long kSwapFastMinAvailPhys = 2048000;

// Base of every kind. Records come from the pooled allocator, zero-filled.
struct SwapObject {
    int32_t size = 0;      // bytes in the window
    int32_t start = 0;     // storage offset of the window's first byte
    int32_t position = 0;  // current absolute storage offset

    SwapObject() = default;
    SwapObject(const SwapObject &) = delete;
    SwapObject &operator=(const SwapObject &) = delete;

    virtual ~SwapObject();
    virtual int LockObject() = 0;
    virtual int UnlockObject() = 0;
    virtual int ObjectLocked() = 0;
    virtual int StorePtr(int offset, const void *buf, int len) = 0;
    virtual int AppendPtr(const void *buf, int len) = 0;
    virtual int FillPtr(int offset, void *buf, int len) = 0;
    virtual int32_t QueryModDate() = 0;
    virtual int QueryFileName(char *buf) = 0;
    virtual void KeepFile();
    virtual int UpdateFileSize() = 0;
    virtual int IsValid() = 0;
    virtual SwapObject *OverlaySwapObject(int offset, int size) = 0;

    // Records are pool blocks; a failed allocation ends the process, so `new` never yields null in
    // practice (and a null result skips construction).
    static void *operator new(std::size_t bytes) noexcept;
    static void operator delete(void *p) noexcept;

    // The window rule: start = offset clamped to [0, extent], position = start, size = the requested size
    // when it is positive and fits, else the rest of the storage.
    void SetWindow(int32_t extent, int offset, int requested);
};

// Storage in a global memory block; locking only counts, each data operation locks the block itself.
struct SwapObjectMemory : SwapObject {
    HGLOBAL handle = nullptr;
    int32_t capacity = 0;   // GlobalSize when made or last grown
    int16_t lockCount = 0;

    ~SwapObjectMemory() override;
    int LockObject() override;
    int UnlockObject() override;
    int ObjectLocked() override;
    int FillPtr(int offset, void *buf, int len) override;
    int32_t QueryModDate() override;
    int QueryFileName(char *buf) override;
    void KeepFile() override;
    int UpdateFileSize() override;
    int IsValid() override;
    SwapObject *OverlaySwapObject(int offset, int size) override;
};

// Read-only window on a block the caller owns.
struct SwapObjectOnHandle : SwapObjectMemory {
    SwapObjectOnHandle(HGLOBAL h, int offset, int size);
    ~SwapObjectOnHandle() override;
    int StorePtr(int offset, const void *buf, int len) override;
    int AppendPtr(const void *buf, int len) override;
};

// Writable object on a block it allocates, grows and frees.
struct SwapObjectFast : SwapObjectMemory {
    explicit SwapObjectFast(int bytes);
    ~SwapObjectFast() override;
    int StorePtr(int offset, const void *buf, int len) override;
    int AppendPtr(const void *buf, int len) override;
    // Makes room for `end` bytes; 0, or -1 with the object unchanged.
    int Grow(int64_t end);
};

// Storage in a named file, reached through the registered callbacks; open only while locked or during
// one operation.
struct SwapObjectFile : SwapObject {
    int32_t file = -1;             // open handle, -1 while closed
    char name[DBMS_NAME_SIZE] = {};  // storage file; empty: nothing to delete
    int16_t lockCount = 0;
    uint16_t openMode = 0;         // 0 closed, 1 read-only, 3 read/write

    ~SwapObjectFile() override;
    int LockObject() override;
    int UnlockObject() override;
    int ObjectLocked() override;
    int StorePtr(int offset, const void *buf, int len) override;
    int AppendPtr(const void *buf, int len) override;
    int FillPtr(int offset, void *buf, int len) override;
    int32_t QueryModDate() override;
    int QueryFileName(char *buf) override;
    int UpdateFileSize() override;
    int IsValid() override;
    SwapObject *OverlaySwapObject(int offset, int size) override;
    virtual int Open() = 0;

    // Copies `text` into `name`; false (name left empty) when it does not fit.
    bool SetName(const char *text);
    // Opens in mode 1 or 3; the handle or -1.
    int OpenInMode(uint16_t mode);
    // Closes the file; 0, or -1 when _lclose failed (the object is closed either way).
    int Close();
    void CloseUnlessLocked();
    // Seeks from the beginning; true when the file landed on `offset`.
    bool SeekTo(int32_t offset);
    // Seeks to the end of the file; true when the offset is not negative.
    bool SeekToEnd();
    // Chunked transfers of at most kSwapChunkBytes with the idle callback before each chunk.
    bool ReadChunks(void *buf, int len);
    bool WriteChunks(const void *buf, int len);
    // A zero-length _lwrite sets the end of the file at the current offset: it is issued only to extend
    // the file to `position` when that lies past the end, never to cut the file short.
    bool ExtendToPosition();
    virtual bool Writable() const = 0;
};

// Writable temporary or named file, deleted when freed unless kept.
struct SwapObjectTempFile : SwapObjectFile {
    SwapObjectTempFile() = default;
    ~SwapObjectTempFile() override;
    void KeepFile() override;
    int Open() override;
    bool Writable() const override { return true; }
};

// Read-only window on an existing file, kept.
struct SwapObjectReadOnlyFile : SwapObjectFile {
    SwapObjectReadOnlyFile() = default;
    int Open() override;
    bool Writable() const override { return false; }
};

// Read-only window on an existing file, deleted when freed unless handed over (DBMSSopToTempFile).
struct SwapObjectReadOnlyTempFile : SwapObjectReadOnlyFile {
    ~SwapObjectReadOnlyTempFile() override;
    void KeepFile() override;
};

// Writable window on a named file, kept.
struct SwapObjectWriteableFile : SwapObjectFile {
    SwapObjectWriteableFile() = default;
    int Open() override;
    bool Writable() const override { return true; }
};

// The registered callback table (empty until DBMSRegisterIOCallbacks) and the last append error.
extern DbmsIOCallbacks dbmsCallbacks;
extern int32_t AppendErrno;

// Callback calls that fail safely while the table is empty.
int DbmsCallOpen(const char *path, int mode);
int DbmsCallCreate(const char *path);
int DbmsCallExists(const char *path);
int DbmsCallSize(const char *path);  // -1 when unknown
int DbmsCallModDate(const char *path, int fallback);
void DbmsCallIdle();

#if Q_ABI_CHECKS
static_assert(sizeof(SwapObject) == 16, "vtable pointer, size, start, position");
static_assert(sizeof(SwapObjectMemory) == 28, "base, handle, capacity, lockCount");
static_assert(sizeof(SwapObjectFile) == 280, "base, file, name[256], lockCount, openMode");
#endif

#endif
