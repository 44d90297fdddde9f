// The tab map in a real browser window: opened and closed with the keys and
// the header's close button, its cards for the open tabs, thumbnails of the
// awake pages, and a card double-clicked back into its page.

#include "app/BrowserWindows.hpp"
#include "chrome/BrowserRootView.hpp"
#include "foundation/Appearance.hpp"
#include "model/store/BrowserStore.hpp"
#include "page/tab/BrowserTab.hpp"
#include "tabmap/TabMapMorph.hpp"
#include "tabmap/TabMapView.hpp"

#include "KeyWindowFixture.hpp"
#include "model/StoreFixture.hpp"
#include "support/Display.hpp"
#include "support/FixtureServer.hpp"
#include "support/Screenshot.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace norvale {
namespace {

using test::runMainLoopUntil;

using test::findWidget;

class TabMapWindowTest : public test::KeyWindowTest {
protected:
    BrowserStore& store() { return *controller->store(); }
    TabMapView* map() { return findWidget<TabMapView>(controller->window()); }
    void openPage(const std::string& address, const std::string& title) {
        ASSERT_TRUE(store().openTab(storetest::address(address)));
        auto tab = store().selectedTab();
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return tab->webView() && tab->url.get() && !tab->isLoading.get() && tab->title.get() == title; }));
    }
    // The map on screen, its cards laid out and no morph pending.
    bool mapShown() {
        TabMapView* view = map();
        if (!store().tabMapVisible() || store().tabMapMorph.get() || !view || !view->get_mapped() ||
            view->canvas().get_width() <= 0 || !pageStageFlags(store()).mapShown)
            return false;
        // Faded in all the way.
        for (Gtk::Widget* w = view; w; w = w->get_parent())
            if (w->get_opacity() < 1) return false;
        return true;
    }
    // Moves the pointer to the middle of `widget` on screen.
    static void pointAt(Gtk::Widget& widget) {
        auto* window = GTK_WIDGET(widget.get_root()->gobj());
        graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(widget.get_width()) / 2,
                                                  static_cast<float>(widget.get_height()) / 2),
                         out;
        ASSERT_TRUE(gtk_widget_compute_point(widget.gobj(), window, &in, &out));
        double dx = 0, dy = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(window), &dx, &dy);
        ASSERT_TRUE(test::runXdotool({"mousemove", "--sync", std::to_string(std::lround(out.x + dx)),
                                      std::to_string(std::lround(out.y + dy))}));
        test::spinMainLoop(0.1);
    }
};

