// The scenario reader: lines to tokens, tokens to steps, and every answer's values checked against the
// kinds of the method's outputs; and the way back, steps to lines and sink calls to the transcript's
// form, both from the one table of the sink's calls.
#define ORVANE_API_NO_WINDOWS_H 1  // pure logic: the data model's records without <windows.h>
#include "scenario/scenario.h"

#include "scenario/text.h"
#include "proxies/data_kinds.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace ovscenario {

using ovmethods::Method;
using ovmethods::Param;

namespace {

// Both readings of a 32-bit word are accepted, the signed and the unsigned one, so -1 and
// 4294967295 are equally valid. Settings, inputs and call arguments later go through a cast to
// uint32_t and, where the field is signed, on to int32_t, which makes the two spellings the same
// stored value.
const int64_t kLowest = -2147483648LL;  // numbers are 32-bit, signed or not
const int64_t kHighest = 4294967295LL;
// Reader::value calls itself once per nesting level, so this bounds the stack a line such as
// "[[[[..." can use. The outermost group is depth 0, so 16 levels are read and the 17th opening
// bracket is refused. The message there spells out the 16 and has to change with this constant.
const int kMaxDepth = 16;               // of nested groups and lists

// ---- Tokens ------------------------------------------------------------------------------------------

struct Token {
    // The default matters: Reader::peek hands out a default-made Token once the tokens run out,
    // and callers recognise the end of the line by its kEnd.
    enum Type { kWord, kNumber, kText, kPunct, kEnd } type = kEnd;
    std::string text;  // kWord: the word; kText: the bytes; kNumber: as written
    // Filled by parseNumber for a kNumber and left at 0 for the other types, so the type has to be
    // checked before it is used.
    int64_t number = 0;
    char punct = 0;    // { } [ ] = ( ) *
};

// The problem of a line: the first thing wrong with it.
struct LineError {
    std::string message;
};

// A null text becomes the bare word null, which differs from the four-letter text "null" because
// that one is written in quotes. The tokenizer keeps the same distinction when it reads the line
// back.
std::string quoted(const Text &t, const Secrets *secrets) {
    return t.null ? "null" : Quoted(t.bytes.data(), t.bytes.size(), false, secrets);
}

// Keeps messages short when a line holds a very long word: 40 bytes are shown whole, while 41
// bytes become the first 40 followed by "...".
std::string quoteForMessage(const std::string &s) {
    const std::string shown = s.size() > 40 ? s.substr(0, 40) + "..." : s;
    return Quoted(shown.data(), shown.size());
}

// The ranges are spelled out instead of using isalpha, so the result does not depend on the locale
// and a byte above 0x7F is not a letter, even where char is signed.
bool isWordStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// The dot belongs to a word so that "IApiServer.41" arrives as one token for parseMethod to split.
// Names of placeholders must not hold a dot, which is why isName tests its characters without this
// function.
bool isWordChar(char c) { return isWordStart(c) || isDigit(c) || c == '.'; }
// Returns the digit's value, or -1 for any other character. Callers test for the negative value
// before they compute with it.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decimal or 0x hexadecimal, optionally negative, within the 32-bit range.
bool parseNumber(const std::string &s, int64_t &out, std::string &error) {
    size_t i = 0;
    const bool negative = !s.empty() && s[0] == '-';
    if (negative) ++i;
    // Needs just the two prefix characters to be there. A bare "0x" therefore counts as
    // hexadecimal, leaves no digits after the prefix is skipped, and is refused by the length test
    // below, as are "" and "-".
    const bool hex = s.size() > i + 1 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X');
    if (hex) i += 2;
    if (i >= s.size()) {
        error = "bad number " + quoteForMessage(s);
        return false;
    }
    // Unsigned 64 bits hold every intermediate value: v is at most 4294967296 before a step, and
    // sixteen times that plus 15 is far below the limit of the type.
    uint64_t v = 0;
    for (; i < s.size(); ++i) {
        const int d = hex ? hexDigit(s[i]) : (isDigit(s[i]) ? s[i] - '0' : -1);
        if (d < 0) {
            error = "bad number " + quoteForMessage(s);
            return false;
        }
        v = v * (hex ? 16 : 10) + static_cast<uint64_t>(d);
        // This test just stops v from growing without end on a long run of digits; the exact range
        // depends on the sign and is checked after the loop. So 4294967296 passes here and is
        // refused there.
        if (v > static_cast<uint64_t>(kHighest) + 1) {
            error = "number out of range (32 bits): " + quoteForMessage(s);
            return false;
        }
    }
    // The sign is applied after the magnitude is known, so "-0x80000000" gives -2147483648 and is
    // accepted, while "-2147483649" falls below kLowest. "-0" is simply 0.
    const int64_t signedValue = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
    if (signedValue < kLowest || signedValue > kHighest) {
        error = "number out of range (32 bits): " + quoteForMessage(s);
        return false;
    }
    // Written on success alone; on every failing path the caller's number keeps its old value and
    // `error` says why.
    out = signedValue;
    return true;
}

// A placeholder's NAME: a letter or '_', then letters, digits and '_'.
bool isName(const std::string &s) {
    // The empty name is refused here, and placeholder relies on that: it passes an empty name when
    // the closing brace is missing.
    if (s.empty() || !isWordStart(s[0])) return false;
    for (char c : s)
        if (!isWordStart(c) && !isDigit(c)) return false;
    return true;
}

// The placeholder ${NAME} that begins at line[i] ('$', then '{'): its value appended to `out`, and `i`
// moved past its '}'.
bool placeholder(const std::string &line, size_t &i, std::string &out, const Secrets *secrets, std::string &error) {
    // The search starts behind the "${". It does not stop at a quote, so for a text like "${A"
    // with a brace further along the line the name would contain the quote, which isName then
    // refuses.
    const size_t close = line.find('}', i + 2);
    const std::string name = close == std::string::npos ? std::string() : line.substr(i + 2, close - i - 2);
    if (!isName(name)) {
        error = "a placeholder is ${NAME}, NAME a letter or _ and then letters, digits or _ (\\x24{ is a ${ of "
                "the text)";
        return false;
    }
    // With no secrets given, `found` stays null and every placeholder is reported as having no
    // value. The scan runs through the whole list, so of two entries with one name the later would
    // win; ParseSecrets does not let such a pair through.
    const Secret *found = nullptr;
    for (size_t k = 0; secrets && k < secrets->size(); ++k)
        if ((*secrets)[k].name == name) found = &(*secrets)[k];
    if (!found) {
        // The message gives the placeholder's name, which stands in the scenario line anyway.
        error = "no value for ${" + name + "}";
        return false;
    }
    // The value goes in byte for byte, and `i` continues behind the brace in the line. Quotes,
    // backslashes or a "${" inside a value are therefore plain characters of the text and are not
    // read again.
    out += found->value;
    i = close + 1;
    return true;
}

// Splits one line into tokens; a '#' outside a text ends it, commas separate like blanks. Placeholders in
// texts are filled in from `secrets`.
bool tokenize(const std::string &line, std::vector<Token> &tokens, std::string &error, const Secrets *secrets) {
    // Tokens are appended as they are found and reading stops at the first problem, so after a
    // false return the vector holds the tokens before it. The caller has to discard them.
    size_t i = 0;
    const size_t n = line.size();
    while (i < n) {
        const char c = line[i];
        // Commas carry no meaning of their own: "(1,2)" and "(1 2)" give the same tokens, and two
        // commas in a row do not make an empty item. A stray CR inside a line is passed over as
        // well; lineAt removes just the one before the LF.
        if (c == ' ' || c == '\t' || c == ',' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '{' || c == '}' || c == '[' || c == ']' || c == '=' || c == '(' || c == ')' || c == '*') {
            Token t;
            t.type = Token::kPunct;
            t.punct = c;
            tokens.push_back(t);
            ++i;
        } else if (c == '"') {
            Token t;
            t.type = Token::kText;
            ++i;
            for (;;) {
                // A text must end on its own line. The test is at the top of the loop because both
                // a plain character and a filled-in placeholder can lead to the end of the line.
                if (i >= n) {
                    error = "a text is not closed (a \" is missing)";
                    return false;
                }
                // Looked for before escapes are decoded. A "\x24{" therefore stays a literal "${",
                // since decoded characters go straight into the text and are not examined again. A
                // '$' without a brace behind it is an ordinary character.
                if (line[i] == '$' && i + 1 < n && line[i + 1] == '{') {
                    if (!placeholder(line, i, t.text, secrets, error)) return false;
                    continue;
                }
                const char d = line[i++];
                if (d == '"') break;
                if (d != '\\') {
                    t.text += d;
                    continue;
                }
                // Catches a backslash that is the last character of the line, where there is no
                // escape letter to read.
                if (i >= n) {
                    error = "a text is not closed (a \" is missing)";
                    return false;
                }
                const char e = line[i++];
                switch (e) {
                case '\\': t.text += '\\'; break;
                case '"': t.text += '"'; break;
                case 'n': t.text += '\n'; break;
                case 'r': t.text += '\r'; break;
                case 't': t.text += '\t'; break;
                case 'x': {
                    // Each digit has its own bounds check, since the line may end inside the
                    // escape. Exactly two digits are taken: "\x414" is the byte 4 * 16 + 1 = 65,
                    // an 'A', followed by the character '4'.
                    const int hi = i < n ? hexDigit(line[i]) : -1;
                    const int lo = i + 1 < n ? hexDigit(line[i + 1]) : -1;
                    if (hi < 0 || lo < 0) {
                        error = "\\x takes two hexadecimal digits";
                        return false;
                    }
                    // Parse refuses a raw NUL byte in a line and ParseSecrets one in a value;
                    // refusing the escape too keeps NUL out of the texts these functions build.
                    if (hi == 0 && lo == 0) {
                        error = "a text cannot hold \\x00";
                        return false;
                    }
                    t.text += static_cast<char>(hi * 16 + lo);
                    i += 2;
                    break;
                }
                default: {
                    // The conversion to unsigned char is needed for bytes of 0x80 and up. Where
                    // char is signed, such a byte would reach %02X as a negative int and print
                    // eight digits, too many for `shown`; this way 0xE9 prints as \xE9.
                    const unsigned char u = static_cast<unsigned char>(e);
                    char shown[8];
                    if (u >= 0x20 && u < 0x7F)
                        std::snprintf(shown, sizeof shown, "\\%c", e);
                    else
                        std::snprintf(shown, sizeof shown, "\\x%02X", u);
                    error = std::string("unknown escape \"") + shown + "\" (use \\\\ \\\" \\n \\r \\t or \\xHH)";
                    return false;
                }
                }
            }
            tokens.push_back(t);
        } else if (isWordStart(c)) {
            Token t;
            t.type = Token::kWord;
            while (i < n && isWordChar(line[i])) t.text += line[i++];
            tokens.push_back(t);
        } else if (isDigit(c) || (c == '-' && i + 1 < n && isDigit(line[i + 1]))) {
            // A minus sign begins a number when a digit follows it directly. A lone '-' falls
            // through to the unexpected-character message.
            Token t;
            t.type = Token::kNumber;
            // The first character is taken separately because it may be the '-', which is not a
            // word character. The loop after it takes letters and dots too, both for "0x1F" and so
            // that "12ab" or "1.5" fails as one bad number instead of splitting into two tokens.
            t.text += line[i++];
            while (i < n && (isWordChar(line[i]))) t.text += line[i++];
            if (!parseNumber(t.text, t.number, error)) return false;
            tokens.push_back(t);
        } else {
            const unsigned char u = static_cast<unsigned char>(c);
            char shown[32];
            if (u >= 0x20 && u < 0x7F)
                std::snprintf(shown, sizeof shown, "unexpected '%c'", c);
            else
                std::snprintf(shown, sizeof shown, "unexpected byte 0x%02X", u);
            error = shown;
            return false;
        }
    }
    return true;
}

// Words and numbers are shown as written, but a text is described without its contents: by now its
// placeholders are filled in, so its bytes may include the value of a secret.
std::string tokenText(const Token &t) {
    switch (t.type) {
    case Token::kWord: return quoteForMessage(t.text);
    case Token::kNumber: return t.text;
    case Token::kText: return "a text";
    case Token::kPunct: return std::string("'") + t.punct + "'";
    default: return "the end of the line";
    }
}

// ---- Values --------------------------------------------------------------------------------------------

class Reader {
public:
    // Keeps a reference, so the vector must outlive the Reader and must not change while it is in
    // use. In return, the tokens handed out by peek and next stay valid as the position moves on;
    // parseSettings holds on to a key that way while it reads the value.
    explicit Reader(const std::vector<Token> &tokens) : tokens_(tokens) {}
    // Looking past the last token yields a static token of type kEnd, so callers can test types
    // without first asking whether anything is left.
    const Token &peek(size_t ahead = 0) const {
        static const Token end;
        return pos_ + ahead < tokens_.size() ? tokens_[pos_ + ahead] : end;
    }
    // At the end the position stays where it is and the end token is returned again, so reading
    // too far is harmless and shows up as "the end of the line" in the message.
    const Token &next() {
        const Token &t = peek();
        if (pos_ < tokens_.size()) ++pos_;
        return t;
    }
    bool atEnd() const { return pos_ >= tokens_.size(); }
    bool isPunct(char c, size_t ahead = 0) const {
        return peek(ahead).type == Token::kPunct && peek(ahead).punct == c;
    }

