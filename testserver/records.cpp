#include "testserver/records.h"

#include "orvane/api.h"
#include "testserver/recorder.h"

#include <cstring>
#include <type_traits>

namespace ovtest {

using namespace ovmethods;

namespace {

// The type codes whose value area owns memory.
enum : int32_t {
    kText = 3, kWords5 = 5, kStrings = 6, kPairs7 = 7, kTextRecs = 8, kPairs12 = 12, kWords13 = 13,
    kBytes = 14, kWords15 = 15, kGroupRecs = 17, kLabelRecs = 18, kBlock = 19,
};

void copyText(char **to, char *const *from, BlockAlloc alloc) {
    char *copy = nullptr;
    if (*from) {
        const size_t n = std::strlen(*from) + 1;
        copy = static_cast<char *>(alloc(n));
        if (copy) std::memcpy(copy, *from, n);
    }
    *to = copy;
}

void freeText(char **text, BlockFree free) {
    if (*text) free(*text);
    *text = nullptr;
}

void copyStrings(StringList *to, const StringList *from, BlockAlloc alloc);
void freeStrings(StringList *list, BlockFree free);

// Per element: copies and frees of what it owns, after a bitwise copy.
void copyElem(char **to, char *const *from, BlockAlloc alloc) { copyText(to, from, alloc); }
void freeElem(char **e, BlockFree free) { freeText(e, free); }
void copyElem(TextRec *to, const TextRec *from, BlockAlloc alloc) { copyText(&to->text, &from->text, alloc); }
void freeElem(TextRec *e, BlockFree free) { freeText(&e->text, free); }
void copyElem(LabelRec *to, const LabelRec *from, BlockAlloc alloc) {
    copyText(&to->text, &from->text, alloc);
    copyStrings(&to->strings, &from->strings, alloc);
}
void freeElem(LabelRec *e, BlockFree free) {
    freeText(&e->text, free);
    freeStrings(&e->strings, free);
}
void copyElem(GroupRec *to, const GroupRec *from, BlockAlloc alloc) {
    copyText(&to->name, &from->name, alloc);
    copyStrings(&to->list1, &from->list1, alloc);
    copyStrings(&to->list2, &from->list2, alloc);
    copyText(&to->text1, &from->text1, alloc);
    copyText(&to->text2, &from->text2, alloc);
}
void freeElem(GroupRec *e, BlockFree free) {
    freeText(&e->name, free);
    freeStrings(&e->list1, free);
    freeStrings(&e->list2, free);
    freeText(&e->text1, free);
    freeText(&e->text2, free);
}
void copyElem(TaggedItem *to, const TaggedItem *from, BlockAlloc alloc) {
    if (from->tag == Q_TAG_TEXT) copyText(&to->data.text, &from->data.text, alloc);
}
void freeElem(TaggedItem *e, BlockFree free) {
    if (e->tag == Q_TAG_TEXT) freeText(&e->data.text, free);
}
void copyValue(TypedVal *to, const TypedVal *from, BlockAlloc alloc);
void freeValue(TypedVal *value, BlockFree free);
void copyElem(PropVal *to, const PropVal *from, BlockAlloc alloc) {
    if (from->num == 0) copyText(&to->name, &from->name, alloc);
    copyValue(&to->value, &from->value, alloc);
}
void freeElem(PropVal *e, BlockFree free) {
    if (e->num == 0) freeText(&e->name, free);
    freeValue(&e->value, free);
}
// Flat elements own nothing.
template <typename Elem> void copyElem(Elem *, const Elem *, BlockAlloc) {}
template <typename Elem> void freeElem(Elem *, BlockFree) {}

// The count as given; items null when the source's are, else an array of count elements (also for 0).
template <typename List> void copyList(List *to, const List *from, BlockAlloc alloc) {
    using Elem = std::remove_pointer_t<decltype(List::items)>;
    to->count = from->count;
    to->items = nullptr;
    if (!from->items) return;
    to->items = static_cast<Elem *>(alloc(size_t(from->count) * sizeof(Elem)));
    if (!to->items) return;
    std::memcpy(static_cast<void *>(to->items), from->items, size_t(from->count) * sizeof(Elem));
    for (uint32_t i = 0; i < from->count; ++i) copyElem(&to->items[i], &from->items[i], alloc);
}

template <typename List> void freeList(List *list, BlockFree free) {
    if (list->items) {
        for (uint32_t i = 0; i < list->count; ++i) freeElem(&list->items[i], free);
        free(list->items);
    }
    list->items = nullptr;
    list->count = 0;
}

void copyStrings(StringList *to, const StringList *from, BlockAlloc alloc) { copyList(to, from, alloc); }
void freeStrings(StringList *list, BlockFree free) { freeList(list, free); }

void copyValue(TypedVal *to, const TypedVal *from, BlockAlloc alloc) {
    *to = *from;
    TypedValArea &t = to->value;
    const TypedValArea &f = from->value;
    switch (from->type) {
    case kText: copyText(&t.text, &f.text, alloc); break;
    case kWords5:
    case kWords13:
    case kWords15: copyList(&t.words, &f.words, alloc); break;
    case kStrings: copyList(&t.strings, &f.strings, alloc); break;
    case kPairs7:
    case kPairs12: copyList(&t.pairs, &f.pairs, alloc); break;
    case kTextRecs: copyList(&t.textRecs, &f.textRecs, alloc); break;
    case kBytes: copyList(&t.bytes, &f.bytes, alloc); break;
    case kGroupRecs: copyList(&t.groupRecs, &f.groupRecs, alloc); break;
    case kLabelRecs: copyList(&t.labelRecs, &f.labelRecs, alloc); break;
    case kBlock:
        if (f.block) {
            t.block = static_cast<Block24 *>(alloc(sizeof(Block24)));
            if (t.block) *t.block = *f.block;
        }
        break;
    default: break;
    }
}

void freeValue(TypedVal *value, BlockFree free) {
    TypedValArea &v = value->value;
    switch (value->type) {
    case kText: freeText(&v.text, free); break;
    case kWords5:
    case kWords13:
    case kWords15: freeList(&v.words, free); break;
    case kStrings: freeList(&v.strings, free); break;
    case kPairs7:
    case kPairs12: freeList(&v.pairs, free); break;
    case kTextRecs: freeList(&v.textRecs, free); break;
    case kBytes: freeList(&v.bytes, free); break;
    case kGroupRecs: freeList(&v.groupRecs, free); break;
    case kLabelRecs: freeList(&v.labelRecs, free); break;
    case kBlock:
        if (v.block) free(v.block);
        v.block = nullptr;
        break;
    default: break;
    }
}

template <typename Flat> std::string words(const char *name, const void *record) {
    const Flat &r = *static_cast<const Flat *>(record);
    std::string text = std::string(name) + "{";
    for (size_t i = 0; i < sizeof r.word / sizeof r.word[0]; ++i)
        text += (i ? "," : "") + std::to_string(r.word[i]);
    return text + "}";
}

template <typename List> std::string counted(const char *name, const void *record) {
    const List &l = *static_cast<const List *>(record);
    return std::string(name) + "[" + std::to_string(l.count) + (l.items ? "]" : ", no items]");
}

}  // namespace

size_t RecordSize(Param kind) {
    switch (kind) {
    case kString: return sizeof(char *);
    case kWordPair: return sizeof(WordPair);
    case kWordTriple: return sizeof(WordTriple);
    case kWordQuad: return sizeof(WordQuad);
    case kBlock24: return sizeof(Block24);
    case kTypedVal: return sizeof(TypedVal);
    case kPropVal: return sizeof(PropVal);
    default: return IsRecord(kind) ? 8 : sizeof(int32_t);  // every list record is 8 bytes
    }
}

void CopyRecord(Param kind, void *destination, const void *source, BlockAlloc alloc) {
    std::memcpy(destination, source, RecordSize(kind));
    switch (kind) {
    case kString: copyText(static_cast<char **>(destination), static_cast<char *const *>(source), alloc); break;
    case kStringList: copyList(static_cast<StringList *>(destination), static_cast<const StringList *>(source), alloc); break;
    case kWord32List: copyList(static_cast<Word32List *>(destination), static_cast<const Word32List *>(source), alloc); break;
    case kPairList: copyList(static_cast<PairList *>(destination), static_cast<const PairList *>(source), alloc); break;
    case kByteList: copyList(static_cast<ByteList *>(destination), static_cast<const ByteList *>(source), alloc); break;
    case kQuadList: copyList(static_cast<QuadList *>(destination), static_cast<const QuadList *>(source), alloc); break;
    case kTextRecList: copyList(static_cast<TextRecList *>(destination), static_cast<const TextRecList *>(source), alloc); break;
    case kLabelRecList: copyList(static_cast<LabelRecList *>(destination), static_cast<const LabelRecList *>(source), alloc); break;
    case kGroupRecList: copyList(static_cast<GroupRecList *>(destination), static_cast<const GroupRecList *>(source), alloc); break;
    case kTaggedItemList: copyList(static_cast<TaggedItemList *>(destination), static_cast<const TaggedItemList *>(source), alloc); break;
    case kPropVals: copyList(static_cast<PropVals *>(destination), static_cast<const PropVals *>(source), alloc); break;
    case kTypedVal: copyValue(static_cast<TypedVal *>(destination), static_cast<const TypedVal *>(source), alloc); break;
    case kPropVal: copyElem(static_cast<PropVal *>(destination), static_cast<const PropVal *>(source), alloc); break;
    default: break;  // flat records: the bitwise copy
    }
}

void FreeRecord(Param kind, void *record, BlockFree free) {
    switch (kind) {
    case kString: freeText(static_cast<char **>(record), free); break;
    case kStringList: freeList(static_cast<StringList *>(record), free); break;
    case kWord32List: freeList(static_cast<Word32List *>(record), free); break;
    case kPairList: freeList(static_cast<PairList *>(record), free); break;
    case kByteList: freeList(static_cast<ByteList *>(record), free); break;
    case kQuadList: freeList(static_cast<QuadList *>(record), free); break;
    case kTextRecList: freeList(static_cast<TextRecList *>(record), free); break;
    case kLabelRecList: freeList(static_cast<LabelRecList *>(record), free); break;
    case kGroupRecList: freeList(static_cast<GroupRecList *>(record), free); break;
    case kTaggedItemList: freeList(static_cast<TaggedItemList *>(record), free); break;
    case kPropVals: freeList(static_cast<PropVals *>(record), free); break;
    case kTypedVal: freeValue(static_cast<TypedVal *>(record), free); break;
    case kPropVal: freeElem(static_cast<PropVal *>(record), free); break;
    default: break;
    }
}

std::string DescribeRecord(Param kind, const void *record) {
    switch (kind) {
    case kString: return QuotedText(*static_cast<char *const *>(record));
    case kWordPair: return words<WordPair>("WordPair", record);
    case kWordTriple: return words<WordTriple>("WordTriple", record);
    case kWordQuad: return words<WordQuad>("WordQuad", record);
    case kBlock24: return words<Block24>("Block24", record);
    case kStringList: return counted<StringList>("StringList", record);
    case kWord32List: return counted<Word32List>("Word32List", record);
    case kPairList: return counted<PairList>("PairList", record);
    case kByteList: return counted<ByteList>("ByteList", record);
    case kQuadList: return counted<QuadList>("QuadList", record);
    case kTextRecList: return counted<TextRecList>("TextRecList", record);
    case kLabelRecList: return counted<LabelRecList>("LabelRecList", record);
    case kGroupRecList: return counted<GroupRecList>("GroupRecList", record);
    case kTaggedItemList: return counted<TaggedItemList>("TaggedItemList", record);
    case kPropVals: return counted<PropVals>("PropVals", record);
    case kTypedVal: return "TypedVal(" + std::to_string(static_cast<const TypedVal *>(record)->type) + ")";
    case kPropVal: return "PropVal(" + std::to_string(static_cast<const PropVal *>(record)->num) + ")";
    default: return std::string();
    }
}

}  // namespace ovtest
