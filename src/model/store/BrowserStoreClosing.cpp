// The window model's closing and reopening of tabs: the closed-tab list of
// the window, the undo notice of the tab closed last, the selection after a
// close, and reopening a closed tab.

#include "model/store/BrowserStore.hpp"

#include "foundation/Language.hpp"
#include "foundation/Messages.hpp"

#include <algorithm>

namespace norvale {

void BrowserStore::closeTab(const Uuid& tabID) {
    // A copy: the caller's id may live in a list this changes.
    const Uuid id = tabID;
    refreshTabMap();
    const auto& list = tabs.get();
    const auto found = std::find_if(list.begin(), list.end(), [&](const auto& tab) { return tab->id() == id; });
    if (found == list.end()) return;
    const std::size_t index = static_cast<std::size_t>(found - list.begin());
    const auto tab = *found;
    const bool wasSelected = selectedID.get() == id;
    const bool mapShown = tabMapVisible();

    // The previews stand over the selected page and go with it.
    if (wasSelected) closeAllPreviews();
    // Read before the tab goes: an awake tab's history comes from its web view.
    closedTabs_.push_back(tab->savedTab());
    if (closedTabs_.size() > maximumClosedTabs) closedTabs_.erase(closedTabs_.begin());
    tab->dispose();
    TabList remaining = tabs.get();
    remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(index));
    tabs.set(std::move(remaining));
    refreshTabMap();
    std::erase(selectionHistory_, id);

    if (tabs.get().empty()) {
        selectedID.set(std::nullopt);
        if (overlay() != BrowserOverlay(BrowserOverlay::Kind::sidebar)) dismissOverlay();
    } else if (wasSelected) {
        // Only the tab selected last is tried; a tab that left the window
        // meanwhile gives way to the neighbour rule, not to older entries.
        if (!selectionHistory_.empty() && tabWithID(selectionHistory_.back())) {
            selectTab(selectionHistory_.back());
        } else {
            const auto& rest = tabs.get();
            selectTab(rest[std::min(index, rest.size() - 1)]->id());
        }
    }
    // Selecting hides the map; a tab closed from the map keeps it shown.
    setTabMapVisible(mapShown);

    recentlyClosedID.set(id);
    undoTask_.replace(recentlyClosedSeconds, [weak = weak_from_this()] {
        if (auto store = weak.lock()) store->recentlyClosedID.set(std::nullopt);
    });
    scheduleSave();
}

void BrowserStore::closeOtherTabs(const Uuid& id, OtherTabs which) {
    const auto& list = tabs.get();
    const auto found = std::find_if(list.begin(), list.end(), [&](const auto& tab) { return tab->id() == id; });
    if (found == list.end()) return;
    const std::size_t kept = static_cast<std::size_t>(found - list.begin());
    std::vector<Uuid> doomed;
    for (std::size_t index = 0; index < list.size(); ++index) {
        if (index == kept || list[index]->pinned.get()) continue;
        if (which == OtherTabs::toTheRight && index < kept) continue;
        doomed.push_back(list[index]->id());
    }
    for (const Uuid& tab : doomed) closeTab(tab);
}

void BrowserStore::restoreClosedTab(SavedTab saved) {
    if (tabs.get().size() >= maximumPages) {
        notice.set(tabLimitMessage(maximumPages));
        return;
    }
    const auto tab = makeWiredTab(saved);
    // An unpinned tab comes back as the first unpinned tab, a pinned one as
    // the last pinned tab.
    insertAtPinnedBorder(tab);
    selectedID.set(tab->id());
    tab->ensureWebView();
    recordSelection(tab->id());
    if (overlay() != BrowserOverlay(BrowserOverlay::Kind::sidebar)) dismissOverlay();
    scheduleSave();
}

void BrowserStore::reopenClosedTabWithID(const Uuid& closedID) {
    // A copy: the caller's id may live in the entry that goes.
    const Uuid id = closedID;
    if (tabs.get().size() >= maximumPages) {
        notice.set(
            localizedText("The tab limit is full; close a tab first.", "Sekme sınırı dolu; önce bir sekmeyi kapatın."));
        return;
    }
    const auto found =
        std::find_if(closedTabs_.begin(), closedTabs_.end(), [&](const SavedTab& tab) { return tab.id == id; });
    if (found == closedTabs_.end()) {
        notice.set(localizedText("That tab is no longer in the list.", "Bu sekme artık listede yok."));
        return;
    }
    // The undo notice goes with its tab; its timer is left to run out.
    if (recentlyClosedID.get() == id) recentlyClosedID.set(std::nullopt);
    SavedTab saved = std::move(*found);
    closedTabs_.erase(found);
    restoreClosedTab(std::move(saved));
}

std::vector<ClosedTabSummary> BrowserStore::closedTabSummaries() const {
    std::vector<ClosedTabSummary> summaries;
    summaries.reserve(closedTabs_.size());
    for (auto entry = closedTabs_.rbegin(); entry != closedTabs_.rend(); ++entry) {
        std::string title;
        if (!entry->title.empty())
            title = entry->title;
        else if (entry->url)
            title = *entry->url;
        else
            title = localizedText("Untitled tab", "Başlıksız sekme");
        summaries.push_back({entry->id, std::move(title)});
    }
    return summaries;
}

}  // namespace norvale