    // number, text, null, {values} or [values].
    bool value(Value &out, std::string &error, int depth = 0) {
        // Items are appended to `out` without clearing it, so the caller must pass a freshly made
        // Value. On a false return it may hold the items read so far.
        const Token &t = next();
        switch (t.type) {
        case Token::kNumber:
            out.kind = Value::kNumber;
            out.number = t.number;
            return true;
        case Token::kText:
            out.kind = Value::kText;
            out.text = t.text;
            return true;
        case Token::kWord:
            // null is the one word that is a value by itself. Kind names such as QuadList are
            // consumed by parseSettings before it calls this method.
            if (t.text == "null") {
                out.kind = Value::kNull;
                return true;
            }
            error = "expected a value, found " + tokenText(t);
            return false;
        case Token::kPunct:
            if (t.punct == '{' || t.punct == '[') {
                if (depth >= kMaxDepth) {
                    error = "values nested more than 16 deep";
                    return false;
                }
                // The closing bracket has to match the opening one. In "{1 ]" the ']' is not the
                // awaited '}', so it is read as the next item and reported as something that is
                // not a value.
                const char close = t.punct == '{' ? '}' : ']';
                out.kind = t.punct == '{' ? Value::kGroup : Value::kList;
                for (;;) {
                    // Tested before each item, the first included, which is what makes "{}" and
                    // "[]" valid with no items.
                    if (isPunct(close)) {
                        next();
                        return true;
                    }
                    if (atEnd()) {
                        error = std::string("a '") + t.punct + "' is not closed";
                        return false;
                    }
                    Value item;
                    if (!value(item, error, depth + 1)) return false;
                    out.items.push_back(std::move(item));
                }
            }
            // Reached by punctuation that opens nothing, such as '=' or a stray closing bracket;
            // the loop for groups and lists is left by return alone.
            error = "expected a value, found " + tokenText(t);
            return false;
        default:
            error = "expected a value, found the end of the line";
            return false;
        }
    }

private:
    const std::vector<Token> &tokens_;
    size_t pos_ = 0;
};

// ---- Checking values against kinds --------------------------------------------------------------------

std::string describeValue(const Value &v) {
    // Used in messages: a text is named without its bytes, and a group or list is given by the
    // count of its direct items, so "[{1 2} {3 4}]" is "[...] of 2".
    switch (v.kind) {
    case Value::kNumber: return "the number " + std::to_string(v.number);
    case Value::kText: return "a text";
    case Value::kNull: return "null";
    case Value::kGroup: return "{...} of " + std::to_string(v.items.size());
    default: return "[...] of " + std::to_string(v.items.size());
    }
}

bool checkText(const Value &v, std::string &error) {
    if (v.kind == Value::kText || v.kind == Value::kNull) return true;
    error = "expected a text or null, found " + describeValue(v);
    return false;
}

// Both bounds are inclusive. The kind is tested first, because `number` means nothing in a value
// of another kind.
bool checkNumber(const Value &v, int64_t lo, int64_t hi, std::string &error) {
    if (v.kind != Value::kNumber) {
        error = "expected a number, found " + describeValue(v);
        return false;
    }
    if (v.number < lo || v.number > hi) {
        error = "the number " + std::to_string(v.number) + " is not between " + std::to_string(lo) + " and " +
                std::to_string(hi);
        return false;
    }
    return true;
}

// parseNumber has already held the number to this range, so for values read from a line this
// amounts to asking whether the value is a number at all.
bool checkWord(const Value &v, std::string &error) { return checkNumber(v, kLowest, kHighest, error); }

// {n numbers}
bool checkWords(const Value &v, int n, std::string &error) {
    if (v.kind != Value::kGroup || v.items.size() != static_cast<size_t>(n)) {
        error = "expected {" + std::to_string(n) + " numbers}, found " + describeValue(v);
        return false;
    }
    for (size_t i = 0; i < v.items.size(); ++i)
        if (!checkWord(v.items[i], error)) {
            // Messages are built from the inside out: the innermost check writes the cause and
            // each caller puts its position in front, counted from 1, which gives texts like "item
            // 2: word 3: expected a number, found null".
            error = "word " + std::to_string(i + 1) + ": " + error;
            return false;
        }
    return true;
}

// Declared ahead because the checks are mutually recursive: checkCodeValue calls this for an area
// that is a list, and this can come back to checkCodeValue through checkAs. The recursion ends
// because each round goes one level deeper into the value, whose depth Reader::value has limited.
bool checkKind(Param kind, const Value &v, std::string &error);

// How many numbers write a value area of kind `area` that owns no list or text: the words of the area's
// record, or of the block it points to; for no known layout, up to the words of the whole area.
size_t areaNumbers(ovdata::Kind area) {
    using namespace ovdata;
    // An area that points to a block is measured by what the block holds, not by the pointer. A
    // record then counts its fields, whatever their sizes; anything else counts 4-byte words, so a
    // size of 8 bytes gives 2.
    const Kind held = FormOf(area) == Form::kBlock ? ElementOf(area) : area;
    return FormOf(held) == Form::kRecord ? LayoutOf(held).fieldCount : SizeOf(held) / sizeof(int32_t);
}

// The value area after a type code: the items of `v` from `first` on.
bool checkCodeValue(int64_t code, const Value &v, size_t first, std::string &error) {
    using ovdata::Form;
    const ovdata::Kind area = ovdata::AreaOf(code);
    const Form form = ovdata::FormOf(area);
    // `first` must not exceed the number of items, or this unsigned subtraction would wrap to a
    // huge count. Both callers make sure of it: they have found the code at index first - 1 before
    // they call.
    const size_t given = v.items.size() - first;
    const std::string codeText = "type code " + std::to_string(code);
    if (given == 0) return true;  // the value area left zero
    if (form == Form::kText || form == Form::kList) {
        // A text or a list is one item however long it is; a list's elements stand inside their
        // own brackets and are checked by checkKind, which also accepts null for it.
        if (given != 1) {
            error = codeText + " takes one " + (form == Form::kText ? "text" : "list") + " after the code, found " +
                    std::to_string(given) + " values";
            return false;
        }
        if (form == Form::kText ? !checkText(v.items[first], error)
                                : !checkKind(ovmethods::ParamOf(area), v.items[first], error)) {
            error = codeText + ": " + error;
            return false;
        }
        return true;
    }
    // Without a known layout there is no right count, just the room of the area, so fewer numbers
    // are accepted. With a known layout the count must match exactly.
    const bool upTo = form == Form::kNone;
    const size_t want = areaNumbers(area);
    if (upTo ? given > want : given != want) {
        // The numbers of a block may be replaced by one null. For an area that holds its value in
        // place the same null is an error, as the count or the number check refuses it.
        if (form == Form::kBlock && given == 1 && v.items[first].kind == Value::kNull) return true;
        error = codeText + " takes " + (upTo ? "up to " : "") + std::to_string(want) +
                (want == 1 ? " number" : " numbers") + " after the code, found " + std::to_string(given) +
                (given == 1 ? " value" : " values");
        return false;
    }
    for (size_t i = first; i < v.items.size(); ++i)
        if (!checkWord(v.items[i], error)) {
            error = codeText + ": " + error;
            return false;
        }
    return true;
}

// {CODE value...}
bool checkTypedVal(const Value &v, std::string &error) {
    // An empty group is refused here because the code is read from items[0] right after, and
    // checkCodeValue needs the code to exist. A group holding the code alone is valid.
    if (v.kind != Value::kGroup || v.items.empty()) {
        error = "expected {CODE value...}, found " + describeValue(v);
        return false;
    }
    if (!checkWord(v.items[0], error)) {
        error = "type code: " + error;
        return false;
    }
    return checkCodeValue(v.items[0].number, v, 1, error);
}

// {NUMBER [NAME] CODE value...}
bool checkPropVal(const Value &v, std::string &error) {
    if (v.kind != Value::kGroup || v.items.size() < 2) {
        error = "expected {NUMBER [NAME] CODE value...}, found " + describeValue(v);
        return false;
    }
    if (!checkWord(v.items[0], error)) {
        error = "property number: " + error;
        return false;
    }
    // The kind of the second item decides the form: a text or null there is the name and moves the
    // code one place on. {5 3 7} has code 3 at index 1 and its value from index 2; {0 "N" 3 7} has
    // the code at index 2 and its value from index 3.
    size_t code = 1;
    if (v.items[1].kind == Value::kText || v.items[1].kind == Value::kNull) {
        // Only a real name is tied to number 0. A null in the name's place is accepted with any
        // property number.
        if (v.items[1].kind == Value::kText && v.items[0].number != 0) {
            error = "only property number 0 has a name";
            return false;
        }
        code = 2;
    }
    // {0 "N"} has the two items asked for above, yet the second is the name, so the code can still
    // be missing. Without this test the next line would read past the end.
    if (code >= v.items.size()) {
        error = "expected {NUMBER [NAME] CODE value...}: the type code is missing";
        return false;
    }
    if (!checkWord(v.items[code], error)) {
        error = "type code: " + error;
        return false;
    }
    return checkCodeValue(v.items[code].number, v, code + 1, error);
}

// Declared ahead because checkRecord calls it for each field and it calls checkRecord for each
// kind that is a record.
bool checkAs(ovdata::Kind kind, const Value &v, std::string &error);

// The index of the field at byte `at`.
int fieldAt(const ovdata::Layout &l, int at) {
    // Stops at the last field when no offset matches, so it gives no sign of a wrong `at`. It is
    // meant for the tagAt of a field, which has to be the offset of a field in the same layout.
    int i = 0;
    while (i + 1 < l.fieldCount && l.fields[i].at != at) ++i;
    return i;
}

// A record written {field...}: "{NUMBER NUMBER TEXT NUMBER}". A field that holds its kind only for one
// value of another is [DATA], and that other is its TAG.
std::string recordShape(const ovdata::Layout &l) {
    using ovdata::Kind;
    std::string shape = "{";
    for (int i = 0; i < l.fieldCount; ++i) {
        const ovdata::Field &f = l.fields[i];
        // A field is shown as TAG when a later field names its byte offset in tagAt. Earlier
        // fields are not looked at, so a layout must place the tag before the data it selects.
        bool tag = false;
        for (int j = i + 1; j < l.fieldCount; ++j) tag = tag || l.fields[j].tagAt == f.at;
        shape += i ? " " : "";
        if (f.tagAt >= 0)
            shape += "[DATA]";
        else if (tag)
            shape += "TAG";
        else
            shape += f.kind == Kind::kText ? "TEXT" : f.kind == Kind::kStringList ? "[TEXTS]" : "NUMBER";
    }
    return shape + "}";
}

// The fields in order, each as its kind; a field that a tag selects holds a number for any other tag,
// and may be left out when it comes last.
bool checkRecord(ovdata::Kind kind, const Value &v, std::string &error) {
    const ovdata::Layout &l = ovdata::LayoutOf(kind);
    // Counts back over the tagged fields at the end of the layout, as those may be left out. With
    // three fields of which the last is tagged, two or three items are accepted; a tagged field in
    // the middle must still be written.
    size_t least = l.fieldCount;
    while (least > 0 && l.fields[least - 1].tagAt >= 0) --least;
    if (v.kind != Value::kGroup || v.items.size() < least || v.items.size() > l.fieldCount) {
        error = "expected " + recordShape(l) + ", found " + describeValue(v);
        return false;
    }
    for (size_t i = 0; i < v.items.size(); ++i) {
        const ovdata::Field &f = l.fields[i];
        // Reads the tag's value from an item that this loop has already checked, provided the
        // tag's field precedes field i. If the tag has another value than f.tag, the item is
        // checked as a plain 32-bit number instead.
        const bool holds = f.tagAt < 0 || v.items[fieldAt(l, f.tagAt)].number == f.tag;
        if (!checkAs(holds ? f.kind : ovdata::Kind::kWord, v.items[i], error)) return false;
    }
    return true;
}

// `v` as a value of `kind`: an element of a list, a field of a record.
bool checkAs(ovdata::Kind kind, const Value &v, std::string &error) {
    using ovdata::Kind;
    // The simple kinds are settled in the switch. What is left must be a list, a run of words or a
    // record, tested in that order, because checkRecord takes any kind it gets as one with a
    // layout.
    switch (kind) {
    case Kind::kWord: return checkWord(v, error);
    // The bounds join the signed and the unsigned 16-bit ranges, just as kLowest and kHighest do
    // for 32 bits: -1 and 65535 are both accepted.
    case Kind::kHalf: return checkNumber(v, -32768, 65535, error);  // signed or not
    case Kind::kByte: return checkNumber(v, 0, 255, error);
    case Kind::kText: return checkText(v, error);
    case Kind::kTypedVal: return checkTypedVal(v, error);
    case Kind::kPropVal: return checkPropVal(v, error);
    default: break;
    }
    if (ovdata::FormOf(kind) == ovdata::Form::kList) return checkKind(ovmethods::ParamOf(kind), v, error);
    if (ovdata::IsWords(kind)) return checkWords(v, ovdata::LayoutOf(kind).fieldCount, error);
    return checkRecord(kind, v, error);
}

// `v` as an output of kind `kind`.
bool checkKind(Param kind, const Value &v, std::string &error) {
    const ovdata::Kind k = ovmethods::DataKind(kind);
    // Texts are handled before the test for null, since checkText accepts null by itself. For the
    // remaining kinds null is accepted here but not in checkAs, so a whole record output may be
    // null while a record inside a list may not.
    if (k == ovdata::Kind::kText) return checkText(v, error);
    if (v.kind == Value::kNull) return true;  // a record of zero bytes, an empty list
    if (ovdata::FormOf(k) != ovdata::Form::kList) return checkAs(k, v, error);
    // Only square brackets make a list. "{1 2}" is refused for a list kind even if its items would
    // fit, because Reader::value has read it as a group.
    if (v.kind != Value::kList) {
        error = std::string("a ") + RecordName(kind) + " is written [...] or null, found " + describeValue(v);
        return false;
    }
    for (size_t i = 0; i < v.items.size(); ++i)
        if (!checkAs(ovdata::ElementOf(k), v.items[i], error)) {
            error = "item " + std::to_string(i + 1) + ": " + error;
            return false;
        }
    return true;
}

// ---- Statements ----------------------------------------------------------------------------------------

struct ResultNameEntry {
    const char *name;
    uint32_t value;
};
// Read in both directions: parseResult looks up a name, ResultName a value. The first match
// counts, so a second name for a value already listed could be read but would be written back
// under the earlier name.
const ResultNameEntry kResultNames[] = {
    {"S_OK", 0x00000000},
    {"S_FALSE", 0x00000001},
    {"E_NOTIMPL", 0x80004001},
    {"E_NOINTERFACE", 0x80004002},
    {"E_POINTER", 0x80004003},
    {"E_ABORT", 0x80004004},
    {"E_FAIL", 0x80004005},
    {"E_PENDING", 0x8000000A},
    {"E_UNEXPECTED", 0x8000FFFF},
    {"E_ACCESSDENIED", 0x80070005},
    {"E_HANDLE", 0x80070006},
    {"E_OUTOFMEMORY", 0x8007000E},
    {"E_INVALIDARG", 0x80070057},
    {"RPC_E_CALL_REJECTED", 0x80010001},
    {"RPC_E_CALL_CANCELED", 0x80010002},
    {"RPC_E_SERVER_DIED", 0x80010007},
    {"RPC_E_SERVERFAULT", 0x80010105},
    {"RPC_E_DISCONNECTED", 0x80010108},
    {"RPC_E_SERVERCALL_RETRYLATER", 0x8001010A},
    {"RPC_E_SERVERCALL_REJECTED", 0x8001010B},
    {"CLASS_E_CLASSNOTAVAILABLE", 0x80040111},
    {"REGDB_E_CLASSNOTREG", 0x80040154},
};

// "IApiServer.41" or "Q_Api1Slot41".
bool parseMethod(const std::string &word, int &iface, int &slot, std::string &error) {
    // Both spellings are reduced to an interface number and a string of digits, and share the slot
    // checks below. "Q_Api1Slot41" has its interface digit at index 5, "Slot" at 6 to 9 and the
    // slot from index 10. With an interface digit outside 1 to 3 the word goes to the other branch
    // and is reported as an unknown interface.
    std::string digits;
    if (word.compare(0, 5, "Q_Api") == 0 && word.size() > 10 && word.compare(6, 4, "Slot") == 0 &&
        word[5] >= '1' && word[5] <= '3') {
        iface = word[5] - '0';
        digits = word.substr(10);
    } else {
        // Without a dot, substr takes the whole word as the name. A misspelled interface is
        // therefore reported first, and the missing slot when the name is a known one.
        const size_t dot = word.find('.');
        const std::string name = word.substr(0, dot);
        // 0 stands for "not found", so the names are searched from index 1.
        iface = 0;
        for (int i = 1; i <= 3; ++i)
            if (name == ovmethods::kInterfaceNames[i]) iface = i;
        if (!iface) {
            error = "unknown interface " + quoteForMessage(name) +
                    " (IApiServer, IApiServer2 or IApiServer3, as in IApiServer.41 or Q_Api1Slot41)";
            return false;
        }
        if (dot == std::string::npos) {
            error = "the slot is missing: " + name + ".SLOT";
            return false;
        }
        digits = word.substr(dot + 1);
    }
    const char *const name = ovmethods::kInterfaceNames[iface];
    // Six digits at most keep the slot at 999999 or less, so the sum below cannot overflow an int.
    if (digits.empty() || digits.size() > 6) {
        error = "bad slot " + quoteForMessage(digits) + " of " + name;
        return false;
    }
    slot = 0;
    for (char c : digits) {
        // A word may hold letters, '_' and further dots, so they can turn up here:
        // "IApiServer.4.1" leaves "4.1", which is refused.
        if (!isDigit(c)) {
            error = "bad slot " + quoteForMessage(digits) + " of " + name;
            return false;
        }
        // Leading zeros do no harm: "041" runs through 0, 4 and 41.
        slot = slot * 10 + (c - '0');
    }
    // This check is what lets later code dereference the result of Find without a test: an Answer
    // filled by parseMethod names a method that exists.
    if (!ovmethods::Find(iface, slot)) {
        // The last slot of an interface sits just before the first entry of the next one, so
        // kFirstIndex needs an entry behind the last interface as well; for interface 3 index 4 is
        // read.
        const int last = ovmethods::kMethods[ovmethods::kFirstIndex[iface + 1] - 1].slot;
        error = std::string(name) + " has no slot " + std::to_string(slot) + " (its slots are 3" +
                (last > 3 ? " to " + std::to_string(last) : std::string()) + ")";
        return false;
    }
    return true;
}

// Writes the dotted spelling, which parseMethod reads back. A method given as "Q_Api1Slot41" is
// thus written in this form too.
std::string methodName(int iface, int slot) { return std::string(ovmethods::kInterfaceNames[iface]) + "." + std::to_string(slot); }

// The kinds of a method's string and record outputs, in order.
int outputKinds(const Method &m, Param *kinds) {
    // The position in `kinds` is the N - 1 of an outN setting. Status and value parameters are not
    // counted, since they have settings of their own. `kinds` needs room for kMaxOutputs entries,
    // and the count stops there.
    int n = 0;
    for (int i = 0; i < m.count(); ++i)
        if ((m.param(i) == ovmethods::kString || ovmethods::IsRecord(m.param(i))) && n < kMaxOutputs)
            kinds[n++] = m.param(i);
    return n;
}

bool hasParam(const Method &m, Param p) {
    for (int i = 0; i < m.count(); ++i)
        if (m.param(i) == p) return true;
    return false;
}

std::string outputKindsText(const Param *kinds, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? ", " : "") + std::string(kinds[i] == ovmethods::kString ? "string" : RecordName(kinds[i]));
    return s;
}

