// The observable field, the scheduler and UUIDs.

#include "foundation/Observable.hpp"
#include "foundation/Scheduler.hpp"
#include "foundation/Uuid.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

using namespace norvale;

namespace {

TEST(ObservableTest, NotifiesOnlyOnRealChange) {
    Observable<std::string> title{"a"};
    int count = 0;
    title.observe([&] { ++count; });
    EXPECT_FALSE(title.set("a"));
    EXPECT_TRUE(title.set("b"));
    // Assignment with = goes through the same comparison as set(), so storing "b" again leaves the
    // count at 1.
    title = "b";
    EXPECT_EQ(count, 1);
    EXPECT_EQ(title.get(), "b");
    title.edit([](std::string& s) { s += "!"; });  // in-place edits always notify
    // An edit that changes nothing still counts, because edit() reports without comparing: one
    // real set plus two edits gives 3.
    title.edit([](std::string&) {});
    EXPECT_EQ(count, 3);
    EXPECT_EQ(title.get(), "b!");
}

TEST(ObservableTest, NaNAlwaysDiffersAndObjectsNotifyOnEveryAssignment) {
    Observable<double> progress{0.5};
    Observable<std::optional<double>> zoom;
    Observable<std::shared_ptr<int>, EveryAssignment> document;
    int count = 0;
    // One counter serves three signals, and two assignments to each field give the 6 expected at
    // the end.
    for (auto* s : {&progress.changed(), &zoom.changed(), &document.changed()}) s->connect([&] { ++count; });
    EXPECT_TRUE(progress.set(NAN));
    // NaN compares unequal to itself, so setting it twice is a change both times, also inside an
    // optional.
    EXPECT_TRUE(progress.set(NAN));
    EXPECT_TRUE(zoom.set(NAN));
    EXPECT_TRUE(zoom.set(NAN));
    auto same = std::make_shared<int>(1);
    EXPECT_TRUE(document.set(same));
    EXPECT_TRUE(document.set(same));
    EXPECT_EQ(count, 6);
}

TEST(SchedulerTest, ManualClockRunsDueTasksInOrder) {
    ManualScheduler clock;
    std::vector<std::string> ran;
    clock.schedule(2, [&] { ran.push_back("b"); });
    clock.schedule(1, [&] { ran.push_back("a"); });
    const auto cancelled = clock.schedule(1.5, [&] { ran.push_back("never"); });
    // Due at the same time as "a" but scheduled later, so it must run after it.
    clock.schedule(1, [&] { ran.push_back("a2"); });
    clock.cancel(cancelled);
    clock.advance(0.5);
    EXPECT_TRUE(ran.empty());
    clock.advance(0.5);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "a2"}));
    EXPECT_DOUBLE_EQ(clock.now(), 1.0);
    // A task scheduled while advancing runs when it falls inside the window.
    clock.schedule(0.5, [&] { clock.schedule(0.25, [&] { ran.push_back("c"); }); });
    // The outer task runs at 1.0 + 0.5 = 1.5. Its inner delay counts from that moment, not from
    // the end of the window at 6, so "c" is due at 1.75 and comes before "b".
    clock.advance(5);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "a2", "c", "b"}));  // c falls at 1.75, b at 2
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST(SchedulerTest, DelayedTaskReplacesAndCancels) {
    ManualScheduler clock;
    int saves = 0;
    {
        DelayedTask save(clock);
        save.replace(0.6, [&] { ++saves; });
        clock.advance(0.5);
        save.replace(0.6, [&] { ++saves; });  // a new change restarts the wait
        // The time is now 1.0: past the first deadline of 0.6, but short of the restarted one at
        // 0.5 + 0.6 = 1.1.
        clock.advance(0.5);
        EXPECT_EQ(saves, 0);
        EXPECT_TRUE(save.pending());
        clock.advance(0.1);
        EXPECT_EQ(saves, 1);
        EXPECT_FALSE(save.pending());
        // Left waiting on purpose, so that the end of the scope has something to cancel.
        save.replace(0.6, [&] { ++saves; });
    }  // destruction cancels
    clock.advance(10);
    EXPECT_EQ(saves, 1);
}

TEST(SchedulerTest, MainLoopSchedulerRunsOnTheLoop) {
    MainLoopScheduler loop;
    std::vector<int> ran;
    // Due before the task that adds 2, so a cancel that did not work would put 99 into the result.
    const auto dropped = loop.schedule(0.01, [&] { ran.push_back(99); });
    loop.schedule(0.02, [&] { ran.push_back(2); });
    loop.schedule(0, [&] { ran.push_back(1); });
    loop.cancel(dropped);
    const double start = loop.now();
    while (ran.size() < 2 && loop.now() - start < 5) g_main_context_iteration(nullptr, TRUE);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(UuidTest, RandomUpperCaseTextAnyCaseRead) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const Uuid u = Uuid::random();
        const std::string t = u.text();
        ASSERT_EQ(t.size(), 36u);
        // The version digit opens the third group: 8 digits, a hyphen, 4 digits and a hyphen come
        // before index 14.
        EXPECT_EQ(t[14], '4') << "version 4";
        EXPECT_NE(t.find_first_of("89AB", 19), std::string::npos);
        EXPECT_EQ(t.find_first_of("abcdef"), std::string::npos);
        EXPECT_EQ(Uuid::parse(t), u);
        seen.insert(t);
    }
    EXPECT_EQ(seen.size(), 100u);
    EXPECT_EQ(Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")->text(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    // The last two texts are 36 characters long like a valid one, so a length check alone would
    // accept them.
    for (const char* bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5", "G621E1F8-C36C-495A-93FC-0C247A3E6E5F",
                            "E621E1F-8C36C-495A-93FC-0C247A3E6E5F", "{E621E1F8-C36C-495A-93FC-0C247A3E6E}"})
        EXPECT_FALSE(Uuid::parse(bad).has_value()) << bad;
}

}  // namespace
