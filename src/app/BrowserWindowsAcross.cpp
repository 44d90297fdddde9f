// Work across windows: moving a tab into a new window, and the open pages
// and remote tab records of sync.

#include "app/BrowserWindows.hpp"

#include <algorithm>

namespace norvale {

void BrowserWindows::moveTabToWindow(const Uuid& tabID, const std::shared_ptr<BrowserStore>& source) {
    const auto& tabs = source->tabs.get();
    const auto found = std::find_if(tabs.begin(), tabs.end(), [&](const auto& tab) { return tab->id() == tabID; });
    if (found == tabs.end()) return;
    const SavedTab saved = (*found)->savedTab();
    auto controller = newWindow(std::nullopt, WindowPrivacy::ordinary);
    if (!controller) return;
    auto& store = *controller->store();
    if (!store.adoptTab(saved)) return;
    // The overlay a new window opens with is not wanted for a moved tab.
    if (store.overlay() && store.overlay()->kind == BrowserOverlay::Kind::address) store.dismissOverlay();
    source->removeTab(tabID);
    controller->bringForward();
}

std::vector<SyncedPage> BrowserWindows::openPages() const {
    std::vector<SyncedPage> pages;
    for (const auto& e : entries_) {
        if (e.isPrivate()) continue;
        auto own = e.controller->store()->syncPages();
        pages.insert(pages.end(), own.begin(), own.end());
    }
    return pages;
}

void BrowserWindows::applySyncedTabs(const std::vector<SyncedTabRecord>& records) {
    std::vector<SyncedTabRecord> sorted = records;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.page.id.text() < b.page.id.text(); });
    for (const auto& record : sorted) {
        std::shared_ptr<BrowserStore> target;
        for (const auto& e : entries_) {
            if (e.isPrivate()) continue;
            const auto pages = e.controller->store()->syncPages();
            if (std::any_of(pages.begin(), pages.end(), [&](const auto& p) { return p.id == record.page.id; })) {
                target = e.controller->store();
                break;
            }
        }
        if (!target && record.deleted) continue;
        if (!target)
            for (const auto& e : entries_)
                if (!e.isPrivate() && e.controller->store()->tabs.get().size() < BrowserStore::maximumPages) {
                    target = e.controller->store();
                    break;
                }
        if (!target) {
            // A window made for records of another computer is shown behind
            // the window in use: a background sync must not take the focus,
            // and notices and handed-over addresses keep going where the
            // person is.
            const auto previousActive = activeID_;
            auto controller = newWindow(std::nullopt, WindowPrivacy::ordinary);
            if (!controller) continue;
            if (previousActive && entry(*previousActive)) {
                activeID_ = previousActive;
                // The window list names the window in use as the active one.
                saveIndex();
            }
            controller->showInBackground();
            target = controller->store();
        }
        target->applySyncedTabs(record);
    }
    for (const auto& e : entries_)
        if (!e.isPrivate()) e.controller->store()->saveNow();
}

}  // namespace norvale