// A result code: a number or a known name.
bool parseResult(const Token &v, const char *what, uint32_t &result, std::string &error) {
    if (v.type == Token::kNumber) {
        // Signed and unsigned spellings meet in this cast: -2147467259 and 0x80004005 give the
        // same code.
        result = static_cast<uint32_t>(v.number);
        return true;
    }
    if (v.type == Token::kWord) {
        // The comparison is exact, so "s_ok" is not found and gets the message about an unknown
        // code.
        for (const ResultNameEntry &e : kResultNames)
            if (v.text == e.name) {
                result = e.value;
                return true;
            }
        error = "unknown result code " + quoteForMessage(v.text) +
                " (a number such as 0x80004005, or a name such as S_OK, E_FAIL, RPC_E_SERVERCALL_RETRYLATER)";
        return false;
    }
    error = std::string(what) + ": expected a result code, found " + tokenText(v);
    return false;
}

// The settings of an answer line or an expect line, to the end of the line, for the method a.iface, a.slot.
bool parseSettings(Reader &r, Answer &a, std::string &error) {
    // Dereferenced without a test, so a.iface and a.slot must already name a method of the table
    // when this is called.
    const Method &m = *ovmethods::Find(a.iface, a.slot);
    const std::string name = methodName(a.iface, a.slot);
    Param kinds[kMaxOutputs];
    const int outputs = outputKinds(m, kinds);

    while (!r.atEnd()) {
        const Token &key = r.next();
        // Every setting is a word with '=' behind it. A key whose '=' is missing is reported here,
        // before it is compared with the known names.
        if (key.type != Token::kWord || !r.isPunct('=')) {
            error = "expected a setting (hr=, status=, value=, out1= ...), found " + tokenText(key);
            return false;
        }
        r.next();  // '='
        const std::string &k = key.text;
        // Sets the message and hands the flag back, so it can stand as a condition. It must run
        // before the setting is stored, as it tells a repeat by what an earlier setting has left
        // in the Answer.
        auto twice = [&](bool given) {
            if (given) error = quoteForMessage(k) + " is given twice";
            return given;
        };
        if (k == "hr") {
            if (twice(a.setResult) || !parseResult(r.next(), "hr", a.result, error)) return false;
            a.setResult = true;
        } else if (k == "status" || k == "value") {
            // One branch serves both settings through references and conditionals, so whatever
            // changes here applies to status and value alike, except for the parameters they need:
            // value is accepted for a kValue or a kInResult parameter.
            const bool isStatus = k == "status";
            Answer::Write &write = isStatus ? a.status : a.value;
            if (twice(write != Answer::kUnset)) return false;
            if (isStatus ? !hasParam(m, ovmethods::kStatus)
                         : !hasParam(m, ovmethods::kValue) && !hasParam(m, ovmethods::kInResult)) {
                error = name + " has no " + k;
                return false;
            }
            const Token &v = r.next();
            // "leave" is recorded as a state of its own: kLeave differs from kUnset, which means
            // that the line does not mention the field at all, and it counts as given when the
            // setting is repeated.
            if (v.type == Token::kWord && v.text == "leave") {
                write = Answer::kLeave;
            } else if (v.type == Token::kNumber) {
                // The number is converted through uint32_t to int32_t, so 4294967295 and -1 both
                // store -1.
                write = Answer::kSet;
                (isStatus ? a.statusNumber : a.valueNumber) = static_cast<int32_t>(static_cast<uint32_t>(v.number));
            } else {
                error = k + ": expected a number or leave, found " + tokenText(v);
                return false;
            }
        } else if (k.compare(0, 3, "out") == 0 &&
                   (k.size() == 3 || (k.size() == 4 && k[3] >= '1' && k[3] <= '0' + kMaxOutputs))) {
            // "out" is short for "out1", and both give index 0. "out0" and "outx" fail the
            // condition above and end up as unknown settings.
            const int index = k.size() == 3 ? 0 : k[3] - '1';
            if (index >= outputs) {
                error = name + (outputs == 0 ? " has no string or record output"
                                             : " has " + std::to_string(outputs) +
                                                   (outputs == 1 ? " output (" : " outputs (") +
                                                   outputKindsText(kinds, outputs) + "), not " +
                                                   std::to_string(index + 1));
                return false;
            }
            Answer::Output &out = a.outputs[index];
            // Also catches "out" together with "out1", since both lead to the same entry.
            if (out.set) {
                error = "output " + std::to_string(index + 1) + " is given twice";
                return false;
            }
            const Param kind = kinds[index];
            const char *kindName = kind == ovmethods::kString ? "string" : RecordName(kind);
            // An optional kind name before a record: QuadList[...], WordPair{...}.
            if (r.peek().type == Token::kWord && (r.isPunct('{', 1) || r.isPunct('[', 1))) {
                // The word is taken as a kind name because a bracket follows it. In "out1=null"
                // none does, so the word stays unread and Reader::value takes it as the null
                // value.
                const Token &given = r.next();
                if (given.text != kindName) {
                    error = "output " + std::to_string(index + 1) + " of " + name + " is a " + kindName +
                            ", not a " + given.text;
                    return false;
                }
            }
            // Reading comes first and checks the form alone; checkKind then compares the result
            // with the method's parameter. The output is marked as set after both have succeeded.
            if (!r.value(out.value, error) || !checkKind(kind, out.value, error)) {
                error = "output " + std::to_string(index + 1) + " (" + kindName + "): " + error;
                return false;
            }
            out.set = true;
        } else {
            error = "unknown setting " + quoteForMessage(k) + " (hr, status, value, out or out1 to out4)";
            return false;
        }
    }
    return true;
}

