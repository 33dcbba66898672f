// Deep copies and releases of typed values, property values and every list kind, with the memory
// functions the caller hands in.
#include "orvane/api.h"
#include "orvane/util.h"

#include "api/typecodes.h"

#include <cstring>
#include <type_traits>

namespace {

using ovdata::ByteSize;

template <typename List>
using ElemOf = std::remove_pointer_t<decltype(List::items)>;

// Allocates a copy's array and fills it from the source. The source is read before the destination is
// written, so the two may be one record. A source with NULL items counts as empty. When the array
// cannot be had the copy is an empty list with NULL items. With a record copier each element is copied
// by it; without, the elements are copied bitwise.
template <typename List, typename CopyElem>
void copyList(List *destination, const List *source, AllocFn alloc, CopyElem copyElem) {
    using Elem = ElemOf<List>;
    const Elem *from = source->items;
    const uint32_t count = from ? source->count : 0;
    int bytes = 0;
    Elem *to = nullptr;
    if (ByteSize(count, sizeof(Elem), &bytes)) to = static_cast<Elem *>(alloc(bytes));
    const uint32_t n = to ? count : 0;
    if constexpr (std::is_same_v<CopyElem, std::nullptr_t>) {
        if (n) std::memcpy(to, from, static_cast<size_t>(bytes));
    } else {
        for (uint32_t i = 0; i < n; ++i) copyElem(&to[i], &from[i], alloc);
    }
    destination->count = n;
    destination->items = to;
}

// Releases what each element owns (not when items is NULL), then the array, always.
template <typename List, typename ReleaseElem>
void releaseList(List *list, DeallocFn release, ReleaseElem releaseElem) {
    if (!list) return;
    if constexpr (!std::is_same_v<ReleaseElem, std::nullptr_t>) {
        if (list->items)
            for (uint32_t i = 0; i < list->count; ++i) releaseElem(&list->items[i], release);
    }
    release(list->items);
    list->items = nullptr;
    list->count = 0;
}

void copyStringElem(char **to, char *const *from, AllocFn alloc) { CopyString(to, from, alloc); }
void releaseStringElem(char **s, DeallocFn release) { ReleaseString(s, release); }

void copyTextRec(TextRec *to, const TextRec *from, AllocFn alloc) {
    *to = *from;
    CopyString(&to->text, &from->text, alloc);
}
void releaseTextRec(TextRec *r, DeallocFn release) { ReleaseString(&r->text, release); }

void copyLabelRec(LabelRec *to, const LabelRec *from, AllocFn alloc) {
    std::memcpy(to, from, sizeof *to);  // the bytes after the 16-bit value come over as well
    CopyString(&to->text, &from->text, alloc);
    CopyStringList(&to->strings, &from->strings, alloc);
}
void releaseLabelRec(LabelRec *r, DeallocFn release) {
    ReleaseString(&r->text, release);
    ReleaseStringList(&r->strings, release);
}

void copyGroupRec(GroupRec *to, const GroupRec *from, AllocFn alloc) {
    *to = *from;
    CopyString(&to->name, &from->name, alloc);
    CopyStringList(&to->list1, &from->list1, alloc);
    CopyStringList(&to->list2, &from->list2, alloc);
    CopyString(&to->text1, &from->text1, alloc);
    CopyString(&to->text2, &from->text2, alloc);
}
void releaseGroupRec(GroupRec *r, DeallocFn release) {
    ReleaseString(&r->name, release);
    ReleaseStringList(&r->list1, release);
    ReleaseStringList(&r->list2, release);
    ReleaseString(&r->text1, release);
    ReleaseString(&r->text2, release);
}

void copyTaggedItem(TaggedItem *to, const TaggedItem *from, AllocFn alloc) {
    *to = *from;
    if (from->tag == Q_TAG_TEXT) CopyString(&to->data.text, &from->data.text, alloc);
}
void releaseTaggedItem(TaggedItem *item, DeallocFn release) {
    if (item->tag == Q_TAG_TEXT) ReleaseString(&item->data.text, release);
}

void copyPropElem(PropVal *to, const PropVal *from, AllocFn alloc) { CopyPropVal(to, from, alloc); }
void releasePropElem(PropVal *p, DeallocFn release) { ReleasePropVal(p, release); }

}  // namespace

