// Deep copy and release of a realistic property list, with both families, against allocating and
// releasing the same blocks through the same allocator (what the heap alone costs); and against the same
// code built without the checking heap's path.
#include "bench.h"
#include "orvane/api.h"
#include "orvane/util.h"
#include "side_loops.h"
#include "util/heap_check.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The blocks of one deep copy in the order they are allocated, and the order they are released in.
struct Block {
    int size;
    // Only the walk sets this. The recording allocator sees nothing but a size, so it always
    // stores false.
    bool zeroed;  // an array, which the Dup family takes zero-filled
};
// These three lists share one numbering: block i of the recorded copy has its size in recorded[i]
// and its address in live[i], and releaseOrder holds such indexes in the order of release.
std::vector<Block> recorded;
std::vector<void *> live;
std::vector<int> releaseOrder;

void *Q_WINAPI recordingAlloc(int size) {
    void *p = ApiMemAlloc(size);
    recorded.push_back({size, false});
    live.push_back(p);
    return p;
}
void Q_WINAPI recordingRelease(void *block) {
    // Addresses stay in live after their release. The lookup is still unambiguous because the copy
    // makes all its allocations before the first release, so no address can be handed out twice.
    for (size_t i = 0; i < live.size(); ++i)
        if (live[i] == block) releaseOrder.push_back(static_cast<int>(i));
    ApiMemRelease(block);
}

// The blocks the data model's copies allocate for a list of the kinds buildList makes, in order.
struct Walker {
    std::vector<Block> blocks;
    // Mirrors copyText: a NULL text costs no block, and the terminator counts, so "alpha" gives 6
    // bytes.
    void text(const char *t) {
        if (t) blocks.push_back({static_cast<int>(std::strlen(t)) + 1, false});
    }
    // An empty list still adds a block of 0 bytes, because copyList calls the allocator for a
    // count of 0 too.
    void array(uint32_t count, size_t elem) { blocks.push_back({static_cast<int>(count * elem), true}); }
    void strings(const StringList &l) {
        array(l.count, sizeof(char *));
        for (uint32_t i = 0; i < l.count; ++i) text(l.items[i]);
    }
    // The order has to be that of copyList: the whole array first, then the owned parts of one
    // element after another. Names are not walked, which holds only while no entry has the number
    // 0.
    void list(const PropVals &l) {
        array(l.count, sizeof(PropVal));
        for (uint32_t i = 0; i < l.count; ++i) {
            const TypedVal &v = l.items[i].value;
            // Code 1 is stored inline and falls to the default. A further kind in buildList that
            // owns memory needs a case here, or main stops at the comparison of the two block
            // lists.
            switch (v.type) {
            case 3: text(v.value.text); break;
            case 6: strings(v.value.strings); break;
            case 8:
                array(v.value.textRecs.count, sizeof(TextRec));
                for (uint32_t k = 0; k < v.value.textRecs.count; ++k) text(v.value.textRecs.items[k].text);
                break;
            case 14: array(v.value.bytes.count, 1); break;
            case 17:
                array(v.value.groupRecs.count, sizeof(GroupRec));
                for (uint32_t k = 0; k < v.value.groupRecs.count; ++k) {
                    const GroupRec &g = v.value.groupRecs.items[k];
                    // Same order as CopyGroupRec. The record of entry 5 gives its array, "group"
                    // (6), an array of two pointers, "one" (4), "two" (4), an array of one
                    // pointer, "item5" (6), "first" (6) and "second" (7): nine blocks.
                    text(g.name);
                    strings(g.list1);
                    strings(g.list2);
                    text(g.text1);
                    text(g.text2);
                }
                break;
            default: break;
            }
        }
    }
};

// 1000 entries mixing codes 1, 3, 6, 8, 14 and 17, with short strings, built with the editors.
PropVals buildList(int entries) {
    PropVals list = {0, nullptr};
    for (int i = 0; i < entries; ++i) {
        const std::string s = "item" + std::to_string(i);
        TypedVal v;
        std::memset(&v, 0, sizeof v);
        // With 1000 entries, remainders 0 to 3 occur 167 times each and 4 and 5 occur 166 times
        // each. The continue statements go on with the loop over i.
        switch (i % 6) {
        // Numbers start at 1 because CopyPropVals takes an entry numbered 0 to own a name and
        // would copy that as well.
        case 0: SetPropCode1(&list, i + 1, i); continue;
        case 1: SetPropString(&list, i + 1, s.c_str()); continue;
        case 2: {
            char *items[3] = {const_cast<char *>("alpha"), const_cast<char *>(s.c_str()), const_cast<char *>("omega")};
            StringList strings = {3, items};
            SetPropStringList(&list, i + 1, &strings);
            continue;
        }
        case 3: {
            TextRec recs[2] = {{1, 2, const_cast<char *>(s.c_str()), 3}, {4, 5, const_cast<char *>("label"), 6}};
            v.type = 8;
            v.value.textRecs.count = 2;
            v.value.textRecs.items = recs;
            SetProp(&list, i + 1, &v);
            continue;
        }
        case 4: {
            unsigned char bytes[24];
            for (int b = 0; b < 24; ++b) bytes[b] = static_cast<unsigned char>(i + b);
            v.type = 14;
            v.value.bytes.count = 24;
            v.value.bytes.items = bytes;
            SetProp(&list, i + 1, &v);
            continue;
        }
        default: {
            char *l1[2] = {const_cast<char *>("one"), const_cast<char *>("two")};
            char *l2[1] = {const_cast<char *>(s.c_str())};
            GroupRec g = {const_cast<char *>("group"), {7, 8, 9}, {2, l1}, {1, l2},
                          const_cast<char *>("first"), const_cast<char *>("second")};
            v.type = 17;
            v.value.groupRecs.count = 1;
            v.value.groupRecs.items = &g;
            SetProp(&list, i + 1, &v);
            continue;
        }
        }
    }
    return list;
}

}  // namespace

