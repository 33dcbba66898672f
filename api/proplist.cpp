// Property-list editing, and copies and releases with the runtime's memory functions.
#include "orvane/api.h"
#include "orvane/util.h"

#include "api/typecodes.h"

#include <cstring>
#include <type_traits>

namespace {

using namespace ovdata;

template <typename List>
using ElemOf = std::remove_pointer_t<decltype(List::items)>;

// A zeroed array of `count` elements, or NULL.
template <typename Elem>
Elem *zeroedArray(uint32_t count) {
    int bytes = 0;
    if (!ByteSize(count, sizeof(Elem), &bytes)) return nullptr;
    return static_cast<Elem *>(ApiMemAllocZeroed(static_cast<int>(count), static_cast<int>(sizeof(Elem))));
}

// Copy of a plain or record list: the source's count with a zeroed array of that many elements, filled
// from the source when both arrays exist. With no record copier the elements are copied bitwise.
template <typename List, typename DupElem>
List dupList(const List *source, DupElem dupElem) {
    using Elem = ElemOf<List>;
    List copy;
    copy.count = source ? source->count : 0;
    copy.items = zeroedArray<Elem>(copy.count);
    if (source && source->items && copy.items) {
        if constexpr (std::is_same_v<DupElem, std::nullptr_t>)
            std::memcpy(copy.items, source->items, size_t(copy.count) * sizeof(Elem));
        else
            for (uint32_t i = 0; i < copy.count; ++i) dupElem(&copy.items[i], &source->items[i]);
    }
    return copy;
}

// Releases what each element owns (when items is not NULL), then the array.
template <typename List, typename FreeElem>
void freeList(List *list, FreeElem freeElem) {
    if (!list) return;
    if (!list->items) list->count = 0;
    if constexpr (!std::is_same_v<FreeElem, std::nullptr_t>)
        for (uint32_t i = 0; i < list->count; ++i) freeElem(&list->items[i]);
    FreeField(&list->items);
    list->count = 0;
}

void dupStringElem(char **to, char *const *from) { *to = ApiTextDuplicate(*from); }
void freeStringElem(char **s) { FreeField(s); }

void dupTextRec(TextRec *to, const TextRec *from) {
    to->word0 = from->word0;
    to->word1 = from->word1;
    to->text = ApiTextDuplicate(from->text);
    to->word3 = from->word3;
}
void freeTextRec(TextRec *r) { FreeField(&r->text); }

void dupLabelRec(LabelRec *to, const LabelRec *from) {
    to->text = ApiTextDuplicate(from->text);
    to->strings = DupStringList(&from->strings);
    to->value = from->value;
}
void freeLabelRec(LabelRec *r) {
    FreeField(&r->text);
    FreeStringList(&r->strings);
}

void dupGroupRec(GroupRec *to, const GroupRec *from) {
    to->name = ApiTextDuplicate(from->name);
    to->list1 = DupStringList(&from->list1);
    to->list2 = DupStringList(&from->list2);
    to->text1 = ApiTextDuplicate(from->text1);
    to->text2 = ApiTextDuplicate(from->text2);
    std::memcpy(to->word, from->word, sizeof to->word);
}
void freeGroupRec(GroupRec *r) {
    FreeField(&r->name);
    FreeStringList(&r->list1);
    FreeStringList(&r->list2);
    FreeField(&r->text1);
    FreeField(&r->text2);
}

void freeTaggedItem(TaggedItem *item) {
    if (item->tag == Q_TAG_TEXT) FreeField(&item->data.text);
}

void freePropElem(PropVal *p) { FreePropVal(p); }

TypedVal defaultTypedVal() {
    TypedVal v;
    std::memset(&v, 0, sizeof v);
    v.type = kCodeDefault;
    return v;
}

// Room, in entries, of a list that holds `count` entries: 8, then the smallest power of two above.
uint64_t capacityFor(uint32_t count) {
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
    std::memcpy(&block, fieldAddress, sizeof block);
    if (block) ApiMemRelease(block);
    block = nullptr;
    std::memcpy(fieldAddress, &block, sizeof block);
}

int Q_API FindProp(const PropVals *list, int num) {
    if (!list || !list->items) return Q_PROP_NOT_FOUND;
    for (uint32_t i = 0; i < list->count; ++i)
        if (list->items[i].num == num) return static_cast<int>(i);
    return Q_PROP_NOT_FOUND;
}

PropVals Q_API NewPropVals(int count) {
    PropVals list;
    list.items = count >= 0 ? zeroedArray<PropVal>(static_cast<uint32_t>(count)) : nullptr;
    list.count = list.items ? static_cast<uint32_t>(count) : 0;
    return list;
}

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
        const uint32_t n = list->items ? list->count : 0;
        int bytes = 0;
        void *grown = nullptr;
        if (ByteSize(capacityFor(n), sizeof(PropVal), &bytes)) grown = ApiMemResize(list->items, bytes);
        if (!grown) {  // the old array is still in place: keep the list as it was
            FreeTypedVal(&copy);
            return;
        }
        list->items = static_cast<PropVal *>(grown);
        list->count = n + 1;
        entry = &list->items[n];
    }
    entry->num = num;
    entry->name = nullptr;
    entry->value = copy;
}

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
    if (strings) v.value.strings = *strings;
    SetProp(list, num, &v);
}

