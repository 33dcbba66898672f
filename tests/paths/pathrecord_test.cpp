/*
 * Checks how path records are built, converted and freed, mostly by running tables of texts
 * through the library and comparing results, texts and flags. A record comes either from plain
 * text, kept unresolved with flags 0, or from platform, portable or styled text, which is resolved
 * against an optional base; other tests turn records back into text. Record and Text own what the
 * library hands out. The current encoding is global, so an EncodingScope has to be opened before
 * the calls it is meant for, and a RaiseCatcher likewise before the calls whose errors it counts.
 */
#include "orvane/paths.h"

#include "orvane/enc.h"
#include "orvane/util.h"
#include "paths/path_test_support.h"
#include "support/raise_catcher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

const char kSjis[] = "JISX0208.ShiftJIS";
// One character in Shift-JIS whose second byte is the code of a backslash. In the Roman set the
// same two bytes are a character followed by a real backslash, so the tables run it under both
// encodings to show the difference.
const std::string kJ5C = "\x83\x5C";

struct RecordDeleter {
    void operator()(PathRecord *r) const { Q_PathFree(r); }
};
// Frees the record through the library when a test ends, also when an ASSERT returns early.
typedef std::unique_ptr<PathRecord, RecordDeleter> Record;

struct TextDeleter {
    void operator()(char *t) const { Q_MemRelease(t); }
};
typedef std::unique_ptr<char, TextDeleter> Text;

// text and length start with values no call would return, so a refusal has to overwrite both with
// null and 0. On success the text is copied and released here, so callers have nothing to free.
// The result code is stored before either exit.
std::string portable(const PathRecord *r, const PathRecord *base = nullptr, int *result = nullptr) {
    char *text = reinterpret_cast<char *>(1);
    int length = -5;
    int rc = Q_PathToPortable(r, base, &text, &length);
    if (result) *result = rc;
    if (rc != 0) {
        EXPECT_EQ(text, nullptr);
        EXPECT_EQ(length, 0);
        return "<failed>";
    }
    std::string s(text);
    EXPECT_EQ(static_cast<int>(s.size()), length);
    Q_MemRelease(text);
    return s;
}

TEST(PathRecordTest, NewFromTextAndFree) {
    Record r(Q_PathNew());
    ASSERT_TRUE(r);
    EXPECT_EQ(r->tag, PATH_RECORD_TAG);
    // Comparing with the number as well makes a change to the constant itself fail here.
    EXPECT_EQ(r->tag, 0x70617468u);
    EXPECT_EQ(r->flags, 0);
    EXPECT_EQ(r->pathText, nullptr);

    const char *source = "C:\\a\\.\\b";
    Record t(Q_PathFromText(source));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->tag, PATH_RECORD_TAG);
    EXPECT_EQ(t->flags, 0);
    EXPECT_STREQ(t->pathText, source);
    EXPECT_NE(t->pathText, source);

    Record e(Q_PathFromText(nullptr));
    ASSERT_TRUE(e);
    ASSERT_NE(e->pathText, nullptr);
    EXPECT_STREQ(e->pathText, "");

    EXPECT_EQ(Q_PathFree(nullptr), 0);
    // Q_PathFreeAt frees the record but leaves the caller's pointer as it was, so raw dangles
    // afterwards and only its value may be compared. A pointer holding null is accepted quietly,
    // while a null address is reported, though the result is 0 there too.
    PathRecord *raw = Q_PathFromText("x");
    PathRecord *keep = raw;
    EXPECT_EQ(Q_PathFreeAt(&raw), 0);
    EXPECT_EQ(raw, keep);  // not cleared
    PathRecord *none = nullptr;
    EXPECT_EQ(Q_PathFreeAt(&none), 0);

    RaiseCatcher catcher;
    EXPECT_EQ(Q_PathFreeAt(nullptr), 0);
    EXPECT_EQ(catcher.count(), 1);
}

