// The test server's records: shape-keeping copies and releases in task memory, and the short texts of
// the call lines, all read from the data model's tables and the method table's record names.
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
    if (kind == kString) return QuotedText(*static_cast<char *const *>(record));
    const char *name = RecordName(kind);
    if (!name) return std::string();
    const char *r = static_cast<const char *>(record);
    const ovdata::Kind k = DataKind(kind);
    const ovdata::Layout &l = ovdata::LayoutOf(k);
    std::string text = name;
    if (l.form == ovdata::Form::kList) {  // "QuadList[2]", "QuadList[2, no items]"
        const bool items = ovdata::Load<const void *>(r + offsetof(StringList, items)) != nullptr;
        return text + "[" + std::to_string(ovdata::Load<uint32_t>(r + offsetof(StringList, count))) +
               (items ? "]" : ", no items]");
    }
    if (ovdata::IsWords(k)) {  // "WordPair{1,2}"
        text += "{";
        for (int i = 0; i < l.fieldCount; ++i)
            text += (i ? "," : "") + std::to_string(ovdata::Load<int32_t>(r + l.fields[i].at));
        return text + "}";
    }
    // A typed or property value by its first word, the type code or the number: "TypedVal(3)".
    return text + "(" + std::to_string(ovdata::Load<int32_t>(r + l.fields[0].at)) + ")";
}

}  // namespace ovtest
