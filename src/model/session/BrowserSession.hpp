#pragma once

// What the session file of a window holds: its open tabs, the selection, its
// workspaces with their sidebar groups and tab maps, and the sidebar's width
// and pinning. Plain values; the JSON form of each is an object keyed by its
// field names in declaration order, absent optionals left out, null read as
// absent and unknown keys ignored.

#include "foundation/JsonFwd.hpp"
#include "foundation/Uuid.hpp"
#include "model/SavedTab.hpp"
#include "model/tabmap/TabMapState.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace norvale {

struct SidebarGroup {
    Uuid id;  // referred to by SavedTab::groupID
    std::string name;
    bool collapsed = false;  // the group's tabs are hidden in the sidebar

    static SidebarGroup fromJSON(const json::Json& object);
    json::Json toJSON() const;
    friend bool operator==(const SidebarGroup&, const SidebarGroup&) = default;
};

struct BrowserWorkspace {
    static constexpr std::size_t maximumGroups = 64;
    // Workspace and group names, in user-perceived characters.
    static constexpr std::size_t maximumNameCharacters = 100;

    Uuid id;
    std::string name;
    // The parked tabs of an inactive workspace; empty in the file for the
    // active one, whose tabs are the session's own.
    std::vector<SavedTab> tabs;
    std::optional<Uuid> selectedID;  // the tab to select when the workspace becomes active
    std::vector<SidebarGroup> groups;
    std::optional<TabMapState> tabMap;  // absent until the workspace first gets a map

    static BrowserWorkspace fromJSON(const json::Json& object);
    json::Json toJSON() const;
    friend bool operator==(const BrowserWorkspace&, const BrowserWorkspace&) = default;
};

struct BrowserSession {
    static constexpr int currentVersion = 1;
    static constexpr std::size_t maximumTabs = 64;  // in each list of tabs
    static constexpr std::size_t maximumWorkspaces = 32;
    static constexpr double minimumSidebarWidth = 240;
    static constexpr double maximumSidebarWidth = 520;
    // The size of the session file, inclusive.
    static constexpr std::int64_t maximumBytes = 8 * 1024 * 1024;

    int version = currentVersion;
    std::vector<SavedTab> tabs;  // the active workspace's open tabs, in sidebar order
    std::optional<Uuid> selectedID;
    std::optional<std::vector<BrowserWorkspace>> workspaces;  // all of them, the active one included
    std::optional<Uuid> activeWorkspaceID;                    // the workspace whose tabs are `tabs`
    std::optional<double> sidebarWidth;
    std::optional<bool> sidebarPinned;  // docked beside the page

    // The session as it may be read or written: a copy whose selectedID names
    // one of its tabs (else the first tab, else none). Throws
    // SessionError::invalid at the first limit or rule broken.
    BrowserSession validate() const&;
    BrowserSession validate() &&;

    // The copy of a window's session that goes into its file. Problems that
    // would keep the whole window from being saved are mended here, not in the
    // window's own state:
    // - an address a tab cannot be restored from is left out of the tab and
    //   of its tab-map card, and a card's address over the card limit is left
    //   out;
    // - a tab map that is still invalid is left out (maps are derived data);
    // - while the file would pass maximumBytes, the interaction states of
    //   parked tabs are left out, largest first.
    // Every other problem is left for validate() to report.
    BrowserSession writableCopy() const&;
    BrowserSession writableCopy() &&;

    // Leaves out every tab map that fails its check, for reading: a broken
    // map must not cost the window its tabs.
    void leaveOutInvalidTabMaps();

    static BrowserSession fromJSON(const json::Json& object);
    json::Json toJSON() const;
    friend bool operator==(const BrowserSession&, const BrowserSession&) = default;
};

}  // namespace norvale
