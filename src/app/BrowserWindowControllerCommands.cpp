// Window commands run on the window's model and its front tab.

#include "app/BrowserWindowController.hpp"

#include "foundation/Language.hpp"
#include "page/documents/DocumentTextSearch.hpp"

namespace norvale {

namespace {

using Kind = BrowserCommand::Kind;

// Drops any address error before the overlay changes, so an error left from the address field does
// not stay set behind the new overlay. Callers may pass a bare overlay kind, which converts to the
// overlay value.
void showOverlay(BrowserStore& store, BrowserOverlay overlay) {
    store.addressError.set(std::nullopt);
    store.setOverlay(overlay);
}

}  // namespace

// Window keys and the chrome inside the window both end up here. Every case returns, and there is
// no default label, so a compiler that checks enum switches can name a command kind without a
// case. Page commands do nothing when there is no front tab.
void BrowserWindowController::perform(const BrowserCommand& command) {
    g_return_if_fail(isMainThread());
    // A command that arrives after the close or while a dialog is attached is dropped, not queued.
    // The close has already torn the store down, so nothing below may touch it.
    if (closed_ || window_->hasAttachedSheet()) return;
    BrowserStore& store = *store_;
    const auto front = store.frontmostTab();
    switch (command.kind) {
        case Kind::newWindow:
            if (newWindowHandler) newWindowHandler();
            return;
        case Kind::tabMap:
            store.toggleTabMap();
            return;
        case Kind::toggleTopbar:
            store.topbarPinned.set(!store.topbarPinned.get());
            return;
        case Kind::reload:
            if (front) front->reload();
            return;
        case Kind::back:
        case Kind::forward: {
            // A front tab may have no web view yet, and WebKit's history calls need a real one.
            if (!front || !front->webView()) return;
            WebKitWebView* view = front->webView();
            const bool back = command.kind == Kind::back;
            // Asked before the failure is cleared: with nowhere to go, the tab keeps showing its
            // failure instead of losing it without a navigation to replace it.
            if (back ? !webkit_web_view_can_go_back(view) : !webkit_web_view_can_go_forward(view)) return;
            front->failure.set(std::nullopt);
            if (back)
                webkit_web_view_go_back(view);
            else
                webkit_web_view_go_forward(view);
            return;
        }
        case Kind::printPage:
            if (front) front->printPage();
            return;
        case Kind::downloads:
            // Without a download service there is no list to show, so the person gets a notice and
            // the current overlay stays.
            if (!store.downloads()) {
                store.notice.set(localizedText("Downloads are not available in this session.",
                                               "İndirmeler bu oturumda kullanılamıyor."));
                return;
            }
            showOverlay(store, BrowserOverlay::Kind::downloads);
            return;
        case Kind::siteData:
            showOverlay(store, BrowserOverlay::Kind::siteData);
            return;
        case Kind::bookmarks:
            store.setOverlay(BrowserOverlay::Kind::bookmarks);
            return;
        case Kind::settings:
            store.setOverlay(BrowserOverlay::Kind::settings);
            return;
        case Kind::fullScreen:
            toggleFullScreen();
            return;
        case Kind::selectTab:
            store.selectTabAtIndex(command.tabPosition);
            return;
        case Kind::sidebar:
            store.toggleSidebar();
            return;
        case Kind::address:
            store.showAddress(AddressIntent::currentTab);
            return;
        // No tab is made at this point. The tab map is hidden and the address field opens with the
        // intent to put its result in a new tab.
        case Kind::newTab:
            // Straight to hidden: the map's own change rule drops its morph.
            store.setTabMapVisible(false);
            store.showAddress(AddressIntent::newTab);
            return;
        case Kind::closeTab:
            // The window closes only when the store reports that it had no tab to close. That
            // takes the same route as the close button, so the registry hears of it through
            // didClose.
            if (store.closeSelectedTab() == CloseTabOutcome::nothingToClose) close();
            return;
        case Kind::previousTab:
            store.cycleTab(-1);
            return;
        case Kind::nextTab:
            store.cycleTab(1);
            return;
        case Kind::openFile:
            store.showOpenPanel();
            return;
        case Kind::reopenClosedTab:
            store.reopenClosedTab();
            return;
        case Kind::zoomIn:
            if (front) front->zoomIn();
            return;
        case Kind::zoomOut:
            // The step of -1 picks the level below the tab's current zoom; reset below sets the
            // factor 1 directly.
            if (front) front->setZoom(BrowserTab::nextZoomLevel(-1, front->zoom.get()));
            return;
        case Kind::zoomReset:
            if (front) front->setZoom(1);
            return;
        case Kind::find:
            store.showFind();
            return;
        case Kind::findNext:
            store.findInPage(SearchDirection::forwards);
            return;
        case Kind::findPrevious:
            store.findInPage(SearchDirection::backwards);
            return;
        case Kind::history:
            store.showHistory();
            return;
        case Kind::palette:
            store.showPalette();
            return;
        case Kind::bookmarkPage:
            store.bookmarkSelectedPage();
            return;
    }
}

}  // namespace norvale
