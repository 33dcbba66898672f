/*
 * Supplies one fixed sample record for each kind of output a proxy can deliver, and checks that a
 * copy of such a record is deep: equal in content but sharing no string, array or block with its
 * original. A test takes a sample as the server's answer, has the proxy copy it, then compares the
 * two and releases the copy. Comparing and counting owned blocks run through the same recursive
 * walk, which goes through both records in step. The samples are static objects shared by every
 * caller, so they must not be changed or released.
 */
#include "records_check.h"

#include "orvane/util.h"

#include <cstring>

using namespace ovmethods;

namespace {

// Sample fields are plain char pointers while literals are const. The cast only satisfies the
// type; writing through the result is undefined.
char *text(const char *t) { return const_cast<char *>(t); }

// The null in the middle is a legal list entry: it counts towards the 3 items but owns no block.
char *kStrings3[] = {text("alpha"), nullptr, text("gamma")};
char *kStrings1[] = {text("one")};
int32_t kWords[] = {1, -2, 3};
WordPair kPairs[] = {{{4, 5}}, {{6, 7}}};
// Starts with a zero byte, so a copy that stopped at a terminator instead of using the count would
// show up as different.
unsigned char kBytes[] = {0x00, 0xFF, 0x7F, 0x80};
WordQuad kQuads[] = {{{1, 2, 3, 4}}, {{5, 6, 7, 8}}};
TextRec kTextRecs[] = {{1, 2, text("first"), 3}, {4, 5, nullptr, 6}};
LabelRec kLabelRecs[] = {{text("label"), {3, kStrings3}, 9}, {nullptr, {0, nullptr}, -1}};
GroupRec kGroupRecs[] = {{text("group"), {7, 8, 9}, {3, kStrings3}, {1, kStrings1}, text("t1"), nullptr}};
TaggedItem kTagged[] = {{10, Q_TAG_TEXT, {text("tagged")}}, {11, 2, {nullptr}}};
Block24 sBlock24 = {{1, 2, 3, 4, 5, 6}};

// Zeroes the record before setting the type, so the part of the value a caller does not fill
// starts out defined.
TypedVal typed(int32_t code) {
    TypedVal v = {};
    v.type = code;
    return v;
}

PropVal kProps[4];
TypedVal sTypedVal;
PropVal sPropVal;

// Fills the records whose values sit in a union. Aggregate initialisation reaches only a union's
// first member, so the others are assigned here. Only the first property has number 0 and a name;
// the rest are identified by number and their names stay null.
struct Samples {
    Samples() {
        kProps[0].num = 0;
        kProps[0].name = text("named");
        kProps[0].value = typed(3);
        kProps[0].value.value.text = text("value");
        kProps[1].num = 7;
        kProps[1].value = typed(6);
        kProps[1].value.value.strings = {3, kStrings3};
        kProps[2].num = 8;
        kProps[2].value = typed(19);
        kProps[2].value.value.block = &sBlock24;
        kProps[3].num = 9;
        kProps[3].value = typed(10);
        kProps[3].value.value.quad = {{9, 8, 7, 6}};
        sTypedVal = typed(17);
        sTypedVal.value.groupRecs = {1, kGroupRecs};
        sPropVal.num = 0;
        sPropVal.name = text("prop");
        sPropVal.value = typed(18);
        sPropVal.value.value.labelRecs = {2, kLabelRecs};
    }
};
// Constructing this object does the filling, so it has to stay below the records it writes to.
// Static initialisers in other source files may run earlier and must not rely on the samples.
const Samples samplesMade;

char *sString = text("server text");
WordPair sWordPair = {{21, 22}};
WordTriple sWordTriple = {{31, 32, 33}};
WordQuad sWordQuad = {{41, 42, 43, 44}};
// The counts in these lists are written by hand and must match their arrays, because the walk
// reads as many items as the count says.
StringList sStringList = {3, kStrings3};
Word32List sWord32List = {3, kWords};
PairList sPairList = {2, kPairs};
ByteList sByteList = {4, kBytes};
QuadList sQuadList = {2, kQuads};
TextRecList sTextRecList = {2, kTextRecs};
LabelRecList sLabelRecList = {2, kLabelRecs};
GroupRecList sGroupRecList = {1, kGroupRecs};
TaggedItemList sTaggedItemList = {2, kTagged};
PropVals sPropVals = {4, kProps};

// ---- Walking two records of one kind in step ---------------------------------------------------------

struct Walk {
    std::vector<const void *> *blocks;  // null: count only
    int owned = 0;
    std::string difference;

