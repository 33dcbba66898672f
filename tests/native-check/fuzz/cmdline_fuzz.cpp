// The ovhost command line: the input is the text after the program name (and, read again, a whole process
// command line). Tokens, the parse result and the one message of a failure are checked against a model
// of the tokenizer and the parser.
#include "cmdline_model.h"
#include "fuzz.h"
#include "harness.h"

#include "host/cmdline.h"

#include <memory>
#include <vector>

using harness::Buffer;

namespace {

struct Messages {
    int count = 0;
    std::string text;
};

void collect(void *context, const char *text) {
    Messages *m = static_cast<Messages *>(context);
    ++m->count;
    m->text = text;
}

void checkParse(const char *line, const std::string &s) {
    const cmdmodel::Outcome want = cmdmodel::parse(cmdmodel::tokens(s));
    ovhost::LaunchSettings got;
    Messages messages;
    const bool ok = ovhost::ParseCommandLine(line, got, collect, &messages);
    const std::string what = "line: " + fuzz::hex(s);
    FUZZ_CHECK(ok == want.ok, what);
    FUZZ_CHECK(ok ? messages.count == 0 : messages.count == 1 && messages.text == want.message, what + " message: " + messages.text);
    FUZZ_CHECK(got.has_machine == want.settings.has_machine && got.machine == want.settings.machine, what);
    FUZZ_CHECK(got.break_flag == want.settings.break_flag && got.verbose == want.settings.verbose, what);
    if (ok) FUZZ_CHECK(got.client == want.settings.client && got.client.size() <= cmdmodel::kKeep, what);
    ovhost::LaunchSettings quiet;
    FUZZ_CHECK(ovhost::ParseCommandLine(line, quiet, nullptr, nullptr) == ok && quiet.client == got.client, what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Input in(data, size);
    const std::string s = in.rest();
    std::unique_ptr<Buffer> text(harness::terminated(s));
    const char *const begin = text->get();

    // Tokens, one call at a time, into a buffer of exactly the token capacity.
    const std::vector<std::string> want = cmdmodel::tokens(s);
    Buffer token(ovhost::kTokenCapacity);
    const char *cursor = begin;
    size_t n = 0;
    while (ovhost::NextToken(&cursor, token.get())) {
        FUZZ_CHECK(cursor > begin && cursor <= begin + s.size(), "cursor out of the text");
        FUZZ_CHECK(n < want.size() && token.get() == want[n], "token " + std::to_string(n) + ": " + fuzz::hex(token.get()));
        ++n;
    }
    FUZZ_CHECK(n == want.size() && *cursor == '\0' && token.get()[0] == '\0', "tokens end early");

    checkParse(begin, s);
    if (s.empty()) checkParse(nullptr, s);

    // The same text as a whole process command line: the program name, then the arguments.
    const char *rest = ovhost::SkipProgramName(begin);
    size_t skip = 0;
    if (!s.empty() && s[0] == '"') {
        skip = s.find('"', 1);
        skip = skip == std::string::npos ? s.size() : skip + 1;
    } else {
        while (skip < s.size() && !cmdmodel::blank(s[skip])) ++skip;
    }
    FUZZ_CHECK(rest == begin + skip, "program name: " + fuzz::hex(s));
    checkParse(rest, s.substr(skip));
    return 0;
}
