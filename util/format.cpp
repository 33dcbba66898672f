// The format engine: cuts a format into literal runs and single specifications, has the C library convert
// each specification on its own and hands every piece to a sink. Also formatting into memory. Integer
// conversions with the common flags and %s are written by the engine itself, byte for byte as the library
// writes them (they are most conversions, and a library call costs several times the writing).
#include "orvane/format.h"
#include "orvane/util.h"

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kSpecSize = 64;     // one specification for the C library, with its NUL
constexpr int kOutputSize = 256;  // conversions up to 255 characters need no heap
// Widths and precisions up to this are padded by the C library; above it the engine pads (mingw's
// integer conversions take stack for the whole field).
constexpr long long kLibraryPad = 255;
// Characters of a floating conversion beside its precision's digits, at most (sign, 309 integer digits,
// point, exponent): a precision that would take the text past INT_MAX is refused before the library,
// whose counts would overflow.
constexpr long long kRealDigits = 400;

// The C library's formatter for one specification and its one argument: mingw's own C99 formatter on
// Windows (consistent across C runtimes, and it measures the text it could not store).
int libraryFormat(char *buffer, size_t size, const char *spec, ...) {
    va_list args;
    va_start(args, spec);
#ifdef __MINGW32__
    int n = __mingw_vsnprintf(buffer, size, spec, args);
#else
    int n = std::vsnprintf(buffer, size, spec, args);
#endif
    va_end(args);
    return n;
}

// The conversion set "dioxXucsfeEgGp%n".
bool isConversion(char c) {
    switch (c) {
    case 'd': case 'i': case 'o': case 'x': case 'X': case 'u': case 'c': case 's':
    case 'f': case 'e': case 'E': case 'g': case 'G': case 'p': case '%': case 'n': return true;
    default: return false;
    }
}

enum class Arg { None, Int, Int64, Double, Text, Pointer, Count };

// Size modifiers as the engine passes them on: hh, h, ll (every 64-bit one), or none (l, z, t, I, I32,
// and L, which floating conversions ignore).
enum class Size { None, HH, H, LL };

// One specification as printf reads it. parseSpec sets every field: initialisers would clear the whole
// block once more per conversion.
struct Spec {
    bool wellFormed;
    bool asWritten;  // the C library takes the text as it stands: no '*', size letter or repeated flag
    bool minus, plus, space, hash, zero, group;
    bool hasWidth, hasPrecision;
    long long width, precision;  // over INT_MAX: too large
    int stars;                   // '*' fields, each taking an int
    Size size;
    char conversion;
};

bool isIntegerConversion(char c) {
    return c == 'd' || c == 'i' || c == 'o' || c == 'u' || c == 'x' || c == 'X';
}
bool isFloatConversion(char c) { return c == 'e' || c == 'E' || c == 'f' || c == 'g' || c == 'G'; }

// Reads a decimal number; values over INT_MAX stay over it.
long long readNumber(const char *&p) {
    long long v = 0;
    while (*p >= '0' && *p <= '9') {
        if (v <= INT_MAX) v = v * 10 + (*p - '0');
        ++p;
    }
    return v;
}

// Reads a size modifier (hh h ll l L j z t I64 I32 I); false when none is there.
bool readSize(const char *&p, Spec &s) {
    switch (*p) {
    case 'h':
        s.size = p[1] == 'h' ? Size::HH : Size::H;
        p += p[1] == 'h' ? 2 : 1;
        return true;
    case 'l':
        s.size = p[1] == 'l' ? Size::LL : Size::None;
        p += p[1] == 'l' ? 2 : 1;
        return true;
    case 'j': s.size = Size::LL; ++p; return true;
    case 'L':
    case 'z':
    case 't': ++p; return true;
    case 'I':
        if (p[1] == '6' && p[2] == '4') s.size = Size::LL;
        p += (p[1] == '6' && p[2] == '4') || (p[1] == '3' && p[2] == '2') ? 3 : 1;
        return true;
    default: return false;
    }
}

