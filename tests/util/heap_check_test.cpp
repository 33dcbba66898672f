// The checking heap in process, in both modes: each misuse reported once, at its call, with both places;
// correct use reports nothing; the leak report at the session's end by place; the places' return
// addresses as module+offset; the ",stop" breakpoint.
#include "orvane/api.h"
#include "orvane/channel.h"
#include "orvane/chars.h"
#include "orvane/paths.h"
#include "orvane/util.h"
#include "support/heap_report_text.h"
#include "util/heap_check.h"

#include <gtest/gtest.h>

#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string> reports;
int Q_API capture(const char *text) {
    reports.push_back(text);
    return 0;
}

// The reports with each "+0x<offset>" written "+0x?".
std::vector<std::string> reported() {
    std::vector<std::string> out;
    for (const std::string &r : reports) out.push_back(WithoutOffsets(r));
    return out;
}

const std::string kAt = " at test_heap_check.exe+0x?";

// The offset of the first "NAME at test_heap_check.exe+0x..." in a report, or 0.
uintptr_t offsetOf(const std::string &report, const std::string &name) {
    const std::vector<unsigned long> offsets = OffsetsOf(report, name, "test_heap_check.exe");
    return offsets.empty() ? 0 : offsets[0];
}

uintptr_t moduleOffset(const void *address) {
    return reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr));
}

void *volatile kept;

// Allocates where a test knows the call's address: within this function's code.
__attribute__((noinline)) void *allocatedHere(int size) {
    void *block = ApiMemAlloc(size);
    kept = block;  // no tail call: the return address stays in this function
    return block;
}

class HeapCheckTest : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override {
        ASSERT_EQ(ovheap::Configure(GetParam()), 0);
        reports.clear();
        MessageHook = capture;
    }
    void TearDown() override {
        MessageHook = nullptr;
        ovheap::Configure("");
    }
    bool pages() const { return std::strcmp(GetParam(), "pages") == 0; }
};

// Allocating, resizing, duplicating and releasing through every block function reports nothing, and the
// blocks behave as the plain ones: contents kept by a resize, zero-filled blocks zero.
TEST_P(HeapCheckTest, CorrectUseReportsNothing) {
    char *a = static_cast<char *>(ApiMemAlloc(10));
    ASSERT_NE(a, nullptr);
    std::memcpy(a, "abcdefghi", 10);
    a = static_cast<char *>(ApiMemResize(a, 5000));
    ASSERT_NE(a, nullptr);
    EXPECT_STREQ(a, "abcdefghi");
    a = static_cast<char *>(Q_MemResize(a, 3, 0));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(std::memcmp(a, "abc", 3), 0);
    unsigned char *z = static_cast<unsigned char *>(ApiMemAllocZeroed(7, 13));
    unsigned char *q = static_cast<unsigned char *>(Q_MemAllocZeroed(13, 7, 0));
    ASSERT_NE(z, nullptr);
    ASSERT_NE(q, nullptr);
    for (int i = 0; i < 91; ++i) EXPECT_EQ(z[i] | q[i], 0);
    void *d = Q_MemDuplicate("xyz", 4, 0);
    char *t = ApiTextDuplicate("text");
    void *empty = ApiMemResize(Q_MemAlloc(8, 0), 0);
    EXPECT_NE(empty, nullptr);
    StringList list = {2, nullptr};
    char *items[2] = {const_cast<char *>("one"), nullptr};
    list.items = items;
    StringList copy = DupStringList(&list);
    PropVals props = {0, nullptr};
    SetPropString(&props, 3, "three");
    SetPropStringList(&props, 6, &copy);
    PropVals propsCopy;
    CopyPropVals(&propsCopy, &props, ApiMemAlloc);

    if (!pages()) {
        EXPECT_EQ(_msize(d), 4u + 16u);  // the C heap's block holds the guard bytes too
    }
    ApiMemRelease(a);
    ApiMemRelease(z);
    Q_MemRelease(q);
    Q_MemReleaseAt(&d);
    ApiTextRelease(&t);
    ApiMemRelease(empty);
    FreeStringList(&copy);
    FreePropVals(&props);
    ReleasePropVals(&propsCopy, ApiMemRelease);
    ApiMemRelease(nullptr);
    ovheap::SessionEnd();
    EXPECT_EQ(reports, std::vector<std::string>{});
}

