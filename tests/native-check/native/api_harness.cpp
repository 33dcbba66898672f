// The data model's deep copies, releases and property lists under random values of every type code,
// with an allocator that counts its blocks and can be told to fail at any allocation.
#include "arena.h"
#include "harness.h"

#include "orvane/api.h"
#include "orvane/util.h"

#include <map>

using harness::Rng;

namespace {

using harness::arena;
using harness::arenaAlloc;
using harness::arenaRelease;

// ---- Random values, allocated with ApiMemAlloc ----

char *text(Rng &rng, bool allowNull = true) {
    // A null string is a value of its own here: the Copy... routines must keep it null, while the
    // Dup... routines turn it into an empty string.
    if (allowNull && rng.chance(15)) return nullptr;
    std::string s = harness::randomText(rng, 12);
    // Caps the block at 201 bytes, terminator included.
    if (s.size() > 200) s.resize(200);
    char *t = static_cast<char *>(ApiMemAlloc(static_cast<int>(s.size() + 1)));
    std::memcpy(t, s.c_str(), s.size() + 1);
    return t;
}

// Asks for at least one element, so a list of count 0 still gets a block of its own. That lets
// empty lists exercise the release of a non-null items pointer too.
template <typename T>
T *array(uint32_t count) {
    return static_cast<T *>(ApiMemAllocZeroed(static_cast<int>(count ? count : 1), sizeof(T)));
}

// Gives 0 to 5, with empty lists made more frequent by the extra draw.
uint32_t count(Rng &rng) { return rng.chance(20) ? 0 : rng.below(6); }

void words(Rng &rng, int32_t *w, int n) {
    for (int i = 0; i < n; ++i) w[i] = static_cast<int32_t>(rng.next());
}

// The list owns its array and each non-null string in it; the caller hands both back with
// FreeStringList or as part of a larger value.
StringList strings(Rng &rng) {
    StringList l{count(rng), nullptr};
    l.items = array<char *>(l.count);
    for (uint32_t i = 0; i < l.count; ++i) l.items[i] = text(rng);
    return l;
}

// The codes -3, 0, 11, 16, 20 and 1000 have no case in randomValue and take its default branch, so
// the routines also meet types without a layout.
const int32_t kCodes[] = {-3, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 1000};

TypedVal randomValue(Rng &rng) {
    TypedVal v;
    // Clears the whole value area first, as several branches fill only part of it: type 19 without
    // a block relies on the pointer being null already.
    std::memset(&v, 0, sizeof v);
    v.type = kCodes[rng.below(sizeof kCodes / sizeof kCodes[0])];
    TypedValArea &a = v.value;
    switch (v.type) {
    case 1: case 2: case 4: a.word[0] = static_cast<int32_t>(rng.next()); break;
    case 3: a.text = text(rng); break;
    case 5: case 13: case 15:
        a.words.count = count(rng);
        a.words.items = array<int32_t>(a.words.count);
        words(rng, a.words.items, static_cast<int>(a.words.count));
        break;
    case 6: a.strings = strings(rng); break;
    case 7: case 12:
        a.pairs.count = count(rng);
        a.pairs.items = array<WordPair>(a.pairs.count);
        for (uint32_t i = 0; i < a.pairs.count; ++i) words(rng, a.pairs.items[i].word, 2);
        break;
    case 8:
        a.textRecs.count = count(rng);
        a.textRecs.items = array<TextRec>(a.textRecs.count);
        for (uint32_t i = 0; i < a.textRecs.count; ++i) {
            TextRec &r = a.textRecs.items[i];
            r.word0 = static_cast<int32_t>(rng.next());
            r.word1 = static_cast<int32_t>(rng.next());
            r.word3 = static_cast<int32_t>(rng.next());
            r.text = text(rng);
        }
        break;
    case 9: words(rng, a.pair.word, 2); break;
    case 10: words(rng, a.quad.word, 4); break;
    case 14:
        a.bytes.count = count(rng);
        a.bytes.items = array<unsigned char>(a.bytes.count);
        for (uint32_t i = 0; i < a.bytes.count; ++i) a.bytes.items[i] = static_cast<unsigned char>(rng.next());
        break;
    case 17:
        a.groupRecs.count = count(rng);
        a.groupRecs.items = array<GroupRec>(a.groupRecs.count);
        for (uint32_t i = 0; i < a.groupRecs.count; ++i) {
            GroupRec &g = a.groupRecs.items[i];
            g.name = text(rng);
            words(rng, g.word, 3);
            g.list1 = strings(rng);
            g.list2 = strings(rng);
            g.text1 = text(rng);
            g.text2 = text(rng);
        }
        break;
    case 18:
        a.labelRecs.count = count(rng);
        a.labelRecs.items = array<LabelRec>(a.labelRecs.count);
        for (uint32_t i = 0; i < a.labelRecs.count; ++i) {
            LabelRec &l = a.labelRecs.items[i];
            l.text = text(rng);
            l.strings = strings(rng);
            l.value = static_cast<int16_t>(rng.next());
        }
        break;
    case 19:
        if (rng.chance(80)) {
            a.block = array<Block24>(1);
            words(rng, a.block->word, 6);
        }
        break;
    default:  // no known layout: any bytes, owning nothing
        // These bytes can look like pointers. A copy or release that followed them for an unknown
        // type would touch memory the value doesn't own.
        for (unsigned char &b : a.raw) b = static_cast<unsigned char>(rng.next());
        break;
    }
    return v;
}

// ---- Deep equality; `dup` reads NULL strings as empty, as the Dup... family writes them ----

bool sameText(const char *a, const char *b, bool dup) {
    // A null source matches only an empty string: with a null, b as "" passes and b null fails.
    if (dup) return std::strcmp(a ? a : "", b ? b : "") == 0 && b != nullptr;
    if (!a || !b) return a == b;
    // Equal text at the same address fails, because the copy would then share the source's block
    // and both would release it.
    return a != b && std::strcmp(a, b) == 0;
}

// The copy must have an array of its own even at count 0; a null or shared items pointer fails
// before any string is read.
bool sameStrings(const StringList &a, const StringList &b, bool dup) {
    if (a.count != b.count || !b.items || a.items == b.items) return false;
    for (uint32_t i = 0; i < a.count; ++i)
        if (!sameText(a.items[i], b.items[i], dup)) return false;
    return true;
}

// For items that hold no pointers, so their bytes can be compared directly: 3 words compare 12
// bytes. Not for records with texts, whose pointers rightly differ between source and copy.
template <typename L>
bool sameFlat(const L &a, const L &b) {
    return a.count == b.count && b.items && a.items != b.items &&
           (a.count == 0 || std::memcmp(a.items, b.items, a.count * sizeof *a.items) == 0);
}

// Not symmetric: x is the source and y the copy, and the checks for missing arrays look at y only.
// With dup set, y is held to the rules of the Dup... family, otherwise to those of Copy....
bool sameValue(const TypedVal &x, const TypedVal &y, bool dup) {
    if (x.type != y.type) return false;
    const TypedValArea &a = x.value, &b = y.value;
    switch (x.type) {
    // Only the first word carries the value for these codes; the rest of the area is not compared.
    case 1: case 2: case 4: return a.word[0] == b.word[0];
    case 3: return sameText(a.text, b.text, dup);
    case 5: case 13: case 15: return sameFlat(a.words, b.words);
    case 6: return sameStrings(a.strings, b.strings, dup);
    case 7: case 12: return sameFlat(a.pairs, b.pairs);
    case 8:
        if (a.textRecs.count != b.textRecs.count || !b.textRecs.items) return false;
        for (uint32_t i = 0; i < a.textRecs.count; ++i) {
            const TextRec &p = a.textRecs.items[i], &q = b.textRecs.items[i];
            if (p.word0 != q.word0 || p.word1 != q.word1 || p.word3 != q.word3 || !sameText(p.text, q.text, dup)) return false;
        }
        return true;
    case 9: return std::memcmp(&a.pair, &b.pair, sizeof a.pair) == 0;
    case 10: return std::memcmp(&a.quad, &b.quad, sizeof a.quad) == 0;
    case 14: return sameFlat(a.bytes, b.bytes);
    case 17:
        if (a.groupRecs.count != b.groupRecs.count || !b.groupRecs.items) return false;
        for (uint32_t i = 0; i < a.groupRecs.count; ++i) {
            const GroupRec &p = a.groupRecs.items[i], &q = b.groupRecs.items[i];
            if (!sameText(p.name, q.name, dup) || std::memcmp(p.word, q.word, sizeof p.word) != 0 ||
                !sameStrings(p.list1, q.list1, dup) || !sameStrings(p.list2, q.list2, dup) ||
                !sameText(p.text1, q.text1, dup) || !sameText(p.text2, q.text2, dup))
                return false;
        }
        return true;
    case 18:
        if (a.labelRecs.count != b.labelRecs.count || !b.labelRecs.items) return false;
        for (uint32_t i = 0; i < a.labelRecs.count; ++i) {
            const LabelRec &p = a.labelRecs.items[i], &q = b.labelRecs.items[i];
            if (!sameText(p.text, q.text, dup) || !sameStrings(p.strings, q.strings, dup) || p.value != q.value) return false;
        }
        return true;
    case 19:
        // A null block must stay null in a Copy..., while for a Dup... either outcome is accepted.
        if (!a.block) return dup ? true : b.block == nullptr;
        return b.block && b.block != a.block && std::memcmp(a.block, b.block, sizeof *a.block) == 0;
    default: {
        // For a type without a layout, Copy... must carry over all 16 raw bytes and Dup... must
        // leave them zero.
        unsigned char zero[16] = {};
        return std::memcmp(b.raw, dup ? zero : a.raw, 16) == 0;
    }
    }
}

std::string describe(const TypedVal &v) { return "type " + std::to_string(v.type); }

void copies(Rng &rng) {
    TypedVal src = randomValue(rng);
    const std::string what = describe(src);

    // The Copy... family with counted memory: an equal deep copy, every block given back on release.
    TypedVal copy;
    // Filled with junk so that a field the copy forgets to write shows up as a wrong value or a
    // bad pointer, not as a lucky zero.
    std::memset(&copy, 0xEE, sizeof copy);
    arena.reset(-1);
    CopyTypedVal(&copy, &src, arenaAlloc);
    CHECK(sameValue(src, copy, false), what);
    ReleaseTypedVal(&copy, arenaRelease);
    ReleaseTypedVal(&copy, arenaRelease);  // a second release is harmless
    CHECK(arena.live.empty() && arena.foreign == 0, what);
    // The number of allocations this copy made, read before the next reset, and the range from
    // which the failing one is drawn.
    const long used = static_cast<long>(arena.sizes.size());

    // The same copy failing at each possible allocation still releases cleanly.
    if (used > 0) {
        // One failure point is drawn per case: with 3 allocations, index 0, 1 or 2. Coverage of
        // them all comes from the many cases. The copy's contents are not compared afterwards,
        // since it may be incomplete; only the block balance counts.
        arena.reset(rng.below(static_cast<unsigned>(used)));
        std::memset(&copy, 0xEE, sizeof copy);
        CopyTypedVal(&copy, &src, arenaAlloc);
        ReleaseTypedVal(&copy, arenaRelease);
        CHECK(arena.live.empty() && arena.foreign == 0, what + " failing at " + std::to_string(arena.failAt));
    }
    // Turns failures off again for the copies below and for propertyLists, which uses the arena
    // without a reset of its own.
    arena.reset(-1);

    // Property values of both families.
    PropVal pv;
    // Only number 0 goes with a name; other numbers leave it null.
    pv.num = rng.chance(50) ? 0 : static_cast<int32_t>(rng.below(100));
    pv.name = pv.num == 0 ? text(rng) : nullptr;
    // A shallow assignment: pv now owns src's blocks. src is still read below, so pv is freed last
    // and src never on its own.
    pv.value = src;
    PropVal pc;
    CopyPropVal(&pc, &pv, arenaAlloc);
    CHECK(pc.num == pv.num && sameText(pv.name, pc.name, false) && sameValue(pv.value, pc.value, false), what);
    ReleasePropVal(&pc, arenaRelease);
    CHECK(arena.live.empty() && arena.foreign == 0, what);

    TypedVal dup = DupTypedVal(&src);
    CHECK(sameValue(src, dup, true), what);
    FreeTypedVal(&dup);
    FreeTypedVal(&dup);
    PropVal pd = DupPropVal(&pv);
    // A null name stays null in DupPropVal, unlike the null strings inside the value, which become
    // empty.
    CHECK(pd.num == pv.num && (pv.name ? sameText(pv.name, pd.name, false) : pd.name == nullptr) &&
              sameValue(pv.value, pd.value, true), what);
    FreePropVal(&pd);

    // A list whose items is NULL is empty to the releases and gives a zeroed array to the Dup copies.
    StringList holey{static_cast<uint32_t>(rng.below(4)), nullptr};
    StringList hd = DupStringList(&holey);
    // The count is kept and the new entries are null, not empty strings: here the whole array is
    // missing, not a single string.
    CHECK(hd.count == holey.count && (hd.count == 0 || hd.items), what);
    for (uint32_t i = 0; hd.items && i < hd.count; ++i) CHECK(hd.items[i] == nullptr, what);
    FreeStringList(&hd);
    StringList hc;
    CopyStringList(&hc, &holey, arenaAlloc);
    ReleaseStringList(&hc, arenaRelease);
    CHECK(arena.live.empty() && arena.foreign == 0, what);

    // Also frees everything src points to.
    FreePropVal(&pv);
}

// Runs random stores against a list and a model side by side. The model keeps the last value per
// number and order keeps the expected positions, so both replacement and appending can be checked
// at the end.
void propertyLists(Rng &rng) {
    PropVals list = NewPropVals(static_cast<int>(rng.below(3)));
    std::vector<int> order;  // numbers in the order first stored
    // Entries made by NewPropVals all have number 0, so they take the first places.
    for (uint32_t i = 0; i < list.count; ++i) order.push_back(0);
    std::map<int, TypedVal> model;  // last value stored under each number (entries of NewPropVals: num 0)
    if (list.count) {
        TypedVal zero;
        std::memset(&zero, 0, sizeof zero);
        model[0] = zero;
    }
    int steps = static_cast<int>(rng.below(30));
    for (int i = 0; i < steps; ++i) {
        // Numbers run from 1 to 12, so the starting entries with number 0 are never replaced, and
        // up to 29 steps soon repeat a number.
        int num = static_cast<int>(rng.below(12)) + 1;
        TypedVal v = randomValue(rng);
        switch (rng.below(5)) {
        // v stays with the caller and is freed at the end of the step, so the list must hold a
        // deep copy of it.
        case 0: SetProp(&list, num, &v); break;
        case 1: {
            char *t = text(rng);
            SetPropString(&list, num, t);
            // From here v is rebuilt as the value the list is expected to hold: type 3, with a
            // null text stored as an empty string in a block of 1 byte.
            FreeTypedVal(&v);
            v.type = 3;
            v.value.text = static_cast<char *>(ApiMemAlloc(static_cast<int>(std::strlen(t ? t : "") + 1)));
            std::strcpy(v.value.text, t ? t : "");
            ApiMemRelease(t);
            break;
        }
        case 2: case 3: {
            int32_t w = static_cast<int32_t>(rng.next());
            bool one = rng.chance(50);
            if (one) SetPropCode1(&list, num, w);
            else SetPropCode2(&list, num, w);
            FreeTypedVal(&v);
            std::memset(&v, 0, sizeof v);
            v.type = one ? 1 : 2;
            v.value.word[0] = w;
            break;
        }
        default: {
            StringList s = strings(rng);
            SetPropStringList(&list, num, &s);
            FreeTypedVal(&v);
            std::memset(&v, 0, sizeof v);
            v.type = 6;
            // A copy of its own, so that s can be freed now and v at the end of the step.
            v.value.strings = DupStringList(&s);
            FreeStringList(&s);
            break;
        }
        }
        // A new number goes to the end and a known one keeps its place. Storing 5, 3, 5 adds 5 and
        // 3 to the order and leaves the count 2 higher. The old model value is freed before it is
        // overwritten.
        if (!model.count(num)) order.push_back(num);
        else FreeTypedVal(&model[num]);
        model[num] = DupTypedVal(&v);
        FreeTypedVal(&v);
    }
    CHECK(list.count == order.size(), "count");
    for (uint32_t i = 0; i < list.count && i < order.size(); ++i) {
        // Number 0 can stand several times in the list, so a search by it could not tell the
        // entries apart.
        if (order[i] == 0) continue;
        CHECK(list.items[i].num == order[i] && FindProp(&list, order[i]) == static_cast<int>(i), "order");
        CHECK(sameValue(model[order[i]], list.items[i].value, true), "stored value " + describe(model[order[i]]));
    }
    // 999 lies outside the numbers stored, 1 to 12.
    CHECK(FindProp(&list, 999) == Q_PROP_NOT_FOUND && FindProp(nullptr, 1) == Q_PROP_NOT_FOUND, "find");

    PropVals dup = DupPropVals(&list);
    CHECK(dup.count == list.count, "dup");
    for (uint32_t i = 0; i < dup.count && i < list.count; ++i)
        CHECK(sameValue(list.items[i].value, dup.items[i].value, true), "dup value");
    PropVals copy;
    CopyPropVals(&copy, &list, arenaAlloc);
    CHECK(copy.count == list.count, "copy");
    ReleasePropVals(&copy, arenaRelease);
    CHECK(arena.live.empty() && arena.foreign == 0, "copy release");
    FreePropVals(&dup);
    FreePropVals(&list);
    // The second call must find the list already emptied by the first.
    FreePropVals(&list);
    for (auto &entry : model) FreeTypedVal(&entry.second);

    int n = rng.range(-2, 5);
    TaggedItemList tagged = NewTaggedItemList(n);
    // A negative size gives no array at all, while size 0 gives count 0 with a non-null array.
    CHECK(n < 0 ? tagged.count == 0 && !tagged.items : tagged.count == static_cast<uint32_t>(n) && tagged.items, "tagged");
    for (uint32_t i = 0; i < tagged.count; ++i) {
        // Only Q_TAG_TEXT makes the data an owned text. Under tag 7 it is a random number that the
        // copy and the free must not follow as a pointer.
        tagged.items[i].tag = rng.chance(50) ? Q_TAG_TEXT : 7;
        if (tagged.items[i].tag == Q_TAG_TEXT) tagged.items[i].data.text = text(rng);
        else tagged.items[i].data.value = static_cast<int32_t>(rng.next());
    }
    TaggedItemList td = DupTaggedItemList(&tagged);
    CHECK(td.count == tagged.count, "tagged dup");
    FreeTaggedItemList(&td);
    FreeTaggedItemList(&tagged);
    char *field = text(rng);
    // Takes the address of the pointer so that it can null it after freeing.
    FreeField(&field);
    CHECK(field == nullptr, "field");
    FreeField(nullptr);
}

}  // namespace

