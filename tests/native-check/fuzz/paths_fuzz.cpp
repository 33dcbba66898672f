// Path texts and path records. Input: an encoding byte, a style byte, a base byte (the kind of base
// record, and which base the text functions get), a size byte, then NUL-separated texts: the path text, a base text, the home directory and the value of the
// variable OVX_F (undefined when empty). Splitting, appending, walking, expansion, the portable grammar
// both ways and the style test are checked against models; resolution against its invariants (bounded,
// no dot components or doubled separators, a normal form of itself); relative texts and portable texts
// against round trips back to the text they came from.
#include "fuzz.h"
#include "harness.h"
#include "platform_native.h"

#include "orvane/enc.h"
#include "orvane/paths.h"
#include "orvane/util.h"
#include "paths/path_platform.h"
#include "support/enc_model.h"

#include <algorithm>
#include <memory>
#include <vector>

using harness::Buffer;

namespace {

// One byte of Q_PATH_TEXT_SIZE is kept for the terminating NUL, so a text of kText bytes still
// fits its buffer.
const size_t kText = Q_PATH_TEXT_SIZE - 1;  // characters of a path text

// Looks at one byte without knowing the encoding. Pass it only a byte that starts a character,
// since the second byte of a double-byte character can equal a backslash.
bool sep(char c) { return c == '\\' || c == '/'; }
bool letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The characters of texts in the current encoding, from the encodings' model.
struct Chars {
    // Read once, when the object is made, so EncCurrent has to be set before a Chars is
    // constructed. A later change of EncCurrent does not reach it.
    const int enc = EncCurrent;
    size_t length(const std::string &s, size_t i) const { return encmodel::charLength(s, i, enc); }
    // The boundaries include the end of the text, so the second last one is where the last
    // character starts. Fewer than two boundaries means an empty text, which gives an empty
    // result.
    std::string last(const std::string &s) const {
        const std::vector<size_t> b = encmodel::bounds(s, enc);
        return b.size() < 2 ? std::string() : s.substr(b[b.size() - 2]);
    }
    // The longest run of whole characters of s from its start within max bytes.
    std::string fit(const std::string &s, size_t max) const { return s.substr(0, encmodel::fitting(s, max, enc)); }
    // Components split at one-byte separators of `seps` (empty ones included).
    std::vector<std::string> components(const std::string &s, const char *seps) const {
        // There is at least one component, even for an empty text: "a\\b" with two backslashes
        // gives "a", "" and "b". strchr also matches a NUL, so s must not contain one; the texts
        // drawn from the input end at their first NUL.
        std::vector<std::string> out;
        size_t from = 0;
        for (size_t i = 0; i < s.size(); i += length(s, i))
            if (length(s, i) == 1 && std::strchr(seps, s[i])) {
                out.push_back(s.substr(from, i - from));
                from = i + 1;
            }
        out.push_back(s.substr(from));
        return out;
    }
};

// A text that grows by whole characters and stops at the first one that does not fit.
struct Growing {
    std::string text;
    // Offsets into text in ascending order; cut relies on that order when it stops at the first
    // end past the limit.
    std::vector<size_t> ends;  // where each character ends
    // Each character of s becomes a place where the text may be cut, so a double-byte character is
    // kept or dropped as a whole.
    void add(const Chars &ch, const std::string &s) {
        for (size_t i = 0; i < s.size(); i += ch.length(s, i)) ends.push_back(text.size() + i + ch.length(s, i));
        text += s;
    }
    // Each byte is a possible cut here, unlike in add. A tag such as "<c>" may therefore end as
    // "<" or "<c" when the limit falls inside it.
    void addBytes(const std::string &s) {
        for (size_t i = 0; i < s.size(); ++i) ends.push_back(text.size() + i + 1);
        text += s;
    }
    // The caller has already measured c as one character, so it gets a single end however many
    // bytes it has.
    void addChar(const std::string &c) {
        text += c;
        ends.push_back(text.size());
    }
    size_t total() const { return text.size(); }
    // Keeps the last character end that is not past max. With ends 1, 3 and 5 and a max of 4 the
    // result has 3 bytes.
    std::string cut(size_t max) const {
        size_t n = 0;
        for (size_t e : ends) {
            if (e > max) break;
            n = e;
        }
        return text.substr(0, n);
    }
};

// ---- Models of the texts ----

size_t modelLeaf(const Chars &ch, const std::string &s) {
    // Gives the offset just past the last backslash or colon, or 0 without one: "C:\x\y.t" gives
    // 5. A forward slash does not count, and neither does a backslash value in the second byte of
    // a character, because only one-byte characters are tested.
    size_t at = 0;
    for (size_t i = 0; i < s.size(); i += ch.length(s, i))
        if (ch.length(s, i) == 1 && (s[i] == '\\' || s[i] == ':')) at = i + 1;
    return at;
}

// The directory loses its last separator unless that separator is the root. "C:\a\b" has its leaf
// at 5 and keeps 4 bytes, "C:\a"; "C:\x" keeps "C:\" and "\x" keeps "\". Both results are cut to
// whole characters within their buffers.
void modelSplit(const Chars &ch, const std::string &s, std::string *dir, std::string *leaf) {
    const size_t n = modelLeaf(ch, s);
    *leaf = ch.fit(s.substr(n), Q_PATH_LEAF_SIZE - 1);
    size_t keep;
    if (n == 0) keep = 0;
    else if (n == 1) keep = 1;
    else if (n == 3 && s[1] == ':' && s[2] == '\\') keep = 3;
    else keep = std::min<size_t>(n - 1, Q_PATH_TEXT_SIZE - 2);
    *dir = ch.fit(s, keep);
}

// A separator goes in unless the text already ends in a whole one-byte backslash. Testing the leaf
// offset as well as the last byte tells that backslash from the second byte of a double-byte
// character. A text ending in "/" also gets one, so "a/" and "b" give "a/\b".
std::string modelAppend(const Chars &ch, const std::string &text, const std::string &component, int size) {
    if (component.empty() || size <= 0) return text;
    const size_t room = static_cast<size_t>(size) - 1;
    // Leaving here when the text fills the room also guarantees that room - out.size() below
    // cannot wrap after a separator is added. With size 5, "abc" becomes "abc\" and 0 bytes remain
    // for the component.
    if (text.size() >= room) return text;
    std::string out = text;
    if (!out.empty() && (modelLeaf(ch, out) < out.size() || !sep(out.back()))) out += '\\';
    return out + ch.fit(component, room - out.size());
}

// Only backslashes divide, and empty parts are skipped: "\a\\b/c" gives "a" and "b/c". A part that
// is too long is shortened, not split.
std::vector<std::string> modelWalk(const Chars &ch, const std::string &s) {
    std::vector<std::string> out;
    for (const std::string &c : ch.components(s, "\\"))
        if (!c.empty()) out.push_back(ch.fit(c, Q_PATH_COMPONENT_SIZE - 1));
    return out;
}

// Expands a leading "~" and "$NAME" references, where a name runs up to the next separator. The
// result is limited only at the end, at a character boundary.
std::string modelExpand(const Chars &ch, const std::string &t, const std::string &home) {
    if (t.empty() || (t[0] != '~' && t.find('$') == std::string::npos)) return t;
    Growing out;
    std::string value;
    for (size_t i = 0; i < t.size();) {
        const size_t n = ch.length(t, i);
        // A "$" directly before a "." is an ordinary character, as in "a$.txt", except at the very
        // start of the text, where it still begins a name.
        if (n == 1 && t[i] == '$' && (i == 0 || i + 1 >= t.size() || t[i + 1] != '.')) {
            size_t end = i + 1;
            while (end < t.size() && !sep(t[end])) end += ch.length(t, end);
            // One undefined variable undoes the whole expansion: the original text comes back,
            // including a "~" or an earlier variable that had already been replaced.
            if (!ovpath::envLookup(t.substr(i + 1, end - i - 1).c_str(), value)) return t;
            out.add(ch, value);
            i = end;
        } else if (n == 1 && t[i] == '~' && i == 0) {
            // The "~" is consumed in both cases, but home takes its place only when it stands
            // alone or before a separator. "~\a" becomes home followed by "\a", while "~a" becomes
            // "a".
            if (t.size() == 1 || sep(t[1])) out.add(ch, home);
            i = 1;
        } else {
            out.addChar(t.substr(i, n));
            i += n;
        }
    }
    return out.cut(kText);
}

// Where the output ends when a ".." removes the component before the separator at `at`: nothing is cut
// after a ':'; otherwise back to the previous separator or ':' (a ':' stays, and so does a separator
// that is the output's first character).
size_t modelCutBack(const Chars &ch, const std::string &out, size_t at) {
    // For "C:\a\b\" with the separator at 6, the scan sees separators or colons at 1, 2 and 4 and
    // the result is 4, leaving "C:\a". For "C:\" with the separator at 2, the character before it
    // is the colon, so the result is 2 and "C:" stays.
    long lastChar = -1, found = -1;
    for (size_t i = 0; i < at; i += ch.length(out, i)) {
        if (i + ch.length(out, i) > at) break;
        lastChar = static_cast<long>(i);
        if (ch.length(out, i) == 1 && (sep(out[i]) || out[i] == ':')) found = static_cast<long>(i);
    }
    if (lastChar >= 0 && out[static_cast<size_t>(lastChar)] == ':' && found == lastChar) return at;
    // Without an earlier separator the whole component goes. When the separator is itself the
    // first character, 1 is returned so that the leading separator survives.
    if (found < 0) return at == 0 ? 1 : 0;
    if (out[static_cast<size_t>(found)] == ':') return static_cast<size_t>(found) + 1;
    return found == 0 ? 1 : static_cast<size_t>(found);
}

// Expansion comes first, because it decides whether the text is rooted: a "~" or a variable may
// turn into a drive path. The base is used only for a text that is still unrooted after that.
std::string modelNormalize(const Chars &ch, const std::string &text, const char *base, const std::string &home) {
    const std::string t = modelExpand(ch, text, home);
    const bool rooted = !t.empty() && (sep(t[0]) || (t.size() > 1 && t[1] == ':'));
    const std::string work = !rooted && base && base[0] ? modelAppend(ch, ch.fit(base, kText), t, Q_PATH_TEXT_SIZE)
                                                        : ch.fit(t, kText);
    std::string out;
    size_t lastSep = std::string::npos;
    bool rootKept = false;  // a ".." cut the output back to its leading separator: the next run adds none
    for (size_t i = 0; i < work.size();) {
        if (sep(work[i])) {
            // A leading pair of backslashes is kept by copying the first one here and the second
            // one below. Two forward slashes get no such treatment and shrink to one.
            if (i == 0 && work.compare(0, 2, "\\\\") == 0) out += work[i++];
            if (rootKept) {
                lastSep = 0;
                ++i;
            } else {
                // The first separator of a run is copied as it is and the others are skipped, so a
                // backslash followed by slashes stays a single backslash. lastSep remembers its
                // offset for a following "..".
                lastSep = out.size();
                out += work[i++];
            }
            rootKept = false;
            while (i < work.size() && sep(work[i])) ++i;
            continue;
        }
        size_t end = i;
        while (end < work.size() && !sep(work[end])) end += ch.length(work, end);
        const std::string component = work.substr(i, end - i);
        // The separators after "." go with it, since the one before it is already in the output:
        // "a\.\b" gives "a\b".
        if (component == ".") {
            for (i = end; i < work.size() && sep(work[i]);) ++i;
        } else if (component == "..") {
            // A ".." before any separator is dropped without cutting anything. Otherwise
            // "C:\a\..\b" is cut back to "C:", and the next separator and component make it
            // "C:\b".
            if (lastSep != std::string::npos) {
                out.resize(modelCutBack(ch, out, lastSep));
                rootKept = out.size() == 1 && sep(out[0]);
            }
            i = end;
        } else {
            out += component;
            rootKept = false;
            i = end;
        }
    }
    return out;
}

// The portable grammar: 0 with the platform text, or -1.
int modelPortable(const Chars &ch, const std::string &t, std::string *platform) {
    std::string built;
    bool volume = false, rootAfterVolume = false, root = false, host = false;
    size_t i = 0;
    auto put = [&](const std::string &s) {
        if (built.size() + s.size() > kText) return false;
        built += s;
        return true;
    };
    // Cleared first and set only on success, so that a refused text leaves an empty platform text,
    // which the callers compare as well.
    platform->clear();
    // Each round reads one three-character tag and its token. A "<" that does not begin a full tag
    // ends the loop without an error, so "<c>a<" still gives "a".
    while (i + 2 < t.size() && t[i] == '<' && letter(t[i + 1]) && t[i + 2] == '>') {
        const char kind = t[i + 1];
        i += 3;
        std::string token;
        bool cut = false;
        while (i < t.size() && t[i] != '<') {
            // A backslash makes the next character literal, which is how a token can hold "<". A
            // backslash at the very end of the text is dropped.
            if (t[i] == '\\' && ++i >= t.size()) break;
            const size_t n = ch.length(t, i);
            // A token holds at most 255 bytes. After the first character that does not fit, the
            // rest is read but ignored, even a shorter character that would still have fitted.
            if (!cut && token.size() + n <= 255) token += t.substr(i, n);
            else cut = true;
            i += n;
        }
        bool ok = true;
        switch (kind) {
        case 'v':
            if (!built.empty()) return -1;
            ok = put(token + "\\");
            volume = true;
            rootAfterVolume = false;
            break;
        case 'h':
            if (!built.empty()) return -1;
            ok = put("\\" + token + "\\");
            host = true;
            break;
        case 'r':
            // The volume has already added its separator, so the first "<r>" after it adds
            // nothing: "<v>C:<r><c>a" gives "C:\a". Without a volume, "<r>" is accepted only at
            // the front, and a second one is refused.
            if (volume && !rootAfterVolume) rootAfterVolume = true;
            else if (!built.empty()) return -1;
            else ok = put("\\");
            root = true;
            break;
        case 'c': ok = put(token + "\\"); break;
        case 'u':
            // Going up is refused once a root or a host has been given, but is accepted after a
            // volume alone.
            if (root || host) return -1;
            ok = put("..\\");
            break;
        // Any other letter is skipped together with its token, so a text made only of such tags
        // fails below because nothing was built.
        default: break;
        }
        if (!ok) return -1;
    }
    if (built.empty()) return -1;
    // Each piece ends in a separator, and the last one is removed here. "<r>" alone therefore
    // succeeds with an empty text, a case the callers have to handle apart from failure.
    built.pop_back();
    *platform = built;
    return 0;
}

// Prefixes are tested before the separators are counted, so "/a b" gives 2 although a space beside
// a slash elsewhere, as in "a b/c", gives 3.
int modelStyle(const Chars &ch, const std::string &t) {
    if (t.empty()) return 0;
    // A bare tag of three characters is too short to count. strchr also finds the NUL that ends
    // its list, hence the separate test of t[1].
    if (t.size() >= 4 && t[0] == '<' && t[2] == '>' && std::strchr("rcuhv", t[1]) && t[1]) return 1;
    if ((t.size() >= 2 && t[0] == '/') || (t.size() >= 3 && t.compare(0, 2, "./") == 0) ||
        (t.size() >= 4 && t.compare(0, 3, "../") == 0))
        return 2;
    size_t spaces = 0, slashes = 0, backslashes = 0, colons = 0, colonAt = 0;
    for (size_t i = 0; i < t.size(); i += ch.length(t, i)) {
        if (ch.length(t, i) != 1) continue;
        if (t[i] == ' ') ++spaces;
        if (t[i] == '/') ++slashes;
        if (t[i] == '\\') ++backslashes;
        if (t[i] == ':') ++colons, colonAt = i;
    }
    if (!slashes && !backslashes && !colons) return 0;
    if (slashes) return spaces || backslashes || colons ? 3 : 2;
    if (!colons) return 4;
    // A single colon fits only directly after a drive letter with something behind it: "C:a" gives
    // 4, while "C:" and "ab:c" give 3.
    if (colons == 1) return t.size() >= 3 && colonAt == 1 && letter(t[0]) ? 4 : 3;
    return 3;
}

// ---- Helpers ----

// The text in a path buffer of exactly Q_PATH_TEXT_SIZE bytes, cut to whole characters.
Buffer *pathBuffer(const Chars &ch, const std::string &s) {
    // The caller owns the buffer. The text is cut to kText first, so that the copy with its NUL
    // cannot exceed the block.
    Buffer *b = new Buffer(Q_PATH_TEXT_SIZE);
    const std::string t = ch.fit(s, kText);
    std::memcpy(b->get(), t.c_str(), t.size() + 1);
    return b;
}

// strnlen stops at the buffer's size, so a missing terminator yields Q_PATH_TEXT_SIZE and fails
// the test without reading further.
bool bounded(const char *t) { return strnlen(t, Q_PATH_TEXT_SIZE) <= kText; }

// Takes ownership of t and releases it after copying. A null result becomes an empty string, so a
// check made through this cannot tell the two apart.
std::string take(char *t) {
    std::string s = t ? t : "";
    Q_MemRelease(t);
    return s;
}

// Runs the real Q_PathNormalize, not the model. The record models build on it and so test how
// records use the normalization, while rewrites compares the normalization itself with
// modelNormalize.
std::string normalized(const Chars &ch, const std::string &s, const char *base) {
    std::unique_ptr<Buffer> b(pathBuffer(ch, s));
    Q_PathNormalize(b->get(), base);
    return b->get();
}

// One decoded input, shared by texts, rewrites and records. The two flags decide whether
// normalizing and relative texts get the base or a null pointer.
struct Case {
    std::string text, base, home;
    int style;         // of Q_PathMake
    unsigned baseKind; // of the base record
    bool normalizeBase, relativeBase;
    std::string what;
};

// ---- Texts ----

void texts(const Chars &ch, const Case &c, unsigned sizeByte) {
    const std::string &s = c.text;
    std::unique_ptr<Buffer> t(harness::terminated(s));
    const char *p = t->get();
    FUZZ_CHECK(Q_PathIsRooted(p) == (!s.empty() && (sep(s[0]) || (s.size() > 1 && s[1] == ':'))), c.what);
    FUZZ_CHECK(Q_PathIsRoot(p) == (s == "\\" || (s.size() >= 2 && letter(s[0]) && s[1] == ':' &&
                                                 (s.size() == 2 || (s.size() == 3 && s[2] == '\\')))),
               c.what);
    // Compares pointers, because the leaf is a position inside the caller's own text and not a
    // copy.
    FUZZ_CHECK(Q_PathLeaf(p) == p + modelLeaf(ch, s), "leaf " + c.what);

    std::string dir, leaf;
    modelSplit(ch, s, &dir, &leaf);
    Buffer d(Q_PATH_TEXT_SIZE), l(Q_PATH_LEAF_SIZE);
    Q_PathSplit(p, d.get(), l.get());
    FUZZ_CHECK(d.get() == dir && l.get() == leaf, "split " + c.what + " gave " + fuzz::hex(d.get()) + "/ " + fuzz::hex(l.get()));
    std::unique_ptr<Buffer> own(pathBuffer(ch, s));
    // The model runs before the call, which overwrites its input. It reads the buffer and not s,
    // since the buffer holds the cut text. The same expected parts serve the leaf-in-place check
    // below, which starts from an equal buffer.
    modelSplit(ch, own->get(), &dir, &leaf);
    Q_PathSplit(own->get(), own->get(), l.get());  // the directory over the text itself
    FUZZ_CHECK(own->get() == dir && l.get() == leaf, "split in place " + c.what);
    std::unique_ptr<Buffer> ownLeaf(pathBuffer(ch, s));
    Q_PathSplit(ownLeaf->get(), d.get(), ownLeaf->get());  // the leaf over the text itself
    FUZZ_CHECK(d.get() == dir && ownLeaf->get() == leaf, "split leaf in place " + c.what);

    // Appending the base text as a component, into a block of exactly `size` bytes.
    const int size = fuzz::pickSize(sizeByte, s.size() + c.base.size() / 2);
    // pickSize also yields zero, negative and huge values, for which no block is made. The others
    // lie near the point where the component stops fitting: a text of 10 and a base of 8 give 6 to
    // 22, while the whole join needs 20 bytes.
    if (size >= 1 && size <= 4096) {
        const std::string head = ch.fit(s, static_cast<size_t>(size) - 1);
        Buffer a(static_cast<size_t>(size));
        std::memcpy(a.get(), head.c_str(), head.size() + 1);
        Q_PathAppend(a.get(), c.base.c_str(), size);
        const std::string want = modelAppend(ch, head, c.base, size);
        FUZZ_CHECK(a.get() == want, "append " + c.what + " size " + std::to_string(size) + " gave " + fuzz::hex(a.get()));
    }

    PathIter it;
    Q_PathIterStart(&it, p);
    const std::vector<std::string> parts = modelWalk(ch, s);
    size_t k = 0;
    while (Q_PathIterNext(&it)) {
        FUZZ_CHECK(k < parts.size() && it.component == parts[k], "walk " + c.what + " component " + std::to_string(k));
        FUZZ_CHECK(it.cursor >= p && it.cursor <= p + s.size(), "walk cursor " + c.what);
        ++k;
    }
    // After the last component the iterator holds an empty component, and asking again still
    // returns 0.
    FUZZ_CHECK(k == parts.size() && it.component[0] == '\0' && Q_PathIterNext(&it) == 0, "walk end " + c.what);

    FUZZ_CHECK(Q_PathStyle(p) == modelStyle(ch, s), "style " + c.what);
    Buffer platform(Q_PATH_TEXT_SIZE);
    std::string want;
    const int rc = Q_PortableToPlatform(p, platform.get());
    // The left side of && runs first and fills want, so the comparison after it sees the model's
    // text. Swapping the two would compare with an empty string.
    FUZZ_CHECK(rc == modelPortable(ch, s, &want) && platform.get() == want,
               "portable " + c.what + " gave " + std::to_string(rc) + " " + fuzz::hex(platform.get()));
}

void rewrites(const Chars &ch, const Case &c) {
    const std::string &s = c.text;
    {
        std::unique_ptr<Buffer> e(pathBuffer(ch, s));
        // The buffer may hold less than s, so the model starts from its contents, copied before
        // they are rewritten.
        const std::string before = e->get();
        Q_PathExpand(e->get());
        const std::string want = modelExpand(ch, before, c.home);
        FUZZ_CHECK(e->get() == want, "expand " + c.what + " gave " + fuzz::hex(e->get()));
    }

    // Resolution: bounded, no "." or ".." component, one separator at a time after a leading pair, and
    // its own normal form when nothing is left to expand.
    const char *base = c.normalizeBase ? c.base.c_str() : nullptr;
    const std::string out = normalized(ch, s, base);
    const std::string what = "normalize " + c.what + " gave " + fuzz::hex(out);
    FUZZ_CHECK(out == modelNormalize(ch, ch.fit(s, kText), base, c.home), what + " want " + fuzz::hex(modelNormalize(ch, ch.fit(s, kText), base, c.home)));
    FUZZ_CHECK(out.size() <= kText, what);
    // A leading pair is taken off first, as it would give an empty part in the middle. After that
    // an empty part is accepted only at either end, for a leading or a trailing separator.
    std::vector<std::string> parts = ch.components(out.compare(0, 2, "\\\\") == 0 ? out.substr(2) : out, "\\/");
    for (size_t i = 0; i < parts.size(); ++i) {
        FUZZ_CHECK(parts[i] != "." && parts[i] != "..", what);
        FUZZ_CHECK(!parts[i].empty() || i == 0 || i + 1 == parts.size(), what);
    }
    // A remaining "$" or leading "~" could be expanded again on a second pass, so only texts
    // without them must come back unchanged.
    if (out.find('$') == std::string::npos && (out.empty() || out[0] != '~')) {
        FUZZ_COUNT("normal forms");
        FUZZ_CHECK(normalized(ch, out, nullptr) == out, what + " then " + fuzz::hex(normalized(ch, out, nullptr)));
    }

    // Relative texts: bounded, a report exactly for unrooted arguments.
    std::unique_ptr<Buffer> r(pathBuffer(ch, s));
    // One report is expected even when both the text and the base are unrooted. A null base is not
    // a reason for refusal.
    const bool refused = !Q_PathIsRooted(r->get()) || (c.relativeBase && !Q_PathIsRooted(c.base.c_str()));
    const int raises = native::raiseCount();
    Q_PathRelativeTo(r->get(), c.relativeBase ? c.base.c_str() : nullptr);
    FUZZ_CHECK(bounded(r->get()) && native::raiseCount() - raises == (refused ? 1 : 0), "relative " + c.what);
    if (!c.relativeBase) FUZZ_CHECK(r->get() == ch.fit(s, kText), "relative to no base " + c.what);

    // A relative text resolved against the base's directory names the target again (case aside).
    const std::string target = normalized(ch, "C:\\" + s, nullptr);
    // The same drive prefix on both texts makes them rooted on one drive, so that a relative text
    // between them can exist.
    const std::string from = normalized(ch, "C:\\" + c.base, nullptr);
    // The search starts at 2 to pass the drive's own colon. Later "$", "~" or ":" characters could
    // be expanded or taken for a root on the way back. The prefix is tested again because
    // normalizing can shorten it: "C:\.." gives "C:".
    if (target.find_first_of("$~:", 2) == std::string::npos && from.find_first_of("$~:", 2) == std::string::npos &&
        target.compare(0, 3, "C:\\") == 0 && from.compare(0, 3, "C:\\") == 0) {
        std::unique_ptr<Buffer> rel(pathBuffer(ch, target));
        Q_PathRelativeTo(rel->get(), from.c_str());
        Buffer dir(Q_PATH_TEXT_SIZE);
        Q_PathSplit(from.c_str(), dir.get(), nullptr);
        const std::string relative = rel->get();
        // The join needs a separator between directory and relative text, hence the 1. A longer
        // join would be cut and could not name the target; a result that stayed rooted is not a
        // relative text.
        if (!Q_PathIsRooted(relative.c_str()) && std::strlen(dir.get()) + 1 + relative.size() <= kText) {
            // A trailing separator (a character of its own, not a second byte) names the same
            // directory, and both separators are one.
            auto bare = [&ch](std::string x) {
                const std::string last = ch.last(x);
                // The length test keeps the separator of "C:\", which is the root itself.
                if (x.size() > 3 && (last == "\\" || last == "/")) x.pop_back();
                std::replace(x.begin(), x.end(), '/', '\\');
                return x;
            };
            const std::string back = normalized(ch, relative, dir.get());
            FUZZ_COUNT("relative texts resolved back");
            FUZZ_CHECK(Q_EncSameNoCase(bare(back).c_str(), bare(target).c_str(), EncCurrent) == 1,
                       fuzz::hex(target) + "from " + fuzz::hex(from) + "is " + fuzz::hex(relative) + "-> " + fuzz::hex(back));
        }
    }
}

// ---- Records ----

// The portable text of an accepted record (and base) as the writer builds it, and the reports it makes.
std::string modelToPortable(const Chars &ch, const PathRecord *p, const PathRecord *base, int *reports, size_t *whole) {
    *reports = 0;
    // Builds the text from the record's path, made relative to the base if there is one: "C:\a\b"
    // gives "<v>C:<c>a<c>b" and "..\x" gives "<u><c>x".
    std::unique_ptr<Buffer> work(pathBuffer(ch, p->pathText ? p->pathText : ""));
    if (base) {
        // The reports are measured by running the same relative step, so the caller can require
        // the writer to report exactly as often.
        const int before = native::raiseCount();
        Q_PathRelativeTo(work->get(), base->pathText);
        *reports = native::raiseCount() - before;
    }
    const std::string w = work->get();
    Growing out;
    size_t rest = 0;
    if (!w.empty() && sep(w[0])) {
        out.addBytes("<r>");
        rest = 1;
    } else if (w.size() >= 2 && w[1] == ':') {
        out.addBytes("<v>");
        out.add(ch, w.substr(0, 2));
        rest = 2;
    }
    for (const std::string &c : modelWalk(ch, w.substr(rest))) {
        if (c == "..") out.addBytes("<u>");
        else if (c != ".") out.addBytes("<c>"), out.add(ch, c);
    }
    *whole = out.total();
    // whole keeps the length before this cut. A value within the limit tells the caller that
    // nothing was lost and that the text can be read back.
    return out.cut(Q_PATH_TEXT_SIZE - 2);
}

// A resolved record of a text against the directory of base, as the making operations give it.
bool modelResolve(const Chars &ch, const std::string &text, const PathRecord *base, std::string *out, unsigned *flags) {
    if (text.empty()) return false;
    std::string dir;
    if (base) {
        // A base is refused when its tag is wrong or it is marked as having no drive root. An
        // unresolved record, with flags 0, is accepted.
        if (base->tag != PATH_RECORD_TAG || (base->flags & PATH_NO_DRIVE_ROOT)) return false;
        std::string leaf;
        modelSplit(ch, base->pathText ? base->pathText : "", &dir, &leaf);
    }
    *out = normalized(ch, text, dir.c_str());
    // A text such as "a\.." normalizes to nothing, and then no record is made.
    if (out->empty()) return false;
    *flags = out->size() >= 3 && (*out)[1] == ':' && (*out)[2] == '\\' ? PATH_DRIVE_ROOT : PATH_NO_DRIVE_ROOT;
    return true;
}

void checkRecord(const Chars &ch, const PathRecord *p, const PathRecord *base, const std::string &what) {
    FUZZ_CHECK(p->tag == PATH_RECORD_TAG, what);
    const std::string text = p->pathText ? p->pathText : "";
    std::string dir, leaf;
    modelSplit(ch, text, &dir, &leaf);
    FUZZ_CHECK(take(Q_PathLeafName(p)) == leaf, "leaf name " + what);

    // Starts at a value other than 0, so the checks below show that the call wrote it. A root has
    // no parent, but that is not an error.
    int error = 7;
    PathRecord *parent = Q_PathParent(p, &error);
    if (Q_PathIsRoot(text.c_str())) {
        FUZZ_CHECK(!parent && error == 0, "parent of a root " + what);
    } else {
        FUZZ_CHECK(parent && error == 0 && parent->flags == 0 && parent->pathText == dir, "parent " + what);
    }
    Q_PathFree(parent);

    // The first round has no base and the second uses the case's base, which may be null as well.
    for (const PathRecord *b : {static_cast<const PathRecord *>(nullptr), base}) {
        // A record or base without a drive root, and an untagged base, are reported once and refused.
        if ((p->flags & PATH_NO_DRIVE_ROOT) || (b && (b->tag != PATH_RECORD_TAG || (b->flags & PATH_NO_DRIVE_ROOT)))) {
            // Non-null and nonzero starting values show that a refusal clears both results and
            // does not just leave them alone.
            char *none = reinterpret_cast<char *>(1);
            int zero = -5;
            const int before = native::raiseCount();
            FUZZ_CHECK(Q_PathToPortable(p, b, &none, &zero) == 1 && !none && zero == 0 && native::raiseCount() - before == 1,
                       "refused to portable " + what);
            if (!b) FUZZ_CHECK(!Q_PathToText(p, PATH_STYLE_PORTABLE), "refused portable style " + what);
            continue;
        }
        int reports = 0;
        size_t whole = 0;
        const std::string want = modelToPortable(ch, p, b, &reports, &whole);
        char *portable = reinterpret_cast<char *>(1);
        int length = -5;
        const int before = native::raiseCount();
        const int rc = Q_PathToPortable(p, b, &portable, &length);
        FUZZ_CHECK(rc == 0 && portable && want == portable && length == static_cast<int>(want.size()),
                   "to portable " + what + " gave " + fuzz::hex(portable ? portable : "(null)") + " want " + fuzz::hex(want));
        FUZZ_CHECK(native::raiseCount() - before == reports, "to portable reports " + what);
        if (!b) FUZZ_CHECK(take(Q_PathToText(p, PATH_STYLE_PORTABLE)) == want, "portable style " + what);
        // The portable text of a drive-rooted record reads back as its text, without a last separator.
        if (!b && (p->flags & PATH_DRIVE_ROOT) && text.size() <= kText - 1 && whole <= Q_PATH_TEXT_SIZE - 2 &&
            text.find('<') == std::string::npos && text.size() >= 3 && !sep(text[0]) && text[1] == ':' &&
            text[2] == '\\') {
            // The reader keeps at most 255 bytes of a token, so a longer component cannot survive
            // the round trip and is left out.
            bool longPart = false;
            for (const std::string &c : ch.components(text.substr(3), "\\")) longPart |= c.size() > 255;
            Buffer platform(Q_PATH_TEXT_SIZE);
            if (!longPart) {
                FUZZ_COUNT("portable texts read back");
                const bool trailing = text.size() > 3 && ch.last(text) == "\\";
                std::string expect = trailing ? text.substr(0, text.size() - 1) : text;
                // The root's separator is lost too: "C:\" is written as "<v>C:" and read back as
                // "C:".
                if (expect.size() == 3) expect.resize(2);
                FUZZ_CHECK(Q_PortableToPlatform(portable, platform.get()) == 0 && platform.get() == expect,
                           "portable round trip " + fuzz::hex(text) + "-> " + fuzz::hex(portable) + "-> " + fuzz::hex(platform.get()));
            }
        }
        Q_MemRelease(portable);
    }
    FUZZ_CHECK(take(Q_PathToText(p, PATH_STYLE_NATIVE)) == text && take(Q_PathToText(p, PATH_STYLE_BACKSLASH)) == text,
               "native text " + what);
    std::string slashed = text;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    FUZZ_CHECK(take(Q_PathToText(p, PATH_STYLE_SLASH)) == slashed, "slash text " + what);
    FUZZ_CHECK(!Q_PathToText(p, PATH_STYLE_COLON) && !Q_PathToText(p, -1) && !Q_PathToText(p, 5), "other styles " + what);
}

void records(const Chars &ch, const Case &c) {
    const unsigned kind = c.baseKind;
    // The base: none, resolved, unresolved, new and empty, or untagged.
    PathRecord *base = nullptr;
    switch (kind) {
    // This can give no record, for an empty text for instance, and the case then runs without a
    // base.
    case 1: base = Q_PathFromPlatform(c.base.c_str(), nullptr); break;
    case 2: base = Q_PathFromText(c.base.c_str()); break;
    case 3: base = Q_PathNew(); break;
    case 4:
        base = Q_PathFromText(c.base.c_str());
        // Clearing the tag makes a base that the operations which look at it must refuse, while
        // its text stays in place.
        base->tag = 0;
        break;
    default: break;
    }
    const std::string what = c.what + " base kind " + std::to_string(kind);
    const int raises = native::raiseCount();
    std::string want, parsed;
    unsigned flags = 0;

    // Both calls get the same arguments and must agree with one model, in text and flags, or both
    // give nothing.
    PathRecord *fromPlatform = Q_PathFromPlatform(c.text.c_str(), base);
    PathRecord *fromName = Q_PathFromPlatformName(c.text.c_str(), base);
    const bool resolved = modelResolve(ch, ch.fit(c.text, kText), base, &want, &flags);
    for (PathRecord *p : {fromPlatform, fromName})
        FUZZ_CHECK(resolved ? p && p->pathText == want && p->flags == flags : !p, "from platform " + what);

    PathRecord *fromPortable = Q_PathFromPortable(c.text.c_str(), base);
    const bool parses = modelPortable(ch, c.text, &parsed) == 0;
    // want and flags are overwritten here, so the checks of the two platform records have to come
    // first.
    const bool resolvedPortable = parses && modelResolve(ch, parsed, base, &want, &flags);
    FUZZ_CHECK(resolvedPortable ? fromPortable && fromPortable->pathText == want && fromPortable->flags == flags : !fromPortable,
               "from portable " + what);
    FUZZ_CHECK(native::raiseCount() == raises, "making reported " + what);

    const int style = c.style;
    PathRecord *made = Q_PathMake(c.text.c_str(), base, style);
    {
        std::string source = c.text;
        bool ok = !c.text.empty() && style >= 0 && style <= 4 && style != PATH_STYLE_COLON;
        if (ok && style == PATH_STYLE_PORTABLE) ok = modelPortable(ch, c.text, &source) == 0 && !source.empty();
        if (ok) {
            // The base's whole text is the starting directory here, where modelResolve takes its
            // directory part. With a base of "C:\d\f", "x" becomes "C:\d\f\x" here and "C:\d\x"
            // there. The base's tag and flags are not consulted.
            want = normalized(ch, ch.fit(source, kText), ch.fit(base && base->pathText ? base->pathText : "", kText).c_str());
            ok = !want.empty();
        }
        FUZZ_CHECK(ok ? made && made->pathText == want && made->flags == PATH_DRIVE_ROOT : !made, "make " + what);
        // A style outside 0 to 4 is reported only for a text that is not empty. The colon style
        // gives no record and no report.
        const bool raised = !c.text.empty() && (style < 0 || style > 4);
        FUZZ_CHECK(native::raiseCount() - raises == (raised ? 1 : 0), "make raised " + what);
    }

    PathRecord *fromText = Q_PathFromText(c.text.c_str());
    // The text is stored as given, neither normalized nor cut to kText, so checkRecord also meets
    // overlong and unrooted paths.
    FUZZ_CHECK(fromText && fromText->pathText == c.text && fromText->flags == 0, "from text " + what);
    PathRecord *empty = Q_PathNew();
    FUZZ_CHECK(empty && !empty->pathText && empty->flags == 0, "new record");

    for (PathRecord *p : {fromPlatform, fromName, fromPortable, made, fromText, empty})
        if (p) checkRecord(ch, p, base, what);
    for (PathRecord *p : {fromPlatform, fromName, fromPortable, made, fromText, empty}) Q_PathFree(p);
    // The base goes last, because checkRecord uses it for each record.
    Q_PathFreeAt(&base);
}

}  // namespace

