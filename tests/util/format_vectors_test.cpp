// Public printf test vectors through the format engine: the cases of vectors/*.tsv (from musl's,
// glibc's and FreeBSD's printf tests and a printf test suite; each file names its source in its first
// line) whose tags leave them to this engine. One case a line: id, tags, expected text, format,
// arguments (i: int, u: unsigned, ll: 64-bit integer, d: a double's bits in hexadecimal, s: a text,
// S: a NULL text, p: a pointer, n:W:V: a count target of W bytes that must then hold V).
// Tags: na=... (a conversion, extension or behaviour this engine does not have) and impl=p (the form of
// %p is the C library's own) leave a case out; approx13: the text is known to 13 significant digits;
// adapt=L: an L the engine ignores; maxv=N (and nullbuf): the bounded form with size N (and no buffer),
// whose result is the number stored; spec=nwidthN: the count target takes N bytes.
#include "orvane/format.h"
#include "support/win_program.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

// The arguments are passed as the 32-bit words of a cdecl call's stack: int-sized ones one word each,
// 64-bit integers and doubles two (low word first), as va_arg reads them back.
static_assert(sizeof(void *) == 4 && sizeof(double) == 8, "a 32-bit cdecl target");
constexpr int kWords = 16;

struct Vector {
    std::string file, id, tags, expected, format;
    std::vector<std::string> args;
};

// The files' escapes: \n, \t, and \{N:c} for N times the character c.
std::string unescape(const std::string &t) {
    std::string out;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '\\' || i + 1 == t.size()) {
            out += t[i];
        } else if (t[i + 1] == 'n' || t[i + 1] == 't') {
            out += t[i + 1] == 'n' ? '\n' : '\t';
            ++i;
        } else if (t[i + 1] == '{') {
            char *colon;
            const unsigned long count = std::strtoul(t.c_str() + i + 2, &colon, 10);
            out.append(count, colon[1]);
            i = static_cast<size_t>(colon - t.c_str()) + 2;  // the '}'
        } else {
            out += t[i];
        }
    }
    return out;
}

std::vector<std::string> split(const std::string &line) {
    std::vector<std::string> fields;
    size_t at = 0;
    for (size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1) fields.push_back(line.substr(at, tab - at));
    fields.push_back(line.substr(at));
    return fields;
}

std::vector<Vector> readVectors(const std::string &name) {
    const std::string path = WinPath((std::string(OV_FORMAT_VECTORS) + "/" + name).c_str());
    std::vector<Vector> vectors;
    FILE *f = std::fopen(path.c_str(), "rb");
    EXPECT_NE(f, nullptr) << path;
    if (!f) return vectors;
    std::string line;
    for (int c; (c = std::fgetc(f)) != EOF;) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        if (!line.empty() && line[0] != '#') {
            std::vector<std::string> fields = split(line);
            EXPECT_GE(fields.size(), 4u) << name << ": " << line;
            if (fields.size() >= 4)
                vectors.push_back({name, fields[0], fields[1], unescape(fields[2]), unescape(fields[3]),
                                   std::vector<std::string>(fields.begin() + 4, fields.end())});
        }
        line.clear();
    }
    std::fclose(f);
    return vectors;
}

bool hasTag(const std::string &tags, const char *tag) { return (',' + tags + ',').find(std::string(",") + tag) != std::string::npos; }

// The number after a tag's `key` ("maxv=", "spec=nwidth"), or -1.
long tagNumber(const std::string &tags, const char *key) {
    const size_t at = (',' + tags).find(std::string(",") + key);
    return at == std::string::npos ? -1 : std::strtol(tags.c_str() + at + std::strlen(key), nullptr, 10);
}

// A count target: 16 bytes of 0xA5, of which the first `width` must hold `value` afterwards.
struct Count {
    int width;
    long long value;
    unsigned char bytes[16];
};

struct Arguments {
    uint32_t words[kWords] = {};
    int used = 0;
    std::deque<std::string> texts;
    std::deque<Count> counts;

    void word(uint32_t w) {
        if (used < kWords) words[used] = w;
        ++used;
    }
    void wide(uint64_t v) {
        word(static_cast<uint32_t>(v));
        word(static_cast<uint32_t>(v >> 32));
    }
    void add(const std::string &arg, int countWidth) {
        const size_t colon = arg.find(':');
        const std::string kind = arg.substr(0, colon), value = colon == std::string::npos ? "" : arg.substr(colon + 1);
        if (kind == "i" || kind == "u" || kind == "p") {
            word(static_cast<uint32_t>(std::strtoll(value.c_str(), nullptr, 10)));
        } else if (kind == "ll") {
            wide(static_cast<uint64_t>(std::strtoll(value.c_str(), nullptr, 10)));
        } else if (kind == "d") {
            wide(std::strtoull(value.c_str(), nullptr, 16));
        } else if (kind == "s") {
            texts.push_back(value);
            word(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(texts.back().c_str())));
        } else if (kind == "S") {
            word(0);
        } else if (kind == "n") {
            Count c;
            c.width = countWidth > 0 ? countWidth : std::atoi(value.c_str());
            c.value = std::atoll(value.c_str() + value.find(':') + 1);
            std::memset(c.bytes, 0xA5, sizeof c.bytes);
            counts.push_back(c);
            word(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(counts.back().bytes)));
        } else {
            ADD_FAILURE() << "unknown argument " << arg;
        }
    }
};

