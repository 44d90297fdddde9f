// One refresh per main-loop turn, however many changes ask for it.

#include "foundation/Observable.hpp"
#include "foundation/RefreshCoalescer.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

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

namespace {

// Runs the default main context until nothing is left to dispatch.
void runMainLoopDry() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

// A source of the default context at `priority` that notes `name` when it runs.
void queueSource(int priority, std::vector<std::string>& order, const char* name) {
    struct Note {
        std::vector<std::string>& order;
        const char* name;
    };
    g_idle_add_full(
        priority,
        [](gpointer data) -> gboolean {
            auto* note = static_cast<Note*>(data);
            note->order.push_back(note->name);
            return G_SOURCE_REMOVE;
        },
        new Note{order, name}, [](gpointer data) { delete static_cast<Note*>(data); });
}

}  // namespace

TEST(RefreshCoalescerTest, OnTheMainLoopEachTurnRunsAroundTheWaitingInputAndBeforeTheFrame) {
    using Turns = std::vector<RefreshTurn>;
    using Order = std::vector<std::string>;
    struct Case {
        const char* name;
        Turns requests;
        Order expected;
    };
    const Case cases[] = {
        {"ahead of input", {RefreshTurn::beforeInput}, {"refresh", "input", "frame"}},
        {"after input", {RefreshTurn::afterInput}, {"input", "refresh", "frame"}},
        {"next turn moved behind input",
         {RefreshTurn::beforeFrame, RefreshTurn::afterInput},
         {"input", "refresh", "frame"}},
        {"after input pulled ahead of it and run again",
         {RefreshTurn::afterInput, RefreshTurn::beforeInput},
         {"refresh", "input", "refresh", "frame"}},
        {"ahead of input and again after it",
         {RefreshTurn::beforeInput, RefreshTurn::afterInput, RefreshTurn::beforeFrame},
         {"refresh", "input", "refresh", "frame"}},
        {"one request per turn folds",
         {RefreshTurn::afterInput, RefreshTurn::afterInput, RefreshTurn::beforeFrame},
         {"input", "refresh", "frame"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runMainLoopDry();
        Order order;
        // An input event already waiting, and the frame GDK draws at its
        // redraw priority.
        queueSource(G_PRIORITY_DEFAULT, order, "input");
        queueSource(G_PRIORITY_HIGH_IDLE + 20, order, "frame");
        // Like a view's refresh, it drops what is pending when it starts.
        RefreshCoalescer coalescer([&] {
            coalescer.cancel();
            order.push_back("refresh");
        });
        for (RefreshTurn turn : c.requests) coalescer.request(turn);
        runMainLoopDry();
        EXPECT_EQ(order, c.expected);
        EXPECT_FALSE(coalescer.pending());
    }
}

TEST(RefreshCoalescerTest, CancelDropsTheRunAfterInputThatARefreshAheadOfItOwes) {
    std::vector<std::string> order;
    {
        RefreshCoalescer coalescer([&] { order.push_back("refresh"); });
        coalescer.request(RefreshTurn::beforeInput);
        coalescer.request(RefreshTurn::afterInput);
        coalescer.cancel();
        queueSource(G_PRIORITY_DEFAULT, order, "input");
        runMainLoopDry();
        EXPECT_EQ(order, std::vector<std::string>{"input"});
        // A gone coalescer leaves nothing behind on the loop.
        coalescer.request(RefreshTurn::afterInput);
    }
    runMainLoopDry();
    EXPECT_EQ(order, std::vector<std::string>{"input"});
}
