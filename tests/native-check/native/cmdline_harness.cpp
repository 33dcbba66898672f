// The ovhost command-line tokenizer and parser under random command lines: options, quotes left open,
// tabs, tokens past the buffer, and any bytes.
#include "cmdline_model.h"
#include "harness.h"

#include "host/cmdline.h"

#include <memory>

using harness::Buffer;
using harness::Rng;

namespace {

// Gives raw random text in 15 of 100 cases, otherwise up to six pieces, each behind its own
// separator, so the option paths are reached far more often than by random bytes.
std::string commandLine(Rng &rng) {
    if (rng.chance(15)) return harness::randomText(rng, 60);
    static const char *const words[] = {"/r", "-remote", "/REM", "/verbose", "-Break", "/x", "-", "/", "client.dll",
                                        "\"quoted name\"", "\"open", "\"\"", "machine", "a\"b", "\t"};
    std::string s;
    int n = static_cast<int>(rng.below(7));
    for (int i = 0; i < n; ++i) {
        // One time in ten there is no separator, so pieces run together: machine followed by a"b
        // becomes the single token machinea"b, with a quote inside it.
        s += rng.chance(80) ? " " : (rng.chance(50) ? "\t  " : "");
        if (rng.chance(8)) s += std::string(900 + rng.below(400), rng.chance(50) ? 'k' : '\x81');
        else s += words[rng.below(sizeof words / sizeof words[0])];
    }
    if (rng.chance(20)) s += "  ";
    return s;
}

struct Messages {
    int count = 0;
    bool allEndInNewline = true;
    std::string last;
};

// The callback given to ParseCommandLine; context must point to a Messages. The text is copied, so
// it need not outlive the call.
void collect(void *context, const char *text) {
    Messages *m = static_cast<Messages *>(context);
    ++m->count;
    size_t n = std::strlen(text);
    // The length is tested first, since an empty message has no last byte to look at.
    if (!n || text[n - 1] != '\n') m->allEndInNewline = false;
    m->last = text;
}

}  // namespace

int main() {
    Rng rng(0xC0AA4D11E5ull);
    long cases = 0;
    for (int i = 0; i < 5000; ++i, ++cases) {
        std::string s = commandLine(rng);
        std::unique_ptr<Buffer> text(harness::terminated(s));

        const std::vector<std::string> want = cmdmodel::tokens(s);
        const char *cursor = text->get();
        Buffer token(ovhost::kTokenCapacity);
        std::vector<std::string> got;
        while (ovhost::NextToken(&cursor, token.get())) {
            CHECK(cursor > text->get() && cursor <= text->get() + s.size(), s);
            CHECK(strnlen(token.get(), ovhost::kTokenCapacity) < ovhost::kTokenCapacity, s);
            got.push_back(token.get());
            // A token uses up at least one byte of the text, so a longer list means the cursor is
            // stuck; leaving here keeps the run from hanging.
            if (got.size() > s.size() + 1) break;
        }
        CHECK(got == want && *cursor == '\0' && token.get()[0] == '\0', s);

        ovhost::LaunchSettings settings;
        Messages messages;
        // A null line must parse like one without tokens, so the model below is then given an
        // empty list.
        const char *line = rng.chance(3) ? nullptr : text->get();
        bool ok = ovhost::ParseCommandLine(line, settings, collect, &messages);
        CHECK(ok ? messages.count == 0 && !settings.client.empty() && settings.client.size() < ovhost::kTokenCapacity
                 : messages.count == 1 && messages.allEndInNewline, s);
        if (settings.has_machine) CHECK(settings.machine.size() < ovhost::kTokenCapacity, s);
        const cmdmodel::Outcome model = cmdmodel::parse(line ? want : std::vector<std::string>());
        CHECK(ok == model.ok && (ok ? settings.client == model.settings.client : messages.last == model.message), s);
        // Parsing without a callback must give the same result and client, so reporting has no
        // influence on parsing.
        ovhost::LaunchSettings quiet;
        CHECK(ovhost::ParseCommandLine(line, quiet, nullptr, nullptr) == ok && quiet.client == settings.client, s);

        const char *rest = ovhost::SkipProgramName(text->get());
        CHECK(rest >= text->get() && rest <= text->get() + s.size(), s);
    }
    CHECK(*ovhost::SkipProgramName(nullptr) == '\0', "null");
    return harness::finish("cmdline", cases);
}
