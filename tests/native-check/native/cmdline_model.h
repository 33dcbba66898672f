// A model of the ovhost command line, written from its documented rules: the tokens of a text, and the
// settings or the one message that parsing them gives. Shared by the native harness and the fuzz target.
#ifndef OV_NATIVE_CMDLINE_MODEL_H
#define OV_NATIVE_CMDLINE_MODEL_H

#include "host/cmdline.h"

#include <string>
#include <vector>

namespace cmdmodel {

const size_t kKeep = ovhost::kTokenCapacity - 1;  // characters a token keeps

inline bool blank(char c) { return c == ' ' || c == '\t'; }

// The tokens: blanks (spaces and tabs) separate them; a quoted token runs to the next double quote, which
// is consumed; others end before a blank; each keeps at most kKeep characters.
inline std::vector<std::string> tokens(const std::string &s) {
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

inline std::string lowerAscii(std::string s) {
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// What parsing the tokens gives: options ('/' or '-' and a name of any case: remote, rem or r, which take
// the next token as the machine, verbose, break) before the client, and nothing after it.
inline Outcome parse(const std::vector<std::string> &tokens) {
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

}  // namespace cmdmodel

#endif
