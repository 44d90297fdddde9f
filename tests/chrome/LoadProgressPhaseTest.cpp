// The progress line's states: what loading, progress reports and the end of
// a load do to its length and visibility.

#include "chrome/LoadProgressBar.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace norvale;
using Step = LoadProgressPhase::Step;
using Motion = Step::Motion;

TEST(LoadProgressPhaseTest, LoadingJumpsToTheProgressThenFadesInAndFollowsIt) {
    LoadProgressPhase phase;
    // Starting at 0 the line still shows a 3 % sliver, set without sliding.
    EXPECT_EQ(phase.shown(true, 0),
              (std::vector<Step>{{0.03, false, Motion::atOnce}, {0.03, true, Motion::animated}}));
    EXPECT_EQ(phase.progressChanged(0.4), (std::vector<Step>{{0.4, true, Motion::animated}}));
    EXPECT_EQ(phase.progressChanged(0.01), (std::vector<Step>{{0.03, true, Motion::animated}}));
    EXPECT_EQ(phase.progressChanged(-2), (std::vector<Step>{{0.03, true, Motion::animated}}));
    // Above 1 is passed on; the drawing clamps it.
    EXPECT_EQ(phase.progressChanged(1.5), (std::vector<Step>{{1.5, true, Motion::animated}}));
    EXPECT_EQ(phase.progressChanged(std::nan("")), (std::vector<Step>{{0.03, true, Motion::animated}}));
}

TEST(LoadProgressPhaseTest, TheEndRunsToFullWidthWhileFadingAndLateProgressChangesNothing) {
    LoadProgressPhase phase;
    phase.shown(true, 0.2);
    EXPECT_EQ(phase.loadingChanged(false, 0.2), (std::vector<Step>{{1, false, Motion::animated}}));
    EXPECT_TRUE(phase.progressChanged(0.7).empty());
    EXPECT_DOUBLE_EQ(phase.fraction(), 1);
    EXPECT_FALSE(phase.visible());
    // A new load jumps back from full width to its progress, then fades in.
    EXPECT_EQ(phase.loadingChanged(true, 0.1),
              (std::vector<Step>{{0.1, false, Motion::atOnce}, {0.1, true, Motion::animated}}));
}

TEST(LoadProgressPhaseTest, ALineFirstShownForAnIdleTabGoesStraightToFinished) {
    LoadProgressPhase phase;
    EXPECT_EQ(phase.shown(false, 0.5), (std::vector<Step>{{1, false, Motion::animated}}));
    EXPECT_FALSE(phase.loading());
}
