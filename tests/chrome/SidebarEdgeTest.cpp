// The sidebar's concealing task on a manual clock, and the pointer region's
// rule for one event.

#include "chrome/SidebarEdge.hpp"
#include "chrome/SidebarPointerRegion.hpp"

#include <gtest/gtest.h>

using namespace norvale;
using State = SidebarConcealTask::State;

namespace {

struct Concealing {
    ManualScheduler clock;
    int conceals = 0;
    SidebarConcealTask task{clock, [this] { ++conceals; }};
};

constexpr State away{false, false, true, false};

TEST(SidebarEdgeTest, TheSidebarHidesOneSecondAfterThePointerLeftUnlessItComesBack) {
    Concealing c;
    c.task.update(away);
    c.clock.advance(0.5);
    c.task.update({true, false, true, false});  // back within the second
    c.clock.advance(2);
    EXPECT_EQ(c.conceals, 0);
    c.task.update(away);
    c.clock.advance(0.99);
    EXPECT_EQ(c.conceals, 0);
    c.clock.advance(0.01);
    EXPECT_EQ(c.conceals, 1);
    // The same state again starts no second wait.
    c.task.update(away);
    c.clock.advance(5);
    EXPECT_EQ(c.conceals, 1);
}

TEST(SidebarEdgeTest, PinningWorkInTheSidebarOrAnotherOverlayKeepTheTaskFromWaiting) {
    for (const State& held : {State{false, true, true, false}, State{false, false, true, true},
                              State{false, false, false, false}}) {
        Concealing c;
        c.task.update(held);
        EXPECT_FALSE(c.task.waiting());
        c.clock.advance(3);
        EXPECT_EQ(c.conceals, 0) << SidebarConcealTask::key(held);
    }
    // A menu that closes with the pointer outside starts one more second.
    Concealing c;
    c.task.update({false, false, true, true});
    c.clock.advance(3);
    c.task.update(away);
    c.clock.advance(1);
    EXPECT_EQ(c.conceals, 1);
    EXPECT_EQ(SidebarConcealTask::key({true, false, true, false}), "true-false-true-false");
}

TEST(SidebarEdgeTest, APointerCountsAsInsideOnlyWithinTheBoundsOfItsOwnWindow) {
    using W = SidebarPointerRegion::EventWindow;
    struct Case {
        W window;
        double x, y;
        bool inside;
    } cases[] = {
        {W::same, 0, 0, true},    {W::same, 7.9, 799, true}, {W::same, 8, 10, false},
        {W::same, -1, 10, false}, {W::same, 4, 800, false},  {W::other, 4, 10, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SidebarPointerRegion::pointerInside(c.window, c.x, c.y, 8, 800), c.inside) << c.x << "," << c.y;
}

}  // namespace