int main() {
    // A fixed seed, so a failing case comes up again on the next run.
    Rng rng(0xDA7A5EEDull);
    long cases = 0;
    for (int i = 0; i < 4000; ++i, ++cases) copies(rng);
    for (int i = 0; i < 1500; ++i, ++cases) propertyLists(rng);
    // Lists claiming huge counts with no items: empty to every routine, no allocation that cannot be had.
    for (uint32_t huge : {0x20000000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        // The counts are picked around the limits of int: 0x20000000 items of 4 bytes make
        // 0x80000000 bytes, one more than the largest int, and 0xFFFFFFFF becomes -1 when cast to
        // int.
        const std::string what = "count " + std::to_string(huge);
        StringList s{huge, nullptr};
        StringList sd = DupStringList(&s);
        // The claimed count survives although there is no array, so the frees must look at items
        // before they trust count.
        CHECK(sd.count == huge && sd.items == nullptr, what);
        FreeStringList(&sd);
        StringList sc;
        CopyStringList(&sc, &s, arenaAlloc);
        ReleaseStringList(&sc, arenaRelease);
        Word32List w{huge, nullptr};
        Word32List wd = DupWord32List(&w);
        CHECK(wd.count == huge && wd.items == nullptr, what);
        FreeWord32List(&wd);
        GroupRecList g{huge, nullptr};
        GroupRecList gd = DupGroupRecList(&g);
        CHECK(gd.count == huge && gd.items == nullptr, what);
        FreeGroupRecList(&gd);
        PropVals pv{huge, nullptr};
        PropVals pd = DupPropVals(&pv);
        // Property lists differ from the lists above: the copy's count drops to 0.
        CHECK(pd.count == 0 && FindProp(&pv, 1) == Q_PROP_NOT_FOUND, what);
        FreePropVals(&pd);
        TypedVal v;
        std::memset(&v, 0, sizeof v);
        v.type = 17;
        // Borrows g, which has no items, so v itself needs no free.
        v.value.groupRecs = g;
        TypedVal vc;
        CopyTypedVal(&vc, &v, arenaAlloc);
        ReleaseTypedVal(&vc, arenaRelease);
        TypedVal vd = DupTypedVal(&v);
        FreeTypedVal(&vd);
        CHECK(arena.live.empty() && arena.foreign == 0, what);
        // The mask keeps the size non-negative: 0xFFFFFFFF becomes 0x7FFFFFFF. Whether the memory
        // can be had depends on the machine, so the check asks only that count and items agree.
        TaggedItemList tl = NewTaggedItemList(static_cast<int>(huge & 0x7FFFFFFF));
        CHECK((tl.count == 0) == (tl.items == nullptr), what);
        FreeTaggedItemList(&tl);
        PropVals np = NewPropVals(static_cast<int>(huge));
        CHECK((np.count == 0) == (np.items == nullptr), what);
        FreePropVals(&np);
    }
    TypedVal d = DupTypedVal(nullptr);
    // A null source gives a usable value, type 1 with a zero word, and no blocks to free.
    CHECK(d.type == 1 && d.value.word[0] == 0, "default value");
    ReleaseTypedVal(nullptr, arenaRelease);
    FreePropVals(nullptr);
    return harness::finish("api", cases);
}
