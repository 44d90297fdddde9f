#pragma once

// What a click on a link asks for, from the keys held and the mouse button.
// Ctrl stands where other systems have Command. Alt, Super, Meta or Hyper
// held leaves the click to the page, so that page shortcuts and the
// desktop's own gestures keep working.

namespace norvale {

struct LinkClickKeys {
    bool shift = false;
    bool control = false;
    // Alt, Super, Meta or Hyper.
    bool other = false;
};

enum class LinkClickButton { none, primary, middle, secondary, other };

enum class LinkClickKind {
    // The page handles the click as it likes.
    plain,
    // Shift+Ctrl with the primary button (or no button): a link preview.
    preview,
    // Ctrl with any button, or the middle button: a new tab.
    newTab,
};

enum class TabPlacement { background, front };

struct LinkClick {
    LinkClickKind kind = LinkClickKind::plain;
    // For a new tab: in the background unless Shift is held.
    TabPlacement placement = TabPlacement::front;
    friend bool operator==(const LinkClick&, const LinkClick&) = default;
};

LinkClick classifyLinkClick(LinkClickKeys keys, LinkClickButton button);

// The same from GDK's modifier mask and button number (0 none, 1 primary,
// 2 middle, 3 secondary), as a navigation action of the web view gives them.
LinkClick classifyLinkClick(unsigned gdkModifiers, unsigned gdkButton);

}  // namespace norvale