TEST(PathRecordTest, TextDuplicateOrEmpty) {
    const char *inputs[] = {nullptr, "", "abc"};
    for (const char *in : inputs) {
        Text t(Q_TextDuplicateOrEmpty(in));
        ASSERT_TRUE(t);
        EXPECT_STREQ(t.get(), in ? in : "");
        EXPECT_NE(t.get(), in);
    }
}

TEST(PathRecordTest, FromPlatformResolvesAgainstTheBaseFile) {
    Record base(Q_PathFromPlatform("C:\\a\\x.doc", nullptr));
    ASSERT_TRUE(base);
    EXPECT_STREQ(base->pathText, "C:\\a\\x.doc");
    EXPECT_EQ(base->flags, PATH_DRIVE_ROOT);

    for (auto fn : {Q_PathFromPlatform, Q_PathFromPlatformName}) {
        Record r(fn("b.txt", base.get()));
        ASSERT_TRUE(r);
        EXPECT_STREQ(r->pathText, "C:\\a\\b.txt");
        EXPECT_EQ(r->flags, PATH_DRIVE_ROOT);
    }
    // Q_PathMake takes its base as a directory.
    Record m(Q_PathMake("b.txt", base.get(), PATH_STYLE_NATIVE));
    ASSERT_TRUE(m);
    EXPECT_STREQ(m->pathText, "C:\\a\\x.doc\\b.txt");
    EXPECT_EQ(m->flags, PATH_DRIVE_ROOT);

    // A UNC path is accepted as a record but is flagged as having no drive root, and that flag
    // makes it useless as a base for platform and portable text alike.
    Record u(Q_PathFromPlatform("\\\\srv\\share\\f", nullptr));
    ASSERT_TRUE(u);
    EXPECT_STREQ(u->pathText, "\\\\srv\\share\\f");
    EXPECT_EQ(u->flags, PATH_NO_DRIVE_ROOT);
    EXPECT_EQ(Q_PathFromPlatform("b.txt", u.get()), nullptr);
    EXPECT_EQ(Q_PathFromPortable("<c>b.txt", u.get()), nullptr);

    // Flags and text are valid here, so the missing tag alone causes the refusal. The record lives
    // on the stack and points to a literal, so it must never reach Q_PathFree.
    PathRecord untagged = {0, PATH_DRIVE_ROOT, const_cast<char *>("C:\\a\\x")};
    EXPECT_EQ(Q_PathFromPlatform("b.txt", &untagged), nullptr);

    // A text that resolves to nothing, such as a\.., is refused just like an empty one. C: alone
    // is kept but lacks the separator that would make it a drive root. The flags column is not
    // read where null is expected.
    const struct { const char *text; const char *expected; unsigned flags; } cases[] = {
        {nullptr, nullptr, 0},
        {"", nullptr, 0},
        {"a\\..", nullptr, 0},
        {"C:", "C:", PATH_NO_DRIVE_ROOT},
        {"C:\\", "C:\\", PATH_DRIVE_ROOT},
        {"rel\\x", "rel\\x", PATH_NO_DRIVE_ROOT},
        {"C:\\a\\..\\b", "C:\\b", PATH_DRIVE_ROOT},
        {"c:/x", "c:/x", PATH_NO_DRIVE_ROOT},
    };
    for (const auto &c : cases) {
        Record r(Q_PathFromPlatform(c.text, nullptr));
        if (!c.expected) {
            EXPECT_FALSE(r) << (c.text ? c.text : "(null)");
            continue;
        }
        ASSERT_TRUE(r) << c.text;
        EXPECT_STREQ(r->pathText, c.expected);
        EXPECT_EQ(r->flags, c.flags) << c.text;
    }
}