// Each misuse, at its call: one line with the call's place and the block's.
TEST_P(HeapCheckTest, MisusesAreReportedAtTheirCall) {
    const std::string second = "second release of a block of 10 bytes allocated by ApiMemAlloc" + kAt;

    char *p = static_cast<char *>(ApiMemAlloc(10));
    ApiMemRelease(p);
    ApiMemRelease(p);  // released twice
    EXPECT_EQ(ApiMemResize(p, 20), nullptr);  // a released block cannot be resized
    EXPECT_EQ(Q_MemRelease(p), 0);

    void *server = CoTaskMemAlloc(16);  // the server's memory
    ApiMemRelease(server);
    EXPECT_EQ(Q_MemResize(server, 8, 0), nullptr);
    CoTaskMemFree(server);

    char *inside = static_cast<char *>(ApiMemAlloc(16));
    Q_MemRelease(inside + 4);  // not the block's start
    ApiMemRelease(inside);

    char *text = ApiTextDuplicate("Hello");
    text[6] = '!';  // one byte past the text's block
    ApiTextRelease(&text);

    const std::string released = ", released by ApiMemRelease" + kAt;
    const std::string foreign = "not a block of the runtime's (the server's memory, another heap's, or one the C "
                                "library made or moved); left alone";
    EXPECT_EQ(reported(), (std::vector<std::string>{
                              "heap check: ApiMemRelease" + kAt + ": " + second + released + "; left alone",
                              "heap check: ApiMemResize" + kAt + ": resize of a released block of 10 bytes allocated "
                              "by ApiMemAlloc" + kAt + released + "; left alone",
                              "heap check: Q_MemRelease" + kAt + ": " + second + released + "; left alone",
                              "heap check: ApiMemRelease" + kAt + ": " + foreign,
                              "heap check: Q_MemResize" + kAt + ": " + foreign,
                              "heap check: Q_MemRelease" + kAt + ": an address 4 bytes into a block of 16 bytes "
                              "allocated by ApiMemAlloc" + kAt + "; left alone",
                              "heap check: ApiTextRelease" + kAt + ": 1 byte after the end of a block of 6 bytes "
                              "allocated by ApiTextDuplicate" + kAt + " overwritten",
                          }));
    // The places of one misuse: the release's call and the allocation's are in this test's code, apart.
    ASSERT_FALSE(reports.empty());
    EXPECT_NE(offsetOf(reports[0], "ApiMemRelease"), 0u);
    EXPECT_NE(offsetOf(reports[0], "ApiMemAlloc"), offsetOf(reports[0], "ApiMemRelease"));
    ovheap::SessionEnd();
    EXPECT_EQ(reports.size(), 7u);
}

// A routine that walks a list releases many blocks: a list released twice (through a copy of its record)
// is one report, at the routine's call, naming the routine that allocated it.
TEST_P(HeapCheckTest, AListReleasedTwiceIsOneReport) {
    char *items[2] = {const_cast<char *>("alpha"), const_cast<char *>("beta")};
    const StringList source = {2, items};
    StringList list = DupStringList(&source);
    StringList sameList = list;
    FreeStringList(&list);
    FreeStringList(&sameList);
    const std::string released = " allocated by DupStringList" + kAt + ", released by FreeStringList" + kAt;
    // The first release left null texts in the array. With "pages" the released array is read first, and
    // that access is the report.
    const std::string what = pages() ? ": read of byte 0 of a released block of 8 bytes" + released
                                     : ": second release of a block of 8 bytes" + released + "; left alone";
    EXPECT_EQ(reported(), std::vector<std::string>{"heap check: FreeStringList" + kAt + what});
}

// The return address of a place is where the runtime was called: inside the function that called it.
TEST_P(HeapCheckTest, APlaceIsTheCallersReturnAddress) {
    void *block = allocatedHere(4);
    ovheap::SessionEnd();
    ASSERT_EQ(reports.size(), 2u);
    const uintptr_t at = offsetOf(reports[0], "ApiMemAlloc");
    const uintptr_t function = moduleOffset(reinterpret_cast<const void *>(&allocatedHere));
    EXPECT_GT(at, function);
    EXPECT_LT(at, function + 64);
    ApiMemRelease(block);
}

