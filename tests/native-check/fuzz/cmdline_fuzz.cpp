// The ovhost command line: the input is the text after the program name (and, read again, a whole process
// command line). Tokens, the parse result and the one message of a failure are checked against a model
// of the tokenizer and the parser.
#include "fuzz.h"
#include "harness.h"

#include "host/cmdline.h"

#include <memory>
#include <vector>

using harness::Buffer;

namespace {

const size_t kKeep = ovhost::kTokenCapacity - 1;

bool blank(char c) { return c == ' ' || c == '\t'; }

// The tokens as documented: a quoted token runs to the next double quote, which is consumed; others end
// before a blank; each keeps at most kKeep characters.
std::vector<std::string> modelTokens(const std::string &s) {
    std::vector<std::string> out;
    size_t i = 0;
    for (;;) {
        while (i < s.size() && blank(s[i])) ++i;
        if (i >= s.size()) return out;
        std::string t;
        if (s[i] == '"') {
            ++i;
            while (i < s.size() && s[i] != '"') t += s[i++];
            if (i < s.size()) ++i;
        } else {
            while (i < s.size() && !blank(s[i])) t += s[i++];
        }
        out.push_back(t.substr(0, kKeep));
    }
}

struct Outcome {
    bool ok = false;
    std::string message;
    ovhost::LaunchSettings settings;
};

std::string lowerAscii(std::string s) {
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

Outcome modelParse(const std::vector<std::string> &tokens) {
    Outcome r;
    size_t next = 0;
    auto read = [&](std::string &t) {
        if (next >= tokens.size()) return false;
        t = tokens[next++];
        return true;
    };
    std::string token;
    if (!read(token)) {
        r.message = "No client specified\n";
        return r;
    }
    while (!token.empty() && (token[0] == '/' || token[0] == '-')) {
        const std::string name = lowerAscii(token.substr(1));
        if (name == "remote" || name == "rem" || name == "r") {
            std::string machine;
            if (read(machine)) {
                r.settings.has_machine = true;
                r.settings.machine = machine;
            }
        } else if (name == "verbose") {
            r.settings.verbose = true;
        } else if (name == "break") {
            r.settings.break_flag = true;
        } else {
            r.message = "Unknown option: " + token.substr(1) + "\n";
            return r;
        }
        if (!read(token)) {
            r.message = "No client specified\n";
            return r;
        }
    }
    if (token.empty()) {
        r.message = "No client specified\n";
        return r;
    }
    r.settings.client = token;
    std::string extra;
    if (read(extra)) {
        r.message = "What's this: " + extra + "\n";
        return r;
    }
    r.ok = true;
    return r;
}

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
    const Outcome want = modelParse(modelTokens(s));
    ovhost::LaunchSettings got;
    Messages messages;
    const bool ok = ovhost::ParseCommandLine(line, got, collect, &messages);
    const std::string what = "line: " + fuzz::hex(s);
    FUZZ_CHECK(ok == want.ok, what);
    FUZZ_CHECK(ok ? messages.count == 0 : messages.count == 1 && messages.text == want.message, what + " message: " + messages.text);
    FUZZ_CHECK(got.has_machine == want.settings.has_machine && got.machine == want.settings.machine, what);
    FUZZ_CHECK(got.break_flag == want.settings.break_flag && got.verbose == want.settings.verbose, what);
    if (ok) FUZZ_CHECK(got.client == want.settings.client && got.client.size() <= kKeep, what);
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
    const std::vector<std::string> want = modelTokens(s);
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
        while (skip < s.size() && !blank(s[skip])) ++skip;
    }
    FUZZ_CHECK(rest == begin + skip, "program name: " + fuzz::hex(s));
    checkParse(rest, s.substr(skip));
    return 0;
}