TEST(PathRecordTest, PortableToPlatformTable) {
    // These lengths sit on the limits. A component is cut at 255 bytes, and the whole result may
    // take 1022: three of 255, one of 254 and three separators make exactly that, while four of
    // 255 make 1023 and are refused.
    std::string a255(255, 'a'), a254(254, 'a');
    // A refusal returns -1 and empties the buffer. An unknown tag is skipped together with its
    // text, but a stray '<' ends the parse and keeps what came before it. A backslash makes the
    // next byte literal. This explains the two kJ5C rows: in the Roman set its 0x5C escapes the
    // following '<', so the c tag turns into plain text, while in Shift-JIS the byte belongs to
    // the character and the tag still counts.
    const struct { const char *encoding; std::string text; int result; std::string expected; } cases[] = {
        {"OrvaneRoman", "<v>C:<c>a<c>b.txt", 0, "C:\\a\\b.txt"},
        {"OrvaneRoman", "<v>C:<r><c>a", 0, "C:\\a"},
        {"OrvaneRoman", "<r><c>a", 0, "\\a"},
        {"OrvaneRoman", "<u><c>b", 0, "..\\b"},
        {"OrvaneRoman", "<h>srv<c>x", 0, "\\srv\\x"},
        {"OrvaneRoman", "<c>a<r>", -1, ""},
        {"OrvaneRoman", "<r><u>", -1, ""},
        {"OrvaneRoman", "<r>", 0, ""},
        {"OrvaneRoman", "<r>ignored<c>a", 0, "\\a"},
        {"OrvaneRoman", "<c>\\<x>", 0, "<x>"},
        {"OrvaneRoman", "", -1, ""},
        {"OrvaneRoman", "abc", -1, ""},
        {"OrvaneRoman", "<c>a junk<<c>b", 0, "a junk"},
        {"OrvaneRoman", "<c>a<x>ignored<c>b", 0, "a\\b"},
        {"OrvaneRoman", "<C>a", -1, ""},
        {"OrvaneRoman", "<v>C:<v>D:", -1, ""},
        {"OrvaneRoman", "<c>a<v>C:", -1, ""},
        {"OrvaneRoman", "<c>a<h>x", -1, ""},
        {"OrvaneRoman", "<h>s<u>", -1, ""},
        {"OrvaneRoman", "<h>s<r>", -1, ""},
        {"OrvaneRoman", "<r><r>", -1, ""},
        {"OrvaneRoman", "<v>C:<r><r>", -1, ""},
        {"OrvaneRoman", "<v>C:<u><c>a", 0, "C:\\..\\a"},
        {"OrvaneRoman", "<u><u><c>a", 0, "..\\..\\a"},
        {"OrvaneRoman", "<c>a<c><c>b", 0, "a\\\\b"},
        {"OrvaneRoman", "<c>", 0, ""},
        {"OrvaneRoman", "<c>a\\", 0, "a"},
        {"OrvaneRoman", "<c>a\\\\b", 0, "a\\b"},
        {"OrvaneRoman", "<c>x<3>", 0, "x"},
        {"OrvaneRoman", "<c>" + std::string(300, 'a') + "<c>b", 0, a255 + "\\b"},
        {"OrvaneRoman", "<c>" + a255 + "<c>" + a255 + "<c>" + a255 + "<c>" + a254, 0,
         a255 + "\\" + a255 + "\\" + a255 + "\\" + a254},
        {"OrvaneRoman", "<c>" + a255 + "<c>" + a255 + "<c>" + a255 + "<c>" + a255, -1, ""},
        {"OrvaneRoman", "<c>" + kJ5C + "<c>b", 0, "\x83<c>b"},
        {kSjis, "<c>" + kJ5C + "<c>b", 0, kJ5C + "\\b"},
        {kSjis, "<c>\\" + kJ5C + "x", 0, kJ5C + "x"},
    };
    for (const auto &c : cases) {
        EncodingScope scope(c.encoding);
        char buf[Q_PATH_TEXT_SIZE];
        // The old content shows that a refused call really clears the buffer instead of leaving it
        // alone.
        std::strcpy(buf, "junk");
        EXPECT_EQ(Q_PortableToPlatform(c.text.c_str(), buf), c.result) << c.encoding << " " << c.text;
        EXPECT_EQ(std::string(buf), c.expected) << c.encoding << " " << c.text;
    }

    RaiseCatcher catcher;
    char buf[Q_PATH_TEXT_SIZE] = "junk";
    EXPECT_EQ(Q_PortableToPlatform(nullptr, buf), -1);
    EXPECT_EQ(catcher.count(), 1);
    EXPECT_EQ(Q_PortableToPlatform("<c>a", nullptr), -1);
    EXPECT_EQ(catcher.count(), 2);
}

