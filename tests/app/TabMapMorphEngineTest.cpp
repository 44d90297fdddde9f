// The morph between a page and its card in a real browser window whose
// timers run on a manual clock: the page shrinking into its card as the map
// opens and growing back as it closes, a closing morph turned round midway,
// a card that never shows, the fade of reduced motion, a tab with no picture,
// and the window closed in the middle of a morph.

#include "app/BrowserWindows.hpp"
#include "chrome/PageStage.hpp"
#include "model/store/BrowserStore.hpp"
#include "page/tab/BrowserTab.hpp"
#include "tabmap/TabMapMorph.hpp"
#include "tabmap/TabMapView.hpp"
#include "foundation/visual/Stylesheet.hpp"

#include "KeyWindowFixture.hpp"
#include "model/StoreFixture.hpp"
#include "support/Display.hpp"
#include "support/FixtureServer.hpp"
#include "support/Screenshot.hpp"
#include "support/TempFolder.hpp"

#include <gtest/gtest.h>
#include <gtkmm/settings.h>

#include <algorithm>
#include <cmath>

namespace norvale {
namespace {

using test::findWidget;
using test::runMainLoopUntil;

class TabMapMorphTest : public test::KeyWindowTest {
protected:
    bool onManualClock() const override { return true; }
    void TearDown() override {
        counter.disconnect();
        Gtk::Settings::get_default()->property_gtk_enable_animations() = true;
    }

    BrowserStore& store() { return *controller->store(); }
    TabMapMorphSurface& surface() { return *findWidget<TabMapMorphSurface>(controller->window()); }
    void openPages() {
        server.serve("/a", "<title>Alpha</title><body style='background:#c33'><h1>Alpha</h1></body>");
        server.serve("/b", "<title>Beta</title><body style='background:#36c'><h1>Beta</h1></body>");
        for (const auto& [path, title] : {std::pair{"/a", "Alpha"}, std::pair{"/b", "Beta"}}) {
            ASSERT_TRUE(store().openTab(storetest::address(server.url(path))));
            auto tab = store().selectedTab();
            // The tab's own timers run on the clock too.
            ASSERT_TRUE(runMainLoopUntil(
                [&] {
                    manualClock.advance(0.05);
                    return tab->webView() && !tab->isLoading.get() && tab->title.get() == title;
                }));
        }
        // The page on screen, laid out.
        ASSERT_TRUE(runMainLoopUntil(
            [&] { return gtk_widget_get_width(GTK_WIDGET(store().selectedTab()->webView())) > 0; }));
    }
    // Lets the window react to a change (its views refresh on the main
    // loop), then runs the clock's work that is due now.
    void settle() {
        test::spinMainLoop(0.05);
        manualClock.runDue();
        test::spinMainLoop(0.05);
    }
    void advance(double seconds) {
        // A hair over, so that steps summing to a due time reach it despite rounding.
        manualClock.advance(seconds + 1e-9);
        test::spinMainLoop(0.05);
    }
    // After a request: the card laid out, the morph started and its picture
    // taken, so the rectangle is on its way.
    void startMorph() {
        const Uuid tab = store().tabMapMorph.get()->tabID;
        ASSERT_TRUE(runMainLoopUntil([&] { return store().tabMapGeometry().frames.contains(tab); }));
        settle();
        ASSERT_TRUE(runMainLoopUntil([&] { return store().tabMapMorphReady.get(); }));
    }
    void openMapFully() {
        test::press("ctrl+shift+m");
        ASSERT_TRUE(runMainLoopUntil([&] { return store().tabMapMorph.get().has_value(); }));
        startMorph();
        advance(morphDuration);
        ASSERT_FALSE(store().tabMapMorph.get());
        test::spinMainLoop(0.05);
    }
    TabMapCardFrame pageFrame() {
        return {0, 0, static_cast<double>(surface().get_width()), static_cast<double>(surface().get_height())};
    }
    static void expectFrame(const TabMapCardFrame& actual, const TabMapCardFrame& expected) {
        EXPECT_NEAR(actual.x, expected.x, 0.5);
        EXPECT_NEAR(actual.y, expected.y, 0.5);
        EXPECT_NEAR(actual.width, expected.width, 0.5);
        EXPECT_NEAR(actual.height, expected.height, 0.5);
    }
    // The selected card's picture area in the surface's coordinates.
    TabMapCardFrame cardFrame() {
        const TabMapCardFrame f = store().tabMapGeometry().frames.at(*store().selectedID.get());
        graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(f.x), static_cast<float>(f.y)), out;
        EXPECT_TRUE(gtk_widget_compute_point(GTK_WIDGET(controller->window().gobj()), surface().gobj(), &in, &out));
        return {out.x, out.y, f.width, f.height};
    }
    int finishesSeen() const { return finishes; }
    void countFinishes() {
        counter = store().tabMapMorph.observe([this] {
            if (!store().tabMapMorph.get()) ++finishes;
        });
    }