// At the session's end: guard bytes of live blocks checked, then the blocks still live by the place that
// allocated them, counted once; the runtime's own blocks and those given back are not listed.
TEST_P(HeapCheckTest, LeakReportByPlace) {
    void *leaked[2];
    for (void *&l : leaked) l = allocatedHere(10);
    char *damaged = static_cast<char *>(Q_MemAlloc(4, 0));
    damaged[5] = 0;
    {
        const ovheap::Holding runtimeOwn;
        ApiMemAlloc(100);
    }
    ApiMemRelease(ApiMemAlloc(50));
    char *items[1] = {const_cast<char *>("x")};
    const StringList source = {1, items};
    StringList list = DupStringList(&source);
    void *last = ApiMemAlloc(3);

    ovheap::SessionEnd();
    EXPECT_EQ(reported(), (std::vector<std::string>{
                              "heap check: session end: 2 bytes after the end of a block of 4 bytes allocated by "
                              "Q_MemAlloc" + kAt + " overwritten",
                              "heap check: session end: 2 blocks, 20 bytes, still live, allocated by ApiMemAlloc" + kAt,
                              "heap check: session end: 1 block, 4 bytes, still live, allocated by Q_MemAlloc" + kAt,
                              "heap check: session end: 2 blocks, 6 bytes, still live, allocated by "
                              "DupStringList" + kAt,
                              "heap check: session end: 1 block, 3 bytes, still live, allocated by ApiMemAlloc" + kAt,
                              "heap check: session end: 6 blocks, 33 bytes, leaked in all",
                          }));
    // Two calls from one place are one group; the other ApiMemAlloc is another place.
    EXPECT_NE(offsetOf(reports[1], "ApiMemAlloc"), offsetOf(reports[4], "ApiMemAlloc"));
    reports.clear();
    ovheap::SessionEnd();  // reported once
    EXPECT_EQ(reports, std::vector<std::string>{});
    for (void *l : leaked) ApiMemRelease(l);
    FreeStringList(&list);
    ApiMemRelease(last);
}

// "1": the blocks stay the C heap's, which the C library may release or resize itself: such a block is
// not a leak, a block it resized in place goes back through the runtime, and one it released cannot.
TEST_P(HeapCheckTest, TheCLibraryMayReleaseAndResizeBlocks) {
    if (pages()) GTEST_SKIP() << "with \"pages\" the blocks are not the C heap's";
    std::free(ApiMemAlloc(10));
    void *shrunk = std::realloc(ApiMemAlloc(100), 20);
    void *grown = Q_MemAlloc(30, 0);
    void *moved = std::realloc(grown, 100000);
    void *twice = ApiMemAlloc(12);
    kept = twice;
    std::free(twice);
    ApiMemRelease(kept);
    if (moved == grown) {
        ApiMemRelease(moved);
    } else {
        std::free(moved);  // moved by the C library: not known to the runtime any more
    }
    void *resized = ApiMemResize(shrunk, 40);  // the C library's size is the one copied
    ASSERT_NE(resized, nullptr);
    ApiMemRelease(resized);
    ovheap::SessionEnd();
    EXPECT_EQ(reported(), std::vector<std::string>{"heap check: ApiMemRelease" + kAt +
                                                   ": second release of a block of 12 bytes allocated by ApiMemAlloc" +
                                                   kAt + ", released by the C library; left alone"});
}

// With "pages" an access past a block's end or to a released block faults at once: the report names the
// code that made it, and the access completes, so that the process goes on.
TEST_P(HeapCheckTest, PagesCatchAccessesPastTheEndAndAfterRelease) {
    if (!pages()) GTEST_SKIP() << "with \"1\" such accesses reach the guard bytes or the released block";
    volatile char *block = static_cast<volatile char *>(ApiMemAlloc(8));
    block[8] = 1;
    ApiMemRelease(const_cast<char *>(block));
    const char late = block[2];
    EXPECT_EQ(late, 0);
    EXPECT_EQ(reported(), (std::vector<std::string>{
                              "heap check: write" + kAt + ": byte 8 of a block of 8 bytes allocated by ApiMemAlloc" +
                                  kAt + ", past its end",
                              "heap check: read" + kAt + ": byte 2 of a released block of 8 bytes allocated by "
                              "ApiMemAlloc" + kAt + ", released by ApiMemRelease" + kAt,
                          }));
    ASSERT_EQ(reports.size(), 2u);
    // The faulting instruction is in this test's code, just after the allocation's call.
    const uintptr_t write = offsetOf(reports[0], "write"), allocation = offsetOf(reports[0], "ApiMemAlloc");
    EXPECT_GT(write, allocation);
    EXPECT_LT(write, allocation + 64);
}

