// The object store against the platform: pooled records, file-backed transfers, memory-backed appends.
#include "bench.h"
#include "orvane/dbms.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Gives -1 for a path whose attributes cannot be read, otherwise the low 32 bits of the size,
// enough for the small files written here.
int WINAPI SizeProc(const char *path) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    return GetFileAttributesExA(path, GetFileExInfoStandard, &d) ? int(d.nFileSizeLow) : -1;
}
// A directory counts as existing too, since only the attribute lookup has to succeed.
int WINAPI ExistsProc(const char *path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }
int WINAPI DateProc(const char *) { return 0; }
int WINAPI IdleProc() { return 0; }

// Alloc+free of `size` bytes through 64 slots, so that blocks are recycled as a record store does.
template <typename Alloc, typename Free>
struct AllocFree {
    unsigned int size;
    Alloc alloc;
    Free release;
    // Slots start null and keep their blocks from one call of the object to the next, so a slot is
    // released only once it has been filled.
    std::vector<void *> slots = std::vector<void *>(64, nullptr);
    void operator()(long it) {
        for (long i = 0; i < it; ++i) {
            // A reference, not a copy: release gets the slot itself and can clear it. Iteration 64
            // comes back to slot 0 and frees the block taken at iteration 0.
            void *&s = slots[size_t(i & 63)];
            if (s) release(s);
            s = alloc(size);
        }
    }
    // To be called once, after measuring: the blocks still in the slots have no other owner.
    void drain() {
        for (void *&s : slots)
            if (s) release(s);
    }
};
// Deduces both callable types, because the lambdas passed in have types that cannot be written
// out.
template <typename Alloc, typename Free>
AllocFree<Alloc, Free> allocFree(unsigned int size, Alloc alloc, Free release) {
    return {size, alloc, release};
}

}  // namespace

