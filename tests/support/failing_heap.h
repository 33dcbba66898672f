// A seam under the runtime's memory functions: util/memory.cpp, as it is, runs over a C heap that counts
// the blocks that are live and makes one chosen call fail, as an exhausted heap would. The builds rename
// the C heap calls in util/memory.cpp's object to the seam's functions (objcopy --redefine-sym), so no
// other code goes through it: the data-model and format fuzz targets, and the default lists under Wine.
#ifndef OV_TEST_FAILING_HEAP_H
#define OV_TEST_FAILING_HEAP_H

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