extern "C" {

void Q_API CopyString(char **destination, char *const *source, AllocFn alloc) {
    const char *text = *source;
    char *copy = nullptr;
    if (text) {
        const int n = Q_TextLength(text) + 1;
        copy = static_cast<char *>(alloc(n));
        if (copy) std::memcpy(copy, text, static_cast<size_t>(n));
    }
    *destination = copy;
}

void Q_API ReleaseString(char **string, DeallocFn release) {
    if (!string) return;
    if (*string) release(*string);
    *string = nullptr;
}

void Q_API CopyStringList(StringList *destination, const StringList *source, AllocFn alloc) {
    copyList(destination, source, alloc, copyStringElem);
}
void Q_API ReleaseStringList(StringList *list, DeallocFn release) { releaseList(list, release, releaseStringElem); }

void Q_API CopyWord32List(Word32List *destination, const Word32List *source, AllocFn alloc) {
    copyList(destination, source, alloc, nullptr);
}
void Q_API ReleaseWord32List(Word32List *list, DeallocFn release) { releaseList(list, release, nullptr); }

void Q_API CopyPairList(PairList *destination, const PairList *source, AllocFn alloc) {
    copyList(destination, source, alloc, nullptr);
}
void Q_API ReleasePairList(PairList *list, DeallocFn release) { releaseList(list, release, nullptr); }

void Q_API CopyByteList(ByteList *destination, const ByteList *source, AllocFn alloc) {
    copyList(destination, source, alloc, nullptr);
}
void Q_API ReleaseByteList(ByteList *list, DeallocFn release) { releaseList(list, release, nullptr); }

void Q_API CopyQuadList(QuadList *destination, const QuadList *source, AllocFn alloc) {
    copyList(destination, source, alloc, nullptr);
}
void Q_API ReleaseQuadList(QuadList *list, DeallocFn release) { releaseList(list, release, nullptr); }

void Q_API CopyTextRecList(TextRecList *destination, const TextRecList *source, AllocFn alloc) {
    copyList(destination, source, alloc, copyTextRec);
}
void Q_API ReleaseTextRecList(TextRecList *list, DeallocFn release) { releaseList(list, release, releaseTextRec); }

void Q_API CopyLabelRecList(LabelRecList *destination, const LabelRecList *source, AllocFn alloc) {
    copyList(destination, source, alloc, copyLabelRec);
}
void Q_API ReleaseLabelRecList(LabelRecList *list, DeallocFn release) {
    releaseList(list, release, releaseLabelRec);
}

void Q_API CopyGroupRecList(GroupRecList *destination, const GroupRecList *source, AllocFn alloc) {
    copyList(destination, source, alloc, copyGroupRec);
}
void Q_API ReleaseGroupRecList(GroupRecList *list, DeallocFn release) {
    releaseList(list, release, releaseGroupRec);
}

void Q_API CopyTaggedItemList(TaggedItemList *destination, const TaggedItemList *source, AllocFn alloc) {
    copyList(destination, source, alloc, copyTaggedItem);
}
void Q_API ReleaseTaggedItemList(TaggedItemList *list, DeallocFn release) {
    releaseList(list, release, releaseTaggedItem);
}

void Q_API CopyTypedVal(TypedVal *destination, const TypedVal *source, AllocFn alloc) {
    const TypedVal from = *source;  // the source may be the destination
    *destination = from;
    TypedValArea &to = destination->value;
    const TypedValArea &v = from.value;
    using namespace ovdata;
    switch (from.type) {
    case kCodeText: CopyString(&to.text, &v.text, alloc); break;
    case kCodeWords5:
    case kCodeWords13:
    case kCodeWords15: CopyWord32List(&to.words, &v.words, alloc); break;
    case kCodeStrings: CopyStringList(&to.strings, &v.strings, alloc); break;
    case kCodePairs7:
    case kCodePairs12: CopyPairList(&to.pairs, &v.pairs, alloc); break;
    case kCodeTextRecs: CopyTextRecList(&to.textRecs, &v.textRecs, alloc); break;
    case kCodeBytes: CopyByteList(&to.bytes, &v.bytes, alloc); break;
    case kCodeGroupRecs: CopyGroupRecList(&to.groupRecs, &v.groupRecs, alloc); break;
    case kCodeLabelRecs: CopyLabelRecList(&to.labelRecs, &v.labelRecs, alloc); break;
    case kCodeBlock:
        if (v.block) {
            Block24 *block = static_cast<Block24 *>(alloc(static_cast<int>(sizeof(Block24))));
            if (block) *block = *v.block;
            to.block = block;
        }
        break;
    default: break;  // inline values and unknown codes: the bitwise copy is the copy
    }
}

void Q_API ReleaseTypedVal(TypedVal *value, DeallocFn release) {
    if (!value) return;
    TypedValArea &v = value->value;
    using namespace ovdata;
    switch (value->type) {
    case kCodeText: ReleaseString(&v.text, release); break;
    case kCodeWords5:
    case kCodeWords13:
    case kCodeWords15: ReleaseWord32List(&v.words, release); break;
    case kCodeStrings: ReleaseStringList(&v.strings, release); break;
    case kCodePairs7:
    case kCodePairs12: ReleasePairList(&v.pairs, release); break;
    case kCodeTextRecs: ReleaseTextRecList(&v.textRecs, release); break;
    case kCodeBytes: ReleaseByteList(&v.bytes, release); break;
    case kCodeGroupRecs: ReleaseGroupRecList(&v.groupRecs, release); break;
    case kCodeLabelRecs: ReleaseLabelRecList(&v.labelRecs, release); break;
    case kCodeBlock:
        if (v.block) release(v.block);
        v.block = nullptr;
        break;
    default: break;
    }
}

void Q_API CopyPropVal(PropVal *destination, const PropVal *source, AllocFn alloc) {
    const PropVal from = *source;
    *destination = from;
    if (from.num == 0) CopyString(&destination->name, &from.name, alloc);
    CopyTypedVal(&destination->value, &from.value, alloc);
}

void Q_API ReleasePropVal(PropVal *value, DeallocFn release) {
    if (!value) return;
    if (value->num == 0) ReleaseString(&value->name, release);
    ReleaseTypedVal(&value->value, release);
}

void Q_API CopyPropVals(PropVals *destination, const PropVals *source, AllocFn alloc) {
    copyList(destination, source, alloc, copyPropElem);
}

void Q_API ReleasePropVals(PropVals *list, DeallocFn release) { releaseList(list, release, releasePropElem); }

}  // extern "C"
