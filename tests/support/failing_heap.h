// The runtime's memory functions over the C heap, linked in place of util/memory.cpp by the tests of code
// that allocates through them (the data-model and format fuzz targets, the default lists under Wine): they
// count the blocks that are live and make one chosen allocation fail, as an exhausted heap would.
#ifndef OV_FUZZ_FAILING_HEAP_H
#define OV_FUZZ_FAILING_HEAP_H

namespace heap {

// Starts counting again: the allocation with number failAt (from 0) fails; -1 for none.
void reset(long failAt);
// Allocations asked for since reset, and whether the chosen one has failed.
long calls();
bool failed();
// Blocks handed out and not yet released, and releases of blocks this heap never handed out.
long live();
long foreign();
// The size asked for by the last resize that was granted.
int lastResize();

}  // namespace heap

#endif
