// Pooled allocator of ovdbms32: guarded blocks from size-class free lists, the C heap and global memory.
// The functions themselves are declared in orvane/dbms.h; this header exposes the allocator's state to
// the library's own code and white-box tests.
#ifndef OV_DBMS_POOL_H
#define OV_DBMS_POOL_H

#include "orvane/dbms.h"

#include <cstdint>

// Guard words of a block: header [guard, size], trailer [guard, ~size].
constexpr uint32_t kPoolHeadGuard = 0xDFDFDFDFu;
constexpr uint32_t kPoolTailGuard = 0x20202020u;
constexpr unsigned char kPoolFreedByte = 0xFD;
constexpr int kPoolClassCount = 8;          // classes 0..7; only 2..7 occur
constexpr uint32_t kPoolSlabBytes = 16384;
constexpr uint32_t kPoolGlobalThreshold = 8192;
constexpr uint32_t kPoolReserveBytes = 32768;

// Fatal reasons.
enum PoolReason {
    kReasonRaised = 121,
    kReasonHeadGuard = 334,
    kReasonSizeComplement = 343,
    kReasonTailGuard = 344,
    kReasonZeroSize = 356,
    kReasonCopyLength = 540,
    kReasonDuplicateLength = 555,
    kReasonZeroLength = 568,
    kReasonEqualLength = 581,
};

extern int32_t poolHeaderSize;
extern int32_t poolTrailerSize;
extern void *poolFreeLists[kPoolClassCount];
extern PoolLowMemoryFn *poolHandlers;
extern int32_t poolHandlerCount;
extern void *poolReserve;
extern PoolHookFn poolErrorHook;
extern PoolHookFn poolFatalHook;
extern int32_t poolInError;
extern int32_t poolInitialised;

#endif
