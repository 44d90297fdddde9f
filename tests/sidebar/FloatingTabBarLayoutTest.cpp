/*
 * Checks the tab bar's arithmetic and its opening and closing without making a window. The size
 * functions are static and take plain numbers, so a table of cases is enough. The reveal object
 * gets a manual clock, so its delay passes when the test advances that clock and no real time is
 * spent.
 */
#include "sidebar/FloatingTabBarLayout.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace norvale;

TEST(FloatingTabBarLayout, StripAndPillWidths) {
    struct Case {
        double available;
        double strip;
        double pill;
    };
    // The strip is the available width less 120, held between 0 and 400, and a pill is half of the
    // strip less 20: 300 gives 180, then (180 - 20) / 2 = 80.
    const std::vector<Case> cases = {{0, 0, 0}, {120, 0, 0}, {130, 10, 0}, {300, 180, 80}, {520, 400, 190},
                                     {1400, 400, 190}};
    for (const auto& testCase : cases) {
        EXPECT_EQ(FloatingTabBarLayout::stripWidth(testCase.available), testCase.strip) << testCase.available;
        EXPECT_EQ(FloatingTabBarLayout::pillWidth(testCase.available), testCase.pill) << testCase.available;
    }
    EXPECT_EQ(FloatingTabBarLayout::pillOffset(520, 3, 3), 0);
    EXPECT_EQ(FloatingTabBarLayout::pillOffset(520, 4, 3), 200);
    EXPECT_EQ(FloatingTabBarLayout::pillOffset(520, 0, 3), -600);
    EXPECT_TRUE(FloatingTabBarLayout::pillIsAccessible(2, 3));
    EXPECT_TRUE(FloatingTabBarLayout::pillIsAccessible(4, 3));
    EXPECT_FALSE(FloatingTabBarLayout::pillIsAccessible(5, 3));
    EXPECT_FALSE(FloatingTabBarLayout::pillIsAccessible(0, 2));
}

TEST(FloatingTabBarLayout, OpensOnHoverAndClosesASecondAfterLeaving) {
    ManualScheduler clock;
    FloatingTabBarReveal reveal(clock);
    int changes = 0;
    reveal.changed = [&] { ++changes; };

    reveal.setHovering(true);
    EXPECT_TRUE(reveal.open());
    reveal.setHovering(false);
    clock.advance(0.9);
    EXPECT_TRUE(reveal.open());
    reveal.setHovering(true);  // back within the second: stays open
    reveal.setHovering(false);
    // The first departure is now 1.8 s old, so the bar is open because coming back called that
    // closing off.
    clock.advance(0.9);
    EXPECT_TRUE(reveal.open());
    clock.advance(0.2);
    EXPECT_FALSE(reveal.open());
    EXPECT_EQ(changes, 2);

    reveal.setPinned(true);
    EXPECT_TRUE(reveal.open());
    clock.advance(5);
    EXPECT_TRUE(reveal.open()) << "pinned keeps it open";
    reveal.setPinned(false);
    EXPECT_TRUE(reveal.open());
    clock.advance(1);
    EXPECT_FALSE(reveal.open()) << "released while the pointer is away: closes a second later";
    EXPECT_EQ(changes, 4);
}