TEST_F(TabMapWindowTest, CtrlShiftMShowsTheOpenTabsAsCardsAndCloses) {
    // A window without tabs: the map opens at once, empty, with the waiting hint.
    ASSERT_TRUE(store().tabs.get().empty());
    test::press("ctrl+shift+m");
    ASSERT_TRUE(runMainLoopUntil([&] { return mapShown(); }));
    EXPECT_EQ(std::string(map()->hint().get_text()), "Your tabs will appear here");
    EXPECT_TRUE(map()->canvas().cardButtons().empty());
    test::press("ctrl+shift+m");
    ASSERT_TRUE(runMainLoopUntil([&] { return !store().tabMapVisible() && !map(); }));

    test::FixtureServer server;
    server.serve("/a", "<title>Alpha</title><body style='background:#c33'><h1>Alpha</h1></body>");
    server.serve("/b", "<title>Beta</title><body style='background:#36c'><h1>Beta</h1></body>");
    openPage(server.url("/a"), "Alpha");
    openPage(server.url("/b"), "Beta");
    const auto selected = store().selectedID.get();

    test::press("ctrl+shift+m");
    ASSERT_TRUE(runMainLoopUntil([&] { return mapShown(); }));
    TabMapView& view = *map();
    EXPECT_EQ(view.canvas().cardButtons().size(), store().tabs.get().size());
    EXPECT_EQ(std::string(view.hint().get_text()), "Drag to explore · Pinch to zoom · Double-click to open");
    EXPECT_EQ(std::string(view.subtitle().get_text()), store().activeWorkspaceName());
    EXPECT_EQ(std::string(view.closeButton().get_tooltip_text()), "Esc · Ctrl+Shift+M");
    // The selected page is on screen under the map: it is snapshotted, once.
    ASSERT_TRUE(runMainLoopUntil([&] { return !view.takingThumbnails(); }));
    ASSERT_TRUE(view.thumbnails().contains(*selected));
    EXPECT_EQ(gdk_texture_get_width(view.thumbnails().at(*selected).get()), thumbnailWidth);

    // Each press of a zoom button zooms one step about the middle.
    const double fitted = view.canvas().model().scale();
    pointAt(view.zoomInButton());
    ASSERT_TRUE(test::runXdotool({"click", "1"}));
    ASSERT_TRUE(runMainLoopUntil([&] { return view.canvas().model().scale() != fitted; }));
    test::spinMainLoop(0.3);
    EXPECT_NEAR(view.canvas().model().scale(), std::min(fitted * TabMapCanvasModel::zoomStep, 2.5), 1e-9);
    pointAt(view.zoomOutButton());
    ASSERT_TRUE(test::runXdotool({"click", "1"}));
    ASSERT_TRUE(test::runXdotool({"click", "1"}));
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return std::abs(view.canvas().model().scale() - fitted / TabMapCanvasModel::zoomStep) < 1e-9; }));
    pointAt(view.fitButton());
    ASSERT_TRUE(test::runXdotool({"click", "1"}));
    ASSERT_TRUE(runMainLoopUntil([&] { return std::abs(view.canvas().model().scale() - fitted) < 1e-9; }));

    test::press("ctrl+shift+m");
    ASSERT_TRUE(runMainLoopUntil([&] { return !store().tabMapVisible() && !map(); }));
    EXPECT_EQ(store().selectedID.get(), selected);
    ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_has_focus(GTK_WIDGET(store().selectedTab()->webView())); }));

    // Opened again: a fresh view, closed by a click on its close button.
    test::press("ctrl+shift+m");
    ASSERT_TRUE(runMainLoopUntil([&] { return mapShown(); }));
    pointAt(map()->closeButton());
    ASSERT_TRUE(test::runXdotool({"click", "1"}));
    ASSERT_TRUE(runMainLoopUntil([&] { return !store().tabMapVisible() && !map(); }));
}

TEST_F(TabMapWindowTest, ADoubleClickedCardSelectsItsTabAndTheMapGivesWayToThePage) {
    test::FixtureServer server;
    server.serve("/a", "<title>Alpha</title><body style='background:#c33'><h1>Alpha</h1></body>");
    server.serve("/b", "<title>Beta</title><body style='background:#36c'><h1>Beta</h1></body>");
    openPage(server.url("/a"), "Alpha");
    const auto first = store().selectedID.get();
    openPage(server.url("/b"), "Beta");

    test::press("ctrl+shift+m");
    ASSERT_TRUE(runMainLoopUntil([&] { return mapShown(); }));
    TabMapView& view = *map();
    const auto& nodes = view.canvas().model().nodes();
    std::size_t index = 0;
    while (index < nodes.size() && nodes[index].id != *first) ++index;
    ASSERT_LT(index, nodes.size());
    pointAt(*view.canvas().cardButtons()[index]);
    ASSERT_TRUE(test::runXdotool({"click", "--repeat", "2", "--delay", "80", "1"}));
    // On the real frame clock the card grows into the page before the map goes.
    auto& morph = *findWidget<TabMapMorphSurface>(controller->window());
    ASSERT_TRUE(runMainLoopUntil([&] { return morph.presentation().shown || !store().tabMapVisible(); }));
    EXPECT_TRUE(morph.presentation().shown);
    EXPECT_EQ(morph.pictureTab(), first);
    ASSERT_TRUE(runMainLoopUntil([&] { return !store().tabMapVisible() && !map(); }));
    EXPECT_EQ(store().selectedID.get(), first);
    ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_has_focus(GTK_WIDGET(store().selectedTab()->webView())); }));
}