    // Keeps the first difference only; the walk often continues afterwards, and later ones may be
    // mere consequences.
    void differ(const std::string &what) {
        if (difference.empty()) difference = what;
    }
    void block(const void *p) {
        ++owned;
        if (blocks) blocks->push_back(p);
    }
    // Takes the addresses of the two pointers. A null original demands a null copy and owns
    // nothing. Sharing the original's pointer is a difference, yet the block is still counted,
    // which counting a record against itself depends on.
    void str(char *const *copy, char *const *original, const char *where) {
        if (!*original) {
            if (*copy) differ(std::string(where) + ": a string where there was none");
            return;
        }
        if (!*copy) return differ(std::string(where) + ": no string");
        if (std::strcmp(*copy, *original) != 0) differ(std::string(where) + ": \"" + *copy + "\"");
        if (*copy == *original) differ(std::string(where) + ": the same string");
        block(*copy);
    }
    void bytes(const void *copy, const void *original, size_t n, const char *where) {
        if (std::memcmp(copy, original, n) != 0) differ(std::string(where) + ": different words");
    }

    // Byte comparison for elements without pointers, such as words, pairs, quads and bytes. An
    // element type that holds pointers needs its own overload, as a correct deep copy has
    // different addresses and would fail here.
    template <typename Elem> void elem(const Elem *c, const Elem *o) { bytes(c, o, sizeof *c, "element"); }
    void elem(char *const *c, char *const *o) { str(c, o, "list string"); }
    void elem(const TextRec *c, const TextRec *o) {
        if (c->word0 != o->word0 || c->word1 != o->word1 || c->word3 != o->word3) differ("TextRec words");
        str(&c->text, &o->text, "TextRec text");
    }
    void elem(const LabelRec *c, const LabelRec *o) {
        if (c->value != o->value) differ("LabelRec value");
        str(&c->text, &o->text, "LabelRec text");
        list(&c->strings, &o->strings);
    }
    void elem(const GroupRec *c, const GroupRec *o) {
        bytes(c->word, o->word, sizeof c->word, "GroupRec words");
        str(&c->name, &o->name, "GroupRec name");
        list(&c->list1, &o->list1);
        list(&c->list2, &o->list2);
        str(&c->text1, &o->text1, "GroupRec text1");
        str(&c->text2, &o->text2, "GroupRec text2");
    }
    void elem(const TaggedItem *c, const TaggedItem *o) {
        if (c->word != o->word || c->tag != o->tag) differ("TaggedItem words");
        if (o->tag == Q_TAG_TEXT)
            str(&c->data.text, &o->data.text, "TaggedItem text");
        else if (c->data.value != o->data.value)
            differ("TaggedItem value");
    }
    // The name matters only when the number is 0; with any other number it is neither compared nor
    // counted.
    void elem(const PropVal *c, const PropVal *o) {
        if (c->num != o->num) differ("PropVal num");
        if (o->num == 0) str(&c->name, &o->name, "PropVal name");
        value(&c->value, &o->value);
    }