    test::FixtureServer server;
    int finishes = 0;
    sigc::connection counter;
};

TEST_F(TabMapMorphTest, ThePageShrinksIntoItsCardAndGrowsBackFromTheSamePicture) {
    openPages();
    countFinishes();
    test::press("ctrl+shift+m");
    ASSERT_TRUE(runMainLoopUntil([&] { return store().tabMapMorph.get().has_value(); }));
    // The map is laid out but invisible until the morph is in place.
    ASSERT_TRUE(runMainLoopUntil([&] { return findWidget<TabMapView>(controller->window()) != nullptr; }));
    EXPECT_TRUE(pageStageFlags(store()).morphPending);
    startMorph();
    EXPECT_EQ(surface().snapshotsTaken(), 1);
    ASSERT_TRUE(surface().picture());
    EXPECT_EQ(gdk_texture_get_width(surface().picture()), surface().get_width());
    const TabMapCardFrame page = pageFrame(), card = cardFrame();
    auto look = surface().presentation();
    EXPECT_TRUE(look.shown);
    expectFrame(look.frame, page);
    EXPECT_DOUBLE_EQ(look.cornerRadius, 0);
    EXPECT_DOUBLE_EQ(look.scale, 1);

    // Midway, and the same request seen again (the map set visible anew):
    // the running morph goes on, no second picture, no restart.
    advance(0.2);
    const auto midway = surface().presentation();
    EXPECT_LT(midway.frame.width, page.width - 1);
    EXPECT_GT(midway.frame.width, card.width + 1);
    store().setTabMapVisible(true);
    settle();
    EXPECT_EQ(surface().snapshotsTaken(), 1);
    EXPECT_NEAR(surface().presentation().frame.width, midway.frame.width, 1e-9);
    EXPECT_TRUE(store().tabMapMorph.get().has_value());

    // The end: the rectangle on the card with its corners, reported once.
    advance(0.2);
    EXPECT_EQ(finishesSeen(), 1);
    look = surface().presentation();
    expectFrame(look.frame, card);
    EXPECT_NEAR(look.cornerRadius, card.width * 7 / 218, 1e-9);
    EXPECT_NEAR(look.scale, card.width / page.width, 1e-9);
    EXPECT_TRUE(store().tabMapVisible());
    EXPECT_TRUE(pageStageFlags(store()).mapShown);
    // The model's change hides the rectangle; the picture stays.
    ASSERT_TRUE(runMainLoopUntil([&] { return !surface().presentation().shown; }));
    EXPECT_EQ(surface().pictureTab(), store().selectedID.get());
    advance(1);
    EXPECT_EQ(finishesSeen(), 1);

    // Closing onto the same tab grows the card back from the same picture.
    test::press("ctrl+shift+m");
    ASSERT_TRUE(runMainLoopUntil([&] { return store().tabMapMorph.get().has_value(); }));
    ASSERT_FALSE(store().tabMapMorph.get()->opening);
    startMorph();
    EXPECT_EQ(surface().snapshotsTaken(), 1);
    look = surface().presentation();
    expectFrame(look.frame, card);
    EXPECT_NEAR(look.cornerRadius, card.width * 7 / 218, 1e-9);
    advance(morphDuration);
    EXPECT_EQ(finishesSeen(), 2);
    EXPECT_FALSE(store().tabMapVisible());
    ASSERT_TRUE(runMainLoopUntil([&] { return gtk_widget_has_focus(GTK_WIDGET(store().selectedTab()->webView())); }));
    // The hidden map drops the picture: the next opening takes a new one.
    ASSERT_TRUE(runMainLoopUntil([&] { return !surface().presentation().shown && !surface().pictureTab(); }));
    openMapFully();
    EXPECT_EQ(surface().snapshotsTaken(), 2);
}

TEST_F(TabMapMorphTest, AClosingMorphTurnedRoundGoesOnFromWhereTheRectangleIs) {
    openPages();
    openMapFully();
    const TabMapCardFrame card = cardFrame();
    test::press("ctrl+shift+m");
    ASSERT_TRUE(runMainLoopUntil([&] { return store().tabMapMorph.get().has_value(); }));
    startMorph();
    advance(0.25);
    const auto midway = surface().presentation();
    ASSERT_GT(midway.frame.width, card.width + 1);
    ASSERT_GT(midway.cornerRadius, 0);

    test::press("ctrl+shift+m");
    ASSERT_TRUE(runMainLoopUntil([&] { return store().tabMapMorph.get() && store().tabMapMorph.get()->opening; }));
    settle();
    ASSERT_TRUE(store().tabMapMorphReady.get());
    // No jump and no new picture.
    const auto turned = surface().presentation();
    expectFrame(turned.frame, midway.frame);
    EXPECT_NEAR(turned.cornerRadius, midway.cornerRadius, 1e-6);
    EXPECT_NEAR(turned.scale, midway.scale, 1e-6);
    EXPECT_EQ(surface().snapshotsTaken(), 1);
    // Past the closing morph's own end the map is still there; the opening
    // one ends on the card.
    advance(0.2);
    EXPECT_TRUE(store().tabMapVisible());
    EXPECT_LT(surface().presentation().frame.width, midway.frame.width);
    advance(0.2);
    EXPECT_FALSE(store().tabMapMorph.get());
    EXPECT_TRUE(store().tabMapVisible());
    expectFrame(surface().presentation().frame, card);
}

TEST_F(TabMapMorphTest, ACardThatNeverShowsEndsTheMorphAfterFortyChecksWithoutAnimation) {
    openPages();
    openMapFully();
    for (const bool opening : {true, false}) {
        SCOPED_TRACE(opening ? "opening" : "closing");
        ASSERT_TRUE(store().tabMapVisible());
        // A tab with no card on the map.
        store().tabMapMorph.set(TabMapMorphRequest{Uuid::random(), Uuid::random(), opening});
        settle();
        advance(0.63);
        EXPECT_TRUE(store().tabMapMorph.get().has_value());
        advance(0.02);
        EXPECT_FALSE(store().tabMapMorph.get());
        EXPECT_FALSE(store().tabMapMorphReady.get());
        EXPECT_FALSE(surface().presentation().shown);
        EXPECT_EQ(store().tabMapVisible(), opening);
    }
}

TEST_F(TabMapMorphTest, ReducedMotionFadesOverTheWholePage) {
    Gtk::Settings::get_default()->property_gtk_enable_animations() = false;
    openPages();
    // Opening fades the page picture out over the map, closing fades it in.
    struct Case {
        const char* name;
        double from, to;
    };
    for (const Case c : {Case{"opening", 1, 0}, Case{"closing", 0, 1}}) {
        SCOPED_TRACE(c.name);
        test::press("ctrl+shift+m");
        ASSERT_TRUE(runMainLoopUntil([&] { return store().tabMapMorph.get().has_value(); }));
        startMorph();
        EXPECT_NEAR(surface().presentation().opacity, c.from, 1e-9);
        advance(morphReducedDuration / 2);
        auto look = surface().presentation();
        expectFrame(look.frame, pageFrame());
        EXPECT_NEAR(look.opacity, 0.5, 0.01);
        EXPECT_DOUBLE_EQ(look.cornerRadius, 0);
        manualClock.advance(morphReducedDuration / 2 + 1e-9);
        EXPECT_FALSE(store().tabMapMorph.get());
        look = surface().presentation();
        EXPECT_NEAR(look.opacity, c.to, 1e-9);
        expectFrame(look.frame, pageFrame());
        test::spinMainLoop(0.05);
    }
    EXPECT_FALSE(store().tabMapVisible());
}

TEST_F(TabMapMorphTest, ALoadingTabWithNoPictureGrowsAsAPlainRectangleOfTheWindowBackground) {
    server.route("/slow", [](const test::FixtureServer::Request&) {
        test::FixtureServer::Response response;
        response.holdOpen = true;
        return response;
    });
    openPages();
    // A tab opened behind the others and still loading: it has a web view,
    // but is not snapshotted when closing; it has never been on screen, so
    // it has no thumbnail, and it has no icon.
    const auto before = storetest::idsOf(store().tabs.get());
    ASSERT_TRUE(store().openTab(storetest::address(server.url("/slow")), TabPlacement::background));
    std::shared_ptr<BrowserTab> first;
    for (const auto& tab : store().tabs.get())
        if (std::find(before.begin(), before.end(), tab->id()) == before.end()) first = tab;
    ASSERT_TRUE(first);
    ASSERT_NE(first->id(), store().selectedID.get());
    ASSERT_TRUE(runMainLoopUntil([&] { return first->isLoading.get(); }));
    openMapFully();
    ASSERT_TRUE(runMainLoopUntil([&] { return store().tabMapGeometry().frames.contains(first->id()); }));
    EXPECT_FALSE(store().tabMapGeometry().images.contains(first->id()));
    store().activateTabMapNode(first->id());
    startMorph();
    advance(0.2);
    const auto look = surface().presentation();
    ASSERT_TRUE(look.shown);
    EXPECT_FALSE(surface().picture());
    EXPECT_EQ(surface().snapshotsTaken(), 1);

    // Drawn: the middle of the rectangle is the window background.
    test::TempFolder folder;
    const std::string path = folder.file("morph.png");
    ASSERT_TRUE(test::saveScreenshot(GTK_WIDGET(controller->window().gobj()), path));
    GdkTexture* shot = gdk_texture_new_from_filename(path.c_str(), nullptr);
    ASSERT_TRUE(shot);
    graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(look.frame.x + look.frame.width / 2),
                                              static_cast<float>(look.frame.y + look.frame.height / 2)),
                     out;
    ASSERT_TRUE(gtk_widget_compute_point(surface().gobj(), GTK_WIDGET(controller->window().gobj()), &in, &out));
    const int width = gdk_texture_get_width(shot);
    std::vector<guint32> pixels(static_cast<std::size_t>(width) * gdk_texture_get_height(shot));
    gdk_texture_download(shot, reinterpret_cast<guchar*>(pixels.data()), static_cast<gsize>(width) * 4);
    const guint32 pixel = pixels[static_cast<std::size_t>(std::lround(out.y)) * width + std::lround(out.x)];
    g_object_unref(shot);
    const GdkRGBA background = morphBackground(surface());
    EXPECT_NEAR(((pixel >> 16) & 0xff) / 255.0, background.red, 0.02);
    EXPECT_NEAR(((pixel >> 8) & 0xff) / 255.0, background.green, 0.02);
    EXPECT_NEAR((pixel & 0xff) / 255.0, background.blue, 0.02);

