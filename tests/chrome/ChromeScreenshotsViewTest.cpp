// Screenshots of a browser window: a page, the failure card, and the
// notices, in English light and Turkish dark. The files land in the test's
// folder under screenshots/.

#include "ChromeViewSupport.hpp"

#include "foundation/Appearance.hpp"
#include "foundation/Language.hpp"
#include "page/tab/BrowserTab.hpp"

#include <filesystem>

using namespace norvale;
using namespace norvale::chrometest;
using test::FixtureServer;

namespace {

// Each look gets a window of its own, built after the appearance and language are applied, so its
// views start out in that look. Within a pass the order matters: the page is shot first, then the
// notices are put up, shot and cleared, and the failing tab is selected last.
TEST(ChromeScreenshotsViewTest, APageTheFailureCardAndTheNoticesInBothLooks) {
    ensureChromeDisplay();
    FixtureServer server;
    server.serve("/", "<title>Norvale</title><body style='font-family:sans-serif;background:#f4f1ea;margin:48px'>"
                      "<h1>A quiet page</h1><p>Served from 127.0.0.1 for the window's screenshots.</p></body>");
    // Holding the response open keeps the request unanswered, so this tab's load ends by timeout
    // and not by an HTTP answer.
    server.route("/never", [](const FixtureServer::Request&) {
        FixtureServer::Response response;
        response.holdOpen = true;
        return response;
    });
    struct Look {
        AppAppearance appearance;
        AppLanguage language;
    };
    for (const Look look : {Look{AppAppearance::light, AppLanguage::en}, Look{AppAppearance::dark, AppLanguage::tr}}) {
        applyAppearance(look.appearance);
        LanguageCenter::shared().setLanguage(look.language);
        // Light and English give "light-en", so the page's shot is chrome-page-light-en.png. The
        // names checked after the loop depend on this pattern.
        const std::string suffix = std::string(rawValue(look.appearance)) + "-" + std::string(rawValue(look.language));
        const SavedTab shown = storetest::savedTab(server.url("/"), "Norvale");
        const SavedTab failing = storetest::savedTab(server.url("/never"), "Never");
        ChromeWindow chrome(storetest::sessionOf({shown, failing}, shown.id), 1000, 640);
        auto tab = chrome.store->selectedTab();
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !tab->isLoading.get() && tab->title.get() == "Norvale"; }, kWait));
        chrome.settle();
        // The web process draws its first frame some time after the load:
        // until it has, the page's shot is one flat colour, a small file.
        const std::string pageShot = "chrome-page-" + suffix + ".png";
        const auto pageShotPath = std::filesystem::current_path() / "screenshots" / pageShot;
        // Each try spins the main loop for 0.3 seconds, overwrites the same PNG and measures it.
        // The size is read after a successful save, because file_size throws when the file is
        // missing.
        EXPECT_TRUE(test::runMainLoopUntil(
            [&] {
                test::spinMainLoop(0.3);
                return saveScreenshot(chrome.window, pageShot) && std::filesystem::file_size(pageShotPath) > 5000;
            },
            kWait));

        // The closed-tab notice with a toast above it.
        chrome.store->recentlyClosedID.set(Uuid::random());
        // The text is picked when this line runs, so the language has to be set before it. Both
        // notices stand at once in the shot.
        chrome.store->notice.set(localizedText("Link copied.", "Bağlantı kopyalandı."));
        chrome.settle();
        chrome.settleAnimations();
        EXPECT_TRUE(saveScreenshot(chrome.window, "chrome-notice-" + suffix + ".png"));
        // Both are cleared before the failing tab is selected, or they would show over the failure
        // card.
        chrome.store->recentlyClosedID.set(std::nullopt);
        chrome.store->notice.set(std::nullopt);

        chrome.store->selectTab(failing.id);
        auto broken = chrome.store->selectedTab();
        // The load has to be under way before the clock moves, since its timeout counts from
        // there.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return broken->isLoading.get(); }, kWait));
        ASSERT_TRUE(test::runMainLoopUntil(
            [&] {
                // The window runs on a manual clock, so the timeout passes without a real wait.
                // Every pass of the wait moves it by a whole request timeout, which also reaches a
                // timer armed after an earlier pass.
                chrome.fixture.clock.advance(BrowserTab::Delays().requestTimeout);
                return broken->failure.get().has_value();
            },
            kWait));
        chrome.settle();
        chrome.settleAnimations();
        EXPECT_TRUE(saveScreenshot(chrome.window, "chrome-failure-" + suffix + ".png"));
    }
    // These three names cover both looks and all three kinds of shot. The notice and failure shots
    // have no size check inside the loop.
    for (const char* name : {"chrome-page-light-en.png", "chrome-failure-dark-tr.png", "chrome-notice-dark-tr.png"})
        EXPECT_GT(std::filesystem::file_size(std::filesystem::current_path() / "screenshots" / name), 5000u) << name;
    // Appearance and language outlive the windows, so a later test in the same process would
    // inherit Turkish and dark.
    LanguageCenter::shared().setLanguage(AppLanguage::en);
    applyAppearance(AppAppearance::light);
}

}  // namespace
