// One refresh per main-loop turn, however many changes ask for it.

#include "foundation/Observable.hpp"
#include "foundation/RefreshCoalescer.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace norvale;

TEST(RefreshCoalescerTest, ThreeChangesInOneTurnGiveOneRefreshAndALaterChangeAnother) {
    ManualScheduler clock;
    int refreshes = 0;
    std::string seen;
    Observable<std::string> query;
    Observable<int> count{0};
    RefreshCoalescer coalescer([&] {
        ++refreshes;
        seen = query.get() + "/" + std::to_string(count.get());
    }, clock);
    query.observe([&] { coalescer.request(); });
    count.observe([&] { coalescer.request(); });

    query.set("a");
    count.set(1);
    query.set("ab");
    EXPECT_EQ(refreshes, 0);  // nothing during the operation itself
    clock.runDue();
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(seen, "ab/1");  // the refresh reads the state at its end

    count.set(2);
    clock.runDue();
    EXPECT_EQ(refreshes, 2);
    clock.runDue();
    EXPECT_EQ(refreshes, 2);  // nothing pending, nothing runs
}

TEST(RefreshCoalescerTest, FlushRunsThePendingRefreshOnceAndAGoneCoalescerNeverRuns) {
    ManualScheduler clock;
    int refreshes = 0;
    {
        RefreshCoalescer coalescer([&] { ++refreshes; }, clock);
        coalescer.flush();
        EXPECT_EQ(refreshes, 0);
        coalescer.request();
        coalescer.request();
        coalescer.flush();
        EXPECT_EQ(refreshes, 1);
        clock.runDue();
        EXPECT_EQ(refreshes, 1);
        coalescer.request();
        EXPECT_TRUE(coalescer.pending());
    }
    // The view went with its coalescer: its pending refresh must not run.
    clock.runDue();
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(clock.pendingCount(), 0u);
}
