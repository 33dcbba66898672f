// Random and oversized inputs against every fixed buffer of the path functions: results stay bounded
// and terminated, the bytes around the destination are untouched, and the round trips hold.
#include "orvane/paths.h"

#include "orvane/enc.h"
#include "orvane/util.h"
#include "paths/path_test_support.h"
#include "support/enc_model.h"
#include "support/raise_catcher.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The current encoding decides whether a 0x5C byte is a separator or the second half of a two-byte
// character, so every test but RelativeTextsResolveBack goes through all four.
const char *const kEncodings[] = {"OrvaneRoman", "JISX0208.ShiftJIS", "BIG5", "GB2312-80.EUC"};
constexpr int kRounds = 800;  // per encoding

// Each test passes a fixed seed, so a failing round comes back on the next run. Adding or
// reordering draws in a loop changes the later texts of that test.
class Gen {
public:
    explicit Gen(unsigned seed) : rng_(seed) {}
    unsigned below(unsigned n) { return n ? static_cast<unsigned>(rng_() % n) : 0; }

    // A text of path-like pieces and arbitrary bytes (never NUL).
    std::string text(size_t maxLength) {
        size_t target;
        // The four lengths aim at different limits: 0 to 23 bytes for short paths, 0 to 299 to
        // reach past a 255-byte component, 1000 to 3199 to overrun a path buffer, and exactly
        // 1023, which fills 1024 bytes with its NUL.
        switch (below(4)) {
        case 0: target = below(24); break;
        case 1: target = below(300); break;
        case 2: target = 1000 + below(2200); break;
        default: target = 1023; break;
        }
        if (target > maxLength) target = maxLength;
        static const char *const pieces[] = {"\\", "/", ":", ".", "..", "$", "~", "<", ">", "<c>", "<v>",
                                             "<r>", "<u>", "<h>", "C:", "\\\\", "a", "bc", "$OVFZA", "$OVFZB",
                                             "$OVFZNONE", " "};
        std::string s;
        while (s.size() < target) {
            switch (below(5)) {
            case 0: s += pieces[below(sizeof pieces / sizeof *pieces)]; break;
            case 1: s += static_cast<char>(0x81 + below(0x7E)); s += '\\'; break;  // lead, then 0x5C
            case 2: s += static_cast<char>(1 + below(255)); break;
            default: s += static_cast<char>('a' + below(26)); break;
            }
        }
        // The last piece can overrun the target, so this only cuts and never pads with NULs. The
        // cut may fall inside a tag or a variable name, or right after a lead byte.
        s.resize(target);
        return s;
    }
    std::string rooted(size_t maxLength) {
        std::string s = below(2) ? "C:\\" : "\\";
        return (s + text(maxLength)).substr(0, maxLength);
    }

private:
    std::mt19937 rng_;
};

class BoundsTest : public ::testing::Test {
protected:
    // OVFZA expands to 2000 bytes, more than a path buffer holds, and OVFZB brings in a separator
    // of its own. OVFZNONE is removed, so it is unset even if the outer environment had it. The
    // environment and PathHomeDir are process-wide, so TearDown has to undo them.
    void SetUp() override {
        SetEnvironmentVariableA("OVFZA", std::string(2000, 'A').c_str());
        SetEnvironmentVariableA("OVFZB", "x\\y");
        SetEnvironmentVariableA("OVFZNONE", nullptr);
        std::strcpy(PathHomeDir, "H:\\home");
    }
    void TearDown() override {
        SetEnvironmentVariableA("OVFZA", nullptr);
        SetEnvironmentVariableA("OVFZB", nullptr);
        PathHomeDir[0] = '\0';
    }
};

TEST_F(BoundsTest, SplitAndLeaf) {
    Gen g(101);
    for (const char *e : kEncodings) {
        EncodingScope scope(e);
        for (int i = 0; i < kRounds; ++i) {
            std::string t = g.text(3000);
            Guarded dir(Q_PATH_TEXT_SIZE), leaf(Q_PATH_LEAF_SIZE);
            Q_PathSplit(t.c_str(), dir.data(), leaf.data());
            ASSERT_TRUE(dir.guardsIntact() && leaf.guardsIntact()) << e << " " << i;
            // terminatedLength returns the whole buffer size when it finds no NUL, so a limit
            // below that size also proves termination.
            ASSERT_LE(dir.terminatedLength(), 1022u);
            ASSERT_LE(leaf.terminatedLength(), 254u);
            // Q_PathLeaf points into t itself, possibly at its closing NUL, and does not shorten
            // anything. The copies may be cut, so each is compared as a prefix, over its own
            // length.
            const char *at = Q_PathLeaf(t.c_str());
            ASSERT_TRUE(at >= t.c_str() && at <= t.c_str() + t.size());
            ASSERT_EQ(std::strncmp(leaf.data(), at, leaf.terminatedLength()), 0);
            ASSERT_EQ(std::strncmp(dir.data(), t.c_str(), dir.terminatedLength()), 0);
            Guarded only(Q_PATH_LEAF_SIZE);
            Q_PathSplit(t.c_str(), nullptr, only.data());
            ASSERT_STREQ(only.data(), leaf.data());
        }
    }
}

