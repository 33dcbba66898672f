// The client's sink: its interfaces, the callbacks it calls (this program defines all five, replacing the
// runtime's defaults), notification 75's fields, GetResource and the end of the session.
#include "session/client_session.h"
#include "session/session.h"

#include "orvane/client.h"
#include "orvane/util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Log shared by the five callbacks, one line per call in call order. Only SinkTest's SetUp clears
// it, so a test outside that fixture can't count on finding it empty.
std::vector<std::string> calls;

// What the Notify callback saw of notification 75's record.
struct SeenFields {
    int number = 0;
    long value = 0;
    long extra = 0;
    std::vector<std::string> fixed;  // "(null)" for a null field
    std::vector<std::string> further;
} seen;

// Null and empty have to stay distinguishable: building a std::string from a null pointer is
// undefined, and "" is itself a result that the field cases expect for a field that is present but
// empty.
std::string show(const char *text) { return text ? text : "(null)"; }

}  // namespace

extern "C" {
void Q_API ClientOnInitialize(int code) { calls.push_back("initialize " + std::to_string(code)); }
void Q_API ClientOnCommand(int command) { calls.push_back("command " + std::to_string(command)); }
void Q_API ClientOnMessage(long a, long b, long c) {
    calls.push_back("message " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
}
void Q_API ClientOnDialogEvent(long a, long b, long c) {
    calls.push_back("dialog " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
}
void Q_API ClientOnNotify(int number, long value, const char *text, long extra) {
    char pointer[32];
    // The address is logged instead of the characters because the pointer doesn't always lead to
    // text: for notification 75 it leads to a NotifyFields record. The address also lets a test
    // prove that the same pointer came through.
    std::snprintf(pointer, sizeof pointer, "%p", static_cast<const void *>(text));
    calls.push_back("notify " + std::to_string(number) + " " + std::to_string(value) + " " + pointer + " " +
                    std::to_string(extra));
    if (number != Q_NOTIFY_FIELDS_NUMBER) return;
    const NotifyFields *fields = reinterpret_cast<const NotifyFields *>(text);
    // Starting from a fresh record keeps fields of an earlier notification from mixing with this
    // one. The texts are copied into strings during the call, so the test later compares its own
    // copies and not pointers into the record.
    seen = SeenFields();
    seen.number = number;
    seen.value = value;
    seen.extra = extra;
    for (const char *f : fields->field) seen.fixed.push_back(show(f));
    for (uint32_t i = 0; i < fields->further.count; ++i) seen.further.push_back(show(fields->further.items[i]));
}
}

namespace {

// A sink made for one test, released at its end unless the test let it go itself.
class SinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        calls.clear();
        // GetResource reads from ClientModule. The test program itself carries the resources that
        // the tests ask for, so its own module handle is used here.
        ClientModule = GetModuleHandleA(nullptr);
        object_ = CreateClientSinkDefault();
        ASSERT_NE(object_, nullptr);
        sink_ = object_->sink();
    }
    void TearDown() override {
        // The release comes before the resets because the destruction of a sink can set
        // SessionDone, as SinkEndTest shows. With the order reversed, the flag could stay true for
        // the next test.
        if (object_) object_->Release();
        ClientModule = nullptr;
        SessionDone = false;
    }
    ClientSink *object_ = nullptr;
    IApiClientSink *sink_ = nullptr;
};

TEST_F(SinkTest, AnswersItsInterfaceAndIdentityOnly) {
    static const struct {
        const IID *iid;
        int which;  // 0 none, 1 the sink part, 2 the object's identity
    } cases[] = {{&IID_IApiClientSink, 1}, {&IID_IUnknown, 2}, {&IID_IApiServer, 0}, {&IID_IMessageFilter, 0}};
    for (const auto &c : cases) {
        // A non-null start value makes the refused cases meaningful: out can equal nullptr
        // afterwards only if QueryInterface cleared it.
        void *out = reinterpret_cast<void *>(1);
        const HRESULT hr = sink_->QueryInterface(*c.iid, &out);
        void *expected = c.which == 1 ? static_cast<void *>(sink_) : c.which == 2 ? object_->identity() : nullptr;
        EXPECT_EQ(hr, c.which ? S_OK : E_NOINTERFACE) << c.which;
        EXPECT_EQ(out, expected);
        // Gives back the reference that a successful query added. The cast holds for both answers
        // because every COM interface begins with the IUnknown methods.
        if (out) static_cast<IUnknown *>(out)->Release();
    }
    // Two of the four queries succeed and each is released above, so the count must be back at the
    // fixture's single reference. A higher count would mean a refused query also took one.
    EXPECT_EQ(object_->RefCount(), 1);
}

TEST_F(SinkTest, EachMethodCallsItsCallbackWithTheArguments) {
    static char text[] = "text";
    char pointer[32];
    std::snprintf(pointer, sizeof pointer, "%p", static_cast<void *>(text));
    char nullPointer[32];
    std::snprintf(nullPointer, sizeof nullPointer, "%p", static_cast<void *>(nullptr));
    // The sink is called while this array is being initialised. A braced list is evaluated from
    // left to right, so the callbacks are logged in the order of the rows and the log can be
    // compared as a whole.
    const struct {
        HRESULT hr;
        std::string expected;
    } cases[] = {
        {sink_->Initialize(7), "initialize 7"},
        {sink_->Command(-3), "command -3"},
        {sink_->Message(1, -2, 0x7FFFFFFF), "message 1 -2 2147483647"},
        {sink_->DialogEvent(4, 5, 6), "dialog 4 5 6"},
        // Every number but 75 hands the text pointer through as it came, a null one too.
        {sink_->Notify(74, 9, text, -1), "notify 74 9 " + std::string(pointer) + " -1"},
        {sink_->Notify(0, 0, nullptr, 0), "notify 0 0 " + std::string(nullPointer) + " 0"},
        {sink_->Quit(), ""},
    };
    std::vector<std::string> expected;
    for (const auto &c : cases) {
        EXPECT_EQ(c.hr, S_OK) << c.expected;
        if (!c.expected.empty()) expected.push_back(c.expected);
    }
    EXPECT_EQ(calls, expected);  // Quit calls nothing of the client
}

// A text of `separators` separators whose fields are "f1", "f2", ...
std::string fieldsText(int separators) {
    std::string text = "f1";
    // The literal is split because a hex escape takes in every hex digit that follows, and f is
    // one: "\x1Ef" would be read as a single character 0x1EF. For 2 separators the result is f1,
    // 0x1E, f2, 0x1E, f3.
    for (int i = 2; i <= separators + 1; ++i) text += "\x1E" "f" + std::to_string(i);
    return text;
}

// The first six fields go to fixed slots and the rest to the further list. A slot the text doesn't
// reach is null, while a field that is there but empty is "": "a" with a separator after it gives
// "a", "" and four nulls. A null text gives the same fields as an empty one.
TEST_F(SinkTest, NotificationSeventyFiveArrivesAsFields) {
    struct Case {
        const char *name;
        std::string text;
        bool null_text;
        std::vector<std::string> fixed;
        std::vector<std::string> further;
    };
    const std::string n = "(null)";
    std::vector<std::string> f41;
    // Forty separators make 41 fields. Six fill the fixed slots, so f7 to f41, 35 strings, are
    // left for the further list.
    for (int i = 7; i <= 41; ++i) f41.push_back("f" + std::to_string(i));
    const Case cases[] = {
        {"no separator", fieldsText(0), false, {"f1", n, n, n, n, n}, {}},
        {"one", "a\x1E" "b", false, {"a", "b", n, n, n, n}, {}},
        {"five", fieldsText(5), false, {"f1", "f2", "f3", "f4", "f5", "f6"}, {}},
        {"six", fieldsText(6), false, {"f1", "f2", "f3", "f4", "f5", "f6"}, {"f7"}},
        {"seven", fieldsText(7), false, {"f1", "f2", "f3", "f4", "f5", "f6"}, {"f7", "f8"}},
        {"ten fields", fieldsText(9), false, {"f1", "f2", "f3", "f4", "f5", "f6"}, {"f7", "f8", "f9", "f10"}},
        {"forty", fieldsText(40), false, {"f1", "f2", "f3", "f4", "f5", "f6"}, f41},
        {"empty text", "", false, {"", n, n, n, n, n}, {}},
        {"separator at the end", "a\x1E", false, {"a", "", n, n, n, n}, {}},
        {"empty fields", "\x1E\x1E" "c", false, {"", "", "c", n, n, n}, {}},
        {"null text", "", true, {"", n, n, n, n, n}, {}},
    };
    for (const Case &c : cases) {
        // Cleared before each call so that, if the callback were not reached, the checks would see
        // zeros and empty lists and not the previous case's fields.
        seen = SeenFields();
        EXPECT_EQ(sink_->Notify(75, 11, c.null_text ? nullptr : c.text.c_str(), -12), S_OK) << c.name;
        EXPECT_EQ(seen.number, 75) << c.name;
        EXPECT_EQ(seen.value, 11) << c.name;
        EXPECT_EQ(seen.extra, -12) << c.name;
        EXPECT_EQ(seen.fixed, c.fixed) << c.name;
        EXPECT_EQ(seen.further, c.further) << c.name;
    }
}

// Memory functions that log every block: sizes in call order, releases in call order, failures on demand.
struct FieldMemory {
    std::vector<int> sizes;
    std::vector<void *> blocks;
    std::vector<void *> releases;
    std::vector<int> failing;  // allocation numbers (0-based) that fail
    int next = 0;
    // The allocation functions are plain function pointers without a context argument, so they
    // find their log through this static. It must point to a live FieldMemory before either
    // function is called, and only one log can be in use at a time.
    static FieldMemory *current;

    static void *Q_WINAPI alloc(int size) {
        FieldMemory &m = *current;
        // A number is used up even when the allocation then fails, so later allocations keep
        // counting from there. A failed one returns before the logging, which leaves in blocks
        // only memory that was really handed out.
        const int number = m.next++;
        for (int f : m.failing)
            if (f == number) return nullptr;
        void *block = ApiMemAlloc(size);
        m.sizes.push_back(size);
        m.blocks.push_back(block);
        return block;
    }
    static void Q_WINAPI release(void *block) {
        current->releases.push_back(block);
        ApiMemRelease(block);
    }
};
FieldMemory *FieldMemory::current = nullptr;

// The array grows in steps of 16 pointers, 64 bytes each time with 4-byte pointers. With 22
// separators there are 23 fields, 17 of them further ones: the 17th doesn't fit in 64 bytes, so a
// 128-byte array replaces the first. With 35 further fields the room is 48 pointers, 192 bytes.
TEST(NotifyFieldsTest, FurtherFieldsGrowBySixteenAndGoLastFirst) {
    static const struct {
        int separators;
        uint32_t further;
        std::vector<int> arrays;  // sizes of the further-fields arrays, in allocation order
    } cases[] = {
        {5, 0, {}},
        {6, 1, {64}},
        {21, 16, {64}},
        {22, 17, {64, 128}},
        {40, 35, {64, 128, 192}},
    };
    for (const auto &c : cases) {
        FieldMemory memory;
        FieldMemory::current = &memory;
        NotifyFields fields = {};
        const std::string text = fieldsText(c.separators);
        FillNotifyFields(&fields, text.c_str(), &FieldMemory::alloc, &FieldMemory::release);
        ASSERT_EQ(fields.further.count, c.further) << c.separators;

        // Field copies take at most 4 bytes here ("f41"); the larger blocks are the arrays.
        std::vector<int> arrays;
        for (int size : memory.sizes)
            if (size > 4) arrays.push_back(size);
        EXPECT_EQ(arrays, c.arrays) << c.separators;
        // The last array is still in use after filling, so one release fewer than the number of
        // arrays is due: sizes 64, 128 and 192 mean two releases.
        const size_t replaced = c.arrays.empty() ? 0 : c.arrays.size() - 1;
        EXPECT_EQ(memory.releases.size(), replaced) << "each outgrown array is released as it is replaced";

        // Release order: the six fields, the further fields from the last to the first, their array.
        std::vector<void *> expected;
        // The expected pointers are gathered before ClearNotifyFields runs, because it sets the
        // record's pointers to null and the count to zero.
        for (char *f : fields.field) expected.push_back(f);
        // The index is unsigned, so it is tested before it is decremented: a count of 17 visits 16
        // down to 0, and a count of 0 never enters the loop.
        for (uint32_t k = fields.further.count; k-- > 0;) expected.push_back(fields.further.items[k]);
        if (fields.further.items) expected.push_back(fields.further.items);
        // Drops the releases logged while the arrays grew, so that the comparison covers the
        // clearing alone.
        memory.releases.clear();
        ClearNotifyFields(&fields, &FieldMemory::release);
        EXPECT_EQ(memory.releases, expected) << c.separators;
        EXPECT_EQ(fields.further.count, 0u);
        EXPECT_EQ(fields.further.items, nullptr);
        for (char *f : fields.field) EXPECT_EQ(f, nullptr);
        FieldMemory::current = nullptr;
    }
}

// The two kinds of failure end differently. A failed copy leaves null in its slot and still
// counts, so 17 further fields remain. A failed array loses only the field being added, leaving
// 16: without the first array f7 is dropped and f8 takes index 0, and without the second the old
// array stays with f7 to f22.
TEST(NotifyFieldsTest, FailedAllocationsKeepEveryOtherFieldInPlace) {
    // Allocations for 23 fields: f1..f6 are 0..5, f7 is 6, the first array 7, f8..f22 are 8..22, f23 is
    // 23 and the second array 24.
    static const struct {
        const char *name;
        std::vector<int> failing;
        std::vector<std::string> fixed;
        size_t further;
        const char *first_further;
        const char *last_further;
    } cases[] = {
        {"second field's copy", {1}, {"f1", "(null)", "f3", "f4", "f5", "f6"}, 17, "f7", "f23"},
        {"first array", {7}, {"f1", "f2", "f3", "f4", "f5", "f6"}, 16, "f8", "f23"},
        {"second array", {24}, {"f1", "f2", "f3", "f4", "f5", "f6"}, 16, "f7", "f22"},
        {"a further field's copy", {6}, {"f1", "f2", "f3", "f4", "f5", "f6"}, 17, "(null)", "f23"},
    };
    for (const auto &c : cases) {
        FieldMemory memory;
        memory.failing = c.failing;
        FieldMemory::current = &memory;
        NotifyFields fields = {};
        // The text is a temporary that is gone after this statement. The record can be read below
        // because its fields are copies made through the allocation function.
        FillNotifyFields(&fields, fieldsText(22).c_str(), &FieldMemory::alloc, &FieldMemory::release);
        std::vector<std::string> fixed;
        for (const char *f : fields.field) fixed.push_back(show(f));
        EXPECT_EQ(fixed, c.fixed) << c.name;
        ASSERT_EQ(fields.further.count, c.further) << c.name;
        EXPECT_EQ(show(fields.further.items[0]), c.first_further) << c.name;
        EXPECT_EQ(show(fields.further.items[c.further - 1]), c.last_further) << c.name;
        ClearNotifyFields(&fields, &FieldMemory::release);
        // Every block handed out came back, a dropped field's copy included.
        std::vector<void *> released = memory.releases;
        // Membership is checked here and not order, since the releases come from both the filling
        // and the clearing.
        for (void *b : memory.blocks)
            EXPECT_NE(std::find(released.begin(), released.end(), b), released.end()) << c.name;
        FieldMemory::current = nullptr;
    }
}

std::string bytesOf(const ByteList &list) {
    // The length comes from the count and not from a terminator, so zero bytes inside or at the
    // end of the data take part in the comparison.
    return std::string(reinterpret_cast<const char *>(list.items), list.count);
}

// Type 0 asks for the module's file name; the other types look up a resource. Only the low 16 bits
// of the type choose it, so 0x1000A finds the same resource as 10. The 15 bytes of the named
// resource are its 14 characters and the zero byte after them.
TEST_F(SinkTest, GetResourceCopiesTheModulesFileNameAndResources) {
    char fileName[MAX_PATH];
    const DWORD length = GetModuleFileNameA(ClientModule, fileName, MAX_PATH);
    ASSERT_GT(length, 0u);
    static const struct {
        const char *name;
        int type;
        const char *resource;
        std::string bytes;
    } cases[] = {
        {"file name", 0, nullptr, ""},
        {"by number", 10, MAKEINTRESOURCEA(101), "abc"},
        {"by number, type in the low 16 bits", 0x10000 | 10, MAKEINTRESOURCEA(101), "abc"},
        {"by name", 300, "SAMPLE", std::string("named resource\0", 15)},
    };
    for (const auto &c : cases) {
        ByteList list = {0, nullptr};
        ASSERT_EQ(sink_->GetResource(c.type, c.resource, &list), S_OK) << c.name;
        // GetModuleFileNameA returns the length without the terminator, while the byte list
        // includes it, hence one byte more.
        const std::string expected = c.type == 0 ? std::string(fileName, length + 1) : c.bytes;
        EXPECT_EQ(bytesOf(list), expected) << c.name;
        // On success the caller owns the bytes and must free them with the COM task allocator.
        CoTaskMemFree(list.items);
    }
}

TEST_F(SinkTest, GetResourceFailsWithTheByteListUntouched) {
    struct FailingAlloc {
        static void *Q_WINAPI alloc(int) { return nullptr; }
    };
    static const struct {
        const char *name;
        int type;
        const char *resource;
        bool fail_alloc;
        HRESULT hr;
    } cases[] = {
        {"missing number", 10, MAKEINTRESOURCEA(999), false, E_FAIL},
        {"missing name", 300, "ABSENT", false, E_FAIL},
        {"missing type", 301, "SAMPLE", false, E_FAIL},
        {"no task memory for a resource", 10, MAKEINTRESOURCEA(101), true, E_OUTOFMEMORY},
        {"no task memory for the file name", 0, nullptr, true, E_OUTOFMEMORY},
    };
    unsigned char marker = 0;
    for (const auto &c : cases) {
        // A recognisable count and the address of a local marker show up any write on a failing
        // path, even one that only set the list to zero or null.
        ByteList list = {77, &marker};
        // ResourceAlloc is a global, so the failing function is in place for one call only. The
        // check between the swap and the restore is an EXPECT, which doesn't leave the test early
        // and skip the restore.
        const AllocFn saved = ResourceAlloc;
        if (c.fail_alloc) ResourceAlloc = &FailingAlloc::alloc;
        EXPECT_EQ(sink_->GetResource(c.type, c.resource, &list), c.hr) << c.name;
        ResourceAlloc = saved;
        EXPECT_EQ(list.count, 77u) << c.name;
        EXPECT_EQ(list.items, &marker) << c.name;
    }
    EXPECT_EQ(sink_->GetResource(10, MAKEINTRESOURCEA(101), nullptr), E_POINTER);
}

TEST_F(SinkTest, GetResourceOfAnotherModuleReadsThatModule) {
    ClientModule = GetModuleHandleA("kernel32.dll");
    ByteList list = {0, nullptr};
    char fileName[MAX_PATH];
    const DWORD length = GetModuleFileNameA(ClientModule, fileName, MAX_PATH);
    ASSERT_EQ(sink_->GetResource(0, nullptr, &list), S_OK);
    EXPECT_EQ(bytesOf(list), std::string(fileName, length + 1));
    CoTaskMemFree(list.items);
    // SAMPLE exists in the test program but not in this module, so the failure shows that the
    // lookup follows ClientModule and doesn't fall back to the running program.
    EXPECT_EQ(sink_->GetResource(300, "SAMPLE", &list), E_FAIL);
}

// A counted object that stands for a server interface or the lifetime object; on its last release it
// can take and drop references on the sink, as code run during the sink's destruction may.
class Counted : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The object is never deleted, because the tests keep it on the stack and read refs
        // afterwards. On an unguarded count the AddRef and Release pair would go from 0 to 1 and
        // back to 0, and so start the sink's destruction a second time.
        if (--refs == 0 && touchOnLastRelease) {
            touchOnLastRelease->AddRef();
            touchOnLastRelease->Release();
        }
        return refs;
    }
    // Starts with the one reference that the session's global pointer stands for, so a count of 0
    // afterwards means it was released exactly once.
    LONG refs = 1;
    IUnknown *touchOnLastRelease = nullptr;
};

