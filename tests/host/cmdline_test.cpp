/*
 * Pins down how the host reads its command line, from skipping the program name through splitting
 * tokens to filling the launch settings. The tokenizer table goes through tokens(), which drains a
 * whole string and also checks the state left by the last, failed read. The parser table gives
 * each row fresh settings and a fresh Captured, so no flag or message carries over from the row
 * before. Messages reach a test through capture(), which finds its Captured by the context pointer
 * handed to the parser.
 */
#include "host/cmdline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The loop ends on NextToken's return value and not on an empty token, because an empty quoted
// token is a valid result: "" x gives an empty string and then x.
std::vector<std::string> tokens(const std::string &text) {
    std::vector<std::string> out;
    const char *cursor = text.c_str();
    // The buffer is passed without a separate length, so it is sized with the tokenizer's own
    // constant.
    char token[ovhost::kTokenCapacity];
    while (ovhost::NextToken(&cursor, token)) out.emplace_back(token);
    // The failed read must also use up trailing blanks: for a text of blanks and tabs alone the
    // cursor still ends on the terminator.
    EXPECT_EQ(*cursor, '\0');
    EXPECT_EQ(token[0], '\0');  // the failed read leaves the output empty
    return out;
}

TEST(HostTokenizer, Table) {
    // 1023 characters is the longest token kept. The excess is dropped and does not come back as a
    // second token: 2000 a's followed by next give 1023 a's, then next.
    const std::string a2000(2000, 'a'), a1023(1023, 'a');
    struct Case {
        std::string text;
        std::vector<std::string> expected;
    };
    // A quote opens a quoted token only at the token's start, so ab"cd ef" splits at the blank
    // into ab"cd and ef". A closing quote ends the token even with no blank after it. A backslash
    // does not escape a quote, and a line break does not separate tokens.
    const Case cases[] = {
        {"", {}},
        {" \t  ", {}},
        {"one", {"one"}},
        {"  a b\tc  ", {"a", "b", "c"}},
        {"\"a b\" c", {"a b", "c"}},
        {"\"\"", {""}},
        {"\"\" x", {"", "x"}},
        {"\"open ended", {"open ended"}},
        {"\"abc\"def", {"abc", "def"}},
        {"\"abc\"\"def\"", {"abc", "def"}},
        {"ab\"cd ef\"", {"ab\"cd", "ef\""}},
        {"a\\\"b", {"a\\\"b"}},
        {"line\nbreak", {"line\nbreak"}},
        {a2000, {a1023}},
        {a2000 + " next", {a1023, "next"}},
        {"\"" + a2000 + " b\" c", {a1023, "c"}},
        {std::string(1023, 'b'), {std::string(1023, 'b')}},
        {std::string(1024, 'b'), {std::string(1023, 'b')}},
    };
    for (const Case &c : cases) {
        // The trace is cut to 40 characters so that a failure in one of the 2000-character rows
        // stays readable.
        SCOPED_TRACE(c.text.substr(0, 40));
        EXPECT_EQ(tokens(c.text), c.expected);
    }
}

// The two kinds of token leave the cursor differently: after ab it stays on the blank at offset 2,
// after "x" it has passed the closing quote and stands at offset 3.
TEST(HostTokenizer, LeavesTheBlankAfterAnUnquotedToken) {
    const char *text = "ab  cd";
    const char *cursor = text;
    char token[ovhost::kTokenCapacity];
    ASSERT_TRUE(ovhost::NextToken(&cursor, token));
    EXPECT_STREQ(token, "ab");
    EXPECT_EQ(cursor, text + 2);
    const char *quoted = "\"x\" y";
    cursor = quoted;
    ASSERT_TRUE(ovhost::NextToken(&cursor, token));
    EXPECT_EQ(cursor, quoted + 3);  // the closing quote is consumed
}

struct Captured {
    std::vector<std::string> messages;
};
// The context must point to a live Captured, since the cast checks nothing. The text is copied
// into a string, so it need not outlive the call.
void capture(void *context, const char *text) { static_cast<Captured *>(context)->messages.emplace_back(text); }

