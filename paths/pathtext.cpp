// Platform path texts: separators and roots, leaf and directory parts, appending, expansion,
// resolution against a base, relative texts and component walks.
#include "orvane/paths.h"

#include "orvane/chars.h"
#include "orvane/enc.h"
#include "orvane/util.h"
#include "paths/path_platform.h"
#include "paths/path_scan.h"

#include <cstring>
#include <string>

using namespace ovpath;

namespace {

// The expansion of text[from..] (from is where it stands in the whole text, for the rules that apply at
// its start) added to result; false as soon as a variable is not defined.
bool expandFrom(const EncodingRecord *enc, const char *text, size_t from, BoundedText &result) {
    std::string name, value;
    size_t i = from;
    while (text[i]) {
        size_t n = charLength(enc, text + i);
        char c = text[i];
        if (n == 1 && c == '$' && (i == 0 || text[i + 1] != '.')) {
            size_t end = i + 1;
            while (text[end] && !isSep(text[end])) end += charLength(enc, text + end);
            name.assign(text + i + 1, end - i - 1);
            if (!envLookup(name.c_str(), value)) return false;
            result.add(enc, value.c_str(), value.size());
            i = end;
            continue;
        }
        if (n == 1 && c == '~' && i == 0) {
            if (text[1] == '\0' || isSep(text[1]))
                result.add(enc, PathHomeDir, strnlen(PathHomeDir, Q_PATH_TEXT_SIZE - 1));
            i = 1;
            continue;
        }
        result.add(enc, text + i, n);
        i += n;
    }
    return true;
}

}  // namespace

extern "C" {

char PathHomeDir[Q_PATH_TEXT_SIZE] = "";

int Q_API Q_PathIsSeparator(int character) { return character == '\\' || character == '/'; }

int Q_API Q_PathIsRooted(const char *text) {
    if (!text || !text[0]) return 0;
    return (text[1] == ':' || isSep(text[0])) ? 1 : 0;
}

int Q_API Q_PathIsRoot(const char *text) {
    if (!text) return 0;
    if (text[0] == '\\' && text[1] == '\0') return 1;
    if (isAsciiLetter(text[0]) && text[1] == ':')
        return (text[2] == '\0' || (text[2] == '\\' && text[3] == '\0')) ? 1 : 0;
    return 0;
}

char *Q_API Q_PathLeaf(const char *text) {
    if (!text) return nullptr;
    const EncodingRecord *enc = encoding();
    const char *leaf = text;
    for (const char *p = text; *p;) {
        size_t n = charLength(enc, p);
        if (n == 1 && (*p == '\\' || *p == ':')) leaf = p + 1;
        p += n;
    }
    return const_cast<char *>(leaf);
}

void Q_API Q_PathSplit(const char *text, char *dir, char *leaf) {
    if (!text) text = "";
    const EncodingRecord *enc = encoding();
    const char *at = Q_PathLeaf(text);
    // The leaf goes through a local copy: either buffer may be the text itself.
    char leafCopy[Q_PATH_LEAF_SIZE];
    copyBounded(enc, leafCopy, at, Q_PATH_LEAF_SIZE - 1);
    if (dir) {
        size_t n = static_cast<size_t>(at - text);
        size_t keep;
        if (n == 0) keep = 0;
        else if (n == 1) keep = 1;
        else if (n == 3 && text[1] == ':' && text[2] == '\\') keep = 3;
        else keep = n - 1 < Q_PATH_TEXT_SIZE - 2 ? n - 1 : Q_PATH_TEXT_SIZE - 2;
        // The part before the leaf ends with a whole '\\' or ':', so only the length cap can cut into a
        // two-byte character.
        keep = fitLength(enc, text, keep);
        if (keep) std::memmove(dir, text, keep);
        dir[keep] = '\0';
    }
    if (leaf) std::strcpy(leaf, leafCopy);
}

void Q_API Q_PathAppend(char *text, const char *component, int size) {
    if (!text || !component || !component[0] || size <= 0) return;
    const EncodingRecord *enc = encoding();
    size_t room = static_cast<size_t>(size) - 1;
    size_t length = std::strlen(text);
    if (length >= room) return;
    if (length > 0) {
        const char *leaf = Q_PathLeaf(text);
        // A text that ends in its '\\' or ':' needs a separator only after the ':'.
        bool separator = *leaf ? true : !isSep(text[length - 1]);
        if (separator) {
            text[length++] = '\\';
            text[length] = '\0';
        }
    }
    size_t n = fitLength(enc, component, room - length);
    std::memmove(text + length, component, n);
    text[length + n] = '\0';
}

void Q_API Q_PathExpand(char *text) {
    if (!text) return;
    // '$' is never a second byte, so a text without one and without a leading '~' has nothing to expand.
    if (text[0] != '~' && !std::strchr(text, '$')) return;
    const EncodingRecord *enc = encoding();
    char out[Q_PATH_TEXT_SIZE];
    BoundedText result(out, Q_PATH_TEXT_SIZE - 1);
    if (!expandFrom(enc, text, 0, result)) return;  // an undefined name leaves the text as it was
    std::memcpy(text, out, result.length() + 1);
}

}  // extern "C"

