#pragma once

// The one thing a window shows over its page (a panel, the address overlay,
// the find bar, or the sidebar), and where a submitted address opens.

#include <array>
#include <string_view>
#include <utility>

namespace norvale {

// Whether a submitted address replaces the selected tab's page or opens a
// new tab.
enum class AddressIntent { currentTab, newTab };

struct BrowserOverlay {
    enum class Kind {
        address,  // the address overlay, with its intent
        sidebar,  // no panel: the sidebar, docked when pinned, else revealed over the page
        find,
        downloads,
        history,
        siteData,
        palette,
        bookmarks,
        settings,
        console,
    };

    Kind kind;
    // Read only for `address`; every other kind leaves it at currentTab.
    AddressIntent intent = AddressIntent::currentTab;

    // A kind without an intent: `BrowserOverlay::Kind::find` reads as the
    // overlay itself where a BrowserOverlay is expected.
    constexpr BrowserOverlay(Kind plain) : kind(plain) {}
    static constexpr BrowserOverlay address(AddressIntent intent) {
        BrowserOverlay overlay(Kind::address);
        overlay.intent = intent;
        return overlay;
    }

    // Two address overlays are equal when their intents are; any other two
    // when they are the same kind.
    friend constexpr bool operator==(const BrowserOverlay& a, const BrowserOverlay& b) {
        if (a.kind != b.kind) return false;
        return a.kind != Kind::address || a.intent == b.intent;
    }
};

}  // namespace norvale