// The settings may be missing altogether: parseSettings then has nothing to read and succeeds, and
// GivesAnswer tells such an answer from one that sets something.
bool parseAnswer(Reader &r, Answer &a, std::string &error) {
    const Token &method = r.next();
    if (method.type != Token::kWord) {
        error = "answer: expected a method (IApiServer.41 or Q_Api1Slot41), found " + tokenText(method);
        return false;
    }
    return parseMethod(method.text, a.iface, a.slot, error) && parseSettings(r, a, error);
}

std::string describeInput(const Input &in) {
    switch (in.kind) {
    case Input::kNumber: return "the number " + std::to_string(in.number);
    case Input::kText: return "a text";
    case Input::kNull: return "null";
    case Input::kAddress: return "addr";
    default: return "*";
    }
}

// One input as an expect line writes it: a number, a text, null, addr or *.
bool parseInput(Reader &r, Input &in, std::string &error) {
    // Fills the one member that goes with the kind. For null, addr and * the kind says everything,
    // and number and text keep their defaults.
    const Token &t = r.next();
    if (t.type == Token::kNumber) {
        in.kind = Input::kNumber;
        in.number = static_cast<int32_t>(static_cast<uint32_t>(t.number));
    } else if (t.type == Token::kText) {
        in.kind = Input::kText;
        in.text = t.text;
    } else if (t.type == Token::kWord && (t.text == "null" || t.text == "addr")) {
        in.kind = t.text == "null" ? Input::kNull : Input::kAddress;
    } else if (t.type == Token::kPunct && t.punct == '*') {
        in.kind = Input::kAny;
    } else {
        error = "expected an input (a number, a text, null, addr or *), found " + tokenText(t);
        return false;
    }
    return true;
}

