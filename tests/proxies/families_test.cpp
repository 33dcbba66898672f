// The memory contract of each family on chosen slots, and the edge cases of the call convention: family
// Q's result records, J and R overwriting without release, the error number's history, and server
// answers that are legal but odd (null strings, empty lists, counts without items, unwritten outputs).
#include "records_check.h"
#include "server_control.h"

#include "orvane/util.h"

#include <malloc.h>

#include <cstring>
#include <string>

namespace {

using namespace ovmethods;

// Blocks in use on the C heap, where the client's copies live.
long CHeapBlocks() {
    _HEAPINFO info = {};
    long used = 0;
    while (_heapwalk(&info) == _HEAPOK)
        if (info._useflag == _USEDENTRY) ++used;
    return used;
}

char *ClientText(const char *text) {
    const int n = static_cast<int>(std::strlen(text)) + 1;
    char *copy = static_cast<char *>(ApiMemAlloc(n));
    std::memcpy(copy, text, static_cast<size_t>(n));
    return copy;
}

// A list of the client's own: two strings on the C heap.
StringList ClientStrings() {
    StringList l;
    l.count = 2;
    l.items = static_cast<char **>(ApiMemAlloc(2 * sizeof(char *)));
    l.items[0] = ClientText("mine");
    l.items[1] = ClientText("ours");
    return l;
}

char *Text(const char *t) { return const_cast<char *>(t); }

class Families : public ProxyTest {
protected:
    // An answer of S_OK with the status and value given and the outputs in order.
    static OvTestAnswer Answer(int iface, int slot, int32_t status, int32_t value = 0) {
        OvTestAnswer a = {};
        a.iface = iface;
        a.slot = slot;
        a.result = S_OK;
        a.writeStatus = 1;
        a.status = status;
        a.writeValue = 1;
        a.value = value;
        return a;
    }
    static OvTestAnswer With(OvTestAnswer a, int output, const void *source) {
        a.outputs[output] = {1, source};
        return a;
    }
    OvTestTaskMemory memory() const { return control().taskMemory(); }
    void expectServerMemoryFreed() {
        const OvTestTaskMemory m = memory();
        EXPECT_GT(m.handedOut, 0);
        EXPECT_EQ(m.freed, m.handedOut);
        EXPECT_EQ(m.freedTwice, 0);
    }
};

PropVals OneProp(char *text) {
    static PropVal p;
    p = PropVal{};
    p.num = 5;
    p.value.type = 3;
    p.value.value.text = text;
    return PropVals{1, &p};
}

TEST_F(Families, QReusesItsRecordAndReleasesWhatItHeld) {
    PropVals first = OneProp(Text("first result"));
    answer(With(Answer(1, 32, 0, 11), 0, &first));
    PropVals *result = nullptr;
    EXPECT_EQ(Q_Api1Slot32(1, 2, &result), 11);
    ASSERT_NE(result, nullptr);
    PropVals *const record = result;
    ASSERT_EQ(result->count, 1u);
    EXPECT_STREQ(result->items[0].value.value.text, "first result");

    // The same content again: the first result's blocks are released, so no block is left over. The
    // server records nothing meanwhile, since its record is on the same heap.
    PropVals second = OneProp(Text("second result"));
    answer(With(Answer(1, 32, 0, 12), 0, &second));
    control().setRecording(0);
    const long before = CHeapBlocks();
    const int32_t value = Q_Api1Slot32(1, 2, &result);
    const long after = CHeapBlocks();
    control().setRecording(1);
    EXPECT_EQ(value, 12);
    EXPECT_EQ(after, before);
    EXPECT_EQ(result, record);
    ASSERT_EQ(result->count, 1u);
    EXPECT_STREQ(result->items[0].value.value.text, "second result");
    expectServerMemoryFreed();

    // Another operation has a record of its own.
    PropVals *other = nullptr;
    answer(With(Answer(1, 33, 0, 1), 0, &first));
    Q_Api1Slot33(1, 2, 3, &other);
    EXPECT_NE(other, record);
    EXPECT_STREQ(record->items[0].value.value.text, "second result");
    ReleasePropVals(record, ApiMemRelease);
    ReleasePropVals(other, ApiMemRelease);
}

TEST_F(Families, QReleasesTheCallersOwnListAndOverwritesTheRecord) {
    PropVals server = OneProp(Text("from the server"));
    answer(With(Answer(1, 55, 0), 0, &server));
    // The caller's own list: its contents are released, the variable then points to the record.
    PropVals mine = {0, nullptr};
    SetPropString(&mine, 1, "the caller's");
    PropVals *result = &mine;
    EXPECT_EQ(Q_Api1Slot55(1, 2, 3, &result), 0);
    EXPECT_EQ(mine.count, 0u);
    EXPECT_EQ(mine.items, nullptr);
    ASSERT_NE(result, &mine);
    PropVals *const record = result;
    EXPECT_STREQ(record->items[0].value.value.text, "from the server");

    // A null variable: nothing is released, the record's old contents are overwritten.
    PropVals *fresh = nullptr;
    control().setRecording(0);
    const long before = CHeapBlocks();
    const int32_t status = Q_Api1Slot55(1, 2, 3, &fresh);
    const long after = CHeapBlocks();
    control().setRecording(1);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fresh, record);
    EXPECT_EQ(after, before + OwnedBlocks(kPropVals, &server));  // the old contents stay allocated
    ReleasePropVals(record, ApiMemRelease);
}

