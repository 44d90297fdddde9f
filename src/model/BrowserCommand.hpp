#pragma once

// The things a person can ask a browser window to do. Keys, the main menu, the
// chrome, the sidebar, the panels and the command palette all hand the window
// one of these; the window runs it on its model or its front tab.

#include "foundation/Json.hpp"

#include <array>
#include <string_view>
#include <utility>

namespace norvale {

struct BrowserCommand {
    // `selectTab` carries a tab position; every other kind stands alone. The
    // raw values below are the stable names of the commands (for actions and
    // tables that refer to them by text).
    enum class Kind {
        selectTab,
        sidebar,
        address,
        newWindow,
        newTab,
        closeTab,
        reload,
        previousTab,
        nextTab,
        back,
        forward,
        openFile,
        tabMap,
        toggleTopbar,
        reopenClosedTab,
        zoomIn,
        zoomOut,
        zoomReset,
        printPage,
        find,
        findNext,
        findPrevious,
        downloads,
        history,
        siteData,
        palette,
        bookmarks,
        bookmarkPage,
        settings,
        fullScreen,
    };

    Kind kind;
    // Zero-based; 0 to 8 from the keyboard, where 8 means the last tab. Zero
    // and ignored for every other kind.
    int tabPosition = 0;

    // A command without a value; `BrowserCommand::Kind::reload` reads as the
    // command itself where a BrowserCommand is expected.
    constexpr BrowserCommand(Kind plain) : kind(plain) {}
    static constexpr BrowserCommand selectTab(int position) {
        BrowserCommand command(Kind::selectTab);
        command.tabPosition = position;
        return command;
    }

    // Two tab selections are equal when their positions are; any other two
    // commands when they are the same kind.
    friend constexpr bool operator==(const BrowserCommand& a, const BrowserCommand& b) {
        if (a.kind != b.kind) return false;
        return a.kind != Kind::selectTab || a.tabPosition == b.tabPosition;
    }
};

template <>
struct EnumNames<BrowserCommand::Kind> {
    using K = BrowserCommand::Kind;
    static constexpr std::array<std::pair<K, std::string_view>, 30> values{{
        {K::selectTab, "selectTab"},
        {K::sidebar, "sidebar"},
        {K::address, "address"},
        {K::newWindow, "newWindow"},
        {K::newTab, "newTab"},
        {K::closeTab, "closeTab"},
        {K::reload, "reload"},
        {K::previousTab, "previousTab"},
        {K::nextTab, "nextTab"},
        {K::back, "back"},
        {K::forward, "forward"},
        {K::openFile, "openFile"},
        {K::tabMap, "tabMap"},
        {K::toggleTopbar, "toggleTopbar"},
        {K::reopenClosedTab, "reopenClosedTab"},
        {K::zoomIn, "zoomIn"},
        {K::zoomOut, "zoomOut"},
        {K::zoomReset, "zoomReset"},
        {K::printPage, "printPage"},
        {K::find, "find"},
        {K::findNext, "findNext"},
        {K::findPrevious, "findPrevious"},
        {K::downloads, "downloads"},
        {K::history, "history"},
        {K::siteData, "siteData"},
        {K::palette, "palette"},
        {K::bookmarks, "bookmarks"},
        {K::bookmarkPage, "bookmarkPage"},
        {K::settings, "settings"},
        {K::fullScreen, "fullScreen"},
    }};
};

}  // namespace norvale