    // Counts the items array as one block, then whatever each element owns: {"alpha", null,
    // "gamma"} gives 1 + 2 = 3. An empty list with a non-null items pointer still counts one
    // block. Where the original has no items, nothing is counted and the copy's pointer is not
    // examined. Unequal counts end the walk of this list, since the elements no longer pair up.
    template <typename List> void list(const List *c, const List *o) {
        if (c->count != o->count) return differ("count " + std::to_string(c->count));
        if (!o->items) return;
        if (!c->items) return differ("no items");
        if (static_cast<const void *>(c->items) == static_cast<const void *>(o->items)) differ("the same items");
        block(c->items);
        for (uint32_t i = 0; i < o->count; ++i) elem(&c->items[i], &o->items[i]);
    }

    void value(const TypedVal *c, const TypedVal *o) {
        // The type selects the union member, so with unequal types the values cannot be read alike
        // and the walk stops here.
        if (c->type != o->type) return differ("type " + std::to_string(c->type));
        const TypedValArea &a = c->value, &b = o->value;
        switch (o->type) {
        case 3: str(&a.text, &b.text, "typed text"); break;
        case 5: case 13: case 15: list(&a.words, &b.words); break;
        case 6: list(&a.strings, &b.strings); break;
        case 7: case 12: list(&a.pairs, &b.pairs); break;
        case 8: list(&a.textRecs, &b.textRecs); break;
        case 14: list(&a.bytes, &b.bytes); break;
        case 17: list(&a.groupRecs, &b.groupRecs); break;
        case 18: list(&a.labelRecs, &b.labelRecs); break;
        case 19:
            if (!b.block) {
                if (a.block) differ("a block where there was none");
            } else if (!a.block) {
                differ("no block");
            } else {
                if (a.block == b.block) differ("the same block");
                bytes(a.block, b.block, sizeof(Block24), "block");
                block(a.block);
            }
            break;
        // Types not listed are treated as flat, and the whole area is compared, not just the
        // member in use. A type that owns memory needs a case above, or its blocks go uncounted.
        default: bytes(&a, &b, sizeof a, "value area"); break;
        }
    }

    // For a string, both arguments are addresses of the char pointer, not the text itself.
    void record(Param kind, const void *c, const void *o) {
        switch (kind) {
        case kString: str(static_cast<char *const *>(c), static_cast<char *const *>(o), "string"); break;
        case kStringList: list(static_cast<const StringList *>(c), static_cast<const StringList *>(o)); break;
        case kWord32List: list(static_cast<const Word32List *>(c), static_cast<const Word32List *>(o)); break;
        case kPairList: list(static_cast<const PairList *>(c), static_cast<const PairList *>(o)); break;
        case kByteList: list(static_cast<const ByteList *>(c), static_cast<const ByteList *>(o)); break;
        case kQuadList: list(static_cast<const QuadList *>(c), static_cast<const QuadList *>(o)); break;
        case kTextRecList: list(static_cast<const TextRecList *>(c), static_cast<const TextRecList *>(o)); break;
        case kLabelRecList: list(static_cast<const LabelRecList *>(c), static_cast<const LabelRecList *>(o)); break;
        case kGroupRecList: list(static_cast<const GroupRecList *>(c), static_cast<const GroupRecList *>(o)); break;
        case kTaggedItemList:
            list(static_cast<const TaggedItemList *>(c), static_cast<const TaggedItemList *>(o));
            break;
        case kPropVals: list(static_cast<const PropVals *>(c), static_cast<const PropVals *>(o)); break;
        case kTypedVal: value(static_cast<const TypedVal *>(c), static_cast<const TypedVal *>(o)); break;
        case kPropVal: elem(static_cast<const PropVal *>(c), static_cast<const PropVal *>(o)); break;
        default: bytes(c, o, KindSize(kind), "flat record"); break;
        }
    }
};

}  // namespace

size_t KindSize(Param kind) {
    switch (kind) {
    case kString: return sizeof(char *);
    case kWordPair: return sizeof(WordPair);
    case kWordTriple: return sizeof(WordTriple);
    case kWordQuad: return sizeof(WordQuad);
    case kBlock24: return sizeof(Block24);
    case kTypedVal: return sizeof(TypedVal);
    case kPropVal: return sizeof(PropVal);
    // Covers the list kinds: a 4-byte count plus an items pointer, 8 bytes where pointers take 4.
    // A new flat kind of another size needs its own case, because the walk compares this many
    // bytes.
    default: return 8;
    }
}