TEST(PathRecordTest, TokenTextsKeepTwoByteCharactersWhole) {
    EncodingScope scope(kSjis);
    std::string wide;
    for (int i = 0; i < 200; ++i) wide += kJ5C;
    char buf[Q_PATH_TEXT_SIZE];
    ASSERT_EQ(Q_PortableToPlatform(("<c>x" + wide + "<c>y").c_str(), buf), 0);
    // 'x' and 127 characters make 255 bytes; the rest of the token is skipped.
    EXPECT_EQ(std::string(buf), "x" + wide.substr(0, 254) + "\\y");
    // After "xy" 253 bytes are left, and 126 characters use 252 of them. Another one would make
    // 256, so the component ends at 254 bytes and not with half a character.
    ASSERT_EQ(Q_PortableToPlatform(("<c>xy" + wide + "<c>z").c_str(), buf), 0);
    EXPECT_EQ(std::string(buf), "xy" + wide.substr(0, 252) + "\\z");
}

TEST(PathRecordTest, FromPortable) {
    Record base(Q_PathFromPlatform("C:\\a\\x.doc", nullptr));
    // The text is first turned into platform form and then resolved like a platform path: u and
    // b.txt become ..\b.txt, which against the directory C:\a gives C:\b.txt. A text rooted by the
    // r tag ignores the base and keeps its missing drive, hence the flag test at the end.
    const struct { const char *text; bool withBase; const char *expected; } cases[] = {
        {"<v>C:<c>a<c>b.txt", false, "C:\\a\\b.txt"},
        {"<c>b.txt", true, "C:\\a\\b.txt"},
        {"<u><c>b.txt", true, "C:\\b.txt"},
        {"<c>a<r>", false, nullptr},
        {"<r>", false, nullptr},
        {"<r>", true, nullptr},  // the empty text is refused, base or not
        {"", false, nullptr},
        {nullptr, false, nullptr},
        {"<r><c>a", true, "\\a"},
    };
    for (const auto &c : cases) {
        Record r(Q_PathFromPortable(c.text, c.withBase ? base.get() : nullptr));
        if (!c.expected) {
            EXPECT_FALSE(r) << (c.text ? c.text : "(null)");
            continue;
        }
        ASSERT_TRUE(r) << c.text;
        EXPECT_STREQ(r->pathText, c.expected) << c.text;
        EXPECT_EQ(r->flags, c.expected[1] == ':' ? PATH_DRIVE_ROOT : PATH_NO_DRIVE_ROOT);
    }
}

TEST(PathRecordTest, MakeStyles) {
    Record base(Q_PathFromPlatform("C:\\dir", nullptr));
    // The base is joined as a directory here, so x\..\y under C:\dir gives C:\dir\y, and a text
    // with its own drive drops the base. The colon style yields null without an error being
    // reported.
    const struct { const char *text; int style; bool withBase; const char *expected; } cases[] = {
        {"x\\y", PATH_STYLE_NATIVE, true, "C:\\dir\\x\\y"},
        {"x/y", PATH_STYLE_SLASH, false, "x/y"},
        {"x\\..\\y", PATH_STYLE_BACKSLASH, true, "C:\\dir\\y"},
        {"<c>a<c>b", PATH_STYLE_PORTABLE, true, "C:\\dir\\a\\b"},
        {"<v>D:<c>a", PATH_STYLE_PORTABLE, true, "D:\\a"},
        {"<c>a<r>", PATH_STYLE_PORTABLE, false, nullptr},
        {"<r>", PATH_STYLE_PORTABLE, false, nullptr},
        {"C:\\x", PATH_STYLE_COLON, false, nullptr},
        {"", PATH_STYLE_NATIVE, false, nullptr},
        {nullptr, PATH_STYLE_PORTABLE, false, nullptr},
        {"a\\..", PATH_STYLE_NATIVE, false, nullptr},
    };
    RaiseCatcher catcher;
    for (const auto &c : cases) {
        Record r(Q_PathMake(c.text, c.withBase ? base.get() : nullptr, c.style));
        if (!c.expected) {
            EXPECT_FALSE(r) << (c.text ? c.text : "(null)") << " style " << c.style;
            continue;
        }
        ASSERT_TRUE(r) << c.text;
        EXPECT_STREQ(r->pathText, c.expected);
        EXPECT_EQ(r->flags, PATH_DRIVE_ROOT);  // whatever the text looks like
    }
    EXPECT_EQ(catcher.count(), 0);
    // Unlike the colon style, a style outside the known range is reported, once for each of the
    // four calls.
    for (int style : {5, 6, -1, 100}) {
        EXPECT_EQ(Q_PathMake("C:\\x", nullptr, style), nullptr);
    }
    EXPECT_EQ(catcher.count(), 4);
}

