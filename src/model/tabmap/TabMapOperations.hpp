#pragma once

// The window model's tab-map operations, written over its workspace list and
// the reduced records of its open tabs (mapSavedTab), so that the window model
// only gathers its tabs and stores what these return. Each returns the map to
// store rather than storing it, so the caller changes its workspaces once, and
// only when there is something to store.

#include "foundation/Uuid.hpp"
#include "foundation/WebAddress.hpp"
#include "model/SavedTab.hpp"
#include "model/session/BrowserSession.hpp"
#include "model/tabmap/TabMapState.hpp"

#include <optional>
#include <string>
#include <vector>

namespace norvale {

// The pending morph between a card and its page.
struct TabMapMorphRequest {
    Uuid id;       // fresh for every request; tells one morph from the next
    Uuid tabID;    // the tab whose page and card morph
    bool opening;  // true: the page shrinks into its card as the map opens

    friend bool operator==(const TabMapMorphRequest&, const TabMapMorphRequest&) = default;
};

// What the map keeps of an open tab: id, title, address and custom title; the
// other fields absent.
SavedTab mapSavedTab(const Uuid& id, std::string title, std::optional<std::string> url,
                     std::optional<std::string> customTitle);

// The first workspace whose id is the active one; none when no entry has it.
const BrowserWorkspace* activeWorkspace(const std::vector<BrowserWorkspace>& workspaces,
                                        const std::optional<Uuid>& activeWorkspaceID);
BrowserWorkspace* activeWorkspace(std::vector<BrowserWorkspace>& workspaces,
                                  const std::optional<Uuid>& activeWorkspaceID);

// The cards the map shows: the active workspace's stored nodes reconciled
// with the open tabs (in sidebar order). Stores nothing.
std::vector<TabMapNode> tabMapNodes(const std::vector<BrowserWorkspace>& workspaces,
                                    const std::optional<Uuid>& activeWorkspaceID,
                                    const std::vector<SavedTab>& openTabs);

// The map a refresh stores as the active workspace's tabMap: none when there
// is no active workspace or its stored map already holds exactly these nodes.
// A workspace without a map gets one, even an empty one.
std::optional<TabMapState> refreshedTabMap(const std::vector<BrowserWorkspace>& workspaces,
                                           const std::optional<Uuid>& activeWorkspaceID,
                                           const std::vector<SavedTab>& openTabs);

// The map to store after giving a new tab its card, under the parent's card
// when the parent has one. Stored even when the tab already had a card; none
// only without an active workspace. Call it right after a refresh and before
// the tab joins the window's tabs: a refresh that sees the tab first gives it
// a root card, which recording does not move.
std::optional<TabMapState> recordedTabMap(const std::vector<BrowserWorkspace>& workspaces,
                                          const std::optional<Uuid>& activeWorkspaceID, const SavedTab& tab,
                                          const std::optional<Uuid>& parentID);

// The address a closed card opens in a new tab: the first node with the id,
// when its address parses as a web address or a plain local file.
std::optional<WebAddress> closedCardAddress(const std::vector<TabMapNode>& nodes, const Uuid& nodeID);

// The workspaces as the session snapshot writes them: each inactive
// workspace's map reconciled with its parked tabs; the active entry with no
// tabs and no selection, the window's groups, and a map of the current cards
// (present even when empty). The window's own list is not changed.
std::vector<BrowserWorkspace> snapshotWorkspaces(const std::vector<BrowserWorkspace>& workspaces,
                                                 const std::optional<Uuid>& activeWorkspaceID,
                                                 const std::vector<SidebarGroup>& groups,
                                                 const std::vector<SavedTab>& openTabs);

}  // namespace norvale
