// Shared helpers of the path tests: encoding selection, byte texts and guarded buffers.
#ifndef OV_TESTS_PATHS_SUPPORT_H
#define OV_TESTS_PATHS_SUPPORT_H

#include "orvane/enc.h"

#include <cstring>
#include <string>
#include <vector>

// Makes the named encoding current for a scope and goes back to the Roman set after it.
class EncodingScope {
public:
    explicit EncodingScope(const char *name) { Q_EncInit(name); }
    ~EncodingScope() { Q_EncInit("OrvaneRoman"); }
    EncodingScope(const EncodingScope &) = delete;
    EncodingScope &operator=(const EncodingScope &) = delete;
};

// A destination buffer of `size` bytes with guard bytes on both sides.
class Guarded {
public:
    static constexpr size_t kGuard = 64;
    static constexpr unsigned char kFill = 0xA5;
    explicit Guarded(size_t size) : size_(size), bytes_(size + 2 * kGuard, kFill) {}
    char *data() { return reinterpret_cast<char *>(bytes_.data() + kGuard); }
    size_t size() const { return size_; }
    bool guardsIntact() const {
        for (size_t i = 0; i < kGuard; ++i)
            if (bytes_[i] != kFill || bytes_[kGuard + size_ + i] != kFill) return false;
        return true;
    }
    // Length of the text, or size() when no NUL lies inside the buffer.
    size_t terminatedLength() const {
        const unsigned char *d = bytes_.data() + kGuard;
        for (size_t i = 0; i < size_; ++i)
            if (!d[i]) return i;
        return size_;
    }
    void set(const std::string &text) {
        std::memcpy(data(), text.c_str(), text.size() + 1);
    }

private:
    size_t size_;
    std::vector<unsigned char> bytes_;
};

#endif
