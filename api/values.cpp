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
#include "util/heap_check.h"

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
    OV_HEAP_PLACE();
    copyAs<Kind::kText>(destination, source, alloc);
}
void Q_API ReleaseString(char **string, DeallocFn release) {
    OV_HEAP_PLACE();
    releaseAs<Kind::kText>(string, release);
}

// Copy<T> and Release<T> of each record kind, each the place of the blocks it allocates and releases.
#define OV_COPY_AND_RELEASE(T)                                                                            \
    void Q_API Copy##T(T *destination, const T *source, AllocFn alloc) {                                   \
        OV_HEAP_PLACE();                                                                                   \
        copyAs<Kind::k##T>(destination, source, alloc);                                                    \
    }                                                                                                      \
    void Q_API Release##T(T *record, DeallocFn release) {                                                  \
        OV_HEAP_PLACE();                                                                                   \
        releaseAs<Kind::k##T>(record, release);                                                            \
    }
OV_COPY_AND_RELEASE(StringList)
OV_COPY_AND_RELEASE(Word32List)
OV_COPY_AND_RELEASE(PairList)
OV_COPY_AND_RELEASE(ByteList)
OV_COPY_AND_RELEASE(QuadList)
OV_COPY_AND_RELEASE(TextRecList)
OV_COPY_AND_RELEASE(LabelRecList)
OV_COPY_AND_RELEASE(GroupRecList)
OV_COPY_AND_RELEASE(TaggedItemList)
OV_COPY_AND_RELEASE(TypedVal)
OV_COPY_AND_RELEASE(PropVal)
OV_COPY_AND_RELEASE(PropVals)
#undef OV_COPY_AND_RELEASE

}  // extern "C"
