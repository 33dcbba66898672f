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

int WINAPI SizeProc(const char *path) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    return GetFileAttributesExA(path, GetFileExInfoStandard, &d) ? int(d.nFileSizeLow) : -1;
}
int WINAPI ExistsProc(const char *path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }
int WINAPI DateProc(const char *) { return 0; }
int WINAPI IdleProc() { return 0; }

// Alloc+free of `size` bytes through 64 slots, so that blocks are recycled as a record store does.
template <typename Alloc, typename Free>
double AllocFree(unsigned int size, long n, Alloc alloc, Free release) {
    std::vector<void *> slots(64, nullptr);
    double t = bench::measure([&](long it) {
        for (long i = 0; i < it; ++i) {
            void *&s = slots[size_t(i & 63)];
            if (s) release(s);
            s = alloc(size);
        }
    }, n);
    for (void *&s : slots)
        if (s) release(s);
    return t;
}

}  // namespace

int main() {
    PoolInit();

    bench::header("Records: PoolAlloc+PoolFree vs malloc+free and HeapAlloc+HeapFree");
    HANDLE heap = GetProcessHeap();
    for (unsigned int size : {16u, 32u, 1000u}) {
        const long n = 300000;
        double ours = AllocFree(size, n, [](unsigned int s) { return PoolAlloc(1, s, POOL_RAISE_ON_FAILURE); },
                                [](void *&p) { PoolFree(&p); });
        double crt = AllocFree(size, n, [](unsigned int s) { return std::calloc(1, s); },
                               [](void *&p) { std::free(p); p = nullptr; });
        double win = AllocFree(size, n, [heap](unsigned int s) { return HeapAlloc(heap, HEAP_ZERO_MEMORY, s); },
                               [heap](void *&p) { HeapFree(heap, 0, p); p = nullptr; });
        char name[64];
        std::snprintf(name, sizeof name, "%u bytes vs calloc+free", size);
        bench::row(name, ours, crt);
        std::snprintf(name, sizeof name, "%u bytes vs HeapAlloc+HeapFree", size);
        bench::row(name, ours, win);
    }

    // 8 MB in 4 KB pieces, appended then read back, through a file-backed object and directly.
    DbmsIOCallbacks table = {_lopen, _lcreat, DateProc, SizeProc, ExistsProc, IdleProc};
    DBMSRegisterIOCallbacks(&table);
    char dir[MAX_PATH], path[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    GetTempFileNameA(dir, "OVB", 0, path);
    const int piece = 4096, pieces = 2048;
    std::vector<char> buf(piece, 'x');

    bench::header("8 MB in 4 KB pieces, ns per whole run: DBMSAppendPtr then DBMSFillPtr vs WriteFile then ReadFile");
    for (int locked = 1; locked >= 0; --locked) {
        double ours = bench::measure([&](long it) {
            for (long r = 0; r < it; ++r) {
                DeleteFileA(path);
                SwapObject *o = DBMSOverlaySwapObjectOnWriteableFile(path, 0, 0);
                if (locked) DBMSLockObject(o);
                for (int i = 0; i < pieces; ++i) DBMSAppendPtr(o, buf.data(), piece);
                for (int i = 0; i < pieces; ++i) DBMSFillPtr(o, i * piece, buf.data(), piece);
                if (locked) DBMSUnlockObject(o);
                bench::keep(DBMSQuerySize(o));
                DBMSFreeObject(o);
            }
        }, 1, 3);
        double ref = bench::measure([&](long it) {
            for (long r = 0; r < it; ++r) {
                DeleteFileA(path);
                HANDLE h = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
                DWORD moved;
                for (int i = 0; i < pieces; ++i) WriteFile(h, buf.data(), piece, &moved, nullptr);
                SetFilePointer(h, 0, nullptr, FILE_BEGIN);
                for (int i = 0; i < pieces; ++i) ReadFile(h, buf.data(), piece, &moved, nullptr);
                bench::keep(GetFileSize(h, nullptr));
                CloseHandle(h);
            }
        }, 1, 3);
        bench::row(locked ? "locked object (file kept open)" : "unlocked object (open per call)", ours, ref);
    }
    DeleteFileA(path);

    bench::header("Memory-backed appends, ns per 4 MB: DBMSAppendPtr vs a doubling buffer");
    for (int size : {16, 256, 4096}) {
        const int total = 4 << 20;
        std::vector<char> data(size_t(size), 'y');
        double ours = bench::measure([&](long it) {
            for (long r = 0; r < it; ++r) {
                SwapObject *o = DBMSNewFastObject(4096);
                for (int n = 0; n < total; n += size) DBMSAppendPtr(o, data.data(), size);
                bench::keep(DBMSQuerySize(o));
                DBMSFreeObject(o);
            }
        }, 2, 5);
        double ref = bench::measure([&](long it) {
            for (long r = 0; r < it; ++r) {
                size_t cap = 4096, used = 0;
                char *b = static_cast<char *>(std::malloc(cap));
                for (int n = 0; n < total; n += size) {
                    if (used + size_t(size) > cap) {
                        cap = (used + size_t(size)) * 2;
                        b = static_cast<char *>(std::realloc(b, cap));
                    }
                    std::memcpy(b + used, data.data(), size_t(size));
                    used += size_t(size);
                }
                bench::keep(used + size_t(b[used - 1]));
                std::free(b);
            }
        }, 2, 5);
        char name[64];
        std::snprintf(name, sizeof name, "%d-byte appends", size);
        bench::row(name, ours, ref);
    }
    return 0;
}
