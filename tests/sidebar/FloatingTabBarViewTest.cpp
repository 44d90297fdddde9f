/*
 * Drives the real floating tab bar in a GTK window and checks its geometry, clicks, swipes and
 * hover delay. BarWindow writes a session of five tabs, opens a store from it and hands the store
 * and the fixture's manual clock to the bar. Tests then change the store or call the bar, wait
 * with settle() where the height has to change, and read the result from the widgets or the store.
 * The last test builds its own window to capture the bar above a loaded page.
 */
#include "sidebar/FloatingTabBar.hpp"

#include "foundation/Language.hpp"

#include <filesystem>

#include <gtest/gtest.h>
#include <gtkmm/init.h>
#include <gtkmm/overlay.h>

#include "model/StoreFixture.hpp"
#include "support/Display.hpp"
#include "support/FixtureServer.hpp"
#include "support/Views.hpp"
#include "support/Screenshot.hpp"

using namespace norvale;
using namespace norvale::storetest;

namespace {

struct BarWindow : test::DisplayReady {
    // Declared before the window, so it is destroyed after it and the clock passed to the bar
    // outlives the widget.
    Window fixture;
    std::shared_ptr<BrowserStore> store;
    Gtk::Window window;
    FloatingTabBar* bar = nullptr;

    explicit BarWindow(int width, std::size_t selected = 2) {
        std::vector<SavedTab> tabs;
        for (int index = 0; index < 5; ++index)
            tabs.push_back(savedTab("https://example.com/" + std::to_string(index), "Page " + std::to_string(index)));
        // The session is written before the store opens, since the store starts from it. Selecting
        // index 2 of five leaves two tabs on each side.
        fixture.writeSession(sessionOf(tabs, tabs[selected].id));
        store = fixture.open();
        bar = Gtk::make_managed<FloatingTabBar>(store, fixture.clock);
        window.set_child(*bar);
        window.set_default_size(width, 120);
        window.present();
        test::runMainLoopUntil([&] { return bar->get_width() == width; });
    }
    ~BarWindow() {
        window.close();
        store->tearDown();
    }
    // Waits for the bar's height animation to end.
    void settle() {
        // The target is read anew on each pass, so the wait follows the bar if it opens or closes
        // meanwhile.
        test::runMainLoopUntil([&] {
            const double target = bar->isOpen() ? FloatingTabBarLayout::openHeight : FloatingTabBarLayout::closedHeight;
            return bar->currentHeight() == target;
        });
        test::spinMainLoop(0.1);
    }
};

}  // namespace

TEST(FloatingTabBarView, PillsOfThePinnedBarAt520And120) {
    BarWindow wide(520);
    EXPECT_FALSE(wide.bar->isOpen());
    EXPECT_FALSE(wide.bar->pills()[2]->get_visible()) << "closed: only the strip";
    wide.store->topbarPinned.set(true);
    wide.settle();
    ASSERT_TRUE(wide.bar->isOpen());
    EXPECT_EQ(wide.bar->currentHeight(), FloatingTabBarLayout::openHeight);
    EXPECT_EQ(wide.bar->stripWidth(), 400);
    const auto& pills = wide.bar->pills();
    ASSERT_EQ(pills.size(), 5u);
    // The selected pill is centred and each neighbour begins 10 px beyond it.
    graphene_rect_t selected, next;
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(pills[2]->gobj()), GTK_WIDGET(wide.bar->gobj()), &selected));
    ASSERT_TRUE(gtk_widget_compute_bounds(GTK_WIDGET(pills[3]->gobj()), GTK_WIDGET(wide.bar->gobj()), &next));
    // Half of the 400 px strip less 20 gives 190, and centring that in 520 gives (520 - 190) / 2 =
    // 165. The next pill starts at 165 + 190 + 10 = 365.
    EXPECT_EQ(selected.size.width, 190);
    EXPECT_EQ(selected.origin.x, 165);
    EXPECT_EQ(next.origin.x - selected.origin.x, 200);
    EXPECT_EQ(std::string(pills[2]->get_tooltip_text()), localizedText("Edit the address (Ctrl+L)", "Adresi düzenle (Ctrl+L)"));
    EXPECT_EQ(pills[3]->get_tooltip_text(), Glib::ustring("Page 3"));
    EXPECT_FALSE(pills[0]->get_can_target()) << "two places away: outside the strip";
    test::saveScreenshot(GTK_WIDGET(wide.window.gobj()), test::screenshotPath("floating-tab-bar.png"));

    // At 120 px nothing is left for the strip, so both widths must be 0, not negative, even when
    // the bar is pinned open.
    BarWindow narrow(120);
    narrow.store->topbarPinned.set(true);
    narrow.settle();
    EXPECT_EQ(narrow.bar->stripWidth(), 0);
    EXPECT_EQ(narrow.bar->pillWidth(), 0);
}