TEST(PathRecordTest, ParentAndLeafName) {
    // A root or a bare drive has no parent, which gives null with error 0. The parent of C:\a
    // keeps the root's separator, while that of C:\a\b loses it, and a single name has an empty
    // parent rather than none.
    const struct { const char *text; const char *parent; } cases[] = {
        {"C:\\", nullptr}, {"C:", nullptr}, {"\\", nullptr}, {"C:\\a", "C:\\"},
        {"C:\\a\\b", "C:\\a"}, {"a", ""}, {"\\x", "\\"},
    };
    for (const auto &c : cases) {
        Record r(Q_PathFromText(c.text));
        int error = 7;
        Record p(Q_PathParent(r.get(), &error));
        EXPECT_EQ(error, 0) << c.text;
        if (!c.parent) {
            EXPECT_FALSE(p) << c.text;
            continue;
        }
        ASSERT_TRUE(p) << c.text;
        EXPECT_STREQ(p->pathText, c.parent);
        EXPECT_EQ(p->flags, 0);
    }
    int error = 0;
    EXPECT_EQ(Q_PathParent(nullptr, &error), nullptr);
    EXPECT_EQ(error, -1);

    const struct { std::string text, leaf; } leaves[] = {
        {"C:\\a\\b.txt", "b.txt"}, {"C:\\", ""}, {"name", "name"},
        {"C:\\" + std::string(300, 'n'), std::string(254, 'n')},
    };
    for (const auto &c : leaves) {
        Record r(Q_PathFromText(c.text.c_str()));
        Text leaf(Q_PathLeafName(r.get()));
        ASSERT_TRUE(leaf);
        EXPECT_EQ(std::string(leaf.get()), c.leaf);
    }
    EXPECT_EQ(Q_PathLeafName(nullptr), nullptr);
    // A bytewise search for the last backslash would stop at the second byte of the character and
    // return an empty leaf. The scope stays open to the end of the test.
    EncodingScope scope(kSjis);
    Record j(Q_PathFromText(("C:\\" + kJ5C).c_str()));
    Text leaf(Q_PathLeafName(j.get()));
    EXPECT_EQ(std::string(leaf.get()), kJ5C);
}

