/*
 * Turns the raw command line into launch settings in one left-to-right pass. SkipProgramName finds
 * where the arguments begin; ParseCommandLine then pulls tokens through NextToken, which moves the
 * caller's cursor forward. Options come first, the first other token is the client, and anything
 * after it is an error. Settings are filled along the way, so a failed parse may leave some
 * already changed.
 */
#include "host/cmdline.h"


namespace ovhost {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// ASCII-only case-insensitive comparison of an option name with a lower-case table entry.
bool sameOption(const char *name, const char *entry) {
    for (;; ++name, ++entry) {
        char c = *name;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        // Also ends the loop when one string is shorter: "rem" against "remote" stops at NUL
        // versus 'o', so neither is read past its end.
        if (c != *entry) return false;
        if (!c) return true;
    }
}

void report(MessageWriter write, void *context, const char *format_head, const char *arg,
            const char *format_tail) {
    if (!write) return;
    std::string text(format_head);
    if (arg) text += arg;
    text += format_tail;
    write(context, text.c_str());
}

}  // namespace

bool NextToken(const char **cursor, char *out) {
    const char *p = *cursor;
    std::size_t stored = 0;
    out[0] = '\0';
    while (isBlank(*p)) ++p;
    if (!*p) {
        *cursor = p;
        return false;
    }
    const bool quoted = *p == '"';
    if (quoted) ++p;
    while (*p) {
        if (quoted ? *p == '"' : isBlank(*p)) break;
        // Excess characters are dropped but still stepped over, so the tail of a long token does
        // not come back as the next one.
        if (stored < kTokenCapacity - 1) out[stored++] = *p;
        ++p;
    }
    // No blank is needed after the closing quote: "a"b gives a, then b.
    if (quoted && *p == '"') ++p;
    out[stored] = '\0';
    *cursor = p;
    return true;
}

bool ParseCommandLine(const char *text, LaunchSettings &settings, MessageWriter write, void *context) {
    const char *cursor = text ? text : "";
    char token[kTokenCapacity];

    if (!NextToken(&cursor, token)) {
        report(write, context, "No client specified\n", nullptr, "");
        return false;
    }
    while (token[0] == '/' || token[0] == '-') {
        const char *name = token + 1;
        if (sameOption(name, "remote") || sameOption(name, "rem") || sameOption(name, "r")) {
            char machine[kTokenCapacity];
            // With no machine name left, the read after the option chain fails too and reports the
            // missing client.
            if (NextToken(&cursor, machine)) {
                settings.has_machine = true;
                settings.machine = machine;
            }
        } else if (sameOption(name, "verbose")) {
            settings.verbose = true;
        } else if (sameOption(name, "break")) {
            settings.break_flag = true;
        } else {
            report(write, context, "Unknown option: ", name, "\n");
            return false;
        }
        if (!NextToken(&cursor, token)) {
            report(write, context, "No client specified\n", nullptr, "");
            return false;
        }
    }
    // A quoted empty token ("") is read successfully, so it has to be turned down here.
    if (!token[0]) {
        report(write, context, "No client specified\n", nullptr, "");
        return false;
    }
    settings.client = token;
    if (NextToken(&cursor, token)) {
        report(write, context, "What's this: ", token, "\n");
        return false;
    }
    return true;
}

const char *SkipProgramName(const char *command_line) {
    const char *p = command_line ? command_line : "";
    if (*p == '"') {
        ++p;
        while (*p && *p != '"') ++p;
        if (*p == '"') ++p;
    } else {
        while (*p && !isBlank(*p)) ++p;
    }
    return p;
}

}  // namespace ovhost
