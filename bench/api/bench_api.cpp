// Deep copy and release of a realistic property list, with both families, beside a flat memcpy of the
// same number of bytes into one preallocated block.
#include "bench.h"
#include "orvane/api.h"
#include "orvane/util.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

long allocatedBytes = 0;
long allocations = 0;
std::vector<int> blockSizes;
void *Q_WINAPI countingAlloc(int size) {
    allocatedBytes += size;
    ++allocations;
    blockSizes.push_back(size);
    return ApiMemAlloc(size);
}

// 1000 entries mixing codes 1, 3, 6, 8, 14 and 17, with short strings, built with the editors.
PropVals buildList(int entries) {
    PropVals list = {0, nullptr};
    for (int i = 0; i < entries; ++i) {
        const std::string s = "item" + std::to_string(i);
        TypedVal v;
        std::memset(&v, 0, sizeof v);
        switch (i % 6) {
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

    PropVals probe;
    CopyPropVals(&probe, &list, countingAlloc);
    ReleasePropVals(&probe, ApiMemRelease);
    std::printf("property list: %d entries, %ld bytes in %ld blocks per deep copy\n", entries, allocatedBytes,
                allocations);

    std::vector<unsigned char> source(static_cast<size_t>(allocatedBytes)), target(source.size());
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<unsigned char>(i);
    const long n = 200;
    const double flat = bench::measure([&](long it) {
        for (long i = 0; i < it; ++i) {
            std::memcpy(target.data(), source.data(), source.size());
            bench::keep(target[static_cast<size_t>(i) % target.size()]);
        }
    }, n * 10);

    bench::header("Deep copy and release vs memcpy of the same bytes into one block");
    const double copyRelease = bench::measure([&](long it) {
        for (long i = 0; i < it; ++i) {
            PropVals copy;
            CopyPropVals(&copy, &list, ApiMemAlloc);
            bench::keep(copy.count);
            ReleasePropVals(&copy, ApiMemRelease);
        }
    }, n);
    bench::row("CopyPropVals+ReleasePropVals (ApiMem)", copyRelease, flat);
    const double dupFree = bench::measure([&](long it) {
        for (long i = 0; i < it; ++i) {
            PropVals copy = DupPropVals(&list);
            bench::keep(copy.count);
            FreePropVals(&copy);
        }
    }, n);
    bench::row("DupPropVals+FreePropVals", dupFree, flat);
    bench::row("DupPropVals+Free vs CopyPropVals+Release", dupFree, copyRelease);

    // The allocator alone: the same blocks allocated and released, with nothing copied.
    std::vector<void *> blocks(blockSizes.size());
    const double heap = bench::measure([&](long it) {
        for (long i = 0; i < it; ++i) {
            for (size_t b = 0; b < blocks.size(); ++b) blocks[b] = ApiMemAlloc(blockSizes[b]);
            bench::keep(reinterpret_cast<uintptr_t>(blocks[0]));
            for (size_t b = blocks.size(); b-- > 0;) ApiMemRelease(blocks[b]);
        }
    }, n);
    bench::header("Deep copy and release vs allocating and releasing the same blocks");
    bench::row("CopyPropVals+ReleasePropVals (ApiMem)", copyRelease, heap);
    bench::row("DupPropVals+FreePropVals", dupFree, heap);

    FreePropVals(&list);
    return 0;
}
