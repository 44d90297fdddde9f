// What the root view's notices, banner and failure card ask of the window
// model and the tab.

#include "chrome/BrowserRootView.hpp"
#include "model/store/BrowserStore.hpp"
#include "page/tab/BrowserTab.hpp"

namespace norvale {

SiteOptionsActions BrowserRootView::siteOptionsFor(const std::shared_ptr<BrowserTab>&) {
    // The blocker, site data and other-browser steps arrive with the tab's
    // own commands; until then their items show disabled.
    SiteOptionsActions actions;
    std::weak_ptr<BrowserStore> weak = store_;
    actions.openPasswordsAndKeys = [weak] {
        if (auto store = weak.lock()) store->openPasswordsApp();
    };
    return actions;
}

void BrowserRootView::editAddress() { store_->showAddress(AddressIntent::currentTab); }

void BrowserRootView::reopenClosedTab(const Uuid& id) { store_->reopenClosedTabWithID(id); }

void BrowserRootView::stopLoading(BrowserTab& tab) { tab.stopLoading(); }

}  // namespace norvale
