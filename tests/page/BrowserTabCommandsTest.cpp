// The tab's page commands without a page: zoom steps and clamping, stopping,
// script results, and what each command answers on a sleeping or closed tab.

#include "page/tab/BrowserTab.hpp"

#include "TabFixtures.hpp"
#include "foundation/Language.hpp"

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace norvale;

namespace {

// Exercises the tab's commands synchronously: the tests call a command and read the observable
// values, counters or collected answers straight after it, without running a main loop. Where a
// tab is needed it comes from this helper, built over an ephemeral session and null for most
// services, and nothing here asks it to wake. The helper takes the scheduler by reference, so each
// test declares its clock before the tab and the clock outlives it. The step search and the script
// result conversion are static functions of the tab and are called without one.
std::unique_ptr<BrowserTab> makeTab(Scheduler& scheduler) {
    SavedTab saved;
    saved.id = Uuid::random();
    saved.title = "Example";
    saved.url = "https://example.com/a";
    return std::make_unique<BrowserTab>(saved, test::ephemeralSession(), test::NoFavicons::shared(), nullptr, nullptr,
                                        nullptr, scheduler);
}

TEST(BrowserTabCommandsTest, ZoomStepsUpAndDownWithinTheirTolerance) {
    struct Case {
        int direction;
        double from;
        double next;
    };
    // A zoom very close to a step counts as being on it: up from 1.0995 skips 1.1 and gives 1.25,
    // and down from 1.1005 gives 1, while 0.3 lies clearly between two steps and falls to 0.25.
    // The ends hold, so 5 stays 5 going up. A zoom beyond the range comes back to its end first: 9
    // going down gives 5, not 4. Direction 0 steps down like -1.
    const Case cases[] = {
        {1, 1, 1.1},       {1, 1.0995, 1.25}, {1, 4.5, 5},    {1, 5, 5},         {1, 0.1, 0.25},
        {1, 0.2495, 0.33}, {1, 7, 5},         {-1, 1, 0.9},   {-1, 0.9005, 0.8}, {-1, 0.25, 0.25},
        {-1, 0.3, 0.25},   {-1, 1.1005, 1},   {0, 1.25, 1.1}, {-1, 9, 5},        {-1, 5, 4},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(BrowserTab::nextZoomLevel(c.direction, c.from), c.next) << c.direction << " from " << c.from;
    // The steps climb from the smallest to the largest zoom.
    EXPECT_EQ(BrowserTab::zoomSteps.front(), BrowserTab::minimumZoom);
    EXPECT_EQ(BrowserTab::zoomSteps.back(), BrowserTab::maximumZoom);
    EXPECT_TRUE(std::is_sorted(BrowserTab::zoomSteps.begin(), BrowserTab::zoomSteps.end()));
}

TEST(BrowserTabCommandsTest, SetZoomClampsAndChangesOnlyOnANewValue) {
    ManualScheduler clock;
    auto tab = makeTab(clock);
    int changes = 0, notices = 0;
    tab->didChange = [&] { ++changes; };
    auto observer = tab->zoom.observe([&] { ++notices; });

    struct Case {
        double value;
        double zoom;
    };
    // Each row must land on a zoom other than the one before it, because the loop expects exactly
    // one change per row. That is why 2 and 1.5 stand between the three values that are not
    // finite, which all give 1. The infinities are not clamped to 5 or 0.25.
    const Case cases[] = {
        {0.1, 0.25},
        {10, 5},
        {std::numeric_limits<double>::quiet_NaN(), 1},
        {2, 2},
        {std::numeric_limits<double>::infinity(), 1},
        {1.5, 1.5},
        {-std::numeric_limits<double>::infinity(), 1},
    };
    for (const auto& c : cases) {
        const int before = changes;
        tab->setZoom(c.value);
        EXPECT_EQ(tab->zoom.get(), c.zoom) << c.value;
        EXPECT_EQ(changes, before + 1) << c.value;
    }
    // Equal counts also show that subscribing did not itself call the observer, which would put it
    // one ahead.
    EXPECT_EQ(notices, changes);

    // The same value again: no notice, no save.
    tab->setZoom(1);
    EXPECT_EQ(changes, 7);
    // This is the eighth change. The zoomIn that follows finds no step above 5, sets 5 again and
    // so adds neither a change nor a notice.
    tab->setZoom(5);
    tab->zoomIn();
    EXPECT_EQ(tab->zoom.get(), 5);
    EXPECT_EQ(changes, 8);
    EXPECT_EQ(notices, 8);
    tab->setZoom(1);
    tab->zoomIn();
    EXPECT_DOUBLE_EQ(tab->zoom.get(), 1.1);
    // Zoom belongs to the tab and is saved with it.
    EXPECT_EQ(tab->savedTab().zoom, 1.1);
}

TEST(BrowserTabCommandsTest, StopRenewsTheLoadAndClearsItsNotice) {
    ManualScheduler clock;
    auto tab = makeTab(clock);
    // Set by hand, since no load has run that could have raised a notice.
    tab->loadIssue.set("slow");
    int loadingNotices = 0;
    auto observer = tab->isLoading.observe([&] { ++loadingNotices; });
    // The generation is the token by which late answers are matched to their load, so stopping has
    // to replace it even when nothing is loading.
    const Uuid before = tab->loadGeneration();
    tab->stopLoading();
    EXPECT_NE(tab->loadGeneration(), before);
    EXPECT_FALSE(tab->isLoading.get());
    // The tab was not loading before the stop either, and an unchanged value gives no notice.
    EXPECT_EQ(loadingNotices, 0);
    EXPECT_FALSE(tab->loadIssue.get());
}

TEST(BrowserTabCommandsTest, ASleepingOrClosedTabAnswersThatThereIsNoPage) {
    ManualScheduler clock;
    for (const bool closed : {false, true}) {
        auto tab = makeTab(clock);
        if (closed) tab->dispose();
        // Two entries after two calls mean that each search answered once and before returning,
        // the empty text included.
        std::vector<bool> found;
        tab->findText("needle", SearchDirection::forwards, [&](bool f) { found.push_back(f); });
        tab->findText("", SearchDirection::backwards, [&](bool f) { found.push_back(f); });
        EXPECT_EQ(found, (std::vector<bool>{false, false}));

        std::vector<std::string> results;
        tab->runJavaScript("1+1", [&](const std::string& r) { results.push_back(r); });
        // The sentence is chosen when the script is asked for, so the same tab answers in the new
        // language. The language center is shared by the process: without the switch back to
        // English, the second round of this loop would fail on its first answer.
        LanguageCenter::shared().setLanguage(AppLanguage::tr);
        tab->runJavaScript("1+1", [&](const std::string& r) { results.push_back(r); });
        LanguageCenter::shared().setLanguage(AppLanguage::en);
        EXPECT_EQ(results, (std::vector<std::string>{"There is no page to run this on in this tab.",
                                                     "Bu sekmede çalıştırılacak bir sayfa yok."}));

        std::vector<std::optional<std::string>> agents;
        tab->userAgent([&](std::optional<std::string> agent) { agents.push_back(agent); });
        EXPECT_EQ(agents, (std::vector<std::optional<std::string>>{std::nullopt}));
        EXPECT_FALSE(tab->showQRCode(*WebAddress::parse("https://example.com/")));
    }

    // A closed tab neither switches its view nor wakes for a reload.
    auto tab = makeTab(clock);
    // Closed before the two commands, so both must leave the tab as it is.
    tab->dispose();
    tab->setMobileView(true);
    tab->reloadFromOrigin();
    EXPECT_FALSE(tab->mobileView.get());
    EXPECT_FALSE(tab->webView());
}

TEST(BrowserTabCommandsTest, StringScriptResultsAreStringsOnly) {
    // A bare script context is enough to make values of each type, so no web view or display is
    // needed.
    auto context = GObjectHolder<JSCContext>::adopt(jsc_context_new());
    const auto resultOf = [&](const char* script) {
        // The evaluation hands over a reference of its own, which the holder adopts and releases.
        // The length -1 means that the script ends at its null character.
        auto value = GObjectHolder<JSCValue>::adopt(jsc_context_evaluate(context.get(), script, -1));
        return BrowserTab::stringScriptResult(value.get());
    };
    EXPECT_EQ(resultOf("'picture'"), "picture");
    // An empty string is still a result, distinct from having none.
    EXPECT_EQ(resultOf("''"), "");
    EXPECT_EQ(resultOf("42"), std::nullopt);
    EXPECT_EQ(resultOf("null"), std::nullopt);
    // The parentheses make the braces an object literal; without them they would be read as a
    // block.
    EXPECT_EQ(resultOf("({a: 'b'})"), std::nullopt);
    EXPECT_EQ(BrowserTab::stringScriptResult(nullptr), std::nullopt);
}

}  // namespace
