// A client module for the session tests: it reports, through the runtime (one text per report, to
// IApiServer slot 24), every callback with all its arguments, and for command N it calls one proxy
// and reports the result in the scenario files' own value syntax, so that a test can set an answer and
// compare what reached the client with what it wrote:
//   command S (3..164)    IApiServer slot S        "IApiServer.S -> RESULT errno E"
//   command 2000+S        IApiServer2 slot S
//   command 3003          IApiServer3 slot 3
//   command 1044          IApiServer slot 44 twice, with 1 and 2: "IApiServer.44 -> FIRST SECOND errno E"
// ApiErrno is cleared before each call, so E is that call's error number.
#include "orvane/api.h"
#include "orvane/client.h"
#include "orvane/proxies.h"
#include "orvane/util.h"

#include <cstdint>
#include <string>

namespace {

void report(const std::string &text) { Q_MessageOut(text.c_str()); }

// A null pointer gives the bare word null, so it differs from an empty text, which gives a pair of
// quotes. Quotes and backslashes get a backslash in front, and control characters become two
// hexadecimal digits: a line feed, 0x0A, is written \x0A.
std::string quoted(const char *text) {
    if (!text) return "null";
    std::string out = "\"";
    // Read as unsigned, because with a signed char the bytes from 0x80 up would be negative and
    // would wrongly pass the test for control characters. They are copied unchanged.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p) {
        if (*p == '"' || *p == '\\') {
            out += '\\';
            out += static_cast<char>(*p);
        } else if (*p < 0x20) {
            static const char digits[] = "0123456789ABCDEF";
            out += "\\x";
            // The high four bits come first, then the low four: 0x1F gives 1 and F.
            out += digits[*p >> 4];
            out += digits[*p & 15];
        } else {
            out += static_cast<char>(*p);
        }
    }
    return out + "\"";
}

// Wide enough for every integer type used here, signed or unsigned. It also makes a byte print as
// a number and not as a character.
std::string num(int64_t v) { return std::to_string(v); }

// A record's text after its kind's name, as the scenario syntax writes it; a null list stays "null".
std::string named(const char *kind, const std::string &text) { return text == "null" ? text : kind + text; }

// Takes the array by reference so that N comes from its type. Pairs, triples, quads and blocks
// thus share one function and cannot be printed with a wrong length.
template <size_t N> std::string words(const int32_t (&w)[N]) {
    std::string s = "{";
    for (size_t i = 0; i < N; ++i) s += (i ? " " : "") + num(w[i]);
    return s + "}";
}

// A null item pointer gives null, while a list with storage but a count of 0 gives [], so a test
// can tell the two apart.
template <typename List, typename Item> std::string list(const List &l, Item item) {
    if (!l.items) return "null";
    std::string s = "[";
    for (uint32_t i = 0; i < l.count; ++i) s += (i ? " " : "") + item(l.items[i]);
    return s + "]";
}

std::string strings(const StringList &l) { return list(l, [](const char *t) { return quoted(t); }); }

// The value area after the code, as the scenario syntax writes it for that code.
std::string area(int32_t code, const TypedValArea &v) {
    // The code alone says which member of the area is valid, so reading another one would misread
    // the data. Each result starts with a space so that it can be appended straight after the
    // code.
    switch (code) {
    case 1:
    case 2:
    case 4: return " " + num(v.word[0]);
    case 3: return " " + quoted(v.text);
    case 5:
    case 13:
    case 15: return " " + list(v.words, [](int32_t w) { return num(w); });
    case 6: return " " + strings(v.strings);
    case 7:
    case 12: return " " + list(v.pairs, [](const WordPair &p) { return words(p.word); });
    case 8:
        return " " + list(v.textRecs, [](const TextRec &r) {
                   return "{" + num(r.word0) + " " + num(r.word1) + " " + quoted(r.text) + " " + num(r.word3) + "}";
               });
    case 9: return " " + num(v.pair.word[0]) + " " + num(v.pair.word[1]);
    case 10: return " " + num(v.quad.word[0]) + " " + num(v.quad.word[1]) + " " + num(v.quad.word[2]) + " " + num(v.quad.word[3]);
    case 14: return " " + list(v.bytes, [](unsigned char b) { return num(b); });
    case 17:
        return " " + list(v.groupRecs, [](const GroupRec &g) {
                   return "{" + quoted(g.name) + " " + num(g.word[0]) + " " + num(g.word[1]) + " " + num(g.word[2]) + " " +
                          strings(g.list1) + " " + strings(g.list2) + " " + quoted(g.text1) + " " + quoted(g.text2) + "}";
               });
    case 18:
        return " " + list(v.labelRecs, [](const LabelRec &l) {
                   return "{" + quoted(l.text) + " " + strings(l.strings) + " " + num(l.value) + "}";
               });
    // The words sit in a separate block behind a pointer, which may be null. They are written
    // without braces, each with its leading space.
    case 19: {
        if (!v.block) return " null";
        std::string s;
        for (int32_t w : v.block->word) s += " " + num(w);
        return s;
    }
    // A code with no case of its own shows the area's first four words as plain numbers, so an
    // unexpected code still leaves its data in the report.
    default: return " " + num(v.word[0]) + " " + num(v.word[1]) + " " + num(v.word[2]) + " " + num(v.word[3]);
    }
}