// Parses the text between '%' and the conversion character at `end`.
Spec parseSpec(const char *p, const char *end) {
    Spec s;
    s.conversion = *end;
    s.wellFormed = s.asWritten = false;
    s.minus = s.plus = s.space = s.hash = s.zero = s.group = false;
    s.hasWidth = s.hasPrecision = false;
    s.width = s.precision = 0;
    s.size = Size::None;
    const char *start = p;
    int stars = 0;
    for (const char *q = p; q < end; ++q) stars += *q == '*';
    s.stars = stars;
    bool rewrite = false;  // the library needs the specification rewritten
    for (;; ++p) {
        bool *flag;
        switch (*p) {
        case '-': flag = &s.minus; break;
        case '+': flag = &s.plus; break;
        case ' ': flag = &s.space; break;
        case '#': flag = &s.hash; break;
        case '0': flag = &s.zero; break;
        case '\'': flag = &s.group; break;
        default: flag = nullptr; break;
        }
        if (!flag) break;
        rewrite = rewrite || *flag;
        *flag = true;
    }
    if (*p == '*') {
        s.hasWidth = true;
        s.width = -1;  // from the argument list
        ++p;
    } else if (*p >= '1' && *p <= '9') {
        s.hasWidth = true;
        s.width = readNumber(p);
    }
    if (*p == '.') {
        ++p;
        s.hasPrecision = true;
        if (*p == '*') {
            s.precision = -1;
            ++p;
        } else {
            const char *digits = p;
            s.precision = readNumber(p);
            rewrite = rewrite || p == digits || (*digits == '0' && p - digits > 1);  // "." or ".05"
        }
    }
    if (p != end) {
        if (!readSize(p, s)) return s;
        rewrite = true;
    }
    s.wellFormed = p == end && stars <= 2;
    s.asWritten = s.wellFormed && !rewrite && stars == 0 && end - start < kSpecSize - 2;
    return s;
}

// The argument that a conversion takes; a malformed specification's size letters do not count.
Arg argumentOf(const Spec &s) {
    char c = s.conversion;
    if (isIntegerConversion(c)) return s.wellFormed && s.size == Size::LL ? Arg::Int64 : Arg::Int;
    if (c == 'c') return Arg::Int;
    if (isFloatConversion(c)) return Arg::Double;
    if (c == 's') return Arg::Text;
    if (c == 'p') return Arg::Pointer;
    if (c == 'n') return Arg::Count;
    return Arg::None;
}

// The argument of a conversion, in the member its kind names.
union Value {
    int i;
    long long ll;
    double d;
    const void *ptr;
};

Value takeArgument(Arg kind, va_list &args) {
    Value v;
    switch (kind) {
    case Arg::Int: v.i = va_arg(args, int); break;
    case Arg::Int64: v.ll = va_arg(args, long long); break;
    case Arg::Double: v.d = va_arg(args, double); break;
    case Arg::Text:
    case Arg::Pointer:
    case Arg::Count: v.ptr = va_arg(args, const void *); break;
    case Arg::None: v.ptr = nullptr; break;
    }
    return v;
}

// The output buffer: 256 bytes in the call, a heap block once something larger is needed.
class Output {
public:
    Output() = default;
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;
    ~Output() {
        if (data_ != local_) Q_MemRelease(data_);
    }
    char *data() { return data_; }
    int size() const { return size_; }
    // Makes room for `need` bytes; false when the block cannot be had (the old one stays).
    bool reserve(long long need) {
        if (need <= size_) return true;
        if (need > INT_MAX) return false;
        void *p = data_ == local_ ? Q_MemAlloc(static_cast<int>(need), 0)
                                  : Q_MemResize(data_, static_cast<int>(need), 0);
        if (!p) return false;
        data_ = static_cast<char *>(p);
        size_ = static_cast<int>(need);
        return true;
    }

private:
    char local_[kOutputSize];
    char *data_ = local_;
    int size_ = kOutputSize;
};

