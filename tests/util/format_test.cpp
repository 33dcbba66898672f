// The format engine against the C library's formatter that it hands specifications to (mingw's own,
// __mingw_snprintf), its sink calls, %n, and the cases that pass its fixed buffers.
#include "orvane/format.h"
#include "orvane/util.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <windows.h>

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// The C library's formatter that the engine uses.
std::string reference(const char *format, ...) {
    va_list a, b;
    va_start(a, format);
    va_copy(b, a);
    int n = __mingw_vsnprintf(nullptr, 0, format, a);
    std::string out(n > 0 ? n : 0, '\0');
    __mingw_vsnprintf(&out[0], out.size() + 1, format, b);
    va_end(a);
    va_end(b);
    return out;
}

// Q_FormatText into a large heap buffer: the text, its NUL, and nothing written after them.
template <class... A>
std::string ours(const char *format, A... args) {
    std::vector<char> buffer(1 << 20, '\x5A');
    int n = Q_FormatText(buffer.data(), format, args...);
    EXPECT_EQ(std::strlen(buffer.data()), static_cast<size_t>(n)) << format;
    for (size_t i = n + 1; i < static_cast<size_t>(n) + 64; ++i) EXPECT_EQ(buffer[i], '\x5A') << format;
    return std::string(buffer.data(), n);
}

int maxV(char *buffer, int size, const char *format, ...) {
    va_list a;
    va_start(a, format);
    int n = Q_FormatTextMaxV(buffer, size, format, a);
    va_end(a);
    return n;
}

// Records every piece the engine hands over; takes all of it, or `limit` bytes of each.
struct Recorder {
    std::vector<std::string> pieces;
    int limit = INT_MAX;
};

int Q_API recordSink(void *user, const char *bytes, int count) {
    Recorder *r = static_cast<Recorder *>(user);
    r->pieces.emplace_back(bytes, count);
    return count < r->limit ? count : r->limit;
}

int toSink(Recorder &r, const char *format, ...) {
    va_list a;
    va_start(a, format);
    int n = Q_FormatToSink(recordSink, &r, format, a);
    va_end(a);
    return n;
}

// Where mingw's formatter and C disagree, the engine gives C's text: such rows list it, and the library's
// own text must then differ from it.
void expectLibraryOrC(const std::string &got, const std::string &library, const char *c, const char *format) {
    if (!c) {
        EXPECT_EQ(got, library) << format;
        return;
    }
    EXPECT_EQ(got, c) << format;
    EXPECT_NE(library, c) << format << ": mingw's formatter gives C's text now";
}

TEST(FormatTest, IntegerConversionsMatchTheLibrary) {
    static const struct {
        const char *format;
        int value;
        const char *c = nullptr;  // C's text where mingw's differs
    } cases[] = {
        {"%d", 0},       {"%d", -42},      {"%i", INT_MIN},  {"%u", -1},        {"%o", 8},       {"%#o", 8},
        {"%x", 255},     {"%#X", 255},     {"%#x", 0},       {"%+d", 5},        {"% d", 5},      {"%+ d", 5},
        {"%-6d|", 42},   {"%06d", -42},    {"%-06d|", 42},   {"%.3d", 7},       {"%.0d", 0},     {"%8.3x", 10},
        {"%08.3d", 5},   {"%ld", 123456},  {"%hd", 70000},   {"%hhd", 300},     {"%hu", -1},     {"%c", 'A'},
        {"%5c|", 'z'},   {"%-5c|", 'z'},   {"%lx", -1},      {"%I32d", -3},     {"%zu", 17},     {"%255d", 1},
        {"%.255d", 1},   {"%+u", 9},       {"% x", 9},       {"%--+5d|", 3},    {"%00005d", 3},  {"%+o", 8},
        {"%'d", 1234567}, {"%'-12d|", -5}, {"%0'8x", 255},   {"%+#x", 255},     {"% #o", 8},     {"%+ X", 255},
        // Both formatters print nothing for a 0 in "%#.0o", where C gives "0": the engine keeps nothing.
        {"%#.0o", 0},    {"%#5.0o|", 0},
        // '+' and ' ' mean nothing in unsigned conversions; mingw takes ' ' as a sign in %u.
        {"% u", 1024, "1024"},       {"%+ u", 1024, "1024"},     {"% +u", 1024, "1024"},
        {"% 4u|", 1024, "1024|"},    {"%- 6u|", 1024, "1024  |"}, {"%0 6u", 1024, "001024"},
        {"% .0u|", 0, "|"},          {"% hhu", 1024, "0"},       {"% .6u", 1024, "001024"},
        {"%# u", 1024, "1024"},
    };
    for (const auto &c : cases) expectLibraryOrC(ours(c.format, c.value), reference(c.format, c.value), c.c, c.format);
}

