// Property-list editing, and copies and releases with the runtime's memory functions.
#include "orvane/api.h"
#include "orvane/util.h"

#include "api/typecodes.h"

#include <cstring>
#include <type_traits>

namespace {

using namespace ovdata;

// The element type is read off the list's items pointer: StringList gives char *, so its element
// functors take a char **.
template <typename List>
using ElemOf = std::remove_pointer_t<decltype(List::items)>;

// A zeroed array of `count` elements, or NULL.
template <typename Elem>
inline Elem *zeroedArray(uint32_t count) {
    int bytes = 0;
    // Only the check matters here: the byte total is dropped, and the allocator gets count and
    // element size separately.
    if (!ByteSize(count, sizeof(Elem), &bytes)) return nullptr;
    return static_cast<Elem *>(ApiMemAllocZeroed(static_cast<int>(count), static_cast<int>(sizeof(Elem))));
}

// A copy of the text (NULL: an empty text) from ApiMemAlloc, as ApiTextDuplicate makes it; measured and
// copied in place, since these texts are short.
inline char *dupText(const char *text) {
    // A NULL source still allocates one byte, so a copied null string becomes an empty text.
    // Callers that must keep NULL have to test for it first, as dupProp does for the name.
    const size_t n = text ? TextLength(text) : 0;
    char *copy = static_cast<char *>(ApiMemAlloc(static_cast<int>(n + 1)));
    if (copy) {
        if (text)
            CopyBytes(copy, text, n + 1);
        else
            copy[0] = '\0';
    }
    return copy;
}

// Releases the block a field points to and clears the field, as FreeField does.
template <typename T>
inline void freeBlock(T **field) {
    if (*field) ApiMemRelease(*field);
    *field = nullptr;
}

struct Bitwise {};  // elements without owned parts

// Copy of a plain or record list: the source's count with a zeroed array of that many elements, filled
// from the source when both arrays exist. Each element is copied by dupElem into its zeroed place, or
// bitwise.
template <typename List, typename DupElem>
inline List dupList(const List *source, DupElem dupElem) {
    using Elem = ElemOf<List>;
    List copy;
    // The count is kept even when the source has no array or the allocation fails. A source with
    // count 3 and NULL items gives three zeroed elements; a failed allocation gives count 3 with
    // NULL items, which freeList copes with.
    copy.count = source ? source->count : 0;
    copy.items = zeroedArray<Elem>(copy.count);
    if (source && source->items && copy.items) {
        if constexpr (std::is_same_v<DupElem, Bitwise>)
            CopyBytes(copy.items, source->items, size_t(copy.count) * sizeof(Elem));
        else
            for (uint32_t i = 0; i < copy.count; ++i) dupElem(&copy.items[i], &source->items[i]);
    }
    return copy;
}

// Releases what each element owns (when items is not NULL), then the array.
template <typename List, typename FreeElem>
inline void freeList(List *list, FreeElem freeElem) {
    if (!list) return;
    // A list may carry a count without an array, for example after a failed copy in dupList;
    // clearing the count keeps the loop below from reading through NULL.
    if (!list->items) list->count = 0;
    if constexpr (!std::is_same_v<FreeElem, Bitwise>)
        for (uint32_t i = 0; i < list->count; ++i) freeElem(&list->items[i]);
    // The array goes last, because the elements hold the only pointers to their owned parts. Items
    // and count end up cleared, so releasing the same list again does nothing.
    freeBlock(&list->items);
    list->count = 0;
}

struct DupStringElem {
    void operator()(char **to, char *const *from) const { *to = dupText(*from); }
};
struct FreeStringElem {
    void operator()(char **s) const { freeBlock(s); }
};

inline StringList dupStrings(const StringList *list) { return dupList(list, DupStringElem()); }
inline void freeStrings(StringList *list) { freeList(list, FreeStringElem()); }

struct DupTextRec {
    void operator()(TextRec *to, const TextRec *from) const {
        to->word0 = from->word0;
        to->word1 = from->word1;
        to->text = dupText(from->text);
        to->word3 = from->word3;
    }
};
struct FreeTextRec {
    void operator()(TextRec *r) const { freeBlock(&r->text); }
};

// The nested string list is copied deeply, so the copy and its source can be released
// independently. FreeLabelRec must release exactly the parts allocated here.
struct DupLabelRec {
    void operator()(LabelRec *to, const LabelRec *from) const {
        to->text = dupText(from->text);
        to->strings = dupStrings(&from->strings);
        to->value = from->value;
    }
};
struct FreeLabelRec {
    void operator()(LabelRec *r) const {
        freeBlock(&r->text);
        freeStrings(&r->strings);
    }
};

// Five owned parts, each released in FreeGroupRec, and an array of plain words copied as a block.
// An owned field added to the record needs a line in both functors.
struct DupGroupRec {
    void operator()(GroupRec *to, const GroupRec *from) const {
        to->name = dupText(from->name);
        to->list1 = dupStrings(&from->list1);
        to->list2 = dupStrings(&from->list2);
        to->text1 = dupText(from->text1);
        to->text2 = dupText(from->text2);
        std::memcpy(to->word, from->word, sizeof to->word);
    }
};
struct FreeGroupRec {
    void operator()(GroupRec *r) const {
        freeBlock(&r->name);
        freeStrings(&r->list1);
        freeStrings(&r->list2);
        freeBlock(&r->text1);
        freeBlock(&r->text2);
    }
};

struct FreeTaggedItem {
    void operator()(TaggedItem *item) const {
        // The data area holds a pointer only under the text tag; for another tag it is a plain
        // value and must not reach the release.
        if (item->tag == Q_TAG_TEXT) freeBlock(&item->data.text);
    }
};

TypedVal defaultTypedVal() {
    TypedVal v;
    // Clears the whole value area, not just the first word, so that each pointer and count in any
    // layout starts as zero.
    std::memset(&v, 0, sizeof v);
    v.type = kCodeDefault;
    return v;
}

// A copy of *value (NULL: code 1, value 0) built in place: the value area is zero but for what the
// type code's layout holds.
void dupValue(TypedVal *to, const TypedVal *value) {
    *to = defaultTypedVal();
    if (!value) return;
    to->type = value->type;
    const TypedValArea &v = value->value;
    TypedValArea &a = to->value;
    // Each code that allocates here needs its matching case in freeValue. Missing there, the copy
    // leaks; copied here as a bare pointer, the block would be released twice.
    switch (value->type) {
    case kCodeDefault:
    case kCodeWord2:
    case kCodeWord4: a.word[0] = v.word[0]; break;
    case kCodeText: a.text = dupText(v.text); break;
    case kCodeWords5:
    case kCodeWords13:
    case kCodeWords15: a.words = dupList(&v.words, Bitwise()); break;
    case kCodeStrings: a.strings = dupStrings(&v.strings); break;
    case kCodePairs7:
    case kCodePairs12: a.pairs = dupList(&v.pairs, Bitwise()); break;
    case kCodeTextRecs: a.textRecs = dupList(&v.textRecs, DupTextRec()); break;
    case kCodePair: a.pair = v.pair; break;
    case kCodeQuad: a.quad = v.quad; break;
    case kCodeBytes: a.bytes = dupList(&v.bytes, Bitwise()); break;
    case kCodeGroupRecs: a.groupRecs = dupList(&v.groupRecs, DupGroupRec()); break;
    case kCodeLabelRecs: a.labelRecs = dupList(&v.labelRecs, DupLabelRec()); break;
    case kCodeBlock:
        // A NULL block stays NULL, and so does one whose allocation fails; the type code is kept
        // either way.
        if (v.block) {
            a.block = zeroedArray<Block24>(1);
            if (a.block) *a.block = *v.block;
        }
        break;
    default: break;  // no known layout: the copy's value area stays zero
    }
}

void dupProp(PropVal *to, const PropVal *value) {
    to->num = 0;
    to->name = nullptr;
    if (!value) {
        dupValue(&to->value, nullptr);
        return;
    }
    to->num = value->num;
    // A missing name stays NULL, whereas dupText alone would turn it into an allocated empty text.
    if (value->name) to->name = dupText(value->name);
    dupValue(&to->value, &value->value);
}

void freeValue(TypedVal *value) {
    TypedValArea &v = value->value;
    // Codes that hold plain words, a pair or a quad own nothing and fall to the default. The type
    // code is left as it was, and since released pointers are cleared, a second call is harmless.
    switch (value->type) {
    case kCodeText: freeBlock(&v.text); break;
    case kCodeWords5:
    case kCodeWords13:
    case kCodeWords15: freeList(&v.words, Bitwise()); break;
    case kCodeStrings: freeStrings(&v.strings); break;
    case kCodePairs7:
    case kCodePairs12: freeList(&v.pairs, Bitwise()); break;
    case kCodeTextRecs: freeList(&v.textRecs, FreeTextRec()); break;
    case kCodeBytes: freeList(&v.bytes, Bitwise()); break;
    case kCodeGroupRecs: freeList(&v.groupRecs, FreeGroupRec()); break;
    case kCodeLabelRecs: freeList(&v.labelRecs, FreeLabelRec()); break;
    case kCodeBlock: freeBlock(&v.block); break;
    default: break;
    }
}

inline void freeProp(PropVal *value) {
    freeBlock(&value->name);
    freeValue(&value->value);
}

struct FreePropElem {
    void operator()(PropVal *p) const { freeProp(p); }
};

// Room, in entries, of a list that holds `count` entries: 8, then the smallest power of two above.
uint64_t capacityFor(uint32_t count) {
    // The capacity is not stored in the list but worked out from the count: 7 gives 8, 8 gives 16,
    // 15 gives 16 and 16 gives 32. The 64-bit type matters for counts from 2^31 up, where a 32-bit
    // shift would reach 0 and the loop would not end.
    if (count < 8) return 8;
    uint64_t c = 16;
    while (c <= count) c <<= 1;
    return c;
}

}  // namespace