    advance(0.2);
    EXPECT_FALSE(store().tabMapVisible());
    EXPECT_EQ(store().selectedID.get(), first->id());
}

TEST_F(TabMapMorphTest, AWindowClosedMidMorphReportsNothing) {
    // Closed while the page's picture is being taken, and while the rectangle moves.
    for (const bool pictureTaken : {false, true}) {
        SCOPED_TRACE(pictureTaken ? "moving" : "snapshot pending");
        if (pictureTaken) {
            ASSERT_TRUE(windows->newWindow(std::nullopt, WindowPrivacy::ordinary));
            controller = windows->activeController();
            controller->bringForward();
            ASSERT_TRUE(runMainLoopUntil([&] { return controller->window().is_active(); }));
        }
        openPages();
        test::press("ctrl+shift+m");
        ASSERT_TRUE(runMainLoopUntil([&] { return store().tabMapMorph.get().has_value(); }));
        const auto request = *store().tabMapMorph.get();
        const Uuid tab = request.tabID;
        ASSERT_TRUE(runMainLoopUntil([&] { return store().tabMapGeometry().frames.contains(tab); }));
        if (pictureTaken) {
            startMorph();
            advance(0.2);
        } else {
            test::spinMainLoop(0.05);
            manualClock.runDue();
            ASSERT_EQ(surface().snapshotsTaken(), 1);
        }
        auto keep = controller->store();
        bool gone = false;
        surface().signal_destroy().connect([&] { gone = true; });
        controller->close();
        controller.reset();
        // The window goes on a later turn of the windows' clock.
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                manualClock.runDue();
                return gone;
            }));
        // The snapshot comes back, the clock passes the end: nothing reaches the model.
        test::spinMainLoop(0.5);
        manualClock.advance(2);
        test::spinMainLoop(0.1);
        ASSERT_TRUE(keep->tabMapMorph.get());
        EXPECT_EQ(keep->tabMapMorph.get()->id, request.id);
    }
}

}  // namespace
}  // namespace norvale
