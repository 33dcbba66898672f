// Shared pieces of the native harnesses: a fixed-seed generator, exactly sized heap buffers (so that the
// address sanitizer sees one byte past them), text makers and checks that report the failing case.
#ifndef OV_NATIVE_HARNESS_H
#define OV_NATIVE_HARNESS_H

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace harness {

struct Rng {
    uint64_t state;
    explicit Rng(uint64_t seed) : state(seed) {}
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    unsigned below(unsigned n) { return n ? static_cast<unsigned>(next() % n) : 0; }
    int range(int lo, int hi) { return lo + static_cast<int>(below(static_cast<unsigned>(hi - lo + 1))); }
    bool chance(unsigned percent) { return below(100) < percent; }
};

// A heap block of exactly `size` bytes; copying is not allowed.
class Buffer {
public:
    explicit Buffer(size_t size) : size_(size), data_(static_cast<char *>(std::malloc(size ? size : 1))) {
        if (size) std::memset(data_, 0x5A, size);
    }
    Buffer(const char *bytes, size_t size) : Buffer(size) {
        if (size) std::memcpy(data_, bytes, size);
    }
    ~Buffer() { std::free(data_); }
    Buffer(const Buffer &) = delete;
    Buffer &operator=(const Buffer &) = delete;
    char *get() { return data_; }
    size_t size() const { return size_; }

private:
    size_t size_;
    char *data_;
};

// Bytes that drive the scanners: separators, escapes, quotes, blanks, lead bytes of every double-byte
// encoding and the trail bytes that equal '\\', '/', ':' and '.'.
inline unsigned char interestingByte(Rng &rng) {
    static const unsigned char table[] = {'\\', '/', ':', '.', '$', '~', '"', ' ', '\t', '-', '_', '#', '+',
                                          'a',  'Z', '0', '9', 'A', 'c', 0x81, 0x9F, 0xA1, 0xE0, 0xFC, 0xFE,
                                          0xFF, 0x40, 0x7E, 0x80, 0x01, 0x08, 0x09, 0x0A, 0x11, 0x15, 0x7F};
    return table[rng.below(sizeof table)];
}

// A text without NUL inside, of the chosen kind; `maxLength` bounds the usual lengths, and long texts
// go past it.
inline std::string randomText(Rng &rng, size_t maxLength = 64) {
    size_t n;
    switch (rng.below(8)) {
    case 0: n = 0; break;
    case 1: n = 1; break;
    case 2: n = 1000 + rng.below(3000); break;  // long
    default: n = rng.below(static_cast<unsigned>(maxLength) + 1); break;
    }
    const unsigned kind = rng.below(4);
    std::string s(n, 'x');
    for (size_t i = 0; i < n; ++i) {
        unsigned char c;
        switch (kind) {
        case 0: c = static_cast<unsigned char>(0x20 + rng.below(0x5F)); break;  // printable ASCII
        case 1: c = static_cast<unsigned char>(1 + rng.below(255)); break;      // any byte but NUL
        default: c = interestingByte(rng); break;
        }
        s[i] = static_cast<char>(c);
    }
    // A lead byte as the last byte: its character has no second byte.
    if (n && rng.chance(25)) s[n - 1] = static_cast<char>(rng.chance(50) ? 0x81 : 0xA1);
    return s;
}

// The text on the heap with its NUL as the block's last byte.
inline Buffer *terminated(const std::string &s) { return new Buffer(s.c_str(), s.size() + 1); }

// A size for a bounded call: tiny, around the text's length, or huge.
inline int randomSize(Rng &rng, size_t around) {
    switch (rng.below(6)) {
    case 0: return rng.range(-3, 2);
    case 1: return 0x7FFFFFFF;
    case 2: return -0x7FFFFFFF - 1;
    default: return static_cast<int>(around) + rng.range(-3, 3);
    }
}

inline int &failures() {
    static int count = 0;
    return count;
}

inline bool check(bool ok, const char *what, const char *file, int line, const std::string &input) {
    if (!ok && failures()++ < 20) {
        std::fprintf(stderr, "%s:%d: check failed: %s\n  input (%zu bytes):", file, line, what, input.size());
        for (size_t i = 0; i < input.size() && i < 80; ++i)
            std::fprintf(stderr, " %02x", static_cast<unsigned char>(input[i]));
        std::fprintf(stderr, "\n");
    }
    return ok;
}

inline int finish(const char *name, long cases) {
    if (failures()) {
        std::fprintf(stderr, "%s: %d checks failed\n", name, failures());
        return 1;
    }
    std::printf("%s: %ld cases passed\n", name, cases);
    return 0;
}

}  // namespace harness

// CHECK(cond, input): records a failure of cond for the given input text.
#define CHECK(cond, input) ::harness::check((cond), #cond, __FILE__, __LINE__, (input))

#endif