TEST(PathRecordTest, ToTextAndToPortable) {
    Record r(Q_PathFromText("C:\\a\\.\\b"));
    EXPECT_EQ(portable(r.get()), "<v>C:<c>a<c>b");
    // The separator styles copy the stored text with its "." component and change at most the
    // separators; the portable style drops the ".".
    const struct { int style; const char *expected; } cases[] = {
        {PATH_STYLE_NATIVE, "C:\\a\\.\\b"}, {PATH_STYLE_PORTABLE, "<v>C:<c>a<c>b"},
        {PATH_STYLE_SLASH, "C:/a/./b"},     {PATH_STYLE_COLON, nullptr},
        {PATH_STYLE_BACKSLASH, "C:\\a\\.\\b"}, {5, nullptr}, {-1, nullptr},
    };
    for (const auto &c : cases) {
        Text t(Q_PathToText(r.get(), c.style));
        if (!c.expected) {
            EXPECT_FALSE(t) << c.style;
            continue;
        }
        ASSERT_TRUE(t) << c.style;
        EXPECT_STREQ(t.get(), c.expected);
    }
    EXPECT_EQ(Q_PathToText(nullptr, 0), nullptr);

    // Portable output skips empty components but does not resolve "..", which becomes a u tag. C:a
    // is written as C:\a would be, so the drive-relative form does not survive. The two rooted
    // texts without a drive pass only because Q_PathFromText sets no flags; built by
    // Q_PathFromPlatform they would be refused.
    const struct { const char *text; const char *expected; } texts[] = {
        {"\\a\\b", "<r><c>a<c>b"},
        {"/a", "<r><c>a"},
        {"C:\\a\\..\\b", "<v>C:<c>a<u><c>b"},
        {"C:a", "<v>C:<c>a"},
        {"..\\x", "<u><c>x"},
        {"x\\\\y\\", "<c>x<c>y"},
        {"", ""},
    };
    for (const auto &c : texts) {
        Record t(Q_PathFromText(c.text));
        EXPECT_EQ(portable(t.get()), c.expected) << c.text;
    }

    // The result is relative to the directory of the base file: from C:\a\d one step up reaches
    // C:\a, which holds b.txt. The sibling base is already in that directory and needs no step.
    Record file(Q_PathFromPlatform("C:\\a\\b.txt", nullptr));
    Record base(Q_PathFromPlatform("C:\\a\\d\\e.doc", nullptr));
    EXPECT_EQ(portable(file.get(), base.get()), "<u><c>b.txt");
    Record sibling(Q_PathFromPlatform("C:\\a\\x.doc", nullptr));
    EXPECT_EQ(portable(file.get(), sibling.get()), "<c>b.txt");

    // In Shift-JIS a component ending in 0x5C is written whole and reads back the same.
    EncodingScope scope(kSjis);
    Record j(Q_PathFromPlatform(("C:\\" + kJ5C + "\\b").c_str(), nullptr));
    std::string p = portable(j.get());
    EXPECT_EQ(p, "<v>C:<c>" + kJ5C + "<c>b");
    Record back(Q_PathFromPortable(p.c_str(), nullptr));
    ASSERT_TRUE(back);
    EXPECT_STREQ(back->pathText, j->pathText);
}

