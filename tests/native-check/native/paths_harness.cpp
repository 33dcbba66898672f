// Path texts and path records under random texts in every encoding: separators, roots, dots, '$' names
// with short, long and missing values, '~' with a home directory, and lead bytes before separators.
#include "harness.h"
#include "platform_native.h"

#include "orvane/enc.h"
#include "orvane/paths.h"
#include "orvane/util.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>

using harness::Buffer;
using harness::Rng;

namespace {

// main fails the run unless this ends above 100, so a change to the generator that starves
// relativeRoundTrip is noticed; the portable count below is printed but not enforced.
long relativeRoundTrips = 0;
long portableRoundTrips = 0;  // relative texts resolved back, reported so a weak stream shows

// A path-like text: components from a small vocabulary and random bytes, joined by separators.
std::string pathText(Rng &rng) {
    if (rng.chance(15)) return harness::randomText(rng, 80);
    // "\x81\\" puts a lead byte before a backslash: an encoding that pairs the two sees one
    // character where a byte-wise scan sees a separator. main gives the $OVX names their values or
    // leaves them undefined.
    static const char *const parts[] = {".", "..", "a", "Dir", "$OVX_SHORT", "$OVX_LONG", "$OVX_NONE", "$OVX_EMPTY",
                                        "~", "C:", "x.txt", "\x81\\", "\xA1", "$", "$.", "name with space"};
    std::string s;
    if (rng.chance(30)) s += rng.chance(50) ? "C:\\" : "\\";
    if (rng.chance(10)) s += "\\\\server\\";
    if (rng.chance(10)) s += "~";
    int n = static_cast<int>(rng.below(rng.chance(10) ? 300 : 8));
    for (int i = 0; i < n; ++i) {
        // Between components this comes to 80% backslashes, 10% slashes and 10% colons.
        if (i) s += rng.chance(80) ? '\\' : (rng.chance(50) ? '/' : ':');
        // The 6 bounds just the usual lengths: randomText's long case still gives 1000 to 3999
        // bytes, so a single component can be that long.
        if (rng.chance(20)) s += harness::randomText(rng, 6);
        else s += parts[rng.below(sizeof parts / sizeof parts[0])];
    }
    return s;
}

// The text in a path buffer of exactly Q_PATH_TEXT_SIZE bytes (cut to fit).
Buffer *pathBuffer(const std::string &s) {
    Buffer *b = new Buffer(Q_PATH_TEXT_SIZE);
    // One byte is kept for the NUL. Because a long text is cut here, checks that need the exact
    // input read it back from the buffer instead of using `s`.
    size_t n = std::min<size_t>(s.size(), Q_PATH_TEXT_SIZE - 1);
    std::memcpy(b->get(), s.data(), n);
    b->get()[n] = '\0';
    return b;
}

// Both separators end a run, so "ab\cde/f" gives 3.
size_t longestComponent(const char *t) {
    size_t best = 0, run = 0;
    for (; *t; ++t) {
        run = (*t == '\\' || *t == '/') ? 0 : run + 1;
        best = std::max(best, run);
    }
    return best;
}

// Letters, digits, '.', '_', '-', ' ' and backslashes only: no byte the portable grammar reads specially.
bool plainName(const char *t) {
    for (; *t; ++t)
        if (!std::isalnum(static_cast<unsigned char>(*t)) && !std::strchr("._- \\", *t)) return false;
    return true;
}

// strnlen looks at no more than max + 1 bytes. With max one less than the block's size that is the
// whole block, so a result without a NUL fails the check instead of being read past its end.
bool boundedText(const char *t, size_t max) { return t && strnlen(t, max + 1) <= max; }

void texts(Rng &rng, const std::string &s) {
    std::unique_ptr<Buffer> t(harness::terminated(s));
    const char *leaf = Q_PathLeaf(t->get());
    // The leaf is a pointer into the text itself; for a text that ends in a separator it may point
    // at the closing NUL.
    CHECK(leaf >= t->get() && leaf <= t->get() + s.size(), s);
    CHECK(Q_PathIsRooted(t->get()) == (!s.empty() && (s[0] == '\\' || s[0] == '/' || (s.size() > 1 && s[1] == ':'))), s);
    int root = Q_PathIsRoot(t->get());
    CHECK(root == 0 || root == 1, s);

    Buffer dir(Q_PATH_TEXT_SIZE), lf(Q_PATH_LEAF_SIZE);
    // Each of these two calls may leave out the output that is not checked right after it. A part
    // may be cut to its buffer, so the checks ask for a matching prefix, not for equality.
    Q_PathSplit(t->get(), rng.chance(10) ? nullptr : dir.get(), lf.get());
    CHECK(boundedText(lf.get(), Q_PATH_LEAF_SIZE - 1) && std::string(leaf).compare(0, std::strlen(lf.get()), lf.get()) == 0, s);
    Q_PathSplit(t->get(), dir.get(), rng.chance(10) ? nullptr : lf.get());
    CHECK(boundedText(dir.get(), Q_PATH_TEXT_SIZE - 2) && s.compare(0, std::strlen(dir.get()), dir.get()) == 0, s);
    // In place: the directory part written over the text itself.
    std::unique_ptr<Buffer> inPlace(pathBuffer(s));
    Q_PathSplit(inPlace->get(), inPlace->get(), lf.get());
    CHECK(boundedText(inPlace->get(), Q_PATH_TEXT_SIZE - 2), s);
    std::unique_ptr<Buffer> leafInPlace(pathBuffer(s));
    // Copied first, because the split below overwrites the text from which the expected leaf is
    // taken.
    std::string whole = leafInPlace->get();
    Q_PathSplit(leafInPlace->get(), dir.get(), leafInPlace->get());
    CHECK(boundedText(leafInPlace->get(), Q_PATH_LEAF_SIZE - 1) &&
              std::string(Q_PathLeaf(whole.c_str())).compare(0, std::strlen(leafInPlace->get()), leafInPlace->get()) == 0, s);

    // Appending into a block of exactly `size` bytes.
    int size = rng.chance(20) ? rng.range(-1, 3) : static_cast<int>(std::min<size_t>(s.size() + 1 + rng.below(40), 2000));
    // The starting text must fit the block with its NUL: for size 3 and "abcdef" it is "ab" in 3
    // bytes. A size of zero or less gives an empty text in a 1-byte block, and then the address
    // sanitizer alone judges the append.
    std::string head = s.substr(0, size > 0 ? std::min<size_t>(s.size(), static_cast<size_t>(size) - 1) : 0);
    Buffer a(static_cast<size_t>(std::max(size, 1)));
    std::memcpy(a.get(), head.c_str(), std::min<size_t>(head.size() + 1, a.size()));
    a.get()[std::min<size_t>(head.size(), a.size() - 1)] = '\0';
    std::string before = a.get();
    std::string component = pathText(rng);
    Q_PathAppend(a.get(), component.c_str(), size);
    CHECK(size <= 0 || (std::strlen(a.get()) < static_cast<size_t>(size) && std::string(a.get()).compare(0, before.size(), before) == 0), s + "|" + component);

    // Walks: components bounded; with none cut, they rebuild the text without repeated separators.
    PathIter it;
    Q_PathIterStart(&it, t->get());
    std::string rebuilt, expect;
    bool cut = false;
    int guard = 0;
    // The guard ends a walk that never advances; the check after the walk, that no component is
    // left, then reports it.
    while (Q_PathIterNext(&it) && ++guard < 100000) {
        size_t n = strnlen(it.component, Q_PATH_COMPONENT_SIZE);
        CHECK(n < Q_PATH_COMPONENT_SIZE && n > 0, s);
        // A component this long may have been cut, so the rebuilt text is not compared for this
        // input.
        if (n >= Q_PATH_COMPONENT_SIZE - 2) cut = true;
        if (!rebuilt.empty()) rebuilt += '\\';
        rebuilt += it.component;
    }
    // The expected walk splits at backslashes and drops empty pieces, while a slash stays inside
    // its component: "\a\\b/c\" gives "a\b/c".
    for (size_t i = 0; i < s.size();) {
        while (i < s.size() && s[i] == '\\') ++i;
        size_t j = i;
        while (j < s.size() && s[j] != '\\') ++j;
        if (j > i) {
            if (!expect.empty()) expect += '\\';
            expect += s.substr(i, j - i);
        }
        i = j;
    }
    // Byte-wise splitting models the one-byte encoding only.
    CHECK(cut || EncCurrent != EncIndexRoman || rebuilt == expect, s);
    CHECK(Q_PathIterNext(&it) == 0 && it.component[0] == '\0', s);
}

void rewrites(Rng &rng, const std::string &s) {
    std::unique_ptr<Buffer> e(pathBuffer(s));
    std::string original = e->get();
    Q_PathExpand(e->get());
    CHECK(boundedText(e->get(), Q_PATH_TEXT_SIZE - 1), s);
    // The two positions are equal when no other '$' stands before the undefined name.
    // "a\$OVX_NONE\$OVX_SHORT" qualifies, both being 2, and must come out whole, the defined name
    // after it included.
    if (original.find("$OVX_NONE") != std::string::npos && original.find('$') == original.find("$OVX_NONE"))
        CHECK(original == e->get(), s);  // the first name is undefined: nothing changes

    std::unique_ptr<Buffer> n(pathBuffer(s));
    std::string base = rng.chance(20) ? std::string() : pathText(rng);
    Q_PathNormalize(n->get(), rng.chance(10) ? nullptr : base.c_str());
    CHECK(boundedText(n->get(), Q_PATH_TEXT_SIZE - 1), s + "|" + base);
    if (EncCurrent == EncIndexRoman) {
        // No "." or ".." component is left, and separators come one at a time after a leading pair.
        std::string out = n->get();
        // A leading pair of backslashes is stepped over, or the empty piece between them would
        // count as a doubled separator.
        size_t i = out.compare(0, 2, "\\\\") == 0 ? 2 : 0;
        bool dots = false, doubled = false;
        while (i <= out.size()) {
            size_t j = out.find_first_of("\\/", i);
            if (j == std::string::npos) j = out.size();
            std::string c = out.substr(i, j - i);
            if (c == "." || c == "..") dots = true;
            // An empty piece is allowed at the very start (one leading separator) and at the very
            // end (a trailing one). In "a\\b" the empty piece has i = 2 and j = 2 with a size of
            // 4, so it counts as doubled.
            if (c.empty() && i > 0 && j < out.size()) doubled = true;
            i = j + 1;
        }
        CHECK(!dots && !doubled, s + "|" + base + " -> " + out);
        // A normalized text without anything to expand is its own normal form.
        if (out.find('$') == std::string::npos && (out.empty() || out[0] != '~')) {
            std::unique_ptr<Buffer> again(pathBuffer(out));
            Q_PathNormalize(again->get(), nullptr);
            CHECK(out == again->get(), out + " -> " + again->get());
        }
    }

    std::unique_ptr<Buffer> r(pathBuffer(rng.chance(70) ? "C:\\" + s : s));
    std::string rbase = rng.chance(70) ? "C:\\" + pathText(rng) : pathText(rng);
    // Worked out before the call, which rewrites the text in `r`. Two rooted texts must not raise;
    // if either is unrooted, at least one raise must be counted.
    bool rooted = Q_PathIsRooted(r->get()) && Q_PathIsRooted(rbase.c_str());
    int raises = native::raiseCount();
    Q_PathRelativeTo(r->get(), rbase.c_str());
    CHECK(boundedText(r->get(), Q_PATH_TEXT_SIZE - 1), s + "|" + rbase);
    CHECK((native::raiseCount() == raises) == rooted, s + "|" + rbase);
}

// A relative text resolved against the base's directory names the same place again.
void relativeRoundTrip(Rng &rng, const std::string &s) {
    {
        std::unique_ptr<Buffer> full(pathBuffer("C:\\" + s));
        Q_PathNormalize(full->get(), nullptr);
        // Half of the bases are cut from the same text, so that base and target can share
        // components beyond the drive; the cut may fall in the middle of a name.
        std::unique_ptr<Buffer> b(pathBuffer("C:\\" + (rng.chance(50) ? s.substr(0, rng.below(static_cast<unsigned>(s.size()) + 1)) : pathText(rng))));
        Q_PathNormalize(b->get(), nullptr);
        std::string target = full->get(), baseText = b->get();
        // A ':' after the drive reads as another drive to both functions; such texts name no place.
        bool plain = target.find_first_of("$~") == std::string::npos && baseText.find_first_of("$~") == std::string::npos &&
                     target.find(':', 2) == std::string::npos && baseText.find(':', 2) == std::string::npos;
        // '$' and '~' are ruled out as well, because normalizing the relative text could read them
        // as something to expand.
        if (plain) {
            Q_PathRelativeTo(full->get(), baseText.c_str());
            std::string rel = full->get();
            Buffer dir(Q_PATH_TEXT_SIZE);
            Q_PathSplit(baseText.c_str(), dir.get(), nullptr);
            // A result that is still rooted does not depend on the base. The directory, a
            // separator, the relative text and a NUL must also fit in one path buffer, or the
            // joined path could be cut and name another place.
            if (!Q_PathIsRooted(rel.c_str()) && std::strlen(dir.get()) + 1 + rel.size() < Q_PATH_TEXT_SIZE) {
                std::unique_ptr<Buffer> back(pathBuffer(rel));
                Q_PathNormalize(back->get(), dir.get());
                // A trailing separator names the same directory.
                auto bare = [](std::string x) {
                    // The size test keeps the root: "C:\a\" becomes "C:\a", but "C:\" has 3 bytes
                    // and stays.
                    if (x.size() > 3 && (x.back() == '\\' || x.back() == '/')) x.pop_back();
                    return x;
                };
                ++relativeRoundTrips;
                CHECK(Q_TextSameNoCase(bare(back->get()).c_str(), bare(target).c_str()) == 1,
                      target + " from " + baseText + " is " + rel + " -> " + back->get());
            }
        }
    }
}

void records(Rng &rng, const std::string &s) {
    PathRecord *base = rng.chance(50) ? Q_PathFromPlatform(("C:\\" + pathText(rng)).c_str(), nullptr) : nullptr;
    // Slot 4 stays empty for Q_PathMake below, so that the raise count can be read after the other
    // makers have run and covers that one call.
    PathRecord *made[6] = {
        Q_PathFromText(rng.chance(5) ? nullptr : s.c_str()),
        Q_PathFromPlatform(s.c_str(), base),
        Q_PathFromPlatformName(s.c_str(), base),
        Q_PathFromPortable(s.c_str(), base),
        nullptr,
        Q_PathNew(),
    };
    // The range goes one step past each end of the valid styles 0 to 4. For a text that is not
    // empty, -1 and 5 must raise exactly once and give NULL, while PATH_STYLE_COLON gives NULL
    // without a raise.
    int style = rng.range(-1, 5);
    int raises = native::raiseCount();
    made[4] = Q_PathMake(s.c_str(), base, style);
    // An empty text gives NULL before the style is looked at.
    if (s.empty()) CHECK(made[4] == nullptr && native::raiseCount() == raises, s);
    else CHECK((style < 0 || style > 4) ? made[4] == nullptr && native::raiseCount() == raises + 1
                                   : native::raiseCount() == raises && (style != PATH_STYLE_COLON || made[4] == nullptr), s);
    CHECK(made[0] && made[0]->tag == PATH_RECORD_TAG && made[5] && made[5]->tag == PATH_RECORD_TAG, s);
    for (PathRecord *p : made) {
        if (!p) continue;
        CHECK(p->tag == PATH_RECORD_TAG, s);
        char *leaf = Q_PathLeafName(p);
        CHECK(!leaf || boundedText(leaf, Q_PATH_LEAF_SIZE - 1), s);
        Q_MemRelease(leaf);
        for (int st = -1; st <= 5; ++st) {
            char *text = Q_PathToText(p, st);
            Q_MemRelease(text);
        }
        char *portable = nullptr;
        // No text has this length, so a successful call that forgets to set it fails the check.
        int length = -5;
        int rc = Q_PathToPortable(p, rng.chance(50) ? base : nullptr, &portable, &length);
        CHECK(rc == 0 ? portable && length == static_cast<int>(std::strlen(portable)) : rc == 1 || rc == -1, s);
        if (portable) {
            Buffer platform(Q_PATH_TEXT_SIZE);
            int back = Q_PortableToPlatform(portable, platform.get());
            CHECK(back == 0 || (back == -1 && platform.get()[0] == '\0'), s);
            CHECK(boundedText(platform.get(), Q_PATH_TEXT_SIZE - 1), s);
        }
        // The portable form of a resolved record of plain names, read back, is its platform text (a
        // trailing separator aside) in the one-byte encoding.
        char *own = nullptr;
        int ownLength = 0;
        // The length test has to come before pathText + 2 is formed. Skipping those two bytes lets
        // a drive such as "C:" through, as ':' is not a plain character. The conversion stands
        // last, so `own` stays NULL when an earlier condition fails.
        if (EncCurrent == EncIndexRoman && p->flags && p->pathText && std::strlen(p->pathText) >= 2 &&
            std::strlen(p->pathText) < 600 && longestComponent(p->pathText) < 200 && plainName(p->pathText + 2) &&
            std::strncmp(p->pathText, "\\\\", 2) != 0 && !Q_PathIsRoot(p->pathText) &&  // one root separator, no bare root
            Q_PathToPortable(p, nullptr, &own, &ownLength) == 0) {
            Buffer platform(Q_PATH_TEXT_SIZE);
            if (Q_PortableToPlatform(own, platform.get()) == 0) {
                ++portableRoundTrips;
                std::string x = platform.get(), y = p->pathText;
                // Roots keep their separator: "\" by the size test, "C:\" by the test for three
                // bytes with a colon; "C:\a\" loses its last one.
                auto bare = [](std::string &z) {
                    if (z.size() > 1 && z.back() == '\\' && !(z.size() == 3 && z[1] == ':')) z.pop_back();
                };
                std::replace(y.begin(), y.end(), '/', '\\');  // the portable form keeps no separator style
                bare(x);
                bare(y);
                CHECK(x == y, y + " -> " + own + " -> " + x);
            }
        }
        Q_MemRelease(own);
        Q_MemRelease(portable);
        // Starts at a value the check does not accept, so a NULL parent with `error` left
        // untouched is a failure.
        int error = 7;
        PathRecord *parent = Q_PathParent(p, &error);
        CHECK(parent ? parent->tag == PATH_RECORD_TAG : (error == 0 || error == -1), s);
        Q_PathFree(parent);
    }
    Buffer platform(Q_PATH_TEXT_SIZE);
    int rc = Q_PortableToPlatform(s.c_str(), platform.get());
    CHECK((rc == 0 || (rc == -1 && platform.get()[0] == '\0')) && boundedText(platform.get(), Q_PATH_TEXT_SIZE - 1), s);
    int st = Q_PathStyle(s.c_str());
    CHECK(st >= 0 && st <= 4, s);
    char *dup = Q_TextDuplicateOrEmpty(rng.chance(10) ? nullptr : s.c_str());
    CHECK(dup != nullptr, s);
    Q_MemRelease(dup);
    for (PathRecord *&p : made) Q_PathFreeAt(&p);
    Q_PathFree(base);
}

}  // namespace

