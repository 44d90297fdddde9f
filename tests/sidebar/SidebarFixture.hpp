#pragma once

// A sidebar in a real window over the selected tab's page, with a window
// model on a manual clock: the page-appearance pass and the tabs' later work
// run when the test moves the clock.

#include "model/StoreFixture.hpp"
#include "sidebar/SidebarView.hpp"

#include "support/Display.hpp"
#include "support/FixtureServer.hpp"

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <memory>
#include <string>

namespace norvale::sidebartest {

inline void ensureSidebarDisplay() {
    g_setenv("GTK_A11Y", "test", TRUE);
    test::ensureDisplay();
    Gtk::init_gtkmm_internals();
}

// Pages of one colour, and two plain pages to walk between.
struct ColourPages {
    test::FixtureServer server;
    ColourPages() {
        server.serve("/white", "<html><body style='margin:0;background:#fff'></body></html>");
        server.serve("/black", "<html><body style='margin:0;background:#000'></body></html>");
        server.serve("/grey", "<html><body style='margin:0;background:#808080'></body></html>");
        server.serve("/one", "<title>One</title><body>one</body>");
        server.serve("/two", "<title>Two</title><body>two</body>");
        // A page that arrives slowly, a few bytes at a time.
        test::FixtureServer::Response slow;
        slow.body = "<title>Slow</title><body>" + std::string(4000, 'x') + "</body>";
        slow.chunkBytes = 40;
        slow.chunkIntervalSeconds = 0.5;
        server.route("/slow", [slow](const test::FixtureServer::Request&) { return slow; });
    }
    std::string url(const std::string& path) const { return server.url(path); }
};

struct SidebarWindow {
    // GTK is set up before the window member is made.
    struct DisplayReady {
        DisplayReady() { ensureSidebarDisplay(); }
    } display;
    storetest::Window model;
    std::shared_ptr<BrowserStore> store;
    Gtk::Window window;
    Gtk::Overlay stage;
    SidebarView* sidebar = nullptr;
    int snapshots = 0;
    GtkWidget* page = nullptr;

    // A window of `width` × `height` with the session's tabs; the selected
    // one wakes and its page lies under the sidebar.
    explicit SidebarWindow(const BrowserSession& session, int width = 1280, int height = 800) {
        model.writeSession(session);
        store = model.open();
        SidebarView::Options options;
        options.scheduler = &model.clock;
        options.snapshotter = [this](WebKitWebView* view, PageStrip strip, GCancellable* cancellable,
                                     std::function<void(PageAppearancePass::Measurement)> done) {
            ++snapshots;
            PageAppearancePass::engineSnapshot()(view, strip, cancellable, std::move(done));
        };
        sidebar = Gtk::make_managed<SidebarView>(store, options);
        sidebar->set_halign(Gtk::Align::START);
        sidebar->set_valign(Gtk::Align::FILL);
        sidebar->set_size_request(int(store->sidebarWidth.get()), -1);
        sidebar->set_margin(12);
        showSelectedPage();
        stage.add_overlay(*sidebar);
        window.set_default_size(width, height);
        window.set_decorated(false);
        window.set_child(stage);
        window.present();
        EXPECT_TRUE(test::runMainLoopUntil([&] { return sidebar->get_mapped() && sidebar->get_height() > 0; }));
    }
    ~SidebarWindow() {
        window.unset_child();
        if (page && gtk_widget_get_parent(page)) gtk_widget_unparent(page);
        followPage(nullptr);
        store->tearDown();
    }

    void showSelectedPage() {
        auto tab = store->selectedTab();
        GtkWidget* view = tab && tab->webView() ? GTK_WIDGET(tab->webView()) : nullptr;
        if (view == page) return;
        if (page && gtk_overlay_get_child(stage.gobj()) == page) gtk_overlay_set_child(stage.gobj(), nullptr);
        followPage(view);
        if (page) gtk_overlay_set_child(stage.gobj(), page);
    }
    // `page` goes back to null when the web view goes (its tab closed).
    void followPage(GtkWidget* view) {
        if (page) g_object_remove_weak_pointer(G_OBJECT(page), reinterpret_cast<gpointer*>(&page));
        page = view;
        if (page) g_object_add_weak_pointer(G_OBJECT(page), reinterpret_cast<gpointer*>(&page));
    }

    // The selected page has loaded and drawn.
    bool pageShows(const std::string& url) {
        model.clock.runDue();
        auto tab = store->selectedTab();
        WebKitWebView* view = tab ? tab->webView() : nullptr;
        if (!view || webkit_web_view_is_loading(view)) return false;
        const char* shown = webkit_web_view_get_uri(view);
        return shown && url == shown;
    }

    // Runs passes, one every two seconds of the manual clock, until `done`.
    bool passUntil(const std::function<bool()>& done, double timeout = 60) {
        return test::runMainLoopUntil(
            [&] {
                if (done()) return true;
                model.clock.advance(PageAppearancePass::interval);
                test::spinMainLoop(0.05);
                return done();
            },
            timeout);
    }
};

// A click, as the button reports it at once (activating a button plays its
// press first and clicks later).
inline void click(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }
// Return in a text field.
inline void activateField(Gtk::Entry& field) { g_signal_emit_by_name(field.gobj(), "activate"); }

inline BrowserSession oneTab(const std::string& url, const std::string& title = "Page") {
    auto tab = storetest::savedTab(url, title);
    return storetest::sessionOf({tab}, tab.id);
}

}  // namespace norvale::sidebartest
