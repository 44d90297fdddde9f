// The page area's holder of a tab's web view, with real web views: one view
// at a time, views in element full screen left where they are, and focus
// given once per request.

#include "page/content/WebContentView.hpp"

#include "TabEngineFixtures.hpp"
#include "page/content/ElementFullScreen.hpp"
#include "page/tab/BrowserWebView.hpp"
#include "support/FixtureServer.hpp"

#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/init.h>

#include <memory>

using namespace norvale;

namespace {

GObjectHolder<WebKitWebView> newWebView() {
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    g_object_ref_sink(view);
    return GObjectHolder<WebKitWebView>::adopt(view);
}

GtkWidget* parentOf(WebKitWebView* view) { return gtk_widget_get_parent(GTK_WIDGET(view)); }

int childCount(Gtk::Widget& widget) {
    int count = 0;
    for (GtkWidget* child = gtk_widget_get_first_child(widget.gobj()); child;
         child = gtk_widget_get_next_sibling(child))
        ++count;
    return count;
}

// Full screen as the engine announces it, without the engine acting on it:
// the state is what the holder goes by.
void announceFullScreen(WebKitWebView* view, bool entering) {
    trackElementFullScreen(view);
    // Stops the emission after the tracking handler, before the engine's own.
    const gulong stop =
        g_signal_connect(view, entering ? "enter-fullscreen" : "leave-fullscreen",
                         G_CALLBACK(+[](WebKitWebView*, gpointer) -> gboolean { return TRUE; }), nullptr);
    gboolean handled = FALSE;
    g_signal_emit_by_name(view, entering ? "enter-fullscreen" : "leave-fullscreen", &handled);
    g_signal_handler_disconnect(view, stop);
}

bool hasFocus(WebKitWebView* view) {
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(view));
    GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
    return focus && (focus == GTK_WIDGET(view) || gtk_widget_is_ancestor(focus, GTK_WIDGET(view)));
}

class WebContentViewEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureDisplay();
        Gtk::init_gtkmm_internals();
    }
};

TEST_F(WebContentViewEngineTest, HoldsOneWebViewAtATimeTakenFromWhereverItWas) {
    auto first = newWebView();
    auto second = newWebView();
    GtkWidget* elsewhere = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    g_object_ref_sink(elsewhere);
    gtk_box_append(GTK_BOX(elsewhere), GTK_WIDGET(second.get()));

    WebContentView content;
    content.attach(first.get());
    content.attach(first.get());
    EXPECT_EQ(childCount(content), 1);
    EXPECT_EQ(parentOf(first.get()), GTK_WIDGET(content.gobj()));
    EXPECT_EQ(content.hostedWebView(), first.get());

    content.attach(second.get());
    EXPECT_EQ(childCount(content), 1);
    EXPECT_EQ(parentOf(second.get()), GTK_WIDGET(content.gobj()));
    EXPECT_EQ(parentOf(first.get()), nullptr);
    EXPECT_EQ(gtk_widget_get_first_child(elsewhere), nullptr);

    // Another holder takes the view; letting go here leaves it there.
    WebContentView other;
    other.attach(second.get());
    EXPECT_EQ(parentOf(second.get()), GTK_WIDGET(other.gobj()));
    content.detach();
    EXPECT_EQ(parentOf(second.get()), GTK_WIDGET(other.gobj()));
    EXPECT_EQ(content.hostedWebView(), nullptr);
    other.detach();
    EXPECT_EQ(parentOf(second.get()), nullptr);
    g_object_unref(elsewhere);
}

TEST_F(WebContentViewEngineTest, ForgetsAWebViewItsTabLetGo) {
    WebContentView content;
    auto tabView = std::make_unique<BrowserWebView>(newWebView());
    content.update(tabView->view(), std::nullopt);
    ASSERT_EQ(content.hostedWebView(), tabView->view());
    tabView.reset();
    EXPECT_EQ(content.hostedWebView(), nullptr);
    EXPECT_EQ(childCount(content), 0);
}