TEST_F(BoundsTest, Append) {
    Gen g(202);
    for (const char *e : kEncodings) {
        EncodingScope scope(e);
        for (int i = 0; i < kRounds; ++i) {
            // Sizes run from 1 to 1024. With size 1, start is empty and the buffer has room for
            // its NUL alone, so nothing of the component may be written.
            size_t size = 1 + g.below(1024);
            std::string start = g.text(size - 1);
            std::string component = g.text(3000);
            Guarded buf(size);
            buf.set(start);
            Q_PathAppend(buf.data(), component.c_str(), static_cast<int>(size));
            ASSERT_TRUE(buf.guardsIntact()) << e << " " << i;
            size_t n = buf.terminatedLength();
            ASSERT_LT(n, size);
            // When room runs out it is the component that gets cut. The text already there stays
            // in front, even if the component begins with a drive or a separator.
            ASSERT_EQ(std::string(buf.data()).substr(0, start.size()), start);
        }
    }
}

TEST_F(BoundsTest, ExpandAndNormalize) {
    Gen g(303);
    for (const char *e : kEncodings) {
        EncodingScope scope(e);
        for (int i = 0; i < kRounds; ++i) {
            // The text is edited in place and Guarded::set copies without a length check, so the
            // input must not exceed 1023 bytes.
            std::string t = g.text(1023);
            Guarded buf(Q_PATH_TEXT_SIZE);
            buf.set(t);
            Q_PathExpand(buf.data());
            ASSERT_TRUE(buf.guardsIntact()) << e << " " << i;
            ASSERT_LT(buf.terminatedLength(), 1024u);
            // One unset variable stops the whole expansion: a $OVFZB in the same text stays
            // unexpanded too.
            if (t.find("$OVFZNONE") != std::string::npos) {
                ASSERT_EQ(std::string(buf.data()), t);
            }

            std::string base = g.text(3000);
            buf.set(t);
            Q_PathNormalize(buf.data(), base.c_str());
            ASSERT_TRUE(buf.guardsIntact()) << e << " " << i;
            ASSERT_LT(buf.terminatedLength(), 1024u);
            // The scan below looks for separators byte by byte. In the other encodings a 0x5C can
            // belong to a character, and the scan would split in the wrong place.
            if (std::strcmp(e, "OrvaneRoman") == 0) {
                // No "." or ".." component is left.
                std::string out = buf.data(), part;
                // One step past the last byte also checks a final component with no separator
                // after it: for a\.. the second part is tested at k = 4.
                for (size_t k = 0; k <= out.size(); ++k) {
                    if (k == out.size() || out[k] == '\\' || out[k] == '/') {
                        ASSERT_TRUE(part != "." && part != "..") << t << " -> " << out;
                        part.clear();
                    } else {
                        part += out[k];
                    }
                }
            }
        }
    }
}

TEST_F(BoundsTest, RelativeTo) {
    Gen g(404);
    RaiseCatcher catcher;
    for (const char *e : kEncodings) {
        EncodingScope scope(e);
        for (int i = 0; i < kRounds; ++i) {
            std::string t = g.rooted(1023), base = g.rooted(3000);
            Guarded buf(Q_PATH_TEXT_SIZE);
            buf.set(t);
            Q_PathRelativeTo(buf.data(), base.c_str());
            ASSERT_TRUE(buf.guardsIntact()) << e << " " << i;
            ASSERT_LT(buf.terminatedLength(), 1024u);
        }
    }
    // No pair counts as an error, not even a base far longer than the path buffer or one without a
    // drive.
    EXPECT_EQ(catcher.count(), 0);
}

