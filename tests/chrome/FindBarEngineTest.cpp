// The find bar over a real page: Return and Shift+Return step through the
// matches, a missing word says "No match found", Esc closes the bar and
// hands the page the focus.

#include "chrome/find/FindBar.hpp"

#include "ChromeViewSupport.hpp"

using namespace norvale;
using namespace norvale::chrometest;
using test::FixtureServer;

namespace {

// The window model's search as the bar is handed it: WebKit's find over the
// selected page, reporting a miss into the model.
struct PageSearch {
    // Not owned, and null until the test has built its window. Neither run nor the panel's factory
    // may be called before it is set.
    BrowserStore* store = nullptr;
    // Every request in order, including those made with an empty text.
    std::vector<FindStep> steps;
    // -1 means the signal handlers are not connected yet. Connecting makes it 0, and each count
    // WebKit reports replaces it.
    int matches = -1;
    int found = -1;  // the matches the last successful search saw

    // Records the step first, then starts the search and returns without its result. The answers
    // come later through the signals hooked up in connect, so a test has to run the main loop
    // before it looks at them.
    void run(FindStep step) {
        steps.push_back(step);
        const auto tab = store->selectedTab();
        WebKitFindController* find = webkit_web_view_get_find_controller(tab->webView());
        const std::string text = store->findText.get();
        // WebKit is not asked here, so the miss is cleared before run returns.
        if (text.empty()) {
            store->findMissed.set(false);
            return;
        }
        // Connecting again on each search would run every handler several times for one answer.
        if (matches < 0) connect(find);
        // Wrapping around lets a step past the last match go on at the first, so a repeated Return
        // does not end in a miss.
        const guint32 options = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND |
                                (step == FindStep::previous ? WEBKIT_FIND_OPTIONS_BACKWARDS : 0);
        webkit_find_controller_search(find, text.c_str(), options, G_MAXUINT);
        // The count is a separate request with its own signal. Direction and wrapping do not
        // change a total, so it takes the case option alone.
        webkit_find_controller_count_matches(find, text.c_str(), WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE, G_MAXUINT);
    }
    // The handlers hold a bare pointer to this object and are not disconnected, so it has to
    // outlive the find controller.
    void connect(WebKitFindController* find) {
        matches = 0;
        g_signal_connect(find, "found-text", G_CALLBACK(+[](WebKitFindController*, guint n, PageSearch* self) {
                             self->store->findMissed.set(false);
                             self->found = static_cast<int>(n);
                         }),
                         this);
        g_signal_connect(
            find, "failed-to-find-text",
            G_CALLBACK(+[](WebKitFindController*, PageSearch* self) { self->store->findMissed.set(true); }), this);
        g_signal_connect(find, "counted-matches", G_CALLBACK(+[](WebKitFindController*, guint n, PageSearch* self) {
                             self->matches = static_cast<int>(n);
                         }),
                         this);
    }
};

TEST(FindBarEngineTest, ReturnAndShiftReturnStepThroughMatchesAMissIsSaidAndEscGivesThePageFocus) {
    ensureChromeDisplay(true);
    FixtureServer server;
    server.serve("/",
                 "<html><head><title>Fruit</title></head><body><p>apple one</p><p>apple two</p><p>apple "
                 "three</p></body></html>");
    // The search, the bar pointer and the factory are declared before the window, because the
    // lambdas capture the first two by reference and the window is destroyed first.
    PageSearch search;
    FindBar* bar = nullptr;
    BrowserRootView::Parts parts;
    parts.panels[BrowserOverlay::Kind::find] = [&]() -> Gtk::Widget* {
        bar = Gtk::make_managed<FindBar>(search.store->shared_from_this(), [&](FindStep s) { search.run(s); });
        return bar->inGlass();
    };
    const SavedTab saved = storetest::savedTab(server.url("/"));
    ChromeWindow w(storetest::sessionOf({saved}, saved.id), 900, 600, std::move(parts));
    // This must come before the overlay opens, since the factory reads the store through it.
    search.store = w.store.get();
    const auto tab = w.store->selectedTab();
    // The page itself, not the restored address alone.
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            // The title can still be null while the page loads, and a std::string cannot be built
            // from null.
            const char* shown = tab->webView() ? webkit_web_view_get_title(tab->webView()) : nullptr;
            return shown && std::string(shown) == "Fruit" && !tab->isLoading.get();
        },
        kWait));

    w.store->findMissed.set(false);
    w.store->setOverlay(BrowserOverlay::Kind::find);
    w.store->focusRequest.set(Uuid::random());
    // The bar pointer stays null until the factory has run, so it is tested before the field is
    // asked for.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return bar && bar->field().entry().has_focus(); }, kWait));
    auto [x, y] = w.screenPoint(bar->field(), 10, 8);
    w.movePointer(x, y);
    w.settle();
    // 900 less 48 would be 852, which is over the cap, so 420 is expected here.
    EXPECT_NEAR(bar->get_parent()->get_width(), FindBar::widthFor(900), 2);

    ASSERT_TRUE(test::runXdotool({"type", "--delay", "40", "apple"}));
    // The keys arrive through the display, so the whole word has to be in the model before Return
    // is sent.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return w.store->findText.get() == "apple"; }, kWait));
    // Typing alone searches nothing.
    EXPECT_TRUE(search.steps.empty());
    ASSERT_TRUE(test::runXdotool({"key", "--delay", "40", "Return", "Return", "shift+Return"}));
    // The page holds "apple" three times. Either signal may bring the 3 first, and one of them is
    // enough.
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return search.steps.size() == 3 && (search.matches == 3 || search.found == 3); }, kWait))
        << search.steps.size() << " searches, " << search.matches << " counted, " << search.found << " found";
    EXPECT_EQ(search.steps, (std::vector<FindStep>{FindStep::next, FindStep::next, FindStep::previous}));
    // Shift+Return never breaks the line.
    EXPECT_EQ(w.store->findText.get(), "apple");
    EXPECT_FALSE(bar->showsMissed());

    // A click on a button leaves the keyboard in the field.
    const auto [nextX, nextY] = w.screenPoint(bar->nextButton(), 12, 12);
    ASSERT_TRUE(w.clickAt(nextX, nextY));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return search.steps.size() == 4; }, kWait));
    EXPECT_TRUE(bar->field().entry().has_focus());
    // Typing after the click shows where the keys really go: the "s" lands after "apple" in the
    // field.
    ASSERT_TRUE(test::runXdotool({"type", "s"}));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return w.store->findText.get() == "apples"; }, kWait))
        << w.store->findText.get();

    // No paragraph holds "pear", so WebKit reports a failure, the handler sets findMissed and the
    // bar shows it.
    w.store->findText.set("pear");
    g_signal_emit_by_name(bar->nextButton().gobj(), "clicked");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return bar->showsMissed(); }, kWait));
    EXPECT_EQ(bar->missedText(), "No match found");
    // The status line cross-fades from the hints to the miss.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return bar->missedOpacity() == 1 && bar->hintsOpacity() == 0; }, kWait));
    // An empty text clears the miss.
    w.store->findText.set("");
    // Emitting the signal runs the click handler at once, and run takes its empty-text branch, so
    // the next check needs no wait.
    g_signal_emit_by_name(bar->previousButton().gobj(), "clicked");
    EXPECT_FALSE(bar->showsMissed());

    // A focus request is a fresh id, so the old one is kept to tell that Escape made a new one.
    const Uuid pageFocus = w.store->webFocusRequest.get();
    ASSERT_TRUE(test::runXdotool({"key", "Escape"}));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !w.store->overlay(); }, kWait));
    EXPECT_NE(w.store->webFocusRequest.get(), pageFocus);
    // The request changes in the model first. The web view's real focus may follow later, so it
    // gets its own wait.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return gtk_widget_has_focus(GTK_WIDGET(tab->webView())); }, kWait));
}

TEST(FindBarEngineTest, TheBarIsAsWideAsTheWindowAllowsUpToItsWidth) {
    // Pairs of window width and bar width. The bar leaves 48 free: 400 gives 352, and 468 gives
    // exactly the cap of 420. At 30 the difference would be negative, so the width stops at 0.
    const std::vector<std::pair<double, double>> widths = {{400, 352}, {468, 420}, {1200, 420}, {30, 0}};
    for (const auto& [window, bar] : widths) EXPECT_EQ(FindBar::widthFor(window), bar) << window;
}

}  // namespace
