// The backslash notation both ways: the input is a text; both readings of it are checked against the
// notation's model, and whole texts must come back unchanged from their escaped form.
#include "fuzz.h"
#include "harness.h"

#include "orvane/chars.h"
#include "orvane/util.h"
#include "support/escape_model.h"

#include <memory>

namespace {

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
    FUZZ_CHECK(plain == escmodel::fromEscaped(s), "read: " + fuzz::hex(s) + " gave " + fuzz::hex(plain));

    size_t consumed = 0;
    const std::string escaped = take(Q_TextToEscaped(text->get()), s);
    FUZZ_CHECK(escaped == escmodel::toEscaped(s, &consumed),
               "written: " + fuzz::hex(s) + " gave " + fuzz::hex(escaped));
    FUZZ_CHECK(escaped.size() <= escmodel::kMostRead, "written too long");

    // An escaped text that holds all of s reads back as s; a read text, written and read again, is the
    // same text (the alternative letters are written in their one form).
    if (consumed == s.size())
        FUZZ_CHECK(take(Q_TextFromEscaped(escaped.c_str()), s) == s, "round trip of " + fuzz::hex(s));
    size_t all = 0;
    const std::string again = take(Q_TextToEscaped(plain.c_str()), s);
    FUZZ_CHECK(again == escmodel::toEscaped(plain, &all), "read and written: " + fuzz::hex(s));
    if (all == plain.size())
        FUZZ_CHECK(take(Q_TextFromEscaped(again.c_str()), s) == plain, "read, written and read: " + fuzz::hex(s));
    return 0;
}
