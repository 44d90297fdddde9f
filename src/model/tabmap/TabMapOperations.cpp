/*
 * Works out the active workspace's tab map from plain values: the workspace list, the active id
 * and records of the open tabs. The window model passes these in and stores the map that comes
 * back; an empty result means there is nothing to store. Reading, refreshing and the snapshot
 * reconcile a copy of the stored map with the open tabs, while placing a new card does not, so its
 * caller refreshes first. The lists passed in stay unchanged, though one lookup hands out a
 * pointer through which the caller can edit an entry.
 */
#include "model/tabmap/TabMapOperations.hpp"

#include "foundation/AddressRules.hpp"

#include <algorithm>

namespace norvale {

// Pin and group keep their defaults, so the record serves the map and is no full save of the tab.
SavedTab mapSavedTab(const Uuid& id, std::string title, std::optional<std::string> url,
                     std::optional<std::string> customTitle) {
    SavedTab tab;
    tab.id = id;
    tab.title = std::move(title);
    tab.url = std::move(url);
    tab.customTitle = std::move(customTitle);
    return tab;
}

// Null without an active id or a matching entry. The pointer leads into the list, so adding or
// erasing workspaces can leave it dangling.
const BrowserWorkspace* activeWorkspace(const std::vector<BrowserWorkspace>& workspaces,
                                        const std::optional<Uuid>& activeWorkspaceID) {
    if (!activeWorkspaceID) return nullptr;
    const auto it = std::find_if(workspaces.begin(), workspaces.end(),
                                 [&](const BrowserWorkspace& workspace) { return workspace.id == *activeWorkspaceID; });
    return it == workspaces.end() ? nullptr : &*it;
}

BrowserWorkspace* activeWorkspace(std::vector<BrowserWorkspace>& workspaces,
                                  const std::optional<Uuid>& activeWorkspaceID) {
    const auto& constant = workspaces;
    // Casting const away is allowed because the caller's list is itself not const.
    return const_cast<BrowserWorkspace*>(activeWorkspace(constant, activeWorkspaceID));
}

namespace {

// A missing workspace or map counts as an empty map, which the open tabs then fill.
TabMapState reconciledMap(const BrowserWorkspace* workspace, const std::vector<SavedTab>& openTabs) {
    TabMapState map = workspace && workspace->tabMap ? *workspace->tabMap : TabMapState{};
    map.reconcile(openTabs);
    return map;
}

}  // namespace

std::vector<TabMapNode> tabMapNodes(const std::vector<BrowserWorkspace>& workspaces,
                                    const std::optional<Uuid>& activeWorkspaceID,
                                    const std::vector<SavedTab>& openTabs) {
    return reconciledMap(activeWorkspace(workspaces, activeWorkspaceID), openTabs).nodes;
}

std::optional<TabMapState> refreshedTabMap(const std::vector<BrowserWorkspace>& workspaces,
                                           const std::optional<Uuid>& activeWorkspaceID,
                                           const std::vector<SavedTab>& openTabs) {
    const BrowserWorkspace* workspace = activeWorkspace(workspaces, activeWorkspaceID);
    if (!workspace) return std::nullopt;
    TabMapState map = reconciledMap(workspace, openTabs);
    // A workspace without a map gets one even if it comes out empty, so after a refresh the active
    // workspace has a map to edit.
    if (workspace->tabMap && *workspace->tabMap == map) return std::nullopt;
    return map;
}

std::optional<TabMapState> recordedTabMap(const std::vector<BrowserWorkspace>& workspaces,
                                          const std::optional<Uuid>& activeWorkspaceID, const SavedTab& tab,
                                          const std::optional<Uuid>& parentID) {
    const BrowserWorkspace* workspace = activeWorkspace(workspaces, activeWorkspaceID);
    if (!workspace) return std::nullopt;
    TabMapState map = workspace->tabMap ? *workspace->tabMap : TabMapState{};
    map.place(tab, parentID);
    return map;
}

// Empty for an unknown card, a card without an address, text that does not parse, and an address
// that openTab would refuse for its kind.
std::optional<WebAddress> closedCardAddress(const std::vector<TabMapNode>& nodes, const Uuid& nodeID) {
    const auto it = std::find_if(nodes.begin(), nodes.end(), [&](const TabMapNode& node) { return node.id == nodeID; });
    if (it == nodes.end() || !it->url) return std::nullopt;
    auto address = WebAddress::parse(*it->url);
    if (!address || !(isWebURL(*address) || isLocalFileURL(*address))) return std::nullopt;
    return address;
}

std::vector<BrowserWorkspace> snapshotWorkspaces(const std::vector<BrowserWorkspace>& workspaces,
                                                 const std::optional<Uuid>& activeWorkspaceID,
                                                 const std::vector<SidebarGroup>& groups,
                                                 const std::vector<SavedTab>& openTabs) {
    std::vector<BrowserWorkspace> copy = workspaces;
    BrowserWorkspace* active = activeWorkspace(copy, activeWorkspaceID);
    // Parked workspaces reconcile with their own parked tabs, and those without a map stay
    // without. If no workspace is active, the whole list is treated as parked.
    for (auto& workspace : copy)
        if (workspace.id != activeWorkspaceID && workspace.tabMap) workspace.tabMap->reconcile(workspace.tabs);
    if (active) {
        active->tabMap = TabMapState{tabMapNodes(workspaces, activeWorkspaceID, openTabs)};
        // The live tabs and selection are in the window model; what this entry still holds dates
        // from when it was last parked, so it is emptied rather than passed on as current.
        active->tabs.clear();
        active->selectedID.reset();
        active->groups = groups;
    }
    return copy;
}

}  // namespace norvale