// The inputs of `m` as an expect line gives them: one per input, each of the input's kind or *.
bool checkInputs(const Method &m, const std::vector<Input> &inputs, std::string &error) {
    const std::string name = methodName(m.iface, m.slot);
    // Counts the method's inputs, also those beyond the ones given, so that the final message can
    // state the right number. If a method has three inputs and two are written, both are checked
    // and then "takes 3 inputs, found 2" is reported.
    size_t n = 0;
    for (int i = 0; i < m.count(); ++i) {
        const Param k = m.param(i);
        if (!ovmethods::IsInput(k)) continue;
        if (n < inputs.size()) {
            const Input::Kind given = inputs[n].kind;
            // '*' fits every input. Otherwise a kIn takes a number, a kInText a text or null, and
            // every other input kind addr or null.
            const bool fits = given == Input::kAny ||
                              (k == ovmethods::kIn ? given == Input::kNumber
                               : k == ovmethods::kInText ? given == Input::kText || given == Input::kNull
                                                         : given == Input::kAddress || given == Input::kNull);
            if (!fits) {
                error = "input " + std::to_string(n + 1) + " of " + name + " is " +
                        (k == ovmethods::kIn ? "a number" : k == ovmethods::kInText ? "a text or null" : "an address (addr or null)") +
                        ", found " + describeInput(inputs[n]);
                return false;
            }
        }
        ++n;
    }
    if (n != inputs.size()) {
        error = name + " takes " + std::to_string(n) + (n == 1 ? " input" : " inputs") + ", found " +
                std::to_string(inputs.size());
        return false;
    }
    return true;
}