TEST(FormatTest, WideIntegersTakeEightBytes) {
    static const struct {
        const char *format;
        long long value;
        const char *c = nullptr;
    } cases[] = {
        {"%lld|%d", -1234567890123LL}, {"%llx|%d", 0x123456789ALL}, {"%I64u|%d", -1LL},
        {"%jd|%d", LLONG_MIN},         {"%20lld|%d", 42},           {"% llu|%d", 1024, "1024|77"},
        {"%+ I64u|%d", 5000000000LL, "5000000000|77"},
    };
    // The int after the wide one shows that the argument walk stayed aligned.
    for (const auto &c : cases)
        expectLibraryOrC(ours(c.format, c.value, 77), reference(c.format, c.value, 77), c.c, c.format);
}

TEST(FormatTest, FloatingConversionsMatchTheLibrary) {
    static const struct {
        const char *format;
        double value;
        const char *c = nullptr;  // C's text where mingw's differs
    } cases[] = {
        {"%f", 3.14159},   {"%.2f", 2.675},   {"%+.0f", 2.5},     {"%e", 12345.678}, {"%E", -0.000123},
        {"%g", 1e-5},      {"%G", 1e20},      {"%#g", 1.0},       {"%10.3f|", -1.5}, {"%-10.3e|", 1.5},
        {"%010.2f", -3.5}, {"% f", 1.0},      {"%.0e", 0.0},      {"%g", 100000.0},  {"%.10g", 1.0 / 3},
        {"%f", 1e308},     {"%.300f", 1.0},   {"%e", -1e-308},    {"%lf", 2.5},      {"%Lf", 2.5},
        {"%8f|", 1.0 / 0.0}, {"%08f|", -1.0 / 0.0}, {"%'.2f", 1234567.5}, {"%#.0f", 2.0},  {"%#.0e", 2.0},
        {"%+e", 1.5},      {"% G", 1e-10},    {"%-#12.3g|", 0.5}, {"%+08.2e", -0.0}, {"%#G", 0.0001},
        {"%5g", 8000.5},   {"%8g", 123456.0}, {"%07g|", 0.0 / 0.0}, {"%-012G|", 1e-30}, {"%+#9.3g", 9000.0},
        // mingw loses (some of) the width of %g and %G when it drops trailing zeros and the point.
        {"%5g", 9000.0, " 9000"},             {"%-5g|", 9000.0, "9000 |"},         {"%05g", 9000.0, "09000"},
        {"%8g", 100000.0, "  100000"},        {"%+8G", 100000.0, " +100000"},      {"%0 8g", 100000.0, " 0100000"},
        {"%-+8.12g|", 100000.0, "+100000 |"}, {"%6.6g", 5000.0, "  5000"},         {"%-04.11G|", 900.0, "900 |"},
        {"%14.30g", 1.2e8, "     120000000"}, {"%0+9.13G", 1e6, "+01000000"},     {"%+15.14G", 1e11, "  +100000000000"},
        {"%018.10g", 1e9, "000000001000000000"}, {"%- 9.13G|", 1e5, " 100000  |"},
    };
    for (const auto &c : cases) {
        std::string f = c.format;
        if (f == "%Lf") f = "%f";  // long double is double here: L is ignored
        expectLibraryOrC(ours(c.format, c.value), reference(f.c_str(), c.value), c.c, c.format);
    }
}

// msvcrt's _snprintf, the platform's other formatter.
typedef int(__cdecl *Snprintf)(char *, size_t, const char *, ...);
Snprintf msvcrtSnprintf() {
    static const Snprintf f = reinterpret_cast<Snprintf>(
        reinterpret_cast<void (*)()>(GetProcAddress(LoadLibraryA("msvcrt.dll"), "_snprintf")));
    return f;
}

// Whether `padded` is `text` padded: spaces before or after it, or zeros after its sign.
bool isPadded(const std::string &padded, const std::string &text) {
    if (padded.size() < text.size()) return false;
    const std::string spaces(padded.size() - text.size(), ' '), zeros(spaces.size(), '0');
    const size_t sign = !text.empty() && std::strchr("+- ", text[0]) ? 1 : 0;
    return padded == spaces + text || padded == text + spaces ||
           padded == text.substr(0, sign) + zeros + text.substr(sign);
}

