// Property-list editing, and copies and releases with the runtime's memory functions: the copies are
// the walks of api/datamodel.h into zeroed records; the releases are those of the Release... family
// with ApiMemRelease, but for a property value's name, which this family owns whenever it is set.
#include "orvane/api.h"
#include "orvane/util.h"

#include "api/typecodes.h"
#include "util/heap_check.h"

#include <cstring>

namespace {

using namespace ovdata;

// A zeroed array of `count` elements of `size` bytes, or NULL.
inline void *zeroed(uint32_t count, size_t size) {
    int bytes = 0;
    if (!ByteSize(count, size, &bytes)) return nullptr;
    return ApiMemAllocZeroed(static_cast<int>(count), static_cast<int>(size));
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

// Copies with the runtime's memory, built into zeroed records: a NULL text becomes an empty text; a
// list keeps the source's count with a zeroed array of that many elements, filled when the source has
// items and the array could be had.
struct Duplicating {
    static constexpr bool kBitwise = false;

    char *Text(const char *text) const { return dupText(text); }
    void *Block(const void *block, size_t size) const {
        void *copy = zeroed(1, size);
        if (copy) std::memcpy(copy, block, size);
        return copy;
    }
    Array Items(const void *items, uint32_t count, size_t elementSize) const {
        void *array = zeroed(count, elementSize);
        return {array, items && array ? count : 0, count};
    }
    static void Bytes(void *to, const void *from, size_t n) { CopyBytes(to, from, n); }
};

// A copy of *list (NULL: an empty list).
template <Kind K, typename List>
inline List dupList(const List *list) {
    static const List empty = {0, nullptr};
    List copy;
    CopyOwned<K>(&copy, list ? list : &empty, Duplicating());
    return copy;
}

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
    if (!value) {
        *to = defaultTypedVal();
        return;
    }
    std::memset(to, 0, sizeof *to);
    CopyOwned<Kind::kTypedVal>(to, value, Duplicating());
}

// This family owns a property value's name whenever it is set, whatever the number, and keeps a NULL
// name NULL.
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

inline void freeProp(PropVal *value) {
    freeBlock(&value->name);
    ReleaseOwned<Kind::kTypedVal>(&value->value, Releasing{ApiMemRelease});
}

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

// A field's block is released as a string is: ReleaseString with ApiMemRelease.
void Q_API FreeField(void *fieldAddress) {
    OV_HEAP_PLACE();
    ReleaseString(static_cast<char **>(fieldAddress), ApiMemRelease);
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
    OV_HEAP_PLACE();
    PropVals list;
    const uint32_t n = static_cast<uint32_t>(count);
    list.items = count >= 0 ? static_cast<PropVal *>(zeroed(n, sizeof(PropVal))) : nullptr;
    list.count = list.items ? static_cast<uint32_t>(count) : 0;
    return list;
}

void Q_API SetProp(PropVals *list, int num, const TypedVal *value) {
    OV_HEAP_PLACE();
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
    OV_HEAP_PLACE();
    TypedVal v = defaultTypedVal();
    v.type = kCodeText;
    v.value.text = const_cast<char *>(text);  // only read by the copy
    SetProp(list, num, &v);
}

void Q_API SetPropCode1(PropVals *list, int num, int32_t value) {
    OV_HEAP_PLACE();
    TypedVal v = defaultTypedVal();
    v.value.word[0] = value;
    SetProp(list, num, &v);
}

void Q_API SetPropCode2(PropVals *list, int num, int32_t value) {
    OV_HEAP_PLACE();
    TypedVal v = defaultTypedVal();
    v.type = kCodeWord2;
    v.value.word[0] = value;
    SetProp(list, num, &v);
}

void Q_API SetPropStringList(PropVals *list, int num, const StringList *strings) {
    OV_HEAP_PLACE();
    TypedVal v = defaultTypedVal();
    v.type = kCodeStrings;
    if (strings) v.value.strings = *strings;
    SetProp(list, num, &v);
}

TypedVal Q_API DupTypedVal(const TypedVal *value) {
    OV_HEAP_PLACE();
    TypedVal copy;
    dupValue(&copy, value);
    return copy;
}

PropVal Q_API DupPropVal(const PropVal *value) {
    OV_HEAP_PLACE();
    PropVal copy;
    dupProp(&copy, value);
    return copy;
}

PropVals Q_API DupPropVals(const PropVals *list) {
    OV_HEAP_PLACE();
    const uint32_t n = list && list->items ? list->count : 0;
    PropVals copy = n > static_cast<uint32_t>(INT_MAX) ? NewPropVals(-1) : NewPropVals(static_cast<int>(n));
    for (uint32_t i = 0; i < copy.count; ++i) dupProp(&copy.items[i], &list->items[i]);
    return copy;
}

// The copies of the other lists, each the place of the blocks it allocates.
#define OV_DUP(T)                                                                                         \
    T Q_API Dup##T(const T *list) {                                                                        \
        OV_HEAP_PLACE();                                                                                   \
        return dupList<Kind::k##T>(list);                                                                  \
    }
OV_DUP(StringList)
OV_DUP(Word32List)
OV_DUP(PairList)
OV_DUP(ByteList)
OV_DUP(QuadList)
OV_DUP(TextRecList)
OV_DUP(LabelRecList)
OV_DUP(GroupRecList)
#undef OV_DUP

TaggedItemList Q_API NewTaggedItemList(int count) {
    OV_HEAP_PLACE();
    TaggedItemList list;
    const uint32_t room = count > 0 ? static_cast<uint32_t>(count) : 1u;
    list.items = count >= 0 ? static_cast<TaggedItem *>(zeroed(room, sizeof(TaggedItem))) : nullptr;
    list.count = list.items ? static_cast<uint32_t>(count) : 0;
    return list;
}

TaggedItemList Q_API DupTaggedItemList(const TaggedItemList *list) {
    OV_HEAP_PLACE();
    const uint32_t n = list && list->items ? list->count : 0;
    TaggedItemList copy = n > static_cast<uint32_t>(INT_MAX) ? NewTaggedItemList(-1)
                                                             : NewTaggedItemList(static_cast<int>(n));
    for (uint32_t i = 0; i < copy.count; ++i)
        CopyOwned<Kind::kTaggedItem>(&copy.items[i], &list->items[i], Duplicating());
    return copy;
}

void Q_API FreePropVal(PropVal *value) {
    OV_HEAP_PLACE();
    if (value) freeProp(value);
}

void Q_API FreePropVals(PropVals *list) {
    OV_HEAP_PLACE();
    if (!list) return;
    if (list->items)
        for (uint32_t i = 0; i < list->count; ++i) freeProp(&list->items[i]);
    freeBlock(&list->items);
    list->count = 0;
}

// The other releases are those of the Copy.../Release... family with ApiMemRelease.
#define OV_FREE(T)                                                                                        \
    void Q_API Free##T(T *record) {                                                                        \
        OV_HEAP_PLACE();                                                                                   \
        Release##T(record, ApiMemRelease);                                                                 \
    }
OV_FREE(TypedVal)
OV_FREE(StringList)
OV_FREE(Word32List)
OV_FREE(PairList)
OV_FREE(ByteList)
OV_FREE(QuadList)
OV_FREE(TextRecList)
OV_FREE(LabelRecList)
OV_FREE(GroupRecList)
OV_FREE(TaggedItemList)
#undef OV_FREE

}  // extern "C"