// expect [unordered] CALL[(INPUTS)] [settings]; expect [unordered] report TEXT [settings]; expect nothing.
bool parseExpect(Reader &r, Expectation &e, std::string &error) {
    const char *const usage = " (expect [unordered] METHOD[(INPUTS)] [hr= status= value= out1= ...], expect report TEXT or "
                              "expect nothing)";
    // A pointer, not a reference, because it moves on to the next token when "unordered" comes
    // first. It points into the token vector or to the static end token, and both outlive this
    // call.
    const Token *t = &r.next();
    if (t->type == Token::kWord && t->text == "nothing") {
        e.kind = Expectation::kNothing;
        // Nothing may follow, neither settings nor inputs; a comment may, as the tokenizer has
        // dropped it.
        if (!r.atEnd()) {
            error = "expect nothing: unexpected " + tokenText(r.peek()) + " after it";
            return false;
        }
        return true;
    }
    if (t->type == Token::kWord && t->text == "unordered") {
        e.unordered = true;
        t = &r.next();
    }
    Answer &a = e.answer;
    if (t->type == Token::kWord && t->text == "report") {
        // "report" is a short form for slot 24 of interface 1 with its one input. The expectation
        // is stored as "expect Q_Api1Slot24(TEXT)" would be, so ExpectationText writes it by its
        // method name and not as report. checkInputs below still compares the input with the
        // method's parameters.
        a.iface = 1;
        a.slot = 24;
        e.hasInputs = true;
        e.inputs.resize(1);
        if (!parseInput(r, e.inputs[0], error)) {
            error = "expect report: " + error;
            return false;
        }
    } else if (t->type == Token::kWord && t->text == "nothing") {
        // Without this branch "expect unordered nothing" would go to parseMethod and be reported
        // as an unknown interface.
        error = "expect nothing cannot be unordered";
        return false;
    } else if (t->type == Token::kWord) {
        if (!parseMethod(t->text, a.iface, a.slot, error)) return false;
        if (r.isPunct('(')) {
            r.next();
            // Set by the parenthesis itself, not by the inputs. "METHOD()" thus states that there
            // are no inputs and is refused for a method that has some, whereas plain "METHOD" says
            // nothing about them and skips the check.
            e.hasInputs = true;
            while (!r.isPunct(')')) {
                if (r.atEnd()) {
                    error = "a '(' is not closed";
                    return false;
                }
                // Tested before a further input is added, so the vector does not grow beyond
                // kMaxInputs.
                if (e.inputs.size() >= static_cast<size_t>(kMaxInputs)) {
                    error = "more than " + std::to_string(kMaxInputs) + " inputs";
                    return false;
                }
                e.inputs.emplace_back();
                if (!parseInput(r, e.inputs.back(), error)) return false;
            }
            r.next();
        }
    } else {
        error = "expect: expected a method, report or nothing, found " + tokenText(*t) + usage;
        return false;
    }
    const Method &m = *ovmethods::Find(a.iface, a.slot);
    // Inputs are checked before the settings are read, so that the first problem reported is the
    // leftmost one of the line.
    return (!e.hasInputs || checkInputs(m, e.inputs, error)) && parseSettings(r, a, error);
}

// returns RESULT [BYTES]
bool parseReturns(Reader &r, Expectation &e, std::string &error) {
    e.kind = Expectation::kReturns;
    if (!parseResult(r.next(), "returns", e.result, error)) return false;
    if (r.atEnd()) return true;
    // The kind name is optional, as for an outN setting, and is skipped only when a list follows
    // it; "returns S_OK null" goes straight on to the value.
    if (r.peek().type == Token::kWord && r.peek().text == "ByteList" && r.isPunct('[', 1)) r.next();
    if (!r.value(e.bytes, error) || !checkKind(ovmethods::kByteList, e.bytes, error)) {
        error = "returns: the bytes (ByteList): " + error;
        return false;
    }
    // Tells a line that gives bytes from one that does not mention them. An empty list or null
    // also counts as given. Whether the call can hand back bytes at all is decided later by
    // Scopes::add, which knows the call above.
    e.hasBytes = true;
    if (!r.atEnd()) {
        error = "returns: unexpected " + tokenText(r.peek()) + " after the bytes (usage: returns RESULT [BYTES])";
        return false;
    }
    return true;
}

// In the order the message for an unknown keyword lists them.
constexpr SinkCallForm kSinkCalls[] = {
    {Call::kInitialize, "initialize", "Initialize", 3, {{SinkArg::kNumber, "CODE"}}},
    {Call::kCommand, "command", "Command", 5, {{SinkArg::kNumber, "NUMBER"}}},
    {Call::kMessage, "message", "Message", 6, {{SinkArg::kNumber, "A"}, {SinkArg::kNumber, "B"}, {SinkArg::kNumber, "C"}}},
    {Call::kDialogEvent, "dialog", "DialogEvent", 7,
     {{SinkArg::kNumber, "A"}, {SinkArg::kNumber, "B"}, {SinkArg::kNumber, "C"}}},
    {Call::kNotify, "notify", "Notify", 8,
     {{SinkArg::kNumber, "NUMBER"}, {SinkArg::kNumber, "VALUE"}, {SinkArg::kText, "TEXT"}, {SinkArg::kNumber, "EXTRA"}}},
    {Call::kGetResource, "resource", "GetResource", 9, {{SinkArg::kNumber, "TYPE"}, {SinkArg::kName, "NAME"}}},
    {Call::kQuit, "quit", "Quit", 4, {}},
    {Call::kRelease, "release", "Release", 2, {}},
};

// parseCall and argumentTexts index SinkCall::args with a running count and no bounds check. This
// is evaluated at compile time, so a new row in the table with too many numbers stops the build
// instead of writing past the array.
constexpr bool numbersFit() {
    for (const SinkCallForm &f : kSinkCalls) {
        size_t numbers = 0;
        for (int i = 0; i < f.count(); ++i) numbers += f.args[i].kind == SinkArg::kNumber;
        if (numbers > sizeof(SinkCall::args) / sizeof(SinkCall::args[0])) return false;
    }
    return true;
}
static_assert(numbersFit(), "SinkCall::args holds the numbers of every sink call");

// "notify NUMBER VALUE TEXT EXTRA", "resource TYPE [NAME]".
std::string usage(const SinkCallForm &form) {
    // A kName argument is shown in brackets because it is the one kind that parseCall lets a line
    // leave out.
    std::string out = form.keyword;
    for (int i = 0; i < form.count(); ++i) {
        const SinkArg &a = form.args[i];
        out += a.kind == SinkArg::kName ? std::string(" [") + a.name + "]" : std::string(" ") + a.name;
    }
    return out;
}

// "answer, initialize, command, ..., release, expect, returns".
std::string keywords() {
    // The names of the sink calls come from the table, so a new row appears in the message by
    // itself; the other three keywords are written out here and compared by hand in parseLine.
    std::string out = "answer";
    for (const SinkCallForm &f : kSinkCalls) out += std::string(", ") + f.keyword;
    return out + ", expect, returns";
}

bool parseCall(Reader &r, const SinkCallForm &form, SinkCall &c, std::string &error) {
    c.call = form.call;
    // Returns false so that a caller can report and leave in one statement. It puts the keyword in
    // front and the usage behind, which keeps the messages of all sink calls alike.
    auto fail = [&](const std::string &what) {
        error = std::string(form.keyword) + ": " + what + " (usage: " + usage(form) + ")";
        return false;
    };
    auto number = [&](int32_t &out) {
        const Token &t = r.next();
        if (t.type != Token::kNumber) return fail("expected a number, found " + tokenText(t));
        out = static_cast<int32_t>(static_cast<uint32_t>(t.number));
        return true;
    };
    // For null it succeeds without touching `out`, so the Text has to come in marked as null, as
    // in a freshly made SinkCall.
    auto text = [&](Text &out) {
        const Token &t = r.next();
        if (t.type == Token::kText) {
            out.null = false;
            out.bytes = t.text;
            return true;
        }
        if (t.type == Token::kWord && t.text == "null") return true;
        return fail("expected a text in double quotes or null, found " + tokenText(t));
    };
    // Counts the numbers alone, not the position in the form. "notify 1 2 "x" 3" puts 1, 2 and 3
    // into args[0] to args[2] and the text into c.text. There is one member each for a text and a
    // name, so a form can have one of each.
    int numbers = 0;
    for (int i = 0; i < form.count(); ++i) {
        switch (form.args[i].kind) {
        case SinkArg::kNumber:
            if (!number(c.args[numbers++])) return false;
            break;
        case SinkArg::kText:
            if (!text(c.text)) return false;
            break;
        case SinkArg::kName:
            // A missing name is accepted and stays null. This works because the name is the last
            // argument of its form; an argument behind it could not be told from the name.
            if (r.atEnd()) break;
            if (r.peek().type == Token::kNumber) {
                const Token &t = r.next();
                // An integer name has to fit 16 bits and not be 0. The number is checked before
                // the narrowing cast, so 65536 is reported and not cut short.
                if (t.number < 1 || t.number > 65535)
                    return fail("an integer name is between 1 and 65535, found " + t.text);
                c.nameIsNumber = true;
                c.nameNumber = static_cast<int32_t>(t.number);
            } else if (!text(c.name)) {
                return false;
            }
            break;
        }
    }
    if (!r.atEnd()) return fail("unexpected " + tokenText(r.peek()) + " after the call");
    return true;
}

// What a line is.
enum class LineKind { kEmpty, kStep, kExpectation };

// One line: a step into `step`, or an expect or returns line into `expectation`.
bool parseLine(const std::string &line, const Secrets *secrets, LineKind &kind, Step &step, Expectation &expectation,
               std::string &error) {
    std::vector<Token> tokens;
    // Set before anything can fail or return, so a blank line or one with just a comment comes
    // back as true with kEmpty. After a false return `kind` says nothing useful.
    kind = LineKind::kEmpty;
    if (!tokenize(line, tokens, error, secrets)) return false;
    if (tokens.empty()) return true;
    Reader r(tokens);
    const Token &keyword = r.next();
    if (keyword.type != Token::kWord) {
        error = "a line begins with a keyword, found " + tokenText(keyword);
        return false;
    }
    kind = LineKind::kStep;
    if (keyword.text == "answer") {
        step.isAnswer = true;
        return parseAnswer(r, step.answer, error);
    }
    // Each sink call is recognised through its row and read by the same function, so a new call
    // needs no branch here.
    for (const SinkCallForm &f : kSinkCalls)
        if (keyword.text == f.keyword) return parseCall(r, f, step.call, error);
    kind = LineKind::kExpectation;
    if (keyword.text == "expect") return parseExpect(r, expectation, error);
    if (keyword.text == "returns") return parseReturns(r, expectation, error);
    error = "unknown keyword " + quoteForMessage(keyword.text) + " (" + keywords() + ")";
    return false;
}

