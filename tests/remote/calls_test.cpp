// Every proxy of the method table against the local test server, across the process boundary, through
// ovproxy.dll: the results arrive complete and in the client's own memory, with and without
// KeepServerMemory; the server sees the inputs, the texts they point to and the preset status; every
// block it hands out is freed once, by the marshalling; a failed or busy call is one call and sets
// ApiErrno to -1 or -88. Then each type code of a typed value, the long lists, and the registration's
// sink and list.
#include "proxies/invoke.h"
#include "proxies/records_check.h"
#include "proxies/table_checks.h"
#include "remote_server.h"

#include "orvane/client.h"
#include "orvane/proxies.h"
#include "orvane/util.h"
#include "session/session.h"
#include "testserver/malloc_spy.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <set>
#include <string>
#include <vector>

namespace {

using namespace ovmethods;
using namespace ovtable;

// Task memory of this process allocated while it watches, and which of it is still there.
class TaskMemoryWatch final : public ovtest::PassThroughMallocSpy {
public:
    static TaskMemoryWatch &get() {
        static TaskMemoryWatch watch;
        return watch;
    }
    bool registered() const { return registered_; }
    void start() {
        live_.clear();
        allocated_ = 0;
        on_ = true;
    }
    // Blocks allocated since start() that are still allocated.
    int stop() {
        on_ = false;
        return static_cast<int>(live_.size());
    }
    int allocated() const { return allocated_; }

    void *STDMETHODCALLTYPE PostAlloc(void *actual) override {
        if (on_ && actual) {
            on_ = false;  // the set's own allocations are not task memory, but stay out of it anyway
            live_.insert(actual);
            ++allocated_;
            on_ = true;
        }
        return actual;
    }
    void *STDMETHODCALLTYPE PreFree(void *request, BOOL) override {
        if (on_ && request) {
            on_ = false;
            live_.erase(request);
            on_ = true;
        }
        return request;
    }

private:
    TaskMemoryWatch() { registered_ = SUCCEEDED(CoRegisterMallocSpy(this)); }
    bool registered_ = false;
    bool on_ = false;
    int allocated_ = 0;
    std::set<void *> live_;
};

enum Case { kSuccess, kNonZeroStatus, kFailed, kBusy };
const char *const kOutcomeNames[] = {"success", "status 5", "E_FAIL", "busy"};

std::string Where(const Method &m) { return std::string(kInterfaceNames[m.iface]) + "." + std::to_string(m.slot); }

// The server's object, reached through COM's marshalling; the session's interface pointers are its.
class RemoteCalls : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Server().ready());
        ASSERT_TRUE(TaskMemoryWatch::get().registered());
        ApiServer = ConnectServer(nullptr, &Server().clsid());
        ASSERT_NE(ApiServer, nullptr);
        ASSERT_EQ(ApiServer->QueryInterface(IID_IApiServer2, reinterpret_cast<void **>(&ApiServer2)), S_OK);
        ASSERT_EQ(ApiServer->QueryInterface(IID_IApiServer3, reinterpret_cast<void **>(&ApiServer3)), S_OK);
        Server().resetAnswers();
        Server().resetTaskMemory();
        Server().clearRecord();
        ApiErrno = 0;
        KeepServerMemory = 0;
    }
    void TearDown() override {
        KeepServerMemory = 0;
        ReleaseServerInterfaces();
        Server().resetAnswers();
        EXPECT_EQ(Server().servers(), 1) << "only the program's own server object is left";
    }
};

struct Call : TableCall {
    Case o;
    bool keep;
    int clientBlocksLeft = 0;

    Call(const Method &method, Case outcome_, bool keepMemory)
        : TableCall(method), o(outcome_), keep(keepMemory) {}
    bool succeeded() const { return o == kSuccess || o == kNonZeroStatus; }
    bool statusZero() const { return o == kSuccess || !HasStatus(m); }
};

