#pragma once

// A window that a page opened: one web view of its own, made for the page's
// request and tied to the tab whose page opened it (its owner, held weakly).
// It has none of the tab's page scripts, history or icons; it borrows the
// owner's decisions for content rules, responses, downloads, sign-in,
// permissions, other applications' links and new tabs. Main thread only.

#include "foundation/GObjectHolder.hpp"
#include "foundation/RefreshCoalescer.hpp"
#include "page/tab/TabPopup.hpp"

#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvale {

class BrowserTab;
class WebAddress;

struct PopupSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const PopupSize&, const PopupSize&) = default;
};

class PopupWindowController : public TabPopup, public std::enable_shared_from_this<PopupWindowController> {
public:
    static constexpr PopupSize defaultSize{520, 640};
    static constexpr PopupSize minimumSize{360, 320};
    // When the display names no monitor.
    static constexpr PopupSize assumedScreen{1200, 800};
    static constexpr std::size_t maximumTitleCharacters = 120;
    // Until the page names itself; Turkish in both languages.
    static constexpr const char* untitledTitle = "Yeni pencere";

    // The size asked for, raised to the minimum and kept within the screen.
    static PopupSize contentSize(std::optional<int> width, std::optional<int> height, PopupSize screen);
    // "<title> — <host>", the page's title cut to maximumTitleCharacters
    // (the host when it has none); none for a page without a host.
    static std::optional<std::string> windowTitle(const std::string& pageTitle, const std::optional<std::string>& host);

    // The popup of a request the owner's page made in `opener`: a web view
    // related to the opener, not yet shown (it shows itself when the engine
    // says the page is ready).
    static std::shared_ptr<PopupWindowController> create(WebKitWebView* opener, BrowserTab& owner);
    ~PopupWindowController() override;
    PopupWindowController(const PopupWindowController&) = delete;
    PopupWindowController& operator=(const PopupWindowController&) = delete;

    WebKitWebView* webView() const override;
    void closeWithOwner() override;
    GtkWindow* window() const { return window_.get(); }
    bool isDisposed() const { return disposed_; }

    // Installed by the owner: opens an address in a new tab of its window,
    // and hears once when the popup is torn down.
    std::function<void(const WebAddress& address)> openInTab;
    std::function<void(PopupWindowController& popup)> didClose;

    // Closes the window, which tears the popup down.
    void performClose();
    void dispose();
    void updateTitle();
    void applyContentRules();
    // A failed load or a stopped web process, in one sheet at a time.
    void showLoadError(const std::string& description);

private:
    struct Key {};

public:
    PopupWindowController(Key, WebKitWebView* opener, BrowserTab& owner);

private:
    BrowserTab* owner() const;
    void connectSignals();
    void decideNavigationAction(WebKitNavigationPolicyDecision* decision);
    void decideNewWindowAction(WebKitNavigationPolicyDecision* decision);
    // A new window the popup's page asked for: another application's link
    // goes to the owner's opener, a web address to a new tab.
    void openElsewhere(WebKitNavigationAction* action);
    void showWindow();

    std::weak_ptr<BrowserTab*> owner_;
    GObjectHolder<WebKitWebView> view_;  // sunk, like the window
    GObjectHolder<GtkWindow> window_;
    struct Connection {
        gpointer instance;
        gulong id;
    };
    std::vector<Connection> connections_;
    // The window's title follows the page's title and address once a turn.
    RefreshCoalescer titleRefresh_{[this] { updateTitle(); }};
    bool disposed_ = false;
    bool shown_ = false;
};

}  // namespace norvale