TEST_F(WebContentViewEngineTest, LeavesAWebViewInFullScreenWhereItIs) {
    auto view = newWebView();
    GtkWidget* elsewhere = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    g_object_ref_sink(elsewhere);
    gtk_box_append(GTK_BOX(elsewhere), GTK_WIDGET(view.get()));
    WebContentView content;

    announceFullScreen(view.get(), true);
    ASSERT_TRUE(isInElementFullScreen(view.get()));
    content.attach(view.get());
    EXPECT_EQ(parentOf(view.get()), elsewhere);
    EXPECT_EQ(content.hostedWebView(), nullptr);

    // The next update after full screen ends takes it.
    announceFullScreen(view.get(), false);
    content.update(view.get(), std::nullopt);
    EXPECT_EQ(parentOf(view.get()), GTK_WIDGET(content.gobj()));

    // Letting go while in full screen forgets the view where it stands.
    announceFullScreen(view.get(), true);
    content.detach();
    EXPECT_EQ(content.hostedWebView(), nullptr);
    EXPECT_EQ(parentOf(view.get()), GTK_WIDGET(content.gobj()));
    announceFullScreen(view.get(), false);
    content.attach(view.get());
    EXPECT_EQ(childCount(content), 1);
    EXPECT_EQ(content.hostedWebView(), view.get());
    g_object_unref(elsewhere);
}

TEST_F(WebContentViewEngineTest, LettingGoOfAPageInFullScreenAsksItToLeave) {
    test::FixtureServer server;
    server.serve("/video", "<title>Full</title><div id='stage' style='width:100px;height:100px'></div>");
    auto tab = test::makeEngineTab(server.url("/video"));
    tab->ensureWebView();
    WebKitWebView* view = tab->webView();
    auto* content = Gtk::make_managed<WebContentView>();
    test::ShownWindow shown(GTK_WIDGET(content->gobj()));
    content->update(view, std::nullopt);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return test::pageSettled(*tab, "Full"); }, test::kEngineWait));

    test::evaluate(view, "document.getElementById('stage').requestFullscreen().catch(() => {}); true");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return isInElementFullScreen(view); }, test::kEngineWait));
    content->detach();
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !isInElementFullScreen(view); }, test::kEngineWait));
    EXPECT_EQ(parentOf(view), GTK_WIDGET(content->gobj()));
    EXPECT_TRUE(test::runMainLoopUntil(
        [&] { return test::evaluate(view, "document.fullscreenElement === null") == true; }, test::kEngineWait));
}

TEST_F(WebContentViewEngineTest, GivesFocusOncePerRequestAndOnlyInItsOwnWindow) {
    auto view = newWebView();
    auto* content = Gtk::make_managed<WebContentView>();
    auto* field = Gtk::make_managed<Gtk::Entry>();
    const Uuid first = Uuid::random();

    // Asked before the holder is in a window: carried out once it is.
    content->update(view.get(), first);
    EXPECT_EQ(content->appliedFocus(), std::nullopt);
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(box), GTK_WIDGET(field->gobj()));
    gtk_box_append(GTK_BOX(box), GTK_WIDGET(content->gobj()));
    test::ShownWindow window(box);
    EXPECT_EQ(content->appliedFocus(), first);
    EXPECT_TRUE(hasFocus(view.get()));

    // The same request again does not take focus back from the field.
    field->grab_focus();
    content->update(view.get(), first);
    EXPECT_FALSE(hasFocus(view.get()));
    const Uuid second = Uuid::random();
    content->update(view.get(), second);
    EXPECT_TRUE(hasFocus(view.get()));

    // Not while the page is in full screen; the request waits.
    field->grab_focus();
    announceFullScreen(view.get(), true);
    const Uuid third = Uuid::random();
    content->update(view.get(), third);
    EXPECT_FALSE(hasFocus(view.get()));
    announceFullScreen(view.get(), false);
    content->update(view.get(), third);
    EXPECT_TRUE(hasFocus(view.get()));
    EXPECT_EQ(content->appliedFocus(), third);

    // Not while the view is in another window than the holder.
    auto* other = Gtk::make_managed<WebContentView>();
    test::ShownWindow otherWindow(GTK_WIDGET(other->gobj()));
    other->attach(view.get());
    field->grab_focus();
    content->update(view.get(), Uuid::random());
    EXPECT_EQ(content->appliedFocus(), third);
}

}  // namespace