char *appendDecimal(char *o, long long v) {
    char digits[24];
    int n = 0;
    do digits[n++] = static_cast<char>('0' + v % 10);
    while ((v /= 10) > 0);
    while (n) *o++ = digits[--n];
    return o;
}

// Writes "%[flags][width][.precision][size]conversion" for the C library.
void composeSpec(char *out, const Spec &s, bool withWidth, bool withPrecision, bool withZero) {
    char *o = out;
    *o++ = '%';
    if (s.minus && withWidth) *o++ = '-';
    if (s.plus) *o++ = '+';
    if (s.space) *o++ = ' ';
    if (s.hash) *o++ = '#';
    if (s.zero && withZero) *o++ = '0';
    if (s.group) *o++ = '\'';
    if (withWidth && s.hasWidth) o = appendDecimal(o, s.width);
    if (withPrecision && s.hasPrecision) {
        *o++ = '.';
        o = appendDecimal(o, s.precision);
    }
    if (isIntegerConversion(s.conversion)) {
        if (s.size == Size::HH || s.size == Size::H) *o++ = 'h';
        if (s.size == Size::HH) *o++ = 'h';
        if (s.size == Size::LL) *o++ = 'l', *o++ = 'l';
    }
    *o++ = s.conversion;
    *o = '\0';
}

int convertValue(char *buffer, size_t size, const char *spec, Arg kind, const Value &v) {
    switch (kind) {
    case Arg::Int: return libraryFormat(buffer, size, spec, v.i);
    case Arg::Int64: return libraryFormat(buffer, size, spec, v.ll);
    case Arg::Double: return libraryFormat(buffer, size, spec, v.d);
    case Arg::Text: return libraryFormat(buffer, size, spec, v.ptr ? static_cast<const char *>(v.ptr) : "");
    case Arg::Pointer: return libraryFormat(buffer, size, spec, const_cast<void *>(v.ptr));
    default: return -1;
    }
}

// Converts with the C library into the output, growing it to the measured length when needed.
// Returns the length, or -1 when the conversion cannot be had.
int convertWhole(Output &out, const char *spec, Arg kind, const Value &v) {
    int n = convertValue(out.data(), static_cast<size_t>(out.size()), spec, kind, v);
    if (n < 0) return -1;
    if (n < out.size()) return n;
    if (!out.reserve(static_cast<long long>(n) + 1)) return -1;
    return convertValue(out.data(), static_cast<size_t>(out.size()), spec, kind, v) == n ? n : -1;
}

// Copies and fills for the engine's pieces, mostly a few bytes long: short ones stay inline.
// Below 16 bytes: two overlapping words (or pairs of words) cover the range.
char *copyBytes(char *to, const char *from, size_t n) {
    if (n >= 16) return static_cast<char *>(std::memcpy(to, from, n)) + n;
    uint32_t a, b, c, d;
    if (n >= 8) {
        std::memcpy(&a, from, 4), std::memcpy(&b, from + 4, 4);
        std::memcpy(&c, from + n - 8, 4), std::memcpy(&d, from + n - 4, 4);
        std::memcpy(to, &a, 4), std::memcpy(to + 4, &b, 4);
        std::memcpy(to + n - 8, &c, 4), std::memcpy(to + n - 4, &d, 4);
    } else if (n >= 4) {
        std::memcpy(&a, from, 4), std::memcpy(&b, from + n - 4, 4);
        std::memcpy(to, &a, 4), std::memcpy(to + n - 4, &b, 4);
    } else if (n > 0) {
        const char first = from[0], middle = from[n / 2], last = from[n - 1];
        to[0] = first, to[n / 2] = middle, to[n - 1] = last;
    }
    return to + n;
}

char *fillBytes(char *to, char c, size_t n) {
    if (n >= 16) return static_cast<char *>(std::memset(to, c, n)) + n;
    for (; n; --n) *to++ = c;
    return to;
}

