// The data model described once: what the value area holds for each type code, and the fields of every
// record and the element of every list, in the order in which copies and releases visit them. The copy
// and release families (api/values.cpp, api/proplist.cpp), the test server's records and its scenario
// reader all read these tables; CopyOwned and ReleaseOwned walk them for a family that says how it
// makes texts, blocks and arrays.
#ifndef OV_API_DATAMODEL_H
#define OV_API_DATAMODEL_H

#include "orvane/api.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <utility>

namespace ovdata {

// ---- Kinds --------------------------------------------------------------------------------------------

// What a value area, a record field or a list element holds, in row order of kLayouts.
#define OV_DATA_KINDS(X)                                                                                  \
    X(None) X(Word) X(Half) X(Byte) X(Text) X(Block) X(Area)                                              \
    X(WordPair) X(WordTriple) X(WordQuad) X(Block24) X(TextRec) X(LabelRec) X(GroupRec) X(TaggedItem)     \
    X(TypedVal) X(PropVal)                                                                                \
    X(StringList) X(Word32List) X(PairList) X(ByteList) X(QuadList) X(TextRecList) X(LabelRecList)        \
    X(GroupRecList) X(TaggedItemList) X(PropVals)

enum class Kind : uint8_t {
#define OV_DATA_KIND(name) k##name,
    OV_DATA_KINDS(OV_DATA_KIND)
#undef OV_DATA_KIND
};

enum class Form : uint8_t {
    kNone,    // a value area without a known layout: its bytes are carried, it owns nothing
    kPlain,   // a number: its bytes are the value
    kText,    // a pointer to an owned NUL-terminated text, may be null
    kBlock,   // a pointer to an owned record of kind `element`, may be null
    kArea,    // a typed value's value area: what it holds is the type code's row of kCodes
    kRecord,  // fields
    kList,    // a count and the first of `count` contiguous elements of kind `element`
};

struct Field {
    uint8_t at = 0;  // byte offset in the record
    Kind kind = Kind::kNone;
    // -1, or the offset of the earlier 32-bit word of the record, its tag, that decides what this field
    // holds: for kArea the tag is the type code; any other field holds `kind` while the tag is `tag`,
    // and a plain 32-bit value otherwise.
    int8_t tagAt = -1;
    int32_t tag = 0;
};

constexpr int kMaxFields = 8;

struct Layout {
    Kind kind = Kind::kNone;
    Form form = Form::kNone;
    uint8_t size = 0;             // bytes
    Kind element = Kind::kNone;   // kList: each element; kBlock: what the pointer points to
    uint8_t fieldCount = 0;       // kRecord: its fields, in order
    Field fields[kMaxFields] = {};
};

// ---- The records and lists ----------------------------------------------------------------------------

constexpr Field At(size_t at, Kind kind) { return Field{static_cast<uint8_t>(at), kind, -1, 0}; }
// A field that holds its kind only while the word at `tagAt` is `tag`.
constexpr Field When(Field f, size_t tagAt, int32_t tag) {
    f.tagAt = static_cast<int8_t>(tagAt);
    f.tag = tag;
    return f;
}
// A value area whose type code is the word at `codeAt`.
constexpr Field Area(size_t at, size_t codeAt) { return When(At(at, Kind::kArea), codeAt, 0); }

constexpr Layout Row(Kind kind, Form form, size_t size, Kind element = Kind::kNone) {
    Layout l;
    l.kind = kind;
    l.form = form;
    l.size = static_cast<uint8_t>(size);
    l.element = element;
    return l;
}
constexpr Layout Record(Kind kind, size_t size, std::initializer_list<Field> fields) {
    Layout l = Row(kind, Form::kRecord, size);
    for (const Field &f : fields) l.fields[l.fieldCount++] = f;
    return l;
}
// A record of 32-bit words only.
constexpr Layout Words(Kind kind, size_t size) {
    Layout l = Row(kind, Form::kRecord, size);
    for (size_t at = 0; at < size; at += sizeof(int32_t)) l.fields[l.fieldCount++] = At(at, Kind::kWord);
    return l;
}
constexpr Layout List(Kind kind, Kind element) { return Row(kind, Form::kList, sizeof(StringList), element); }

inline constexpr Layout kLayouts[] = {
    Row(Kind::kNone, Form::kNone, sizeof(TypedValArea)),
    Row(Kind::kWord, Form::kPlain, sizeof(int32_t)),
    Row(Kind::kHalf, Form::kPlain, sizeof(int16_t)),
    Row(Kind::kByte, Form::kPlain, sizeof(unsigned char)),
    Row(Kind::kText, Form::kText, sizeof(char *)),
    Row(Kind::kBlock, Form::kBlock, sizeof(Block24 *), Kind::kBlock24),
    Row(Kind::kArea, Form::kArea, sizeof(TypedValArea)),
    Words(Kind::kWordPair, sizeof(WordPair)),
    Words(Kind::kWordTriple, sizeof(WordTriple)),
    Words(Kind::kWordQuad, sizeof(WordQuad)),
    Words(Kind::kBlock24, sizeof(Block24)),
    Record(Kind::kTextRec, sizeof(TextRec),
           {At(offsetof(TextRec, word0), Kind::kWord), At(offsetof(TextRec, word1), Kind::kWord),
            At(offsetof(TextRec, text), Kind::kText), At(offsetof(TextRec, word3), Kind::kWord)}),
    Record(Kind::kLabelRec, sizeof(LabelRec),
           {At(offsetof(LabelRec, text), Kind::kText), At(offsetof(LabelRec, strings), Kind::kStringList),
            At(offsetof(LabelRec, value), Kind::kHalf)}),
    Record(Kind::kGroupRec, sizeof(GroupRec),
           {At(offsetof(GroupRec, name), Kind::kText), At(offsetof(GroupRec, word), Kind::kWord),
            At(offsetof(GroupRec, word) + sizeof(int32_t), Kind::kWord),
            At(offsetof(GroupRec, word) + 2 * sizeof(int32_t), Kind::kWord),
            At(offsetof(GroupRec, list1), Kind::kStringList), At(offsetof(GroupRec, list2), Kind::kStringList),
            At(offsetof(GroupRec, text1), Kind::kText), At(offsetof(GroupRec, text2), Kind::kText)}),
    Record(Kind::kTaggedItem, sizeof(TaggedItem),
           {At(offsetof(TaggedItem, word), Kind::kWord), At(offsetof(TaggedItem, tag), Kind::kWord),
            When(At(offsetof(TaggedItem, data), Kind::kText), offsetof(TaggedItem, tag), Q_TAG_TEXT)}),
    Record(Kind::kTypedVal, sizeof(TypedVal),
           {At(offsetof(TypedVal, type), Kind::kWord), Area(offsetof(TypedVal, value), offsetof(TypedVal, type))}),
    // The name is owned only for property number 0; the Dup.../Free... family owns it whenever it is set.
    Record(Kind::kPropVal, sizeof(PropVal),
           {At(offsetof(PropVal, num), Kind::kWord),
            When(At(offsetof(PropVal, name), Kind::kText), offsetof(PropVal, num), 0),
            At(offsetof(PropVal, value), Kind::kTypedVal)}),
    List(Kind::kStringList, Kind::kText),
    List(Kind::kWord32List, Kind::kWord),
    List(Kind::kPairList, Kind::kWordPair),
    List(Kind::kByteList, Kind::kByte),
    List(Kind::kQuadList, Kind::kWordQuad),
    List(Kind::kTextRecList, Kind::kTextRec),
    List(Kind::kLabelRecList, Kind::kLabelRec),
    List(Kind::kGroupRecList, Kind::kGroupRec),
    List(Kind::kTaggedItemList, Kind::kTaggedItem),
    List(Kind::kPropVals, Kind::kPropVal),
};

constexpr const Layout &LayoutOf(Kind k) { return kLayouts[static_cast<size_t>(k)]; }
constexpr size_t SizeOf(Kind k) { return LayoutOf(k).size; }
constexpr Form FormOf(Kind k) { return LayoutOf(k).form; }
constexpr Kind ElementOf(Kind k) { return LayoutOf(k).element; }

// ---- Type codes ---------------------------------------------------------------------------------------

constexpr int32_t kCodeDefault = 1;   // one 32-bit value; what a value made from nothing holds
constexpr int32_t kCodeWord2 = 2;
constexpr int32_t kCodeText = 3;
constexpr int32_t kCodeWord4 = 4;
constexpr int32_t kCodeWords5 = 5;
constexpr int32_t kCodeStrings = 6;
constexpr int32_t kCodePairs7 = 7;
constexpr int32_t kCodeTextRecs = 8;
constexpr int32_t kCodePair = 9;
constexpr int32_t kCodeQuad = 10;
constexpr int32_t kCodeOpaque11 = 11;
constexpr int32_t kCodePairs12 = 12;
constexpr int32_t kCodeWords13 = 13;
constexpr int32_t kCodeBytes = 14;
constexpr int32_t kCodeWords15 = 15;
constexpr int32_t kCodeOpaque16 = 16;
constexpr int32_t kCodeGroupRecs = 17;
constexpr int32_t kCodeLabelRecs = 18;
constexpr int32_t kCodeBlock = 19;

struct CodeRow {
    int32_t code;
    Kind area;  // what the value area holds, in the TypedValArea member named beside it
};

// Codes 1 to 19 in order. Every other code holds kNone, as 11 and 16 do: no known layout, nothing owned.
inline constexpr CodeRow kCodes[] = {
    {kCodeDefault, Kind::kWord},            // word[0]
    {kCodeWord2, Kind::kWord},              // word[0]
    {kCodeText, Kind::kText},               // text
    {kCodeWord4, Kind::kWord},              // word[0]
    {kCodeWords5, Kind::kWord32List},       // words
    {kCodeStrings, Kind::kStringList},      // strings
    {kCodePairs7, Kind::kPairList},         // pairs
    {kCodeTextRecs, Kind::kTextRecList},    // textRecs
    {kCodePair, Kind::kWordPair},           // pair
    {kCodeQuad, Kind::kWordQuad},           // quad
    {kCodeOpaque11, Kind::kNone},           // raw
    {kCodePairs12, Kind::kPairList},        // pairs
    {kCodeWords13, Kind::kWord32List},      // words
    {kCodeBytes, Kind::kByteList},          // bytes
    {kCodeWords15, Kind::kWord32List},      // words
    {kCodeOpaque16, Kind::kNone},           // raw
    {kCodeGroupRecs, Kind::kGroupRecList},  // groupRecs
    {kCodeLabelRecs, Kind::kLabelRecList},  // labelRecs
    {kCodeBlock, Kind::kBlock},             // block
};
constexpr int32_t kCodeCount = static_cast<int32_t>(sizeof kCodes / sizeof kCodes[0]);

constexpr Kind AreaOf(int64_t code) { return code >= 1 && code <= kCodeCount ? kCodes[code - 1].area : Kind::kNone; }

// ---- What follows from the tables ---------------------------------------------------------------------

// Whether a value of kind k can own memory.
constexpr bool Owns(Kind k) {
    const Layout &l = LayoutOf(k);
    if (l.form != Form::kNone && l.form != Form::kPlain && l.form != Form::kRecord) return true;  // pointers, lists
    for (int i = 0; i < l.fieldCount; ++i)
        if (Owns(l.fields[i].kind)) return true;
    return false;
}

// Whether some type code's value area holds kind k.
constexpr bool IsArea(Kind k) {
    if (k == Kind::kNone) return true;
    for (const CodeRow &row : kCodes)
        if (row.area == k) return true;
    return false;
}

// Whether the record is 32-bit words only.
constexpr bool IsWords(Kind k) {
    const Layout &l = LayoutOf(k);
    if (l.form != Form::kRecord) return false;
    for (int i = 0; i < l.fieldCount; ++i)
        if (l.fields[i].kind != Kind::kWord || l.fields[i].tagAt >= 0) return false;
    return true;
}

// ---- Layout facts checked at compile time -------------------------------------------------------------

constexpr bool RowsWellFormed() {
    for (size_t r = 0; r < sizeof kLayouts / sizeof kLayouts[0]; ++r) {
        const Layout &l = kLayouts[r];
        if (static_cast<size_t>(l.kind) != r) return false;  // rows in Kind order
        if ((l.form == Form::kList || l.form == Form::kBlock) != (l.element != Kind::kNone)) return false;
        size_t end = 0;
        for (int i = 0; i < l.fieldCount; ++i) {
            const Field &f = l.fields[i];
            if (f.at < end || f.at + SizeOf(f.kind) > l.size) return false;  // in order, apart, inside
            end = f.at + SizeOf(f.kind);
            if (f.tagAt < 0) continue;
            bool tag = false;  // the tag is an earlier word of the same record
            for (int j = 0; j < i; ++j)
                tag = tag || (l.fields[j].at == f.tagAt && l.fields[j].kind == Kind::kWord && l.fields[j].tagAt < 0);
            if (!tag) return false;
        }
    }
    return true;
}
static_assert(sizeof kLayouts / sizeof kLayouts[0] == static_cast<size_t>(Kind::kPropVals) + 1, "a row per kind");
static_assert(RowsWellFormed(), "rows in kind order; fields in order, apart, inside their record");

constexpr bool CodesWellFormed() {
    for (int32_t i = 0; i < kCodeCount; ++i)
        if (kCodes[i].code != i + 1 || SizeOf(kCodes[i].area) > sizeof(TypedValArea)) return false;
    return true;
}
static_assert(kCodeCount == 19 && CodesWellFormed(), "codes 1 to 19 in order, each fitting the value area");

// Each area kind's member of the value area, at its start and of its size.
#define OV_DATA_AREA_MEMBER(member, kind)                                                                 \
    static_assert(offsetof(TypedValArea, member) == 0 && sizeof(TypedValArea::member) == SizeOf(Kind::kind), \
                  "TypedValArea::" #member " holds " #kind)
OV_DATA_AREA_MEMBER(raw, kNone);
OV_DATA_AREA_MEMBER(word[0], kWord);
OV_DATA_AREA_MEMBER(text, kText);
OV_DATA_AREA_MEMBER(words, kWord32List);
OV_DATA_AREA_MEMBER(strings, kStringList);
OV_DATA_AREA_MEMBER(pairs, kPairList);
OV_DATA_AREA_MEMBER(textRecs, kTextRecList);
OV_DATA_AREA_MEMBER(pair, kWordPair);
OV_DATA_AREA_MEMBER(quad, kWordQuad);
OV_DATA_AREA_MEMBER(bytes, kByteList);
OV_DATA_AREA_MEMBER(groupRecs, kGroupRecList);
OV_DATA_AREA_MEMBER(labelRecs, kLabelRecList);
OV_DATA_AREA_MEMBER(block, kBlock);
#undef OV_DATA_AREA_MEMBER

// Every list is a count and items, where StringList has them, with elements of its element's size.
#define OV_DATA_LIST_TYPE(type)                                                                           \
    static_assert(sizeof(type) == SizeOf(Kind::k##type) && offsetof(type, count) == offsetof(StringList, count) && \
                      offsetof(type, items) == offsetof(StringList, items) &&                              \
                      sizeof(*type::items) == SizeOf(ElementOf(Kind::k##type)),                             \
                  #type " is a count and items")
OV_DATA_LIST_TYPE(StringList);
OV_DATA_LIST_TYPE(Word32List);
OV_DATA_LIST_TYPE(PairList);
OV_DATA_LIST_TYPE(ByteList);
OV_DATA_LIST_TYPE(QuadList);
OV_DATA_LIST_TYPE(TextRecList);
OV_DATA_LIST_TYPE(LabelRecList);
OV_DATA_LIST_TYPE(GroupRecList);
OV_DATA_LIST_TYPE(TaggedItemList);
OV_DATA_LIST_TYPE(PropVals);
#undef OV_DATA_LIST_TYPE
static_assert(sizeof(*TypedValArea::block) == SizeOf(ElementOf(Kind::kBlock)), "code 19 points to a Block24");

// ---- Copies of texts and bytes ----------------------------------------------------------------------

// Length of a text, and a copy of n bytes: in place for the few bytes of a text, through the library
// for longer runs. The copies of the data model spend their time in the memory functions; a library
// call per short text would cost more than the bytes it moves.
inline size_t TextLength(const char *text) {
    const char *p = text;
    while (*p) ++p;
    return static_cast<size_t>(p - text);
}

inline void CopyBytes(void *destination, const void *source, size_t n) {
    if (n > 32) {
        std::memcpy(destination, source, n);
        return;
    }
    char *to = static_cast<char *>(destination);
    const char *from = static_cast<const char *>(source);
    for (; n >= 4; n -= 4, to += 4, from += 4) std::memcpy(to, from, 4);
    for (; n; --n) *to++ = *from++;
}

// A copy of the text in a block from family.Allocate(size_t), NULL for a NULL text or when the block
// cannot be had.
template <typename Family>
inline char *CopyText(const char *text, const Family &family) {
    if (!text) return nullptr;
    const size_t n = TextLength(text) + 1;
    char *copy = static_cast<char *>(family.Allocate(n));
    if (copy) CopyBytes(copy, text, n);
    return copy;
}

// A copy of `size` bytes in a block from family.Allocate(size_t), or NULL.
template <typename Family>
inline void *CopyBlock(const void *block, size_t size, const Family &family) {
    void *copy = family.Allocate(size);
    if (copy) std::memcpy(copy, block, size);
    return copy;
}

// ---- Walks over the tables ----------------------------------------------------------------------------

template <Kind K>
using KindTag = std::integral_constant<Kind, K>;

// Calls fn(KindTag<k>()), so that fn sees the kind as a constant.
template <typename Fn>
inline void Visit(Kind k, Fn &&fn) {
    switch (k) {
#define OV_DATA_KIND(name)                                                                                \
    case Kind::k##name: fn(KindTag<Kind::k##name>()); return;
        OV_DATA_KINDS(OV_DATA_KIND)
#undef OV_DATA_KIND
    }
}

// Calls fn(KindTag<kind>()) with the kind of what the value area of type code `code` holds.
template <typename Fn>
inline void VisitArea(int32_t code, Fn &&fn) {
    Visit(AreaOf(code), [&](auto kind) {
        if constexpr (IsArea(decltype(kind)::value)) fn(kind);
    });
}

// A value of type T at an address of any alignment and type.
template <typename T>
inline T Load(const void *at) {
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}
template <typename T>
inline void Store(void *at, T v) {
    std::memcpy(at, &v, sizeof v);
}

// A list's new array, as a family makes it: `fill` elements of it are to be copied from the source's
// array, and the list gets `count`.
struct Array {
    void *items;
    uint32_t fill;
    uint32_t count;
};

// CopyOwned<K>(to, from, family) gives `to`, a record of kind K, copies of its own of everything that
// `from` owns. A family is
//   static constexpr bool kBitwise: true when `to` already holds the bytes of `from` (the walk then only
//     replaces what is owned); false when `to` is zero (the walk then copies the numbers too, and
//     leaves value areas without a known layout and the bytes between fields zero);
//   char *Text(const char *text): a copy of the text (the text may be null);
//   void *Block(const void *block, size_t size): a copy of the size bytes at block (not null);
//   Array Items(const void *items, uint32_t count, size_t elementSize): a list's new array, from the
//     source's items (may be null) and count;
//   static void Bytes(void *to, const void *from, size_t n).
// ReleaseOwned<K>(record, family) releases what the record owns and empties it: owned pointers null,
// counts 0. There a family is
//   static constexpr bool kReleasesNullArrays: whether a list's array goes to Release also when null;
//   void Release(void *block).
// Both walks visit what is owned in field order, elements from index 0 upwards.
template <Kind K, typename Family>
inline void CopyOwned(void *to, const void *from, const Family &family);
template <Kind K, typename Family>
inline void ReleaseOwned(void *record, const Family &family);

namespace walk {

// Whether field I of the record holds its kind: always, or while its tag has the field's value.
template <Kind K, int I>
inline bool holds(const char *record) {
    constexpr Field f = LayoutOf(K).fields[I];
    return f.tagAt < 0 || Load<int32_t>(record + f.tagAt) == f.tag;
}

template <Kind K, int I, typename Family>
inline void copyField(char *to, const char *from, const Family &family) {
    constexpr Field f = LayoutOf(K).fields[I];
    if constexpr (f.kind == Kind::kArea) {
        char *toArea = to + f.at;
        const char *fromArea = from + f.at;
        VisitArea(Load<int32_t>(from + f.tagAt), [&](auto area) {
            CopyOwned<decltype(area)::value>(toArea, fromArea, family);
        });
    } else if (holds<K, I>(from)) {
        CopyOwned<f.kind>(to + f.at, from + f.at, family);
    } else if constexpr (!Family::kBitwise) {
        std::memcpy(to + f.at, from + f.at, sizeof(int32_t));
    }
}

template <Kind K, int I, typename Family>
inline void releaseField(char *record, const Family &family) {
    constexpr Field f = LayoutOf(K).fields[I];
    if constexpr (f.kind == Kind::kArea) {
        char *area = record + f.at;
        VisitArea(Load<int32_t>(record + f.tagAt), [&](auto kind) {
            ReleaseOwned<decltype(kind)::value>(area, family);
        });
    } else if constexpr (Owns(f.kind)) {
        if (holds<K, I>(record)) ReleaseOwned<f.kind>(record + f.at, family);
    }
}

template <Kind K, typename Family, int... I>
inline void copyFields(char *to, const char *from, const Family &family, std::integer_sequence<int, I...>) {
    (copyField<K, I>(to, from, family), ...);
}

template <Kind K, typename Family, int... I>
inline void releaseFields(char *record, const Family &family, std::integer_sequence<int, I...>) {
    (releaseField<K, I>(record, family), ...);
}

template <Kind K, typename Family>
inline void copyList(char *to, const char *from, const Family &family) {
    constexpr Kind E = ElementOf(K);
    constexpr size_t size = SizeOf(E);
    // Read before `to` is written: the two may be one record.
    const uint32_t count = Load<uint32_t>(from + offsetof(StringList, count));
    const char *items = Load<const char *>(from + offsetof(StringList, items));
    const Array a = family.Items(items, count, size);
    char *copy = static_cast<char *>(a.items);
    if (a.fill) {
        if constexpr (Family::kBitwise || !Owns(E)) Family::Bytes(copy, items, size_t(a.fill) * size);
        if constexpr (Owns(E))
            for (uint32_t i = 0; i < a.fill; ++i) CopyOwned<E>(copy + i * size, items + i * size, family);
    }
    Store<uint32_t>(to + offsetof(StringList, count), a.count);
    Store<void *>(to + offsetof(StringList, items), a.items);
}

template <Kind K, typename Family>
inline void releaseList(char *list, const Family &family) {
    constexpr Kind E = ElementOf(K);
    constexpr size_t size = SizeOf(E);
    char *items = Load<char *>(list + offsetof(StringList, items));
    if constexpr (Owns(E)) {
        if (items) {
            const uint32_t count = Load<uint32_t>(list + offsetof(StringList, count));
            for (uint32_t i = 0; i < count; ++i) ReleaseOwned<E>(items + i * size, family);
        }
    }
    if (items || Family::kReleasesNullArrays) family.Release(items);
    Store<void *>(list + offsetof(StringList, items), nullptr);
    Store<uint32_t>(list + offsetof(StringList, count), 0);
}

}  // namespace walk

template <Kind K, typename Family>
inline void CopyOwned(void *toRecord, const void *fromRecord, const Family &family) {
    char *to = static_cast<char *>(toRecord);
    const char *from = static_cast<const char *>(fromRecord);
    constexpr Form form = FormOf(K);
    if constexpr (form == Form::kPlain) {
        if constexpr (!Family::kBitwise) std::memcpy(to, from, SizeOf(K));
    } else if constexpr (form == Form::kText) {
        Store<char *>(to, family.Text(Load<const char *>(from)));
    } else if constexpr (form == Form::kBlock) {
        const void *block = Load<const void *>(from);
        if (block) Store<void *>(to, family.Block(block, SizeOf(ElementOf(K))));
    } else if constexpr (form == Form::kList) {
        walk::copyList<K>(to, from, family);
    } else if constexpr (form == Form::kRecord) {
        walk::copyFields<K>(to, from, family, std::make_integer_sequence<int, LayoutOf(K).fieldCount>());
    }
    // kNone: nothing known to copy.
}

template <Kind K, typename Family>
inline void ReleaseOwned(void *recordAddress, const Family &family) {
    char *record = static_cast<char *>(recordAddress);
    constexpr Form form = FormOf(K);
    if constexpr (form == Form::kText || form == Form::kBlock) {
        void *block = Load<void *>(record);
        if (block) family.Release(block);
        Store<void *>(record, nullptr);
    } else if constexpr (form == Form::kList) {
        walk::releaseList<K>(record, family);
    } else if constexpr (form == Form::kRecord) {
        walk::releaseFields<K>(record, family, std::make_integer_sequence<int, LayoutOf(K).fieldCount>());
    }
}

}  // namespace ovdata

#endif
