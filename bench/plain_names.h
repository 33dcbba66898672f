// The reference of the checking heap's benchmarks, included first in every source of it: the block
// functions (util/memory.cpp) and the data model's copies and releases (api/values.cpp, api/proplist.cpp)
// built once more without the checking path (OV_HEAP_CHECK 0), each function under the name Plain...,
// so that one program times the functions with the path, switched off, against the same code without it.
#ifndef OV_BENCH_PLAIN_NAMES_H
#define OV_BENCH_PLAIN_NAMES_H

#define OV_HEAP_CHECK 0
#define BENCH_SIDE(name) Plain##name

// util/memory.cpp
#define ApiMemAlloc PlainApiMemAlloc
#define ApiMemAllocZeroed PlainApiMemAllocZeroed
#define ApiMemResize PlainApiMemResize
#define ApiMemRelease PlainApiMemRelease
#define Q_MemAlloc PlainQ_MemAlloc
#define Q_MemAllocZeroed PlainQ_MemAllocZeroed
#define Q_MemResize PlainQ_MemResize
#define Q_MemRelease PlainQ_MemRelease
#define Q_MemReleaseAt PlainQ_MemReleaseAt
#define Q_MemDuplicate PlainQ_MemDuplicate
#define Q_MemCopy PlainQ_MemCopy
#define Q_MemCopyBytes PlainQ_MemCopyBytes
#define Q_MemZero PlainQ_MemZero
#define Q_MemEqual PlainQ_MemEqual

// api/values.cpp
#define CopyString PlainCopyString
#define ReleaseString PlainReleaseString
#define CopyStringList PlainCopyStringList
#define ReleaseStringList PlainReleaseStringList
#define CopyWord32List PlainCopyWord32List
#define ReleaseWord32List PlainReleaseWord32List
#define CopyPairList PlainCopyPairList
#define ReleasePairList PlainReleasePairList
#define CopyByteList PlainCopyByteList
#define ReleaseByteList PlainReleaseByteList
#define CopyQuadList PlainCopyQuadList
#define ReleaseQuadList PlainReleaseQuadList
#define CopyTextRecList PlainCopyTextRecList
#define ReleaseTextRecList PlainReleaseTextRecList
#define CopyLabelRecList PlainCopyLabelRecList
#define ReleaseLabelRecList PlainReleaseLabelRecList
#define CopyGroupRecList PlainCopyGroupRecList
#define ReleaseGroupRecList PlainReleaseGroupRecList
#define CopyTaggedItemList PlainCopyTaggedItemList
#define ReleaseTaggedItemList PlainReleaseTaggedItemList
#define CopyTypedVal PlainCopyTypedVal
#define ReleaseTypedVal PlainReleaseTypedVal
#define CopyPropVal PlainCopyPropVal
#define ReleasePropVal PlainReleasePropVal
#define CopyPropVals PlainCopyPropVals
#define ReleasePropVals PlainReleasePropVals

// api/proplist.cpp
#define FreeField PlainFreeField
#define FindProp PlainFindProp
#define NewPropVals PlainNewPropVals
// orvane/api.h drops any SetProp macro (<windows.h> has one): the plain SetProp is renamed as a symbol.
#pragma redefine_extname SetProp PlainSetProp
#define SetPropString PlainSetPropString
#define SetPropCode1 PlainSetPropCode1
#define SetPropCode2 PlainSetPropCode2
#define SetPropStringList PlainSetPropStringList
#define DupTypedVal PlainDupTypedVal
#define DupPropVal PlainDupPropVal
#define DupPropVals PlainDupPropVals
#define NewTaggedItemList PlainNewTaggedItemList
#define DupTaggedItemList PlainDupTaggedItemList
#define FreePropVal PlainFreePropVal
#define FreePropVals PlainFreePropVals
#define DupStringList PlainDupStringList
#define DupWord32List PlainDupWord32List
#define DupPairList PlainDupPairList
#define DupByteList PlainDupByteList
#define DupQuadList PlainDupQuadList
#define DupTextRecList PlainDupTextRecList
#define DupLabelRecList PlainDupLabelRecList
#define DupGroupRecList PlainDupGroupRecList
#define FreeTypedVal PlainFreeTypedVal
#define FreeStringList PlainFreeStringList
#define FreeWord32List PlainFreeWord32List
#define FreePairList PlainFreePairList
#define FreeByteList PlainFreeByteList
#define FreeQuadList PlainFreeQuadList
#define FreeTextRecList PlainFreeTextRecList
#define FreeLabelRecList PlainFreeLabelRecList
#define FreeGroupRecList PlainFreeGroupRecList
#define FreeTaggedItemList PlainFreeTaggedItemList

#endif
