/*
 * Feeds hand-made scroll events to TabBarSwipe and checks which tab steps come out and which
 * events it claims. Two small builders make touchpad and wheel events, and tables of cases drive
 * both tests. A swipe carries travel and timing from one event to the next, so the order and
 * timestamps within a case matter, and each case starts with a fresh object.
 */
#include "sidebar/TabBarSwipe.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace norvale;

namespace {

// Leaves unit, dy and modifierHeld at the event's defaults, so a case that needs another value
// sets it afterwards.
TabBarScrollEvent touchpad(double dx, double timestamp, bool began = false, bool momentum = false) {
    TabBarScrollEvent event;
    event.dx = dx;
    event.timestamp = timestamp;
    event.began = began;
    event.momentum = momentum;
    return event;
}

TabBarScrollEvent wheel(double dx, double timestamp) {
    TabBarScrollEvent event;
    event.dx = dx;
    event.unit = ScrollUnit::wheelLines;
    event.timestamp = timestamp;
    return event;
}

struct SwipeCase {
    std::string name;
    std::vector<TabBarScrollEvent> events;
    std::vector<int> steps;  // every step taken, in order
};

}  // namespace

TEST(TabBarSwipe, StepsOncePerGesture) {
    // The sums sit on both sides of the limits: 12 + 12 + 12 = 36 px steps while 20 + 15 = 35 px
    // does not. In the momentum case the last two events are 0.47 s apart, longer than the 0.25 s
    // pause, yet momentum must not open a new gesture.
    const std::vector<SwipeCase> cases = {
        {"a 36 px swipe steps to the next tab",
         {touchpad(12, 10.00, true), touchpad(12, 10.01), touchpad(12, 10.02)},
         {1}},
        {"travel the other way steps back", {touchpad(-20, 1, true), touchpad(-20, 1.01)}, {-1}},
        {"35 px is not enough", {touchpad(20, 1, true), touchpad(15, 1.01)}, {}},
        {"the rest of the gesture and its momentum are swallowed",
         {touchpad(40, 1, true), touchpad(40, 1.01), touchpad(40, 1.02), touchpad(80, 1.03, false, true),
          touchpad(80, 1.5, false, true)},
         {1}},
        {"two swipes that each begin step twice",
         {touchpad(40, 1, true), touchpad(40, 1.01), touchpad(40, 1.02, true)},
         {1, 1}},
        {"a pause of more than 0.25 s starts a new gesture", {touchpad(40, 1), touchpad(40, 1.3)}, {1, 1}},
        {"a pause of 0.2 s does not", {touchpad(40, 1), touchpad(40, 1.2)}, {1}},
        {"a wheel steps after three lines", {wheel(1, 1), wheel(1, 1.05), wheel(1, 1.1), wheel(1, 1.15)}, {1}},
        {"two wheel lines do nothing", {wheel(1, 1), wheel(1, 1.05)}, {}},
    };
    for (const auto& testCase : cases) {
        TabBarSwipe swipe;
        std::vector<int> steps;
        for (const auto& event : testCase.events) {
            const auto outcome = swipe.handle(event, true, true);
            // Holds for events that yield no step too: those short of the threshold and those
            // after the step are still kept from the page.
            EXPECT_TRUE(outcome.consumed) << testCase.name;
            if (outcome.step != 0) steps.push_back(outcome.step);
        }
        EXPECT_EQ(steps, testCase.steps) << testCase.name;
    }
}

TEST(TabBarSwipe, LeavesOtherScrollsToThePage) {
    struct Case {
        std::string name;
        TabBarScrollEvent event;
        bool inside;
        bool enabled;
    };
    TabBarScrollEvent vertical = touchpad(10, 1, true);
    vertical.dy = 30;
    // With dx and dy both 40 the travel would be enough to step, so only the tie between the axes
    // makes this one pass through.
    TabBarScrollEvent diagonal = touchpad(40, 1, true);
    diagonal.dy = 40;
    TabBarScrollEvent withShift = touchpad(40, 1, true);
    withShift.modifierHeld = true;
    const std::vector<Case> cases = {
        {"mostly vertical", vertical, true, true},
        {"exactly diagonal", diagonal, true, true},
        {"a modifier held", withShift, true, true},
        {"outside the bar", touchpad(40, 1, true), false, true},
        {"over the closed strip", touchpad(40, 1, true), true, false},
    };
    for (const auto& testCase : cases) {
        TabBarSwipe swipe;
        const auto outcome = swipe.handle(testCase.event, testCase.inside, testCase.enabled);
        EXPECT_FALSE(outcome.consumed) << testCase.name;
        EXPECT_EQ(outcome.step, 0) << testCase.name;
        // An ignored scroll must leave no travel behind, or a later swipe would step too early.
        EXPECT_EQ(swipe.distance(), 0) << testCase.name;
    }
}