TEST_F(TabMapWindowTest, TabsOnceShownGetThumbnailsAndOnesNeverShownKeepTheirIcon) {
    test::FixtureServer server;
    server.serve("/a", "<title>Alpha</title><body style='background:#c33'><h1>Alpha</h1></body>");
    server.serve("/b", "<title>Beta</title><body style='background:#36c'><h1>Beta</h1></body>");
    server.serve("/c", "<title>Gamma</title><body style='background:#3c3'><h1>Gamma</h1></body>");
    openPage(server.url("/a"), "Alpha");
    const auto shownBefore = store().selectedID.get();
    openPage(server.url("/b"), "Beta");
    const auto selected = store().selectedID.get();
    // Opened behind the others: awake and loaded, never laid out on screen.
    const auto before = storetest::idsOf(store().tabs.get());
    ASSERT_TRUE(store().openTab(storetest::address(server.url("/c")), TabPlacement::background));
    std::shared_ptr<BrowserTab> hidden;
    for (const auto& tab : store().tabs.get())
        if (std::find(before.begin(), before.end(), tab->id()) == before.end()) hidden = tab;
    ASSERT_TRUE(hidden);
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return hidden->webView() && !hidden->isLoading.get() && hidden->title.get() == "Gamma"; }));
    EXPECT_EQ(store().selectedID.get(), selected);

    test::press("ctrl+shift+m");
    ASSERT_TRUE(runMainLoopUntil([&] { return mapShown(); }));
    TabMapView& view = *map();
    ASSERT_TRUE(runMainLoopUntil([&] { return !view.takingThumbnails(); }));
    for (const auto& id : {*selected, *shownBefore}) {
        ASSERT_TRUE(view.thumbnails().contains(id));
        EXPECT_EQ(gdk_texture_get_width(view.thumbnails().at(id).get()), thumbnailWidth);
    }
    EXPECT_FALSE(view.thumbnails().contains(hidden->id()));
}

TEST_F(TabMapWindowTest, ScreenshotsOfTheOpenMapInBothAppearances) {
    test::FixtureServer server;
    server.serve("/a", "<title>Night trains across Europe</title><body style='background:#e8d9b0'><h1>Night trains</h1><p>Routes, cabins and fares.</p></body>");
    server.serve("/b", "<title>Timetable and fares</title><body style='background:#bcd3ee'><h1>Timetable</h1></body>");
    server.serve("/c", "<title>Weather in Vienna</title><body style='background:#cfe8c8'><h1>Vienna</h1></body>");
    openPage(server.url("/a"), "Night trains across Europe");
    openPage(server.url("/b"), "Timetable and fares");
    openPage(server.url("/c"), "Weather in Vienna");
    for (const AppAppearance appearance : {AppAppearance::light, AppAppearance::dark}) {
        applyAppearance(appearance);
        test::press("ctrl+shift+m");
        ASSERT_TRUE(runMainLoopUntil([&] { return mapShown(); }));
        ASSERT_TRUE(runMainLoopUntil([&] { return !map()->takingThumbnails(); }));
        test::spinMainLoop(0.5);
        const std::string path = test::screenshotPath(
            std::string("tab-map-") + (appearance == AppAppearance::light ? "light" : "dark") + ".png");
        ASSERT_TRUE(test::saveScreenshot(GTK_WIDGET(controller->window().gobj()), path));
        EXPECT_GT(std::filesystem::file_size(path), 5000u);
        test::press("Escape");
        ASSERT_TRUE(runMainLoopUntil([&] { return !store().tabMapVisible(); }));
    }
    applyAppearance(AppAppearance::light);
}

}  // namespace
}  // namespace norvale
