/*
 * Runs the hover preview against a real web page and a sleeping tab. The fixture serves a page,
 * opens a store on a two-tab session and shows the selected tab's view in a window; the tests then
 * hover the row and move time on. Two kinds of time are in play: the fixture's clock drives the
 * hover delay and is advanced by hand, while page loads and the preview's appearance need the real
 * main loop to run.
 */
#include "sidebar/TabHoverPreview.hpp"

#include <gtest/gtest.h>
#include <gtkmm/init.h>

#include "model/StoreFixture.hpp"
#include "support/Display.hpp"
#include "support/Views.hpp"
#include "support/FixtureServer.hpp"

using namespace norvale;
using namespace norvale::storetest;

namespace {

const double kWait = 60;  // an upper bound only

// A window with a row label beside the selected tab's page, and one
// sleeping tab after it.
struct PreviewWindow : test::DisplayReady {
    test::FixtureServer server;
    Window fixture;
    std::shared_ptr<BrowserStore> store;
    // The base class is constructed before the members, so DisplayReady has done its work by the
    // time these widgets are made.
    Gtk::Window window;
    Gtk::Box box{Gtk::Orientation::HORIZONTAL};
    Gtk::Label row{"Row"};

    PreviewWindow() {
        server.serve("/red", "<title>Red</title><body style='background:#c00'></body>");
        const auto awake = savedTab(server.url("/red"), "Red");
        const auto asleep = savedTab(server.url("/red"), "Sleeping");
        // Written before open(), with the first tab selected, so that tab 0 has a web view to put
        // in the window and tab 1 stays asleep.
        fixture.writeSession(sessionOf({awake, asleep}, awake.id));
        store = fixture.open();
        box.append(row);
        auto* view = GTK_WIDGET(store->tabs.get()[0]->webView());
        // Gives the page the width the label leaves over, so its picture is well above the 100 px
        // the test asks for.
        gtk_widget_set_hexpand(view, true);
        gtk_box_append(box.gobj(), view);
        window.set_child(box);
        window.set_default_size(800, 500);
        window.present();
        EXPECT_TRUE(test::runMainLoopUntil(
            [&] {
                // The hand-driven clock does not run its due work by itself, so each pass of the
                // wait does it.
                fixture.clock.runDue();
                auto* page = store->tabs.get()[0]->webView();
                return page && !webkit_web_view_is_loading(page) && gtk_widget_get_mapped(view);
            },
            kWait));
    }
    ~PreviewWindow() {
        window.close();
        store->tearDown();
    }
};

}  // namespace

TEST(TabHoverPreviewEngine, AnAwakeTabShowsItsSnapshotOnlyAfterTheDelay) {
    PreviewWindow window;
    TabHoverPreview preview(window.row, window.store->tabs.get()[0], window.fixture.clock);

    preview.setHovered(true);
    window.fixture.clock.advance(0.3);
    preview.setHovered(false);
    window.fixture.clock.advance(2);
    // Moving the clock alone would not show a preview that arrives through the main loop, so real
    // time is given before checking that nothing opened.
    test::spinMainLoop(0.3);
    EXPECT_FALSE(preview.previewVisible()) << "left before 0.65 s: nothing opens";

    preview.setHovered(true);
    window.fixture.clock.advance(0.6);
    test::spinMainLoop(0.3);
    EXPECT_FALSE(preview.previewVisible());
    // 0.6 + 0.05 reaches the 0.65 s delay exactly. The earlier 0.3 s hover must not count towards
    // it.
    window.fixture.clock.advance(0.05);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return preview.previewVisible(); }, kWait));
    ASSERT_NE(preview.previewImage(), nullptr);
    EXPECT_GT(gdk_texture_get_width(preview.previewImage()), 100);
    EXPECT_TRUE(preview.popover().get_visible());

    preview.setHovered(false);
    EXPECT_FALSE(preview.previewVisible()) << "leaving closes at once";
    EXPECT_FALSE(preview.popover().get_visible());
    EXPECT_NE(preview.previewImage(), nullptr) << "the picture is kept";
}

TEST(TabHoverPreviewEngine, ASleepingTabShowsTheMoonAndStaysAsleep) {
    PreviewWindow window;
    const auto sleeping = window.store->tabs.get()[1];
    // Without this the later check that the tab was not woken would prove nothing.
    ASSERT_EQ(sleeping->webView(), nullptr);
    TabHoverPreview preview(window.row, sleeping, window.fixture.clock);
    preview.setHovered(true);
    window.fixture.clock.advance(0.65);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return preview.previewVisible(); }, kWait));
    EXPECT_EQ(sleeping->webView(), nullptr) << "not woken";
    EXPECT_EQ(preview.previewImage(), nullptr);
    auto* content = preview.popover().get_child();
    ASSERT_NE(content, nullptr);
    bool moon = false, title = false;
    // The popover's children are found by widget name, so renaming them in the preview breaks this
    // test. The title must also carry the tab's own text.
    for (auto* child = content->get_first_child(); child; child = child->get_next_sibling()) {
        moon = moon || child->get_name() == "tab-hover-moon";
        if (auto* label = dynamic_cast<Gtk::Label*>(child); label && child->get_name() == "tab-hover-title")
            title = label->get_text() == "Sleeping";
    }
    EXPECT_TRUE(moon);
    EXPECT_TRUE(title);
}
