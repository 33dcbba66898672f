/*
 * Supplies a callback table backed by real files, which counts its calls and can misbehave on
 * demand. Install clears the shared counters and the fault, then registers the table; from then on
 * a test sets the fault, runs library operations and reads the counters. Open and Create pass
 * their results through Hand, which remembers the last good handle so that Idle can log its file
 * offset and tests can ask whether it was closed. The remaining helpers prepare and inspect files
 * directly, without touching the counters.
 */
#include "file_callbacks.h"

#include <cstdio>

namespace dbmstest {

Calls calls;
Fault fault = Fault::None;

namespace {

HANDLE foreignEvent;

int Hand(HFILE h) {
    // A failed open leaves the previous handle recorded.
    if (h != HFILE_ERROR) calls.lastHandle = h;
    return h;
}

int Q_WINAPI Open(const char *path, int mode) {
    ++calls.opens;
    calls.openModes.push_back(mode);
    switch (fault) {
    // The error code is set as well because the library reports it: a failed append makes this
    // value readable through its errno query.
    case Fault::FailOpen: SetLastError(ERROR_ACCESS_DENIED); return -1;
    case Fault::ReadOnlyHandle: return Hand(_lopen(path, OF_READ));
    case Fault::ForeignHandle:
        // The event is made once and kept. Each open hands out a fresh duplicate, so the library
        // can close its handle without invalidating the next one.
        if (!foreignEvent) foreignEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        HANDLE dup;
        DuplicateHandle(GetCurrentProcess(), foreignEvent, GetCurrentProcess(), &dup, 0, FALSE,
                        DUPLICATE_SAME_ACCESS);
        return Hand(HFILE(reinterpret_cast<INT_PTR>(dup)));
    case Fault::None: break;
    }
    return Hand(_lopen(path, mode));
}

int Q_WINAPI Create(const char *path, int attribute) {
    ++calls.creates;
    // Create obeys only this fault; the two handle faults affect opens alone.
    if (fault == Fault::FailOpen) {
        SetLastError(ERROR_ACCESS_DENIED);
        return -1;
    }
    return Hand(_lcreat(path, attribute));
}

int Q_WINAPI ModDate(const char *path) {
    ++calls.modDates;
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &d)) return -1;
    // Folds the 64-bit write time into an int, so results are fit for equality tests but not for
    // ordering.
    return int(d.ftLastWriteTime.dwLowDateTime ^ d.ftLastWriteTime.dwHighDateTime);
}

int Q_WINAPI Size(const char *path) {
    ++calls.sizes;
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &d)) return -1;
    return int(d.nFileSizeLow);
}

int Q_WINAPI ExistsProc(const char *path) {
    ++calls.exists;
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES ? 1 : 0;
}

int Q_WINAPI Idle() {
    ++calls.idles;
    // Moving by 0 from the current position reads the offset without changing it. With no open
    // handle the entry is -1.
    calls.idlePositions.push_back(
        HandleOpen(calls.lastHandle) ? long(SetFilePointer(HANDLE(INT_PTR(calls.lastHandle)), 0, nullptr, FILE_CURRENT)) : -1);
    return 1;
}

}  // namespace

// The entries are matched to the fields by position, so their order must follow the struct.
DbmsIOCallbacks Table() { return DbmsIOCallbacks{Open, Create, ModDate, Size, ExistsProc, Idle}; }

void Install() {
    calls = Calls();
    fault = Fault::None;
    DbmsIOCallbacks t = Table();
    DBMSRegisterIOCallbacks(&t);
}

bool HandleOpen(int h) {
    DWORD flags;
    // Handle numbers can be reused, so the answer holds for whichever object has the number now;
    // ask right after the operation in question.
    return h != -1 && GetHandleInformation(HANDLE(INT_PTR(h)), &flags) != 0;
}

TempPath::TempPath(const char *tag) {
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    static int serial;
    char name[MAX_PATH + 64];
    // The process id separates parallel runs and the serial separates paths within one run. The
    // delete below clears a leftover from an earlier process with the same id.
    std::snprintf(name, sizeof name, "%sovdbms_%s_%lu_%d.bin", dir, tag, GetCurrentProcessId(), ++serial);
    path = name;
    DeleteFileA(path.c_str());
}

TempPath::~TempPath() { DeleteFileA(path.c_str()); }

bool Exists(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

std::string ReadAll(const std::string &path) {
    std::string out;
    // Sharing for read and write lets a test look at a file that an object still has open. A
    // missing file and an empty one both give an empty string.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return out;
    char buf[4096];
    DWORD got;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got) out.append(buf, got);
    CloseHandle(h);
    return out;
}

void WriteAll(const std::string &path, const std::string &bytes) {
    // Share mode 0 requires that nobody else has the file open, so a locked object must be
    // unlocked first.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD put;
    WriteFile(h, bytes.data(), DWORD(bytes.size()), &put, nullptr);
    CloseHandle(h);
}

std::string Pattern(int n, int seed) {
    std::string s(size_t(n), '\0');
    // The period of 251 does not divide the 28672-byte transfer chunk (28672 % 251 = 58), so a
    // chunk that lands in the wrong place changes the data.
    for (int i = 0; i < n; ++i) s[size_t(i)] = char((i + seed) % 251);
    return s;
}

}  // namespace dbmstest
