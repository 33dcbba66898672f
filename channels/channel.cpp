// Buffered channels: a 512-byte buffer in one of three modes (idle, writing, reading) over an IStream.
#include "orvane/channel.h"

#include "channels/filestream.h"
#include "orvane/enc.h"
#include "orvane/util.h"
#include "util/heap_check.h"

#include <climits>
#include <cstring>
#include <new>

namespace {

// Puts one buffer between callers and a stream, shared by reading and writing, so position and
// fill change meaning with the mode. While writing, the first position bytes are pending and fill
// is 0; while reading, the bytes from position to fill are read ahead and the stream already
// stands behind them. Going from writing to reading therefore flushes first, and going from
// reading to writing moves the stream back. Seeking, telling and copying make the same correction.
// The typed reads and writes pass through the plain ones and reverse bytes when the channel asks
// for it.
constexpr int kBuffer = CHANNEL_BUFFER_SIZE;
// Used only when the source stream has no CopyTo of its own.
constexpr ULONG kCopyRound = 1024;
constexpr int kNameSize = 260;
constexpr int kFolderSize = 1024;

// Reads until n bytes came or a call brings none; the number that came.
int streamRead(IStream *stream, void *destination, int n) {
    int done = 0;
    while (done < n) {
        ULONG got = 0;
        stream->Read(static_cast<BYTE *>(destination) + done, static_cast<ULONG>(n - done), &got);
        // The count alone decides, not the HRESULT: a short read is followed by another, and the
        // end of the file and an error both show as 0 bytes.
        if (got == 0) break;
        done += static_cast<int>(got);
    }
    return done;
}

// Writes until n bytes went or a call takes none; the number taken.
int streamWrite(IStream *stream, const void *source, int n) {
    int done = 0;
    while (done < n) {
        ULONG put = 0;
        stream->Write(static_cast<const BYTE *>(source) + done, static_cast<ULONG>(n - done), &put);
        if (put == 0) break;
        done += static_cast<int>(put);
    }
    return done;
}

// Writes the buffered bytes; what the stream does not take moves to the buffer's start and stays.
bool writeBuffer(Channel *c) {
    int n = c->position;
    if (c->mode != CHANNEL_WRITING || n == 0) return true;
    int taken = streamWrite(c->stream, c->buffer, n);
    // The two ranges can overlap, hence memmove: with 500 bytes pending and 100 taken, 400 bytes
    // move from offset 100 to 0 and position becomes 400.
    if (taken < n) std::memmove(c->buffer, c->buffer + taken, static_cast<size_t>(n - taken));
    c->position = static_cast<int16_t>(n - taken);
    return taken == n;
}

// Only forgets the buffer; the stream does not move. Callers first bring the stream to where the
// channel should continue.
void dropReadAhead(Channel *c) {
    c->position = 0;
    c->fill = 0;
}

// From reading to writing: the stream goes back over the unread read-ahead, so that what is written
// lands at the channel's position. False when the stream will not move.
bool leaveReading(Channel *c) {
    if (c->mode != CHANNEL_READING) return true;
    if (c->position < c->fill) {
        LARGE_INTEGER back;
        // Negative or zero: with position 100 and fill 512 the stream goes back 412 bytes.
        back.QuadPart = c->position - c->fill;
        if (FAILED(c->stream->Seek(back, STREAM_SEEK_CUR, nullptr))) return false;
    }
    dropReadAhead(c);
    c->mode = CHANNEL_WRITING;
    return true;
}

// size * count as a byte count; -1 when negative or past what an int holds.
int byteCount(int size, int count) {
    // Multiplied in 64 bits, so that 65536 * 65536 is seen as too large instead of overflowing an
    // int.
    long long n = static_cast<long long>(size) * count;
    return size < 0 || count < 0 || n > INT_MAX ? -1 : static_cast<int>(n);
}

// The stream, the path and the channel are let go even when the last write fails, so the channel
// is gone after -1 as well as after 0.
int closeChannel(Channel *c) {
    bool written = writeBuffer(c);
    c->stream->Release();
    Q_MemRelease(c->pathText);
    Q_MemRelease(c);
    return written ? 0 : -1;
}

// Takes the lowest byte first and pushes it up as the others follow: 0x1234 gives 0x34, then
// 0x3412. Meant for unsigned types, as the shifts rely on zero fill.
template <class T>
T swapped(T v) {
    T r = 0;
    for (size_t i = 0; i < sizeof(T); ++i) r = static_cast<T>((r << 8) | ((v >> (8 * i)) & 0xFF));
    return r;
}

// Reverses in place, and only the whole values that Q_ChanRead counted; the bytes of a value cut
// off by the end of the file stay as they were read.
template <class T>
int readValues(T *destination, int count, Channel *c) {
    if (!c) return 0;
    int n = Q_ChanRead(destination, sizeof(T), count, c);
    if (c->swapBytes)
        for (int i = 0; i < n; ++i) destination[i] = swapped(destination[i]);
    return n;
}

// The source is const, so reversed values go through a scratch array of 1024 bytes: 1000 16-bit
// values are written as 512 and then 488.
template <class T>
int writeValues(const T *source, int count, Channel *c) {
    if (!c || count <= 0) return 0;
    if (!c->swapBytes) return Q_ChanWrite(source, sizeof(T), count, c);
    constexpr int kBatch = 1024 / sizeof(T);
    T scratch[kBatch];
    int written = 0;
    for (int done = 0; done < count; done += kBatch) {
        int n = count - done < kBatch ? count - done : kBatch;
        for (int i = 0; i < n; ++i) scratch[i] = swapped(source[done + i]);
        written += Q_ChanWrite(scratch, sizeof(T), n, c);
    }
    return written;
}

}  // namespace

