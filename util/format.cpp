// The format engine: cuts a format into literal runs and single specifications and hands every piece to a
// sink; also formatting into memory. Every conversion is one field, laid out by one emitter: padding, sign
// or prefix, zeros, digits or text. The engine writes the digits of integers and the text of %s itself
// (they are most conversions, and a library call costs several times the writing); the other
// conversions' texts come from the C library, converted without their width.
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
// Precisions of integers and pointers up to this go to the C library; above it the engine writes the
// zeros (mingw's integer conversions take stack for the whole field).
constexpr long long kLibraryPrecision = 255;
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
    s.wellFormed = false;
    s.minus = s.plus = s.space = s.hash = s.zero = s.group = false;
    s.hasWidth = s.hasPrecision = false;
    s.width = s.precision = 0;
    s.size = Size::None;
    int stars = 0;
    for (const char *q = p; q < end; ++q) stars += *q == '*';
    s.stars = stars;
    for (;; ++p) {
        if (*p == '-') s.minus = true;
        else if (*p == '+') s.plus = true;
        else if (*p == ' ') s.space = true;
        else if (*p == '#') s.hash = true;
        else if (*p == '0') s.zero = true;
        else if (*p == '\'') s.group = true;
        else break;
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
            s.precision = readNumber(p);
        }
    }
    if (p != end && !readSize(p, s)) return s;
    s.wellFormed = p == end && stars <= 2;
    // C gives '+' and ' ' no meaning in unsigned conversions (mingw's %u takes ' ' as a sign).
    if (isIntegerConversion(s.conversion) && s.conversion != 'd' && s.conversion != 'i') s.plus = s.space = false;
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

// A buffer of 256 bytes in the call, a heap block once something larger is needed: the output, and the
// C library's text before the engine lays it out.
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

// One field as printf lays it out: spaces up to the width, the prefix (a sign, a 0x), zeros (to the
// precision, and up to the width when the field pads with zeros), the body (digits or text); with '-'
// the spaces come after the body instead. Filled in place: the body may point into `digits`.
struct Field {
    Field() = default;
    Field(const Field &) = delete;
    Field &operator=(const Field &) = delete;
    const char *prefix = "";
    size_t prefixLength = 0;
    long long zeros = 0;
    const char *body = "";
    size_t bodyLength = 0;
    bool zeroPad = false;  // '0' pads with zeros after the prefix (numbers; not texts, characters, inf, NaN)
    char digits[24];       // an integer's digits, as the engine writes them
};

// Writes the field into the output, grown to exactly its length and a NUL when that is more than 255
// bytes. Returns the length, or -1 when it passes INT_MAX - 1 or the block cannot be had.
int emit(Output &out, const Spec &s, const Field &f) {
    const long long length = static_cast<long long>(f.prefixLength + f.bodyLength) + f.zeros;
    const long long pad = s.hasWidth && s.width > length ? s.width - length : 0;
    if (length + pad > INT_MAX - 1 || !out.reserve(length + pad + 1)) return -1;
    const bool zeroPad = f.zeroPad && !s.minus;
    char *o = out.data();
    if (!s.minus && !zeroPad) o = fillBytes(o, ' ', static_cast<size_t>(pad));
    o = copyBytes(o, f.prefix, f.prefixLength);
    o = fillBytes(o, '0', static_cast<size_t>(f.zeros + (zeroPad ? pad : 0)));
    o = copyBytes(o, f.body, f.bodyLength);
    if (s.minus) o = fillBytes(o, ' ', static_cast<size_t>(pad));
    *o = '\0';
    return static_cast<int>(o - out.data());
}

// %s: the text, cut to the precision (which may end it before any NUL); a NULL text is the empty text.
// The flags other than '-' change nothing, as in the C library's %s.
void textField(Field &f, const Spec &s, const Value &v) {
    const char *text = v.ptr ? static_cast<const char *>(v.ptr) : "";
    f.body = text;
    f.bodyLength = s.hasPrecision ? strnlen(text, static_cast<size_t>(s.precision)) : std::strlen(text);
}

// The integer conversions that the engine writes itself: all but those with '#' or '\''.
bool writesInteger(const Spec &s) { return isIntegerConversion(s.conversion) && !s.hash && !s.group; }