// ---- Writing -------------------------------------------------------------------------------------------

void appendValue(std::string &out, const Value &v, const Secrets *secrets) {
    // Writes the form that Reader::value reads: items are parted by a blank and each bracket
    // matches its kind, so a group stays a group when the line is read again.
    switch (v.kind) {
    case Value::kNumber: out += std::to_string(v.number); break;
    case Value::kText: out += Quoted(v.text.data(), v.text.size(), false, secrets); break;
    case Value::kNull: out += "null"; break;
    case Value::kGroup:
    case Value::kList:
        out += v.kind == Value::kGroup ? '{' : '[';
        for (size_t i = 0; i < v.items.size(); ++i) {
            if (i) out += ' ';
            appendValue(out, v.items[i], secrets);
        }
        out += v.kind == Value::kGroup ? '}' : ']';
        break;
    }
}

// The texts of a call's arguments in order; a missing resource name is written `noName`, or left out
// when that is null.
std::vector<std::string> argumentTexts(const SinkCall &c, const char *noName, const Secrets *secrets) {
    const SinkCallForm &form = FormOf(c.call);
    std::vector<std::string> texts;
    // Advances for number arguments alone, the same way parseCall counts when it fills `args`; the
    // two have to stay in step or values would appear under the wrong argument.
    int numbers = 0;
    for (int i = 0; i < form.count(); ++i) {
        switch (form.args[i].kind) {
        case SinkArg::kNumber: texts.push_back(std::to_string(c.args[numbers++])); break;
        case SinkArg::kText: texts.push_back(quoted(c.text, secrets)); break;
        case SinkArg::kName:
            // An integer name takes precedence over the text in c.name, which parseCall leaves
            // null in that case.
            if (c.nameIsNumber)
                texts.push_back(std::to_string(c.nameNumber));
            else if (!c.name.null || noName)
                texts.push_back(c.name.null ? noName : quoted(c.name, secrets));
            break;
        }
    }
    return texts;
}

std::string resultText(uint32_t result) {
    // Codes without a name are written in hexadecimal, a form that parseResult reads as a number.
    const char *name = ResultName(result);
    return name ? std::string(name) : Hex(result);
}

// " hr=... status=... value=... out1=...": the fields an answer gives, as answer and expect lines write them.
std::string answerFields(const Answer &a, const Secrets *secrets) {
    // The order is fixed: hr, status, value, then the outputs, whatever order the line had. Each
    // part brings its own leading blank, so an answer that sets nothing gives an empty string and
    // no trailing blank.
    std::string out;
    if (a.setResult) out += " hr=" + resultText(a.result);
    if (a.status != Answer::kUnset)
        out += " status=" + (a.status == Answer::kLeave ? std::string("leave") : std::to_string(a.statusNumber));
    if (a.value != Answer::kUnset)
        out += " value=" + (a.value == Answer::kLeave ? std::string("leave") : std::to_string(a.valueNumber));
    Param kinds[kMaxOutputs];
    // Needs an Answer that names a known method, as parseMethod leaves it; the result of Find is
    // not tested.
    const int n = outputKinds(*ovmethods::Find(a.iface, a.slot), kinds);
    for (int i = 0; i < n; ++i)
        if (a.outputs[i].set) out += " out" + std::to_string(i + 1) + "=" + ValueText(kinds[i], a.outputs[i].value, secrets);
    return out;
}

// The counterpart of parseInput: each kind is written as the token that it was read from, and a
// number in its signed form, so an input given as 4294967295 appears as -1.
std::string inputText(const Input &in, const Secrets *secrets) {
    switch (in.kind) {
    case Input::kNumber: return std::to_string(in.number);
    case Input::kText: return Quoted(in.text.data(), in.text.size(), false, secrets);
    case Input::kNull: return "null";
    case Input::kAddress: return "addr";
    default: return "*";
    }
}

std::string callText(const Expectation &e, const Secrets *secrets) {
    std::string out = methodName(e.answer.iface, e.answer.slot);
    // Without parentheses in the line there are none in the result, which keeps "METHOD", with its
    // inputs not stated, apart from "METHOD()", with none expected.
    if (!e.hasInputs) return out;
    out += "(";
    for (size_t i = 0; i < e.inputs.size(); ++i) out += (i ? "," : "") + inputText(e.inputs[i], secrets);
    return out + ")";
}

// The line from `start` of `text`, without its LF or CR LF; `start` moves to the next line.
std::string lineAt(const std::string &text, size_t &start) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // For a last line without LF this moves `start` one past the size of the text, and the
    // callers' loops end because they test for start < size. A text that ends in an LF yields no
    // extra empty line for the same reason.
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Where the expect lines of a scope go as Parse reads the lines: those before the first sink call to the
// registration, those right below a sink call to it.
class Scopes {
public:
    // The step or expectation on line `number`, which has no problem of its own; false with `error` when
    // it breaks a rule of the scopes.
    bool add(Scenario &read, Step &step, bool isStep, Expectation &e, std::string &error) {
        if (isStep) {
            if (!step.isAnswer) {
                // Taken before the step is appended, so the size is the index the step is about to
                // get. Opening a scope also clears the line numbers noted for the previous one.
                sinkCall_ = static_cast<int>(read.steps.size());
                returnsAt_ = nothingAt_ = callAt_ = 0;
            } else if (sinkCall_ >= 0) {
                // Answer lines before the first sink call do not come here, so the registration's
                // scope stays open across them. After a sink call, one answer line closes the
                // scope until the next sink call.
                sinkCall_ = kClosed;
            }
            read.steps.push_back(std::move(step));
            return true;
        }
        const bool returns = e.kind == Expectation::kReturns;
        // The registration has no call that could return something, so a returns line is refused
        // there although expect lines are allowed.
        if (sinkCall_ == kClosed || (returns && sinkCall_ < 0)) {
            error = returns ? "a returns line belongs to the sink call above it"
                            : "an expect line belongs to the sink call above it";
            return false;
        }
        std::vector<Expectation> &list = sinkCall_ < 0 ? read.registration : read.steps[static_cast<size_t>(sinkCall_)].expectations;
        if (returns) {
            const Step &call = read.steps[static_cast<size_t>(sinkCall_)];
            // Line numbers begin at 1, so 0 serves as "none yet" for all three noted lines.
            if (returnsAt_) {
                error = "the sink call on line " + std::to_string(call.line) + " has a returns line already, on line " +
                        std::to_string(returnsAt_);
                return false;
            }
            if (e.hasBytes && call.call.call != Call::kGetResource) {
                error = "returns: only a resource call hands back bytes";
                return false;
            }
            returnsAt_ = e.line;
        } else {
            const int other = nothingAt_ ? nothingAt_ : e.kind == Expectation::kNothing ? callAt_ : 0;
            if (other) {
                error = "expect nothing cannot share its scope with other expect lines (line " + std::to_string(other) + ")";
                return false;
            }
            if (e.kind == Expectation::kNothing)
                nothingAt_ = e.line;
            else if (!callAt_)
                callAt_ = e.line;
        }
        list.push_back(std::move(e));
        return true;
    }

private:
    static const int kClosed = -2;  // an answer line came after the sink call: no expect line may follow
    int sinkCall_ = -1;             // the index of the step whose scope is open; -1 the registration
    int returnsAt_ = 0;             // its returns line
    int nothingAt_ = 0;             // its expect nothing line
    int callAt_ = 0;                // its first other expect line
};

}  // namespace

// False for an answer line that names its method and no more. A status or value of "leave" counts
// as given, because it is not kUnset.
bool GivesAnswer(const Answer &a) {
    bool outputs = false;
    for (const Answer::Output &o : a.outputs) outputs = outputs || o.set;
    return a.setResult || a.status != Answer::kUnset || a.value != Answer::kUnset || outputs;
}

// Returns a reference, so a call without a row cannot be signalled and gets the first row. A new
// Call needs its own row, or it would be written as initialize.
const SinkCallForm &FormOf(Call call) {
    for (const SinkCallForm &f : kSinkCalls)
        if (f.call == call) return f;
    return kSinkCalls[0];
}