namespace {

// Where the output ends when a ".." removes the component before the separator at sep, in a two-byte
// encoding: character boundaries are found by walking the output from its start.
size_t cutBack(const EncodingRecord *enc, const char *out, size_t length, size_t sep) {
    if (sep >= length) return length;
    // The last whole character before the separator, and the last separator or ':' before it.
    long lastChar = -1, found = -1;
    for (size_t p = 0; p < sep;) {
        size_t n = charLength(enc, out + p);
        if (p + n > sep) break;
        lastChar = static_cast<long>(p);
        if (n == 1 && (isSep(out[p]) || out[p] == ':')) found = static_cast<long>(p);
        p += n;
    }
    if (lastChar >= 0 && out[lastChar] == ':' && found == lastChar) return sep;  // C:\.. stays at C:
    if (found < 0) return sep == 0 ? 1 : 0;  // \.. keeps its root
    if (out[found] == ':') return static_cast<size_t>(found) + 1;
    if (found == 0) return 1;  // a leading separator stays
    return static_cast<size_t>(found);
}

constexpr size_t kGaveUp = static_cast<size_t>(-1);

// Bytes at which the copy of a component stops to look: the end, separators, ':' and '$'.
struct StopBytes {
    bool at[256] = {};
    constexpr StopBytes() {
        at[0] = at[static_cast<uchar>('\\')] = at[static_cast<uchar>('/')] = true;
        at[static_cast<uchar>(':')] = at[static_cast<uchar>('$')] = true;
    }
};
constexpr StopBytes kStop;

// Rebuilding a work text into its normal form, in one pass over work[0..limit) (or up to its NUL). Each
// component is copied as it is read, and "." and ".." are taken back out at its end.

// With one-byte characters. The output may be the work text itself: it never runs ahead of the input.
// Every separator and ':' of the output is remembered as it is written, so that a ".." finds where to cut
// back without a scan; where the last separator went and whether a ".." kept the root follow from the
// output itself, as a ".." always comes right after the separator it cuts back from. With StopAtDollar
// the rebuild stops at a '$' (the text must be expanded first) and *dollar says where it is in work; the
// output so far is then out[0..result), unterminated. Otherwise *dollar is kGaveUp. Work texts are
// 1024-byte buffers, so work + limit stays inside.
template <bool StopAtDollar>
size_t rebuildOneByte(const char *work, size_t limit, char *out, size_t *dollar) {
    unsigned short marks[Q_PATH_TEXT_SIZE];  // output positions of separators and ':', in order
    unsigned short *mk = marks;              // past the last one
    const char *w = work;
    const char *const wl = work + limit;
    char *d = out;
    *dollar = kGaveUp;
    if (limit >= 2 && w[0] == '\\' && w[1] == '\\') {  // a leading "\\\\" stays two backslashes
        *mk++ = 0;
        *mk++ = 1;
        d[0] = d[1] = '\\';
        d += 2;
        w += 2;
        while (w < wl && isSep(*w)) ++w;
    }
    while (w < wl) {
        char c = *w;
        if (c == '\\' || c == '/') {
            // A run of separators is written as its first; after a ".." that cut back to the leading
            // separator, that one stands for it (\a\..\b is \b, not \\b).
            if (d - out != 1 || !isSep(out[0])) {
                *mk++ = static_cast<unsigned short>(d - out);
                *d++ = c;
            }
            do ++w;
            while (w < wl && isSep(*w));
            continue;
        }
        if (!c) break;
        char *const start = d;
        for (;;) {
            if (kStop.at[static_cast<uchar>(c)]) {
                if (c == ':') {
                    *mk++ = static_cast<unsigned short>(d - out);
                } else if (c != '$') {
                    break;  // the end or a separator
                } else if (StopAtDollar) {
                    *dollar = static_cast<size_t>(w - work);
                    return static_cast<size_t>(d - out);
                }
            }
            *d++ = c;
            if (++w >= wl) break;
            c = *w;
        }
        const size_t n = static_cast<size_t>(d - start);
        if (start[0] != '.' || n > 2 || (n == 2 && start[1] != '.')) continue;
        d = start;  // "." and ".." are not copied
        if (n == 1) {
            while (w < wl && isSep(*w)) ++w;
            continue;
        }
        // A ".." with no separator before it has nothing to remove. Otherwise the last separator or ':'
        // before that separator decides, as cutBack says.
        if (d == out || !isSep(d[-1])) continue;
        const size_t sep = static_cast<size_t>(d - out) - 1;
        size_t to;
        --mk;  // the separator at sep
        if (mk == marks) {
            to = sep == 0 ? 1 : 0;  // \.. keeps its root
            if (to) ++mk;
        } else {
            const size_t found = mk[-1];
            to = out[found] == ':' ? found + 1 : (found == 0 ? 1 : found);  // C:\.. stays at C:
            if (found >= to) --mk;
        }
        d = out + to;
    }
    *d = '\0';
    return static_cast<size_t>(d - out);
}

// With two-byte characters the output is walked again from its start for a ".." (cutBack), as only
// such a walk tells where its characters begin. A character that would cross limit ends the text.
size_t rebuildTwoByte(const EncodingRecord *enc, const char *work, size_t limit, bool stopAtDollar, char *out) {
    size_t o = 0, i = 0;
    long lastSep = -1;
    bool rootKept = false;
    if (limit >= 2 && work[0] == '\\' && work[1] == '\\') {
        out[o++] = '\\';
        ++i;
    }
    while (i < limit && work[i]) {
        if (isSep(work[i])) {
            if (rootKept) {
                lastSep = 0;
            } else {
                lastSep = static_cast<long>(o);
                out[o++] = work[i];
            }
            rootKept = false;
            ++i;
            while (i < limit && isSep(work[i])) ++i;
            continue;
        }
        const size_t start = o, from = i;
        while (i < limit && work[i] && !isSep(work[i])) {
            if (work[i] == '$' && stopAtDollar) return kGaveUp;  // never a second byte
            const size_t n = charLength(enc, work + i);
            if (i + n > limit) {
                limit = i;
                break;
            }
            out[o++] = work[i++];
            if (n == 2) out[o++] = work[i++];
        }
        const size_t n = i - from;
        if (work[from] != '.' || n > 2 || (n == 2 && work[from + 1] != '.')) {
            rootKept = false;
            continue;
        }
        o = start;
        if (n == 1) {
            while (i < limit && isSep(work[i])) ++i;
            continue;
        }
        if (lastSep < 0) continue;
        o = cutBack(enc, out, o, static_cast<size_t>(lastSep));
        // Only a kept root leaves the output ending in a separator (a one-byte character at the start,
        // never the second byte of a two-byte one).
        rootKept = o == 1 && isSep(out[0]);
    }
    out[o] = '\0';
    return o;
}

// Rebuilds work into out (not the work text itself) with the current encoding: the output's length, or
// kGaveUp when stopAtDollar is set and the text holds a '$'.
size_t rebuildInto(const EncodingRecord *enc, const char *work, bool stopAtDollar, char *out) {
    if (enc) return rebuildTwoByte(enc, work, Q_PATH_TEXT_SIZE - 1, stopAtDollar, out);
    size_t dollar;
    size_t n = stopAtDollar ? rebuildOneByte<true>(work, Q_PATH_TEXT_SIZE - 1, out, &dollar)
                            : rebuildOneByte<false>(work, Q_PATH_TEXT_SIZE - 1, out, &dollar);
    return dollar == kGaveUp ? n : kGaveUp;
}

// An unrooted (expanded) text resolved against a base: the base and the text joined, then rebuilt.
void normalizeJoined(const EncodingRecord *enc, char *text, const char *base) {
    char joined[Q_PATH_TEXT_SIZE];
    copyBounded(enc, joined, base, Q_PATH_TEXT_SIZE - 1);
    Q_PathAppend(joined, text, Q_PATH_TEXT_SIZE);
    rebuildInto(enc, joined, false, text);
}

// The text alone with one-byte characters, rebuilt in place. A '$' stops the rebuild: when nothing was
// changed before it, the whole text is expanded and taken again (false). Otherwise the text before the
// '$' had nothing to expand, so the expanded text is that part and the expansion of the rest; the rest
// goes after the output so far, and a second rebuild over the whole gives the same as one over the
// expanded text: the output so far is its own normal form, and rebuilding it again leaves the rebuild
// where it was (inside the same component, or at the start of one after a separator or nothing).
bool normalizeOneByte(char *text, bool expanded) {
    size_t dollar;
    if (expanded) {
        rebuildOneByte<false>(text, Q_PATH_TEXT_SIZE - 1, text, &dollar);
        return true;
    }
    size_t o = rebuildOneByte<true>(text, Q_PATH_TEXT_SIZE - 1, text, &dollar);
    if (dollar == kGaveUp) return true;
    if (o == dollar) return false;  // the text is as it was
    char rest[Q_PATH_TEXT_SIZE];
    const size_t room = Q_PATH_TEXT_SIZE - 1 - dollar;
    BoundedText tail(rest, room);
    if (!expandFrom(nullptr, text, dollar, tail)) copyBounded(nullptr, rest, text + dollar, room);
    // At the start of a component the rebuild was skipping separators (a run, or those after a "."):
    // separators at the start of the rest go with them.
    const char *from = rest;
    if (o == 0 || isSep(text[o - 1]))
        while (isSep(*from)) ++from;
    std::memmove(text + o, from, std::strlen(from) + 1);
    rebuildOneByte<false>(text, Q_PATH_TEXT_SIZE - 1, text, &dollar);
    return true;
}

}  // namespace