// Code 1 with the word 5 gives {1 5}; the space comes from area().
std::string typedVal(const TypedVal &t) { return "{" + num(t.type) + area(t.type, t.value) + "}"; }

// The name is written only when the number is 0. With code 1 and word 5, number 7 gives {7 1 5},
// while number 0 with the name x gives {0 "x" 1 5}.
std::string propVal(const PropVal &p) {
    return "{" + num(p.num) + (p.num == 0 ? " " + quoted(p.name) : std::string()) + " " + num(p.value.type) +
           area(p.value.type, p.value.value) + "}";
}

std::string propVals(const PropVals &l) { return list(l, [](const PropVal &p) { return propVal(p); }); }

std::string tagged(const TaggedItemList &l) {
    // The tag decides whether the item's data is read as a text pointer or as a number; both the
    // test and the branch depend on it.
    return list(l, [](const TaggedItem &t) {
        return "{" + num(t.word) + " " + num(t.tag) + " " + (t.tag == Q_TAG_TEXT ? quoted(t.data.text) : num(t.data.value)) + "}";
    });
}

// Calls the proxy that command `command` names; the result's text, or empty for a command it has none for.
std::string call(int command) {
    switch (command) {
    case 4: return num(Q_Api1Slot4());
    case 7: return num(Q_Api1Slot7(70));
    case 9: return num(Q_Api1Slot9(90, 91));
    case 22: {
        char *text = nullptr;
        const int32_t r = Q_Api1Slot22(&text, 220, 221);
        const std::string s = num(r) + " " + quoted(text);
        ApiMemRelease(text);
        return s;
    }
    case 32: {
        PropVals *result = nullptr;
        const int32_t v = Q_Api1Slot32(320, 321, &result);
        return num(v) + " " + (result ? named("PropVals", propVals(*result)) : std::string("unset"));
    }
    case 40: return "WordPair" + words(Q_Api1Slot40(1, 2, 3, 4, 5, 6, 7).word);
    case 41: {
        QuadList l = Q_Api1Slot41(410);
        const std::string s = named("QuadList", list(l, [](const WordQuad &q) { return words(q.word); }));
        FreeQuadList(&l);
        return s;
    }
    case 43: {
        StringList l = Q_Api1Slot43();
        const std::string s = named("StringList", strings(l));
        FreeStringList(&l);
        return s;
    }
    case 44: {
        char *t = Q_Api1Slot44(440);
        const std::string s = quoted(t);
        ApiMemRelease(t);
        return s;
    }
    case 1044: {
        std::string s;
        for (int32_t input : {1, 2}) {
            char *t = Q_Api1Slot44(input);
            s += (s.empty() ? "" : " ") + quoted(t);
            ApiMemRelease(t);
        }
        return s;
    }
    case 79: {
        TypedVal t = Q_Api1Slot79(1, 2, 3);
        const std::string s = "TypedVal" + typedVal(t);
        FreeTypedVal(&t);
        return s;
    }
    case 81: {
        PropVal p = Q_Api1Slot81(1, 2, 3);
        const std::string s = "PropVal" + propVal(p);
        FreePropVal(&p);
        return s;
    }
    case 83: {
        PropVals l = Q_Api1Slot83(1, 2);
        const std::string s = named("PropVals", propVals(l));
        FreePropVals(&l);
        return s;
    }
    case 87: {
        Word32List l = Q_Api1Slot87(1, 2, 3);
        const std::string s = named("Word32List", list(l, [](int32_t w) { return num(w); }));
        FreeWord32List(&l);
        return s;
    }
    case 95: return "WordQuad" + words(Q_Api1Slot95(1, 2, 3).word);
    case 103: {
        PairList l = Q_Api1Slot103(1, 2, 3);
        const std::string s = named("PairList", list(l, [](const WordPair &p) { return words(p.word); }));
        FreePairList(&l);
        return s;
    }
    case 105: {
        TextRecList l = Q_Api1Slot105(1, 2, 3);
        TypedValArea a = {};
        a.textRecs = l;
        const std::string s = named("TextRecList", area(8, a).substr(1));
        FreeTextRecList(&l);
        return s;
    }
    case 107: {
        ByteList l = Q_Api1Slot107(1, 2, 3);
        const std::string s = named("ByteList", list(l, [](unsigned char b) { return num(b); }));
        FreeByteList(&l);
        return s;
    }
    case 109: {
        TaggedItemList l = Q_Api1Slot109(1, 2, 3);
        const std::string s = named("TaggedItemList", tagged(l));
        FreeTaggedItemList(&l);
        return s;
    }
    case 115: return "WordTriple" + words(Q_Api1Slot115(1, 2).word);
    case 116: {
        GroupRecList l = Q_Api1Slot116(1, 2, 3);
        TypedValArea a = {};
        a.groupRecs = l;
        const std::string s = named("GroupRecList", area(17, a).substr(1));
        FreeGroupRecList(&l);
        return s;
    }
    case 118: {
        LabelRecList l = Q_Api1Slot118(1, 2, 3);
        TypedValArea a = {};
        a.labelRecs = l;
        const std::string s = named("LabelRecList", area(18, a).substr(1));
        FreeLabelRecList(&l);
        return s;
    }
    case 120: return "Block24" + words(Q_Api1Slot120(1, 2, 3).word);
    case 159: return num(Q_ApiQuery159(1590));
    case 2004: {
        StringList l = {0, nullptr};
        const WordQuad q = Q_Api2Slot4(1, 2, 3, 4, &l);
        const std::string s = "WordQuad" + words(q.word) + " " + named("StringList", strings(l));
        FreeStringList(&l);
        return s;
    }
    case 2010: {
        StringList l[4] = {};
        const int32_t r = Q_Api2Slot10(1, 2, &l[0], &l[1], &l[2], &l[3]);
        std::string s = num(r);
        for (StringList &one : l) {
            s += " " + named("StringList", strings(one));
            FreeStringList(&one);
        }
        return s;
    }
    case 3003: {
        PropVals *result = nullptr;
        const int32_t r = Q_Api3Slot3(30, 31, &result);
        return num(r) + " " + (result ? named("PropVals", propVals(*result)) : std::string("unset"));
    }
    default: return std::string();
    }
}

