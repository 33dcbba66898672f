// The format engine with formats and arguments from the input: three control bytes (the sink's answers,
// a buffer size, the allocation that fails), the format text, a NUL, then the bytes the arguments are made
// of, taken in the order the format asks for them. The model cuts the format as the engine documents it
// and has the C library convert each single specification, whole with its width and its '*' values (the
// engine's size letters mapped to the library's, and %s without the flags the engine documents as
// changing nothing); where C leaves a flag or precision undefined for the conversion, only the padding to
// the width is known. The engine must hand the sink exactly those pieces in order, sum the sink's
// answers, store counts of the documented width through %n, fill a bounded buffer with the same text,
// stop cleanly at an allocation failure, and give the C library's text for a whole format that the
// library accepts.
#include "support/failing_heap.h"
#include "fuzz.h"
#include "harness.h"

#include "orvane/format.h"
#include "orvane/util.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <memory>
#include <utility>
#include <vector>

using harness::Buffer;

namespace {

const int kGp = 24;      // integer-class argument slots a format may use
const int kFp = 8;       // floating slots (all passed in registers)
const long long kCap = 4096;  // widths and precisions up to this are converted; INT_MAX and above stop

enum class Kind { None, Int, Int64, Double, Text, Pointer, Count };
enum class Size { None, HH, H, LL };

bool conversion(char c) { return c && std::strchr("dioxXucsfeEgGp%n", c); }
bool integer(char c) { return c && std::strchr("dioxXu", c); }
bool floating(char c) { return c && std::strchr("eEfgG", c); }

struct Spec {
    std::string text;  // from '%' through the conversion
    bool wellFormed = false;
    bool minus = false, plus = false, space = false, hash = false, zero = false, group = false;
    bool minusFlag = false;  // '-' written in the specification (minus also follows a negative '*' width)
    int widthStar = 0, precisionStar = 0;  // 1 when taken from the argument list
    bool hasWidth = false, hasPrecision = false;
    long long width = 0, precision = 0;
    Size size = Size::None;
    char conv = 0;
    int stars = 0;
    Kind kind = Kind::None;
};

long long number(const std::string &b, size_t &i) {
    long long v = 0;
    while (i < b.size() && b[i] >= '0' && b[i] <= '9') {
        if (v <= INT_MAX) v = v * 10 + (b[i] - '0');
        ++i;
    }
    return v;
}

// The body between '%' and the conversion, by the grammar the engine documents.
Spec parse(const std::string &body, char conv) {
    Spec s;
    s.text = "%" + body + conv;
    s.conv = conv;
    for (char c : body) s.stars += c == '*';
    size_t i = 0;
    for (; i < body.size() && std::strchr("-+ #0'", body[i]); ++i) {
        s.minus |= body[i] == '-', s.plus |= body[i] == '+', s.space |= body[i] == ' ';
        s.minusFlag = s.minus;
        s.hash |= body[i] == '#', s.zero |= body[i] == '0', s.group |= body[i] == '\'';
    }
    if (i < body.size() && body[i] == '*') {
        s.hasWidth = true, s.widthStar = 1, ++i;
    } else if (i < body.size() && body[i] >= '1' && body[i] <= '9') {
        s.hasWidth = true, s.width = number(body, i);
    }
    if (i < body.size() && body[i] == '.') {
        s.hasPrecision = true, ++i;
        if (i < body.size() && body[i] == '*') s.precisionStar = 1, ++i;
        else s.precision = number(body, i);
    }
    static const struct {
        const char *letters;
        Size size;
    } sizes[] = {{"hh", Size::HH}, {"h", Size::H}, {"ll", Size::LL}, {"l", Size::None},
                 {"j", Size::LL}, {"L", Size::None}, {"z", Size::None}, {"t", Size::None}, {"I64", Size::LL},
                 {"I32", Size::None}, {"I", Size::None}};
    for (const auto &z : sizes)
        if (body.compare(i, std::strlen(z.letters), z.letters) == 0) {
            s.size = z.size;
            i += std::strlen(z.letters);
            break;
        }
    s.wellFormed = i == body.size();
    if (integer(conv)) s.kind = s.wellFormed && s.size == Size::LL ? Kind::Int64 : Kind::Int;
    else if (conv == 'c') s.kind = Kind::Int;
    else if (floating(conv)) s.kind = Kind::Double;
    else if (conv == 's') s.kind = Kind::Text;
    else if (conv == 'p') s.kind = Kind::Pointer;
    else if (conv == 'n') s.kind = Kind::Count;
    return s;
}

// A single specification for the C library: the flags once each, the width and precision as written
// ('*' for the argument list's), and the size letters it reads as the engine means them. Unpadded: no
// width, '-' or '0'.
std::string librarySpec(const Spec &s, bool unpadded = false) {
    std::string o = "%";
    if (s.minusFlag && !unpadded) o += '-';
    if (s.plus) o += '+';
    if (s.space) o += ' ';
    if (s.hash) o += '#';
    if (s.zero && !unpadded) o += '0';
    if (s.group) o += '\'';
    if (!unpadded && s.widthStar) o += '*';
    else if (!unpadded && s.hasWidth) o += std::to_string(s.width);
    if (s.precisionStar) o += ".*";
    else if (s.hasPrecision) o += "." + std::to_string(s.precision);
    if (integer(s.conv) || s.conv == 'n')
        o += s.size == Size::HH ? "hh" : s.size == Size::H ? "h" : s.size == Size::LL ? "ll" : "";
    return o + s.conv;
}

template <typename... T>
std::string formatted(const std::string &spec, T... args) {
    int n = std::snprintf(nullptr, 0, spec.c_str(), args...);
    FUZZ_CHECK(n >= 0, "the C library refused " + spec);
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(&out[0], out.size(), spec.c_str(), args...);
    out.resize(static_cast<size_t>(n));
    return out;
}

// The C library's text of one specification, its '*' fields taken from `stars` as printf takes them.
template <typename T>
std::string library(const std::string &spec, const std::vector<int> &stars, T value) {
    switch (stars.size()) {
    case 0: return formatted(spec, value);
    case 1: return formatted(spec, stars[0], value);
    default: return formatted(spec, stars[0], stars[1], value);
    }
}

// The C library's text of a specification over a conversion's value (a NULL text as the empty text).
std::string convert(const std::string &spec, const std::vector<int> &stars, Kind kind, long long iv, double dv,
                    const char *tv) {
    switch (kind) {
    case Kind::Int: return library(spec, stars, static_cast<int>(iv));
    case Kind::Int64: return library(spec, stars, iv);
    case Kind::Double: return library(spec, stars, dv);
    case Kind::Text: return library(spec, stars, tv ? tv : "");
    case Kind::Pointer: return library(spec, stars, reinterpret_cast<void *>(iv));
    default: return std::string();
    }
}

// ---- The arguments, made of the input's bytes ----

struct Args {
    long long gp[kGp] = {};
    double fp[kFp] = {};
    int ngp = 0, nfp = 0;
    bool full = false;
    std::vector<int> nullTexts;  // slots of NULL texts, which the C library would print as "(null)"
    alignas(8) unsigned char counts[kGp][24];  // %n targets, with room around what is stored