int sinkDestructions = 0;
class CountedSink : public ClientSink {
public:
    ~CountedSink() override { ++sinkDestructions; }
};

TEST(SinkEndTest, DestroyingTheSinkEndsTheSession) {
    Counted server, server2, ext3, lifetime;
    CountedSink *sink = new CountedSink();
    lifetime.touchOnLastRelease = sink->identity();  // inside the destructor: the +100 guard holds
    // Only the IUnknown part of these objects is real. The cast works as long as nothing but
    // AddRef, Release and QueryInterface is called through the session's pointers, since Counted
    // has no further methods.
    ApiServer = reinterpret_cast<IApiServer *>(static_cast<IUnknown *>(&server));
    ApiServer2 = reinterpret_cast<IApiServer2 *>(static_cast<IUnknown *>(&server2));
    ApiServerExt3 = reinterpret_cast<IApiServerExt3 *>(static_cast<IUnknown *>(&ext3));
    SessionSink = sink->sink();
    SessionLifetime = &lifetime;
    SessionDone = false;
    OwnsComInit = true;  // must survive: the session's sink is gone before the shutdown runs

    sinkDestructions = 0;
    // This drops the only reference, so the sink is gone after it. SessionSink held the pointer
    // without a count of its own, and the checks below read only globals and the stack objects.
    EXPECT_EQ(sink->sink()->Release(), 0u);

    EXPECT_EQ(sinkDestructions, 1);
    EXPECT_EQ(SessionSink, nullptr);
    EXPECT_EQ(ApiServer, nullptr);
    EXPECT_EQ(ApiServer2, nullptr);
    EXPECT_EQ(ApiServerExt3, nullptr);
    EXPECT_EQ(server.refs, 0);
    EXPECT_EQ(server2.refs, 0);
    EXPECT_EQ(ext3.refs, 0);
    EXPECT_TRUE(SessionDone);
    EXPECT_EQ(SessionLifetime, nullptr);
    EXPECT_EQ(lifetime.refs, 0);
    EXPECT_TRUE(OwnsComInit);
    OwnsComInit = false;
    SessionDone = false;
}

// The cleanup of SessionSink depends on identity: destroying a sink that isn't the session's must
// not clear the pointer to the one that is.
TEST(SinkEndTest, AnotherSessionsSinkIsLeftInPlace) {
    CountedSink *other = new CountedSink();
    CountedSink *sink = new CountedSink();
    SessionSink = other->sink();
    sinkDestructions = 0;
    sink->Release();
    EXPECT_EQ(sinkDestructions, 1);
    EXPECT_EQ(SessionSink, other->sink());
    // Cleared before the other sink is released, so that its destruction isn't that of the
    // session's sink.
    SessionSink = nullptr;
    other->Release();
    SessionDone = false;
}

}  // namespace
