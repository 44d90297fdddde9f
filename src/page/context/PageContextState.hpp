#pragma once

// The tab's and window's state that one right-click menu is built from, and
// what the person chose in it. The window model fills the state each time a
// menu opens; nothing here is kept between menus.

#include "foundation/PageContextItem.hpp"
#include "foundation/Uuid.hpp"

#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace norvale {

// A recently closed tab as the reopen menus list it.
struct ClosedTabSummary {
    Uuid id;
    std::string title;
    friend bool operator==(const ClosedTabSummary&, const ClosedTabSummary&) = default;
};

// A default-made state is the one for a tab whose window is gone: nothing
// hidden, every switch off, no host, no closed tabs, no image folder.
struct PageContextState {
    // Raw values of the items the person hid in the settings.
    std::set<std::string> hiddenItems;
    bool developerToolsEnabled = false;
    bool canGoBack = false;
    bool canGoForward = false;
    // The host of the tab's page.
    std::optional<std::string> host;
    // Content blocking currently applies to `host`.
    bool blockedOnHost = false;
    bool mobileView = false;
    // The window has a bookmark store to add links to.
    bool hasBookmarks = false;
    // Newest first.
    std::vector<ClosedTabSummary> closedTabs;
    // Display name of the folder chosen for saving images.
    std::optional<std::string> imageFolderName;
    // For the receivers of the chosen command; the menu looks the same.
    bool isPrivateWindow = false;

    friend bool operator==(const PageContextState&, const PageContextState&) = default;
};

// What a chosen menu entry asks the window model to do: run one of the page
// commands, or reopen one closed tab from the reopen submenu.
class PageContextAction {
public:
    static PageContextAction item(PageContextItem item) { return PageContextAction(item); }
    static PageContextAction reopenClosedTab(const Uuid& id) { return PageContextAction(id); }

    // The command of an `item` action; none for a closed tab.
    std::optional<PageContextItem> command() const {
        if (const auto* item = std::get_if<PageContextItem>(&value_)) return *item;
        return std::nullopt;
    }
    // The closed tab of a `reopenClosedTab` action; none for a command.
    std::optional<Uuid> closedTabID() const {
        if (const auto* id = std::get_if<Uuid>(&value_)) return *id;
        return std::nullopt;
    }

    friend bool operator==(const PageContextAction&, const PageContextAction&) = default;

private:
    explicit PageContextAction(std::variant<PageContextItem, Uuid> value) : value_(value) {}
    std::variant<PageContextItem, Uuid> value_;
};

}  // namespace norvale