// An integer of writesInteger: the sign ('-', or '+' or ' ' as asked, d and i only), zeros up to the
// precision, the digits; with '0' and no precision, zeros up to the width.
void integerField(Field &f, const Spec &s, Arg kind, const Value &v) {
    const char c = s.conversion;
    const bool isSigned = c == 'd' || c == 'i';
    bool negative = false;
    char *end = f.digits + sizeof f.digits;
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
    f.prefix = negative ? "-" : s.plus ? "+" : s.space ? " " : "";  // no '+' or ' ' on unsigned ones
    f.prefixLength = *f.prefix ? 1 : 0;
    f.body = first;
    f.bodyLength = static_cast<size_t>(end - first);
    const long long count = static_cast<long long>(f.bodyLength);
    f.zeros = s.hasPrecision && s.precision > count ? s.precision - count : 0;
    f.zeroPad = s.zero && !s.hasPrecision;
}

// The specification for the C library: '%', the flags that change the text ('+', ' ', '#', '\''), the
// precision when it goes to the library, the size letters of integers as the engine reads them, and the
// conversion. Never a width, '-' or '0': they only pad, and the engine pads. (mingw's %p writes eight
// digits when nothing stands between '%' and 'p', fewer otherwise: where the width, '-' or '0' are left
// out, a width of 1, which pads nothing, keeps that.)
void composeSpec(char *out, const Spec &s, bool withPrecision) {
    char *o = out;
    *o++ = '%';
    if (s.plus) *o++ = '+';
    if (s.space) *o++ = ' ';
    if (s.hash) *o++ = '#';
    if (s.group) *o++ = '\'';
    if (s.conversion == 'p' && !withPrecision && (s.hasWidth || s.minus || s.zero || s.hasPrecision)) *o++ = '1';
    if (withPrecision) {
        char digits[12];
        char *end = digits + sizeof digits, *first = writeDigits(end, static_cast<unsigned>(s.precision), 'u', false);
        *o++ = '.';
        o = copyBytes(o, first, static_cast<size_t>(end - first));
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
    case Arg::Pointer: return libraryFormat(buffer, size, spec, const_cast<void *>(v.ptr));
    default: return -1;
    }
}

// Converts with the C library into `text`, growing it to the measured length when needed. Returns the
// length, or -1 when the conversion cannot be had.
int convertWhole(Output &text, const char *spec, Arg kind, const Value &v) {
    int n = convertValue(text.data(), static_cast<size_t>(text.size()), spec, kind, v);
    if (n < 0) return -1;
    if (n < text.size()) return n;
    if (!text.reserve(static_cast<long long>(n) + 1)) return -1;
    return convertValue(text.data(), static_cast<size_t>(text.size()), spec, kind, v) == n ? n : -1;
}

// Every other conversion (e E f g G, c, p, integers with '#' or '\''): the C library's text of composeSpec
// in `text`, with its sign and any 0x as the prefix; the zeros of an integer's or a pointer's precision
// above kLibraryPrecision are the engine's. '0' pads numbers with zeros: integers and pointers without
// a precision, finite floating values. False when the conversion cannot be had.
bool libraryField(Field &f, Output &text, const Spec &s, Arg kind, const Value &v) {
    const bool integral = isIntegerConversion(s.conversion) || s.conversion == 'p';
    const bool libraryPrecision = s.hasPrecision && (!integral || s.precision <= kLibraryPrecision);
    char spec[kSpecSize];
    composeSpec(spec, s, libraryPrecision);
    const int n = convertWhole(text, spec, kind, v);
    if (n < 0) return false;
    const char *t = text.data();
    int at = 0;
    if (s.conversion != 'c') {
        if (n > 0 && (t[0] == '-' || t[0] == '+' || t[0] == ' ')) at = 1;
        if (n >= at + 2 && t[at] == '0' && (t[at + 1] == 'x' || t[at + 1] == 'X')) at += 2;
    }
    f.prefix = t;
    f.prefixLength = static_cast<size_t>(at);
    f.body = t + at;
    f.bodyLength = static_cast<size_t>(n - at);
    // Zeros go before digits only: not before an infinity, a NaN, or a pointer written as a word.
    const char c = at < n ? t[at] : '\0';
    const bool digits = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (digits && integral && s.hasPrecision && !libraryPrecision && s.precision > n - at) f.zeros = s.precision - (n - at);
    f.zeroPad = digits && s.zero && s.conversion != 'c' && !(integral && s.hasPrecision);
    return true;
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
    Output out, text;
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
            Field f;
            if (kind == Arg::Text) textField(f, s, v);
            else if (writesInteger(s)) integerField(f, s, kind, v);
            else if (!libraryField(f, text, s, kind, v)) break;
            length = emit(out, s, f);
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
