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
    std::string name, value;
    size_t i = 0;
    while (text[i]) {
        size_t n = charLength(enc, text + i);
        char c = text[i];
        if (n == 1 && c == '$' && (i == 0 || text[i + 1] != '.')) {
            size_t end = i + 1;
            while (text[end] && !isSep(text[end])) end += charLength(enc, text + end);
            name.assign(text + i + 1, end - i - 1);
            if (!envLookup(name.c_str(), value)) return;  // an undefined name leaves the text as it was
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
    std::memcpy(text, out, result.length() + 1);
}

}  // extern "C"

namespace {

// Where the output ends when a ".." removes the component before the separator at sep.
size_t cutBack(const EncodingRecord *enc, const char *out, size_t length, size_t sep) {
    if (sep >= length) return length;
    // The last whole character before the separator, and the last separator or ':' before it. With
    // one-byte characters only, step back; otherwise walk from the start to find character boundaries.
    long lastChar = -1, found = -1;
    if (!enc) {
        lastChar = static_cast<long>(sep) - 1;
        for (long p = lastChar; p >= 0; --p)
            if (isSep(out[p]) || out[p] == ':') {
                found = p;
                break;
            }
    } else {
        for (size_t p = 0; p < sep;) {
            size_t n = charLength(enc, out + p);
            if (p + n > sep) break;
            lastChar = static_cast<long>(p);
            if (n == 1 && (isSep(out[p]) || out[p] == ':')) found = static_cast<long>(p);
            p += n;
        }
    }
    if (lastChar >= 0 && out[lastChar] == ':' && found == lastChar) return sep;  // C:\.. stays at C:
    if (found < 0) return sep == 0 ? 1 : 0;  // \.. keeps its root
    if (out[found] == ':') return static_cast<size_t>(found) + 1;
    if (found == 0) return 1;  // a leading separator stays
    return static_cast<size_t>(found);
}

}  // namespace

extern "C" {

void Q_API Q_PathNormalize(char *text, const char *base) {
    if (!text) return;
    const EncodingRecord *enc = encoding();
    Q_PathExpand(text);
    // The work text is the base and the text appended to it, or the text itself (cut to 1023
    // characters), rebuilt in place: the output never runs ahead of the input.
    char joined[Q_PATH_TEXT_SIZE];
    char *work = text;
    if (!Q_PathIsRooted(text) && base && base[0]) {
        copyBounded(enc, joined, base, Q_PATH_TEXT_SIZE - 1);
        Q_PathAppend(joined, text, Q_PATH_TEXT_SIZE);
        work = joined;
    } else {
        text[fitLength(enc, text, Q_PATH_TEXT_SIZE - 1)] = '\0';
    }

    char *out = text;
    size_t o = 0, i = 0;
    long lastSep = -1;
    bool rootKept = false;  // a ".." has just cut the output back to its leading separator
    while (work[i]) {
        if (isSep(work[i])) {
            if (i == 0 && work[0] == '\\' && work[1] == '\\') {
                out[o++] = '\\';
                ++i;
            }
            if (rootKept) {
                // \a\..\b is \b, not \\b.
                lastSep = 0;
                ++i;
            } else {
                lastSep = static_cast<long>(o);
                out[o++] = work[i++];
            }
            rootKept = false;
            while (isSep(work[i])) ++i;
            continue;
        }
        size_t end = i;
        while (work[end] && !(isSep(work[end]))) end += charLength(enc, work + end);
        size_t n = end - i;
        if (n == 1 && work[i] == '.') {
            i = end;
            while (isSep(work[i])) ++i;
            continue;
        }
        if (n == 2 && work[i] == '.' && work[i + 1] == '.') {
            if (lastSep >= 0) {
                o = cutBack(enc, out, o, static_cast<size_t>(lastSep));
                // Only a kept root leaves the output ending in a separator (a one-byte character at
                // the start, never the second byte of a two-byte one).
                rootKept = o == 1 && isSep(out[0]);
            }
            i = end;
            continue;
        }
        while (i < end) out[o++] = work[i++];
        rootKept = false;
    }
    out[o] = '\0';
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

    // Walk both texts while they agree (one-byte characters case-folded, two-byte ones exactly),
    // counting the components matched whole and keeping the last separator passed.
    const unsigned char *t = reinterpret_cast<const unsigned char *>(text);
    const unsigned char *d = reinterpret_cast<const unsigned char *>(dir);
    size_t i = 0;
    int matched = 0;
    bool inComponent = false;
    long lastSep = -1;
    while (t[i] && d[i]) {
        size_t n = charLength(enc, t + i);
        if (n != charLength(enc, d + i)) break;
        if (n == 2) {
            if (t[i] != d[i] || t[i + 1] != d[i + 1]) break;
            inComponent = true;
            i += 2;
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