TEST_F(Families, QFailureLeavesThePointerAndTheRecord) {
    PropVals server = OneProp(Text("kept"));
    answer(With(Answer(3, 3, 0), 0, &server));
    PropVals *result = nullptr;
    EXPECT_EQ(Q_Api3Slot3(1, 2, &result), 0);
    ASSERT_NE(result, nullptr);
    PropVals *const record = result;

    OvTestAnswer failing = Answer(3, 3, 0);
    failing.result = E_FAIL;
    failing.writeStatus = 1;
    failing.status = 9;  // what a failed call leaves in the status is what the proxy returns
    answer(failing);
    PropVals mine = {0, nullptr};
    PropVals *pointer = &mine;
    EXPECT_EQ(Q_Api3Slot3(1, 2, &pointer), 9);
    EXPECT_EQ(pointer, &mine);
    EXPECT_EQ(ApiErrno, -1);
    EXPECT_STREQ(record->items[0].value.value.text, "kept");
    ReleasePropVals(record, ApiMemRelease);
}

TEST_F(Families, QDeliversItsListForANonZeroStatus) {
    PropVals server = OneProp(Text("with status"));
    answer(With(Answer(1, 37, 4, 99), 0, &server));
    PropVals *result = nullptr;
    EXPECT_EQ(Q_Api1Slot37(1, 2, 3, 4, &result), 0);
    EXPECT_EQ(ApiErrno, 4);
    ASSERT_NE(result, nullptr);
    EXPECT_STREQ(result->items[0].value.value.text, "with status");
    ReleasePropVals(result, ApiMemRelease);
    expectServerMemoryFreed();
}

TEST_F(Families, JOverwritesTheCallersPointerWithoutReleasingIt) {
    answer(With(Answer(1, 22, 3), 0, "server text"));
    char *mine = ClientText("the caller's text");
    char *text = mine;
    ApiErrno = 0;
    EXPECT_EQ(Q_Api1Slot22(&text, 1, 2), -1);  // status 3
    EXPECT_EQ(ApiErrno, 0);
    ASSERT_NE(text, mine);
    EXPECT_STREQ(text, "server text");
    EXPECT_STREQ(mine, "the caller's text");  // still the caller's
    EXPECT_NE(_msize(mine), static_cast<size_t>(-1));
    ApiMemRelease(text);
    ApiMemRelease(mine);

    // A null text from the server gives a null pointer.
    answer(With(Answer(1, 25, 0), 0, nullptr));
    text = Text("not touched?");
    EXPECT_EQ(Q_Api1Slot25(&text, 1, 2, 3, 4, 5), 0);
    EXPECT_EQ(text, nullptr);
}

TEST_F(Families, ROverwritesAndFillsEveryListWhateverTheStatus) {
    char *items[] = {Text("a"), nullptr};
    const StringList server[4] = {{2, items}, {0, nullptr}, {1, items}, {2, nullptr}};
    OvTestAnswer a = Answer(2, 10, 6);
    for (int i = 0; i < 4; ++i) a = With(a, i, &server[i]);
    answer(a);
    StringList lists[4] = {ClientStrings(), ClientStrings(), {0, nullptr}, {0, nullptr}};
    const StringList previous = lists[0];
    StringList previous1 = lists[1];
    EXPECT_EQ(Q_Api2Slot10(1, 2, &lists[0], &lists[1], &lists[2], &lists[3]), 6);
    EXPECT_EQ(ApiErrno, 6);
    EXPECT_NE(lists[0].items, previous.items);
    ASSERT_EQ(lists[0].count, 2u);
    EXPECT_STREQ(lists[0].items[0], "a");
    EXPECT_EQ(lists[0].items[1], nullptr);
    EXPECT_EQ(lists[1].count, 0u);
    EXPECT_EQ(lists[2].count, 1u);
    // A count whose items are null is an empty list to the copy routines.
    EXPECT_EQ(lists[3].count, 0u);
    EXPECT_STREQ(previous.items[0], "mine");  // not released
    expectServerMemoryFreed();
    for (StringList &l : lists) FreeStringList(&l);
    StringList old = previous;
    FreeStringList(&old);
    FreeStringList(&previous1);
}