class RemoteTable : public RemoteCalls {
protected:
    void program(const Call &c) {
        const HRESULT result = c.o == kFailed ? E_FAIL : c.o == kBusy ? RPC_E_SERVERCALL_RETRYLATER : S_OK;
        const OvTestAnswer a = TableAnswer(c, result, c.succeeded(), c.o == kNonZeroStatus ? kServerStatus : 0);
        ASSERT_TRUE(Server().setAnswer(a));
    }

    void execute(Call &c, int index) {
        KeepServerMemory = c.keep;
        ApiErrno = kErrnoBefore;
        TaskMemoryWatch::get().start();
        c.outcome = kInvokers[index](c.args);
        c.clientBlocksLeft = TaskMemoryWatch::get().stop();
        KeepServerMemory = 0;
    }

    // One call, with the inputs as the client passed them: numbers as numbers, the text as a text.
    void checkCall(const Call &c) {
        const std::vector<OvTestCall> calls = Server().calls();
        ASSERT_EQ(calls.size(), 1u) << "the proxy calls once, and nothing retries";
        const OvTestCall &s = calls[0];
        EXPECT_EQ(s.iface, c.m.iface);
        EXPECT_EQ(s.slot, c.m.slot);
        int input = 0;
        for (int i = 0; i < c.m.count(); ++i) {
            const Param k = c.m.param(i);
            if (!IsInput(k)) continue;
            if (k == kIn) {
                EXPECT_EQ(s.inputs[input], c.args.inputs[input]) << "input " << input;
            }
            ++input;
        }
        EXPECT_EQ(s.inputCount, input);
        EXPECT_EQ(s.hasStatus, HasStatus(c.m) ? 1 : 0);
        if (s.hasStatus) {
            EXPECT_EQ(s.statusIn, c.m.family == 'G' || c.m.family == 'J' ? 0 : -1);
        }
        for (int i = 0; i < c.m.count(); ++i) {
            if (c.m.param(i) == kInText) {
                const std::vector<std::string> events = Server().events();
                ASSERT_FALSE(events.empty());
                EXPECT_NE(events.back().find("(\"message text\""), std::string::npos) << events.back();
            }
            if (c.m.param(i) == kInResult) {
                EXPECT_EQ(c.serverResult, ValueOf(c.m)) << "the result the server filled";
            }
        }
    }

    void checkErrno(const Call &c) {
        const int32_t expected = ExpectedErrno(c.m, c.o == kFailed, c.o == kBusy, c.o == kNonZeroStatus);
        EXPECT_EQ(ApiErrno, expected);
    }

    // The client's copy: the sample's contents, in blocks of the client's C heap.
    void checkCopy(Param kind, void *copy) {
        CheckCopy(kind, copy, [](const void *) {});
    }

    void checkResult(Call &c) {
        CheckResult(c, c.succeeded(), c.succeeded() && c.statusZero(),
                    [this](Param kind, void *copy) { checkCopy(kind, copy); });
    }

    // The server's blocks are freed once, by its side of the marshalling, whatever the client does; the
    // marshalling's copies in the client are freed by the proxy, and stay while KeepServerMemory is set.
    void checkMemory(const Call &c) {
        int blocks = 0;
        if (c.succeeded())
            for (Param p : Outputs(c.m))
                if (OwnsMemory(p)) blocks += OwnedBlocks(p, SampleRecord(p));
        const OvTestTaskMemory mem = Server().taskMemory();
        EXPECT_EQ(mem.handedOut, blocks);
        EXPECT_EQ(mem.freed, blocks);
        EXPECT_EQ(mem.freedTwice, 0);
        EXPECT_EQ(c.clientBlocksLeft, c.keep ? blocks : 0) << "the marshalling's copies left in the client";
    }
};

TEST_F(RemoteTable, EveryProxyInEveryOutcome) {
    for (int index = 0; index < kMethodCount; ++index) {
        const Method &m = kMethods[index];
        for (Case o : {kSuccess, kNonZeroStatus, kFailed, kBusy}) {
            for (bool keep : {false, true}) {
                if (keep && o != kSuccess) continue;
                SCOPED_TRACE(Where(m) + " family " + m.family + ", " + kOutcomeNames[o] +
                             (keep ? ", KeepServerMemory" : ""));
                Call c(m, o, keep);
                Server().resetTaskMemory();
                Server().clearRecord();
                program(c);
                execute(c, index);
                checkCall(c);
                checkErrno(c);
                checkResult(c);
                checkMemory(c);
                if (HasFailure()) return;  // one method's report is enough
            }
        }
    }
}

