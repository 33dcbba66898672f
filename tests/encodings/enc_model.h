// An independent model of the encodings' character boundaries, for checking the runtime against.
#ifndef OV_TESTS_ENC_MODEL_H
#define OV_TESTS_ENC_MODEL_H

#include <string>
#include <vector>

namespace encmodel {

inline bool in(int b, int lo, int hi) { return b >= lo && b <= hi; }

inline bool isLead(int enc, unsigned char b) {
    switch (enc) {
    case 1: return in(b, 0x81, 0x9F) || in(b, 0xE0, 0xFC);
    case 2: case 3: return in(b, 0xA1, 0xFE);
    case 4: return in(b, 0x81, 0xFE);
    default: return false;
    }
}

inline bool isTrail(int enc, unsigned char b) {
    switch (enc) {
    case 1: return in(b, 0x40, 0x7E) || in(b, 0x80, 0xFC);
    case 2: return in(b, 0xA1, 0xFE);
    case 3: return in(b, 0x40, 0x7E) || in(b, 0xA1, 0xFE);
    case 4: return in(b, 0x40, 0xFE);
    default: return false;
    }
}

// Start offsets of the characters of s (up to its first NUL), and the length of each.
struct Chars {
    std::vector<int> start, length;
    bool isStart(int i) const {
        for (int s : start) if (s == i) return true;
        return false;
    }
};

inline Chars chars(const std::string &s, int enc) {
    Chars c;
    const size_t n = s.find('\0') == std::string::npos ? s.size() : s.find('\0');
    for (size_t i = 0; i < n;) {
        int len = (i + 1 < n && isLead(enc, s[i]) && isTrail(enc, s[i + 1])) ? 2 : 1;
        c.start.push_back(int(i));
        c.length.push_back(len);
        i += len;
    }
    return c;
}

// For each byte of s, whether it is the second byte of a two-byte character.
inline std::vector<bool> seconds(const std::string &s, int enc) {
    std::vector<bool> v(s.size(), false);
    Chars c = chars(s, enc);
    for (size_t k = 0; k < c.start.size(); ++k)
        if (c.length[k] == 2) v[c.start[k] + 1] = true;
    return v;
}

inline bool isSecond(const std::string &s, int i, int enc) {
    return i >= 0 && size_t(i) < s.size() && seconds(s, enc)[i];
}

}  // namespace encmodel

#endif
