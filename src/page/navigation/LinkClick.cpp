/*
 * Sorts link clicks into plain, preview or new tab. The GDK overload translates masks and button
 * numbers, then defers to the other overload, which holds the rules.
 */
#include "page/navigation/LinkClick.hpp"

#include <gdk/gdk.h>

namespace norvale {

LinkClick classifyLinkClick(LinkClickKeys keys, LinkClickButton button) {
    if (keys.other) return {};
    const bool primaryOrNone = button == LinkClickButton::none || button == LinkClickButton::primary;
    // Must precede the new-tab test, which Ctrl alone satisfies. Shift+Ctrl with the middle button
    // falls through and opens a tab in front.
    if (keys.shift && keys.control && primaryOrNone) return {LinkClickKind::preview, TabPlacement::front};
    if (keys.control || button == LinkClickButton::middle)
        return {LinkClickKind::newTab, keys.shift ? TabPlacement::front : TabPlacement::background};
    return {};
}

LinkClick classifyLinkClick(unsigned gdkModifiers, unsigned gdkButton) {
    LinkClickKeys keys;
    keys.shift = (gdkModifiers & GDK_SHIFT_MASK) != 0;
    keys.control = (gdkModifiers & GDK_CONTROL_MASK) != 0;
    keys.other = (gdkModifiers & (GDK_ALT_MASK | GDK_SUPER_MASK | GDK_META_MASK | GDK_HYPER_MASK)) != 0;
    // Buttons without a case, such as 8, stay `other`; with Ctrl held they still ask for a new
    // tab.
    LinkClickButton button = LinkClickButton::other;
    switch (gdkButton) {
        case 0: button = LinkClickButton::none; break;
        case GDK_BUTTON_PRIMARY: button = LinkClickButton::primary; break;
        case GDK_BUTTON_MIDDLE: button = LinkClickButton::middle; break;
        case GDK_BUTTON_SECONDARY: button = LinkClickButton::secondary; break;
        default: break;
    }
    return classifyLinkClick(keys, button);
}

}  // namespace norvale
