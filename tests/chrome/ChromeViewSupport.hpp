#pragma once

// A browser window for the chrome's view tests: a window model on a manual
// clock with real tabs, its root view in a window of the test's own, and
// the helpers that drive it with real pointer events.

#include "chrome/BrowserRootView.hpp"
#include "foundation/visual/Stylesheet.hpp"
#include "model/StoreFixture.hpp"

#include "support/Display.hpp"
#include "support/FixtureServer.hpp"
#include "support/Views.hpp"

#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <filesystem>
#include <string>

namespace norvale::chrometest {

inline constexpr double kWait = 60;

using test::waitFrames;

inline void ensureChromeDisplay(bool privateDisplay = false) {
    if (privateDisplay) test::usePrivateDisplay();
    test::ensureVisualKitDisplay();
}

struct ChromeWindow {
    storetest::Window fixture;
    std::shared_ptr<BrowserStore> store;
    Gtk::Window window;
    BrowserRootView* root = nullptr;

    explicit ChromeWindow(const BrowserSession& session, int width = 1100, int height = 720,
                          BrowserRootView::Parts parts = {}) {
        fixture.writeSession(session);
        store = fixture.open();
        root = Gtk::make_managed<BrowserRootView>(store, std::move(parts));
        window.set_default_size(width, height);
        window.set_decorated(false);
        window.set_child(*root);
        window.present();
        EXPECT_TRUE(test::runMainLoopUntil([&] { return root->get_mapped() && root->get_width() > 0; }, kWait));
        waitFrames(window, 2);
    }
    ~ChromeWindow() {
        store->tearDown();
        window.unset_child();
    }

    // Lets the view catch up with the model and draw.
    void settle(int frames = 3) {
        test::spinMainLoop(0.05);
        waitFrames(window, frames);
    }
    // Waits until every animation of the chrome has ended.
    void settleAnimations() { test::spinMainLoop(0.8); }

    // A point of a widget on the screen (without a window manager the
    // window's surface sits at 0,0).
    std::pair<int, int> screenPoint(Gtk::Widget& widget, double x, double y) {
        graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y)), out;
        EXPECT_TRUE(gtk_widget_compute_point(widget.gobj(), GTK_WIDGET(window.gobj()), &in, &out));
        double dx = 0, dy = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(window.gobj()), &dx, &dy);
        return {static_cast<int>(out.x + dx), static_cast<int>(out.y + dy)};
    }
    bool movePointer(int x, int y) {
        return test::runXdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
    }
    bool clickAt(int x, int y) { return movePointer(x, y) && test::runXdotool({"click", "1"}); }
};

// A press of a button, as its click handlers see it.
inline void click(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }

// A widget's pixels as the window's renderer draws them, saved as a PNG.
inline bool saveScreenshot(Gtk::Widget& widget, const std::string& name) {
    const std::filesystem::path folder = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(folder);
    const int width = widget.get_width(), height = widget.get_height();
    GdkPaintable* paintable = gtk_widget_paintable_new(widget.gobj());
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(widget.gobj()));
    const graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    GdkTexture* texture = node ? gsk_renderer_render_texture(renderer, node, &viewport) : nullptr;
    if (node) gsk_render_node_unref(node);
    g_object_unref(paintable);
    if (!texture) return false;
    const bool saved = gdk_texture_save_to_png(texture, (folder / name).c_str());
    g_object_unref(texture);
    return saved;
}

}  // namespace norvale::chrometest