int main() {
    const int entries = 1000;
    PropVals list = buildList(entries);

    // One recorded copy and release gives the blocks and both orders; the walk gives which are arrays.
    PropVals probe;
    CopyPropVals(&probe, &list, recordingAlloc);
    ReleasePropVals(&probe, recordingRelease);
    Walker walk;
    walk.list(list);
    bool same = walk.blocks.size() == recorded.size() && releaseOrder.size() == recorded.size();
    for (size_t i = 0; same && i < recorded.size(); ++i) same = walk.blocks[i].size == recorded[i].size;
    if (!same) {
        std::printf("the walk does not match the recorded copy\n");
        return 1;
    }
    long bytes = 0;
    for (const Block &b : recorded) bytes += b.size;
    std::printf("\nproperty list: %d entries, %ld bytes in %zu blocks per deep copy\n", entries, bytes,
                recorded.size());

    const std::vector<Block> &blocks = walk.blocks;
    std::vector<void *> slots(blocks.size());
    AllocFn volatile allocFn = ApiMemAlloc;
    DeallocFn volatile releaseFn = ApiMemRelease;
    const long n = 2;

    bench::header("Deep copy and release vs allocating and releasing the same blocks through the same allocator");
    bench::compare("CopyPropVals+ReleasePropVals (ApiMem)", 1.1, n,
        [&](long it) {
            for (long i = 0; i < it; ++i) {
                PropVals copy;
                CopyPropVals(&copy, &list, allocFn);
                bench::keep(copy.count);
                ReleasePropVals(&copy, releaseFn);
            }
        },
        [&](long it) {
            AllocFn alloc = allocFn;
            DeallocFn release = releaseFn;
            for (long i = 0; i < it; ++i) {
                for (size_t b = 0; b < blocks.size(); ++b) slots[b] = alloc(blocks[b].size);
                bench::keep(reinterpret_cast<uintptr_t>(slots[0]));
                for (int r : releaseOrder) release(slots[static_cast<size_t>(r)]);
            }
        });
    bench::compare("DupPropVals+FreePropVals", 1.1, n,
        [&](long it) {
            for (long i = 0; i < it; ++i) {
                PropVals copy = DupPropVals(&list);
                bench::keep(copy.count);
                FreePropVals(&copy);
            }
        },
        [&](long it) {
            for (long i = 0; i < it; ++i) {
                for (size_t b = 0; b < blocks.size(); ++b)
                    slots[b] = blocks[b].zeroed ? ApiMemAllocZeroed(1, blocks[b].size) : ApiMemAlloc(blocks[b].size);
                bench::keep(reinterpret_cast<uintptr_t>(slots[0]));
                for (int r : releaseOrder) ApiMemRelease(slots[static_cast<size_t>(r)]);
            }
        });

    // For scale: the two families against each other, and against one flat copy of the same bytes.
    std::vector<unsigned char> source(static_cast<size_t>(bytes)), target(source.size());
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<unsigned char>(i);
    bench::header("Deep copy and release, for scale");
    bench::compare("DupPropVals+Free vs CopyPropVals+Release", 0, n,
        [&](long it) {
            for (long i = 0; i < it; ++i) {
                PropVals copy = DupPropVals(&list);
                bench::keep(copy.count);
                FreePropVals(&copy);
            }
        },
        [&](long it) {
            for (long i = 0; i < it; ++i) {
                PropVals copy;
                CopyPropVals(&copy, &list, allocFn);
                bench::keep(copy.count);
                ReleasePropVals(&copy, releaseFn);
            }
        });
    bench::compare("CopyPropVals+Release vs memcpy, one block", 0, n,
        [&](long it) {
            for (long i = 0; i < it; ++i) {
                PropVals copy;
                CopyPropVals(&copy, &list, allocFn);
                bench::keep(copy.count);
                ReleasePropVals(&copy, releaseFn);
            }
        },
        [&](long it) {
            for (long i = 0; i < it; ++i) {
                std::memcpy(target.data(), source.data(), source.size());
                bench::keep(target[static_cast<size_t>(i) % target.size()]);
            }
        });

    // Off, the checking heap costs a branch per block and per routine; on, what it costs, for scale.
    bench::header("Checking heap: deep copy and release vs the same code built without the check");
    for (const HeapMode &m : kHeapModes) {
        ovheap::Configure(m.setting);
        char name[64];
        std::snprintf(name, sizeof name, "CopyPropVals+Release, %s", m.name);
        bench::compare(name, m.goal, n, [&](long it) { OursCopyRelease(&list, it); },
                       [&](long it) { PlainCopyRelease(&list, it); });
        std::snprintf(name, sizeof name, "DupPropVals+FreePropVals, %s", m.name);
        bench::compare(name, m.goal, n, [&](long it) { OursDupFree(&list, it); },
                       [&](long it) { PlainDupFree(&list, it); });
    }
    ovheap::Configure("");

    FreePropVals(&list);
    return 0;
}
