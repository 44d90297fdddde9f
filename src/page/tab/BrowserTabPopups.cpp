// The popup windows a tab's page opens: made when the engine asks for the
// web view of a request the policy let through, kept in `popups` until they
// close.

#include "page/tab/BrowserTab.hpp"

#include "page/popups/PopupWindowController.hpp"

#include <algorithm>

namespace norvale {

WebKitWebView* BrowserTab::openPopup(WebKitWebView* opener) {
    if (disposed_) return nullptr;
    auto popup = PopupWindowController::create(opener, *this);
    const WeakTab weak = self_;
    popup->openInTab = [weak](const WebAddress& address) {
        auto tab = weak.lock();
        if (tab && (*tab)->openInTab) (*tab)->openInTab(address, TabPlacement::front);
    };
    popup->didClose = [weak](PopupWindowController& closed) {
        auto tab = weak.lock();
        if (!tab) return;
        auto& list = (*tab)->popups_;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const std::shared_ptr<TabPopup>& held) { return held.get() == &closed; }),
                   list.end());
    };
    popups_.push_back(popup);
    // The engine loads the request into the returned view; the window shows
    // once the page is ready, at the size it asked for.
    return popup->webView();
}

}  // namespace norvale