// Every flag, width and precision of the floating conversions over values of every kind, against mingw's
// formatter; where its text is shorter than the width, which C never allows, against msvcrt's, whose text
// must then be mingw's padded to the width. That happens with %g and %G only.
TEST(FormatTest, FloatingSpecificationsMatchTheLibraryOrTheirWidth) {
    ASSERT_NE(msvcrtSnprintf(), nullptr);
    static const double values[] = {0.0,   -0.0,  1.0,     -1.5,   9000.0,   100000.0,   1e10, -123456789.0,
                                    0.5,   1e-5,  -42.125, 99.5,   1e100,    5e-324,     1e15, 1.0 / 0.0,
                                    -1.0 / 0.0, 0.0 / 0.0, 1200.0, 7e6};
    static const char flagChars[] = "-+ #0";
    static const char *const widths[] = {"", "1", "4", "5", "6", "8", "11", "15", "20"};
    static const char *const precisions[] = {"", ".", ".0", ".1", ".4", ".6", ".10", ".17"};
    char got[128], mingw[128], msvcrt[128];
    int failures = 0;
    long compared = 0, narrow = 0;
    for (int flags = 0; flags < 32; ++flags)
        for (const char *w : widths)
            for (const char *pr : precisions)
                for (const char *c = "eEfgG"; *c; ++c) {
                    std::string f = "%";
                    for (int b = 0; b < 5; ++b)
                        if (flags & (1 << b)) f += flagChars[b];
                    f = f + w + pr + *c;
                    const size_t width = std::strtoul(w, nullptr, 10);
                    for (double v : values) {
                        ++compared;
                        Q_FormatText(got, f.c_str(), v);
                        __mingw_snprintf(mingw, sizeof mingw, f.c_str(), v);
                        const char *want = mingw;
                        if (std::strlen(mingw) < width) {
                            ++narrow;
                            msvcrtSnprintf()(msvcrt, sizeof msvcrt, f.c_str(), v);
                            EXPECT_TRUE(*c == 'g' || *c == 'G') << f;
                            EXPECT_EQ(std::strlen(msvcrt), width) << f << " " << v;
                            EXPECT_TRUE(isPadded(msvcrt, mingw)) << f << " " << v << ": " << msvcrt;
                            want = msvcrt;
                        }
                        if (std::strcmp(got, want) != 0 && ++failures <= 20)
                            ADD_FAILURE() << f << " " << v << ": \"" << got << "\", want \"" << want << "\"";
                    }
                }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(narrow, 100);
    EXPECT_GT(compared, 200000);
}

TEST(FormatTest, TextPointerAndPercent) {
    static const struct {
        const char *format;
        const char *text;
    } texts[] = {
        {"%s", "abc"}, {"%5s|", "ab"}, {"%-5s|", "ab"}, {"%.2s", "abcdef"}, {"%5.2s|", "abcdef"},
        {"%.0s|", "abc"}, {"%05s", "ab"}, {"%s", ""}, {"%10.8s|", "abc"}, {"%-+ #3s|", "a"},
        {"%'5s|", "ab"},
    };
    for (const auto &c : texts) EXPECT_EQ(ours(c.format, c.text), reference(c.format, c.text)) << c.format;
    // With a precision the text need not end inside its array: three bytes before an unreadable page.
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    char *pages = static_cast<char *>(VirtualAlloc(nullptr, 2 * si.dwPageSize, MEM_COMMIT, PAGE_READWRITE));
    DWORD old;
    VirtualProtect(pages + si.dwPageSize, si.dwPageSize, PAGE_NOACCESS, &old);
    char *edge = pages + si.dwPageSize - 3;
    std::memcpy(edge, "xyz", 3);
    EXPECT_EQ(ours("[%.3s]", edge), "[xyz]");
    EXPECT_EQ(ours("[%-6.3s]", edge), "[xyz   ]");
    EXPECT_EQ(ours("[%.2s]", edge), "[xy]");
    VirtualFree(pages, 0, MEM_RELEASE);

    // Size letters on s and c are ignored: the texts and characters are narrow.
    EXPECT_EQ(ours("%ls|%5hs|%lc|%d", "ab", "cd", 'e', 7), "ab|   cd|e|7");
    EXPECT_EQ(ours("[%s]", static_cast<const char *>(nullptr)), "[]");
    EXPECT_EQ(ours("[%5s]", static_cast<const char *>(nullptr)), "[     ]");

    void *p = reinterpret_cast<void *>(0x12AB);
    for (const char *f : {"%p", "%12p|", "%-12p|", "%#p", "%010p"}) EXPECT_EQ(ours(f, p), reference(f, p)) << f;

    EXPECT_EQ(ours("100%% sure %d", 5), "100% sure 5");
    EXPECT_EQ(ours("%5%|%d", 6), "%|6");
}

