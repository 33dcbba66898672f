// Deep copies and releases of typed values, property values and every list kind, with the memory
// functions the caller hands in: the walks of api/datamodel.h with this family's texts, blocks and
// arrays.
//
// The memory functions are the cost that matters: the walks are inlined templates over the layout
// tables, and the short texts are measured and copied in place rather than through library calls. The
// calls to the memory functions, their order and their sizes are those of a plain recursive copy.
#include "orvane/api.h"
#include "orvane/util.h"

#include "api/typecodes.h"

namespace {

using ovdata::Kind;

// Copies with the caller's allocation function: a NULL text stays NULL; a list's array is allocated
// also for 0 elements; a source with NULL items counts as empty; when the array cannot be had the copy
// is an empty list with NULL items.
struct Copying {
    static constexpr bool kBitwise = true;
    AllocFn alloc;

    void *Allocate(size_t size) const { return alloc(static_cast<int>(size)); }
    char *Text(const char *text) const { return ovdata::CopyText(text, *this); }
    void *Block(const void *block, size_t size) const { return ovdata::CopyBlock(block, size, *this); }
    ovdata::Array Items(const void *items, uint32_t count, size_t elementSize) const {
        if (!items) count = 0;
        int bytes = 0;
        void *array = ovdata::ByteSize(count, elementSize, &bytes) ? alloc(bytes) : nullptr;
        const uint32_t n = array ? count : 0;
        return {array, n, n};
    }
    static void Bytes(void *to, const void *from, size_t n) { ovdata::CopyBytes(to, from, n); }
};

// A list's copy reads the source's count and items before it writes the destination's; any other record
// is copied bitwise first, from a copy of the source, which may be the destination.
template <Kind K, typename T>
inline void copyAs(T *destination, const T *source, AllocFn alloc) {
    if constexpr (ovdata::FormOf(K) == ovdata::Form::kList) {
        ovdata::CopyOwned<K>(destination, source, Copying{alloc});
    } else {
        const T from = *source;
        *destination = from;
        ovdata::CopyOwned<K>(destination, &from, Copying{alloc});
    }
}

template <Kind K, typename T>
inline void releaseAs(T *record, DeallocFn release) {
    if (record) ovdata::ReleaseOwned<K>(record, ovdata::Releasing{release});
}

}  // namespace

extern "C" {

void Q_API CopyString(char **destination, char *const *source, AllocFn alloc) {
    copyAs<Kind::kText>(destination, source, alloc);
}
void Q_API ReleaseString(char **string, DeallocFn release) { releaseAs<Kind::kText>(string, release); }

void Q_API CopyStringList(StringList *destination, const StringList *source, AllocFn alloc) {
    copyAs<Kind::kStringList>(destination, source, alloc);
}
void Q_API ReleaseStringList(StringList *list, DeallocFn release) { releaseAs<Kind::kStringList>(list, release); }

void Q_API CopyWord32List(Word32List *destination, const Word32List *source, AllocFn alloc) {
    copyAs<Kind::kWord32List>(destination, source, alloc);
}
void Q_API ReleaseWord32List(Word32List *list, DeallocFn release) { releaseAs<Kind::kWord32List>(list, release); }

void Q_API CopyPairList(PairList *destination, const PairList *source, AllocFn alloc) {
    copyAs<Kind::kPairList>(destination, source, alloc);
}
void Q_API ReleasePairList(PairList *list, DeallocFn release) { releaseAs<Kind::kPairList>(list, release); }

void Q_API CopyByteList(ByteList *destination, const ByteList *source, AllocFn alloc) {
    copyAs<Kind::kByteList>(destination, source, alloc);
}
void Q_API ReleaseByteList(ByteList *list, DeallocFn release) { releaseAs<Kind::kByteList>(list, release); }

void Q_API CopyQuadList(QuadList *destination, const QuadList *source, AllocFn alloc) {
    copyAs<Kind::kQuadList>(destination, source, alloc);
}
void Q_API ReleaseQuadList(QuadList *list, DeallocFn release) { releaseAs<Kind::kQuadList>(list, release); }

void Q_API CopyTextRecList(TextRecList *destination, const TextRecList *source, AllocFn alloc) {
    copyAs<Kind::kTextRecList>(destination, source, alloc);
}
void Q_API ReleaseTextRecList(TextRecList *list, DeallocFn release) { releaseAs<Kind::kTextRecList>(list, release); }

void Q_API CopyLabelRecList(LabelRecList *destination, const LabelRecList *source, AllocFn alloc) {
    copyAs<Kind::kLabelRecList>(destination, source, alloc);
}
void Q_API ReleaseLabelRecList(LabelRecList *list, DeallocFn release) {
    releaseAs<Kind::kLabelRecList>(list, release);
}

void Q_API CopyGroupRecList(GroupRecList *destination, const GroupRecList *source, AllocFn alloc) {
    copyAs<Kind::kGroupRecList>(destination, source, alloc);
}
void Q_API ReleaseGroupRecList(GroupRecList *list, DeallocFn release) {
    releaseAs<Kind::kGroupRecList>(list, release);
}

void Q_API CopyTaggedItemList(TaggedItemList *destination, const TaggedItemList *source, AllocFn alloc) {
    copyAs<Kind::kTaggedItemList>(destination, source, alloc);
}
void Q_API ReleaseTaggedItemList(TaggedItemList *list, DeallocFn release) {
    releaseAs<Kind::kTaggedItemList>(list, release);
}

void Q_API CopyTypedVal(TypedVal *destination, const TypedVal *source, AllocFn alloc) {
    copyAs<Kind::kTypedVal>(destination, source, alloc);
}
void Q_API ReleaseTypedVal(TypedVal *value, DeallocFn release) { releaseAs<Kind::kTypedVal>(value, release); }

void Q_API CopyPropVal(PropVal *destination, const PropVal *source, AllocFn alloc) {
    copyAs<Kind::kPropVal>(destination, source, alloc);
}
void Q_API ReleasePropVal(PropVal *value, DeallocFn release) { releaseAs<Kind::kPropVal>(value, release); }

void Q_API CopyPropVals(PropVals *destination, const PropVals *source, AllocFn alloc) {
    copyAs<Kind::kPropVals>(destination, source, alloc);
}
void Q_API ReleasePropVals(PropVals *list, DeallocFn release) { releaseAs<Kind::kPropVals>(list, release); }

}  // extern "C"