std::string methodOf(int command) {
    if (command >= 3000) return "IApiServer3." + num(command - 3000);
    if (command >= 2000) return "IApiServer2." + num(command - 2000);
    if (command == 1044) return "IApiServer.44";
    return "IApiServer." + num(command);
}

}  // namespace

extern "C" {

void Q_API ClientOnInitialize(int code) { report("Initialize " + num(code)); }

void Q_API ClientOnCommand(int command) {
    ApiErrno = 0;
    // The call runs to its end before the report is put together. ApiErrno is then read while the
    // text is being built, before report() makes its own call into the runtime.
    const std::string result = call(command);
    if (result.empty())
        report("Command " + num(command));
    else
        report(methodOf(command) + " -> " + result + " errno " + num(ApiErrno));
}

void Q_API ClientOnMessage(long a, long b, long c) { report("Message " + num(a) + " " + num(b) + " " + num(c)); }

void Q_API ClientOnDialogEvent(long a, long b, long c) {
    report("DialogEvent " + num(a) + " " + num(b) + " " + num(c));
}

void Q_API ClientOnNotify(int number, long value, const char *text, long extra) {
    std::string s = "Notify " + num(number) + " " + num(value) + " ";
    // For this number the text argument is really a pointer to a NotifyFields record. Quoting it
    // as a string would read the record's bytes as characters.
    if (number == Q_NOTIFY_FIELDS_NUMBER) {
        const NotifyFields *f = reinterpret_cast<const NotifyFields *>(text);
        std::string fields;
        // quoted() never returns an empty string, not even for a null field, so fields is empty
        // only before the first one and the separator is correct.
        for (const char *field : f->field) fields += (fields.empty() ? "" : " ") + quoted(field);
        s += "{" + fields + "} " + strings(f->further);
    } else {
        s += quoted(text);
    }
    // The extra value is appended here for both forms, so it is the last item in either report.
    report(s + " " + num(extra));
}

}  // extern "C"