// %s: the room is the larger of the width and the text's length cut to the precision, plus 1. Without
// the flags '0', '#' and '\'' the text is what the C library gives: the characters, and spaces to the
// width before them, or after them with '-'.
int convertText(Output &out, const Spec &s, const Value &v) {
    const char *text = v.ptr ? static_cast<const char *>(v.ptr) : "";
    long long length;
    if (s.hasPrecision) length = static_cast<long long>(strnlen(text, static_cast<size_t>(s.precision)));
    else length = static_cast<long long>(std::strlen(text));
    long long room = (s.hasWidth && s.width > length ? s.width : length) + 1;
    if (!out.reserve(room)) return -1;
    if (s.zero || s.hash || s.group) {
        char spec[kSpecSize];
        composeSpec(spec, s, true, true, true);
        return libraryFormat(out.data(), static_cast<size_t>(out.size()), spec, text);
    }
    const size_t pad = static_cast<size_t>(room - 1 - length);
    char *o = out.data();
    if (!s.minus) o = fillBytes(o, ' ', pad);
    o = copyBytes(o, text, static_cast<size_t>(length));
    if (s.minus) o = fillBytes(o, ' ', pad);
    *o = '\0';
    return static_cast<int>(o - out.data());
}

// Widths or precisions above kLibraryPad: the C library converts without them and the engine pads as
// the library would: zeros after the sign and any 0x for a precision or the '0' flag, spaces otherwise.
int convertPadded(Output &out, const Spec &s, Arg kind, const Value &v) {
    const bool integral = isIntegerConversion(s.conversion) || s.conversion == 'p';
    const bool libraryPrecision = s.hasPrecision && (!integral || s.precision <= kLibraryPad);
    char spec[kSpecSize];
    composeSpec(spec, s, false, libraryPrecision, false);
    if (s.conversion == 'p' && !libraryPrecision) {
        // mingw's %p drops its fixed eight digits once a width or precision is given: keep it so.
        std::strcpy(spec + std::strlen(spec) - 1, "1p");
    }
    Output core;
    int n = convertWhole(core, spec, kind, v);
    if (n < 0) return -1;
    const char *t = core.data();

    int at = 0;  // where zeros go: after a sign and a 0x
    if (n > 0 && (t[0] == '-' || t[0] == '+' || t[0] == ' ')) at = 1;
    if (n >= at + 2 && t[at] == '0' && (t[at + 1] == 'x' || t[at + 1] == 'X')) at += 2;
    long long zeros = 0;
    if (integral && s.hasPrecision && !libraryPrecision && s.precision > n - at) zeros = s.precision - (n - at);
    long long length = n + zeros;
    long long pad = s.hasWidth && s.width > length ? s.width - length : 0;
    const bool finite = at < n && t[at] >= '0' && t[at] <= '9';
    const bool zeroPad = !s.minus && s.zero && s.conversion != 'c' && (integral ? !s.hasPrecision : finite);
    if (zeroPad) zeros += pad;
    if (length + pad > INT_MAX - 1 || !out.reserve(length + pad + 1)) return -1;

    char *o = out.data();
    if (!s.minus && !zeroPad) o = static_cast<char *>(std::memset(o, ' ', static_cast<size_t>(pad))) + pad;
    std::memcpy(o, t, static_cast<size_t>(at));
    o = static_cast<char *>(std::memset(o + at, '0', static_cast<size_t>(zeros))) + zeros;
    std::memcpy(o, t + at, static_cast<size_t>(n - at));
    o += n - at;
    if (s.minus) o = static_cast<char *>(std::memset(o, ' ', static_cast<size_t>(pad))) + pad;
    *o = '\0';
    return static_cast<int>(o - out.data());
}

