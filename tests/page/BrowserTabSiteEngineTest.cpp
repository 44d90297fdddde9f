// The tab's site commands on the real engine: blocking off for a site, and
// clearing a site's data while another site's stays.

#include "page/tab/BrowserTab.hpp"

#include "TabEngineFixtures.hpp"
#include "TabFixtures.hpp"
#include "foundation/Preferences.hpp"
#include "page/sheets/SheetHost.hpp"
#include "services/blocker/ContentBlocker.hpp"
#include "support/Display.hpp"
#include "support/FixtureServer.hpp"
#include "support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace norvale;
using test::evaluate;

namespace {

const double kWait = 60;  // an upper bound only

TEST(BrowserTabSiteEngineTest, BlockingOffForTheSiteReloadsWithoutTheFilter) {
    test::ensureDisplay();
    test::TempFolder rules;
    auto compiledBlocker = test::trackerBlocker(rules.path());
    ASSERT_TRUE(compiledBlocker);
    ContentBlocker& blocker = *compiledBlocker;

    test::FixtureServer server;
    server.serve("/page", "<title>Page</title><script src='/tracker.js'></script>");
    server.serve("/tracker.js", "window.trackerRan = true;", "text/javascript");
    Preferences preferences(std::nullopt);
    // The host as the address writes it; the exception is kept lower-cased.
    auto tab = test::makeEngineTab("http://LOCALHOST:" + std::to_string(server.port()) + "/page",
                                   {.preferences = &preferences, .blocker = &blocker});
    tab->ensureWebView();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return test::pageSettled(*tab, "Page"); }, kWait));
    EXPECT_EQ(server.requestCount("/tracker.js"), 0);

    tab->turnOffBlockerAndReload();
    EXPECT_EQ(preferences.stored().blockerExceptions, std::vector<std::string>{"localhost"});
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return server.requestCount("/tracker.js") == 1 && test::pageSettled(*tab, "Page"); }, kWait));
    EXPECT_EQ(evaluate(tab->webView(), "window.trackerRan === true"), true);
}

TEST(BrowserTabSiteEngineTest, ClearingASitesDataKeepsAnotherSitesAndReloads) {
    test::ensureDisplay();
    test::FixtureServer server;
    server.serve("/page", "<title>Page</title><script>document.cookie = 'kept=' + location.hostname;</script>");
    auto session = test::ephemeralSession();
    const std::string port = std::to_string(server.port());
    auto cleared = test::makeEngineTab("http://127.0.0.1:" + port + "/page", {.session = session});
    auto other = test::makeEngineTab("http://localhost:" + port + "/page", {.session = session});
    cleared->ensureWebView();
    other->ensureWebView();
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return test::pageSettled(*cleared, "Page") && test::pageSettled(*other, "Page"); }, kWait));
    ASSERT_EQ(evaluate(cleared->webView(), "document.cookie"), "kept=127.0.0.1");
    // Without the page setting it again on its reload.
    server.serve("/page", "<title>Page</title>");

    // The sheet: "Cancel" removes nothing.
    test::ShownWindow shown(*cleared);
    cleared->confirmClearSiteData();
    GtkWidget* dialog = test::waitForDialog(shown.window);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(test::dialogTexts(dialog).first, "Delete site data for 127.0.0.1?");
    gtk_dialog_response(GTK_DIALOG(dialog), sheetresponse::secondButton);
    test::spinMainLoop(0.3);
    EXPECT_EQ(server.requestCount("/page"), 2);
    EXPECT_EQ(evaluate(cleared->webView(), "document.cookie"), "kept=127.0.0.1");

    cleared->confirmClearSiteData();
    dialog = test::waitForDialog(shown.window);
    ASSERT_TRUE(dialog);
    gtk_dialog_response(GTK_DIALOG(dialog), sheetresponse::firstButton);
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return server.requestCount("/page") == 3 && test::pageSettled(*cleared, "Page"); }, kWait));
    EXPECT_EQ(evaluate(cleared->webView(), "document.cookie"), "");
    EXPECT_EQ(evaluate(other->webView(), "document.cookie"), "kept=localhost");
}

}  // namespace
