/* Compile-time check that the records of the interface definitions, as widl lays them out, are those of
   orvane/api.h, and that the generated interfaces have the slots of the runtime's declarations
   (orvane/server.h). The generated header is read with its record and interface names prefixed, so that
   both sets can be compared. */
#include <windows.h>
#include <rpc.h>
#include <rpcndr.h>
#include <unknwn.h>

#include <stddef.h>

#define OV_IDL_RECORDS(X)                                                                           \
    X(WordPair) X(WordTriple) X(WordQuad) X(Block24) X(StringList) X(Word32List) X(PairList)        \
    X(ByteList) X(QuadList) X(TextRec) X(TextRecList) X(LabelRec) X(LabelRecList) X(GroupRec)       \
    X(GroupRecList) X(TaggedItem) X(TaggedItemList) X(TypedValArea) X(TypedVal) X(PropVal) X(PropVals)

#define WordPair IdlWordPair
#define WordTriple IdlWordTriple
#define WordQuad IdlWordQuad
#define Block24 IdlBlock24
#define StringList IdlStringList
#define Word32List IdlWord32List
#define PairList IdlPairList
#define ByteList IdlByteList
#define QuadList IdlQuadList
#define TextRec IdlTextRec
#define TextRecList IdlTextRecList
#define LabelRec IdlLabelRec
#define LabelRecList IdlLabelRecList
#define GroupRec IdlGroupRec
#define GroupRecList IdlGroupRecList
#define TaggedItem IdlTaggedItem
#define TaggedItemList IdlTaggedItemList
#define TypedValArea IdlTypedValArea
#define TypedVal IdlTypedVal
#define PropVal IdlPropVal
#define PropVals IdlPropVals
#define IApiServer IdlIApiServer
#define IApiServerVtbl IdlIApiServerVtbl
#define IApiServer2 IdlIApiServer2
#define IApiServer2Vtbl IdlIApiServer2Vtbl
#define IApiServer3 IdlIApiServer3
#define IApiServer3Vtbl IdlIApiServer3Vtbl
#define IApiServerExt1 IdlIApiServerExt1
#define IApiServerExt1Vtbl IdlIApiServerExt1Vtbl
#define IApiServerExt2 IdlIApiServerExt2
#define IApiServerExt2Vtbl IdlIApiServerExt2Vtbl
#define IApiServerExt3 IdlIApiServerExt3
#define IApiServerExt3Vtbl IdlIApiServerExt3Vtbl
#define IApiClientSink IdlIApiClientSink
#define IApiClientSinkVtbl IdlIApiClientSinkVtbl
#include "ovserver.h"
#undef WordPair
#undef WordTriple
#undef WordQuad
#undef Block24
#undef StringList
#undef Word32List
#undef PairList
#undef ByteList
#undef QuadList
#undef TextRec
#undef TextRecList
#undef LabelRec
#undef LabelRecList
#undef GroupRec
#undef GroupRecList
#undef TaggedItem
#undef TaggedItemList
#undef TypedValArea
#undef TypedVal
#undef PropVal
#undef PropVals
#undef IApiServer
#undef IApiServerVtbl
#undef IApiServer2
#undef IApiServer2Vtbl
#undef IApiServer3
#undef IApiServer3Vtbl
#undef IApiServerExt1
#undef IApiServerExt1Vtbl
#undef IApiServerExt2
#undef IApiServerExt2Vtbl
#undef IApiServerExt3
#undef IApiServerExt3Vtbl
#undef IApiClientSink
#undef IApiClientSinkVtbl

#include "orvane/api.h"
#include "orvane/server.h"

#define SAME(cond) typedef char Q_STATIC_ASSERT_JOIN(ov_layout_, __LINE__)[(cond) ? 1 : -1];
#define SAME_SIZE(T) SAME(sizeof(Idl##T) == sizeof(T))
#define SAME_AT(T, idl, api) SAME(offsetof(Idl##T, idl) == offsetof(T, api))

OV_IDL_RECORDS(SAME_SIZE)

/* Lists: the count, then the items. */
#define LIST_FIELDS(T) SAME_AT(T, count, count) SAME_AT(T, items, items)
LIST_FIELDS(StringList)
LIST_FIELDS(Word32List)
LIST_FIELDS(PairList)
LIST_FIELDS(ByteList)
LIST_FIELDS(QuadList)
LIST_FIELDS(TextRecList)
LIST_FIELDS(LabelRecList)
LIST_FIELDS(GroupRecList)
LIST_FIELDS(TaggedItemList)
LIST_FIELDS(PropVals)

SAME_AT(TextRec, word0, word0)
SAME_AT(TextRec, word1, word1)
SAME_AT(TextRec, text, text)
SAME_AT(TextRec, word3, word3)
SAME_AT(LabelRec, text, text)
SAME_AT(LabelRec, strings, strings)
SAME_AT(LabelRec, value, value)
SAME(sizeof(((IdlLabelRec *)0)->value) == sizeof(((LabelRec *)0)->value))
SAME_AT(GroupRec, name, name)
SAME_AT(GroupRec, word, word)
SAME_AT(GroupRec, list1, list1)
SAME_AT(GroupRec, list2, list2)
SAME_AT(GroupRec, text1, text1)
SAME_AT(GroupRec, text2, text2)
SAME_AT(TaggedItem, word, word)
SAME_AT(TaggedItem, tag, tag)
SAME_AT(TaggedItem, data.text, data.text)
SAME_AT(TaggedItem, data.value, data.value)

/* A typed value's area: each code's part where orvane/api.h has it. */
SAME_AT(TypedVal, type, type)
SAME_AT(TypedVal, value, value)
SAME_AT(TypedVal, value.word, value.word)
SAME_AT(TypedVal, value.text.text, value.text)
SAME_AT(TypedVal, value.words.words, value.words)
SAME_AT(TypedVal, value.strings.strings, value.strings)
SAME_AT(TypedVal, value.pairs.pairs, value.pairs)
SAME_AT(TypedVal, value.textRecs.textRecs, value.textRecs)
SAME_AT(TypedVal, value.pair.pair, value.pair)
SAME_AT(TypedVal, value.quad, value.quad)
SAME_AT(TypedVal, value.bytes.bytes, value.bytes)
SAME_AT(TypedVal, value.groupRecs.groupRecs, value.groupRecs)
SAME_AT(TypedVal, value.labelRecs.labelRecs, value.labelRecs)
SAME_AT(TypedVal, value.block.block, value.block)
SAME_AT(TypedVal, value.raw, value.raw)
SAME(sizeof(((IdlTypedVal *)0)->value.raw) == sizeof(((TypedVal *)0)->value.raw))

/* A string output is described as a record of one text. */
SAME(sizeof(OvTextOut) == sizeof(char *) && offsetof(OvTextOut, text) == 0)

SAME_AT(PropVal, num, num)
SAME_AT(PropVal, name.text, name)
SAME_AT(PropVal, value, value)

/* The interfaces: as many slots as the runtime's own (both from the method table). */
#define SLOTS(I) SAME(sizeof(Idl##I##Vtbl) == sizeof(I##Vtbl))
SLOTS(IApiServer)
SLOTS(IApiServer2)
SLOTS(IApiServer3)
SLOTS(IApiServerExt1)
SLOTS(IApiServerExt2)
SLOTS(IApiServerExt3)
SLOTS(IApiClientSink)
