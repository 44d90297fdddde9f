// What the root view's notices, banner and failure card ask of the window
// model and the tab.

#include "chrome/BrowserRootView.hpp"
#include "foundation/Preferences.hpp"
#include "model/store/BrowserStore.hpp"
#include "page/tab/BrowserTab.hpp"

namespace norvale {

// Passes button presses on to the window's store or to a tab. The site actions are closures kept
// by whoever receives them, so they hold the tab and the store weakly, and a press after either is
// gone does nothing with it; the other methods call straight through.
SiteOptionsActions BrowserRootView::siteOptionsFor(const std::shared_ptr<BrowserTab>& tab) {
    SiteOptionsActions actions;
    std::weak_ptr<BrowserTab> weakTab = tab;
    std::weak_ptr<BrowserStore> weakStore = store_;
    actions.turnOffBlockerAndReload = [weakTab, weakStore] {
        auto page = weakTab.lock();
        // A false result means the blocker stayed on, and the store's notice then gives the
        // exception limit as the reason; a closed tab ends here without a notice.
        if (!page || page->turnOffBlockerAndReload()) return;
        if (auto store = weakStore.lock()) store->notice.set(Preferences::blockerExceptionLimitText());
    };
    actions.clearSiteData = [weakTab] {
        if (auto page = weakTab.lock()) page->confirmClearSiteData();
    };
    actions.openInAnotherBrowser = [weakTab] {
        if (auto page = weakTab.lock()) page->openInAnotherBrowser();
    };
    // Needs only the store, so it still works after the tab has closed.
    actions.openPasswordsAndKeys = [weakStore] {
        if (auto store = weakStore.lock()) store->openPasswordsApp();
    };
    return actions;
}

void BrowserRootView::editAddress() { store_->showAddress(AddressIntent::currentTab); }

void BrowserRootView::reopenClosedTab(const Uuid& id) { store_->reopenClosedTabWithID(id); }

void BrowserRootView::stopLoading(BrowserTab& tab) { tab.stopLoading(); }

}  // namespace norvale
