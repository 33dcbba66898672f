// Memory and string primitives against the C library; the checking heap's path in the block functions
// against the same functions built without it.
#include "bench.h"
#include "orvane/util.h"
#include "side_loops.h"
#include "util/heap_check.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Times the library's block and text functions against their C library counterparts, handing each
// pair of loops to bench::compare with a goal and an iteration count. The block rows recycle 64
// slots per side, so every row must release the blocks its loops leave behind. The text rows share
// one table of 512 strings, built once before the first of them.
int main() {
    bench::header("Memory blocks: Q_MemAlloc+Q_MemRelease vs malloc+free");
    for (int size : {16, 256, 4096}) {
        const long n = 10000;
        std::vector<void *> ours_slots(64), ref_slots(64);
        char name[64];
        std::snprintf(name, sizeof name, "alloc+release %d bytes", size);
        bench::compare(name, 1.05, n,
            [&](long it) {
                for (long i = 0; i < it; ++i) {
                    // The slot still holds the block stored 64 iterations earlier: iteration 64
                    // releases what iteration 0 allocated. The first 64 releases get null.
                    void *&s = ours_slots[i & 63];
                    Q_MemRelease(s);
                    s = Q_MemAlloc(size, 0);
                }
            },
            [&](long it) {
                for (long i = 0; i < it; ++i) {
                    void *&s = ref_slots[i & 63];
                    std::free(s);
                    s = std::malloc(size);
                }
            });
        for (void *&s : ours_slots) Q_MemRelease(s);
        for (void *&s : ref_slots) std::free(s);
    }

    // Off, the checking heap costs each block function one branch; on, what the table, the guard bytes and
    // the pages cost, for scale.
    bench::header("Checking heap: ApiMemAlloc+ApiMemRelease vs the same code built without the check");
    for (int size : {16, 256}) {
        const long n = 10000;
        std::vector<void *> ours(64), plain(64);
        for (const HeapMode &m : kHeapModes) {
            ovheap::Configure(m.setting);
            char name[64];
            std::snprintf(name, sizeof name, "%d bytes, %s", size, m.name);
            // A mode without a positive goal runs a tenth of the iterations, 1000 instead of
            // 10000.
            bench::compare(name, m.goal, m.goal > 0 ? n : n / 10,
                [&](long it) { OursAllocRelease(ours.data(), it, size); },
                [&](long it) { PlainAllocRelease(plain.data(), it, size); });
            // Released while the mode that allocated them is still configured. The slots outlive
            // the mode, so without the null the next mode's first pass would release the same
            // blocks again.
            for (void *&s : ours) {
                ApiMemRelease(s);
                s = nullptr;
            }
        }
        ovheap::Configure("");
        for (void *s : plain) std::free(s);  // plain blocks of the C heap
    }

    bench::header("Strings: Q_TextCompareNoCase vs _stricmp");
    std::vector<std::string> texts;
    // Name i lands at 2i and its copy at 2i + 1, which fills the 512 entries that the mask 511 can
    // reach. For even i the copy is identical.
    for (int i = 0; i < 256; ++i) {
        std::string t = "Component_Name_" + std::to_string(i * 7919) + "_Suffix";
        texts.push_back(t);
        for (char &c : t) c = static_cast<char>(c ^ ((c >= 'A' && c <= 'z' && i % 2) ? 0x20 : 0));
        texts.push_back(t);
    }
    const long n = 20000;
    bench::compare("compare no case, ~30-byte texts", 1.0, n,
        [&](long it) {
            int acc = 0;
            // The second index never equals the first, since 2i + 1 is odd and so no multiple of
            // 512; i = 0 pairs text 0 with its copy, text 1.
            for (long i = 0; i < it; ++i)
                acc += Q_TextCompareNoCase(texts[i & 511].c_str(), texts[(i * 3 + 1) & 511].c_str());
            bench::keep(acc);
        },
        [&](long it) {
            int acc = 0;
            for (long i = 0; i < it; ++i) acc += _stricmp(texts[i & 511].c_str(), texts[(i * 3 + 1) & 511].c_str());
            bench::keep(acc);
        });
    bench::compare("compare no case, equal texts", 1.0, n,
        [&](long it) {
            int acc = 0;
            // Both arguments are the same pointer, so no difference can end the comparison early.
            for (long i = 0; i < it; ++i) acc += Q_TextCompareNoCase(texts[i & 511].c_str(), texts[i & 511].c_str());
            bench::keep(acc);
        },
        [&](long it) {
            int acc = 0;
            for (long i = 0; i < it; ++i) acc += _stricmp(texts[i & 511].c_str(), texts[i & 511].c_str());
            bench::keep(acc);
        });
    return 0;
}
