#pragma once

// The geometry and the reveal rule of the floating tab bar, the strip at the
// top of the page that opens into pills for the selected tab and its
// neighbours.

#include "foundation/Scheduler.hpp"

#include <cstddef>
#include <functional>
#include <optional>

namespace norvale {

struct FloatingTabBarLayout {
    static constexpr double openHeight = 52;
    static constexpr double closedHeight = 12;
    static constexpr double maximumStripWidth = 400;
    static constexpr double sideMargin = 120;
    static constexpr double pillGap = 10;
    static constexpr double pillHeight = 32;
    static constexpr double pillInset = 14;
    static constexpr double pillCornerRadius = 16;

    // The strip and each pill for the width offered to the bar.
    static double stripWidth(double availableWidth);
    static double pillWidth(double availableWidth);
    // The pill of `index` is this far from the strip's centre when `selected`
    // is the selected index: the selected pill in the middle, each neighbour
    // starting a gap beyond it.
    static double pillOffset(double availableWidth, std::size_t index, std::size_t selected);
    // Pills more than one place from the selected one are outside the strip
    // and hidden from assistive technology.
    static bool pillIsAccessible(std::size_t index, std::size_t selected);
};

// Open while pinned or hovered, and for one second after the pointer leaves
// (or the pin is released), so a pointer passing back in keeps it open.
class FloatingTabBarReveal {
public:
    static constexpr double hideDelay = 1;

    explicit FloatingTabBarReveal(Scheduler& scheduler = Scheduler::main());

    void setHovering(bool hovering);
    void setPinned(bool pinned);
    bool revealed() const { return revealed_; }
    bool open() const { return pinned_ || revealed_; }
    // Called whenever open() changes.
    std::function<void()> changed;

private:
    void update();
    void setRevealed(bool revealed);

    bool hovering_ = false;
    bool pinned_ = false;
    bool revealed_ = false;
    DelayedTask hide_;
};

}  // namespace norvale
