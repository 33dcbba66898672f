// Shared pieces of the fuzz targets: a reader that draws parameters and texts from the input, and a check
// that stops the run with the failing input when an invariant breaks.
#ifndef OV_FUZZ_H
#define OV_FUZZ_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace fuzz {

// Parameters come from the front of the input, one byte at a time (0 once it is used up); texts run to
// the next NUL, which is consumed, or to the end.
class Input {
public:
    Input(const uint8_t *data, size_t size) : p_(data), end_(data + size) {}
    bool empty() const { return p_ >= end_; }
    size_t left() const { return static_cast<size_t>(end_ - p_); }
    unsigned byte() { return p_ < end_ ? *p_++ : 0u; }
    unsigned word() {
        unsigned lo = byte();
        return lo | (byte() << 8);
    }
    bool flag() { return byte() & 1u; }
    std::string text() {
        const uint8_t *start = p_;
        while (p_ < end_ && *p_) ++p_;
        std::string s(reinterpret_cast<const char *>(start), static_cast<size_t>(p_ - start));
        if (p_ < end_) ++p_;
        return s;
    }
    // The rest of the input up to its first NUL.
    std::string rest() {
        std::string s = text();
        p_ = end_;
        return s;
    }

private:
    const uint8_t *p_;
    const uint8_t *end_;
};

// A buffer size or count drawn from one byte: small values, values around `around`, and the extremes.
inline int pickSize(unsigned b, size_t around) {
    static const int extremes[] = {0, -1, 1, 2, 0x7FFFFFFF, -0x7FFFFFFF - 1, 1024, 1023, 255, 256, 64, 63};
    switch (b & 3) {
    case 0: return static_cast<int>(b >> 2) - 8;                                  // -8 .. 55
    case 1:
    case 2: return static_cast<int>(around) + static_cast<int>((b >> 2) % 17) - 8;  // around -8 .. +8
    default: return extremes[(b >> 2) % (sizeof extremes / sizeof extremes[0])];
    }
}

inline std::string hex(const std::string &s, size_t max = 96) {
    std::string out;
    char b[4];
    for (size_t i = 0; i < s.size() && i < max; ++i) {
        std::snprintf(b, sizeof b, "%02x ", static_cast<unsigned char>(s[i]));
        out += b;
    }
    if (s.size() > max) out += "...";
    return out;
}

// Named counts of the checks that need a particular input (round trips, agreements), printed when the
// run ends, so that a run that never reached them shows.
class Counts {
public:
    static void add(const char *name) {
        Counts &c = instance();
        for (size_t i = 0; i < c.n_; ++i)
            if (std::strcmp(c.names_[i], name) == 0) {
                ++c.values_[i];
                return;
            }
        if (c.n_ < kMax) {
            c.names_[c.n_] = name;
            c.values_[c.n_++] = 1;
        }
    }

private:
    static const size_t kMax = 16;
    const char *names_[kMax];
    long values_[kMax];
    size_t n_ = 0;
    static Counts &instance() {
        static Counts c;
        return c;
    }
    ~Counts() {
        for (size_t i = 0; i < n_; ++i) std::fprintf(stderr, "checked: %s %ld\n", names_[i], values_[i]);
    }
};

[[noreturn]] inline void fail(const char *file, int line, const char *what, const std::string &detail) {
    std::fprintf(stderr, "\n%s:%d: invariant broken: %s\n  %s\n", file, line, what, detail.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace fuzz

// FUZZ_CHECK(cond, detail): stops the run, naming the condition and the detail (a std::string).
// FUZZ_COUNT(name): counts one pass of a check that only some inputs reach (name: a string literal).
#define FUZZ_COUNT(name) ::fuzz::Counts::add(name)
#define FUZZ_CHECK(cond, detail) ((cond) ? (void)0 : ::fuzz::fail(__FILE__, __LINE__, #cond, (detail)))

#endif