TEST(FormatTest, StarsComeFromTheArgumentList) {
    static const struct {
        const char *format;
        int width, precision, value;
    } cases[] = {
        {"%*.*d|", 6, 3, 42}, {"%*.*d|", -6, 3, 42}, {"%*.*d|", 6, -1, 42}, {"%-*.*x|", 8, 4, 255},
        {"%0*.*d|", 7, -5, -3}, {"%*.*d|", 0, 0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ours(c.format, c.width, c.precision, c.value), reference(c.format, c.width, c.precision, c.value))
            << c.format << " " << c.width << " " << c.precision;
    EXPECT_EQ(ours("%*d", 6, 42), "    42");
    EXPECT_EQ(ours("%.*s|", 2, "abc"), "ab|");
    EXPECT_EQ(ours("%8.*s|", -1, "abcdef"), "  abcdef|");  // a negative precision is none, not "%8.-1s"
    EXPECT_EQ(ours("%*.*f|", 9, 2, 1.005), reference("%*.*f|", 9, 2, 1.005));
    EXPECT_EQ(ours("%*s|%d", -4, "x", 9), "x   |9");
    void *p = reinterpret_cast<void *>(0xC0DE);
    EXPECT_EQ(ours("%*c|%-*p|%*.*e|%.*g|%*%|%d", 4, 'c', 12, p, 12, 2, 1.5, 3, 1.0 / 3, 3, 8),
              reference("%*c|%-*p|%*.*e|%.*g|%*%|%d", 4, 'c', 12, p, 12, 2, 1.5, 3, 1.0 / 3, 3, 8));
}

// Every combination of flags, width, precision and size letter of the integer conversions, over the
// values where digits, signs and sizes change, against the library: one specification at a time and
// between literal text. The library gets the size letters as the engine reads them, and %u without ' ',
// which mingw takes as a sign and C ignores.
TEST(FormatTest, IntegerSpecificationsMatchTheLibraryOverEdgeValues) {
    static const int narrow[] = {
        0,          1,          -1,         7,          9,          10,         -10,        99,
        100,        127,        128,        -128,       -129,       255,        256,        32767,
        32768,      -32768,     -32769,     65535,      65536,      0xBEEF,     123456789,  999999999,
        1000000000, -1000000000, 0x12345678, INT_MAX,   INT_MIN,    INT_MIN + 1, 0x7F80FF01, -0x10000,
    };
    static const long long wide[] = {
        0, 1, -1, 4294967295LL, 4294967296LL, -4294967296LL, 9999999999LL, 1000000000000000000LL,
        0x123456789ABCDEF0LL, LLONG_MAX, LLONG_MIN, LLONG_MIN + 1, -1000000000000000000LL,
    };
    static const struct {
        const char *letters;  // as written
        const char *library;  // as the library gets them
        bool wide;
    } sizes[] = {
        {"", "", false},   {"hh", "hh", false}, {"h", "h", false},   {"l", "", false},    {"z", "", false},
        {"t", "", false},  {"I32", "", false},  {"I", "", false},    {"L", "", false},    {"ll", "ll", true},
        {"j", "ll", true}, {"I64", "ll", true},
    };
    static const char *const widths[] = {"", "1", "2", "5", "11", "21", "255"};
    static const char *const precisions[] = {"", ".", ".0", ".1", ".2", ".5", ".11", ".21", ".255", ".007"};
    static const char flagChars[] = "-+ 0";
    struct Spec {
        std::string format, library;  // the specification twice, around literal text
        bool wide;
    };
    std::vector<Spec> specs;
    for (int flags = 0; flags < 16; ++flags)
        for (const char *w : widths)
            for (const char *pr : precisions)
                for (const auto &z : sizes)
                    for (const char *c = "diuoxX"; *c; ++c) {
                        std::string body = "%", libBody = "%";
                        for (int b = 0; b < 4; ++b)
                            if (flags & (1 << b)) {
                                body += flagChars[b];
                                if (flagChars[b] != ' ' || *c != 'u') libBody += flagChars[b];
                            }
                        body = body + w + pr;
                        libBody = libBody + w + pr;
                        const std::string spec = body + z.letters + *c, lib = libBody + z.library + *c;
                        specs.push_back({"<" + spec + ">" + spec, "<" + lib + ">" + lib, z.wide});
                    }
    std::vector<char> got(1024), want(1024);
    int failures = 0;
    long compared = 0;
    const size_t narrowCount = sizeof narrow / sizeof *narrow, wideCount = sizeof wide / sizeof *wide;
    for (const Spec &spec : specs) {
        const char *f = spec.format.c_str(), *lib = spec.library.c_str();
        for (size_t k = 0, count = spec.wide ? wideCount : narrowCount; k < count; ++k, ++compared) {
            int n, m;
            if (spec.wide) {
                n = Q_FormatText(got.data(), f, wide[k], wide[count - 1 - k]);
                m = __mingw_snprintf(want.data(), want.size(), lib, wide[k], wide[count - 1 - k]);
            } else {
                n = Q_FormatText(got.data(), f, narrow[k], narrow[count - 1 - k]);
                m = __mingw_snprintf(want.data(), want.size(), lib, narrow[k], narrow[count - 1 - k]);
            }
            if ((n != m || std::strcmp(got.data(), want.data()) != 0) && ++failures <= 20)
                ADD_FAILURE() << f << " #" << k << ": \"" << got.data() << "\", want \"" << want.data() << "\"";
        }
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(compared, 1000000);
}

// '*' fields around the engine's own integer writing: negative widths mean '-', negative precisions none.
// (The library gets %u without ' ', as above.)
TEST(FormatTest, StarredIntegersMatchTheLibrary) {
    static const int values[] = {0, 5, -5, 255, INT_MIN, INT_MAX};
    static const struct {
        const char *format, *library;
    } formats[] = {{"%*.*d|", "%*.*d|"},   {"%0*.*d|", "%0*.*d|"}, {"%-*.*x|", "%-*.*x|"},
                   {"%+*.*i|", "%+*.*i|"}, {"% 0*.*u|", "%0*.*u|"}, {"%0*.*o|", "%0*.*o|"}};
    int failures = 0;
    char got[600], want[600];
    for (const auto &f : formats)
        for (int width = -300; width <= 300; width += width > -20 && width < 20 ? 1 : 40)
            for (int precision = -3; precision <= 260; precision += precision < 12 ? 1 : 62)
                for (int value : values) {
                    const char *format = f.format;
                    int n = Q_FormatText(got, format, width, precision, value);
                    int m = __mingw_snprintf(want, sizeof want, f.library, width, precision, value);
                    if ((n != m || std::strcmp(got, want) != 0) && ++failures <= 20)
                        ADD_FAILURE() << format << " " << width << " " << precision << " " << value << ": \""
                                      << got << "\", want \"" << want << "\"";
                }
    EXPECT_EQ(failures, 0);
}

// Texts with every flag the engine copies itself ('-', and '+' and ' ', which texts ignore), widths and
// precisions on both sides of their length, and those it leaves to the library.
TEST(FormatTest, TextSpecificationsMatchTheLibrary) {
    const std::string forty(40, 'q');
    const char *texts[] = {"", "a", "ab", "abc", "channel", "exactly8", "sixteen-letters!", forty.c_str()};
    static const char *const flagSets[] = {"", "-", "+", " ", "-+", "- ", "+ ", "-+ ", " -", "--",
                                           "0", "-0", "#", "'"};
    static const char *const widths[] = {"", "1", "3", "7", "8", "9", "16", "17", "40", "255", "256", "300"};
    static const char *const precisions[] = {"", ".", ".0", ".1", ".3", ".7", ".8", ".16", ".50", ".007"};
    int failures = 0;
    std::vector<char> got(1024), want(1024);
    for (const char *f : flagSets)
        for (const char *w : widths)
            for (const char *pr : precisions)
                for (const char *size : {"", "l", "h"})
                    for (const char *t : texts) {
                        const std::string body = std::string(f) + w + pr;
                        const std::string format = "[%" + body + size + "s]%" + body + "s";
                        const std::string lib = "[%" + body + "s]%" + body + "s";
                        int n = Q_FormatText(got.data(), format.c_str(), t, t);
                        int m = __mingw_snprintf(want.data(), want.size(), lib.c_str(), t, t);
                        if ((n != m || std::strcmp(got.data(), want.data()) != 0) && ++failures <= 20)
                            ADD_FAILURE() << format << " \"" << t << "\": \"" << got.data() << "\", want \""
                                          << want.data() << "\"";
                    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(ours("[%-4s|%4s]", static_cast<const char *>(nullptr), static_cast<const char *>(nullptr)),
              "[    |    ]");
}

// Specifications that reach the library as they are written, or rewritten: flags in any order or
// repeated, "." and leading zeros in the precision, size letters, longer than the 64-byte buffer.
TEST(FormatTest, SpecificationsAsWrittenAndRewrittenMatchTheLibrary) {
    static const struct {
        const char *format;  // over 1.5, the pointer 0xBEEF, the character 'c' and the int 255
        const char *library;
    } cases[] = {
        {"%-+9.2f|%p|%c|%#x", nullptr},         {"%+-9.2f|%-12p|%5c|%#.4x", nullptr},
        {"% +e|% 12p|%-5c|%#o", nullptr},       {"%.f|%.p|%.c|%#.X", nullptr},
        {"%.05e|%.010p|%.01c|%#.008x", nullptr}, {"%--+9.2f|%--12p|%--5c|%##x", nullptr},
        {"%#.g|%0+p|%c|%#'x", nullptr},          {"%#5.0f|%p|%c|%#010x", nullptr},
        {"%lf|%p|%lc|%#hhx", "%f|%p|%c|%#hhx"},  {"%Lg|%p|%hc|%#lx", "%g|%p|%c|%#x"},
        {"%'.1f|%p|%c|%#I64x", "%'.1f|%p|%c|%#llx"},
    };
    for (const auto &c : cases) {
        const char *lib = c.library ? c.library : c.format;
        void *p = reinterpret_cast<void *>(0xBEEF);
        if (std::strstr(c.format, "I64"))
            EXPECT_EQ(ours(c.format, 1.5, p, 'c', 255LL), reference(lib, 1.5, p, 'c', 255LL)) << c.format;
        else
            EXPECT_EQ(ours(c.format, 1.5, p, 'c', 255), reference(lib, 1.5, p, 'c', 255)) << c.format;
    }
    // Around the 64-byte buffer: repeated flags and leading zeros are rewritten shorter.
    for (int digits : {59, 60, 61, 62, 63}) {
        std::string spec = "%-+.";
        spec += std::string(digits - 3, '0');
        spec += "3f|";
        EXPECT_EQ(ours(spec.c_str(), 2.0), reference(spec.c_str(), 2.0)) << digits;
        std::string flags = "%-+ #";
        flags += std::string(digits - 6, '0');
        flags += "9e|";
        EXPECT_EQ(ours(flags.c_str(), 2.0), reference(flags.c_str(), 2.0)) << digits;
    }
}

TEST(FormatTest, SinkCallsFollowTheRunsAndConversions) {
    Recorder r;
    EXPECT_EQ(toSink(r, ""), 0);
    EXPECT_EQ(r.pieces, std::vector<std::string>{""});

    r = Recorder();
    EXPECT_EQ(toSink(r, nullptr), 0);
    EXPECT_EQ(r.pieces.size(), 1u);

    r = Recorder();
    EXPECT_EQ(toSink(r, "%d%d", 1, 2), 2);
    EXPECT_EQ(r.pieces, (std::vector<std::string>{"", "1", "", "2", ""}));

    r = Recorder();
    EXPECT_EQ(toSink(r, "a%5.2sb", "abcdef"), 7);
    EXPECT_EQ(r.pieces, (std::vector<std::string>{"a", "   ab", "b"}));

    // The engine's result is the sum of what the sink says it took.
    r = Recorder();
    r.limit = 1;
    EXPECT_EQ(toSink(r, "abc%sdef", "xyz"), 3);
}

TEST(FormatTest, CountsStoreTheRunningTotal) {
    int a = -1, b = -1;
    short h = -1;
    long long ll = -1;
    struct {
        short value;
        unsigned char after[2];
    } packed = {-1, {0xEE, 0xEE}};
    EXPECT_EQ(ours("%nab%ncd%hn%lnx%lln", &a, &b, &h, &a, &ll), "abcdx");
    EXPECT_EQ(b, 2);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(a, 4);
    EXPECT_EQ(ll, 5);
    struct {
        signed char value;
        unsigned char after;
    } byte = {0x55, 0xEE};
    EXPECT_EQ(ours("%d%hhn", 123, &byte.value), "123");
    EXPECT_EQ(byte.value, 3);
    EXPECT_EQ(byte.after, 0xEE);  // one byte only
    EXPECT_EQ(ours("xy%hn", &packed.value), "xy");
    EXPECT_EQ(packed.value, 2);
    EXPECT_EQ(packed.after[0], 0xEE);

    // The total is what the sink took: with a bound, what was stored.
    char small[4];
    int n = -1;
    EXPECT_EQ(maxV(small, 4, "abcdef%n", &n), 3);
    EXPECT_EQ(n, 3);
    n = -1;
    EXPECT_EQ(maxV(nullptr, 10, "abc%n", &n), 0);
    EXPECT_EQ(n, 0);
    ours("%n", static_cast<int *>(nullptr));  // nothing is stored through NULL
    a = b = -1;
    EXPECT_EQ(ours("ab%*nc%-5nd%d", 3, &a, &b, 4), "abcd4");  // a '*' takes its int first
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 3);
}

TEST(FormatTest, BoundedFormattingStoresWhatFits) {
    const std::string spaces(400, ' ');
    static const struct {
        int size;
        const char *format;  // over the text "abcdef" and the int 12345
        std::string expected;
        int result;
    } cases[] = {
        {4, "%s", "abc", 3},           {1, "%s", "", 0},         {7, "%s", "abcdef", 6},
        {100, "%s", "abcdef", 6},      {5, "ab%sc", "abab", 4},  {9, "%.3s|%d", "abc|1234", 8},
        {10, "%.3s|%d", "abc|12345", 9}, {8, "%8.3s", "     ab", 7}, {3, "%%%s", "%a", 2},
        {300, "%-400s|", "abcdef" + spaces.substr(0, 293), 299},  // cut inside a heap-grown conversion
        {260, "%.3s%300d", "abc" + spaces.substr(0, 256), 259},   // inside an engine-padded one
    };
    for (const auto &c : cases) {
        std::vector<char> bytes(c.size + 16, '\x5A');
        EXPECT_EQ(maxV(bytes.data(), c.size, c.format, "abcdef", 12345), c.result) << c.size << c.format;
        EXPECT_EQ(std::string(bytes.data()), c.expected) << c.size << c.format;
        for (size_t i = c.size; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], '\x5A') << c.size << c.format;
    }
    char untouched[4] = {'\x5A', '\x5A', '\x5A', '\x5A'};
    EXPECT_EQ(maxV(untouched, 0, "abc"), 0);
    EXPECT_EQ(maxV(untouched, -5, "abc"), 0);
    EXPECT_EQ(untouched[0], '\x5A');
    EXPECT_EQ(maxV(nullptr, 10, "abc"), 0);
}

TEST(FormatTest, ConversionsPastTheBuffersMatchTheLibrary) {
    // The engine pads integers itself above 255, the library below: compare across that line.
    static const struct {
        const char *format;
        int value;
    } ints[] = {
        {"%300d|", 42},   {"%-300d|", -42},   {"%0300d", -42},  {"%+0300d", 7},    {"% 0300d", 7},
        {"%.300d", -5},   {"%400.300d", 5},   {"%0400.300d", 5}, {"%#0300x", 255},  {"%#.300o", 8},
        {"%.300x", 0},    {"%#.300X", 171},   {"%-400.300i|", -9}, {"%300c|", 'q'}, {"%0300c|", 'q'},
        {"%-300c|", 'q'}, {"%3000u|", 1},    {"%0256d", 1},    {"%.256u", 1},
    };
    for (const auto &c : ints) EXPECT_EQ(ours(c.format, c.value), reference(c.format, c.value)) << c.format;
    // No sign in %u there either (mingw writes one for ' ').
    for (const auto &c : {std::make_pair("%- 300u|", "7" + std::string(299, ' ') + "|"),
                          std::make_pair("%0 300u", std::string(299, '0') + "7")})
        expectLibraryOrC(ours(c.first, 7), reference(c.first, 7), c.second.c_str(), c.first);
    void *p = reinterpret_cast<void *>(0xBEEF);
    for (const char *f : {"%300p|", "%0300p", "%#0300p", "%.300p", "%-300p|"})
        EXPECT_EQ(ours(f, p), reference(f, p)) << f;
    static const struct {
        const char *format;
        double value;
    } reals[] = {{"%400f|", 1.5}, {"%0400.2f", -1.5}, {"%-400e|", 1.5}, {"%0400f", 1.0 / 0.0}, {"%.400e", 1.0 / 3}};
    for (const auto &c : reals) EXPECT_EQ(ours(c.format, c.value), reference(c.format, c.value)) << c.format;
    std::string thousand(1000, 'k');
    EXPECT_EQ(ours("%s|", thousand.c_str()), thousand + "|");
    EXPECT_EQ(ours("%1500s|", "ab"), reference("%1500s|", "ab"));
    EXPECT_EQ(ours("%lld %400lld", 1LL, -2LL), reference("%lld %400lld", 1LL, -2LL));

    Recorder r;
    toSink(r, "%s", thousand.c_str());
    EXPECT_EQ(r.pieces, (std::vector<std::string>{"", thousand, ""}));
}

// Every %s is converted into the output buffer: 256 bytes in the call, then one heap block of exactly the
// room needed, resized for larger texts and never shrunk.
struct Blocks {
    const char *text;
    std::vector<bool> own;      // per conversion: the piece was the caller's text itself
    std::vector<size_t> sizes;  // per conversion of 256 or more characters: the heap block's size
};

int Q_API blockSink(void *user, const char *bytes, int count) {
    Blocks *b = static_cast<Blocks *>(user);
    if (count == 0) return 0;  // the literal runs are empty here
    b->own.push_back(bytes == b->text);
    if (count >= 256 && bytes != b->text) b->sizes.push_back(_msize(const_cast<char *>(bytes)));
    return count;
}

int toBlocks(Blocks &b, const char *format, ...) {
    va_list a;
    va_start(a, format);
    int n = Q_FormatToSink(blockSink, &b, format, a);
    va_end(a);
    return n;
}

TEST(FormatTest, TextsGrowTheOutputBufferToExactlyTheirRoom) {
    static char text[1201];
    std::memset(text, 't', 1200);
    static const struct {
        const char *format;
        int conversions;
        std::vector<size_t> sizes;
    } cases[] = {
        {"%s", 1, {1201}},
        {"%.999s", 1, {1000}},
        {"%s%.10s%-1500s%.700s", 4, {1201, 1501, 1501}},  // resized once, then kept
        {"%.100s%s", 2, {1201}},                          // 101 bytes fit in the call's buffer
        {"%.3s", 1, {}},
    };
    for (const auto &c : cases) {
        Blocks b{text, {}, {}};
        EXPECT_GT(toBlocks(b, c.format, text, text, text, text), 0) << c.format;
        EXPECT_EQ(b.own, std::vector<bool>(c.conversions, false)) << c.format;
        EXPECT_EQ(b.sizes, c.sizes) << c.format;
    }
}

// Other conversions of 256 characters or more grow the buffer to exactly their length and a NUL: the
// engine's integers, and the fields around the C library's texts, whether the text or the width passes
// 255 characters.
TEST(FormatTest, OtherConversionsPastTheCallBufferGrowItToTheirLength) {
    static const struct {
        const char *format;
        int value;
        std::vector<size_t> sizes;
    } ints[] = {
        {"%+.255d", 5, {257}}, {"%-+255.255i", -5, {257}}, {"% 0255d", 5, {}}, {"%.255x", 5, {}},
    };
    static const struct {
        const char *format;
        double value;
        std::vector<size_t> sizes;
    } reals[] = {
        {"%.300f", 1.0, {303}}, {"%400f", 1.5, {401}}, {"%-300.2e", 1.5, {301}}, {"%0+280.1f", -2.0, {281}},
        {"%.252f", 1.0, {}},    {"%255g", 1.0, {}},
    };
    auto check = [](const auto &c) {
        Blocks b{nullptr, {}, {}};
        const int length = static_cast<int>(reference(c.format, c.value).size());
        EXPECT_EQ(toBlocks(b, c.format, c.value), length) << c.format;
        EXPECT_EQ(b.sizes, c.sizes) << c.format;
    };
    for (const auto &c : ints) check(c);
    for (const auto &c : reals) check(c);
}

// A converted piece has a NUL right after it (the print sink tells conversions from runs by it); a run
// has one only when it ends the format.
int Q_API terminatedSink(void *user, const char *bytes, int count) {
    static_cast<std::vector<bool> *>(user)->push_back(bytes[count] == '\0');
    return count;
}

int toTerminated(std::vector<bool> &ends, const char *format, ...) {
    va_list a;
    va_start(a, format);
    int n = Q_FormatToSink(terminatedSink, &ends, format, a);
    va_end(a);
    return n;
}

TEST(FormatTest, ConvertedPiecesEndWithANul) {
    std::vector<bool> ends;
    const std::string big(300, 'b');
    const char *format = "a%db%5sc%-+6xd%.3fe%%f%s%+.255dg";
    EXPECT_EQ(toTerminated(ends, format, 42, "xy", 255, 1.5, big.c_str(), 7),
              static_cast<int>(reference(format, 42, "xy", 255, 1.5, big.c_str(), 7).size()));
    EXPECT_EQ(ends, (std::vector<bool>{false, true, false, true, false, true, false, true, false, true, false, true,
                                       false, true, true}));
}

TEST(FormatTest, LongSpecificationsAreTakenAsPrintfTakesThem) {
    std::string zeros = "%" + std::string(70, '0') + "8d|";
    EXPECT_EQ(ours(zeros.c_str(), 42), reference(zeros.c_str(), 42));
    std::string flags = "%" + std::string(80, '-') + std::string(10, '+') + "6d|";
    EXPECT_EQ(ours(flags.c_str(), 42), reference(flags.c_str(), 42));
    std::string precision = "%." + std::string(70, '0') + "5d";
    EXPECT_EQ(ours(precision.c_str(), 42), reference(precision.c_str(), 42));
}

TEST(FormatTest, OutsideFormatsStayInsideTheirBuffers) {
    // Text from outside with '%' in it.
    EXPECT_EQ(ours("abc%"), "abc");
    EXPECT_EQ(ours("abc%-5"), "abc");
    EXPECT_EQ(ours("abc%5.3l"), "abc");
    EXPECT_EQ(ours("%yd|%d", 1, 2), "%yd|2");
    EXPECT_EQ(ours("% 5yd|%d", 1, 2), "% 5yd|2");
    EXPECT_EQ(ours("%5.2.1f|%d", 1.0, 3), "%5.2.1f|3");
    EXPECT_EQ(ours("%*y*d|%d", 1, 2, 3, 4), "%*y*d|4");
    // Size letters before the fault do not change the argument: d takes an int. The library knows no q.
    EXPECT_EQ(ours("%ll5d|%d", 1, 2), "%ll5d|2");
    EXPECT_EQ(ours("%-j5d|%d", 1, 2), "%-j5d|2");
    EXPECT_EQ(ours("%qd|%d", 1, 2), reference("%qd|%d", 2));

    // Widths that no buffer can hold stop the call after what came before.
    Recorder r;
    EXPECT_EQ(toSink(r, "ab%2147483647dcd", 1), 2);
    EXPECT_EQ(r.pieces, std::vector<std::string>{"ab"});
    r = Recorder();
    EXPECT_EQ(toSink(r, "ab%2147483648dcd", 1), 2);
    EXPECT_EQ(r.pieces, std::vector<std::string>{"ab"});
    r = Recorder();
    EXPECT_EQ(toSink(r, "ab%*scd", INT_MIN, "x"), 2);
    r = Recorder();
    EXPECT_EQ(toSink(r, "ab%.2147483647fcd", 1.0), 2);

    std::vector<char> bytes(64 + 16, '\x5A');
    EXPECT_EQ(maxV(bytes.data(), 64, "%0300d", 5), 63);
    EXPECT_EQ(std::string(bytes.data()), std::string(63, '0'));
    for (size_t i = 64; i < bytes.size(); ++i) ASSERT_EQ(bytes[i], '\x5A');
}

}  // namespace
