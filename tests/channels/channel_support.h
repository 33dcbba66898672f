// Shared helpers of the channel tests: files read and written through the platform's own calls, and
// channels set up by hand on a test stream.
#ifndef OV_TESTS_CHANNELS_SUPPORT_H
#define OV_TESTS_CHANNELS_SUPPORT_H

#include "orvane/channel.h"
#include "orvane/util.h"

#include <windows.h>

#include <string>

// A path in the test program's temporary folder; the file is deleted when the holder goes.
struct TempFile {
    std::string path;
    explicit TempFile(const char *leaf) {
        char folder[MAX_PATH];
        GetTempPathA(MAX_PATH, folder);
        path = std::string(folder) + leaf;
        DeleteFileA(path.c_str());
    }
    ~TempFile() { DeleteFileA(path.c_str()); }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
};

inline bool FileExists(const std::string &path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

inline std::string ReadFileBytes(const std::string &path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    std::string out;
    char chunk[4096];
    DWORD n = 0;
    while (ReadFile(h, chunk, sizeof chunk, &n, nullptr) && n > 0) out.append(chunk, n);
    CloseHandle(h);
    return out;
}

inline void WriteFileBytes(const std::string &path, const std::string &bytes) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD n = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
    CloseHandle(h);
}

// `n` bytes 0, 1, 2, ... (mod 251) from `seed` on.
inline std::string Pattern(size_t n, int seed = 0) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i + seed) % 251);
    return s;
}

inline Channel *OpenChannel(const std::string &path, const char *mode) {
    PathRecord *record = Q_PathFromText(path.c_str());
    Channel *c = Q_ChanOpen(record, mode);
    Q_PathFree(record);
    return c;
}

// A channel as Q_ChanOpen lays it out, on a stream of the test's; Q_ChanClose releases it.
inline Channel *ChannelOn(IStream *stream, int access) {
    Channel *c = static_cast<Channel *>(Q_MemAllocZeroed(1, sizeof(Channel), 0));
    c->pathText = Q_TextDuplicate("");
    c->stream = stream;
    c->access = static_cast<uint8_t>(access);
    return c;
}

#endif