// With "pages" a released block is forgotten after 4096 later releases, and its pages are reused: a page
// the fault handler opened is closed again first, so that the new block's end is guarded too.
TEST_P(HeapCheckTest, PagesReusedAreGuardedAgain) {
    if (!pages()) GTEST_SKIP() << "only \"pages\" reuses pages";
    std::vector<void *> later(4096);
    for (void *&b : later) b = ApiMemAlloc(8);
    volatile char *first = static_cast<volatile char *>(ApiMemAlloc(8));
    first[8] = 1;  // opens the guard page
    ApiMemRelease(const_cast<char *>(first));
    for (void *b : later) ApiMemRelease(b);  // the 4097th release forgets the first block
    volatile char *reused = static_cast<volatile char *>(ApiMemAlloc(8));
    EXPECT_EQ(reused, first);
    reused[8] = 1;
    ApiMemRelease(const_cast<char *>(reused));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reported()[1], "heap check: write" + kAt + ": byte 8 of a block of 8 bytes allocated by ApiMemAlloc" +
                                 kAt + ", past its end");
}

// The routines of paths, channels and escaped texts name themselves as the data model's do: a record
// freed twice is reported at the second Q_PathFree with the routine that made it, and a leak by the
// routine the module called.
TEST_P(HeapCheckTest, PathsChannelsAndEscapesNameThemselves) {
    PathRecord *twice = Q_PathFromText("C:\\a\\b.txt");
    ASSERT_NE(twice, nullptr);
    Q_PathFree(twice);
    Q_PathFree(twice);
    PathRecord *kept = Q_PathNew();
    char *escaped = Q_TextToEscaped("a\tb");
    Channel *channel = Q_ChanOpenTemp();
    ASSERT_NE(channel, nullptr);
    const unsigned long channelBytes = sizeof(Channel) + std::strlen(channel->pathText) + 1;
    ovheap::SessionEnd();

    const std::string released = " allocated by Q_PathFromText" + kAt + ", released by Q_PathFree" + kAt;
    // "1": the released record is read as it was, and its text is released again; "pages": that read faults.
    const std::string what = pages() ? ": read of byte 8 of a released block of 12 bytes" + released
                                     : ": second release of a block of 11 bytes" + released + "; left alone";
    EXPECT_EQ(reported(), (std::vector<std::string>{
                              "heap check: Q_PathFree" + kAt + what,
                              "heap check: session end: 1 block, 12 bytes, still live, allocated by Q_PathNew" + kAt,
                              "heap check: session end: 1 block, 5 bytes, still live, allocated by Q_TextToEscaped" + kAt,
                              "heap check: session end: 2 blocks, " + std::to_string(channelBytes) +
                                  " bytes, still live, allocated by Q_ChanOpenTemp" + kAt,
                              "heap check: session end: 4 blocks, " + std::to_string(channelBytes + 17) +
                                  " bytes, leaked in all",
                          }));
    Q_PathFree(kept);
    Q_MemRelease(escaped);
    Q_ChanCloseTemp(channel);
}

// A client thread's work: blocks allocated in a row and marked, once every thread has started; then their
// marks checked, and the blocks released.
struct ThreadWork {
    HANDLE start;
    unsigned char mark;
    int damaged;  // bytes of its blocks that another thread changed
};
DWORD WINAPI allocateAndRelease(void *arg) {
    ThreadWork &w = *static_cast<ThreadWork *>(arg);
    WaitForSingleObject(w.start, INFINITE);
    std::vector<unsigned char *> blocks(1000);
    for (unsigned char *&b : blocks) {
        b = static_cast<unsigned char *>(ApiMemAlloc(8));
        if (b) std::memset(b, w.mark, 8);
    }
    for (unsigned char *b : blocks)
        for (int i = 0; b && i < 8; ++i) w.damaged += b[i] != w.mark;
    for (unsigned char *b : blocks) ApiMemRelease(b);
    return 0;
}

