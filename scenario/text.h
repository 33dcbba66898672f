// The texts of scenario files, as the scenario reader reads them back: quoted byte texts and result
// codes. The test server's transcript and the client runtime's recordings write theirs with these.
#ifndef OV_SCENARIO_TEXT_H
#define OV_SCENARIO_TEXT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace ovscenario {

// A value for the placeholder ${NAME} of scenario texts: a line NAME=VALUE of a secrets file.
struct Secret {
    std::string name;   // a letter or '_', then letters, digits and '_'
    std::string value;  // not empty, no NUL, CR or LF
};
using Secrets = std::vector<Secret>;

// `count` bytes in double quotes, as scenario files and the transcript write texts: \" and \\, the
// control characters (below 0x20, and 0x7F) as \xHH, a '$' followed by '{' as \x24 (so that it does not
// read as a placeholder), and with `highAsHex` the bytes above 0x7F as \xHH too. With `secrets`, each
// occurrence of a secret's value is written as its placeholder ${NAME}, the longest value where
// several begin.
inline std::string Quoted(const char *bytes, size_t count, bool highAsHex = false, const Secrets *secrets = nullptr) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (size_t i = 0; i < count;) {
        const Secret *hidden = nullptr;
        for (size_t k = 0; secrets && k < secrets->size(); ++k) {
            const Secret &s = (*secrets)[k];
            if (!s.value.empty() && s.value.size() <= count - i && std::memcmp(bytes + i, s.value.data(), s.value.size()) == 0 &&
                (!hidden || s.value.size() > hidden->value.size()))
                hidden = &s;
        }
        if (hidden) {
            out += "${" + hidden->name + "}";
            i += hidden->value.size();
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F || (highAsHex && c > 0x7F) || (c == '$' && i + 1 < count && bytes[i + 1] == '{')) {
            out += "\\x";
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    return out + "\"";
}

// A NUL-terminated text as Quoted writes it, or null.
inline std::string QuotedText(const char *text) { return text ? Quoted(text, std::strlen(text)) : "null"; }

// 0x and eight upper-case hexadecimal digits, as result codes are written.
inline std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(value));
    return text;
}

}  // namespace ovscenario

#endif
