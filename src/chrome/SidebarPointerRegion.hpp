#pragma once

// An invisible region that tells whether the pointer is over it, for the
// sidebar's hover zone at the window's edge. It takes no clicks and is found
// by no pointer event itself: it watches every pointer event of every window
// of the program (moves, primary-button presses and releases, drags, the
// pointer entering and leaving a window) and reports each one, changed or
// not. An event of its own window counts as inside when the pointer lies
// within the region's bounds; an event of any other window counts as
// outside, even where that window lies over the region on screen.
//
// Main thread only.

#include <gtkmm/widget.h>

#include <functional>
#include <optional>
#include <utility>

namespace norvale {

class SidebarPointerRegion : public Gtk::Widget {
public:
    using Changed = std::function<void(bool inside)>;

    explicit SidebarPointerRegion(Changed changed = {});
    ~SidebarPointerRegion() override;

    void setChanged(Changed changed) { changed_ = std::move(changed); }

    // The rule for one event at `x`, `y` in the region's own coordinates.
    enum class EventWindow { same, other };
    static bool pointerInside(EventWindow window, double x, double y, double width, double height);

    // Reports one event that happened in `window` at `x`, `y` of its own
    // coordinates to every region; `x` and `y` are none when the pointer
    // left that window. The window's watcher calls it.
    static void reportPointer(GtkWidget* window, std::optional<std::pair<double, double>> point);

private:
    void report(GtkWidget* window, const std::optional<std::pair<double, double>>& point);
    // Makes sure the window this region is in has its watcher.
    void watchRoot();

    Changed changed_;
};

}  // namespace norvale