// libFuzzer calls this once before the first input. The variables stay set for the whole run, so a
// text can name them and reach a backslash, a long value, an empty value, an undefined name and a
// character whose second byte equals a backslash.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    Q_EncInit(nullptr);
    setenv("OVX_SHORT", "\\v", 1);
    setenv("OVX_LONG", std::string(1500, 'L').c_str(), 1);
    setenv("OVX_EMPTY", "", 1);
    setenv("OVX_DBCS", "\x83\x5C\xA4\xA4", 1);
    setenv("TMP", "C:\\t", 1);
    unsetenv("OVX_NONE");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Input in(data, size);
    static const int kEncodings[] = {0, 1, 2, 3, 4, 1, 7};
    EncCurrent = kEncodings[in.byte() % 7];
    // The initializers run from left to right, so the bytes are taken in the order style, base,
    // size. Reordering them changes what saved inputs mean.
    const unsigned styleByte = in.byte(), baseByte = in.byte(), sizeByte = in.byte();
    Case c;
    c.text = in.text();
    c.base = in.text();
    // Cut so that the copy into PathHomeDir below, which includes the NUL, takes at most
    // Q_PATH_TEXT_SIZE bytes.
    c.home = in.text().substr(0, kText);
    const std::string value = in.text();
    // The environment outlives a run, so the variable is removed when its value is empty;
    // otherwise the result would depend on the input before.
    if (value.empty()) unsetenv("OVX_F");
    else setenv("OVX_F", value.c_str(), 1);
    std::memcpy(PathHomeDir, c.home.c_str(), c.home.size() + 1);
    // Gives -1 to 5, one value beyond each end of the valid styles, so that refusals are reached
    // too.
    c.style = static_cast<int>(styleByte % 7) - 1;
    // A base byte of 0x27 gives 7 % 5 = 2, an unresolved base, with relativeBase on and the base
    // also used for normalizing, as bit 0x10 is clear.
    c.baseKind = (baseByte & 7) % 5;
    c.normalizeBase = !(baseByte & 0x10);
    c.relativeBase = (baseByte & 0x20) != 0;
    c.what = "enc " + std::to_string(EncCurrent) + " text " + fuzz::hex(c.text) + "base " + fuzz::hex(c.base);

    // Made only after EncCurrent is set, because it copies the encoding.
    const Chars ch;
    texts(ch, c, sizeByte);
    rewrites(ch, c);
    records(ch, c);
    EncCurrent = 0;
    return 0;
}