int main() {
    PoolInit();

    bench::header("Records: PoolAlloc+PoolFree vs malloc+free and HeapAlloc+HeapFree");
    HANDLE heap = GetProcessHeap();
    for (unsigned int size : {16u, 32u, 1000u}) {
        const long n = 10000;
        const double goal = size <= 32 ? 0.5 : 0;
        auto ours = allocFree(size, [](unsigned int s) { return PoolAlloc(1, s, POOL_RAISE_ON_FAILURE); },
                              [](void *&p) { PoolFree(&p); });
        // calloc here and HEAP_ZERO_MEMORY below both hand out zeroed blocks, so the two
        // references do like work.
        auto crt = allocFree(size, [](unsigned int s) { return std::calloc(1, s); },
                             [](void *&p) { std::free(p); p = nullptr; });
        auto win = allocFree(size, [heap](unsigned int s) { return HeapAlloc(heap, HEAP_ZERO_MEMORY, s); },
                             [heap](void *&p) { HeapFree(heap, 0, p); p = nullptr; });
        char name[64];
        std::snprintf(name, sizeof name, "%u bytes vs calloc+free", size);
        // The wrappers refer to the objects, so the repetitions share one set of slots and drain
        // finds what is left. A copied object would carry slots of its own.
        bench::compare(name, goal, n, [&](long it) { ours(it); }, [&](long it) { crt(it); });
        std::snprintf(name, sizeof name, "%u bytes vs HeapAlloc+HeapFree", size);
        bench::compare(name, goal, n, [&](long it) { ours(it); }, [&](long it) { win(it); });
        ours.drain();
        crt.drain();
        win.drain();
    }

    // 8 MB in 4 KB pieces, appended then read back, through a file-backed object and directly.
    DbmsIOCallbacks table = {_lopen, _lcreat, DateProc, SizeProc, ExistsProc, IdleProc};
    // Registered before the first file-backed object is made. The table is a local of main and so
    // outlives the objects below.
    DBMSRegisterIOCallbacks(&table);
    char dir[MAX_PATH], path[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    // With 0 as the number, the platform picks an unused name and creates an empty file under it.
    GetTempFileNameA(dir, "OVB", 0, path);
    const int piece = 4096;
    std::vector<char> buf(piece, 'x');

    // Each repetition writes `it` pieces to a new file and reads them back: ns per piece written and read.
    bench::header("4 KB pieces appended then read back: DBMSAppendPtr+DBMSFillPtr vs WriteFile+ReadFile");
    // At 4096 bytes a piece, the 64 iterations of the locked round move 256 KB each way, the 4 of
    // the unlocked round 16 KB.
    for (int locked = 1; locked >= 0; --locked) {
        auto ours = [&](long it) {
            // Starting without the file puts the first append at offset 0, so that piece i is read
            // back from i * 4096.
            DeleteFileA(path);
            SwapObject *o = DBMSOverlaySwapObjectOnWriteableFile(path, 0, 0);
            if (locked) DBMSLockObject(o);
            for (long i = 0; i < it; ++i) DBMSAppendPtr(o, buf.data(), piece);
            for (long i = 0; i < it; ++i) DBMSFillPtr(o, int(i) * piece, buf.data(), piece);
            if (locked) DBMSUnlockObject(o);
            bench::keep(DBMSQuerySize(o));
            DBMSFreeObject(o);
        };
        auto ref = [&](long it) {
            DeleteFileA(path);
            HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            DWORD moved;
            for (long i = 0; i < it; ++i) WriteFile(h, buf.data(), piece, &moved, nullptr);
            // The writes leave the file pointer at the end, where ReadFile would bring nothing.
            SetFilePointer(h, 0, nullptr, FILE_BEGIN);
            for (long i = 0; i < it; ++i) ReadFile(h, buf.data(), piece, &moved, nullptr);
            bench::keep(GetFileSize(h, nullptr));
            CloseHandle(h);
        };
        if (locked)
            bench::compare("locked object (file kept open)", 1.25, 64, ours, ref);
        else
            bench::compare("unlocked object (open per call)", 0, 4, ours, ref);
    }
    // Each repetition deletes the file before it starts, not after, so the last one leaves its
    // file behind.
    DeleteFileA(path);

    bench::header("Memory-backed appends, ns per 1 MB: DBMSAppendPtr vs a doubling buffer");
    for (int size : {16, 256, 4096}) {
        // The three sizes divide 1 MB evenly, into 65536, 4096 and 256 appends, so each repetition
        // moves exactly 1 MB.
        const int total = 1 << 20;
        std::vector<char> data(size_t(size), 'y');
        char name[64];
        std::snprintf(name, sizeof name, "%d-byte appends", size);
        bench::compare(name, 0, 1,
            [&](long it) {
                for (long r = 0; r < it; ++r) {
                    // A new object each time, as the reference starts from a fresh malloc, so that
                    // growth falls inside the measured time.
                    SwapObject *o = DBMSNewFastObject(4096);
                    for (int n = 0; n < total; n += size) DBMSAppendPtr(o, data.data(), size);
                    bench::keep(DBMSQuerySize(o));
                    DBMSFreeObject(o);
                }
            },
            [&](long it) {
                for (long r = 0; r < it; ++r) {
                    size_t cap = 4096, used = 0;
                    char *b = static_cast<char *>(std::malloc(cap));
                    for (int n = 0; n < total; n += size) {
                        // With 16-byte appends the first 256 fill the 4096 bytes; the next one
                        // needs 4112, so the capacity becomes 8224.
                        if (used + size_t(size) > cap) {
                            cap = (used + size_t(size)) * 2;
                            b = static_cast<char *>(std::realloc(b, cap));
                        }
                        std::memcpy(b + used, data.data(), size_t(size));
                        used += size_t(size);
                    }
                    // Reading the last byte makes the result depend on the copied data as well as
                    // on the length.
                    bench::keep(used + size_t(b[used - 1]));
                    std::free(b);
                }
            });
    }
    return 0;
}