TypedVal Q_API DupTypedVal(const TypedVal *value) {
    TypedVal copy = defaultTypedVal();
    if (!value) return copy;
    copy.type = value->type;
    const TypedValArea &v = value->value;
    TypedValArea &to = copy.value;
    switch (value->type) {
    case kCodeDefault:
    case kCodeWord2:
    case kCodeWord4: to.word[0] = v.word[0]; break;
    case kCodeText: to.text = ApiTextDuplicate(v.text); break;
    case kCodeWords5:
    case kCodeWords13:
    case kCodeWords15: to.words = DupWord32List(&v.words); break;
    case kCodeStrings: to.strings = DupStringList(&v.strings); break;
    case kCodePairs7:
    case kCodePairs12: to.pairs = DupPairList(&v.pairs); break;
    case kCodeTextRecs: to.textRecs = DupTextRecList(&v.textRecs); break;
    case kCodePair: to.pair = v.pair; break;
    case kCodeQuad: to.quad = v.quad; break;
    case kCodeBytes: to.bytes = DupByteList(&v.bytes); break;
    case kCodeGroupRecs: to.groupRecs = DupGroupRecList(&v.groupRecs); break;
    case kCodeLabelRecs: to.labelRecs = DupLabelRecList(&v.labelRecs); break;
    case kCodeBlock:
        if (v.block) {
            to.block = zeroedArray<Block24>(1);
            if (to.block) *to.block = *v.block;
        }
        break;
    default: break;  // no known layout: the copy's value area stays zero
    }
    return copy;
}

PropVal Q_API DupPropVal(const PropVal *value) {
    PropVal copy;
    copy.num = 0;
    copy.name = nullptr;
    if (!value) {
        copy.value = defaultTypedVal();
        return copy;
    }
    copy.num = value->num;
    if (value->name) copy.name = ApiTextDuplicate(value->name);
    copy.value = DupTypedVal(&value->value);
    return copy;
}

PropVals Q_API DupPropVals(const PropVals *list) {
    const uint32_t n = list && list->items ? list->count : 0;
    PropVals copy = n > static_cast<uint32_t>(INT_MAX) ? NewPropVals(-1) : NewPropVals(static_cast<int>(n));
    for (uint32_t i = 0; i < copy.count; ++i) copy.items[i] = DupPropVal(&list->items[i]);
    return copy;
}

StringList Q_API DupStringList(const StringList *list) { return dupList(list, dupStringElem); }
Word32List Q_API DupWord32List(const Word32List *list) { return dupList(list, nullptr); }
PairList Q_API DupPairList(const PairList *list) { return dupList(list, nullptr); }
ByteList Q_API DupByteList(const ByteList *list) { return dupList(list, nullptr); }
QuadList Q_API DupQuadList(const QuadList *list) { return dupList(list, nullptr); }
TextRecList Q_API DupTextRecList(const TextRecList *list) { return dupList(list, dupTextRec); }
LabelRecList Q_API DupLabelRecList(const LabelRecList *list) { return dupList(list, dupLabelRec); }
GroupRecList Q_API DupGroupRecList(const GroupRecList *list) { return dupList(list, dupGroupRec); }

TaggedItemList Q_API NewTaggedItemList(int count) {
    TaggedItemList list;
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
        if (from.tag == Q_TAG_TEXT)
            to.data.text = ApiTextDuplicate(from.data.text);
        else
            to.data.value = from.data.value;
    }
    return copy;
}

void Q_API FreeTypedVal(TypedVal *value) {
    if (!value) return;
    TypedValArea &v = value->value;
    switch (value->type) {
    case kCodeText: FreeField(&v.text); break;
    case kCodeWords5:
    case kCodeWords13:
    case kCodeWords15: FreeWord32List(&v.words); break;
    case kCodeStrings: FreeStringList(&v.strings); break;
    case kCodePairs7:
    case kCodePairs12: FreePairList(&v.pairs); break;
    case kCodeTextRecs: FreeTextRecList(&v.textRecs); break;
    case kCodeBytes: FreeByteList(&v.bytes); break;
    case kCodeGroupRecs: FreeGroupRecList(&v.groupRecs); break;
    case kCodeLabelRecs: FreeLabelRecList(&v.labelRecs); break;
    case kCodeBlock: FreeField(&v.block); break;
    default: break;
    }
}

void Q_API FreePropVal(PropVal *value) {
    if (!value) return;
    FreeField(&value->name);
    FreeTypedVal(&value->value);
}

void Q_API FreePropVals(PropVals *list) { freeList(list, freePropElem); }
void Q_API FreeStringList(StringList *list) { freeList(list, freeStringElem); }
void Q_API FreeWord32List(Word32List *list) { freeList(list, nullptr); }
void Q_API FreePairList(PairList *list) { freeList(list, nullptr); }
void Q_API FreeByteList(ByteList *list) { freeList(list, nullptr); }
void Q_API FreeQuadList(QuadList *list) { freeList(list, nullptr); }
void Q_API FreeTextRecList(TextRecList *list) { freeList(list, freeTextRec); }
void Q_API FreeLabelRecList(LabelRecList *list) { freeList(list, freeLabelRec); }
void Q_API FreeGroupRecList(GroupRecList *list) { freeList(list, freeGroupRec); }
void Q_API FreeTaggedItemList(TaggedItemList *list) { freeList(list, freeTaggedItem); }

}  // extern "C"
