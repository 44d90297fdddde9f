/*
 * Checks the drag rules without any widget: when a press turns into a drag or stays a click, where
 * on a row a drag may start, which drop sends a tab to a new window, and which dropped text names
 * a tab. A gesture is driven in the order press, move, then release or dragEnded, and its phase
 * goes from armed to dragging and back to idle.
 */
#include "sidebar/TabDragGesture.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace norvale;

TEST(TabDragGesture, ClickSelectsAndDragDoesNot) {
    TabDragGesture favicon(DragHandle::favicon);
    favicon.press({10, 10}, 24);
    EXPECT_FALSE(favicon.move({13, 12}));  // 3.6 px: still a click
    EXPECT_EQ(favicon.phase(), TabDragGesture::Phase::armed);
    EXPECT_TRUE(favicon.release());

    favicon.press({10, 10}, 24);
    // 5 px is enough to start the drag, where the 3.6 px above was not.
    EXPECT_TRUE(favicon.move({15, 10}));
    EXPECT_FALSE(favicon.move({30, 10})) << "a drag starts once";
    EXPECT_EQ(favicon.phase(), TabDragGesture::Phase::dragging);
    favicon.dragEnded();
    EXPECT_FALSE(favicon.release()) << "the release that ends a drag selects nothing";
    EXPECT_EQ(favicon.phase(), TabDragGesture::Phase::idle);

    TabDragGesture row(DragHandle::wholeRow);
    row.press({100, 10}, 260);
    EXPECT_FALSE(row.release()) << "the row leaves its click to the title";
}

TEST(TabDragGesture, WholeRowStartsAwayFromItsEnds) {
    struct Case {
        double x;
        double width;
        bool arms;
    };
    // A press must be at least 32 px from both ends: in 260 px that is 32 to 228. A 63 px row has
    // no such point, and a 64 px row has just x = 32.
    const std::vector<Case> cases = {
        {31, 260, false}, {32, 260, true}, {130, 260, true}, {228, 260, true}, {229, 260, false},
        {32, 63, false},  {32, 64, true},
    };
    for (const auto& testCase : cases) {
        TabDragGesture row(DragHandle::wholeRow);
        row.press({testCase.x, 10}, testCase.width);
        // The 10 px move is long enough to start a drag, so the result depends only on where the
        // press landed.
        EXPECT_EQ(row.move({testCase.x + 10, 10}), testCase.arms) << testCase.x << " in " << testCase.width;
    }
}

TEST(TabDragGesture, OnlyAnUntakenDropFarOutsideMovesTheTab) {
    // Spans x 100 to 900 and y 100 to 700. With the 16 px margin, x = 84 still counts as inside
    // and 83 does not; below, 717 is 17 px past the edge.
    const DragFrame window{100, 100, 800, 600};
    struct Case {
        std::string name;
        bool taken;
        std::optional<DragPoint> end;
        bool moves;
    };
    const std::vector<Case> cases = {
        {"inside the window", false, DragPoint{400, 300}, false},
        {"within 16 px of the left edge", false, DragPoint{84, 300}, false},
        {"17 px left of it", false, DragPoint{83, 300}, true},
        {"below the window", false, DragPoint{400, 717}, true},
        {"taken by another window's row", true, DragPoint{2000, 300}, false},
        {"no end point known", false, std::nullopt, false},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(dragMovesTabToNewWindow(testCase.taken, testCase.end, window), testCase.moves) << testCase.name;
    }
}

TEST(TabDragGesture, DropTextMustBeATabID) {
    const auto id = Uuid::random();
    EXPECT_EQ(draggedTabID(id.text()), id);
    EXPECT_FALSE(draggedTabID("https://example.com/").has_value());
    EXPECT_FALSE(draggedTabID("").has_value());
}
