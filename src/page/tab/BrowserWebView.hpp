#pragma once

// The web view of an awake tab: the WebKit view, the user content manager that
// holds its page scripts, handlers and content filter, the signal connections
// made on either, and what the page menu needs from the tab. Owned by the tab;
// when it goes, every connection is cut and the view leaves its parent, so
// nothing keeps the view, and with it its web content process, alive.

#include "foundation/GObjectHolder.hpp"
#include "page/context/PageContextState.hpp"
#include "page/context/PageContextTarget.hpp"
#include "services/blocker/ContentBlocker.hpp"

#include <webkit/webkit.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace norvale {

class BrowserWebView {
public:
    // Takes the view (sunk, so it is owned here whether or not a parent
    // holds it too).
    explicit BrowserWebView(GObjectHolder<WebKitWebView> view);
    ~BrowserWebView();
    BrowserWebView(const BrowserWebView&) = delete;
    BrowserWebView& operator=(const BrowserWebView&) = delete;

    WebKitWebView* view() const { return view_.get(); }
    GtkWidget* widget() const { return GTK_WIDGET(view_.get()); }
    WebKitUserContentManager* contentManager() const { return webkit_web_view_get_user_content_manager(view_.get()); }

    // A handler on the view or its content manager that goes with this
    // object; `destroy` frees `data` once the handler is gone.
    void connect(gpointer instance, const char* signal, GCallback callback, gpointer data, GClosureNotify destroy);
    void disconnectAll();

    // Takes the content manager's handlers, scripts and filters away: the
    // page can post nothing more and loads nothing through our rules.
    void removePageContent();

    // Gives a content manager exactly these rule lists. The lists it was
    // given last are kept on it, and the same ones again change nothing:
    // every change goes to the page's process.
    static void giveContentRules(WebKitUserContentManager* manager, std::vector<ContentRuleList> lists);

    // Leaves the widget tree it is in, if any.
    void detachFromParent();

    // The GTK window it shows in, if any.
    GtkWindow* window() const;

    // The page menu's hooks, set by the tab while it owns the view.
    std::function<void(const PageContextAction&, const PageContextTarget&)> performContextAction;
    std::function<PageContextState()> contextState;
    // What the page last reported under a right-click.
    PageContextTarget target = PageContextTarget::empty();

    // Action names of the browser's menu items: this prefix, then the
    // command's raw value, or "reopen-" and the closed tab's place in the
    // reopen submenu.
    static constexpr const char* pageMenuActionPrefix = "norvale-page-";

    // Whether the last press of the primary button held Super or Hyper. The
    // page cannot see those keys, so the tab asks here before it opens a
    // link that a modified click posted.
    bool lastPrimaryPressHeldSystemKey() const { return systemKeyPress_; }

    // How many presses of a button or key the person made in the view: each
    // one is a new gesture the page may act on.
    std::uint64_t gestures() const { return gestures_; }

    // The message handlers registered on the content manager, with the world
    // of each (empty for the page's own world).
    std::vector<std::pair<std::string, std::string>> handlers;

private:
    // The engine's menu is about to open: the browser's sections go after
    // the engine's own items. Never stops the menu.
    void addPageMenuSections(WebKitContextMenu* menu);

    struct Connection {
        GObject* instance;
        gulong id;
    };
    GObjectHolder<WebKitWebView> view_;
    std::vector<Connection> connections_;
    bool systemKeyPress_ = false;
    std::uint64_t gestures_ = 0;
    // What a menu item chosen after this object went finds empty.
    std::shared_ptr<BrowserWebView*> self_ = std::make_shared<BrowserWebView*>(this);
};

}  // namespace norvale