// Null when no sink call has this slot; unlike FormOf, it can be asked about any number.
const SinkCallForm *FormOfSlot(int slot) {
    for (const SinkCallForm &f : kSinkCalls)
        if (f.slot == slot) return &f;
    return nullptr;
}

// Reads everything into a local Scenario and goes on after a bad line, so one pass reports the
// first problem of each line. The caller's scenario is replaced when the whole text is in order
// and is left untouched otherwise.
std::vector<Problem> Parse(const std::string &text, Scenario &scenario, const Secrets *secrets) {
    std::vector<Problem> problems;
    Scenario read;
    Scopes scopes;
    int releasedAt = 0;
    size_t start = 0;
    for (int number = 1; start < text.size(); ++number) {
        const std::string line = lineAt(text, start);
        if (line.find('\0') != std::string::npos) {
            problems.push_back({number, "a line holds a NUL byte"});
            continue;
        }
        Step step;
        step.line = number;
        Expectation expectation;
        expectation.line = number;
        LineKind kind;
        std::string error;
        if (!parseLine(line, secrets, kind, step, expectation, error)) {
            problems.push_back({number, error});
            // A bad line does not reach the scopes, so expect lines below a bad sink call are
            // judged by the scope before it. That can affect later messages but not a result, as
            // `read` is dropped once there is a problem.
            continue;
        }
        // Blank and comment lines change no state, so they may stand between a sink call and its
        // expect lines without closing the scope.
        if (kind == LineKind::kEmpty) continue;
        const bool isStep = kind == LineKind::kStep;
        // Covers expect and returns lines as well, so the release call itself cannot have any. The
        // number is set further down, after this test, which lets the release line itself pass.
        if (releasedAt) {
            const std::string what = !isStep ? (expectation.kind == Expectation::kReturns ? "returns" : "expect")
                                     : step.isAnswer ? "answer" : FormOf(step.call.call).keyword;
            problems.push_back({number, "\"" + what + "\" after the release on line " + std::to_string(releasedAt) +
                                            ": the session has ended there"});
            continue;
        }
        if (isStep && !step.isAnswer && step.call.call == Call::kRelease) releasedAt = number;
        if (!scopes.add(read, step, isStep, expectation, error)) problems.push_back({number, error});
    }
    if (problems.empty()) scenario = std::move(read);
    return problems;
}

std::vector<Problem> ParseSecrets(const std::string &text, Secrets &secrets) {
    std::vector<Problem> problems;
    Secrets read;
    std::vector<int> lines;  // of each secret read
    size_t start = 0;
    for (int number = 1; start < text.size(); ++number) {
        const std::string line = lineAt(text, start);
        // A '#' begins a comment in the first column alone; anywhere later it is part of the line,
        // so a value may contain it. Blanks before a name are not skipped and make the name
        // invalid.
        if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;
        // The first '=' divides the line, so "A=b=c" gives A the value "b=c".
        const size_t equals = line.find('=');
        const std::string name = line.substr(0, equals);
        if (line.find('\0') != std::string::npos) {
            problems.push_back({number, "a line holds a NUL byte"});
        } else if (equals == std::string::npos) {
            problems.push_back({number, "expected NAME=VALUE"});
        } else if (!isName(name)) {
            problems.push_back({number, "bad name " + quoteForMessage(name) + " (a letter or _, then letters, digits or _)"});
        } else if (equals + 1 == line.size()) {
            // Repeats the name and not the rest of the line; the messages of this function do not
            // show a value.
            problems.push_back({number, "no value for " + name});
        } else {
            bool twice = false;
            // Runs in step with `lines`, which holds the line number for each entry of `read`. The
            // first entry is kept and the repeat is reported with the line of the first.
            for (size_t i = 0; i < read.size() && !twice; ++i)
                if (read[i].name == name) {
                    problems.push_back({number, name + " is given twice (first on line " + std::to_string(lines[i]) + ")"});
                    twice = true;
                }
            if (!twice) {
                // The value is everything behind the '=', blanks included. Escapes and
                // placeholders in it are not interpreted, here or when it is filled in.
                read.push_back({name, line.substr(equals + 1)});
                lines.push_back(number);
            }
        }
    }
    // All or nothing, as in Parse: with any problem the caller's secrets stay as they were.
    if (problems.empty()) secrets = std::move(read);
    return problems;
}

// Stores the text and, for each step, an offset and a line number instead of the parsed steps;
// at() reads a step again when it is wanted. The text and the secrets must be the ones the
// scenario was parsed with, since at() relies on the lines having no problem.
void StepLines::keep(std::string text, const Scenario &scenario, const Secrets *secrets) {
    text_ = std::move(text);
    // A copy, so the caller's list need not live as long as this object. Without secrets an empty
    // list is kept, and at() passes its address.
    secrets_ = secrets ? *secrets : Secrets();
    starts_.clear();
    lines_.clear();
    starts_.reserve(scenario.steps.size());
    lines_.reserve(scenario.steps.size());
    size_t start = 0;
    int number = 1;
    for (const Step &step : scenario.steps) {
        for (; number < step.line; ++number) start = text_.find('\n', start) + 1;
        starts_.push_back(static_cast<uint32_t>(start));
        lines_.push_back(static_cast<uint32_t>(step.line));
    }
}

Step StepLines::at(size_t index) const {
    // Read once already: no line here has a problem. A sink call's expect lines are the lines after it,
    // up to the next step.
    size_t start = starts_[index];
    // The text up to the next step belongs to this one; the last step reaches to the end of the
    // text. `index` must be below the number of steps kept, as it is not checked.
    const size_t end = index + 1 < starts_.size() ? starts_[index + 1] : text_.size();
    Step step;
    Expectation unused;
    LineKind kind;
    std::string error;
    parseLine(lineAt(text_, start), &secrets_, kind, step, unused, error);
    step.line = static_cast<int>(lines_[index]);
    // An answer line collects nothing: expect lines below one that comes before the first sink
    // call belong to the registration, not to a step. `number` follows the lines so that each
    // expectation gets the line it had when Parse read it.
    for (int number = step.line + 1; !step.isAnswer && start < end; ++number) {
        Step none;
        Expectation e;
        // Blank and comment lines in the range come back as kEmpty and are passed over, yet they
        // still count for `number`.
        if (parseLine(lineAt(text_, start), &secrets_, kind, none, e, error) && kind == LineKind::kExpectation) {
            e.line = number;
            step.expectations.push_back(std::move(e));
        }
    }
    return step;
}

std::string ProblemText(const std::string &file, const Problem &problem) {
    return file + ":" + std::to_string(problem.line) + ": " + problem.message;
}

// Null for a code that is not in the table; resultText then falls back to hexadecimal.
const char *ResultName(uint32_t result) {
    for (const ResultNameEntry &e : kResultNames)
        if (e.value == result) return e.name;
    return nullptr;
}

// The kind name is written for records and lists that have brackets. A string and a null go
// without, because parseSettings takes a word as a kind name only in front of a bracket.
std::string ValueText(Param kind, const Value &value, const Secrets *secrets) {
    std::string out;
    if (kind != ovmethods::kString && value.kind != Value::kNull) out += RecordName(kind);
    appendValue(out, value, secrets);
    return out;
}

// Gives a line that Parse can read. A missing resource name is left out, as in the line it came
// from, and the step's expectations are not part of the text.
std::string StepText(const Step &step, const Secrets *secrets) {
    if (step.isAnswer) return "answer " + methodName(step.answer.iface, step.answer.slot) + answerFields(step.answer, secrets);
    std::string out = FormOf(step.call.call).keyword;
    for (const std::string &a : argumentTexts(step.call, nullptr, secrets)) out += " " + a;
    return out;
}

// Writes a report expectation by its method and input, since the short form is not remembered.
// Inputs appear in parentheses only if the line gave them.
std::string ExpectationText(const Expectation &e, const Secrets *secrets) {
    switch (e.kind) {
    case Expectation::kNothing: return "expect nothing";
    case Expectation::kReturns:
        return "returns " + resultText(e.result) + (e.hasBytes ? " " + ValueText(ovmethods::kByteList, e.bytes, secrets) : "");
    default: return std::string("expect ") + (e.unordered ? "unordered " : "") + callText(e, secrets) + answerFields(e.answer, secrets);
    }
}

std::string ExpectedCallText(const Expectation &e, const Secrets *secrets) { return callText(e, secrets); }

// The transcript's form, not a scenario line: the method's name instead of the keyword, and commas
// between the arguments. A missing resource name shows up as null, so "resource 5" gives
// GetResource(5,null).
std::string CallText(const SinkCall &call) {
    const std::vector<std::string> args = argumentTexts(call, "null", nullptr);
    std::string out = std::string(FormOf(call.call).method) + "(";
    for (size_t i = 0; i < args.size(); ++i) out += (i ? "," : "") + args[i];
    return out + ")";
}

}  // namespace ovscenario
