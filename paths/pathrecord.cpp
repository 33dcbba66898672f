// Path records, the path styles and the portable path grammar.
#include "orvane/paths.h"

#include "orvane/enc.h"
#include "orvane/util.h"
#include "paths/path_scan.h"
#include "util/heap_check.h"

#include <cstring>

using namespace ovpath;

namespace {

// Token buffers are one byte larger than this, which leaves room for the NUL.
constexpr size_t kTokenTextMax = 255;

// NULL counts as untagged, so callers need no separate null test. Q_PathNew is what sets the tag.
bool hasTag(const PathRecord *r) { return r && r->tag == PATH_RECORD_TAG; }

// A new record owning `text`'s copy, or NULL (nothing left allocated).
PathRecord *recordWithCopy(const char *text) {
    PathRecord *record = Q_PathNew();
    if (!record) return nullptr;
    // A NULL text is stored as an empty copy, so after success pathText is never NULL and belongs
    // to the record.
    record->pathText = Q_TextDuplicateOrEmpty(text);
    if (!record->pathText) {
        Q_MemRelease(record);
        return nullptr;
    }
    return record;
}

// Resolves a platform text against the directory of base, as the making operations from a platform
// or portable text do.
PathRecord *resolve(const char *text, const PathRecord *base) {
    if (!text || !text[0]) return nullptr;
    char baseDir[Q_PATH_TEXT_SIZE] = "";
    if (base) {
        // A base without a drive root is refused, just like one whose tag is wrong.
        if (!hasTag(base) || (base->flags & PATH_NO_DRIVE_ROOT)) return nullptr;
        // Only the directory part of the base is used and its leaf is dropped, whereas Q_PathMake
        // takes the whole base text as a directory.
        Q_PathSplit(base->pathText, baseDir, nullptr);
    }
    char work[Q_PATH_TEXT_SIZE];
    copyBounded(encoding(), work, text, Q_PATH_TEXT_SIZE - 1);
    Q_PathNormalize(work, baseDir);
    if (!work[0]) return nullptr;
    PathRecord *record = recordWithCopy(work);
    if (!record) return nullptr;
    // work is not empty here, so work[1] can be read, and work[2] is read only after a ':' was
    // found. "C:\dir" gets PATH_DRIVE_ROOT; a text without a letter, colon and backslash in front
    // gets PATH_NO_DRIVE_ROOT, which Q_PathToPortable later refuses.
    if (work[1] == ':' && work[2] == '\\') {
        record->flags = static_cast<uint16_t>((record->flags | PATH_DRIVE_ROOT) & ~PATH_NO_DRIVE_ROOT);
    } else {
        record->flags = static_cast<uint16_t>(record->flags | PATH_NO_DRIVE_ROOT);
    }
    return record;
}

// Reads a token's text starting at s into token (at most 255 bytes, whole characters): '\\' makes
// the next character literal, an unescaped '<' ends it. Returns where reading stopped.
const char *readTokenText(const EncodingRecord *enc, const char *s, char *token) {
    size_t kept = 0;
    // Once one character does not fit, the later ones are dropped too, so the token stays a true
    // prefix. With 254 bytes kept, a two-byte character sets cut, and a one-byte character after
    // it is not taken although it would fit. Reading still goes on to the token's end, so the
    // caller resumes at the next '<'.
    bool cut = false;
    while (*s && *s != '<') {
        if (*s == '\\') {
            ++s;
            if (!*s) break;  // a '\\' at the very end is dropped
        }
        // The character after a '\\' is copied here without the loop's test for '<', so the text
        // a\<b yields a<b.
        size_t n = charLength(enc, s);
        if (!cut && kept + n <= kTokenTextMax) {
            std::memcpy(token + kept, s, n);
            kept += n;
        } else {
            cut = true;
        }
        s += n;
    }
    token[kept] = '\0';
    return s;
}

// The tests run left to right and stop at a NUL, so a short text is never read past its end.
bool beginsToken(const char *s) { return s[0] == '<' && isAsciiLetter(s[1]) && s[2] == '>'; }

// Appends to the portable output; false when it would pass the limit.
struct Output {
    char *buffer;
    size_t length = 0;
    // An addition goes in whole or not at all, unlike BoundedText, which keeps the part that fits.
    // The limit leaves one byte for the NUL.
    bool put(const char *s, size_t n) {
        if (length + n > Q_PATH_TEXT_SIZE - 1) return false;
        std::memcpy(buffer + length, s, n);
        length += n;
        buffer[length] = '\0';
        return true;
    }
    bool put(const char *s) { return put(s, std::strlen(s)); }
};

}  // namespace