TEST(PathRecordTest, ToPortableMisuse) {
    int rc = 0;
    EXPECT_EQ(portable(nullptr, nullptr, &rc), "<failed>");
    EXPECT_EQ(rc, 1);
    PathRecord untagged = {0, 0, const_cast<char *>("C:\\a")};
    EXPECT_EQ(portable(&untagged, nullptr, &rc), "<failed>");
    EXPECT_EQ(rc, 1);

    RaiseCatcher catcher;
    Record file(Q_PathFromPlatform("C:\\a\\b.txt", nullptr));
    // Both outputs are required, and each missing one is reported. With only the length missing,
    // text must still be null, so nothing is left to release.
    EXPECT_EQ(Q_PathToPortable(file.get(), nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(catcher.count(), 1);
    char *text = nullptr;
    EXPECT_EQ(Q_PathToPortable(file.get(), nullptr, &text, nullptr), 1);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(catcher.count(), 2);

    // A record without a drive root, as record or as base, and an untagged base are each reported once
    // and refused like a record without the tag: 1, no text, length 0.
    Record unc(Q_PathFromPlatform("\\\\srv\\s\\f", nullptr));
    Record rooted(Q_PathFromPlatform("\\a\\b", nullptr));
    ASSERT_EQ(unc->flags, PATH_NO_DRIVE_ROOT);
    ASSERT_EQ(rooted->flags, PATH_NO_DRIVE_ROOT);
    PathRecord untaggedBase = {0, PATH_DRIVE_ROOT, const_cast<char *>("C:\\a\\x")};
    const struct {
        const char *what;
        const PathRecord *record, *base;
    } refused[] = {
        {"UNC record", unc.get(), nullptr},
        {"record rooted without a drive", rooted.get(), nullptr},
        {"UNC record with a drive base", unc.get(), file.get()},
        {"UNC base", file.get(), unc.get()},
        {"base rooted without a drive", file.get(), rooted.get()},
        {"untagged base", file.get(), &untaggedBase},
    };
    for (const auto &c : refused) {
        // The catcher keeps counting through the whole test, so each row compares with the count
        // just before it.
        int before = catcher.count();
        EXPECT_EQ(portable(c.record, c.base, &rc), "<failed>") << c.what;
        EXPECT_EQ(rc, 1) << c.what;
        EXPECT_EQ(catcher.count(), before + 1) << c.what;
    }
    int before = catcher.count();
    // The portable style goes by the same refusal, so it gives null and one more report.
    EXPECT_EQ(Q_PathToText(unc.get(), PATH_STYLE_PORTABLE), nullptr);
    EXPECT_EQ(catcher.count(), before + 1);
}

TEST(PathRecordTest, ToPortableIsBounded) {
    std::string longText = "C:";
    // The platform text has 2 + 100 * 10 = 1002 bytes, but each separator grows into a three-byte
    // tag, so the portable form would need 5 + 100 * 12 = 1205. It is cut at 1022, in the middle
    // of a component, and the call still succeeds.
    for (int i = 0; i < 100; ++i) longText += "\\component";
    Record r(Q_PathFromText(longText.c_str()));
    std::string p = portable(r.get());
    EXPECT_EQ(p.size(), 1022u);
    EXPECT_EQ(p.substr(0, 17), "<v>C:<c>componen" + std::string("t"));
}

TEST(PathRecordTest, StyleTable) {
    // A known tag counts as portable only with text after it, so the r tag alone gives 0. Slashes
    // give 2 unless a space, colon or backslash is mixed in, which gives 3. A colon fits style 4
    // only after a single letter and with something following: C:x is 4, while C:, 1:x and ab:c
    // are 3. The kJ5C rows show that a 0x5C inside a character does not count as a backslash.
    const struct { const char *encoding; std::string text; int style; } cases[] = {
        {"OrvaneRoman", "", 0},        {"OrvaneRoman", "<r>x", 1},     {"OrvaneRoman", "<v>C:", 1},
        {"OrvaneRoman", "<c>", 0},     {"OrvaneRoman", "<x>abc", 0},   {"OrvaneRoman", "../a", 2},
        {"OrvaneRoman", "./a", 2},     {"OrvaneRoman", "/a", 2},       {"OrvaneRoman", "/", 2},
        {"OrvaneRoman", "a/b", 2},     {"OrvaneRoman", "a/b c", 3},    {"OrvaneRoman", "a/b:c", 3},
        {"OrvaneRoman", "a/b\\c", 3},  {"OrvaneRoman", "C:\\x", 4},    {"OrvaneRoman", "x:y:z", 3},
        {"OrvaneRoman", "name", 0},    {"OrvaneRoman", "a b", 0},      {"OrvaneRoman", "a\\b", 4},
        {"OrvaneRoman", "a b\\c", 4},  {"OrvaneRoman", "C:x", 4},      {"OrvaneRoman", "1:x", 3},
        {"OrvaneRoman", "ab:c", 3},    {"OrvaneRoman", "C:", 3},       {"OrvaneRoman", "<r>", 0},
        {"OrvaneRoman", kJ5C, 4},      {kSjis, kJ5C, 0},               {kSjis, "a" + kJ5C + "b", 0},
        {kSjis, "a" + kJ5C + "\\b", 4}, {kSjis, "\x83:", 3},
    };
    for (const auto &c : cases) {
        EncodingScope scope(c.encoding);
        EXPECT_EQ(Q_PathStyle(c.text.c_str()), c.style) << c.encoding << " " << c.text;
    }
    EXPECT_EQ(Q_PathStyle(nullptr), 0);
}

}  // namespace