extern "C" {

// Only the first two characters of mode count, and the plus must directly follow the letter. Each
// failure frees what was made up to then and returns null.
Channel *Q_API Q_ChanOpen(const PathRecord *record, const char *mode) {
    OV_HEAP_PLACE();
    Channel *c = static_cast<Channel *>(Q_MemAllocZeroed(1, sizeof(Channel), 0));
    if (!c || !mode || !record || !record->pathText) {
        Q_MemRelease(c);
        return nullptr;
    }
    // The channel keeps its own copy, so the caller may free the record right after opening, as
    // Q_ChanOpenTemp does.
    c->pathText = Q_TextDuplicate(record->pathText);
    if (!c->pathText) {
        Q_MemRelease(c);
        return nullptr;
    }
    bool plus = mode[0] != '\0' && mode[1] == '+';
    switch (mode[0]) {
    case 'r': c->access = plus ? CHANNEL_MAY_READ | CHANNEL_MAY_WRITE : CHANNEL_MAY_READ; break;
    case 'w': c->access = plus ? CHANNEL_MAY_READ | CHANNEL_MAY_WRITE : CHANNEL_MAY_WRITE; break;
    case 'a': c->access = CHANNEL_MAY_READ | CHANNEL_MAY_WRITE; break;
    default:
        Q_MemRelease(c->pathText);
        Q_MemRelease(c);
        return nullptr;
    }
    FileStream *file = new (std::nothrow) FileStream;
    // The file may be opened with more rights than the channel grants: "w" opens it for both, and
    // the access bits are what make Q_ChanRead refuse.
    int fileMode = mode[0] == 'r' && !plus ? FileStream::ReadOnly : FileStream::ReadWrite;
    if (!file || !file->Open(c->pathText, fileMode, mode[0] == 'w')) {
        if (file) file->Release();
        Q_MemRelease(c->pathText);
        Q_MemRelease(c);
        return nullptr;
    }
    c->position = c->fill = 0;
    c->mode = CHANNEL_IDLE;
    c->atEnd = 0;
    c->swapBytes = 0;
    c->stream = file;  // the construction's reference
    // Appending is this single move to the end. A later Q_ChanSeek can go elsewhere, and writes
    // then land there.
    if (mode[0] == 'a') Q_ChanSeek(c, 0, 2);
    return c;
}

Channel *Q_API Q_ChanOpenTemp(void) {
    OV_HEAP_PLACE();
    char folder[kNameSize], name[kNameSize];
    DWORD n = GetTempPathA(kNameSize - 1, folder);
    // On success n is the length without the terminator; when the buffer is too small it is the
    // size needed.
    if (n == 0 || n > kNameSize - 1) return nullptr;
    if (GetTempFileNameA(folder, "OVT", 0, name) == 0) return nullptr;
    PathRecord *record = Q_PathMake(name, nullptr, PATH_STYLE_NATIVE);
    Channel *c = record ? Q_ChanOpen(record, "w+") : nullptr;
    Q_PathFree(record);
    if (!c) DeleteFileA(name);  // the platform made the file
    return c;
}

// Returns the number of whole items. The read-ahead is used up first; a rest of at least a buffer
// goes straight to the destination, a smaller one refills the buffer.
int Q_API Q_ChanRead(void *destination, int size, int count, Channel *channel) {
    if (!channel || !(channel->access & CHANNEL_MAY_READ)) return 0;
    // Pending bytes must reach the stream before it is read, or they would later land behind the
    // bytes read.
    if (channel->mode == CHANNEL_WRITING && !writeBuffer(channel)) return 0;
    channel->mode = CHANNEL_READING;
    const int n = byteCount(size, count);
    if (n < 0) return 0;
    // No bytes are wanted, so the request counts as met: size 0 with count 5 returns 5.
    if (n == 0) return count;

    BYTE *d = static_cast<BYTE *>(destination);
    int wanted = n;
    // With position 500, fill 512 and 100 bytes wanted, 12 come from here; the refill below
    // supplies the other 88 and leaves position at 88.
    int take = channel->fill - channel->position < wanted ? channel->fill - channel->position : wanted;
    std::memcpy(d, channel->buffer + channel->position, static_cast<size_t>(take));
    channel->position = static_cast<int16_t>(channel->position + take);
    d += take;
    wanted -= take;
    if (wanted == 0) return count;

    dropReadAhead(channel);
    if (wanted >= kBuffer) {
        int got = streamRead(channel->stream, d, wanted);
        if (got == wanted) return count;
        // Set only when a request falls short, not when it ends exactly at the last byte.
        // Q_ChanSeek clears it.
        channel->atEnd = 1;
        // For 200 items of 4 bytes with 12 bytes buffered and 150 more read, (800 - 788 + 150) / 4
        // gives 40; the 2 odd bytes are consumed but not counted.
        return (n - wanted + got) / size;
    }
    int got = streamRead(channel->stream, channel->buffer, kBuffer);
    channel->fill = static_cast<int16_t>(got);
    take = got < wanted ? got : wanted;
    std::memcpy(d, channel->buffer, static_cast<size_t>(take));
    channel->position = static_cast<int16_t>(take);
    wanted -= take;
    if (wanted == 0) return count;
    channel->atEnd = 1;
    return (n - wanted) / size;
}

// Reports all or nothing: count when every byte was buffered or written, otherwise 0, even if part
// of the data has gone out.
int Q_API Q_ChanWrite(const void *source, int size, int count, Channel *channel) {
    if (!channel || !(channel->access & CHANNEL_MAY_WRITE)) return 0;
    const int n = byteCount(size, count);
    if (n < 0) return 0;
    // Has to come before the mode changes, because it acts only on a channel still marked as
    // reading.
    if (!leaveReading(channel)) return 0;
    channel->mode = CHANNEL_WRITING;

    const BYTE *s = static_cast<const BYTE *>(source);
    if (channel->position == 0 && n >= kBuffer)  // an empty buffer is bypassed
        return streamWrite(channel->stream, s, n) == n ? count : 0;
    // With position 500, writing 100 bytes puts 12 here, sends the full buffer and keeps 88.
    // Writing 600 leaves a rest of 588, which goes directly to the stream.
    int room = kBuffer - channel->position;
    int put = n < room ? n : room;
    std::memcpy(channel->buffer + channel->position, s, static_cast<size_t>(put));
    channel->position = static_cast<int16_t>(channel->position + put);
    if (channel->position < kBuffer) return count;

    if (!writeBuffer(channel)) return 0;
    int rest = n - put;
    if (rest < kBuffer) {
        std::memcpy(channel->buffer, s + put, static_cast<size_t>(rest));
        channel->position = static_cast<int16_t>(rest);
        return count;
    }
    return streamWrite(channel->stream, s + put, rest) == rest ? count : 0;
}

// Having nothing to write, a null channel included, counts as success; failure is 1 here, not -1.
int Q_API Q_ChanFlush(Channel *channel) {
    if (!channel || channel->mode != CHANNEL_WRITING || channel->position == 0) return 0;
    return writeBuffer(channel) ? 0 : 1;
}

int Q_API Q_ChanSeek(Channel *channel, long offset, int origin) {
    if (!channel) {
        Q_ReportFailure();
        return -1;
    }
    channel->atEnd = 0;
    // Once the pending bytes are out, position and fill are both 0 in writing mode, which the
    // arithmetic for origin 1 relies on.
    if (!writeBuffer(channel)) return -1;
    LARGE_INTEGER move;
    DWORD from;
    switch (origin) {
    case 0:
        // Read as unsigned, so a start position between 2 and 4 GB, which arrives as a negative
        // long, still works.
        move.QuadPart = static_cast<unsigned long>(offset);
        from = STREAM_SEEK_SET;
        break;
    case 1:
        if (channel->mode == CHANNEL_READING) {
            long long target = static_cast<long long>(channel->position) + offset;
            // A target inside the read-ahead only moves position. One equal to fill goes to the
            // stream, as no buffered byte is left there.
            if (target >= 0 && target < channel->fill) {
                channel->position = static_cast<int16_t>(target);
                return 0;
            }
        }
        // The stream stands at the end of the read-ahead, so the difference is taken off: offset
        // 600 at position 100 with fill 512 moves it by 188.
        move.QuadPart = static_cast<long long>(offset) + channel->position - channel->fill;
        from = STREAM_SEEK_CUR;
        break;
    case 2:
        move.QuadPart = offset;
        from = STREAM_SEEK_END;
        break;
    default: return -1;
    }
    if (FAILED(channel->stream->Seek(move, from, nullptr))) return -1;
    // Done only after the stream has moved, so a failed seek leaves the read-ahead usable. The
    // mode stays as it was.
    dropReadAhead(channel);
    return 0;
}

long Q_API Q_ChanTell(Channel *channel) {
    if (!channel) {
        Q_ReportFailure();
        return -1;
    }
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    ULARGE_INTEGER here;
    here.QuadPart = 0;
    if (FAILED(channel->stream->Seek(zero, STREAM_SEEK_CUR, &here))) return -1;
    long p = static_cast<long>(here.LowPart);
    // Pending bytes lie ahead of the stream and are added; unread ones lie behind it and are taken
    // off, so a stream at 512 with position 100 and fill 512 gives 100.
    if (channel->mode == CHANNEL_WRITING) return p + channel->position;
    if (channel->mode == CHANNEL_READING) return p + channel->position - channel->fill;
    return p;
}

unsigned long Q_API Q_ChanSize(Channel *channel) {
    if (!channel) {
        Q_ReportFailure();
        return 0xFFFFFFFFul;
    }
    // Pending bytes may lengthen the file, so they go out before the size is asked for.
    writeBuffer(channel);
    STATSTG stat;
    std::memset(&stat, 0, sizeof stat);
    if (FAILED(channel->stream->Stat(&stat, STATFLAG_NONAME))) return 0xFFFFFFFFul;
    return stat.cbSize.LowPart;
}

int Q_API Q_ChanAtEnd(Channel *channel) {
    if (!channel) {
        Q_ReportFailure();
        return -1;
    }
    return channel->atEnd;
}

int Q_API Q_ChanPeek(Channel *channel) {
    if (!channel) return -1;
    if (channel->mode == CHANNEL_READING && channel->position < channel->fill)
        return channel->buffer[channel->position];
    // Reads one byte and steps back over it. A single byte always passes through the buffer, so
    // the step back finds it there; the result is 0 to 255, or -1 when none came.
    BYTE b = 0;
    if (Q_ChanRead(&b, 1, 1, channel) != 1) return -1;
    Q_ChanSeek(channel, -1, 1);  // inside the read-ahead: no stream call
    return b;
}

// Copies from the source's current position to its end and returns 0, or 1 on failure. The streams
// are joined directly, so both buffers must be emptied first.
int Q_API Q_ChanCopy(Channel *source, Channel *destination) {
    if (!source || !destination) {
        Q_ReportFailure();
        return 1;
    }
    if (!(source->access & CHANNEL_MAY_READ) || !(destination->access & CHANNEL_MAY_WRITE)) return 1;
    if (!writeBuffer(source)) return 1;  // the copy starts where the source's own writes end
    // The source's stream is already past these bytes and CopyTo would miss them.
    if (source->position < source->fill) {
        int n = source->fill - source->position;
        if (Q_ChanWrite(source->buffer + source->position, 1, n, destination) != n) return 1;
    }
    if (source->mode == CHANNEL_READING) dropReadAhead(source);
    // Needed even after the write above: that write may have left bytes pending, and without it
    // the destination may still be reading.
    if (!writeBuffer(destination) || !leaveReading(destination)) return 1;

    ULARGE_INTEGER all;
    all.QuadPart = ~0ull;
    HRESULT hr = source->stream->CopyTo(destination->stream, all, nullptr, nullptr);
    if (hr == S_OK) return 0;
    // Only a stream without CopyTo gets the loop below; after another failure part of the data may
    // already be copied.
    if (hr != E_NOTIMPL) return 1;
    BYTE round[kCopyRound];
    for (;;) {
        ULONG got = 0;
        source->stream->Read(round, kCopyRound, &got);
        if (got == 0) return 0;
        if (streamWrite(destination->stream, round, static_cast<int>(got)) < static_cast<int>(got)) return 1;
    }
}

// The pointer at address is not cleared, so the caller must not use it again after the close.
int Q_API Q_ChanCloseAt(Channel **address) {
    OV_HEAP_PLACE();
    if (!address) {
        Q_ReportFailure();
        return -1;
    }
    return *address ? closeChannel(*address) : -1;
}

int Q_API Q_ChanClose(Channel *channel) {
    OV_HEAP_PLACE();
    return Q_ChanCloseAt(&channel);
}

int Q_API Q_ChanCloseTemp(Channel *channel) {
    OV_HEAP_PLACE();
    if (!channel) return -1;
    char name[kNameSize] = "";
    // The name is taken before closing, which frees pathText, and the file is deleted once its
    // stream has been released. A path of 260 or more characters leaves name empty and the file in
    // place.
    if (channel->pathText && std::strlen(channel->pathText) < kNameSize) Q_EncToPlatform(name, channel->pathText, -1);
    int result = Q_ChanClose(channel);
    if (name[0]) DeleteFileA(name);
    return result;
}

int Q_API Q_ChanCloseTempAt(Channel **address) {
    OV_HEAP_PLACE();
    if (!address) {
        Q_ReportFailure();
        return -1;
    }
    return Q_ChanCloseTemp(*address);
}

// A channel without a path, or a null one, gives the current directory, with a backslash appended
// to mark it as a folder.
PathRecord *Q_API Q_PathFromChannel(const Channel *channel) {
    OV_HEAP_PLACE();
    if (channel && channel->pathText && channel->pathText[0]) return Q_PathFromText(channel->pathText);
    char folder[kFolderSize];
    DWORD n = GetCurrentDirectoryA(kFolderSize, folder);
    if (n == 0 || n >= kFolderSize) return nullptr;
    Q_TextAppendMax(folder, "\\", kFolderSize);
    return Q_PathFromText(folder);
}

int Q_API Q_ChanRead8(void *destination, int count, Channel *channel) {
    return Q_ChanRead(destination, 1, count, channel);
}

int Q_API Q_ChanWrite8(const void *source, int count, Channel *channel) {
    return Q_ChanWrite(source, 1, count, channel);
}

int Q_API Q_ChanRead16(uint16_t *destination, int count, Channel *channel) {
    return readValues(destination, count, channel);
}

int Q_API Q_ChanRead32(uint32_t *destination, int count, Channel *channel) {
    return readValues(destination, count, channel);
}

int Q_API Q_ChanWrite16(const uint16_t *source, int count, Channel *channel) {
    return writeValues(source, count, channel);
}

int Q_API Q_ChanWrite32(const uint32_t *source, int count, Channel *channel) {
    return writeValues(source, count, channel);
}

// The answer is both stored and returned, and result may be null.
int Q_API Q_HostIsBigEndian(int *result) {
    if (result) *result = 0;
    return 0;
}

int Q_API Q_HostIsLittleEndian(int *result) {
    if (result) *result = 1;
    return 1;
}

}  // extern "C"
