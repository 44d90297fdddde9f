// Proves the test session: a real web view loads a page from the fixture
// server under Xvfb and reports its title.

#include "support/Display.hpp"
#include "support/FixtureServer.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace {

TEST(HarnessEngineTest, WebViewLoadsFixturePageAndReadsItsTitle) {
    norvale::test::ensureDisplay();
    norvale::test::FixtureServer server;
    server.serveFixture("/title.html", "harness/fixtures/title.html");

    GtkWidget* window = gtk_window_new();
    GtkWidget* view = webkit_web_view_new();
    gtk_window_set_child(GTK_WINDOW(window), view);
    gtk_window_present(GTK_WINDOW(window));

    bool finished = false;
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
                         if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
                     }),
                     &finished);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), server.url("/title.html").c_str());
    ASSERT_TRUE(norvale::test::runMainLoopUntil([&] { return finished; }, 60));
    // The title may arrive just after the load finishes.
    ASSERT_TRUE(norvale::test::runMainLoopUntil(
        [&] {
            const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(view));
            return title && std::string(title) == "Harness fixture";
        }));
    EXPECT_EQ(server.requestCount("/title.html"), 1);
    gtk_window_destroy(GTK_WINDOW(window));
}

}  // namespace
