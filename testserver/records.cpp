#include "testserver/records.h"

#include "orvane/api.h"
#include "testserver/recorder.h"

#include <cstring>

namespace ovtest {

using namespace ovmethods;

namespace {

// Copies that keep a record's shape: a NULL text stays NULL; a list keeps its count, and its items stay
// NULL when the source's are or when the array cannot be had.
struct ShapeCopy {
    static constexpr bool kBitwise = true;
    BlockAlloc alloc;

    void *Allocate(size_t size) const { return alloc(size); }
    char *Text(const char *text) const { return ovdata::CopyText(text, *this); }
    void *Block(const void *block, size_t size) const { return ovdata::CopyBlock(block, size, *this); }
    ovdata::Array Items(const void *items, uint32_t count, size_t elementSize) const {
        void *array = items ? alloc(size_t(count) * elementSize) : nullptr;
        return {array, array ? count : 0, count};
    }
    static void Bytes(void *to, const void *from, size_t n) { ovdata::CopyBytes(to, from, n); }
};

// Frees what ShapeCopy made; a NULL array is not handed to `free`.
struct ShapeFree {
    static constexpr bool kReleasesNullArrays = false;
    BlockFree free;

    void Release(void *block) const { free(block); }
};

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

size_t RecordSize(Param kind) { return ovdata::SizeOf(DataKind(kind)); }

void CopyRecord(Param kind, void *destination, const void *source, BlockAlloc alloc) {
    std::memcpy(destination, source, RecordSize(kind));
    ovdata::Visit(DataKind(kind), [&](auto k) {
        ovdata::CopyOwned<decltype(k)::value>(destination, source, ShapeCopy{alloc});
    });
}

void FreeRecord(Param kind, void *record, BlockFree free) {
    ovdata::Visit(DataKind(kind), [&](auto k) {
        ovdata::ReleaseOwned<decltype(k)::value>(record, ShapeFree{free});
    });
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
