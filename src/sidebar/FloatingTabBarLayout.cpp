/*
 * Computes the bar's strip and pill geometry, and decides when the bar opens and closes from two
 * inputs, hovering and pinned. Either input opens the bar at once. When both are gone, a delayed
 * task closes it.
 */
#include "sidebar/FloatingTabBarLayout.hpp"

#include <algorithm>

namespace norvale {

double FloatingTabBarLayout::stripWidth(double availableWidth) {
    return std::min(std::max(availableWidth - sideMargin, 0.0), maximumStripWidth);
}

double FloatingTabBarLayout::pillWidth(double availableWidth) {
    // A 600 px bar gives a 400 px strip and pills of (400 - 20) / 2 = 190 px.
    return std::max((stripWidth(availableWidth) - 2 * pillGap) / 2, 0.0);
}

double FloatingTabBarLayout::pillOffset(double availableWidth, std::size_t index, std::size_t selected) {
    // Converted before subtracting, because unsigned indices would wrap for pills left of the
    // selected one.
    const double places = static_cast<double>(index) - static_cast<double>(selected);
    return (pillWidth(availableWidth) + pillGap) * places;
}

bool FloatingTabBarLayout::pillIsAccessible(std::size_t index, std::size_t selected) {
    return (index > selected ? index - selected : selected - index) <= 1;
}

FloatingTabBarReveal::FloatingTabBarReveal(Scheduler& scheduler) : hide_(scheduler) {}

void FloatingTabBarReveal::setHovering(bool hovering) {
    if (hovering == hovering_) return;
    hovering_ = hovering;
    update();
}

void FloatingTabBarReveal::setPinned(bool pinned) {
    if (pinned == pinned_) return;
    const bool wasOpen = open();
    pinned_ = pinned;
    update();
    // Pinning a closed bar notifies only here: setRevealed() already sees pinned_ set, so open()
    // does not change there. Unpinning leaves revealed_ true until the delay ends, and
    // setRevealed() notifies then.
    if (open() != wasOpen && changed) changed();
}

void FloatingTabBarReveal::update() {
    if (hovering_ || pinned_) {
        hide_.cancel();
        setRevealed(true);
        return;
    }
    hide_.replace(hideDelay, [this] { setRevealed(false); });
}

void FloatingTabBarReveal::setRevealed(bool revealed) {
    if (revealed == revealed_) return;
    const bool wasOpen = open();
    revealed_ = revealed;
    if (open() != wasOpen && changed) changed();
}

}  // namespace norvale