extern "C" {

// Q_TextDuplicate gives NULL for a NULL text, so that case goes to Q_TextNew instead. NULL from
// here therefore means only that the allocation failed. Release the result with Q_MemRelease.
char *Q_API Q_TextDuplicateOrEmpty(const char *text) {
    OV_HEAP_PLACE();
    if (!text || !text[0]) return Q_TextNew(0);
    return Q_TextDuplicate(text);
}

// The block is zero-filled, so pathText starts as NULL and flags as 0. Code that receives such a
// record must allow for the NULL text.
PathRecord *Q_API Q_PathNew(void) {
    OV_HEAP_PLACE();
    PathRecord *record = static_cast<PathRecord *>(Q_MemAllocZeroed(1, sizeof(PathRecord), 0));
    if (record) record->tag = PATH_RECORD_TAG;
    return record;
}

PathRecord *Q_API Q_PathFromText(const char *text) {
    OV_HEAP_PLACE();
    return recordWithCopy(text);
}

// Releases the text before the record that holds its address. A record fresh from Q_PathNew may be
// passed, since Q_MemRelease ignores a NULL text.
int Q_API Q_PathFree(PathRecord *record) {
    OV_HEAP_PLACE();
    if (!record) return 0;
    Q_MemRelease(record->pathText);
    Q_MemRelease(record);
    return 0;
}

// The pointer at address keeps its old value after the release, so the caller must clear it before
// using or freeing it again.
int Q_API Q_PathFreeAt(PathRecord **address) {
    OV_HEAP_PLACE();
    if (!address) {
        Q_ReportFailure();
        return 0;
    }
    return Q_PathFree(*address);
}

PathRecord *Q_API Q_PathFromPlatform(const char *text, const PathRecord *base) {
    OV_HEAP_PLACE();
    return resolve(text, base);
}

PathRecord *Q_API Q_PathFromPlatformName(const char *text, const PathRecord *base) {
    OV_HEAP_PLACE();
    return resolve(text, base);
}

// Converts to a platform text first, then follows the same route as Q_PathFromPlatform, including
// its rules for base.
PathRecord *Q_API Q_PathFromPortable(const char *text, const PathRecord *base) {
    OV_HEAP_PLACE();
    if (!text || !text[0]) return nullptr;
    char platform[Q_PATH_TEXT_SIZE];
    if (Q_PortableToPlatform(text, platform) != 0) return nullptr;
    return resolve(platform, base);
}

PathRecord *Q_API Q_PathMake(const char *text, const PathRecord *base, int style) {
    OV_HEAP_PLACE();
    if (!text || !text[0]) return nullptr;
    char platform[Q_PATH_TEXT_SIZE];
    switch (style) {
    case PATH_STYLE_PORTABLE:
        if (Q_PortableToPlatform(text, platform) != 0) return nullptr;
        text = platform;
        // The conversion can succeed with an empty text: "<c>" alone builds "\", and removing the
        // last separator leaves nothing.
        if (!text[0]) return nullptr;
        break;
    case PATH_STYLE_NATIVE:
    case PATH_STYLE_SLASH:
    case PATH_STYLE_BACKSLASH:
        break;
    case PATH_STYLE_COLON:
        return nullptr;
    default:
        // The exception is continuable, so the return below is reached when a handler resumes.
        Q_RaiseFailure();
        return nullptr;
    }
    const EncodingRecord *enc = encoding();
    // The base is taken as a directory: its whole text.
    char baseText[Q_PATH_TEXT_SIZE] = "";
    // copyBounded treats a NULL source as empty, so a base whose pathText was never set acts like
    // no base.
    if (base) copyBounded(enc, baseText, base->pathText, Q_PATH_TEXT_SIZE - 1);
    char work[Q_PATH_TEXT_SIZE];
    copyBounded(enc, work, text, Q_PATH_TEXT_SIZE - 1);
    Q_PathNormalize(work, baseText);
    if (!work[0]) return nullptr;
    PathRecord *record = Q_PathFromText(work);
    if (record) record->flags = static_cast<uint16_t>((record->flags | PATH_DRIVE_ROOT) & ~PATH_NO_DRIVE_ROOT);
    return record;
}

// NULL has two meanings that only *error separates: 0 means the path is a root and has no parent,
// -1 means a NULL record or a failed allocation. The parent is built from text alone, so its flags
// start at 0.
PathRecord *Q_API Q_PathParent(const PathRecord *record, int *error) {
    OV_HEAP_PLACE();
    if (error) *error = 0;
    if (!record) {
        if (error) *error = -1;
        return nullptr;
    }
    const char *text = record->pathText ? record->pathText : "";
    if (Q_PathIsRoot(text)) return nullptr;
    char dir[Q_PATH_TEXT_SIZE];
    Q_PathSplit(text, dir, nullptr);
    PathRecord *parent = Q_PathFromText(dir);
    if (!parent && error) *error = -1;
    return parent;
}

char *Q_API Q_PathLeafName(const PathRecord *record) {
    OV_HEAP_PLACE();
    if (!record) return nullptr;
    char leaf[Q_PATH_LEAF_SIZE];
    Q_PathSplit(record->pathText, nullptr, leaf);
    return Q_TextDuplicateOrEmpty(leaf);
}

// Whatever the style, the result is a new block for the caller to release with Q_MemRelease. A
// style without a case gives NULL and raises nothing, unlike in Q_PathMake.
char *Q_API Q_PathToText(const PathRecord *record, int style) {
    OV_HEAP_PLACE();
    if (!record) return nullptr;
    switch (style) {
    case PATH_STYLE_NATIVE:
    case PATH_STYLE_BACKSLASH:
        return Q_TextDuplicateOrEmpty(record->pathText);
    case PATH_STYLE_PORTABLE: {
        char *text = nullptr;
        int length = 0;
        return Q_PathToPortable(record, nullptr, &text, &length) == 0 ? text : nullptr;
    }
    case PATH_STYLE_SLASH: {
        char *text = Q_TextDuplicateOrEmpty(record->pathText);
        if (text)
            for (char *p = text; *p; ++p)
                if (*p == '\\') *p = '/';
        return text;
    }
    default:
        return nullptr;
    }
}

// Returns 0 on success, 1 when an argument is refused and -1 when the result cannot be allocated.
// The text handed out is the caller's, to be released with Q_MemRelease.
int Q_API Q_PathToPortable(const PathRecord *record, const PathRecord *base, char **text, int *length) {
    OV_HEAP_PLACE();
    if (!text || !length) {
        Q_ReportFailure();
        if (text) *text = nullptr;
        if (length) *length = 0;
        return 1;
    }
    *text = nullptr;
    *length = 0;
    if (!hasTag(record)) return 1;
    // A record or base without a drive root is reported and refused: writing it would drop its host.
    if (record->flags & PATH_NO_DRIVE_ROOT) {
        Q_ReportFailure();
        return 1;
    }
    if (base && (!hasTag(base) || (base->flags & PATH_NO_DRIVE_ROOT))) {
        Q_ReportFailure();
        return 1;
    }

    const EncodingRecord *enc = encoding();
    char work[Q_PATH_TEXT_SIZE];
    // The work is done on a copy because record is const and making the path relative changes the
    // text.
    copyBounded(enc, work, record->pathText, Q_PATH_TEXT_SIZE - 1);
    if (base) Q_PathRelativeTo(work, base->pathText);

    char portable[Q_PATH_TEXT_SIZE];
    BoundedText out(portable, Q_PATH_TEXT_SIZE - 2);
    const char *rest = work;
    if (work[0] == '/' || work[0] == '\\') {
        out.add(nullptr, "<r>");
        rest = work + 1;
    } else if (work[0] && work[1] == ':') {
        // The drive goes into a volume token and the rest into component tokens: "C:\dir\a.txt"
        // becomes "<v>C:<c>dir<c>a.txt". No "<r>" is written after a volume.
        out.add(nullptr, "<v>");
        out.add(enc, work, 2);
        rest = work + 2;
    }
    PathIter it;
    Q_PathIterStart(&it, rest);
    while (!out.full() && Q_PathIterNext(&it)) {
        const char *c = it.component;
        // A ".." component turns into "<u>", a "." writes nothing, and any other name follows a
        // "<c>".
        if (c[0] == '.' && c[1] == '.' && c[2] == '\0') {
            out.add(nullptr, "<u>");
        } else if (c[0] == '.' && c[1] == '\0') {
        } else {
            out.add(nullptr, "<c>");
            out.add(enc, c);
        }
    }
    int n = static_cast<int>(out.length());
    *length = n;
    char *copy = static_cast<char *>(Q_MemAlloc(n + 1, 0));
    if (!copy) return -1;
    std::memcpy(copy, portable, static_cast<size_t>(n) + 1);
    *text = copy;
    return 0;
}

// Each token adds its piece with a closing '\', and the last one is removed at the end. The pieces
// collect in built and reach buffer only on success; after a failure buffer is empty. It must hold
// Q_PATH_TEXT_SIZE bytes and must not be text itself, because it is cleared before text is read.
int Q_API Q_PortableToPlatform(const char *text, char *buffer) {
    if (!text || !buffer) {
        Q_ReportFailure();
        if (buffer) buffer[0] = '\0';
        return -1;
    }
    buffer[0] = '\0';
    const EncodingRecord *enc = encoding();
    char built[Q_PATH_TEXT_SIZE];
    built[0] = '\0';
    Output out{built};
    char token[kTokenTextMax + 1];
    bool volume = false, rootAfterVolume = false, root = false, host = false;
    const char *s = text;
    while (beginsToken(s)) {
        char letter = s[1];
        s = readTokenText(enc, s + 3, token);
        bool ok = true;
        switch (letter) {
        case 'v':
            // A volume is accepted only as the first output.
            if (out.length) return -1;
            ok = out.put(token) && out.put("\\");
            volume = true;
            rootAfterVolume = false;
            break;
        case 'h':
            if (out.length) return -1;
            ok = out.put("\\") && out.put(token) && out.put("\\");
            host = true;
            break;
        case 'r':
            // The volume has already written its separator, so the first "<r>" after it adds
            // nothing: "<v>C:<r><c>dir" gives "C:\dir". A second "<r>" finds output present and
            // fails.
            if (volume && !rootAfterVolume) {
                rootAfterVolume = true;
            } else if (out.length) {
                return -1;
            } else {
                ok = out.put("\\");
            }
            root = true;
            break;
        case 'c':
            ok = out.put(token) && out.put("\\");
            break;
        case 'u':
            // Going up is refused once a root or host token was read; after a volume alone it is
            // still allowed.
            if (root || host) return -1;
            ok = out.put("..\\");
            break;
        // Any other letter, upper case included, is skipped together with its text.
        default:
            break;
        }
        // A result over the limit is refused here, not cut as in Q_PathToPortable.
        if (!ok) return -1;
    }
    if (out.length == 0) return -1;
    // Drops the closing separator: "<c>a<c>b" built "a\b\" and becomes "a\b".
    built[--out.length] = '\0';
    std::memcpy(buffer, built, out.length + 1);
    return 0;
}

int Q_API Q_PathStyle(const char *text) {
    if (!text || !text[0]) return 0;
    size_t length = std::strlen(text);
    if (length >= 4 && text[0] == '<' && text[2] == '>' && text[1] && std::strchr("rcuhv", text[1])) return 1;
    // These prefixes decide before anything is counted, so "/a b" gives 2 despite its space, while
    // "a/b c" is counted below and gives 3.
    if ((length >= 2 && text[0] == '/') || (length >= 3 && text[0] == '.' && text[1] == '/') ||
        (length >= 4 && text[0] == '.' && text[1] == '.' && text[2] == '/'))
        return 2;
    const EncodingRecord *enc = encoding();
    size_t spaces = 0, slashes = 0, backslashes = 0, colons = 0, colonAt = 0;
    for (size_t i = 0; text[i];) {
        size_t n = charLength(enc, text + i);
        // Two-byte characters are stepped over whole, so a trail byte with the value of '\\' is
        // not counted as a separator.
        if (n == 1) {
            switch (text[i]) {
            case ' ': ++spaces; break;
            case '/': ++slashes; break;
            case '\\': ++backslashes; break;
            case ':': ++colons; colonAt = i; break;
            default: break;
            }
        }
        i += n;
    }
    if (!slashes && !backslashes && !colons) return 0;
    if (slashes) return (spaces || backslashes || colons) ? 3 : 2;
    if (!colons) return 4;
    // A lone colon counts as a drive only after a single leading letter and with something behind
    // it: "C:\dir" gives 4, while "C:" and "ab:c" give 3.
    if (colons == 1) return (length >= 3 && colonAt == 1 && isAsciiLetter(text[0])) ? 4 : 3;
    return 3;
}

}  // extern "C"