extern "C" {

void Q_API Q_PathNormalize(char *text, const char *base) {
    if (!text) return;
    const EncodingRecord *enc = encoding();
    // Expansion comes first, but a text without '$' or a leading '~' has nothing to expand: the rebuild
    // finds out on its way and stops at a '$', so that only such texts are expanded.
    bool expanded = false;
    if (text[0] == '~') {
        Q_PathExpand(text);
        expanded = true;
    }
    for (;;) {
        if (!Q_PathIsRooted(text) && base && base[0]) {
            if (!expanded) {  // the join reads the whole text, and expansion may root it
                Q_PathExpand(text);
                expanded = true;
                continue;
            }
            normalizeJoined(enc, text, base);
            return;
        }
        // The text alone, cut to its first 1023 characters.
        if (!enc) {
            if (normalizeOneByte(text, expanded)) return;
        } else {
            char out[Q_PATH_TEXT_SIZE];
            size_t n = rebuildInto(enc, text, !expanded, out);
            if (n != kGaveUp) {
                std::memcpy(text, out, n + 1);
                return;
            }
        }
        Q_PathExpand(text);
        expanded = true;
    }
}

void Q_API Q_PathRelativeTo(char *text, const char *base) {
    if (!text || !Q_PathIsRooted(text)) {
        Q_ReportFailure();
        return;
    }
    if (!base) return;
    if (!Q_PathIsRooted(base)) {
        Q_ReportFailure();
        return;
    }
    const EncodingRecord *enc = encoding();
    char dir[Q_PATH_TEXT_SIZE];
    Q_PathSplit(base, dir, nullptr);

    // Walk both texts while they agree as Q_EncSameNoCase compares them (two-byte characters and lead
    // bytes standing alone exactly, other one-byte characters case-folded), counting the components
    // matched whole and keeping the last separator passed.
    const unsigned char *t = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *d = reinterpret_cast<const unsigned char *>(dir);
    size_t i = 0;
    int matched = 0;
    bool inComponent = false;
    long lastSep = -1;
    while (t[i] && d[i]) {
        size_t n = charLength(enc, t + i);
        if (n != charLength(enc, d + i)) break;
        if (n == 2 || (enc && enc->leadFlags[t[i]])) {
            if (std::memcmp(t + i, d + i, n) != 0) break;
            inComponent = true;
            i += n;
            continue;
        }
        if (CharTabLower[t[i]] != CharTabLower[d[i]]) break;
        if (isSep(static_cast<char>(t[i])) || t[i] == ':') {
            if (inComponent) ++matched;
            inComponent = false;
            if (t[i] != ':') lastSep = static_cast<long>(i);
        } else {
            inComponent = true;
        }
        ++i;
    }
    if (matched == 0) return;

    // Drop one trailing separator (a whole character) from the directory.
    size_t dirLength = 0, lastStart = 0;
    for (size_t p = 0; dir[p];) {
        lastStart = p;
        p += charLength(enc, dir + p);
        dirLength = p;
    }
    if (dirLength && lastStart == dirLength - 1 && isSep(dir[lastStart])) dir[--dirLength] = '\0';

    char result[Q_PATH_TEXT_SIZE];
    if (i >= dirLength && isSep(text[dirLength])) {
        std::memmove(text, text + dirLength + 1, std::strlen(text + dirLength + 1) + 1);
        return;
    }
    // Same drive, directory at its root: the rest after "X:\".
    if (dirLength == 2 && isAsciiLetter(dir[0]) && dir[1] == ':' && text[0] == dir[0] && text[1] == ':' &&
        isSep(text[2])) {
        std::memmove(text, text + 3, std::strlen(text + 3) + 1);
        return;
    }
    // Only the drive matched and no separator was passed: there is no common directory to go up
    // from, and "..\\" in front of a text that names its drive would be no path at all.
    if (lastSep < 0) return;
    size_t back = static_cast<size_t>(lastSep);
    size_t ups = 0;
    for (size_t p = back; p < dirLength;) {
        size_t n = charLength(enc, dir + p);
        if (n == 1 && isSep(dir[p])) ++ups;
        p += n;
    }
    const char *rest = text + back + 1;
    size_t restLength = std::strlen(rest);
    if (ups * 3 > 1020 || ups * 3 + restLength > Q_PATH_TEXT_SIZE - 1) return;
    size_t o = 0;
    for (size_t k = 0; k < ups; ++k) {
        std::memcpy(result + o, "..\\", 3);
        o += 3;
    }
    std::memcpy(result + o, rest, restLength + 1);
    std::memcpy(text, result, o + restLength + 1);
}

void Q_API Q_PathIterStart(PathIter *iterator, const char *text) {
    if (!iterator) return;
    iterator->cursor = text ? text : "";
    iterator->component[0] = '\0';
}

int Q_API Q_PathIterNext(PathIter *iterator) {
    if (!iterator) return 0;
    const char *p = iterator->cursor ? iterator->cursor : "";
    while (*p == '\\') ++p;
    if (!*p) {
        iterator->cursor = p;
        iterator->component[0] = '\0';
        return 0;
    }
    const EncodingRecord *enc = encoding();
    size_t kept = 0;
    bool cut = false;
    while (*p && *p != '\\') {
        size_t n = charLength(enc, p);
        if (!cut && kept + n <= Q_PATH_COMPONENT_SIZE - 1) {
            std::memcpy(iterator->component + kept, p, n);
            kept += n;
        } else {
            cut = true;
        }
        p += n;
    }
    iterator->component[kept] = '\0';
    iterator->cursor = p;
    return 1;
}

}  // extern "C"