    bool gpSlot(long long v) {
        if (ngp == kGp) return full = true, false;
        gp[ngp++] = v;
        return true;
    }
};

struct Piece {
    Piece(bool isConversion, std::string t) : conversion(isConversion), text(std::move(t)) {}
    bool conversion;
    std::string text;
    // A conversion that C leaves undefined: only its padding is known, to `width` around the C library's
    // text without the width (`unpadded`): spaces after it with '-', before it without '0'.
    bool open = false;
    std::string unpadded;
    size_t width = 0;
    bool minus = false, zero = false;
};

bool paddedAsItsWidth(const std::string &got, const Piece &want) {
    const size_t n = want.unpadded.size();
    if (got.size() != std::max(n, want.width)) return false;
    if (want.minus) return got.compare(0, n, want.unpadded) == 0 && got.find_first_not_of(' ', n) == std::string::npos;
    if (want.zero) return true;
    const size_t pad = got.size() - n;
    return got.compare(pad, n, want.unpadded) == 0 && (pad == 0 || got.find_first_not_of(' ') >= pad);
}

struct Count {
    int slot;  // in Args::counts, -1 for a NULL target
    Size size;
    size_t before;  // pieces handed over before it
};

struct Expect {
    std::vector<Piece> pieces;
    std::vector<Count> counts;
    bool stops = false;      // the engine stops early (unfinished specification, too large a field)
    bool wholeForm = true;   // every specification is one the C library accepts as a whole format
    std::string libraryFormat;
    bool skip = false;       // the input asks for more than the test can give
    bool undefined = false;  // a specification the C library gives no meaning to: its text is not known
};

// The texts that %s arguments point to.
typedef std::vector<std::unique_ptr<Buffer>> Texts;

class Reader {
public:
    Reader(fuzz::Input &in, Args &a, Texts &texts) : in_(in), a_(a), texts_(texts) {}
    int star() {
        const int v = static_cast<int16_t>(in_.word());
        const int s = v == -32768 ? INT_MIN : v == 32767 ? INT_MAX : v % 700;
        a_.gpSlot(static_cast<unsigned>(s));
        return s;
    }
    long long integer(bool wide) {
        long long v = 0;
        for (int i = 0; i < (wide ? 8 : 4); ++i) v |= static_cast<long long>(in_.byte()) << (8 * i);
        if (!wide) v = static_cast<int>(static_cast<unsigned>(v));
        a_.gpSlot(v);
        return v;
    }
    double real() {
        static const double specials[] = {0.0, -0.0, 1.0, -1.0, 0.5, 1e300, -1e-300, INFINITY, -INFINITY, NAN, -NAN,
                                          123.456, 1e15, 9.999999e-5, DBL_MAX, 4.9e-324};
        const unsigned b = in_.byte();
        double d = specials[b % 16];
        if (b >= 0x40) {
            uint64_t bits = b;
            for (int i = 1; i < 8; ++i) bits |= static_cast<uint64_t>(in_.byte()) << (8 * i);
            std::memcpy(&d, &bits, sizeof d);
        }
        if (a_.nfp == kFp) a_.full = true;
        else a_.fp[a_.nfp++] = d;
        return d;
    }
    // A text: NULL, or bytes from the input; with a precision it may end without a NUL right there.
    const char *text(const Spec &s) {
        const unsigned b = in_.byte();
        if (b == 0xFF) {
            a_.nullTexts.push_back(a_.ngp);
            a_.gpSlot(0);
            return nullptr;
        }
        std::string t;
        for (unsigned n = b & 0x7F; n > 0 && !in_.empty(); --n) {
            unsigned c = in_.byte();
            t += static_cast<char>(c ? c : 'z');
        }
        if (b == 0x80) t = std::string(1000, 'w');
        Buffer *buf;
        // (Not for a precision of 0: the sanitizer's own check of the C library's arguments reads one byte.)
        if ((b & 0x80) && s.hasPrecision && !s.precisionStar && s.precision >= 1 &&
            s.precision <= static_cast<long long>(t.size()))
            buf = new Buffer(t.data(), static_cast<size_t>(s.precision));  // exactly the bytes the precision reads
        else
            buf = harness::terminated(t);
        texts_.emplace_back(buf);
        a_.gpSlot(reinterpret_cast<intptr_t>(buf->get()));
        return buf->get();
    }
    long long pointer() { return integer(true); }
    int count() {
        const int slot = a_.ngp;
        const bool null = in_.byte() == 0xFF;
        a_.gpSlot(null ? 0 : reinterpret_cast<intptr_t>(a_.counts[slot < kGp ? slot : 0] + 8));
        return null ? -1 : slot;
    }

private:
    fuzz::Input &in_;
    Args &a_;
    Texts &texts_;
};

// Cuts the format as the engine documents it, takes the arguments, and works out every piece.
Expect expect(const std::string &format, fuzz::Input &in, Args &a, Texts &texts) {
    Expect e;
    Reader r(in, a, texts);
    size_t p = 0;
    for (;;) {
        size_t percent = format.find('%', p);
        e.pieces.push_back({false, format.substr(p, percent == std::string::npos ? std::string::npos : percent - p)});
        if (percent != std::string::npos) e.libraryFormat += format.substr(p, percent - p);
        else e.libraryFormat += format.substr(p);
        if (percent == std::string::npos) return e;
        size_t end = percent + 1;
        while (end < format.size() && !conversion(format[end])) ++end;
        if (end >= format.size()) {
            e.stops = true;  // unfinished: it prints nothing and takes nothing
            e.wholeForm = false;
            return e;
        }
        p = end + 1;
        Spec s = parse(format.substr(percent + 1, end - percent - 1), format[end]);
        // '*' values: the C library gets them as they are; the model reads them as C does.
        std::vector<int> stars, precisionStar;
        if (!s.wellFormed) {
            for (int i = 0; i < s.stars; ++i) r.star();
        } else {
            if (s.widthStar) {
                const int w = r.star();
                stars.push_back(w);
                s.minus |= w < 0;
                s.width = w < 0 ? -static_cast<long long>(w) : w;
            }
            if (s.precisionStar) {
                const int v = r.star();
                stars.push_back(v);
                precisionStar.push_back(v);
                s.hasPrecision = v >= 0;
                s.precision = v < 0 ? 0 : v;
            }
        }
        long long iv = 0;
        double dv = 0;
        const char *tv = nullptr;
        int slot = -1;
        switch (s.kind) {
        case Kind::Int: iv = r.integer(false); break;
        case Kind::Int64: iv = r.integer(true); break;
        case Kind::Double: dv = r.real(); break;
        case Kind::Text: tv = r.text(s); break;
        case Kind::Pointer: iv = r.pointer(); break;
        case Kind::Count: slot = r.count(); break;
        case Kind::None: break;
        }
        if (a.full) {
            e.skip = true;
            return e;
        }
        if (!s.wellFormed) {
            e.pieces.push_back({true, s.text});
            e.wholeForm = false;
            continue;
        }
        const bool huge = s.width > INT_MAX || s.precision > INT_MAX || (s.kind == Kind::Double && s.precision > INT_MAX - 400);
        if (huge) {
            e.stops = true;
            e.wholeForm = false;
            return e;
        }
        // Plain as written: no flag, width or precision (a '*' counts, even one that comes to nothing).
        const bool plain = !s.minus && !s.plus && !s.space && !s.hash && !s.zero && !s.group && !s.hasWidth &&
                           !s.hasPrecision &&
                           !s.widthStar && !s.precisionStar;
        if (s.kind == Kind::Count) {
            e.counts.push_back({slot, s.size, e.pieces.size()});
            if (!plain || slot < 0) e.wholeForm = false;
            e.libraryFormat += librarySpec(s);
            continue;
        }
        if (s.kind == Kind::None) {
            e.pieces.push_back({true, "%"});
            if (!plain || s.size != Size::None) e.wholeForm = false;
            e.libraryFormat += "%%";
            continue;
        }
        // Fields between the cap and INT_MAX: the test has no room for them.
        if ((s.width > kCap && s.width < INT_MAX) || (s.conv != 's' && s.precision > kCap && s.precision < INT_MAX)) {
            e.skip = true;
            return e;
        }
        // %s: '+', ' ', '#', '0' and '\'' change nothing, as the engine documents.
        if (s.kind == Kind::Text) {
            if (s.hash || s.zero || s.group) e.wholeForm = false;
            s.plus = s.space = s.hash = s.zero = s.group = false;
        }
        // Flags and precisions that C leaves undefined for the conversion: the engine hands them on, so
        // only the padding to the width of the C library's text of the rest is known.
        if ((s.hash && std::strchr("diucp", s.conv)) || (s.zero && std::strchr("cp", s.conv)) ||
            (s.group && std::strchr("oxXcpeE", s.conv)) || (s.hasPrecision && std::strchr("cp", s.conv))) {
            if (s.width >= INT_MAX || s.precision >= INT_MAX) {
                e.skip = true;
                return e;
            }
            Piece piece{true, std::string()};
            piece.open = true;
            piece.unpadded = convert(librarySpec(s, true), precisionStar, s.kind, iv, dv, tv);
            piece.width = static_cast<size_t>(s.width);
            piece.minus = s.minus;
            piece.zero = s.zero;
            e.undefined = true;
            e.wholeForm = false;
            e.pieces.push_back(piece);
            continue;
        }
        // A field the engine would make INT_MAX or more characters long stops it.
        if (s.width >= INT_MAX || (integer(s.conv) && s.precision >= INT_MAX)) {
            e.stops = true;
            e.wholeForm = false;
            return e;
        }
        const std::string spec = librarySpec(s);
        e.pieces.push_back({true, convert(spec, stars, s.kind, iv, dv, tv)});
        e.libraryFormat += spec;
    }
}

// ---- Calls into the engine with the slots as arguments ----

#define OV_GP(a) a.gp[0], a.gp[1], a.gp[2], a.gp[3], a.gp[4], a.gp[5], a.gp[6], a.gp[7], a.gp[8], a.gp[9], a.gp[10], \
                 a.gp[11], a.gp[12], a.gp[13], a.gp[14], a.gp[15], a.gp[16], a.gp[17], a.gp[18], a.gp[19], a.gp[20], \
                 a.gp[21], a.gp[22], a.gp[23]
#define OV_FP(a) a.fp[0], a.fp[1], a.fp[2], a.fp[3], a.fp[4], a.fp[5], a.fp[6], a.fp[7]

int toSink(FormatSink sink, void *user, const char *format, ...) {
    va_list args;
    va_start(args, format);
    const int n = Q_FormatToSink(sink, user, format, args);
    va_end(args);
    return n;
}

int toBuffer(char *buffer, int size, const char *format, ...) {
    va_list args;
    va_start(args, format);
    const int n = Q_FormatTextMaxV(buffer, size, format, args);
    va_end(args);
    return n;
}

struct Recorder {
    std::vector<std::string> pieces;
    unsigned policy = 0;
    unsigned total = 0;
};

int answer(unsigned policy, int count) {
    switch (policy % 5) {
    case 0: return count;
    case 1: return count / 2;
    case 2: return 0;
    case 3: return count + 1;
    default: return -count;
    }
}

int Q_API record(void *user, const char *bytes, int count) {
    Recorder *r = static_cast<Recorder *>(user);
    FUZZ_CHECK(count >= 0 && (count == 0 || bytes), "sink given " + std::to_string(count) + " bytes");
    r->pieces.emplace_back(bytes ? bytes : "", static_cast<size_t>(count));
    const int n = answer(r->policy, count);
    r->total += static_cast<unsigned>(n);
    return n;
}

std::string joined(const std::vector<Piece> &pieces, size_t n) {
    std::string s;
    for (size_t i = 0; i < n && i < pieces.size(); ++i) s += pieces[i].text;
    return s;
}

void resetCounts(Args &a) { std::memset(a.counts, 0xA5, sizeof a.counts); }

// The counts stored through %n: totals[i] is the running total after i pieces.
void checkCounts(const Args &a, const Expect &e, const std::vector<long long> &totals, const std::string &what) {
    for (const Count &c : e.counts) {
        if (c.slot < 0) continue;
        const unsigned char *t = a.counts[c.slot];
        const long long total = c.before < totals.size() ? totals[c.before] : totals.back();
        unsigned char want[sizeof a.counts[0]];
        std::memset(want, 0xA5, sizeof want);
        const size_t width = c.size == Size::HH ? 1 : c.size == Size::H ? 2 : c.size == Size::LL ? 8 : 4;
        const long long value = c.size == Size::LL ? static_cast<long long>(static_cast<int>(total)) : total;
        std::memcpy(want + 8, &value, width);
        FUZZ_CHECK(std::memcmp(t, want, sizeof want) == 0, what + ": %n stored " + fuzz::hex(std::string(reinterpret_cast<const char *>(t), sizeof want)));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    fuzz::Input in(data, size);
    const unsigned policy = in.byte(), sizeByte = in.byte(), failByte = in.byte();
    const std::string format = in.text();
    Args a;
    Texts texts;
    Expect e = expect(format, in, a, texts);
    if (e.skip) return 0;
    std::unique_ptr<Buffer> f(harness::terminated(format));
    const std::string what = "format " + fuzz::hex(format);
    heap::reset(-1);

    // Into a sink: the pieces in order, the sum of its answers, the counts as they ran.
    Recorder rec;
    rec.policy = policy;
    resetCounts(a);
    const int total = toSink(record, &rec, f->get(), OV_GP(a), OV_FP(a));
    FUZZ_CHECK(rec.pieces.size() == e.pieces.size(), what + ": " + std::to_string(rec.pieces.size()) + " pieces, want " +
                                                         std::to_string(e.pieces.size()));
    for (size_t i = 0; i < e.pieces.size(); ++i)
        FUZZ_CHECK(e.pieces[i].open ? paddedAsItsWidth(rec.pieces[i], e.pieces[i]) : rec.pieces[i] == e.pieces[i].text,
                   what + ": piece " + std::to_string(i) + " " + fuzz::hex(rec.pieces[i]) + "want " +
                       fuzz::hex(e.pieces[i].open ? e.pieces[i].unpadded + " padded" : e.pieces[i].text));
    if (e.undefined)  // what the engine made of them is what the rest of the checks expect
        for (size_t i = 0; i < e.pieces.size(); ++i) e.pieces[i].text = rec.pieces[i];
    FUZZ_CHECK(static_cast<unsigned>(total) == rec.total, what + ": result");
    std::vector<long long> totals(1, 0);
    for (const Piece &p : e.pieces) totals.push_back(static_cast<int>(static_cast<unsigned>(totals.back()) + answer(policy, static_cast<int>(p.text.size()))));
    checkCounts(a, e, totals, what + " into a sink");
    FUZZ_CHECK(heap::live() == 0, what + ": a block left");

    // Into a buffer of exactly `size` bytes: the first size - 1 characters.
    const std::string whole = joined(e.pieces, e.pieces.size());
    const int room = fuzz::pickSize(sizeByte, whole.size());
    if (room >= 1 && room <= 1 << 20) {
        Buffer buf(static_cast<size_t>(room));
        resetCounts(a);
        const int n = toBuffer(buf.get(), room, f->get(), OV_GP(a), OV_FP(a));
        const size_t want = std::min(whole.size(), static_cast<size_t>(room) - 1);
        FUZZ_CHECK(n == static_cast<int>(want) && std::memcmp(buf.get(), whole.data(), want) == 0 && buf.get()[want] == 0,
                   what + ": into " + std::to_string(room) + " bytes gave " + std::to_string(n));
        std::vector<long long> stored(1, 0);
        for (const Piece &p : e.pieces) stored.push_back(std::min<long long>(stored.back() + static_cast<long long>(p.text.size()), room - 1));
        checkCounts(a, e, stored, what + " into a buffer");
    }
    resetCounts(a);
    FUZZ_CHECK(toBuffer(nullptr, room, f->get(), OV_GP(a), OV_FP(a)) == 0, what + ": no buffer");
    checkCounts(a, e, std::vector<long long>(e.pieces.size() + 1, 0), what + " without a buffer");

    // An allocation that fails stops the call before the conversion that needed it.
    heap::reset(static_cast<long>(failByte % 4));
    Recorder cut;
    cut.policy = 0;
    resetCounts(a);
    const int got = toSink(record, &cut, f->get(), OV_GP(a), OV_FP(a));
    const bool failed = heap::failed();
    heap::reset(-1);
    FUZZ_CHECK(heap::live() == 0 && heap::foreign() == 0, what + ": a block left after a failure");
    if (failed) {
        const size_t k = cut.pieces.size();
        // (A conversion that stops the call anyway may meet the failure on its way.)
        FUZZ_CHECK((k < e.pieces.size() && e.pieces[k].conversion && e.pieces[k].text.size() > 255) ||
                       (k == e.pieces.size() && e.stops),
                   what + ": stopped at piece " + std::to_string(k));
        for (size_t i = 0; i < k; ++i) FUZZ_CHECK(cut.pieces[i] == e.pieces[i].text, what + ": before the failure");
        FUZZ_CHECK(static_cast<unsigned>(got) == cut.total, what + ": result after a failure");
        FUZZ_COUNT("calls stopped by a failed allocation");
    } else {
        FUZZ_CHECK(cut.pieces.size() == e.pieces.size(), what + ": pieces without a failure");
    }

    // The whole format, where the C library takes it as it stands, gives the library's text.
    if (e.wholeForm && !e.stops) {
        Args b = a;
        for (const Count &c : e.counts) b.gp[c.slot] = reinterpret_cast<intptr_t>(b.counts[c.slot] + 8);
        for (int slot : a.nullTexts) b.gp[slot] = reinterpret_cast<intptr_t>("");
        resetCounts(a);
        resetCounts(b);
        const int n = std::snprintf(nullptr, 0, e.libraryFormat.c_str(), OV_GP(b), OV_FP(b));
        FUZZ_CHECK(n >= 0 && static_cast<size_t>(n) == whole.size(), what + ": the library's whole text has " + std::to_string(n));
        std::string lib(static_cast<size_t>(n) + 1, '\0');
        resetCounts(b);
        std::snprintf(&lib[0], lib.size(), e.libraryFormat.c_str(), OV_GP(b), OV_FP(b));
        lib.resize(static_cast<size_t>(n));
        Buffer buf(whole.size() + 1);
        const int m = toBuffer(buf.get(), INT_MAX, f->get(), OV_GP(a), OV_FP(a));
        FUZZ_CHECK(m == n && std::memcmp(buf.get(), lib.data(), lib.size()) == 0, what + ": differs from the library's " + fuzz::hex(lib));
        FUZZ_CHECK(std::memcmp(a.counts, b.counts, sizeof a.counts) == 0, what + ": counts differ from the library's");
        FUZZ_COUNT("whole formats against the C library");
    }
    return 0;
}