TEST(FloatingTabBarView, PillsSelectOrEditAndASwipeSteps) {
    BarWindow bar(520);
    bar.store->topbarPinned.set(true);
    bar.settle();
    const auto ids = idsOf(bar.store->tabs.get());

    g_signal_emit_by_name(bar.bar->pills()[3]->gobj(), "clicked");
    EXPECT_EQ(bar.store->selectedID.get(), ids[3]);
    // The same click means something else now: pill 3 is already selected, so it opens the address
    // overlay for the current tab.
    g_signal_emit_by_name(bar.bar->pills()[3]->gobj(), "clicked");
    ASSERT_TRUE(bar.store->overlay().has_value());
    EXPECT_EQ(*bar.store->overlay(), BrowserOverlay::address(AddressIntent::currentTab));

    TabBarScrollEvent swipe;
    swipe.dx = 40;
    swipe.began = true;
    swipe.timestamp = 5;
    EXPECT_TRUE(bar.bar->handleScroll(swipe));
    EXPECT_EQ(bar.store->selectedID.get(), ids[4]);
    // An event 0.01 s later without the began flag belongs to the same gesture: it is consumed but
    // must not step again.
    swipe.began = false;
    swipe.timestamp = 5.01;
    EXPECT_TRUE(bar.bar->handleScroll(swipe)) << "the rest of the swipe is swallowed";
    EXPECT_EQ(bar.store->selectedID.get(), ids[4]);
    swipe.dx = -40;
    swipe.began = true;
    swipe.timestamp = 6;
    bar.bar->handleScroll(swipe);
    EXPECT_EQ(bar.store->selectedID.get(), ids[3]);
}

TEST(FloatingTabBarView, HoverOpensAndLeavingClosesAfterASecond) {
    BarWindow bar(520);
    TabBarScrollEvent swipe;
    swipe.dx = 40;
    swipe.began = true;
    EXPECT_FALSE(bar.bar->handleScroll(swipe)) << "the closed strip leaves scrolls to the page";

    bar.bar->setHovering(true);
    bar.settle();
    EXPECT_TRUE(bar.bar->isOpen());
    EXPECT_TRUE(bar.bar->pills()[2]->get_visible());
    bar.bar->setHovering(false);
    // The delay runs on the manual clock: 0.5 s leaves the bar open, and the further 0.6 s makes
    // 1.1, past the one-second limit. settle() then lets the height animation finish in the main
    // loop.
    bar.fixture.clock.advance(0.5);
    EXPECT_TRUE(bar.bar->isOpen());
    bar.fixture.clock.advance(0.6);
    bar.settle();
    EXPECT_FALSE(bar.bar->isOpen());
    EXPECT_EQ(bar.bar->currentHeight(), FloatingTabBarLayout::closedHeight);
}

TEST(FloatingTabBarView, ScreenshotOverAPage) {
    test::DisplayReady display;
    test::FixtureServer server;
    std::vector<SavedTab> tabs;
    for (const char* colour : {"#f4f1ea", "#20304a", "#e8f0e0"}) {
        // Adding 1 skips the '#', which would start a fragment in a URL: "#20304a" is served at
        // /20304a with the title Page 20304a.
        const std::string path = std::string("/") + (colour + 1);
        server.serve(path, std::string("<title>Page ") + (colour + 1) + "</title><body style='background:" + colour +
                               ";font-family:sans-serif;margin:80px'><h1>A page under the tab bar</h1></body>");
        tabs.push_back(savedTab(server.url(path), std::string("Page ") + (colour + 1)));
    }
    Window fixture;
    fixture.writeSession(sessionOf(tabs, tabs[1].id));
    auto store = fixture.open();
    store->topbarPinned.set(true);
    Gtk::Window window;
    Gtk::Overlay stage;
    auto tab = store->selectedTab();
    ASSERT_TRUE(tab->webView());
    auto* page = GTK_WIDGET(tab->webView());
    gtk_widget_set_hexpand(page, true);
    gtk_widget_set_vexpand(page, true);
    stage.set_child(*Glib::wrap(page));
    auto* bar = Gtk::make_managed<FloatingTabBar>(store, fixture.clock);
    stage.add_overlay(*bar);
    window.set_child(stage);
    window.set_default_size(900, 420);
    window.present();
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        // Work that is due on the manual clock runs when this is called, so the wait has to call
        // it on each pass.
        fixture.clock.runDue();
        return !tab->isLoading.get() && tab->title.get() == "Page 20304a";
    }));
    const std::string path = test::screenshotPath("floating-tab-bar-over-page.png");
    // A page can report itself loaded before it is painted, so the capture is repeated until the
    // file exceeds 5000 bytes.
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        test::spinMainLoop(0.3);
        return test::saveScreenshot(GTK_WIDGET(window.gobj()), path) && std::filesystem::file_size(path) > 5000;
    }));
    window.unset_child();
    store->tearDown();
}