int main() {
    Q_EncInit(nullptr);
    setenv("OVX_SHORT", "\\v", 1);
    setenv("OVX_LONG", std::string(1500, 'L').c_str(), 1);
    setenv("OVX_EMPTY", "", 1);
    unsetenv("OVX_NONE");
    Rng rng(0x9A7457EEDull);
    long cases = 0;
    for (int i = 0; i < 3000; ++i, ++cases) {
        // Each case switches the encoding for the code under test. The checks in texts, rewrites
        // and records that model paths byte by byte look at EncCurrent and hold back outside the
        // one-byte encoding.
        EncCurrent = static_cast<int>(rng.below(Q_ENC_COUNT));
        // One home directory in five is 1023 bytes long, so expanding '~' with anything after it
        // pushes against the length limits.
        std::string home = rng.chance(20) ? std::string(1023, 'H') : pathText(rng).substr(0, Q_PATH_TEXT_SIZE - 1);
        std::memcpy(PathHomeDir, home.c_str(), home.size() + 1);
        std::string s = pathText(rng);
        texts(rng, s);
        rewrites(rng, s);
        // The encoding test sits in the loop condition, so the other encodings make no round
        // trips; in the one-byte encoding the same text meets eight freshly drawn bases.
        for (int k = 0; EncCurrent == EncIndexRoman && k < 8; ++k) relativeRoundTrip(rng, s);
        records(rng, s);
    }
    EncCurrent = 0;
    std::printf("paths: %ld relative texts resolved back, %ld portable texts read back\n", relativeRoundTrips,
                portableRoundTrips);
    // Must come before finish, which turns the failure count into the exit code.
    CHECK(relativeRoundTrips > 100, "too few relative texts");
    return harness::finish("paths", cases);
}
