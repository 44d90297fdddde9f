#include "page/content/WebContentView.hpp"

#include "foundation/visual/ChildWidgets.hpp"
#include "page/content/ElementFullScreen.hpp"

#include <gtkmm/binlayout.h>

namespace norvale {

WebContentView::WebContentView() : Glib::ObjectBase("NorvaleWebContentView") {
    g_weak_ref_init(&hostedWebView_, nullptr);
    // The page fills the holder on all four sides.
    set_layout_manager(Gtk::BinLayout::create());
    set_hexpand(true);
    set_vexpand(true);
    // A full-screen page still in here when the holder goes must go too:
    // GTK wants every child gone before its parent.
    destroyed_ = signal_destroy().connect([this] {
        detach();
        releaseChildren(*this);
    });
    rootChanged_ = property_root().signal_changed().connect([this] { applyFocus(); });
}

WebContentView::~WebContentView() {
    // The members go before GTK lets go of the widget.
    destroyed_.disconnect();
    rootChanged_.disconnect();
    detach();
    releaseChildren(*this);
    g_weak_ref_clear(&hostedWebView_);
}

GObjectHolder<WebKitWebView> WebContentView::hosted() const {
    auto* self = const_cast<GWeakRef*>(&hostedWebView_);
    return GObjectHolder<WebKitWebView>::adopt(static_cast<WebKitWebView*>(g_weak_ref_get(self)));
}

WebKitWebView* WebContentView::hostedWebView() const { return hosted().get(); }

void WebContentView::update(WebKitWebView* webView, std::optional<Uuid> focusRequest) {
    if (webView)
        attach(webView);
    else
        detach();
    requestedFocus_ = std::move(focusRequest);
    applyFocus();
}

void WebContentView::attach(WebKitWebView* webView) {
    if (!webView) return;
    if (hosted().get() == webView) return;
    trackElementFullScreen(webView);
    if (isInElementFullScreen(webView)) return;
    detach();
    g_weak_ref_set(&hostedWebView_, webView);
    GtkWidget* widget = GTK_WIDGET(webView);
    // The parent may hold the last reference besides the tab's; keep the
    // view alive while it changes hands.
    GObjectHolder<GtkWidget> keep = GObjectHolder<GtkWidget>::retain(widget);
    removeFromParent(widget);
    gtk_widget_set_hexpand(widget, true);
    gtk_widget_set_vexpand(widget, true);
    gtk_widget_set_parent(widget, gobj());
}

void WebContentView::detach() {
    const GObjectHolder<WebKitWebView> view = hosted();
    g_weak_ref_set(&hostedWebView_, nullptr);
    if (!view) return;
    if (isInElementFullScreen(view.get())) {
        // Leaving full screen is the page's to do; whatever it answers,
        // the view stays where it is until it has left.
        webkit_web_view_evaluate_javascript(view.get(), "document.exitFullscreen?.()", -1, nullptr, nullptr, nullptr,
                                            nullptr, nullptr);
        return;
    }
    GtkWidget* widget = GTK_WIDGET(view.get());
    if (gobj() && gtk_widget_get_parent(widget) == gobj()) gtk_widget_unparent(widget);
}

void WebContentView::applyFocus() {
    if (!requestedFocus_ || requestedFocus_ == appliedFocus_) return;
    GtkRoot* root = gobj() ? gtk_widget_get_root(gobj()) : nullptr;
    if (!root || !GTK_IS_WINDOW(root)) return;
    const GObjectHolder<WebKitWebView> view = hosted();
    if (!view || isInElementFullScreen(view.get())) return;
    GtkWidget* widget = GTK_WIDGET(view.get());
    if (gtk_widget_get_root(widget) != root) return;
    // Refused (the view cannot take focus yet): the same request is tried
    // again on the next update or move into a window.
    if (gtk_widget_grab_focus(widget)) appliedFocus_ = requestedFocus_;
}

}  // namespace norvale
