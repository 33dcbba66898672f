// Deep copies and releases of typed values, property values and every list kind, with the memory
// functions the caller hands in.
//
// The memory functions are the cost that matters: the walk around them is inlined (element copiers are
// function objects, each kind's copy and release is one inline function that the public entries and the
// list loops share), and the short texts are measured and copied in place rather than through library
// calls. The calls to the memory functions, their order and their sizes are those of a plain recursive
// copy.
#include "orvane/api.h"
#include "orvane/util.h"

#include "api/typecodes.h"

#include <cstring>
#include <type_traits>

namespace {

using ovdata::ByteSize;
using ovdata::CopyBytes;
using ovdata::TextLength;

template <typename List>
using ElemOf = std::remove_pointer_t<decltype(List::items)>;

// A copy of the text, NULL for NULL (or when the block cannot be had).
inline char *copyText(const char *text, AllocFn alloc) {
    if (!text) return nullptr;
    const size_t n = TextLength(text) + 1;
    char *copy = static_cast<char *>(alloc(static_cast<int>(n)));
    if (copy) CopyBytes(copy, text, n);
    return copy;
}

inline void releaseText(char **text, DeallocFn release) {
    if (*text) release(*text);
    *text = nullptr;
}

struct Bitwise {};  // elements without owned parts

// Allocates a copy's array and fills it from the source. The source is read before the destination is
// written, so the two may be one record. A source with NULL items counts as empty. When the array
// cannot be had the copy is an empty list with NULL items. Each element is copied by copyElem (which
// sees a fresh element and the source element), or bitwise.
template <typename List, typename CopyElem>
inline void copyList(List *destination, const List *source, AllocFn alloc, CopyElem copyElem) {
    using Elem = ElemOf<List>;
    const Elem *from = source->items;
    const uint32_t count = from ? source->count : 0;
    int bytes = 0;
    Elem *to = nullptr;
    if (ByteSize(count, sizeof(Elem), &bytes)) to = static_cast<Elem *>(alloc(bytes));
    const uint32_t n = to ? count : 0;
    if constexpr (std::is_same_v<CopyElem, Bitwise>) {
        if (n) CopyBytes(to, from, static_cast<size_t>(bytes));
    } else {
        for (uint32_t i = 0; i < n; ++i) copyElem(&to[i], &from[i], alloc);
    }
    destination->count = n;
    destination->items = to;
}

// Releases what each element owns (not when items is NULL), then the array, always.
template <typename List, typename ReleaseElem>
inline void releaseList(List *list, DeallocFn release, ReleaseElem releaseElem) {
    if (!list) return;
    if constexpr (!std::is_same_v<ReleaseElem, Bitwise>) {
        if (list->items)
            for (uint32_t i = 0; i < list->count; ++i) releaseElem(&list->items[i], release);
    }
    release(list->items);
    list->items = nullptr;
    list->count = 0;
}

struct CopyStringElem {
    void operator()(char **to, char *const *from, AllocFn alloc) const { *to = copyText(*from, alloc); }
};
struct ReleaseStringElem {
    void operator()(char **s, DeallocFn release) const { releaseText(s, release); }
};

inline void copyStrings(StringList *to, const StringList *from, AllocFn alloc) {
    copyList(to, from, alloc, CopyStringElem());
}
inline void releaseStrings(StringList *list, DeallocFn release) { releaseList(list, release, ReleaseStringElem()); }

struct CopyTextRec {
    void operator()(TextRec *to, const TextRec *from, AllocFn alloc) const {
        *to = *from;
        to->text = copyText(from->text, alloc);
    }
};
struct ReleaseTextRec {
    void operator()(TextRec *r, DeallocFn release) const { releaseText(&r->text, release); }
};

struct CopyLabelRec {
    void operator()(LabelRec *to, const LabelRec *from, AllocFn alloc) const {
        std::memcpy(to, from, sizeof *to);  // the bytes after the 16-bit value come over as well
        to->text = copyText(from->text, alloc);
        copyStrings(&to->strings, &from->strings, alloc);
    }
};
struct ReleaseLabelRec {
    void operator()(LabelRec *r, DeallocFn release) const {
        releaseText(&r->text, release);
        releaseStrings(&r->strings, release);
    }
};

struct CopyGroupRec {
    void operator()(GroupRec *to, const GroupRec *from, AllocFn alloc) const {
        *to = *from;
        to->name = copyText(from->name, alloc);
        copyStrings(&to->list1, &from->list1, alloc);
        copyStrings(&to->list2, &from->list2, alloc);
        to->text1 = copyText(from->text1, alloc);
        to->text2 = copyText(from->text2, alloc);
    }
};
struct ReleaseGroupRec {
    void operator()(GroupRec *r, DeallocFn release) const {
        releaseText(&r->name, release);
        releaseStrings(&r->list1, release);
        releaseStrings(&r->list2, release);
        releaseText(&r->text1, release);
        releaseText(&r->text2, release);
    }
};

struct CopyTaggedItem {
    void operator()(TaggedItem *to, const TaggedItem *from, AllocFn alloc) const {
        *to = *from;
        if (from->tag == Q_TAG_TEXT) to->data.text = copyText(from->data.text, alloc);
    }
};
struct ReleaseTaggedItem {
    void operator()(TaggedItem *item, DeallocFn release) const {
        if (item->tag == Q_TAG_TEXT) releaseText(&item->data.text, release);
    }
};

// Replaces the owned parts of `to`, a bitwise copy of the value area v of a value of this type, with
// copies of their own. v is not `to`.
inline void copyOwned(TypedValArea *to, int32_t type, const TypedValArea &v, AllocFn alloc) {
    using namespace ovdata;
    switch (type) {
    case kCodeText: to->text = copyText(v.text, alloc); break;
    case kCodeWords5:
    case kCodeWords13:
    case kCodeWords15: copyList(&to->words, &v.words, alloc, Bitwise()); break;
    case kCodeStrings: copyStrings(&to->strings, &v.strings, alloc); break;
    case kCodePairs7:
    case kCodePairs12: copyList(&to->pairs, &v.pairs, alloc, Bitwise()); break;
    case kCodeTextRecs: copyList(&to->textRecs, &v.textRecs, alloc, CopyTextRec()); break;
    case kCodeBytes: copyList(&to->bytes, &v.bytes, alloc, Bitwise()); break;
    case kCodeGroupRecs: copyList(&to->groupRecs, &v.groupRecs, alloc, CopyGroupRec()); break;
    case kCodeLabelRecs: copyList(&to->labelRecs, &v.labelRecs, alloc, CopyLabelRec()); break;
    case kCodeBlock:
        if (v.block) {
            Block24 *block = static_cast<Block24 *>(alloc(static_cast<int>(sizeof(Block24))));
            if (block) *block = *v.block;
            to->block = block;
        }
        break;
    default: break;  // inline values and unknown codes: the bitwise copy is the copy
    }
}

inline void releaseOwned(TypedValArea &v, int32_t type, DeallocFn release) {
    using namespace ovdata;
    switch (type) {
    case kCodeText: releaseText(&v.text, release); break;
    case kCodeWords5:
    case kCodeWords13:
    case kCodeWords15: releaseList(&v.words, release, Bitwise()); break;
    case kCodeStrings: releaseStrings(&v.strings, release); break;
    case kCodePairs7:
    case kCodePairs12: releaseList(&v.pairs, release, Bitwise()); break;
    case kCodeTextRecs: releaseList(&v.textRecs, release, ReleaseTextRec()); break;
    case kCodeBytes: releaseList(&v.bytes, release, Bitwise()); break;
    case kCodeGroupRecs: releaseList(&v.groupRecs, release, ReleaseGroupRec()); break;
    case kCodeLabelRecs: releaseList(&v.labelRecs, release, ReleaseLabelRec()); break;
    case kCodeBlock:
        if (v.block) release(v.block);
        v.block = nullptr;
        break;
    default: break;
    }
}

// A property value copied into a fresh element of a list's array.
struct CopyPropElem {
    void operator()(PropVal *to, const PropVal *from, AllocFn alloc) const {
        *to = *from;
        if (from->num == 0) to->name = copyText(from->name, alloc);
        copyOwned(&to->value.value, from->value.type, from->value.value, alloc);
    }
};
struct ReleasePropElem {
    void operator()(PropVal *p, DeallocFn release) const {
        if (p->num == 0) releaseText(&p->name, release);
        releaseOwned(p->value.value, p->value.type, release);
    }
};

}  // namespace

