// What the address overlay hands the window: typed text, a search, or an
// address from the history panel.

#include "foundation/Preferences.hpp"
#include "model/store/BrowserStore.hpp"
#include "page/sheets/SheetHost.hpp"

namespace norvale {

// Turns what the address overlay hands over into a page load. Typed text and searches first become
// a WebAddress or an error shown in addressError, and both then meet in openResolvedURL, which
// picks between another application, a new tab and the selected tab. The submit methods act only
// while the address overlay is up, since its intent decides where the page goes.
SearchEngine BrowserStore::searchEngine() const {
    if (!preferences_) return SearchEngine::google;
    return preferences_->stored().searchEngine.value_or(SearchEngine::google);
}

void BrowserStore::showAddress(AddressIntent intent) {
    // Asking again with the same intent keeps the text typed so far; only a change of overlay or
    // intent refills the field and clears the error.
    if (overlay() != BrowserOverlay::address(intent)) {
        const auto tab = selectedTab();
        addressText.set(intent == AddressIntent::currentTab && tab && tab->url.get() ? tab->url.get()->text()
                                                                                      : std::string());
        addressError.set(std::nullopt);
        setOverlay(BrowserOverlay::address(intent));
    }
    // A fresh random id makes every request a new value, so asking twice in a row still counts as
    // a change.
    focusRequest.set(Uuid::random());
}

void BrowserStore::submitAddress() {
    if (!overlay() || overlay()->kind != BrowserOverlay::Kind::address) return;
    const AddressResult result = resolveAddress(addressText.get(), searchEngine());
    if (!result.hasAddress()) {
        addressError.set(result.error().description());
        return;
    }
    openResolvedURL(result.address());
}

void BrowserStore::submitSearch(const std::string& text) {
    if (!overlay() || overlay()->kind != BrowserOverlay::Kind::address) return;
    addressText.set(text);
    const AddressResult result = searchURL(searchEngine(), text);
    if (!result.hasAddress()) {
        addressError.set(result.error().description());
        return;
    }
    openResolvedURL(result.address());
}

void BrowserStore::openResolvedURL(const WebAddress& address) {
    if (!overlay() || overlay()->kind != BrowserOverlay::Kind::address) return;
    // Read before dismissOverlay runs, because the intent lives in the overlay itself.
    const AddressIntent intent = overlay()->intent;
    const auto selected = selectedTab();

    // Addresses meant for another application never reach a tab. The offer attaches to the store's
    // host window, or to the selected tab's owner window if the first is gone.
    if (const auto external = externalApplicationURL(address)) {
        std::shared_ptr<SheetHost> window = hostWindow.lock();
        if (!window && selected) window = selected->ownerWindow.lock();
        dismissOverlay();
        externalLinks_.offerToOpen(external->text(), window, std::nullopt);
        return;
    }
    if (intent == AddressIntent::newTab) {
        // When no tab could be opened, the text held in notice is repeated as the overlay's own
        // error.
        if (!openTab(address, TabPlacement::front)) addressError.set(notice.get());
        return;
    }
    if (selected) {
        selected->navigate(address);
        dismissOverlay();
        return;
    }
    openTab(address, TabPlacement::front);
}

void BrowserStore::openInSelectedTab(const WebAddress& address) {
    if (!isWebURL(address)) return;
    if (const auto selected = selectedTab()) {
        selected->navigate(address);
        dismissOverlay();
        return;
    }
    openTab(address, TabPlacement::front);
}

}  // namespace norvale
