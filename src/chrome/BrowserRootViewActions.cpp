// What the root view's notices, banner and failure card ask of the window
// model and the tab.

#include "chrome/BrowserRootView.hpp"
#include "model/store/BrowserStore.hpp"
#include "page/tab/BrowserTab.hpp"

namespace norvale {

SiteOptionsActions BrowserRootView::siteOptionsFor(const std::shared_ptr<BrowserTab>&) {
    // The site recovery steps arrive with the tab's and the window's commands.
    return {};
}

void BrowserRootView::editAddress() {
    if (parts_.perform) parts_.perform(BrowserCommand::Kind::address);
}

void BrowserRootView::reopenClosedTab(const Uuid&) {}

void BrowserRootView::stopLoading(BrowserTab& tab) {
    if (WebKitWebView* view = tab.webView()) webkit_web_view_stop_loading(view);
}

}  // namespace norvale
