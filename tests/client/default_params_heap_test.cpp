// The default parameter lists on a heap that fails: each allocation of each builder in turn. This program
// links util/memory.cpp over the failing C heap of tests/support/failing_heap.cpp.
#include "support/failing_heap.h"
#include "support/raise_catcher.h"

#include "orvane/client.h"
#include "orvane/util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> printed;
int Q_API recordPrint(const char *text) {
    printed.push_back(text);
    return 0;
}

TEST(DefaultParamsHeapTest, EveryFailedAllocationGivesTheEmptyListAndReleasesWhatWasMade) {
    // The allocations of a build: the array, then a copy of each text (A has five; the other lists'
    // strings are null).
    static const struct {
        const char *name;
        PropVals (*build)(void);
        long allocations;
        uint32_t count;
    } builders[] = {
        {"A", &Q_ApiDefaultParamsA, 6, 8},  {"B", &Q_ApiDefaultParamsB, 1, 42}, {"C", &Q_ApiDefaultParamsC, 1, 20},
        {"D", &Q_ApiDefaultParamsD, 1, 36}, {"E", &Q_ApiDefaultParamsE, 1, 16}, {"F", &Q_ApiDefaultParamsF, 1, 11},
    };
    const QMessageHookFn saved = MessageHook;
    MessageHook = &recordPrint;
    RaiseCatcher catcher;
    for (const auto &b : builders) {
        // Allocation number k (from 0) fails, for every k until a build meets no failure.
        for (long k = 0;; ++k) {
            ASSERT_LE(k, b.allocations) << b.name << ": still failing past its allocations";
            const long before = heap::live();
            heap::reset(k);
            PropVals list = b.build();
            const std::string what = std::string(b.name) + ", allocation " + std::to_string(k + 1) + " failing";
            if (!heap::failed()) {
                EXPECT_EQ(k, b.allocations) << b.name;
                EXPECT_EQ(heap::calls(), b.allocations) << b.name;
                EXPECT_EQ(list.count, b.count) << b.name;
                EXPECT_NE(list.items, nullptr) << b.name;
                FreePropVals(&list);
                EXPECT_EQ(heap::live(), before) << b.name << ": the whole list released";
                break;
            }
            EXPECT_EQ(heap::calls(), k + 1) << what << ": no allocation after the failed one";
            EXPECT_EQ(list.count, 0u) << what;
            EXPECT_EQ(list.items, nullptr) << what;
            EXPECT_EQ(heap::live(), before) << what << ": every block made was released";
            EXPECT_EQ(heap::foreign(), 0) << what;
            FreePropVals(&list);  // the empty list is released like any other
        }
    }
    EXPECT_EQ(printed, std::vector<std::string>{}) << "no message";
    EXPECT_EQ(catcher.count(), 0) << "no failure raised";
    MessageHook = saved;
}

}  // namespace