extern "C" {

void Q_API FreeField(void *fieldAddress) {
    if (!fieldAddress) return;
    void *block;
    // The field may be a pointer of any type, so its bits are moved with memcpy instead of through
    // a void ** that would not match the field's real type.
    std::memcpy(&block, fieldAddress, sizeof block);
    if (block) ApiMemRelease(block);
    block = nullptr;
    std::memcpy(fieldAddress, &block, sizeof block);
}

// A linear search in which the first match wins; a later entry with the same number is not seen,
// by SetProp either.
int Q_API FindProp(const PropVals *list, int num) {
    if (!list || !list->items) return Q_PROP_NOT_FOUND;
    for (uint32_t i = 0; i < list->count; ++i)
        if (list->items[i].num == num) return static_cast<int>(i);
    return Q_PROP_NOT_FOUND;
}

PropVals Q_API NewPropVals(int count) {
    PropVals list;
    // A negative count skips the allocation and gives the same empty list as a failed one, so
    // callers need only test items.
    list.items = count >= 0 ? zeroedArray<PropVal>(static_cast<uint32_t>(count)) : nullptr;
    list.count = list.items ? static_cast<uint32_t>(count) : 0;
    return list;
}

// Replaces the entry with this number or appends a new one. The list takes a deep copy, so the
// caller keeps ownership of *value.
void Q_API SetProp(PropVals *list, int num, const TypedVal *value) {
    if (!list) return;
    // Copied before the list changes: the value may live inside the list itself.
    TypedVal copy = DupTypedVal(value);
    PropVal *entry;
    const int at = FindProp(list, num);
    if (at >= 0) {
        entry = &list->items[at];
        FreePropVal(entry);
    } else {
        // A count without an array is not believed: the list then starts again at entry 0.
        const uint32_t n = list->items ? list->count : 0;
        int bytes = 0;
        void *grown = nullptr;
        // Asks for room on each append, but the size changes only when the count reaches 8 or a
        // higher power of two. This also enlarges arrays allocated to an exact size, such as those
        // from NewPropVals: 20 entries get room for 32.
        if (ByteSize(capacityFor(n), sizeof(PropVal), &bytes)) grown = ApiMemResize(list->items, bytes);
        if (!grown) {  // the old array is still in place: keep the list as it was
            FreeTypedVal(&copy);
            return;
        }
        list->items = static_cast<PropVal *>(grown);
        list->count = n + 1;
        entry = &list->items[n];
    }
    // All three fields are written because an appended slot is not known to be zeroed, and a
    // replaced one still has its old number and code.
    entry->num = num;
    entry->name = nullptr;
    // Ownership of the copy's memory passes to the list here, so the local copy must not be
    // released.
    entry->value = copy;
}

// A NULL text is stored as an allocated empty text, because SetProp copies it through dupText.
void Q_API SetPropString(PropVals *list, int num, const char *text) {
    TypedVal v = defaultTypedVal();
    v.type = kCodeText;
    v.value.text = const_cast<char *>(text);  // only read by the copy
    SetProp(list, num, &v);
}

void Q_API SetPropCode1(PropVals *list, int num, int32_t value) {
    TypedVal v = defaultTypedVal();
    v.value.word[0] = value;
    SetProp(list, num, &v);
}

void Q_API SetPropCode2(PropVals *list, int num, int32_t value) {
    TypedVal v = defaultTypedVal();
    v.type = kCodeWord2;
    v.value.word[0] = value;
    SetProp(list, num, &v);
}

void Q_API SetPropStringList(PropVals *list, int num, const StringList *strings) {
    TypedVal v = defaultTypedVal();
    v.type = kCodeStrings;
    // A borrowed view of the caller's array; SetProp makes the deep copy, so v must not be
    // released. NULL leaves an empty list.
    if (strings) v.value.strings = *strings;
    SetProp(list, num, &v);
}

// The caller owns the result and releases it with FreeTypedVal.
TypedVal Q_API DupTypedVal(const TypedVal *value) {
    TypedVal copy;
    dupValue(&copy, value);
    return copy;
}

PropVal Q_API DupPropVal(const PropVal *value) {
    PropVal copy;
    dupProp(&copy, value);
    return copy;
}

PropVals Q_API DupPropVals(const PropVals *list) {
    const uint32_t n = list && list->items ? list->count : 0;
    // A count beyond int cannot be passed on, so -1 requests the empty list instead.
    PropVals copy = n > static_cast<uint32_t>(INT_MAX) ? NewPropVals(-1) : NewPropVals(static_cast<int>(n));
    // Bounded by the copy's count, which is 0 after a failed allocation and for a NULL list, so
    // neither pointer is followed then.
    for (uint32_t i = 0; i < copy.count; ++i) dupProp(&copy.items[i], &list->items[i]);
    return copy;
}

StringList Q_API DupStringList(const StringList *list) { return dupStrings(list); }
Word32List Q_API DupWord32List(const Word32List *list) { return dupList(list, Bitwise()); }
PairList Q_API DupPairList(const PairList *list) { return dupList(list, Bitwise()); }
ByteList Q_API DupByteList(const ByteList *list) { return dupList(list, Bitwise()); }
QuadList Q_API DupQuadList(const QuadList *list) { return dupList(list, Bitwise()); }
TextRecList Q_API DupTextRecList(const TextRecList *list) { return dupList(list, DupTextRec()); }
LabelRecList Q_API DupLabelRecList(const LabelRecList *list) { return dupList(list, DupLabelRec()); }
GroupRecList Q_API DupGroupRecList(const GroupRecList *list) { return dupList(list, DupGroupRec()); }

TaggedItemList Q_API NewTaggedItemList(int count) {
    TaggedItemList list;
    // A count of 0 still allocates one element, so NULL items means failure or a negative count,
    // not an empty list. The reported count stays 0.
    list.items = count >= 0 ? zeroedArray<TaggedItem>(count > 0 ? static_cast<uint32_t>(count) : 1u) : nullptr;
    list.count = list.items ? static_cast<uint32_t>(count) : 0;
    return list;
}

TaggedItemList Q_API DupTaggedItemList(const TaggedItemList *list) {
    const uint32_t n = list && list->items ? list->count : 0;
    TaggedItemList copy = n > static_cast<uint32_t>(INT_MAX) ? NewTaggedItemList(-1)
                                                             : NewTaggedItemList(static_cast<int>(n));
    for (uint32_t i = 0; i < copy.count; ++i) {
        const TaggedItem &from = list->items[i];
        TaggedItem &to = copy.items[i];
        to.word = from.word;
        to.tag = from.tag;
        // The tag decides which member of the data area is live; a text gets its own block, so
        // that both lists can be released.
        if (from.tag == Q_TAG_TEXT)
            to.data.text = dupText(from.data.text);
        else
            to.data.value = from.data.value;
    }
    return copy;
}

void Q_API FreeTypedVal(TypedVal *value) {
    if (value) freeValue(value);
}

void Q_API FreePropVal(PropVal *value) {
    if (value) freeProp(value);
}

// Releases each entry's name and value, then the array. The PropVals record itself belongs to the
// caller and is left empty and reusable.
void Q_API FreePropVals(PropVals *list) { freeList(list, FreePropElem()); }
void Q_API FreeStringList(StringList *list) { freeStrings(list); }
void Q_API FreeWord32List(Word32List *list) { freeList(list, Bitwise()); }
void Q_API FreePairList(PairList *list) { freeList(list, Bitwise()); }
void Q_API FreeByteList(ByteList *list) { freeList(list, Bitwise()); }
void Q_API FreeQuadList(QuadList *list) { freeList(list, Bitwise()); }
void Q_API FreeTextRecList(TextRecList *list) { freeList(list, FreeTextRec()); }
void Q_API FreeLabelRecList(LabelRecList *list) { freeList(list, FreeLabelRec()); }
void Q_API FreeGroupRecList(GroupRecList *list) { freeList(list, FreeGroupRec()); }
void Q_API FreeTaggedItemList(TaggedItemList *list) { freeList(list, FreeTaggedItem()); }

}  // extern "C"
