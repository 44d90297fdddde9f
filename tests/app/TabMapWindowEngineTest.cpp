// The tab map in a real browser window: opened and closed with the keys and
// the header's close button, its cards for the open tabs, thumbnails of the
// awake pages, a card double-clicked back into its page, and the canvas
// under real pointer and keys: card drags stored and saved, the published
// card frames following pans and drags, selection, Return, arrows and the
// wheel.

#include "app/BrowserWindows.hpp"
#include "chrome/BrowserRootView.hpp"
#include "foundation/Appearance.hpp"
#include "model/session/SessionRepository.hpp"
#include "model/store/BrowserStore.hpp"
#include "model/tabmap/TabMapOperations.hpp"
#include "page/tab/BrowserTab.hpp"
#include "sidebar/SidebarView.hpp"
#include "tabmap/TabMapMorph.hpp"
#include "tabmap/TabMapView.hpp"

#include "KeyWindowFixture.hpp"
#include "model/StoreFixture.hpp"
#include "support/Display.hpp"
#include "support/FixtureServer.hpp"
#include "support/Screenshot.hpp"
#include "support/Views.hpp"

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

    // Where a card's picture area stands in the window, as the canvas
    // published it for the morph.
    TabMapCardFrame frame(const Uuid& id) { return store().tabMapGeometry().frames.at(id); }
    static MapPoint middle(const TabMapCardFrame& f) { return {f.x + f.width / 2, f.y + f.height / 2}; }
    // Moves the pointer to a point in window coordinates.
    void moveTo(MapPoint at) {
        double dx = 0, dy = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(controller->window().gobj()), &dx, &dy);
        ASSERT_TRUE(test::runXdotool({"mousemove", "--sync", std::to_string(std::lround(at.x + dx)),
                                      std::to_string(std::lround(at.y + dy))}));
        test::spinMainLoop(0.05);
    }
    static void mouse(const std::vector<std::string>& words) {
        ASSERT_TRUE(test::runXdotool(words));
        test::spinMainLoop(0.05);
    }
    // A canvas point in window coordinates.
    MapPoint inWindow(MapPoint canvasPoint) {
        graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(canvasPoint.x), static_cast<float>(canvasPoint.y)),
                         out;
        EXPECT_TRUE(gtk_widget_compute_point(map()->canvas().gobj(), GTK_WIDGET(controller->window().gobj()), &in, &out));
        return {out.x, out.y};
    }
    // A point of the map's empty space, in window coordinates: in the
    // middle, below the cards.
    MapPoint emptySpace() {
        const TabMapCanvas& canvas = map()->canvas();
        double bottom = 0;
        for (const auto& node : canvas.model().nodes()) bottom = std::max(bottom, canvas.model().cardRect(node).maxY());
        const MapPoint point{canvas.get_width() / 2.0, std::min(bottom + 60, canvas.get_height() - 20.0)};
        EXPECT_FALSE(canvas.model().hitNode(point));
        return inWindow(point);
    }
    // A card's position as the window model holds it.
    std::optional<MapPoint> storedPosition(const Uuid& id) {
        const auto* workspace = activeWorkspace(store().workspaces.get(), store().activeWorkspaceID.get());
        if (!workspace || !workspace->tabMap) return std::nullopt;
        const auto index = workspace->tabMap->indexOf(id);
        if (!index) return std::nullopt;
        return MapPoint{workspace->tabMap->nodes[*index].x, workspace->tabMap->nodes[*index].y};
    }
    // ... and as the session file holds it.
    std::optional<MapPoint> savedPosition(const Uuid& id) {
        const auto session = SessionRepository(home.stateFile("session-v1.json")).load();
        if (!session || !session->workspaces) return std::nullopt;
        for (const auto& workspace : *session->workspaces)
            if (workspace.id == store().activeWorkspaceID.get() && workspace.tabMap)
                if (const auto index = workspace.tabMap->indexOf(id))
                    return MapPoint{workspace.tabMap->nodes[*index].x, workspace.tabMap->nodes[*index].y};
        return std::nullopt;
    }
    void openThreePages(test::FixtureServer& server) {
        server.serve("/a", "<title>Alpha</title><body style='background:#c33'><h1>Alpha</h1></body>");
        server.serve("/b", "<title>Beta</title><body style='background:#36c'><h1>Beta</h1></body>");
        server.serve("/c", "<title>Gamma</title><body style='background:#3c3'><h1>Gamma</h1></body>");
        openPage(server.url("/a"), "Alpha");
        openPage(server.url("/b"), "Beta");
        openPage(server.url("/c"), "Gamma");
    }
    void settle() { test::waitFrames(controller->window(), 3); }
    // Pans the open map by a drag on empty space, then drags its first card.
    void dragAndPan() {
        TabMapCanvas& canvas = map()->canvas();
        const Uuid id = canvas.model().nodes().at(0).id, other = canvas.model().nodes().at(1).id;
        const auto start = storedPosition(id);
        ASSERT_TRUE(start);
        // Every position the window model takes for the card.
        std::vector<MapPoint> stored;
        auto watch = store().workspaces.observe([&] {
            const auto now = storedPosition(id);
            if (now && (stored.empty() ? !(*now == *start) : !(*now == stored.back()))) stored.push_back(*now);
        });
        struct Disconnect {
            sigc::connection& connection;
            ~Disconnect() { connection.disconnect(); }
        } disconnect{watch};

        // A drag on empty space pans: every frame follows while the button is down.
        const TabMapCardFrame before = frame(id), otherBefore = frame(other);
        const MapPoint empty = emptySpace();
        moveTo(empty);
        mouse({"mousedown", "1"});
        moveTo({empty.x - 10, empty.y + 5});
        moveTo({empty.x - 40, empty.y + 30});
        EXPECT_TRUE(runMainLoopUntil([&] { return std::abs(frame(id).y - (before.y + 30)) < 1e-3; }));
        settle();
        EXPECT_NEAR(frame(id).x, before.x - 40, 1e-3);
        EXPECT_NEAR(frame(other).x, otherBefore.x - 40, 1e-3);
        EXPECT_NEAR(frame(other).y, otherBefore.y + 30, 1e-3);
        mouse({"mouseup", "1"});
        settle();
        EXPECT_TRUE(stored.empty()) << "a pan moves no card";

        // A card dragged by (90, 60) on screen: its frame follows during the
        // drag and nothing is stored before the release.
        const double scale = canvas.model().scale();
        const TabMapCardFrame panned = frame(id);
        const MapPoint grip = middle(panned);
        moveTo(grip);
        mouse({"mousedown", "1"});
        moveTo({grip.x + 10, grip.y + 5});
        moveTo({grip.x + 90, grip.y + 60});
        EXPECT_TRUE(runMainLoopUntil([&] { return std::abs(frame(id).y - (panned.y + 60)) < 1e-3; }));
        settle();
        EXPECT_NEAR(frame(id).x, panned.x + 90, 1e-3);
        EXPECT_EQ(canvas.model().draggedID(), id);
        EXPECT_TRUE(stored.empty()) << "nothing is stored while the card moves";
        mouse({"mouseup", "1"});
        const MapPoint expected{start->x + 90 / scale, start->y + 60 / scale};
        EXPECT_TRUE(runMainLoopUntil([&] { return stored.size() >= 2; }));
        settle();
        // One move: the store sets x, then y, and nothing after.
        ASSERT_EQ(stored.size(), 2u) << "one move, on release";
        EXPECT_NEAR(stored[0].x, expected.x, 1e-6);
        EXPECT_NEAR(stored[0].y, start->y, 1e-6);
        EXPECT_NEAR(stored[1].x, expected.x, 1e-6);
        EXPECT_NEAR(stored[1].y, expected.y, 1e-6);
        EXPECT_EQ(canvas.model().selectedID(), id);
        EXPECT_NEAR(frame(id).x, panned.x + 90, 1e-3) << "the card stays where it was let go";
        EXPECT_TRUE(store().tabMapVisible());
        // The session file has it once the save has run.
        ASSERT_TRUE(runMainLoopUntil([&] { return !store().savePending(); }));
        const auto saved = savedPosition(id);
        ASSERT_TRUE(saved);
        EXPECT_NEAR(saved->x, expected.x, 1e-6);
        EXPECT_NEAR(saved->y, expected.y, 1e-6);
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

TEST_F(TabMapWindowTest, ADraggedCardIsStoredOnceAndSavedAndTheFramesFollowPanAndDrag) {
    test::FixtureServer server;
    openThreePages(server);
    // With the sidebar floating over the page, and docked beside it, so the
    // map starts further right.
    for (const bool docked : {false, true}) {
        SCOPED_TRACE(docked ? "docked sidebar" : "floating sidebar");
        store().sidebarPinned.set(docked);
        test::press("ctrl+shift+m");
        ASSERT_TRUE(runMainLoopUntil([&] { return mapShown(); }));
        auto* sidebar = findWidget<SidebarView>(controller->window());
        ASSERT_TRUE(sidebar);
        if (docked) {
            ASSERT_TRUE(runMainLoopUntil([&] { return sidebar->get_mapped() && sidebar->docked(); }));
            EXPECT_GE(inWindow({0, 0}).x, sidebar->get_width()) << "the map lies beside the sidebar";
        }
        // The map and the sidebar come in over several frames: start once
        // the canvas and the frames it publishes hold still.
        const Uuid first = map()->canvas().model().nodes().at(0).id;
        ASSERT_TRUE(runMainLoopUntil([&] {
            const MapPoint origin = inWindow({0, 0});
            const TabMapCardFrame was = frame(first);
            settle();
            const TabMapCardFrame now = frame(first);
            return inWindow({0, 0}) == origin && now.x == was.x && now.y == was.y && now.width == was.width;
        }));
        dragAndPan();
        if (HasFatalFailure()) return;
        test::press("ctrl+shift+m");
        ASSERT_TRUE(runMainLoopUntil([&] { return !store().tabMapVisible() && !map(); }));
    }
}

TEST_F(TabMapWindowTest, ClicksReturnArrowsAndTheWheelActOnTheMapInTheWindow) {
    test::FixtureServer server;
    openThreePages(server);
    test::press("ctrl+shift+m");
    ASSERT_TRUE(runMainLoopUntil([&] { return mapShown(); }));
    Uuid first, second;
    {
        const auto& nodes = map()->canvas().model().nodes();
        first = nodes.at(0).id;
        second = nodes.at(1).id;
    }
    EXPECT_TRUE(map()->canvas().has_focus()) << "the map takes the keyboard as it opens";

    // A click selects the card under the pointer; Return opens it.
    moveTo(middle(frame(second)));
    mouse({"click", "1"});
    ASSERT_TRUE(runMainLoopUntil([&] { return map()->canvas().model().selectedID() == second; }));
    EXPECT_NE(store().selectedID.get(), second);
    test::press("Return");
    ASSERT_TRUE(runMainLoopUntil([&] { return !store().tabMapVisible() && !map(); }));
    EXPECT_EQ(store().selectedID.get(), second);
    ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_has_focus(GTK_WIDGET(store().selectedTab()->webView())); }));

    test::press("ctrl+shift+m");
    ASSERT_TRUE(runMainLoopUntil([&] { return mapShown(); }));
    TabMapCanvas& canvas = map()->canvas();
    // A click on empty space clears the selection ...
    moveTo(middle(frame(first)));
    mouse({"click", "1"});
    ASSERT_TRUE(runMainLoopUntil([&] { return canvas.model().selectedID() == first; }));
    const MapPoint empty = emptySpace();
    moveTo(empty);
    mouse({"click", "1"});
    ASSERT_TRUE(runMainLoopUntil([&] { return !canvas.model().selectedID(); }));
    // ... and a double-click there opens nothing.
    moveTo(middle(frame(first)));
    mouse({"click", "1"});
    ASSERT_TRUE(runMainLoopUntil([&] { return canvas.model().selectedID() == first; }));
    moveTo(empty);
    mouse({"click", "--repeat", "2", "--delay", "80", "1"});
    ASSERT_TRUE(runMainLoopUntil([&] { return !canvas.model().selectedID(); }));
    test::spinMainLoop(0.3);
    settle();
    EXPECT_TRUE(mapShown());
    EXPECT_FALSE(store().tabMapMorph.get());
    EXPECT_EQ(store().selectedID.get(), second);

    // The arrows pan the map, and the published frames with it, also
    // after a click on a header button.
    pointAt(map()->fitButton());
    mouse({"click", "1"});
    settle();
    EXPECT_TRUE(canvas.has_focus()) << "the keyboard stays with the map";
    struct Arrow {
        const char* key;
        double dx, dy;
    };
    const double step = TabMapCanvasModel::arrowStep;
    for (const Arrow& arrow : {Arrow{"Left", step, 0}, Arrow{"Up", 0, step}, Arrow{"Right", -step, 0},
                               Arrow{"Down", 0, -step}}) {
        const TabMapCardFrame before = frame(first);
        test::press(arrow.key);
        EXPECT_TRUE(runMainLoopUntil([&] { return !(frame(first) == before); })) << arrow.key;
        settle();
        EXPECT_NEAR(frame(first).x, before.x + arrow.dx, 1e-3) << arrow.key;
        EXPECT_NEAR(frame(first).y, before.y + arrow.dy, 1e-3) << arrow.key;
        EXPECT_TRUE(mapShown()) << arrow.key;
    }

    // A wheel notch zooms by e^0.1 about the pointer: the window point under
    // it stays, every frame grows away from it; a notch back undoes it.
    const double scale = canvas.model().scale();
    const TabMapCardFrame before = frame(first);
    // On a whole pixel, where the pointer can stand.
    const MapPoint at{std::round(before.x + 30), std::round(before.y + 20)};
    const double fromLeft = at.x - before.x, fromTop = at.y - before.y;
    moveTo(at);
    mouse({"click", "4"});
    ASSERT_TRUE(runMainLoopUntil([&] { return canvas.model().scale() > scale; }));
    settle();
    const double factor = std::exp(TabMapCanvasModel::zoomPerNotch);
    EXPECT_NEAR(canvas.model().scale(), scale * factor, 1e-9);
    EXPECT_NEAR(frame(first).x, at.x - fromLeft * factor, 1e-3);
    EXPECT_NEAR(frame(first).y, at.y - fromTop * factor, 1e-3);
    EXPECT_NEAR(frame(first).width, before.width * factor, 1e-3);
    mouse({"click", "5"});
    ASSERT_TRUE(runMainLoopUntil([&] { return canvas.model().scale() < scale * 1.01; }));
    settle();
    EXPECT_NEAR(canvas.model().scale(), scale, 1e-9);
    EXPECT_NEAR(frame(first).x, before.x, 1e-3);
    EXPECT_NEAR(frame(first).y, before.y, 1e-3);
    EXPECT_TRUE(mapShown());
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
