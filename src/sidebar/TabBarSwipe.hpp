#pragma once

// The sideways-scroll gesture over the floating tab bar: the first 36 points
// of horizontal travel step to the neighbouring tab, and the rest of the
// gesture, its momentum included, is swallowed, so one swipe moves one tab.
//
// Fed from a GtkEventControllerScroll made with the KINETIC flag: on a
// touchpad `scroll-begin` opens a gesture and the deceleration GTK reports
// after the fingers leave is momentum; a wheel gives whole lines and no
// begin, so a pause of more than 0.25 s starts its next gesture.

namespace norvale {

// How a scroll controller measured its deltas (gdk_scroll_event_get_unit).
enum class ScrollUnit { wheelLines, surfacePixels };

// One scroll event as the bar sees it. GTK's deltas point the way the view
// scrolls: a positive dx scrolls right, towards the next tab.
struct TabBarScrollEvent {
    double dx = 0;
    double dy = 0;
    ScrollUnit unit = ScrollUnit::surfacePixels;
    // The controller reported scroll-begin just before this event.
    bool began = false;
    // Inertial travel after the fingers left the touchpad.
    bool momentum = false;
    // Seconds, from the event's time stamp.
    double timestamp = 0;
    // Shift, Ctrl, Alt or Super was held.
    bool modifierHeld = false;
};

// What the bar does with a scroll event.
struct TabBarScrollOutcome {
    // The event is taken and never reaches the page.
    bool consumed = false;
    // +1 for the next tab, -1 for the previous one, 0 for no step.
    int step = 0;
};

class TabBarSwipe {
public:
    static constexpr double stepDistance = 36;
    static constexpr double gestureGap = 0.25;  // seconds
    static constexpr double lineScale = 12;

    // `inside`: the pointer is over the bar's region of this window;
    // `enabled`: the bar is open. Only a mostly horizontal scroll without
    // modifiers over an open bar is taken; everything else goes to the page.
    TabBarScrollOutcome handle(const TabBarScrollEvent& event, bool inside, bool enabled);

    double distance() const { return distance_; }
    bool fired() const { return fired_; }

private:
    void restart(double timestamp);

    double distance_ = 0;
    bool fired_ = false;
    double lastTimestamp_ = 0;
};

}  // namespace norvale
