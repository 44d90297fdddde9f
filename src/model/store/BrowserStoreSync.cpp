// The window model's tabs that enter or leave from outside its own tab
// operations: the open pages it gives sync, the tab records other computers
// publish, tabs moving in from another window or duplicated, and tabs taken
// out without being listed as closed.

#include "model/store/BrowserStore.hpp"

#include "foundation/AddressRules.hpp"
#include "foundation/Language.hpp"
#include "foundation/UnicodeText.hpp"

#include <algorithm>

namespace norvale {

namespace {

// The address of a page as sync carries it: a web address, else none.
std::optional<WebAddress> syncedAddress(const std::string& text) {
    auto address = WebAddress::parse(text);
    if (!address || !isWebURL(*address)) return std::nullopt;
    return address;
}

}  // namespace

std::vector<SyncedPage> BrowserStore::syncPages() const {
    if (isPrivate()) return {};
    // In the snapshot the active workspace's entry holds no tabs, so no tab
    // is listed twice.
    const BrowserSession session = sessionSnapshot();
    std::vector<SyncedPage> pages;
    const auto add = [&](const SavedTab& tab) {
        if (tab.url && syncedAddress(*tab.url)) pages.push_back({tab.id, tab.title, *tab.url});
    };
    for (const SavedTab& tab : session.tabs) add(tab);
    if (session.workspaces)
        for (const BrowserWorkspace& workspace : *session.workspaces)
            for (const SavedTab& tab : workspace.tabs) add(tab);
    return pages;
}

void BrowserStore::applySyncedTabs(const SyncedTabRecord& record) {
    if (isPrivate()) return;
    const auto address = syncedAddress(record.page.address);
    if (!address) return;
    const Uuid id = record.page.id;
    // A title over the limit would keep the whole session from being saved.
    const std::string title = firstCharacters(record.page.title, SavedTab::maximumTitleCharacters);

    if (const auto tab = tabWithID(id)) {
        if (record.deleted) {
            removeTab(id);
            return;
        }
        if (tab->url.get() && tab->url.get()->text() == address->text()) return;
        tab->navigate(*address);
        scheduleSave();
        return;
    }

    // The active workspace's own parked list is stale; its tabs are live.
    const auto& list = workspaces.get();
    for (std::size_t index = 0; index < list.size(); ++index) {
        if (list[index].id == activeWorkspaceID.get()) continue;
        const auto& parked = list[index].tabs;
        const auto found =
            std::find_if(parked.begin(), parked.end(), [&](const SavedTab& tab) { return tab.id == id; });
        if (found == parked.end()) continue;
        const auto position = static_cast<std::size_t>(found - parked.begin());
        workspaces.edit([&](std::vector<BrowserWorkspace>& edited) {
            BrowserWorkspace& workspace = edited[index];
            if (record.deleted) {
                workspace.tabs.erase(workspace.tabs.begin() + static_cast<std::ptrdiff_t>(position));
                if (workspace.selectedID == id)
                    workspace.selectedID =
                        workspace.tabs.empty() ? std::nullopt : std::optional<Uuid>(workspace.tabs.front().id);
            } else {
                SavedTab& tab = workspace.tabs[position];
                tab.url = record.page.address;
                tab.title = title;
                // Its back and forward history belongs to the old page.
                tab.interactionState = std::nullopt;
            }
        });
        scheduleSave();
        return;
    }

    if (record.deleted) return;
    if (tabs.get().size() >= maximumPages) return;
    SavedTab saved;
    saved.id = id;
    saved.title = title;
    saved.url = record.page.address;
    const auto tab = makeTab(saved);
    refreshTabMap();
    recordTabInMap(*tab, std::nullopt);
    wireTab(tab);
    // At the very end, after the unpinned tabs too.
    TabList grown = tabs.get();
    grown.push_back(tab);
    tabs.set(std::move(grown));
    if (!selectedID.get()) {
        // Selecting closes any panel: one the person is reading or typing
        // into stays, and the tab is selected once it closes. Selected under
        // the address overlay, it would be the tab that overlay's address
        // loads in.
        if (overlay() && overlay()->kind != BrowserOverlay::Kind::sidebar) {
            if (!syncedSelection_ || !tabWithID(*syncedSelection_)) syncedSelection_ = id;
        } else {
            selectTab(id);
        }
    }
    scheduleSave();
}

bool BrowserStore::adoptTab(const SavedTab& saved, const std::optional<Uuid>& parentID) {
    if (tabs.get().size() >= maximumPages || tabWithID(saved.id)) {
        notice.set(localizedText("The tab could not be added; tab limit or a duplicate identifier.",
                                 "Sekme eklenemedi; sekme sınırı veya yinelenen kimlik."));
        return false;
    }
    const auto tab = makeTab(saved);
    refreshTabMap();
    recordTabInMap(*tab, parentID);
    wireTab(tab);
    // In front of every unpinned tab, whatever its own pin.
    insertAtPinnedBorder(tab);
    selectTab(tab->id());
    return true;
}

void BrowserStore::duplicateTab(const Uuid& tabID) {
    const auto tab = tabWithID(tabID);
    if (!tab) return;
    SavedTab copy = tab->savedTab();
    copy.id = Uuid::random();
    copy.pinned = std::nullopt;
    adoptTab(copy, tab->id());
}

void BrowserStore::removeTab(const Uuid& tabID) {
    refreshTabMap();
    const auto tab = tabWithID(tabID);
    if (!tab) return;
    const bool wasSelected = selectedID.get() == tab->id();
    TabList remaining = tabs.get();
    std::erase(remaining, tab);
    tabs.set(std::move(remaining));
    tab->dispose();
    refreshTabMap();
    if (wasSelected) {
        selectedID.set(std::nullopt);
        if (!tabs.get().empty()) selectTab(tabs.get().front()->id());
    }
    scheduleSave();
}

}  // namespace norvale
