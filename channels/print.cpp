// Printing: the format engine's output to a channel or, without one, to MessageHook.
#include "orvane/channel.h"
#include "orvane/format.h"
#include "orvane/util.h"

#include <cstring>

namespace {

constexpr int kMessageChunk = 255;  // longest text a literal run hands to the hook at once

int Q_API printSink(void *user, const char *bytes, int count) {
    Channel *channel = static_cast<Channel *>(user);
    if (channel) return Q_ChanWrite(bytes, 1, count, channel);
    if (count < 0) return 0;
    // A NUL within count + 1 bytes: the portion ends the text (the format's last run, or a conversion).
    const void *nul = std::memchr(bytes, '\0', static_cast<size_t>(count) + 1);
    if (nul) {
        Q_MessageOut(bytes);
        return static_cast<int>(static_cast<const char *>(nul) - bytes);
    }
    // A run inside the format: texts of at most 255 characters.
    char chunk[kMessageChunk + 1];
    for (int done = 0; done < count; done += kMessageChunk) {
        int n = count - done < kMessageChunk ? count - done : kMessageChunk;
        Q_TextCopyMax(chunk, bytes + done, n + 1);
        Q_MessageOut(chunk);
    }
    return count;
}

}  // namespace

extern "C" {

int Q_API Q_PrintV(Channel *channel, const char *format, va_list args) {
    return Q_FormatToSink(printSink, channel, format, args);
}

int Q_API Q_Print(Channel *channel, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = Q_PrintV(channel, format, args);
    va_end(args);
    return n;
}

}  // extern "C"