const void *SampleRecord(Param kind) {
    switch (kind) {
    case kString: return &sString;
    case kWordPair: return &sWordPair;
    case kWordTriple: return &sWordTriple;
    case kWordQuad: return &sWordQuad;
    case kBlock24: return &sBlock24;
    case kStringList: return &sStringList;
    case kWord32List: return &sWord32List;
    case kPairList: return &sPairList;
    case kByteList: return &sByteList;
    case kQuadList: return &sQuadList;
    case kTextRecList: return &sTextRecList;
    case kLabelRecList: return &sLabelRecList;
    case kGroupRecList: return &sGroupRecList;
    case kTaggedItemList: return &sTaggedItemList;
    case kPropVals: return &sPropVals;
    case kTypedVal: return &sTypedVal;
    case kPropVal: return &sPropVal;
    default: return nullptr;
    }
}

// A string answer is given as the text itself, where null means a null string; other kinds are
// given as the record's address.
const void *SampleSource(Param kind) { return kind == kString ? sString : SampleRecord(kind); }

// Tells how many heap blocks a deep copy of the record takes, not counting the record itself. For
// the sample property list: 1 for the items, 2 for the first property's name and text, 3 for the
// string list, 1 for the block and 0 for the quad, 7 in all.
int OwnedBlocks(Param kind, const void *record) {
    Walk w{nullptr, 0, std::string()};
    // A record walked against itself counts what it owns (the sameness checks are not of interest).
    w.record(kind, record, record);
    return w.owned;
}

// Returns an empty string when the copy is right. The copy's blocks are appended to the vector, if
// one is given, each array ahead of what its elements own; earlier entries stay. After a
// difference the collection may be incomplete.
std::string CompareCopy(Param kind, const void *copy, const void *original, std::vector<const void *> *blocks) {
    Walk w{blocks, 0, std::string()};
    w.record(kind, copy, original);
    return w.difference;
}

// Only for copies whose blocks come from the client's allocator, since they are given back through
// ApiMemRelease. Flat kinds own nothing and fall through to the default.
void ReleaseCopy(Param kind, void *record) {
    switch (kind) {
    case kString: ReleaseString(static_cast<char **>(record), ApiMemRelease); break;
    case kStringList: ReleaseStringList(static_cast<StringList *>(record), ApiMemRelease); break;
    case kWord32List: ReleaseWord32List(static_cast<Word32List *>(record), ApiMemRelease); break;
    case kPairList: ReleasePairList(static_cast<PairList *>(record), ApiMemRelease); break;
    case kByteList: ReleaseByteList(static_cast<ByteList *>(record), ApiMemRelease); break;
    case kQuadList: ReleaseQuadList(static_cast<QuadList *>(record), ApiMemRelease); break;
    case kTextRecList: ReleaseTextRecList(static_cast<TextRecList *>(record), ApiMemRelease); break;
    case kLabelRecList: ReleaseLabelRecList(static_cast<LabelRecList *>(record), ApiMemRelease); break;
    case kGroupRecList: ReleaseGroupRecList(static_cast<GroupRecList *>(record), ApiMemRelease); break;
    case kTaggedItemList: ReleaseTaggedItemList(static_cast<TaggedItemList *>(record), ApiMemRelease); break;
    case kPropVals: ReleasePropVals(static_cast<PropVals *>(record), ApiMemRelease); break;
    case kTypedVal: ReleaseTypedVal(static_cast<TypedVal *>(record), ApiMemRelease); break;
    case kPropVal: ReleasePropVal(static_cast<PropVal *>(record), ApiMemRelease); break;
    default: break;
    }
}