extern "C" {

void Q_API CopyString(char **destination, char *const *source, AllocFn alloc) {
    *destination = copyText(*source, alloc);
}

void Q_API ReleaseString(char **string, DeallocFn release) {
    if (string) releaseText(string, release);
}

void Q_API CopyStringList(StringList *destination, const StringList *source, AllocFn alloc) {
    copyStrings(destination, source, alloc);
}
void Q_API ReleaseStringList(StringList *list, DeallocFn release) { releaseStrings(list, release); }

void Q_API CopyWord32List(Word32List *destination, const Word32List *source, AllocFn alloc) {
    copyList(destination, source, alloc, Bitwise());
}
void Q_API ReleaseWord32List(Word32List *list, DeallocFn release) { releaseList(list, release, Bitwise()); }

void Q_API CopyPairList(PairList *destination, const PairList *source, AllocFn alloc) {
    copyList(destination, source, alloc, Bitwise());
}
void Q_API ReleasePairList(PairList *list, DeallocFn release) { releaseList(list, release, Bitwise()); }

void Q_API CopyByteList(ByteList *destination, const ByteList *source, AllocFn alloc) {
    copyList(destination, source, alloc, Bitwise());
}
void Q_API ReleaseByteList(ByteList *list, DeallocFn release) { releaseList(list, release, Bitwise()); }

void Q_API CopyQuadList(QuadList *destination, const QuadList *source, AllocFn alloc) {
    copyList(destination, source, alloc, Bitwise());
}
void Q_API ReleaseQuadList(QuadList *list, DeallocFn release) { releaseList(list, release, Bitwise()); }

void Q_API CopyTextRecList(TextRecList *destination, const TextRecList *source, AllocFn alloc) {
    copyList(destination, source, alloc, CopyTextRec());
}
void Q_API ReleaseTextRecList(TextRecList *list, DeallocFn release) {
    releaseList(list, release, ReleaseTextRec());
}

void Q_API CopyLabelRecList(LabelRecList *destination, const LabelRecList *source, AllocFn alloc) {
    copyList(destination, source, alloc, CopyLabelRec());
}
void Q_API ReleaseLabelRecList(LabelRecList *list, DeallocFn release) {
    releaseList(list, release, ReleaseLabelRec());
}

void Q_API CopyGroupRecList(GroupRecList *destination, const GroupRecList *source, AllocFn alloc) {
    copyList(destination, source, alloc, CopyGroupRec());
}
void Q_API ReleaseGroupRecList(GroupRecList *list, DeallocFn release) {
    releaseList(list, release, ReleaseGroupRec());
}

void Q_API CopyTaggedItemList(TaggedItemList *destination, const TaggedItemList *source, AllocFn alloc) {
    copyList(destination, source, alloc, CopyTaggedItem());
}
void Q_API ReleaseTaggedItemList(TaggedItemList *list, DeallocFn release) {
    releaseList(list, release, ReleaseTaggedItem());
}

void Q_API CopyTypedVal(TypedVal *destination, const TypedVal *source, AllocFn alloc) {
    const TypedVal from = *source;  // the source may be the destination
    *destination = from;
    copyOwned(&destination->value, from.type, from.value, alloc);
}

void Q_API ReleaseTypedVal(TypedVal *value, DeallocFn release) {
    if (value) releaseOwned(value->value, value->type, release);
}

void Q_API CopyPropVal(PropVal *destination, const PropVal *source, AllocFn alloc) {
    const PropVal from = *source;  // the source may be the destination
    *destination = from;
    if (from.num == 0) destination->name = copyText(from.name, alloc);
    copyOwned(&destination->value.value, from.value.type, from.value.value, alloc);
}

void Q_API ReleasePropVal(PropVal *value, DeallocFn release) {
    if (value) ReleasePropElem()(value, release);
}

void Q_API CopyPropVals(PropVals *destination, const PropVals *source, AllocFn alloc) {
    copyList(destination, source, alloc, CopyPropElem());
}

void Q_API ReleasePropVals(PropVals *list, DeallocFn release) { releaseList(list, release, ReleasePropElem()); }

}  // extern "C"