TEST_F(BoundsTest, RelativeTextsResolveBack) {
    Gen g(505);
    // So few names make shared components likely. "ab" starts with "a", which exposes a match that
    // stops inside a component, and "a" and "A" have to match each other.
    static const char *const names[] = {"a", "b", "ab", "c", "A"};
    // Mostly '\\', sometimes '/', and now and then a drive-relative first component (C:a).
    auto path = [&](int minParts) {
        std::string s = "C:";
        int parts = minParts + static_cast<int>(g.below(5));
        for (int k = 0; k < parts; ++k) {
            unsigned pick = g.below(8);
            if (k > 0 || pick != 0) s += pick == 1 ? '/' : '\\';
            s += names[g.below(5)];
        }
        return s;
    };
    auto unified = [](std::string s) {
        for (char &c : s)
            if (c == '/') c = '\\';
        return s;
    };
    for (int i = 0; i < 3000; ++i) {
        // The base ends in a file name because Q_PathRelativeTo measures from the directory
        // holding it; Q_PathSplit then takes f off to get that directory. With C:\a\b against
        // C:\a\c\f, the relative text is resolved from C:\a\c and must give C:\a\b again.
        std::string t = path(1), base = path(0) + "\\f";
        char buf[Q_PATH_TEXT_SIZE];
        std::strcpy(buf, t.c_str());
        Q_PathRelativeTo(buf, base.c_str());
        char dir[Q_PATH_TEXT_SIZE];
        Q_PathSplit(base.c_str(), dir, nullptr);
        Q_PathNormalize(buf, dir);
        // Matching ignores case and resolution keeps '/' as written: compare without either.
        ASSERT_EQ(Q_TextSameNoCase(unified(buf).c_str(), unified(t).c_str()), 1)
            << t << " against " << base << " -> " << buf;
    }
}

TEST_F(BoundsTest, Iterator) {
    Gen g(606);
    // The component is stored inside PathIter, so fences around the struct catch writes that leave
    // it. The 0x5A fill covers the iterator as well, so Q_PathIterStart cannot count on zeroed
    // fields.
    struct Fenced {
        char before[64];
        PathIter it;
        char after[64];
    };
    for (const char *e : kEncodings) {
        EncodingScope scope(e);
        bool roman = std::strcmp(e, "OrvaneRoman") == 0;
        for (int i = 0; i < kRounds; ++i) {
            std::string t = g.text(3000);
            Fenced f;
            std::memset(&f, 0x5A, sizeof f);
            Q_PathIterStart(&f.it, t.c_str());
            std::string joined;
            bool allShort = true;
            int count = 0;
            while (Q_PathIterNext(&f.it)) {
                ASSERT_LE(std::strlen(f.it.component), 255u);
                ASSERT_GT(std::strlen(f.it.component), 0u);
                // A component of 255 bytes may have been cut, and then the joined text no longer
                // equals the source.
                if (std::strlen(f.it.component) == 255) allShort = false;
                if (!joined.empty()) joined += '\\';
                joined += f.it.component;
                // Each component uses up at least one of at most 3000 bytes, so a count of 4000
                // means the iterator is not advancing.
                ASSERT_LT(++count, 4000);
            }
            for (int k = 0; k < 64; ++k) ASSERT_TRUE(f.before[k] == 0x5A && f.after[k] == 0x5A);
            if (roman && allShort) {
                std::string expected;
                for (char c : t)
                    if (c != '\\' || (!expected.empty() && expected.back() != '\\')) expected += c;
                if (!expected.empty() && expected.back() == '\\') expected.pop_back();
                ASSERT_EQ(joined, expected);
            }
        }
    }
}

TEST_F(BoundsTest, PortableParse) {
    Gen g(707);
    for (const char *e : kEncodings) {
        EncodingScope scope(e);
        for (int i = 0; i < kRounds; ++i) {
            // Text that does not open with a tag, such as abc, is refused at once. The leading c
            // tag takes half the rounds further into the parser.
            std::string t = g.below(2) ? "<c>" + g.text(3000) : g.text(3000);
            Guarded buf(Q_PATH_TEXT_SIZE);
            int rc = Q_PortableToPlatform(t.c_str(), buf.data());
            ASSERT_TRUE(buf.guardsIntact()) << e << " " << i;
            ASSERT_TRUE(rc == 0 || rc == -1);
            if (rc == -1) {
                ASSERT_EQ(buf.terminatedLength(), 0u);
            } else {
                ASSERT_LE(buf.terminatedLength(), 1022u);
            }
        }
    }
}