TEST(HostParser, Table) {
    struct Case {
        std::string text;
        bool ok;
        std::string client;
        // Kept apart from the name because an empty machine name can be given: -r "" c sets
        // has_machine and leaves machine empty.
        bool has_machine;
        std::string machine;
        bool break_flag, verbose;
        std::string message;
    };
    const std::string long_name(2000, 'n');
    // The machine option is accepted as r, rem or remote in any case and after either - or /, but
    // re is refused. It takes the next token whatever that looks like, so -r -break c names the
    // machine -break and leaves the break flag off. When it is repeated, the last name wins.
    const Case cases[] = {
        {"", false, "", false, "", false, false, "No client specified\n"},
        {"   ", false, "", false, "", false, false, "No client specified\n"},
        {"-remote", false, "", false, "", false, false, "No client specified\n"},
        {"-r server", false, "", true, "server", false, false, "No client specified\n"},
        {"-verbose", false, "", false, "", false, true, "No client specified\n"},
        {"client.dll", true, "client.dll", false, "", false, false, ""},
        {"/R host client.dll", true, "client.dll", true, "host", false, false, ""},
        {"-rem host c", true, "c", true, "host", false, false, ""},
        {"/Remote host c", true, "c", true, "host", false, false, ""},
        {"-r one -REMOTE two c", true, "c", true, "two", false, false, ""},
        {"-r -break c", true, "c", true, "-break", false, false, ""},
        {"-r \"\" c", true, "c", true, "", false, false, ""},
        {"-break c", true, "c", false, "", true, false, ""},
        {"/BREAK -Verbose c", true, "c", false, "", true, true, ""},
        {"-verbose c", true, "c", false, "", false, true, ""},
        {"-x c", false, "", false, "", false, false, "Unknown option: x\n"},
        {"- c", false, "", false, "", false, false, "Unknown option: \n"},
        {"/ c", false, "", false, "", false, false, "Unknown option: \n"},
        {"-re c", false, "", false, "", false, false, "Unknown option: re\n"},
        {"--r c", false, "", false, "", false, false, "Unknown option: -r\n"},
        {"-breakx c", false, "", false, "", false, false, "Unknown option: breakx\n"},
        {"-verbose -Bogus c", false, "", false, "", false, true, "Unknown option: Bogus\n"},
        {"c extra", false, "c", false, "", false, false, "What's this: extra\n"},
        {"c -verbose", false, "c", false, "", false, false, "What's this: -verbose\n"},
        {"c one two", false, "c", false, "", false, false, "What's this: one\n"},
        {"\"c\"x", false, "c", false, "", false, false, "What's this: x\n"},
        {"\"\"", false, "", false, "", false, false, "No client specified\n"},
        {"-verbose \"\"", false, "", false, "", false, true, "No client specified\n"},
        {"\"my client.dll\"", true, "my client.dll", false, "", false, false, ""},
        {"my client.dll", false, "my", false, "", false, false, "What's this: client.dll\n"},
        {long_name, true, std::string(1023, 'n'), false, "", false, false, ""},
        {"c " + long_name, false, "c", false, "", false, false, "What's this: " + std::string(1023, 'n') + "\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        ovhost::LaunchSettings settings;
        Captured out;
        EXPECT_EQ(ovhost::ParseCommandLine(c.text.c_str(), settings, &capture, &out), c.ok);
        if (c.ok) {
            EXPECT_TRUE(out.messages.empty());
            EXPECT_EQ(settings.client, c.client);
        } else {
            // Exactly one message means parsing stops at the first error: c one two complains
            // about one and not about two. The assertion also guards the index below against an
            // empty list.
            ASSERT_EQ(out.messages.size(), 1u);
            EXPECT_EQ(out.messages[0], c.message);
        }
        // These are compared on failing rows too, because options read before the error stay set:
        // -verbose -Bogus c fails with verbose true.
        EXPECT_EQ(settings.has_machine, c.has_machine);
        EXPECT_EQ(settings.machine, c.machine);
        EXPECT_EQ(settings.break_flag, c.break_flag);
        EXPECT_EQ(settings.verbose, c.verbose);
    }
}

TEST(HostParser, NullTextAndNoWriter) {
    ovhost::LaunchSettings settings;
    Captured out;
    EXPECT_FALSE(ovhost::ParseCommandLine(nullptr, settings, &capture, &out));
    ASSERT_EQ(out.messages.size(), 1u);
    EXPECT_EQ(out.messages[0], "No client specified\n");
    // Without a writer the return value is the only report, and neither outcome may depend on the
    // callback being there.
    EXPECT_FALSE(ovhost::ParseCommandLine("-x c", settings, nullptr, nullptr));
    EXPECT_TRUE(ovhost::ParseCommandLine("c", settings, nullptr, nullptr));
}

TEST(HostParser, SkipsTheProgramName) {
    struct Case {
        const char *line;
        const char *rest;
    };
    // The rest begins right after the closing quote, or on the first blank or tab after an
    // unquoted name, and that blank is kept. A quote that is never closed takes the whole line as
    // the name.
    const Case cases[] = {
        {"\"C:\\Program Files\\ovhost.exe\" -r x c", " -r x c"},
        {"\"C:\\dir\\ovhost.exe\"c", "c"},
        {"ovhost.exe  c.dll", "  c.dll"},
        {"ovhost.exe\tc.dll", "\tc.dll"},
        {"ovhost.exe", ""},
        {"\"unterminated name", ""},
        {"", ""},
    };
    for (const Case &c : cases) EXPECT_STREQ(ovhost::SkipProgramName(c.line), c.rest) << c.line;
    // EXPECT_STREQ tells a null pointer from an empty string, so null input must give back a real
    // empty string.
    EXPECT_STREQ(ovhost::SkipProgramName(nullptr), "");
}

}  // namespace
