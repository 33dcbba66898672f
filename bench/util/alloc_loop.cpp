// The allocation loop of the checking heap's rows, built as OursAllocRelease and as PlainAllocRelease.
#include "orvane/util.h"
#include "side_loops.h"

void BENCH_SIDE(AllocRelease)(void **slots, long iterations, int size) {
    for (long i = 0; i < iterations; ++i) {
        void *&s = slots[i & 63];
        ApiMemRelease(s);
        s = ApiMemAlloc(size);
    }
}