TEST_F(BoundsTest, RecordsFromAnyText) {
    Gen g(808);
    RaiseCatcher catcher;
    for (const char *e : kEncodings) {
        EncodingScope scope(e);
        for (int i = 0; i < kRounds / 2; ++i) {
            std::string t = g.text(3000), b = g.rooted(3000);
            PathRecord *base = Q_PathFromText(b.c_str());
            // Q_PathFromText leaves flags at 0, so the drive-root flag is set by hand. The base
            // then passes as rooted even when its text starts with a bare backslash or is longer
            // than a path buffer.
            base->flags = PATH_DRIVE_ROOT;
            PathRecord *records[] = {
                Q_PathFromPlatform(t.c_str(), base),
                Q_PathFromPortable(t.c_str(), base),
                Q_PathMake(t.c_str(), base, static_cast<int>(g.below(5))),
                Q_PathFromText(t.c_str()),
            };
            for (PathRecord *r : records) {
                if (!r) continue;
                ASSERT_EQ(r->tag, PATH_RECORD_TAG);
                if (r == records[3]) {
                    ASSERT_EQ(std::string(r->pathText), t);  // kept unresolved, whatever its length
                } else {
                    ASSERT_LT(std::strlen(r->pathText), 1024u);
                }
                char *text = nullptr;
                int length = -1;
                // The flag alone decides: a record marked as having no drive root is refused with
                // or without a base, and any other is converted, cut to 1022 bytes if need be.
                // length starts at -1, so the call must write it either way.
                int rc = Q_PathToPortable(r, g.below(2) ? base : nullptr, &text, &length);
                if (r->flags & PATH_NO_DRIVE_ROOT) {  // refused
                    ASSERT_EQ(rc, 1);
                    ASSERT_EQ(text, nullptr);
                    ASSERT_EQ(length, 0);
                } else {
                    ASSERT_EQ(rc, 0);
                    ASSERT_LE(length, 1022);
                    ASSERT_EQ(static_cast<int>(std::strlen(text)), length);
                    Q_MemRelease(text);
                }
                char *leaf = Q_PathLeafName(r);
                ASSERT_LE(std::strlen(leaf), 254u);
                Q_MemRelease(leaf);
                int error = 5;
                // Having no parent is not a failure: error must go from 5 to 0 in both cases, and
                // Q_PathFree accepts the null.
                PathRecord *parent = Q_PathParent(r, &error);
                ASSERT_EQ(error, 0);
                Q_PathFree(parent);
                for (int style = 0; style <= 4; ++style) Q_MemRelease(Q_PathToText(r, style));
                int s = Q_PathStyle(r->pathText);
                ASSERT_TRUE(s >= 0 && s <= 4);
                Q_PathFree(r);
            }
            int s = Q_PathStyle(t.c_str());
            ASSERT_TRUE(s >= 0 && s <= 4);
            Q_PathFree(base);
        }
    }
}

TEST_F(BoundsTest, PortableRoundTrip) {
    Gen g(909);
    for (const char *e : kEncodings) {
        EncodingScope scope(e);
        int checked = 0;
        for (int i = 0; i < kRounds; ++i) {
            // Components of letters, dots, spaces and two-byte characters (any second byte, '\\' too).
            std::string t = std::string(1, static_cast<char>('A' + g.below(26))) + ":";
            int parts = 1 + static_cast<int>(g.below(12));
            for (int k = 0; k < parts; ++k) {
                t += '\\';
                int n = 1 + static_cast<int>(g.below(20));
                for (int c = 0; c < n; ++c) {
                    unsigned lead = 0x81 + g.below(0x7E), trail = 0x40 + g.below(0xBF);
                    if (g.below(3) == 0 && encmodel::isLead(EncCurrent, lead) && encmodel::isTrail(EncCurrent, trail)) {
                        t += static_cast<char>(lead);
                        t += static_cast<char>(trail);
                    } else {
                        static const char plain[] = "abcXYZ019 ._-~>";
                        t += plain[g.below(sizeof plain - 1)];
                    }
                }
            }
            PathRecord *r = Q_PathFromPlatform(t.c_str(), nullptr);
            ASSERT_NE(r, nullptr) << t;
            // The grammar has no trailing separator: a last "." component leaves one behind.
            size_t n = std::strlen(r->pathText);
            if (!(r->flags & PATH_DRIVE_ROOT) || r->pathText[n - 1] == '\\') {
                Q_PathFree(r);
                continue;
            }
            char *p = nullptr;
            int length = 0;
            ASSERT_EQ(Q_PathToPortable(r, nullptr, &p, &length), 0);
            if (length < 1022) {
                PathRecord *back = Q_PathFromPortable(p, nullptr);
                ASSERT_NE(back, nullptr) << p;
                ASSERT_STREQ(back->pathText, r->pathText) << p;
                Q_PathFree(back);
                ++checked;
            }
            Q_MemRelease(p);
            Q_PathFree(r);
        }
        EXPECT_GT(checked, kRounds / 2);
    }
}

}  // namespace
