// The window model's tab map operations: showing and hiding the map, opening
// a card, moving a card, and ending the morph between a card and its page.

#include "model/store/BrowserStore.hpp"

#include <cmath>

namespace norvale {

namespace {

TabMapMorphRequest morphRequest(const Uuid& tabID, bool opening) {
    return TabMapMorphRequest{Uuid::random(), tabID, opening};
}

}  // namespace

void BrowserStore::toggleTabMap() {
    // A closing morph turns back: the map stays and opens into the selected card.
    if (tabMapMorph.get() && !tabMapMorph.get()->opening) {
        const auto selected = selectedID.get();
        tabMapMorph.set(selected ? std::optional(morphRequest(*selected, true)) : std::nullopt);
        return;
    }
    if (tabMapVisible()) {
        if (const auto selected = selectedID.get()) {
            activateTabMapNode(*selected);
        } else {
            setTabMapVisible(false);
            webFocusRequest.set(Uuid::random());
        }
        return;
    }
    // The canvas lays out its cards afresh; the thumbnails stay for reuse.
    tabMapGeometry().frames.clear();
    setTabMapVisible(true);
    refreshTabMap();
    dismissOverlay();
    const auto selected = selectedTab();
    if (selected && selected->url.get()) tabMapMorph.set(morphRequest(selected->id(), true));
}

void BrowserStore::activateTabMapNode(const Uuid& nodeID) {
    if (tabWithID(nodeID)) {
        // Selecting hides the map; it stays on screen until the closing
        // morph into the page ends, with the morph's layers as they were.
        const bool ready = tabMapMorphReady.get();
        selectTab(nodeID);
        setTabMapVisible(true);
        tabMapMorphReady.set(ready);
        tabMapMorph.set(morphRequest(nodeID, false));
        return;
    }
    // A closed card offers its address in the new-tab address overlay;
    // nothing opens until the person submits it, and the map stays.
    const auto address = closedCardAddress(tabMapNodes(), nodeID);
    if (!address) return;
    showAddress(AddressIntent::newTab);
    addressText.set(address->text());
    focusRequest.set(Uuid::random());
}

void BrowserStore::moveTabMapNode(const Uuid& nodeID, double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) return;
    refreshTabMap();
    const auto* workspace = activeWorkspace(workspaces.get(), activeWorkspaceID.get());
    if (!workspace || !workspace->tabMap) return;
    const auto index = workspace->tabMap->indexOf(nodeID);
    if (!index) return;
    // Two changes, x first, so observers see each coordinate land.
    const auto setCoordinate = [&](double TabMapNode::*coordinate, double value) {
        workspaces.edit([&](std::vector<BrowserWorkspace>& list) {
            BrowserWorkspace* active = activeWorkspace(list, activeWorkspaceID.get());
            active->tabMap->nodes[*index].*coordinate = TabMapNode::clampedCoordinate(value);
        });
    };
    setCoordinate(&TabMapNode::x, x);
    setCoordinate(&TabMapNode::y, y);
    scheduleSave();
}

void BrowserStore::finishTabMapMorph(const TabMapMorphRequest& request) {
    // A morph that was replaced or cleared meanwhile ends without effect.
    if (!tabMapMorph.get() || tabMapMorph.get()->id != request.id) return;
    if (!tabMapVisible()) return;
    tabMapMorph.set(std::nullopt);
    tabMapMorphReady.set(false);
    if (!request.opening) {
        setTabMapVisible(false);
        webFocusRequest.set(Uuid::random());
    }
}

}  // namespace norvale
