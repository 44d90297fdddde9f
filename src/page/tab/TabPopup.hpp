#pragma once

// What a tab needs of a popup window that its page opened: the popup keeps
// the tab awake while it is open and closes with the tab.

typedef struct _WebKitWebView WebKitWebView;

namespace norvale {

class TabPopup {
public:
    virtual ~TabPopup() = default;
    // None once the popup's window is gone.
    virtual WebKitWebView* webView() const = 0;
    // The tab is closing: the popup forgets its close callback into the tab
    // and, unless it is closed already, closes its window.
    virtual void closeWithOwner() = 0;
};

}  // namespace norvale