// The digits of v in the conversion's base, written backwards from `end`; none for a value of 0 with a
// precision of 0, as C has it. Returns where they start.
template <class U>
char *writeDigits(char *end, U v, char conversion, bool noZero) {
    char *p = end;
    if (v == 0 && noZero) return p;
    switch (conversion) {
    case 'x':
    case 'X': {
        const char *table = conversion == 'x' ? "0123456789abcdef" : "0123456789ABCDEF";
        do *--p = table[v & 15];
        while ((v >>= 4) != 0);
        break;
    }
    case 'o':
        do *--p = static_cast<char>('0' + (v & 7));
        while ((v >>= 3) != 0);
        break;
    default:
        do *--p = static_cast<char>('0' + v % 10);
        while ((v /= 10) != 0);
        break;
    }
    return p;
}

// The integer conversions that the engine writes itself: flags among '-', '+', ' ' and '0'. (mingw's %u
// takes ' ' as a sign, which C does not: "% u" stays with the library.)
bool writesInteger(const Spec &s) {
    return isIntegerConversion(s.conversion) && !s.hash && !s.group && !(s.space && s.conversion == 'u');
}

// An integer conversion of writesInteger with a width and precision up to kLibraryPad, written as the
// C library writes it: the sign ('-', or '+' or ' ' as asked, d and i only), zeros up to the precision,
// the digits, and spaces to the width (before the sign, or after the digits with '-'), or zeros after
// the sign with '0' and no precision. The output grows as for the library's text. Returns the length,
// or -1 when the block cannot be had.
int convertInteger(Output &out, const Spec &s, Arg kind, const Value &v) {
    const char c = s.conversion;
    const bool isSigned = c == 'd' || c == 'i';
    bool negative = false;
    char digits[24];
    char *end = digits + sizeof digits;
    const bool noZero = s.hasPrecision && s.precision == 0;
    char *first;
    if (kind == Arg::Int64) {
        unsigned long long u = static_cast<unsigned long long>(v.ll);
        if (isSigned && v.ll < 0) negative = true, u = 0 - u;
        if (u > UINT_MAX) first = writeDigits(end, u, c, noZero);
        else first = writeDigits(end, static_cast<unsigned>(u), c, noZero);
    } else {
        int i = v.i;
        unsigned u = static_cast<unsigned>(i);
        if (s.size == Size::HH) i = static_cast<signed char>(i), u = static_cast<unsigned char>(u);
        else if (s.size == Size::H) i = static_cast<short>(i), u = static_cast<unsigned short>(u);
        if (isSigned) {
            negative = i < 0;
            u = negative ? 0 - static_cast<unsigned>(i) : static_cast<unsigned>(i);
        }
        first = writeDigits(end, u, c, noZero);
    }
    const int count = static_cast<int>(end - first);
    char sign = 0;
    if (isSigned) sign = negative ? '-' : s.plus ? '+' : s.space ? ' ' : 0;
    int zeros = s.hasPrecision && s.precision > count ? static_cast<int>(s.precision) - count : 0;
    const int length = (sign ? 1 : 0) + zeros + count;
    const int pad = s.hasWidth && s.width > length ? static_cast<int>(s.width) - length : 0;
    if (length + pad >= out.size() && !out.reserve(static_cast<long long>(length) + pad + 1)) return -1;

    char *o = out.data();
    const bool zeroPad = s.zero && !s.minus && !s.hasPrecision;
    if (zeroPad) zeros += pad;
    else if (!s.minus) o = fillBytes(o, ' ', static_cast<size_t>(pad));
    if (sign) *o++ = sign;
    o = fillBytes(o, '0', static_cast<size_t>(zeros));
    o = copyBytes(o, first, static_cast<size_t>(count));
    if (s.minus) o = fillBytes(o, ' ', static_cast<size_t>(pad));
    *o = '\0';
    return static_cast<int>(o - out.data());
}

void storeCount(const Spec &s, const void *target, int total) {
    if (!target) return;
    void *p = const_cast<void *>(target);
    switch (s.size) {
    case Size::HH: *static_cast<signed char *>(p) = static_cast<signed char>(total); break;
    case Size::H: *static_cast<short *>(p) = static_cast<short>(total); break;
    case Size::LL: *static_cast<long long *>(p) = total; break;
    case Size::None: *static_cast<int32_t *>(p) = total; break;
    }
}

