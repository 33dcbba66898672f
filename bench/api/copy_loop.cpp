// The deep-copy loops of the checking heap's rows, built as Ours... and as Plain....
#include "orvane/api.h"
#include "orvane/util.h"
#include "side_loops.h"

void BENCH_SIDE(CopyRelease)(const PropVals *list, long iterations) {
    for (long i = 0; i < iterations; ++i) {
        PropVals copy;
        CopyPropVals(&copy, list, ApiMemAlloc);
        ReleasePropVals(&copy, ApiMemRelease);
    }
}

void BENCH_SIDE(DupFree)(const PropVals *list, long iterations) {
    for (long i = 0; i < iterations; ++i) {
        PropVals copy = DupPropVals(list);
        FreePropVals(&copy);
    }
}
