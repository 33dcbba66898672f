// The loops that the checking heap's benchmark rows time, each built twice from one source: as Ours...
// over the runtime's functions (with the checking path) and as Plain... over the same functions built
// without it (bench/plain_names.h).
#ifndef OV_BENCH_SIDE_LOOPS_H
#define OV_BENCH_SIDE_LOOPS_H

#include "orvane/api.h"

#ifndef BENCH_SIDE
#  define BENCH_SIDE(name) Ours##name
#endif

// `iterations` times: release the block in slots[i % 64] and allocate a new one of `size` bytes there
// (ApiMemRelease, ApiMemAlloc).
void OursAllocRelease(void **slots, long iterations, int size);
void PlainAllocRelease(void **slots, long iterations, int size);
// `iterations` deep copies of the list and their releases: CopyPropVals with ApiMemAlloc and
// ReleasePropVals with ApiMemRelease.
void OursCopyRelease(const PropVals *list, long iterations);
void PlainCopyRelease(const PropVals *list, long iterations);
// The same with the runtime family: DupPropVals and FreePropVals.
void OursDupFree(const PropVals *list, long iterations);
void PlainDupFree(const PropVals *list, long iterations);

// The checking heap's settings the rows are timed in: off, which has a goal, and each mode on, for scale.
struct HeapMode {
    const char *setting;  // as ovheap::Configure takes it
    const char *name;
    double goal;          // 0: none
};
inline constexpr HeapMode kHeapModes[] = {
    {"", "off", 1.02}, {"1", "ORVANE_CHECK_HEAP=1", 0}, {"pages", "ORVANE_CHECK_HEAP=pages", 0}};

#endif