// Answers `slot` of IApiServer (family P or M) with `source` and returns the proxy's copy of it.
template <class Out> Out CallWith(int slot, const void *source, Out (*proxy)(int32_t, int32_t, int32_t)) {
    OvTestAnswer a = {};
    a.iface = 1;
    a.slot = slot;
    a.result = S_OK;
    a.writeStatus = 1;
    a.writeValue = 1;
    a.outputs[0] = {1, source};
    EXPECT_TRUE(Server().setAnswer(a));
    return proxy(1, 2, 3);
}

// IApiServer slot 83 (family M, two inputs) answering `list`.
PropVals CallWithList(const PropVals *list) {
    OvTestAnswer a = {};
    a.iface = 1;
    a.slot = 83;
    a.result = S_OK;
    a.writeStatus = 1;
    a.outputs[0] = {1, list};
    EXPECT_TRUE(Server().setAnswer(a));
    return Q_Api1Slot83(1, 2);
}

char kTypedText[] = "typed text";
char kOne[] = "one";
char *kTwoStrings[] = {kOne, nullptr};
int32_t kThreeWords[] = {7, -8, 9};
WordPair kTwoPairs[] = {{{1, 2}}, {{3, 4}}};
unsigned char kFourBytes[] = {0, 0x1E, 0x7F, 0xFF};
TextRec kOneTextRec[] = {{1, 2, kTypedText, 4}};
LabelRec kOneLabelRec[] = {{kTypedText, {2, kTwoStrings}, -5}};
GroupRec kOneGroupRec[] = {{kOne, {1, 2, 3}, {2, kTwoStrings}, {0, nullptr}, nullptr, kTypedText}};
Block24 kBlock = {{6, 5, 4, 3, 2, 1}};

// Each code's value area, the words after its part set to a pattern of their own: a typed value arrives
// as the copy routines copy it in one process, the words its code gives no meaning included.
TEST_F(RemoteCalls, EveryTypeCodeArrivesWhole) {
    const int32_t codes[] = {-3, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 1000};
    for (int32_t code : codes) {
        for (bool nullBlock : {false, true}) {
            if (nullBlock && code != 19) continue;
            SCOPED_TRACE("type code " + std::to_string(code) + (nullBlock ? ", no block" : ""));
            TypedVal source = {};
            source.type = code;
            for (int w = 0; w < 4; ++w) source.value.word[w] = static_cast<int32_t>(0x5A000000 + code * 16 + w);
            TypedValArea &v = source.value;
            switch (code) {
            case 3: v.text = kTypedText; break;
            case 5: case 13: case 15: v.words = {3, kThreeWords}; break;
            case 6: v.strings = {2, kTwoStrings}; break;
            case 7: case 12: v.pairs = {2, kTwoPairs}; break;
            case 8: v.textRecs = {1, kOneTextRec}; break;
            case 14: v.bytes = {4, kFourBytes}; break;
            case 17: v.groupRecs = {1, kOneGroupRec}; break;
            case 18: v.labelRecs = {1, kOneLabelRec}; break;
            case 19: v.block = nullBlock ? nullptr : &kBlock; break;
            default: break;
            }
            TypedVal copy = CallWith(79, &source, &Q_Api1Slot79);
            EXPECT_EQ(ApiErrno, 0);
            EXPECT_EQ(CompareCopy(kTypedVal, &copy, &source, nullptr), "");
            // The words that hold no pointer are the source's.
            const bool pointerFirst = code == 3 || code == 19;
            const bool list = (code >= 5 && code <= 8) || (code >= 12 && code <= 15 && code != 14) || code == 14 ||
                              code == 17 || code == 18;
            for (int w = 0; w < 4; ++w) {
                if ((pointerFirst && w == 0) || (list && w == 1)) continue;
                EXPECT_EQ(copy.value.word[w], source.value.word[w]) << "word " << w;
            }
            ReleaseTypedVal(&copy, ApiMemRelease);
            ApiErrno = 0;
        }
    }
}

