// The texts of scenario files, as the scenario reader reads them back: quoted byte texts and result
// codes. The test server's transcript and the client runtime's recordings write theirs with these.
#ifndef OV_SCENARIO_TEXT_H
#define OV_SCENARIO_TEXT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace ovscenario {

// `count` bytes in double quotes, as scenario files and the transcript write texts: \" and \\, the
// control characters (below 0x20, and 0x7F) as \xHH, and with `highAsHex` the bytes above 0x7F too.
inline std::string Quoted(const char *bytes, size_t count, bool highAsHex = false) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (size_t i = 0; i < count; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7F || (highAsHex && c > 0x7F)) {
            out += "\\x";
            out += kDigits[c >> 4];
            out += kDigits[c & 15];
        } else {
            out += static_cast<char>(c);
        }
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
