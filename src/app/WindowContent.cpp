// The window's content until the chrome's root view takes its place: the
// selected tab's page filling the window, or the empty-window surface when
// there is no page.

#include "app/BrowserWindowController.hpp"

#include "foundation/visual/AccessibilityPreferences.hpp"
#include "foundation/visual/EmptyBrowserSurface.hpp"

#include <gtkmm/box.h>
#include <gtkmm/stack.h>

namespace norvale {

namespace {

class PageArea : public Gtk::Stack {
public:
    explicit PageArea(const std::shared_ptr<BrowserStore>& store) : store_(store) {
        set_hexpand(true);
        set_vexpand(true);
        add(empty_, "empty");
        add(page_, "page");
        page_.set_hexpand(true);
        page_.set_vexpand(true);
        connections_.push_back(store->tabs.observe([this] { refresh(); }));
        connections_.push_back(store->selectedID.observe([this] { refresh(); }));
        connections_.push_back(store->webFocusRequest.observe([this] { focusPage(); }));
        refresh();
    }
    ~PageArea() override {
        for (auto& connection : connections_) connection.disconnect();
        tabConnection_.disconnect();
        if (shown_) g_object_remove_weak_pointer(G_OBJECT(shown_), reinterpret_cast<gpointer*>(&shown_));
    }

private:
    void refresh() {
        auto store = store_.lock();
        auto tab = store ? store->selectedTab() : nullptr;
        if (tab && tab.get() != observedTab_) {
            tabConnection_.disconnect();
            // A tab reports through lastActivated whenever its web view is
            // asked for, which covers waking after a sleep.
            tabConnection_ = tab->lastActivated.observe([this] { refresh(); });
            observedTab_ = tab.get();
        }
        if (!tab) {
            tabConnection_.disconnect();
            observedTab_ = nullptr;
        }
        if (tab && !tab->webView() && !tab->isDisposed()) tab->ensureWebView();
        GtkWidget* view = tab ? GTK_WIDGET(tab->webView()) : nullptr;
        if (view != shown_) {
            // A sleeping tab's view has left the page already and is gone.
            if (shown_) {
                if (gtk_widget_get_parent(shown_) == GTK_WIDGET(page_.gobj())) gtk_box_remove(page_.gobj(), shown_);
                g_object_remove_weak_pointer(G_OBJECT(shown_), reinterpret_cast<gpointer*>(&shown_));
            }
            shown_ = nullptr;
            if (view && !gtk_widget_get_parent(view)) {
                shown_ = view;
                g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&shown_));
                gtk_widget_set_hexpand(view, true);
                gtk_widget_set_vexpand(view, true);
                gtk_box_append(page_.gobj(), view);
            }
        }
        set_visible_child(shown_ ? "page" : "empty");
    }

    void focusPage() {
        if (shown_) gtk_widget_grab_focus(shown_);
    }

    std::weak_ptr<BrowserStore> store_;
    EmptyBrowserSurface empty_{AccessibilityPreferences::shared().transparency(), EmptyBrowserSurface::Logo::living};
    Gtk::Box page_;
    GtkWidget* shown_ = nullptr;
    const BrowserTab* observedTab_ = nullptr;
    sigc::connection tabConnection_;
    std::vector<sigc::connection> connections_;
};

}  // namespace

Gtk::Widget& makeWindowContent(const std::shared_ptr<BrowserStore>& store,
                               std::function<void(const BrowserCommand& command)>) {
    return *Gtk::make_managed<PageArea>(store);
}

}  // namespace norvale
