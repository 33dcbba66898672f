// The backslash notation both ways: the input is a text; both readings of it are checked against a model
// of the notation, and whole texts must come back unchanged from their escaped form.
#include "fuzz.h"
#include "harness.h"

#include "orvane/chars.h"
#include "orvane/util.h"

#include <memory>

namespace {

const size_t kMax = 255;  // characters a result holds

// The code that a backslash and c stand for.
unsigned char read(unsigned char c) {
    switch (c) {
    case ' ': return 0x11;
    case '#': return 0x10;
    case '+': return 0x15;
    case '-': return 0x04;
    case 'M': return 0x14;
    case 'N': return 0x13;
    case 'P': case 'p': return 0x0A;
    case '_': return 0x05;
    case 'h': case 'n': case 'r': return 0x09;
    case 'i': return 0x12;
    case 's': return 0x20;
    case 't': return 0x08;
    default: return c;
    }
}

// The letter a code is written with after a backslash, or 0 for a code written as it is.
char written(unsigned char b) {
    static const char *const codes = "\x11\x10\x15\x04\x14\x13\x0A\x05\x09\x12\x20\x08\x5C";
    static const char *const letters = " #+-MNp_ris" "t\\";
    const char *at = std::strchr(codes, b);
    return b && at ? letters[at - codes] : 0;
}

std::string modelFromEscaped(const std::string &s) {
    std::string out;
    for (size_t i = 0; i < s.size() && out.size() < kMax;) {
        if (s[i] != '\\') {
            out += s[i++];
        } else if (i + 1 == s.size()) {
            break;  // a backslash at the very end is dropped
        } else {
            out += static_cast<char>(read(static_cast<unsigned char>(s[i + 1])));
            i += 2;
        }
    }
    return out;
}

// The escaped form, and how many characters of s it holds.
std::string modelToEscaped(const std::string &s, size_t *consumed) {
    std::string out;
    size_t i = 0;
    for (; i < s.size() && out.size() < kMax - 1; ++i) {
        if (char e = written(static_cast<unsigned char>(s[i]))) {
            out += '\\';
            out += e;
        } else {
            out += s[i];
        }
    }
    *consumed = i;
    return out;
}

// The library's result as a string; the block is released.
std::string take(char *t, const std::string &input) {
    FUZZ_CHECK(t != nullptr, "no result for " + fuzz::hex(input));
    std::string s(t);
    Q_MemRelease(t);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Input in(data, size);
    const std::string s = in.rest();
    std::unique_ptr<harness::Buffer> text(harness::terminated(s));

    const std::string plain = take(Q_TextFromEscaped(text->get()), s);
    FUZZ_CHECK(plain == modelFromEscaped(s), "read: " + fuzz::hex(s) + " gave " + fuzz::hex(plain));

    size_t consumed = 0;
    const std::string escaped = take(Q_TextToEscaped(text->get()), s);
    FUZZ_CHECK(escaped == modelToEscaped(s, &consumed), "written: " + fuzz::hex(s) + " gave " + fuzz::hex(escaped));
    FUZZ_CHECK(escaped.size() <= kMax, "written too long");

    // An escaped text that holds all of s reads back as s; a read text, written and read again, is the
    // same text (the alternative letters are written in their one form).
    if (consumed == s.size())
        FUZZ_CHECK(take(Q_TextFromEscaped(escaped.c_str()), s) == s, "round trip of " + fuzz::hex(s));
    size_t all = 0;
    const std::string again = take(Q_TextToEscaped(plain.c_str()), s);
    modelToEscaped(plain, &all);
    if (all == plain.size())
        FUZZ_CHECK(take(Q_TextFromEscaped(again.c_str()), s) == plain, "read, written and read: " + fuzz::hex(s));
    return 0;
}