// Client threads may call the block functions at once: each block is its thread's alone (its bytes stay as
// the thread wrote them), and correct use reports nothing.
TEST_P(HeapCheckTest, ThreadsAllocatingAtOnceGetBlocksOfTheirOwn) {
    constexpr int kThreads = 8;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        HANDLE start = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        ASSERT_NE(start, nullptr);
        ThreadWork work[kThreads];
        HANDLE threads[kThreads];
        for (int t = 0; t < kThreads; ++t) {
            work[t] = {start, static_cast<unsigned char>(t + 1), 0};
            threads[t] = CreateThread(nullptr, 0, allocateAndRelease, &work[t], 0, nullptr);
            ASSERT_NE(threads[t], nullptr);
        }
        SetEvent(start);
        WaitForMultipleObjects(kThreads, threads, TRUE, INFINITE);
        for (int t = 0; t < kThreads; ++t) {
            CloseHandle(threads[t]);
            EXPECT_EQ(work[t].damaged, 0) << "thread " << t;
        }
        CloseHandle(start);
    }
    ovheap::SessionEnd();
    EXPECT_EQ(reports, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Modes, HeapCheckTest, ::testing::Values("1", "pages"));

// ",stop": a breakpoint exception right after each report, from which the process goes on.
int breakpoints = 0;
size_t reportsAtBreak = 0;
LONG CALLBACK onBreakpoint(EXCEPTION_POINTERS *info) {
    if (info->ExceptionRecord->ExceptionCode != EXCEPTION_BREAKPOINT) return EXCEPTION_CONTINUE_SEARCH;
    ++breakpoints;
    reportsAtBreak = reports.size();
    const unsigned char *at = reinterpret_cast<const unsigned char *>(info->ContextRecord->Eip);
    if (*at == 0xCC) ++info->ContextRecord->Eip;  // past the int3
    return EXCEPTION_CONTINUE_EXECUTION;
}

TEST(HeapCheckStop, BreaksAtEachReport) {
    for (const char *mode : {"1,stop", "pages,stop"}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(ovheap::Configure(mode), 0);
        reports.clear();
        breakpoints = 0;
        MessageHook = capture;
        PVOID handler = AddVectoredExceptionHandler(1, onBreakpoint);
        void *block = ApiMemAlloc(4);
        ApiMemRelease(block);
        EXPECT_EQ(breakpoints, 0);
        ApiMemRelease(block);
        EXPECT_EQ(breakpoints, 1);
        EXPECT_EQ(reportsAtBreak, 1u);
        ApiMemAlloc(1);
        ovheap::SessionEnd();
        EXPECT_EQ(breakpoints, 2);
        EXPECT_EQ(reportsAtBreak, 3u);
        if (std::strcmp(mode, "pages,stop") == 0) {  // a late access, caught by the fault handler
            const char late = *static_cast<volatile char *>(block);
            EXPECT_EQ(late, 0);
            EXPECT_EQ(breakpoints, 3);
            EXPECT_EQ(reportsAtBreak, 4u);
        }
        RemoveVectoredExceptionHandler(handler);
        MessageHook = nullptr;
    }
    ovheap::Configure("");
}

// The settings ORVANE_CHECK_HEAP takes; anything else leaves the check off.
TEST(HeapCheckSettings, OnlyTheKnownSettingsTurnItOn) {
    static const struct {
        const char *setting;
        int result;
        int mode;
    } cases[] = {
        {"1", 0, ovheap::kChecked},      {"pages", 0, ovheap::kPages}, {"1,stop", 0, ovheap::kChecked},
        {"pages,stop", 0, ovheap::kPages}, {"", 0, ovheap::kOff},      {"0", 0, ovheap::kOff},
        {nullptr, 0, ovheap::kOff},      {"yes", 1, ovheap::kOff},     {"1,go", 1, ovheap::kOff},
        {"pagesx", 1, ovheap::kOff},     {"2", 1, ovheap::kOff},       {"PAGES", 1, ovheap::kOff},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(none)");
        EXPECT_EQ(ovheap::Configure(c.setting), c.result);
        EXPECT_EQ(ovheap::g_mode, c.mode);
    }
    ovheap::Configure("");
}

}  // namespace