int formatWords(char *buffer, int size, const char *format, ...) {
    va_list args;
    va_start(args, format);
    const int n = Q_FormatTextMaxV(buffer, size, format, args);
    va_end(args);
    return n;
}

// glibc's floating cases come from decimal constants and are known to 13 significant digits: further
// digits of the number may differ, nothing else.
bool approximately(const std::string &got, const std::string &want) {
    if (got.size() != want.size()) return false;
    int significant = 0;
    bool exponent = false;
    for (size_t i = 0; i < want.size(); ++i) {
        const char g = got[i], w = want[i];
        const bool digit = w >= '0' && w <= '9';
        if (!digit || exponent) {
            if (g != w) return false;
            exponent = exponent || w == 'e' || w == 'E';
            continue;
        }
        if (g < '0' || g > '9') return false;
        if (significant > 0 || w != '0') ++significant;
        if (significant <= 13 && g != w) return false;
    }
    return true;
}

// Runs one case; false with a message when the engine's text, result or counts differ.
bool run(const Vector &v, std::string &message) {
    Arguments a;
    const long nwidth = tagNumber(v.tags, "spec=nwidth");
    for (const std::string &arg : v.args) a.add(arg, static_cast<int>(nwidth));
    if (a.used > kWords) {
        message = "too many arguments";
        return false;
    }
    const long maxv = tagNumber(v.tags, "maxv=");
    const bool noBuffer = hasTag(v.tags, "nullbuf");
    const int size = maxv >= 0 ? static_cast<int>(maxv) : static_cast<int>(v.expected.size()) + 64;
    std::vector<char> buffer(static_cast<size_t>(size) + 16, '\x5A');
    const uint32_t *w = a.words;
    const int n = formatWords(noBuffer ? nullptr : buffer.data(), size, v.format.c_str(), w[0], w[1], w[2], w[3],
                              w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12], w[13], w[14], w[15]);
    // With no buffer, or a size below 1, nothing is stored.
    const bool stores = !noBuffer && size >= 1;
    const std::string got = stores ? std::string(buffer.data()) : std::string();
    bool ok = hasTag(v.tags, "approx13") ? approximately(got, v.expected) : got == v.expected;
    for (size_t i = stores ? got.size() + 1 : 0; i < buffer.size(); ++i) ok = ok && buffer[i] == '\x5A';
    ok = ok && n == static_cast<int>(got.size());
    for (const Count &c : a.counts) {
        unsigned char want[sizeof c.bytes];
        std::memset(want, 0xA5, sizeof want);
        std::memcpy(want, &c.value, static_cast<size_t>(c.width));
        if (std::memcmp(want, c.bytes, sizeof want) != 0) {
            message += " count differs;";
            ok = false;
        }
    }
    if (!ok) message += " gave \"" + got + "\" (" + std::to_string(n) + "), want \"" + v.expected + "\"";
    return ok;
}

// Where the engine gives both platform formatters' text, not C's (orvane/format.h): "%#.0o" of 0.
const struct {
    const char *file, *id, *text;
} kPlatformTexts[] = {{"glibc-tiformat.tsv", "L5027", ""}, {"musl.tsv", "int15", ""}, {"musl.tsv", "int29", ""}};

TEST(FormatVectorsTest, TheCasesThatApplyGiveTheirTexts) {
    static const struct {
        const char *file;
        size_t applying;
    } files[] = {
        {"bartmassey.tsv", 361}, {"freebsd.tsv", 98},         {"glibc-tfformat.tsv", 4018}, {"glibc-tiformat.tsv", 5010},
        {"glibc-tllformat.tsv", 7}, {"glibc-tst-printf.tsv", 99}, {"musl.tsv", 98},
    };
    size_t platform = 0;
    for (const auto &f : files) {
        size_t applied = 0;
        int failures = 0;
        for (Vector v : readVectors(f.file)) {
            if (hasTag(v.tags, "na") || hasTag(v.tags, "impl")) continue;
            ++applied;
            for (const auto &p : kPlatformTexts)
                if (v.file == p.file && v.id == p.id) {
                    EXPECT_NE(v.expected, p.text) << v.id;
                    v.expected = p.text;
                    ++platform;
                }
            std::string message;
            if (!run(v, message) && ++failures <= 30) ADD_FAILURE() << f.file << " " << v.id << " " << v.format << ":" << message;
        }
        EXPECT_EQ(failures, 0) << f.file;
        EXPECT_EQ(applied, f.applying) << f.file;
    }
    EXPECT_EQ(platform, sizeof kPlatformTexts / sizeof *kPlatformTexts);
}

}  // namespace