TEST_F(Families, RSlot4PassesItsFourthInputAfterTheStatus) {
    const WordQuad quad = {{1, 2, 3, 4}};
    char *items[] = {Text("x")};
    const StringList list = {1, items};
    answer(With(With(Answer(2, 4, 0), 0, &quad), 1, &list));
    StringList out = {0, nullptr};
    const WordQuad got = Q_Api2Slot4(10, 20, 30, 40, &out);
    EXPECT_EQ(std::memcmp(&got, &quad, sizeof quad), 0);
    ASSERT_EQ(out.count, 1u);
    EXPECT_STREQ(out.items[0], "x");
    const auto calls = control().calls();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_EQ(calls[0].inputCount, 4);
    EXPECT_EQ(calls[0].inputs[3], 40u);
    const auto events = TestServerDll::get().events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], "IApiServer2.4(10,20,30,40) status=-1 -> hr=0x00000000 WordQuad{1,2,3,4} status=0 "
                         "StringList[1]");
    FreeStringList(&out);
}

TEST_F(Families, KMAndPDeliverNothingForANonZeroStatusAndReleaseTheServersCopy) {
    struct Case {
        int slot;
        Param kind;
    };
    const Case cases[] = {{44, kString}, {41, kQuadList}, {83, kPropVals}, {79, kTypedVal}, {81, kPropVal}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slot);
        control().resetTaskMemory();
        answer(With(Answer(1, c.slot, 7), 0, SampleSource(c.kind)));
        ApiErrno = 0;
        unsigned char result[32];
        std::memset(result, 0xAB, sizeof result);
        switch (c.slot) {
        case 44: *reinterpret_cast<char **>(result) = Q_Api1Slot44(1); break;
        case 41: *reinterpret_cast<QuadList *>(result) = Q_Api1Slot41(1); break;
        case 83: *reinterpret_cast<PropVals *>(result) = Q_Api1Slot83(1, 2); break;
        case 79: *reinterpret_cast<TypedVal *>(result) = Q_Api1Slot79(1, 2, 3); break;
        case 81: *reinterpret_cast<PropVal *>(result) = Q_Api1Slot81(1, 2, 3); break;
        }
        EXPECT_EQ(std::string(reinterpret_cast<char *>(result), KindSize(c.kind)), std::string(KindSize(c.kind), '\0'));
        EXPECT_EQ(ApiErrno, 7);
        expectServerMemoryFreed();
    }
}

TEST_F(Families, ErrorNumberTellsTheLastFailure) {
    OvTestAnswer busy = Answer(1, 7, 0);
    busy.result = RPC_E_SERVERCALL_RETRYLATER;
    busy.writeStatus = 0;
    answer(busy);
    EXPECT_EQ(Q_Api1Slot7(1), -1);
    EXPECT_EQ(ApiErrno, -88);
    answer(Answer(1, 7, 0));
    EXPECT_EQ(Q_Api1Slot7(1), 0);
    EXPECT_EQ(ApiErrno, -88);  // a successful call leaves it
    answer(Answer(1, 7, 3));
    EXPECT_EQ(Q_Api1Slot7(1), 3);
    EXPECT_EQ(ApiErrno, 3);

    // A failed call returns the status as the call left it.
    OvTestAnswer failing = Answer(1, 8, 9);
    failing.result = E_FAIL;
    answer(failing);
    EXPECT_EQ(Q_Api1Slot8(1, 2), 9);
    EXPECT_EQ(ApiErrno, -1);

    // A status the server does not write stays -1, which is an error number like any other.
    OvTestAnswer unwritten = Answer(1, 10, 0);
    unwritten.writeStatus = 0;
    answer(unwritten);
    ApiErrno = 0;
    EXPECT_EQ(Q_Api1Slot10(1, 2), -1);
    EXPECT_EQ(ApiErrno, -1);
}

