/*
 * Adds up horizontal travel across calls and reports at most one step per gesture, using the last
 * event's time to tell gestures apart.
 */
#include "sidebar/TabBarSwipe.hpp"

#include <cmath>

namespace norvale {

void TabBarSwipe::restart(double timestamp) {
    distance_ = 0;
    fired_ = false;
    lastTimestamp_ = timestamp;
}

TabBarScrollOutcome TabBarSwipe::handle(const TabBarScrollEvent& event, bool inside, bool enabled) {
    if (!inside || !enabled || event.modifierHeld || !(std::fabs(event.dx) > std::fabs(event.dy))) return {};
    const TabBarScrollOutcome swallowed{true, 0};
    const double scale = event.unit == ScrollUnit::wheelLines ? lineScale : 1;

    if (event.began) {
        restart(event.timestamp);
        if (event.momentum) return swallowed;
    } else if (event.momentum) {
        lastTimestamp_ = event.timestamp;
        return swallowed;
    } else if (event.timestamp - lastTimestamp_ > gestureGap) {
        // Unlike momentum, this event falls through, so its own travel counts towards the new
        // gesture.
        restart(event.timestamp);
    } else {
        lastTimestamp_ = event.timestamp;
        if (fired_) return swallowed;
    }

    if (std::fabs(event.dx * scale) > std::fabs(event.dy * scale)) {
        distance_ += event.dx * scale;
        // Three wheel lines of 1 give 3 * 12 = 36, just enough for a step; travel back the other
        // way subtracts.
        if (std::fabs(distance_) >= stepDistance) {
            fired_ = true;
            return {true, distance_ > 0 ? 1 : -1};
        }
    }
    return swallowed;
}

}  // namespace norvale
