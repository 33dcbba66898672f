// Channels against C stdio files (a 512-byte buffer like the channel's, and stdio's default), and the
// format engine against the C library's snprintf that it converts single specifications with.
#include "bench.h"
#include "orvane/channel.h"
#include "orvane/format.h"
#include "orvane/paths.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// 8 * 1048576 = 8388608 bytes, which fits a 32-bit long.
constexpr long kTotal = 8L << 20;  // bytes written, then read, per repetition

std::string tempName(const char *leaf) {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    // GetTempPathA ends the folder with a backslash, so the leaf can be appended directly.
    return std::string(folder) + leaf;
}

// One iteration writes one piece; a repetition writes its pieces from the start, then reads them back.
void channelRows(int piece, const std::string &ourName, const std::string &refName) {
    std::vector<char> data(piece, 'c'), back(piece);
    PathRecord *record = Q_PathFromText(ourName.c_str());
    Channel *ch = Q_ChanOpen(record, "w+");
    Q_PathFree(record);
    // Rounds down: pieces of 100 bytes give 83886 and leave out the last 8 bytes of the total.
    const long pieces = kTotal / piece;
    auto ours = [&](long it) {
        // Each repetition starts again at offset 0 and overwrites the same bytes, so the file does
        // not grow from one to the next.
        Q_ChanSeek(ch, 0, 0);
        for (long i = 0; i < it; ++i) Q_ChanWrite(data.data(), 1, piece, ch);
        Q_ChanSeek(ch, 0, 0);
        long got = 0;
        for (long i = 0; i < it; ++i) got += Q_ChanRead(back.data(), 1, piece, ch);
        bench::keep(got);
    };
    // The channel stays open for both rows, while the stdio file is reopened because setvbuf has
    // to come before any other operation on the stream. Only the 512-byte row has a goal.
    for (int buffered : {512, 0}) {
        FILE *f = std::fopen(refName.c_str(), "w+b");
        if (buffered) std::setvbuf(f, nullptr, _IOFBF, buffered);
        auto reference = [&](long it) {
            std::fseek(f, 0, SEEK_SET);
            for (long i = 0; i < it; ++i) std::fwrite(data.data(), 1, piece, f);
            // C requires a positioning call or a flush between writing and reading on an update
            // stream.
            std::fseek(f, 0, SEEK_SET);
            long got = 0;
            for (long i = 0; i < it; ++i) got += static_cast<long>(std::fread(back.data(), 1, piece, f));
            bench::keep(got);
        };
        char name[64];
        std::snprintf(name, sizeof name, "%d-byte pieces vs stdio %s", piece, buffered ? "512 B" : "default");
        bench::compare(name, buffered ? 1.0 : 0, pieces, ours, reference);
        std::fclose(f);
    }
    // Closed before the deletion, since Windows normally refuses to delete a file that is still
    // open.
    Q_ChanClose(ch);
    DeleteFileA(ourName.c_str());
    DeleteFileA(refName.c_str());
}

}  // namespace

int main() {
    bench::header("Channels: write then read 8 MB (ns per piece) vs fwrite/fread");
    const std::string ourName = tempName("ov_bench_channel.bin"), refName = tempName("ov_bench_stdio.bin");
    for (int piece : {1, 16, 100, 4096}) channelRows(piece, ourName, refName);

    bench::header("Formatting: Q_FormatText vs snprintf (mingw's, as the engine uses)");
    // Q_FormatText is given no buffer size, so the text has to fit. The longest line, for i =
    // 1999, is "id=1999 name=channel value=499.750 hex=0000c6be count=1999  |", 61 characters.
    char ours[256], ref[256];
    const char *format = "id=%d name=%s value=%.3f hex=%08x count=%-6u|";
    const long n = 2000;
    bench::compare("mixed format", 1.5, n,
        [&](long it) {
            for (long i = 0; i < it; ++i)
                bench::keep(Q_FormatText(ours, format, static_cast<int>(i), "channel", i * 0.25, 0xBEEFu + i,
                                         static_cast<unsigned>(i)));
        },
        [&](long it) {
            for (long i = 0; i < it; ++i)
                bench::keep(__mingw_snprintf(ref, sizeof ref, format, static_cast<int>(i), "channel", i * 0.25,
                                             0xBEEFu + i, static_cast<unsigned>(i)));
        });
    return 0;
}