// Memory sink of Q_FormatTextMaxV.
struct MemorySink {
    char *position;
    int remaining;
};

int Q_API memorySink(void *user, const char *bytes, int count) {
    MemorySink *m = static_cast<MemorySink *>(user);
    int n = count < m->remaining ? count : m->remaining;
    if (n <= 0) return 0;
    m->position = copyBytes(m->position, bytes, static_cast<size_t>(n));
    m->remaining -= n;
    return n;
}

}  // namespace

extern "C" {

int Q_API Q_FormatToSink(FormatSink sink, void *user, const char *format, va_list arguments) {
    va_list args;
    va_copy(args, arguments);
    const char *p = format ? format : "";
    unsigned total = 0;  // sums wrap as the sink's int results would
    Output out;
    for (;;) {
        const char *percent = p;
        while (*percent && *percent != '%') ++percent;
        const char *runEnd = percent;
        if (!*percent) percent = nullptr;
        const char *conversion = nullptr;
        if (percent) {
            conversion = percent + 1;
            while (*conversion && !isConversion(*conversion)) ++conversion;
        }
        total += static_cast<unsigned>(sink(user, p, static_cast<int>(runEnd - p)));
        if (!percent || !*conversion) break;  // the end, or an unfinished specification: nothing of it
        p = conversion + 1;

        Spec s = parseSpec(percent + 1, conversion);
        if (s.wellFormed && s.hasWidth && s.width < 0) {
            int w = va_arg(args, int);
            s.minus = s.minus || w < 0;
            s.width = w < 0 ? -static_cast<long long>(w) : w;
        }
        if (s.wellFormed && s.hasPrecision && s.precision < 0) {
            int w = va_arg(args, int);
            s.hasPrecision = w >= 0;
            s.precision = w < 0 ? 0 : w;
        }
        for (int i = s.wellFormed ? 0 : s.stars; i > 0; --i) (void)va_arg(args, int);
        const Arg kind = argumentOf(s);
        const Value v = takeArgument(kind, args);

        const char *piece;
        int length;
        if (!s.wellFormed) {
            piece = percent;
            length = static_cast<int>(p - percent);
        } else if (s.width > INT_MAX || s.precision > INT_MAX ||
                   (kind == Arg::Double && s.precision > INT_MAX - kRealDigits)) {
            break;
        } else if (kind == Arg::Count) {
            storeCount(s, v.ptr, static_cast<int>(total));
            continue;
        } else if (kind == Arg::None) {
            piece = "%";
            length = 1;
        } else {
            if (kind == Arg::Text) {
                length = convertText(out, s, v);
            } else if (s.width > kLibraryPad || s.precision > kLibraryPad) {
                length = convertPadded(out, s, kind, v);
            } else if (writesInteger(s)) {
                length = convertInteger(out, s, kind, v);
            } else {
                char spec[kSpecSize];
                if (s.asWritten) {
                    *copyBytes(spec, percent, static_cast<size_t>(p - percent)) = '\0';
                } else {
                    composeSpec(spec, s, true, true, true);
                }
                length = convertWhole(out, spec, kind, v);
            }
            if (length < 0) break;
            piece = out.data();
        }
        total += static_cast<unsigned>(sink(user, piece, length));
    }
    va_end(args);
    return static_cast<int>(total);
}

int Q_API Q_FormatTextMaxV(char *buffer, int size, const char *format, va_list args) {
    // The engine runs without room too: it still takes the arguments and carries out %n.
    const bool room = buffer && size >= 1;
    MemorySink m{buffer, room ? size - 1 : -1};
    Q_FormatToSink(memorySink, &m, format, args);
    if (!room) return 0;
    *m.position = '\0';
    return static_cast<int>(m.position - buffer);
}

int Q_API Q_FormatText(char *buffer, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = Q_FormatTextMaxV(buffer, INT_MAX, format, args);
    va_end(args);
    return n;
}

}  // extern "C"
