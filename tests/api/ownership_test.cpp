// Values crossing between the two families and between the runtime heap and COM task memory.
#include <windows.h>
#include <objbase.h>

#include "mem_log.h"
#include "samples.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace {

// A property list built with the editors, holding every code that owns memory.
PropVals builtList(Arena &arena) {
    PropVals list = {0, nullptr};
    for (int32_t code : {3, 5, 6, 7, 8, 12, 13, 14, 15, 17, 18, 19, 1, 9, 11}) {
        const TypedVal v = sampleValue(code, arena);
        SetProp(&list, 100 + code, &v);
    }
    SetPropString(&list, 0, "unnamed");  // number 0, no name
    return list;
}

std::set<const void *> asSet(const std::vector<const void *> &v) { return {v.begin(), v.end()}; }

// A release function that records what it is handed and passes it on to the runtime.
std::vector<void *> runtimeReleases;
void Q_WINAPI recordingRuntimeRelease(void *block) {
    runtimeReleases.push_back(block);
    ApiMemRelease(block);
}

TEST(Ownership, EditorListsReleaseWithTheFirstFamily) {
    Arena arena;
    PropVals list = builtList(arena);
    const auto owned = asSet(ownedOf(list));
    runtimeReleases.clear();
    ReleasePropVals(&list, recordingRuntimeRelease);
    std::set<const void *> released;
    for (void *p : runtimeReleases)
        if (p) {
            EXPECT_TRUE(released.insert(p).second) << "released twice: " << p;
        }
    EXPECT_EQ(released, owned) << "exactly the blocks the list owned";
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.items, nullptr);
    EXPECT_EQ(_heapchk(), _HEAPOK);
}

TEST(Ownership, FirstFamilyCopiesWithTheRuntimeReleaseWithTheSecond) {
    Arena arena;
    PropVals built = builtList(arena);
    PropVals copy;
    {
        MemLog log(MemLog::Backing::Runtime);
        CopyPropVals(&copy, &built, MemLog::alloc());
        EXPECT_EQ(asSet(ownedOf(copy)).size(), log.liveCount());
        for (const void *p : ownedOf(copy)) EXPECT_TRUE(log.isLive(p));
        const auto blocks = log.liveBlocks();
        const std::vector<const void *> made(blocks.begin(), blocks.end());
        ASSERT_EQ(heapBlocksInUse(made), made.size());
        FreePropVals(&copy);
        EXPECT_EQ(heapBlocksInUse(made), 0u) << "every block the copy made is back on the heap";
        EXPECT_EQ(copy.count, 0u);
        EXPECT_EQ(copy.items, nullptr);
        log.forget();  // the second family gave every block back to the runtime heap
    }
    EXPECT_EQ(_heapchk(), _HEAPOK);
    FreePropVals(&built);
    FreePropVals(&built);
    EXPECT_EQ(_heapchk(), _HEAPOK);
}

TEST(Ownership, CopiesIntoTaskMemoryAndBack) {
    // Task memory needs no COM initialisation.
    {
        Arena arena;
        PropVals built = builtList(arena);
        const AllocFn taskAlloc = reinterpret_cast<AllocFn>(&CoTaskMemAlloc);
        const DeallocFn taskFree = &CoTaskMemFree;
        PropVals task;
        CopyPropVals(&task, &built, taskAlloc);
        ASSERT_EQ(task.count, built.count);
        EXPECT_TRUE(disjoint(ownedOf(task), ownedOf(built)));
        IMalloc *malloc = nullptr;
        ASSERT_EQ(CoGetMalloc(1, &malloc), S_OK);
        for (const void *p : ownedOf(task))
            EXPECT_EQ(malloc->DidAlloc(const_cast<void *>(p)), 1) << "every block is task memory";
        EXPECT_NE(malloc->DidAlloc(built.items), 1) << "the runtime's blocks are not";
        malloc->Release();

        // Back into client memory, as a proxy does with a server's result.
        PropVals client;
        CopyPropVals(&client, &task, ApiMemAlloc);
        ReleasePropVals(&task, taskFree);
        EXPECT_EQ(task.count, 0u);
        for (uint32_t i = 0; i < client.count; ++i) {
            EXPECT_EQ(client.items[i].num, built.items[i].num);
            EXPECT_TRUE(sameValue(built.items[i].value, client.items[i].value, Texts::Exact)) << i;
        }
        FreePropVals(&client);
        FreePropVals(&built);
        ReleasePropVals(&task, taskFree);  // twice: harmless
    }
    EXPECT_EQ(_heapchk(), _HEAPOK);
}

TEST(Ownership, NumberedEntriesWithANameAreTheOneDifference) {
    // The first family owns a name only under number 0, the second whenever it is set.
    Arena arena;
    PropVal entry = {5, arena.text("carried"), sampleValue(1, arena)};
    PropVals source = {1, &entry};
    MemLog log;
    PropVals copy;
    CopyPropVals(&copy, &source, MemLog::alloc());
    EXPECT_EQ(copy.items[0].name, entry.name) << "carried, not duplicated";
    ReleasePropVals(&copy, MemLog::release());
    EXPECT_EQ(log.liveCount(), 0u);
    EXPECT_EQ(log.badReleases(), 0);

    PropVals dup = DupPropVals(&source);
    ASSERT_NE(dup.items[0].name, nullptr);
    EXPECT_NE(dup.items[0].name, entry.name) << "the second family duplicates it";
    EXPECT_STREQ(dup.items[0].name, "carried");
    FreePropVals(&dup);
}

}  // namespace