// What the copy routines carry as a number stays a number across processes: the name of a property
// value with a number other than 0, the third word of a tagged item with a tag other than 1.
TEST_F(RemoteCalls, WordsThatAreNoTextsTravelAsNumbers) {
    char *const notAText = reinterpret_cast<char *>(static_cast<uintptr_t>(0x12345678));
    PropVal numbered = {};
    numbered.num = 7;
    numbered.name = notAText;
    numbered.value.type = 1;
    numbered.value.value.word[0] = 70;
    PropVal copy = CallWith(81, &numbered, &Q_Api1Slot81);
    EXPECT_EQ(copy.num, 7);
    EXPECT_EQ(copy.name, notAText);
    EXPECT_EQ(copy.value.value.word[0], 70);
    ReleasePropVal(&copy, ApiMemRelease);

    TaggedItem items[] = {{1, Q_TAG_TEXT, {kTypedText}}, {2, 2, {nullptr}}, {3, 0, {nullptr}}};
    items[1].data.value = static_cast<int32_t>(0xDEADBEEF);
    items[2].data.value = -1;
    const TaggedItemList list = {3, items};
    TaggedItemList got = CallWith(109, &list, &Q_Api1Slot109);
    ASSERT_EQ(got.count, 3u);
    EXPECT_STREQ(got.items[0].data.text, kTypedText);
    EXPECT_EQ(got.items[1].data.value, static_cast<int32_t>(0xDEADBEEF));
    EXPECT_EQ(got.items[2].data.value, -1);
    ReleaseTaggedItemList(&got, ApiMemRelease);
}

// Odd but legal answers arrive as they were given: a count with no items, an empty array, null strings
// in a list, a long list.
TEST_F(RemoteCalls, ListsArriveAsGiven) {
    char *withNulls[] = {nullptr, kOne, nullptr};
    struct Case {
        const char *what;
        StringList list;
    } const cases[] = {
        {"a count with no items", {5, nullptr}},
        {"no items", {0, nullptr}},
        {"null strings", {3, withNulls}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        OvTestAnswer a = {};
        a.iface = 1;
        a.slot = 99;
        a.result = S_OK;
        a.writeStatus = 1;
        a.outputs[0] = {1, &c.list};
        ASSERT_TRUE(Server().setAnswer(a));
        StringList got = Q_Api1Slot99(1, 2, 3);
        StringList expected;
        CopyStringList(&expected, &c.list, ApiMemAlloc);  // what the proxy makes of it in one process
        EXPECT_EQ(got.count, expected.count);
        ASSERT_EQ(got.items == nullptr, expected.items == nullptr);
        for (uint32_t i = 0; got.items && i < got.count; ++i) {
            if (!expected.items[i]) {
                EXPECT_EQ(got.items[i], nullptr) << i;
            } else {
                EXPECT_STREQ(got.items[i], expected.items[i]) << i;
            }
        }
        ReleaseStringList(&got, ApiMemRelease);
        ReleaseStringList(&expected, ApiMemRelease);
    }

    std::vector<std::string> texts;
    std::vector<PropVal> entries(1000);
    for (int i = 0; i < 1000; ++i) texts.push_back("entry " + std::to_string(i));
    for (int i = 0; i < 1000; ++i) {
        entries[i] = PropVal{};
        entries[i].num = i + 1;
        entries[i].value.type = 3;
        entries[i].value.value.text = const_cast<char *>(texts[i].c_str());
    }
    const PropVals thousand = {1000, entries.data()};
    PropVals got = CallWithList(&thousand);
    ASSERT_EQ(got.count, 1000u);
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(got.items[i].num, i + 1);
        EXPECT_STREQ(got.items[i].value.value.text, texts[i].c_str());
    }
    ReleasePropVals(&got, ApiMemRelease);
    const OvTestTaskMemory m = Server().taskMemory();
    EXPECT_EQ(m.freed, m.handedOut);
}

}  // namespace