TEST_F(Families, FamilyBWithNoServerReturnsItsFailureValue) {
    ReleaseServerInterfaces();
    struct Case {
        int32_t (*proxy)(void);
        int32_t failure;
    };
    const Case cases[] = {{Q_Api1Slot4, -1}, {Q_Api1Slot154, -1}, {Q_Api1Slot161, -1}};
    for (const Case &c : cases) {
        ApiErrno = 0;
        EXPECT_EQ(c.proxy(), c.failure);
        EXPECT_EQ(ApiErrno, -1);
    }
    EXPECT_EQ(Q_Api1Slot6(1), 0);
    EXPECT_EQ(Q_Api1Slot162(1), -1);
    EXPECT_EQ(Q_Api1Slot27(1), -1);
    EXPECT_EQ(Q_Api1Slot163(1, 2), -1);
    EXPECT_EQ(Q_Api1Slot28(1), 0);
    EXPECT_EQ(Q_Api2Slot14(1), 0);  // family E
    EXPECT_EQ(Q_Api3Slot3(1, 2, nullptr), -1);  // no call, so the pointer is not read
    EXPECT_TRUE(control().calls().empty());
}

TEST_F(Families, TheServerFillsTheResultAddressOfSlots159And160) {
    answer(Answer(1, 159, 0, 77));
    answer(Answer(1, 160, 0, 78));
    int32_t result = 0;
    Q_Api1Slot159(1, &result);
    EXPECT_EQ(result, 77);
    Q_Api1Slot160(1, &result);
    EXPECT_EQ(result, 78);
}

TEST_F(Families, TheMessageProxyFitsTheMessageHook) {
    QMessageHookFn hook = Q_Api1Slot24;
    answer(Answer(1, 24, 0));
    EXPECT_EQ(hook("to the server"), 0);
    const auto events = TestServerDll::get().events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], "IApiServer.24(\"to the server\") status=-1 -> hr=0x00000000 status=0");
}

// Answers that are legal: the proxies copy them as the data model does and crash on none.
TEST_F(Families, OddButLegalServerAnswers) {
    // An empty list with items: the client's copy is empty, with items from a zero-byte allocation.
    WordQuad none[1];
    const QuadList empty = {0, none};
    answer(With(Answer(1, 41, 0), 0, &empty));
    QuadList quads = Q_Api1Slot41(1);
    EXPECT_EQ(quads.count, 0u);
    EXPECT_NE(quads.items, nullptr);
    FreeQuadList(&quads);

    // A count without items.
    const TaggedItemList noItems = {3, nullptr};
    answer(With(Answer(1, 109, 0), 0, &noItems));
    TaggedItemList tagged = Q_Api1Slot109(1, 2, 3);
    EXPECT_EQ(tagged.count, 0u);
    FreeTaggedItemList(&tagged);

    // A property list whose values hold null strings, lists without items and a null block.
    PropVal props[3] = {};
    props[0].num = 0;  // no name
    props[0].value.type = 3;
    props[1].num = 2;
    props[1].value.type = 6;
    props[1].value.value.strings = {4, nullptr};
    props[2].num = 3;
    props[2].value.type = 19;
    const PropVals odd = {3, props};
    answer(With(Answer(1, 145, 0), 0, &odd));
    PropVals list = Q_Api1Slot145(1, 2);
    ASSERT_EQ(list.count, 3u);
    EXPECT_EQ(list.items[0].name, nullptr);
    EXPECT_EQ(list.items[0].value.value.text, nullptr);
    EXPECT_EQ(list.items[1].value.value.strings.count, 0u);
    EXPECT_EQ(list.items[2].value.value.block, nullptr);
    FreePropVals(&list);

    // A null string with status 0: null, and nothing set.
    answer(With(Answer(2, 8, 0), 0, nullptr));
    ApiErrno = 0;
    EXPECT_EQ(Q_Api2Slot8(1), nullptr);
    EXPECT_EQ(ApiErrno, 0);
    expectServerMemoryFreed();
}

TEST_F(Families, OutputsTheServerDoesNotWriteReadAsEmpty) {
    // The first answers write status 0 and leave every output unwritten.
    const QuadList quads = Q_Api1Slot41(1);
    EXPECT_EQ(quads.count, 0u);
    QuadList q = quads;
    FreeQuadList(&q);
    EXPECT_EQ(Q_Api1Slot155(), nullptr);
    const WordPair pair = Q_Api1Slot40(1, 2, 3, 4, 5, 6, 7);
    EXPECT_EQ(pair.word[0], 0);
    EXPECT_EQ(pair.word[1], 0);
    TypedVal v = Q_Api1Slot141(1, 2, 3);
    EXPECT_EQ(v.type, 0);
    StringList list = ClientStrings();
    StringList mine = list;
    EXPECT_EQ(Q_Api2Slot6(1, 2, 3, 4, &list), 0);
    EXPECT_EQ(list.count, 0u);
    FreeStringList(&list);
    FreeStringList(&mine);
    PropVals *result = nullptr;
    EXPECT_EQ(Q_Api1Slot33(1, 2, 3, &result), 0);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->count, 0u);
    ReleasePropVals(result, ApiMemRelease);
    EXPECT_EQ(memory().handedOut, 0);
}

}  // namespace
