/*
 * Checks the path text functions against tables of inputs and exact results, covering splitting,
 * appending, expanding, normalizing, relative paths and walking components. Most table rows name
 * an encoding, which EncodingScope makes current for the call, because the byte 0x5C is a
 * separator in the Roman set but can be the second half of a character in Shift-JIS or Big5.
 * Functions that edit their text in place are run through small helpers that copy the input into a
 * buffer and return the result as a string. The current encoding, PathHomeDir and the process
 * environment are shared by the whole process, so tests that change them must leave them as later
 * tests expect.
 */
#include "orvane/paths.h"

#include "orvane/enc.h"
#include "orvane/util.h"
#include "paths/path_test_support.h"
#include "support/raise_catcher.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

namespace {

const char kSjis[] = "JISX0208.ShiftJIS";
// A Shift-JIS character whose second byte is '\\'.
const std::string kJ5C = "\x83\x5C";

struct Case2 {
    const char *encoding;
    std::string text;
    std::string expected;
};

TEST(PathTextTest, SeparatorsAndRoots) {
    EXPECT_EQ(Q_PathIsSeparator('\\'), 1);
    EXPECT_EQ(Q_PathIsSeparator('/'), 1);
    EXPECT_EQ(Q_PathIsSeparator(':'), 0);
    EXPECT_EQ(Q_PathIsSeparator('a'), 0);
    EXPECT_EQ(Q_PathIsSeparator(0), 0);

    // Rooted means a separator first, or one character followed by ':', so "1:" is rooted and
    // "ab:" is not. A root is narrower: only "\", or a letter and ':' with at most one backslash
    // after it, so "/" and "C:/" are rooted without being roots.
    const struct { const char *text; int rooted, root; } cases[] = {
        {"", 0, 0},        {"\\", 1, 1},     {"/", 1, 0},       {"C:", 1, 1},   {"c:\\", 1, 1},
        {"C:\\a", 1, 0},   {"C:x", 1, 0},    {"1:", 1, 0},      {"\\\\", 1, 0}, {"C:/", 1, 0},
        {"/x", 1, 0},      {"x", 0, 0},      {"x\\y", 0, 0},    {":", 0, 0},    {"ab:", 0, 0},
        {"\\x", 1, 0},     {"Z:\\\\", 1, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Q_PathIsRooted(c.text), c.rooted) << c.text;
        EXPECT_EQ(Q_PathIsRoot(c.text), c.root) << c.text;
    }
    EXPECT_EQ(Q_PathIsRooted(nullptr), 0);
    EXPECT_EQ(Q_PathIsRoot(nullptr), 0);
}

TEST(PathTextTest, LeafTable) {
    // The offset is where the leaf starts: just after the last backslash or ':', while '/' does
    // not count, so "a/b" gives 0. A text that ends in a separator gives the offset of its NUL:
    // "a\" gives 2, an empty leaf and not a null pointer.
    const struct { const char *encoding; std::string text; int offset; } cases[] = {
        {"OrvaneRoman", "C:\\a\\b.txt", 5},
        {"OrvaneRoman", "C:b", 2},
        {"OrvaneRoman", "abc", 0},
        {"OrvaneRoman", "a/b", 0},
        {"OrvaneRoman", "a\\", 2},
        {"OrvaneRoman", "\\", 1},
        {"OrvaneRoman", "a:b\\c", 4},
        {"OrvaneRoman", "a\\b:c", 4},
        {"OrvaneRoman", "a\\" + kJ5C, 4},  // the second byte is a separator in the Roman set
        {kSjis, "a\\" + kJ5C, 2},
        {kSjis, kJ5C + "x", 0},
        {kSjis, "\x83:x", 2},                // ':' is never a second byte: 0x83 stands alone
        {"BIG5", "C:\\\xA4\x5C" "f", 3},
        {"GB2312-80.EUC", "\xB0\x5C\xB0\x5C", 0},
    };
    for (const auto &c : cases) {
        EncodingScope scope(c.encoding);
        char *leaf = Q_PathLeaf(c.text.c_str());
        ASSERT_NE(leaf, nullptr);
        // The leaf is a pointer into the argument itself, so subtracting the start of the same
        // string gives its offset.
        EXPECT_EQ(leaf - c.text.c_str(), c.offset) << c.encoding << " " << c.text;
    }
    EXPECT_EQ(Q_PathLeaf(nullptr), nullptr);
}

TEST(PathTextTest, SplitTable) {
    // The cut is at the last backslash or ':', and that byte goes to neither half unless the
    // directory would be a root: "C:\b.txt" keeps "C:\" and "\b" keeps "\". A ':' is dropped too,
    // so "C:b" gives "C" and "b", and joining the halves does not give the text back.
    const struct { const char *encoding; std::string text, dir, leaf; } cases[] = {
        {"OrvaneRoman", "C:\\a\\b.txt", "C:\\a", "b.txt"},
        {"OrvaneRoman", "C:\\b.txt", "C:\\", "b.txt"},
        {"OrvaneRoman", "\\b", "\\", "b"},
        {"OrvaneRoman", "b", "", "b"},
        {"OrvaneRoman", "C:b", "C", "b"},
        {"OrvaneRoman", "C:", "C", ""},
        {"OrvaneRoman", "a\\b\\", "a\\b", ""},
        {"OrvaneRoman", "\\\\srv\\share", "\\\\srv", "share"},
        {"OrvaneRoman", "ab\\c", "ab", "c"},
        {"OrvaneRoman", "", "", ""},
        {"OrvaneRoman", "C:\\" + kJ5C + "\\f", "C:\\\x83\x5C", "f"},
        {kSjis, "C:\\" + kJ5C + "\\f", "C:\\" + kJ5C, "f"},
        {kSjis, "C:\\dir\\" + kJ5C, "C:\\dir", kJ5C},
        {kSjis, "C:\\" + kJ5C, "C:\\", kJ5C},
        {"OrvaneRoman", "C:\\" + kJ5C, "C:\\\x83", ""},
        {kSjis, "\x83:x", "\x83", "x"},  // ':' is never a second byte
        {kSjis, "C:\\a\x83:b", "C:\\a\x83", "b"},
    };
    for (const auto &c : cases) {
        EncodingScope scope(c.encoding);
        // The buffers start with "junk" so that an empty half must really be written; a function
        // that merely skipped it would leave the old text and fail the row.
        char dir[Q_PATH_TEXT_SIZE] = "junk", leaf[Q_PATH_LEAF_SIZE] = "junk";
        Q_PathSplit(c.text.c_str(), dir, leaf);
        EXPECT_EQ(std::string(dir), c.dir) << c.encoding << " " << c.text;
        EXPECT_EQ(std::string(leaf), c.leaf) << c.encoding << " " << c.text;
        char only[Q_PATH_LEAF_SIZE];
        // Either output may be null, and the other half must come out the same as when both are
        // asked for.
        Q_PathSplit(c.text.c_str(), nullptr, only);
        EXPECT_EQ(std::string(only), c.leaf);
        Q_PathSplit(c.text.c_str(), dir, nullptr);
        EXPECT_EQ(std::string(dir), c.dir);
    }
    char dir[Q_PATH_TEXT_SIZE] = "junk", leaf[Q_PATH_LEAF_SIZE] = "junk";
    // A null text counts as an empty one: both outputs are set to empty strings.
    Q_PathSplit(nullptr, dir, leaf);
    EXPECT_STREQ(dir, "");
    EXPECT_STREQ(leaf, "");
}

TEST(PathTextTest, SplitLimits) {
    char dir[Q_PATH_TEXT_SIZE], leaf[Q_PATH_LEAF_SIZE];
    std::string longLeaf(300, 'a');
    // The leaf is capped at 254 bytes, so 46 of its 300 are lost, while the directory is not
    // affected.
    Q_PathSplit(("C:\\" + longLeaf).c_str(), dir, leaf);
    EXPECT_EQ(std::string(leaf), std::string(254, 'a'));
    EXPECT_STREQ(dir, "C:\\");

    std::string longDir = "C:\\" + std::string(2000, 'd');
    // The directory of 2003 bytes is cut to 1022, yet the leaf is still taken from the end of the
    // full text.
    Q_PathSplit((longDir + "\\f").c_str(), dir, leaf);
    EXPECT_EQ(std::string(dir), longDir.substr(0, 1022));
    EXPECT_STREQ(leaf, "f");

    // A leaf of two-byte characters is cut before a character that would not fit whole.
    EncodingScope scope(kSjis);
    std::string wide;
    for (int i = 0; i < 200; ++i) wide += "\x83\x41";
    // The single 'x' puts the pairs at odd offsets, so the cap falls inside one: 1 + 126 * 2 = 253
    // bytes fit, and a 127th pair would end at 255, past 254.
    Q_PathSplit(("C:\\x" + wide).c_str(), dir, leaf);
    EXPECT_EQ(std::strlen(leaf), 253u);
    EXPECT_EQ(std::string(leaf), ("x" + wide).substr(0, 253));
    // The same for the directory cap: 'C', ':', '\\', then two-byte characters from index 3.
    Q_PathSplit(("C:\\" + wide + wide + wide + "\\f").c_str(), dir, leaf);
    // 3 + 509 * 2 = 1021, and one more pair would need 1023 bytes, past the cap of 1022. The next
    // two checks show that the last pair, at 1019 and 1020, is whole.
    EXPECT_EQ(std::strlen(dir), 1021u);
    EXPECT_EQ(static_cast<unsigned char>(dir[1019]), 0x83);
    EXPECT_EQ(static_cast<unsigned char>(dir[1020]), 0x41);
}

TEST(PathTextTest, SplitIntoItsOwnBuffer) {
    char text[Q_PATH_TEXT_SIZE] = "\\b";
    char leaf[Q_PATH_LEAF_SIZE];
    // The directory goes over the text itself. Writing "\" and its NUL first would wipe out the
    // 'b' at index 1 before it reached the leaf buffer.
    Q_PathSplit(text, text, leaf);
    EXPECT_STREQ(text, "\\");
    EXPECT_STREQ(leaf, "b");
    char text2[Q_PATH_TEXT_SIZE] = "C:\\a\\b";
    char dir[Q_PATH_TEXT_SIZE];
    // Now the leaf goes over the text, and here writing the leaf first would destroy "C:\a" before
    // it was copied. Together the two calls rule out plain copying in either fixed order.
    Q_PathSplit(text2, dir, text2);
    EXPECT_STREQ(dir, "C:\\a");
    EXPECT_STREQ(text2, "b");
}

TEST(PathTextTest, AppendTable) {
    // The size counts the whole buffer with its NUL: "abc" and "defgh" in 6 bytes give "abc\d". A
    // backslash is put between the two only when both are non-empty and the text does not already
    // end in one; a final '/' does not count, hence "a/\b". In Shift-JIS with size 5, "ab\" leaves
    // one byte free, too little for a pair, so nothing follows the backslash.
    const struct { const char *encoding; std::string text, component; int size; std::string expected; } cases[] = {
        {"OrvaneRoman", "C:", "x", 1024, "C:\\x"},
        {"OrvaneRoman", "C:\\", "x", 1024, "C:\\x"},
        {"OrvaneRoman", "a", "b", 1024, "a\\b"},
        {"OrvaneRoman", "", "b", 1024, "b"},
        {"OrvaneRoman", "a", "", 1024, "a"},
        {"OrvaneRoman", "a/", "b", 1024, "a/\\b"},
        {"OrvaneRoman", "\\", "b", 1024, "\\b"},
        {"OrvaneRoman", "a\\b", "c\\d", 1024, "a\\b\\c\\d"},
        {"OrvaneRoman", "abc", "defgh", 6, "abc\\d"},
        {"OrvaneRoman", "abc", "d", 4, "abc"},
        {"OrvaneRoman", "", "defgh", 3, "de"},
        {"OrvaneRoman", "abc", "d", 0, "abc"},
        {"OrvaneRoman", kJ5C, "b", 1024, kJ5C + "b"},
        {kSjis, kJ5C, "b", 1024, kJ5C + "\\b"},
        {kSjis, "ab", "\x83\x41\x83\x41", 6, "ab\\\x83\x41"},
        {kSjis, "ab", "\x83\x41\x83\x41", 5, "ab\\"},
        {kSjis, "", "\x83\x41\x83\x41", 4, "\x83\x41"},
    };
    for (const auto &c : cases) {
        EncodingScope scope(c.encoding);
        char buf[Q_PATH_TEXT_SIZE];
        std::strcpy(buf, c.text.c_str());
        // The buffer is larger than most of the limits tested, so the size passed here is what
        // cuts the text, not the array.
        Q_PathAppend(buf, c.component.c_str(), c.size);
        EXPECT_EQ(std::string(buf), c.expected) << c.text << " + " << c.component << " size " << c.size;
    }
    char buf[8] = "a";
    Q_PathAppend(buf, nullptr, 8);
    EXPECT_STREQ(buf, "a");
    Q_PathAppend(nullptr, "x", 8);  // nothing to append to
}

// Sets an environment variable for one test and puts the old value back afterwards.
class EnvScope {
public:
    // The old value is read before the new one is set. GetEnvironmentVariableA returns the length
    // without the NUL when the value fits and the needed size when it does not, so n below the
    // buffer size means that old holds the whole value.
    EnvScope(const char *name, const char *value) : name_(name) {
        char old[4096];
        DWORD n = GetEnvironmentVariableA(name, old, sizeof old);
        had_ = n > 0 && n < sizeof old;
        if (had_) old_ = old;
        SetEnvironmentVariableA(name, value);
    }
    // Passing a null value to SetEnvironmentVariableA removes the variable, which is how one that
    // was not there before is cleared away.
    ~EnvScope() { SetEnvironmentVariableA(name_.c_str(), had_ ? old_.c_str() : nullptr); }

private:
    // The name is copied because the destructor needs it again; old_ has a meaning only when had_
    // is true.
    std::string name_, old_;
    bool had_ = false;
};

// Q_PathExpand works in place, so the text is copied into a full-size buffer first. The strcpy has
// no check: callers must pass a text shorter than Q_PATH_TEXT_SIZE.
std::string expand(const std::string &text) {
    char buf[Q_PATH_TEXT_SIZE];
    std::strcpy(buf, text.c_str());
    Q_PathExpand(buf);
    return buf;
}

TEST(PathTextTest, ExpandVariablesAndHome) {
    EnvScope tmp("TMP", "C:\\t");
    EnvScope mine("OvPathVar", "D:\\v");
    EnvScope empty("OVPATHEMPTY", "");
    // Removes the variable in case the environment the tests run in defines it; the rows below
    // rely on it being undefined.
    SetEnvironmentVariableA("OVPATHNONE", nullptr);
    PathHomeDir[0] = '\0';
    // One undefined name leaves the whole text as it was, even the defined names before it:
    // "$TMP\$OVPATHNONE" keeps its "$TMP". A "$." after other characters is plain text. A '~'
    // counts only at the start, and with an empty home directory it just disappears.
    const struct { std::string text, expected; } cases[] = {
        {"$TMP\\x", "C:\\t\\x"},
        {"$OVPATHVAR\\x", "D:\\v\\x"},      // the lookup ignores case
        {"$ovpathvar/x", "D:\\v/x"},
        {"x\\$OvPathVar", "x\\D:\\v"},
        {"$OvPathVar", "D:\\v"},
        {"$OVPATHEMPTY\\x", "\\x"},
        {"$OVPATHNONE\\x", "$OVPATHNONE\\x"},
        {"a\\$OVPATHNONE\\$TMP", "a\\$OVPATHNONE\\$TMP"},
        {"$TMP\\$OVPATHNONE", "$TMP\\$OVPATHNONE"},
        {"a$.b", "a$.b"},
        {"$.x", "$.x"},                    // at the start, ".x" is a name
        {"a$", "a$"},                      // an empty name is not defined
        {"~\\x", "\\x"},
        {"~abc", "abc"},
        {"~", ""},
        {"a~b", "a~b"},
        {"plain\\text", "plain\\text"},
    };
    for (const auto &c : cases) EXPECT_EQ(expand(c.text), c.expected) << c.text;

    // With a home directory set, '~' is replaced when it stands alone or before either separator.
    // Before any other character it is dropped and the home directory is not used, so "~x" still
    // gives "x".
    std::strcpy(PathHomeDir, "H:\\home");
    EXPECT_EQ(expand("~\\x"), "H:\\home\\x");
    EXPECT_EQ(expand("~/x"), "H:\\home/x");
    EXPECT_EQ(expand("~"), "H:\\home");
    EXPECT_EQ(expand("~x"), "x");
    EXPECT_EQ(expand("x~"), "x~");
    // PathHomeDir is global, so it is emptied again for the tests that follow.
    PathHomeDir[0] = '\0';
    Q_PathExpand(nullptr);
}

TEST(PathTextTest, ExpandLongValuesAreCut) {
    std::string value(3000, 'v');
    EnvScope big("OVPATHBIG", value.c_str());
    // The result is capped at 1023 bytes. The value alone fills them, so the "\x" after it is
    // lost.
    EXPECT_EQ(expand("$OVPATHBIG\\x"), std::string(1023, 'v'));
    EXPECT_EQ(expand("ab\\$OVPATHBIG"), "ab\\" + std::string(1020, 'v'));

    // A two-byte character that does not fit whole is left out, and nothing after it is added.
    EncodingScope scope(kSjis);
    std::string wide;
    for (int i = 0; i < 600; ++i) wide += "\x83\x41";
    EnvScope wideVar("OVPATHWIDE", wide.c_str());
    // 'a' and 511 pairs make 1 + 1022 = 1023 bytes, filling the text exactly.
    std::string got = expand("a$OVPATHWIDE\\b");
    EXPECT_EQ(got, "a" + wide.substr(0, 1022));
    // "ab" and 510 pairs make 1022 bytes. One byte is free and the backslash would fit there, but
    // the text must end where the value was cut, or the "\" would seem to follow a complete value.
    std::string got2 = expand("ab$OVPATHWIDE\\b");
    EXPECT_EQ(got2, "ab" + wide.substr(0, 1020));
}

TEST(PathTextTest, ExpandNameEndsOnlyAtWholeSeparators) {
    // The variable is defined for both halves of the test, so only the current encoding decides
    // whether the name is found.
    EnvScope roman("OVP\x83", "R");
    {
        // In the Roman set the 0x5C ends the name "OVP\x83".
        EXPECT_EQ(expand("$OVP\x83\x5C" "x"), "R\\x");
    }
    EncodingScope scope(kSjis);
    // In Shift-JIS 0x83 0x5C is one character: the name runs on and is not defined.
    EXPECT_EQ(expand("$OVP\x83\x5C" "x"), "$OVP\x83\x5C" "x");
}

// Copies the text because Q_PathNormalize edits it in place. The text must fit the buffer, but the
// base is passed straight through and may be null or longer than a path.
std::string normalize(const std::string &text, const char *base) {
    char buf[Q_PATH_TEXT_SIZE];
    std::strcpy(buf, text.c_str());
    Q_PathNormalize(buf, base);
    return buf;
}

TEST(PathTextTest, NormalizeTable) {
    PathHomeDir[0] = '\0';
    // A text that is not rooted is joined to the base, then "." is dropped and ".." takes away the
    // component before it: "..\..\a" against "C:\x\y\z" loses z and y and gives "C:\x\a". A ".."
    // does not climb above a drive. A run of separators shrinks to its first one, so "//" becomes
    // "/", but the two backslashes that open a server name stay.
    const struct { const char *encoding; std::string text; const char *base; std::string expected; } cases[] = {
        {"OrvaneRoman", "b\\.\\c", "C:\\a", "C:\\a\\b\\c"},
        {"OrvaneRoman", "C:\\x//y\\\\z", "D:\\any", "C:\\x/y\\z"},
        {"OrvaneRoman", "\\\\srv\\\\share\\f", "", "\\\\srv\\share\\f"},
        {"OrvaneRoman", "..\\a", "", "\\a"},
        {"OrvaneRoman", "C:\\a\\b\\..\\c", "", "C:\\a\\c"},
        {"OrvaneRoman", "C:\\a\\..", "", "C:"},
        {"OrvaneRoman", "C:\\..", "", "C:"},
        {"OrvaneRoman", "\\..", "", "\\"},
        {"OrvaneRoman", "a\\..", "", ""},
        {"OrvaneRoman", "a\\..\\b", "", "\\b"},
        {"OrvaneRoman", "..\\a", nullptr, "\\a"},  // a NULL base is an empty one
        {"OrvaneRoman", "a\\..\\b", nullptr, "\\b"},
        {"OrvaneRoman", "C:\\a\\b\\..\\..\\c", "", "C:\\c"},
        {"OrvaneRoman", "C:\\..\\x", "", "C:\\x"},
        {"OrvaneRoman", "C:\\..\\..\\x", "", "C:\\x"},
        {"OrvaneRoman", "\\a\\..\\b", "", "\\b"},
        {"OrvaneRoman", "/a/../b", "", "/b"},
        {"OrvaneRoman", "C:a\\..", "", "C:"},
        {"OrvaneRoman", "x", "C:\\a", "C:\\a\\x"},
        {"OrvaneRoman", "x", "C:\\", "C:\\x"},
        {"OrvaneRoman", "x", "C:", "C:\\x"},
        {"OrvaneRoman", "x", nullptr, "x"},
        {"OrvaneRoman", "\\x", "C:\\a", "\\x"},
        {"OrvaneRoman", "D:y", "C:\\a", "D:y"},
        {"OrvaneRoman", "", "C:\\a", "C:\\a"},
        {"OrvaneRoman", "", "", ""},
        {"OrvaneRoman", ".", "C:\\a", "C:\\a\\"},
        {"OrvaneRoman", "a\\.\\.\\b", "", "a\\b"},
        {"OrvaneRoman", ".\\x", "", "x"},
        {"OrvaneRoman", "C:\\a\\.\\b", "", "C:\\a\\b"},
        {"OrvaneRoman", "C:\\a\\...\\b", "", "C:\\a\\...\\b"},
        {"OrvaneRoman", "C:\\a\\.b\\..c", "", "C:\\a\\.b\\..c"},
        {"OrvaneRoman", "..\\..\\a", "C:\\x\\y\\z", "C:\\x\\a"},
        {"OrvaneRoman", "C:\\x\\a" + kJ5C + "b\\..", "", "C:\\x\\a\x83"},
        {kSjis, "C:\\x\\a" + kJ5C + "b\\..", "", "C:\\x"},
        {kSjis, "C:\\" + kJ5C + "\\x\\..", "", "C:\\" + kJ5C},
        // A second byte 0x5C before a cut is no separator: the next separator is still written.
        {kSjis, "C:\\" + kJ5C + "\\x\\..\\y", "", "C:\\" + kJ5C + "\\y"},
        {kSjis, "..\\y", "C:\\\x83\x5C\\x", "C:\\" + kJ5C + "\\y"},
        {"OrvaneRoman", "\\\\srv\\..\\b", "", "\\b"},
        // A separator at the very start stays and stands for the one after the "..", in both scans.
        {"OrvaneRoman", "\\a\\..", "", "\\"},
        {kSjis, "\\a\\..\\b", "", "\\b"},
        {kSjis, "\\\\srv\\..\\b", "", "\\b"},
        {kSjis, "\\a\\..", "", "\\"},
        {kSjis, kJ5C + "\\" + kJ5C + ".", "C:", "C:\\" + kJ5C + "\\" + kJ5C + "."},
        {kSjis, "\x83\x2E", "C:\\a", "C:\\a\\\x83\x2E"},
        {kSjis, "\x83:\\a\\..\\b", "C:\\a", "\x83:\\b"},  // rooted: 0x83 and ':' are two characters
        {kSjis, "C:\\a\x83:b\\..", "", "C:\\a\x83:"},
    };
    for (const auto &c : cases) {
        EncodingScope scope(c.encoding);
        EXPECT_EQ(normalize(c.text, c.base), c.expected)
            << c.encoding << " " << c.text << " against " << (c.base ? c.base : "(null)");
    }
    Q_PathNormalize(nullptr, "C:\\");
}

TEST(PathTextTest, NormalizeExpandsFirst) {
    EnvScope var("OVPATHROOT", "E:\\r\\s");
    // A ".." inside a value works like one in the text: "C:\a\.\$OVPATHUP\b" becomes
    // "C:\a\.\..\..\z\b", the first ".." removes a, the second stops at the drive, and "C:\z\b" is
    // left.
    EnvScope up("OVPATHUP", "..\\..\\z");
    EnvScope dollar("OVPATHDOL", "$OVPATHROOT");  // a value is not expanded again
    // The cap applies to the expanded text before "." is dropped: "C:\a\.\" takes 7 bytes, so 1016
    // of the 2000 letters fit, and the two bytes freed later are not filled up again.
    EnvScope longer("OVPATHLONG", std::string(2000, 'L').c_str());
    EnvScope seps("OVPATHSEPS", "\\\\");
    EnvScope empty("OVPATHNONE2", "");
    SetEnvironmentVariableA("OVPATHNOSUCH", nullptr);
    // Whether the base is used depends on the expanded text: the value starts with a drive, so
    // "C:\base" plays no part. In the next check the name stays as it is, the text is not rooted,
    // and the base goes in front.
    EXPECT_EQ(normalize("$OVPATHROOT\\..\\t", "C:\\base"), "E:\\r\\t");
    EXPECT_EQ(normalize("$OVPATHNOSUCH\\t", "C:\\base"), "C:\\base\\$OVPATHNOSUCH\\t");
    // Variables met after the text has already changed (a dropped ".", a run of separators) give what
    // the expanded text gives; an undefined one anywhere leaves the text as it was.
    const struct { const char *encoding; std::string text, expected; } cases[] = {
        {"OrvaneRoman", "$OVPATHROOT\\..", "E:\\r"},
        {"OrvaneRoman", "C:\\a\\.\\$OVPATHUP\\b", "C:\\z\\b"},
        {"OrvaneRoman", "C:\\x\\\\$OVPATHDOL", "C:\\x\\$OVPATHROOT"},
        {"OrvaneRoman", "C:\\a\\\\$OVPATHNOSUCH\\..\\b", "C:\\a\\b"},
        {"OrvaneRoman", "C:\\a\\\\$OVPATHROOT\\$OVPATHNOSUCH", "C:\\a\\$OVPATHROOT\\$OVPATHNOSUCH"},
        {"OrvaneRoman", "C:\\x\\.\\a$.b\\$OVPATHROOT", "C:\\x\\a$.b\\E:\\r\\s"},
        {"OrvaneRoman", "C:\\x\\.\\..$OVPATHROOT", "C:\\x\\..E:\\r\\s"},
        {"OrvaneRoman", "C:\\a\\.\\$OVPATHLONG", "C:\\a\\" + std::string(1016, 'L')},
        {"OrvaneRoman", "\\\\srv\\.\\$OVPATHROOT", "\\\\srv\\E:\\r\\s"},
        {"OrvaneRoman", "C:\\a\\b\\..\\$OVPATHUP", "C:\\z"},
        // Separators at the start of a value go with the run, or the ".", before it.
        {"OrvaneRoman", "./$OVPATHSEPS", ""},
        {"OrvaneRoman", "\\/$OVPATHSEPS\\a", "\\a"},
        {"OrvaneRoman", "\\\\./..\\$OVPATHSEPS", "\\"},
        {"OrvaneRoman", "..\\\\$OVPATHNONE2\\$OVPATHNONE2", "\\"},
        {"OrvaneRoman", "C:\\a\\.\\$OVPATHSEPS\\b", "C:\\a\\b"},
        {kSjis, "C:\\a\\.\\$OVPATHROOT", "C:\\a\\E:\\r\\s"},
        {kSjis, "C:\\a\\\\$OVPATHNOSUCH\\..\\b", "C:\\a\\b"},
    };
    for (const auto &c : cases) {
        EncodingScope scope(c.encoding);
        EXPECT_EQ(normalize(c.text, ""), c.expected) << c.encoding << " " << c.text;
    }
}

TEST(PathTextTest, NormalizeCutsTheJoinedText) {
    std::string text(1023, 'a');
    // The base and the added separator take 5 bytes, leaving 1018 of 1023 for the text.
    EXPECT_EQ(normalize(text, "C:\\b"), "C:\\b\\" + std::string(1018, 'a'));
    // A base that is too long fills the buffer alone, and nothing of the text is left.
    EXPECT_EQ(normalize(text, std::string(3000, 'x').c_str()), std::string(1023, 'x'));
    EncodingScope scope(kSjis);
    std::string wide;
    for (int i = 0; i < 600; ++i) wide += kJ5C;
    // "C:\" and 510 characters fill 1023 bytes; a character never loses its second byte.
    EXPECT_EQ(normalize(wide.substr(0, 1020), "C:"), "C:\\" + wide.substr(0, 1020));
    // An extra character would need bytes 1024 and 1025, so the 511th is left out whole and the
    // result equals the one before.
    EXPECT_EQ(normalize(wide.substr(0, 1022), "C:"), "C:\\" + wide.substr(0, 1020));
}

std::string relative(const std::string &text, const char *base) {
    char buf[Q_PATH_TEXT_SIZE];
    std::strcpy(buf, text.c_str());
    Q_PathRelativeTo(buf, base);
    return buf;
}

TEST(PathTextTest, RelativeToTable) {
    // The last component of the base is taken as a file, so only its directories count. From
    // "C:\a\d\e.doc" to "C:\a\b\c.txt", C: and a are shared, d costs one "..", and "..\b\c.txt"
    // results. Components must match whole, though not in case: "ab" does not match "a". In the
    // Roman set 0x41 and 0x61 fold together, but as second bytes in Shift-JIS they make different
    // characters.
    const struct { const char *encoding; std::string text; std::string base; std::string expected; } cases[] = {
        {"OrvaneRoman", "C:\\a\\b\\c.txt", "C:\\a\\d\\e.doc", "..\\b\\c.txt"},
        {"OrvaneRoman", "C:\\a\\b\\c.txt", "C:\\a\\x.doc", "b\\c.txt"},
        {"OrvaneRoman", "C:\\a\\b\\c.txt", "D:\\x.doc", "C:\\a\\b\\c.txt"},
        {"OrvaneRoman", "C:\\a\\b", "c:\\A\\x", "b"},
        {"OrvaneRoman", "C:\\a\\b", "C:\\x.doc", "a\\b"},
        {"OrvaneRoman", "C:\\a", "C:\\a\\b\\f", "..\\..\\a"},
        {"OrvaneRoman", "C:\\ab\\x", "C:\\a\\f", "..\\ab\\x"},
        {"OrvaneRoman", "C:\\a\\x", "C:\\ab\\f", "..\\a\\x"},
        {"OrvaneRoman", "\\\\srv\\s\\a", "\\\\srv\\s\\f", "a"},
        {"OrvaneRoman", "\\a\\b", "\\x", "\\a\\b"},
        {"OrvaneRoman", "\\a\\b", "\\a\\c\\f", "..\\b"},
        {"OrvaneRoman", "C:x", "C:\\f", "C:x"},
        {"OrvaneRoman", "C:", "C:\\f", "C:"},
        {"OrvaneRoman", "C:x\\y", "C:\\z\\f", "C:x\\y"},   // only the drive matches
        {"OrvaneRoman", "C:/a/b", "C:\\a\\f", "C:/a/b"},
        {"OrvaneRoman", "C:\\a/b", "C:\\a\\f", "b"},
        {"OrvaneRoman", "C:\\" + kJ5C + "\\b", "C:\\" + kJ5C + "\\f", "\\b"},
        {kSjis, "C:\\" + kJ5C + "\\b", "C:\\" + kJ5C + "\\f", "b"},
        {"OrvaneRoman", "C:\\\x83\x41\\b", "C:\\\x83\x61\\f", "b"},
        {kSjis, "C:\\\x83\x41\\b", "C:\\\x83\x61\\f", "..\\\x83\x41\\b"},
        // 0xAF and 0xBF fold together as one-byte characters; a lead byte standing alone (before '\\')
        // is matched exactly, as Q_EncSameNoCase matches it, so the directories differ.
        {"OrvaneRoman", "C:\\\xAF\\b", "C:\\\xBF\\f", "b"},
        {"KSC5601-1992", "C:\\\xAF\\b", "C:\\\xBF\\f", "..\\\xAF\\b"},
        {"KSC5601-1992", "C:\\\xAF\xAF\xAF\\", "C:\\\xAF\xAF\xBF\\f", "..\\\xAF\xAF\xAF\\"},
    };
    for (const auto &c : cases) {
        EncodingScope scope(c.encoding);
        EXPECT_EQ(relative(c.text, c.base.c_str()), c.expected) << c.encoding << " " << c.text << " to " << c.base;
    }
}

TEST(PathTextTest, RelativeToLimitsAndMisuse) {
    // Too many levels up: unchanged.
    std::string deep = "C:\\";
    // 341 times "..\" is already 1023 bytes, which leaves no room for the "b".
    for (int i = 0; i < 341; ++i) deep += "a\\";
    EXPECT_EQ(relative("C:\\b", (deep + "f").c_str()), "C:\\b");
    // 340 levels fit in the prefix.
    std::string fits = "C:\\";
    for (int i = 0; i < 340; ++i) fits += "a\\";
    std::string got = relative("C:\\b", (fits + "f").c_str());
    std::string ups;
    for (int i = 0; i < 340; ++i) ups += "..\\";
    EXPECT_EQ(got, ups + "b");
    // A result past 1023 characters: unchanged.
    std::string longText = "C:\\" + std::string(1015, 'x');
    // Four directories up take 12 bytes and the name 1015, together 1027. The text itself is only
    // 1018 bytes long, so it is the result that does not fit.
    EXPECT_EQ(relative(longText, "C:\\y\\z\\w\\v\\f"), longText);

    // From here on the catcher counts the errors raised. A text or base that is not rooted raises
    // one and leaves the text alone, and so does a null text; a null base changes nothing and
    // raises none, so the count stays at 3.
    RaiseCatcher catcher;
    EXPECT_EQ(relative("a\\b", "C:\\x"), "a\\b");
    EXPECT_EQ(catcher.count(), 1);
    EXPECT_EQ(relative("C:\\a\\b", "x\\y"), "C:\\a\\b");
    EXPECT_EQ(catcher.count(), 2);
    Q_PathRelativeTo(nullptr, "C:\\x");
    EXPECT_EQ(catcher.count(), 3);
    EXPECT_EQ(relative("C:\\a\\b", nullptr), "C:\\a\\b");
    EXPECT_EQ(catcher.count(), 3);
}

// Collects the components in order. Each is copied into a string at once, because the next step
// writes into the same iterator.
std::vector<std::string> components(const std::string &text) {
    PathIter it;
    Q_PathIterStart(&it, text.c_str());
    std::vector<std::string> out;
    while (Q_PathIterNext(&it)) out.push_back(it.component);
    // An iterator that has reached its end must stay there when it is asked again.
    EXPECT_EQ(Q_PathIterNext(&it), 0);
    return out;
}

TEST(PathTextTest, IterTable) {
    typedef std::vector<std::string> V;
    // Only the backslash separates here, so "/a/b" is one component. Leading, repeated and final
    // backslashes give no empty components, and "\\" alone gives none at all.
    const struct { const char *encoding; std::string text; V expected; } cases[] = {
        {"OrvaneRoman", "C:\\a\\\\b\\", V{"C:", "a", "b"}},
        {"OrvaneRoman", "/a/b", V{"/a/b"}},
        {"OrvaneRoman", "", V{}},
        {"OrvaneRoman", "\\\\", V{}},
        {"OrvaneRoman", "\\x", V{"x"}},
        {"OrvaneRoman", "a" + kJ5C + "b\\c", V{"a\x83", "b", "c"}},
        {kSjis, "a" + kJ5C + "b\\c", V{"a" + kJ5C + "b", "c"}},
        {"BIG5", "\xA4\x5C\\\xA4\x5C", V{"\xA4\x5C", "\xA4\x5C"}},
        {kSjis, "\x83:\\x", V{"\x83:", "x"}},
    };
    for (const auto &c : cases) {
        EncodingScope scope(c.encoding);
        EXPECT_EQ(components(c.text), c.expected) << c.encoding << " " << c.text;
    }
    PathIter it;
    // A null text makes an iterator that is already at its end, and a null iterator is answered
    // with 0.
    Q_PathIterStart(&it, nullptr);
    EXPECT_EQ(Q_PathIterNext(&it), 0);
    EXPECT_EQ(Q_PathIterNext(nullptr), 0);
}

TEST(PathTextTest, IterCutsLongComponents) {
    // The component is cut to 255 bytes and its remaining 45 are skipped: the next one is "y", not
    // the rest of the x's.
    auto got = components(std::string(300, 'x') + "\\y");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], std::string(255, 'x'));
    EXPECT_EQ(got[1], "y");

    EncodingScope scope(kSjis);
    std::string wide;
    for (int i = 0; i < 200; ++i) wide += kJ5C;
    // "xy" and 126 pairs make 254 bytes; another pair would end at 256, past the limit of 255. The
    // size of 2 also shows that none of the 0x5C second bytes, kept or skipped, was taken for a
    // separator.
    got = components("xy" + wide + "\\z");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], ("xy" + wide).substr(0, 254));
    EXPECT_EQ(got[1], "z");
}

}  // namespace
