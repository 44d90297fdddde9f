// The address overlay in a real window with a real history, driven by real
// keys: inline completion, Return on the typed text and on a highlighted
// row, the rows following every change at once, a composition holding them
// back, the footer's error and target.

#include "chrome/address/AddressOverlay.hpp"

#include "ChromeViewSupport.hpp"
#include "foundation/AddressRules.hpp"
#include "foundation/Messages.hpp"

#include <algorithm>

using namespace norvale;
using namespace norvale::chrometest;

namespace {

// No web rows: the service answers nothing.
class NoWebRows : public SearchSuggesting {
public:
    void suggestions(const std::string&, GCancellable*, std::function<void(SuggestionResult)> done) override {
        done(SuggestionResult{});
    }
};

struct AddressWindow {
    std::vector<std::string> submitted;  // what each submission asked to open
    std::shared_ptr<AddressSuggestions> suggestions;
    AddressOverlay* overlay = nullptr;
    std::unique_ptr<ChromeWindow> chrome;

    explicit AddressWindow(const BrowserSession& session, std::vector<std::pair<std::string, std::string>> history,
                           int height = 720) {
        BrowserRootView::Parts parts;
        parts.panels[BrowserOverlay::Kind::address] = [this]() -> Gtk::Widget* {
            overlay = Gtk::make_managed<AddressOverlay>(chrome->store, suggestions, submission());
            AddressOverlay* made = overlay;
            overlay->signal_destroy().connect([this, made] {
                if (overlay == made) overlay = nullptr;
            });
            return overlay->inGlass();
        };
        // The window model's submission stands in here as what it resolves:
        // the address, or the refusal shown under the field.
        chrome = std::make_unique<ChromeWindow>(session, 1000, height, std::move(parts));
        suggestions = std::make_shared<AddressSuggestions>(std::make_shared<NoWebRows>(), 0.2, chrome->fixture.clock);
        for (const auto& [url, title] : history) chrome->fixture.history->recordVisit(url, title);
    }
    AddressSubmission submission() {
        AddressSubmission s;
        s.submitAddress = [this] {
            const auto result = resolveAddress(chrome->store->addressText.get(), SearchEngine::google);
            if (!result.hasAddress()) {
                chrome->store->addressError.set(errorDescription(result.error()));
                return;
            }
            submitted.push_back(result.address().text());
        };
        s.submitSearch = [this](const std::string& text) { submitted.push_back("search " + text); };
        return s;
    }
    BrowserStore& store() { return *chrome->store; }
    // What the Ctrl+L command does: the overlay over the current address.
    void showAddress() {
        const auto tab = store().selectedTab();
        store().addressText.set(tab && tab->url.get() ? tab->url.get()->text() : "");
        store().addressError.set(std::nullopt);
        store().setOverlay(BrowserOverlay::address(AddressIntent::currentTab));
        store().focusRequest.set(Uuid::random());
        ASSERT_TRUE(test::runMainLoopUntil([&] { return overlay && overlay->field().entry().has_focus(); }, kWait));
        auto [x, y] = chrome->screenPoint(overlay->field(), 20, 10);
        chrome->movePointer(x, y);
        chrome->settle();
    }
    void keys(const std::vector<std::string>& names) {
        std::vector<std::string> args{"key", "--delay", "30"};
        args.insert(args.end(), names.begin(), names.end());
        ASSERT_TRUE(test::runXdotool(args));
        test::spinMainLoop(0.3);
    }
    void type(const std::string& typed) {
        ASSERT_TRUE(test::runXdotool({"type", "--delay", "40", typed}));
        ASSERT_TRUE(
            test::runMainLoopUntil([&] { return store().addressText.get().find(typed) != std::string::npos; }, kWait))
            << store().addressText.get();
        test::spinMainLoop(0.1);
    }
    std::string shown() { return overlay->field().shownText(); }
};

BrowserSession onePage() { return storetest::sessionOf({storetest::savedTab("https://start.test/", "Start")}); }

TEST(AddressOverlayViewTest, TypedTextCompletesFromHistoryAndReturnSubmitsTheCompletionOrTheTypedText) {
    ensureChromeDisplay(true);
    AddressWindow w(onePage(), {{"https://example.com/", "Example Domain"}});
    w.showAddress();
    // The current address, whole, selected.
    EXPECT_EQ(w.shown(), "https://start.test/");
    int start = 0, end = 0;
    ASSERT_TRUE(w.overlay->field().entry().get_selection_bounds(start, end));
    EXPECT_EQ(std::make_pair(start, end), std::make_pair(0, 19));

    w.type("exa");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return w.shown() == "example.com"; }, kWait)) << w.shown();
    EXPECT_EQ(w.store().addressText.get(), "exa");
    EXPECT_TRUE(w.overlay->listShown());
    w.keys({"Return"});
    ASSERT_EQ(w.submitted, std::vector<std::string>{"https://example.com"});

    // Backspace takes the tail away; Return then searches the typed text.
    w.showAddress();
    w.type("exa");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return w.shown() == "example.com"; }, kWait));
    w.keys({"BackSpace"});
    EXPECT_EQ(w.shown(), "exa");
    w.keys({"Return"});
    ASSERT_EQ(w.submitted.size(), 2u);
    EXPECT_EQ(w.submitted[1], "https://www.google.com/search?q=exa");
}

TEST(AddressOverlayViewTest, DownMovesThroughCurrentRowsAndReturnOpensTheHighlightedRow) {
    ensureChromeDisplay(true);
    AddressWindow w(storetest::sessionOf({storetest::savedTab("https://start.test/", "Start"),
                                          storetest::savedTab("https://news.test/", "News about examples")}),
                    {{"https://example.com/", "Example Domain"}, {"https://example.org/", "Example Org"}});
    w.showAddress();
    w.type("exam");
    // The rows, and the completion from the first history row on display.
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return w.overlay->listShown() && w.overlay->field().displayedCompletion().has_value(); }, kWait));
    const auto rows = w.suggestions->items();
    ASSERT_GE(rows.size(), 3u);
    // Every row 42 high; the list as tall as its rows.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !w.overlay->list().resizing(); }, kWait));
    w.chrome->settle();
    EXPECT_EQ(w.overlay->list().get_height(), static_cast<int>(rows.size()) * 44);
    w.keys({"Down"});
    EXPECT_EQ(w.suggestions->selectedID(), rows[0].id);
    // The completion was taken back and the highlight decides Return.
    EXPECT_EQ(w.shown(), "exam");
    w.keys({"Down"});
    EXPECT_EQ(w.suggestions->selectedID(), rows[1].id);
    const AddressSuggestion chosen = rows[1];
    w.keys({"Return"});
    ASSERT_EQ(w.submitted.size(), 1u);
    switch (chosen.destination.kind) {
        case SuggestionDestination::Kind::search:
            EXPECT_EQ(w.submitted[0], "search " + chosen.destination.text);
            break;
        case SuggestionDestination::Kind::tab:
            ADD_FAILURE() << "an open-tab row selects its tab";
            break;
        default:
            EXPECT_EQ(w.submitted[0], resolveAddress(chosen.destination.text, SearchEngine::google).address().text());
    }
    // Choosing a row drops the rows it came from.
    EXPECT_FALSE(w.suggestions->isCurrent("exam"));

    // Esc closes the overlay.
    w.showAddress();
    w.keys({"Escape"});
    EXPECT_FALSE(w.store().overlay());
}

TEST(AddressOverlayViewTest, RowsFollowEveryChangeAtOnceAndAClickOnAnOutdatedRowDoesNothing) {
    ensureChromeDisplay();
    AddressWindow w(onePage(), {{"https://example.com/", "Example Domain"}});
    w.store().setOverlay(BrowserOverlay::address(AddressIntent::currentTab));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return w.overlay != nullptr; }, kWait));
    w.store().addressText.set("exa");
    // Without a turn of the loop or the clock: the local rows are there.
    EXPECT_TRUE(w.suggestions->isCurrent("exa"));
    EXPECT_TRUE(w.overlay->listShown());
    const AddressSuggestion first = w.suggestions->items().front();
    w.store().addressText.set("xyz");
    EXPECT_TRUE(w.suggestions->isCurrent("xyz"));
    w.suggestions->reset();
    EXPECT_FALSE(w.overlay->listShown());
    w.overlay->openSuggestion(first);
    EXPECT_TRUE(w.submitted.empty());
    // With no rows for the text, Down is not the overlay's and Return submits the text.
    EXPECT_FALSE(w.overlay->field().perform(AddressField::Command::down));
    EXPECT_TRUE(w.overlay->field().perform(AddressField::Command::ret));
    EXPECT_EQ(w.submitted, std::vector<std::string>{"https://www.google.com/search?q=xyz"});
}

TEST(AddressOverlayViewTest, ACompositionHidesTheRowsRefreshesNothingAndDoesNotSubmit) {
    ensureChromeDisplay();
    AddressWindow w(onePage(), {{"https://example.com/", "Example Domain"}});
    w.store().setOverlay(BrowserOverlay::address(AddressIntent::currentTab));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return w.overlay != nullptr; }, kWait));
    w.store().addressText.set("ex");
    ASSERT_TRUE(w.overlay->listShown());
    w.overlay->field().preeditChanged("a");
    EXPECT_TRUE(w.overlay->composing());
    EXPECT_FALSE(w.overlay->listShown());
    // No query while composing: the rows are emptied, not rebuilt.
    EXPECT_FALSE(w.suggestions->query());
    EXPECT_FALSE(w.overlay->field().perform(AddressField::Command::ret));
    EXPECT_TRUE(w.submitted.empty());
    w.overlay->field().preeditChanged("");
    w.store().addressText.set("exa");
    EXPECT_TRUE(w.suggestions->isCurrent("exa"));
    EXPECT_TRUE(w.overlay->listShown());
}

TEST(AddressOverlayViewTest, TheFooterShowsTheErrorElseTheTarget) {
    ensureChromeDisplay();
    AddressWindow w(onePage(), {});
    w.store().setOverlay(BrowserOverlay::address(AddressIntent::newTab));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return w.overlay != nullptr; }, kWait));
    // The page's security is not known yet: the intent's text.
    EXPECT_EQ(w.overlay->footerText(), "Open in a new tab");
    const std::vector<std::string> refused = {std::string(kMaximumAddressLength + 1, 'a'), "javascript:alert(1)"};
    for (const std::string& text : refused) {
        w.store().addressText.set(text);
        EXPECT_TRUE(w.overlay->field().perform(AddressField::Command::ret));
        ASSERT_TRUE(w.store().addressError.get()) << text.substr(0, 20);
        EXPECT_EQ(w.overlay->footerText(), *w.store().addressError.get());
        // The error stays while the person edits.
        w.store().addressText.set(text + "b");
        EXPECT_EQ(w.overlay->footerText(), *w.store().addressError.get());
        w.store().addressError.set(std::nullopt);
    }
    EXPECT_TRUE(w.submitted.empty());
    w.store().selectedTab()->security.set(PageSecurity::insecure);
    EXPECT_EQ(w.overlay->footerText(), label(PageSecurity::insecure));
}

TEST(AddressOverlayViewTest, TheListComesWithAFadeAndADropAndOnlyTheFadeUnderReducedMotion) {
    ensureChromeDisplay();
    AddressWindow w(onePage(), {{"https://example.com/", "Example Domain"}});
    w.store().setOverlay(BrowserOverlay::address(AddressIntent::currentTab));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return w.overlay && w.overlay->get_mapped(); }, kWait));
    w.chrome->settleAnimations();
    const std::vector<std::pair<gboolean, double>> cases = {{TRUE, -4}, {FALSE, 0}};
    for (const auto& [animations, drop] : cases) {
        g_object_set(gtk_settings_get_default(), "gtk-enable-animations", animations, nullptr);
        w.store().addressText.set("");
        ASSERT_FALSE(w.overlay->listShown());
        w.chrome->settleAnimations();
        w.store().addressText.set("exa");
        ASSERT_TRUE(w.overlay->listShown());
        EXPECT_TRUE(w.overlay->listBin().animating());
        EXPECT_DOUBLE_EQ(w.overlay->listBin().look().opacity, 0);
        EXPECT_DOUBLE_EQ(w.overlay->listBin().look().offsetY, drop);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !w.overlay->listBin().animating(); }, kWait));
        EXPECT_EQ(w.overlay->listBin().look(), (TransitionLook{1, 0, 0, 1}));
    }
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", TRUE, nullptr);
}

TEST(AddressOverlayViewTest, TabPutsTheHighlightedRowInWithTheCaretAtItsEndAndShiftDownMovesNoHighlight) {
    ensureChromeDisplay(true);
    AddressWindow w(onePage(), {{"https://example.com/", "Example Domain"}, {"https://example.org/", "Example Org"}});
    w.showAddress();
    w.type("exa");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return w.overlay->listShown(); }, kWait));
    // Shift with an arrow is the field's own selection.
    w.keys({"shift+Down"});
    EXPECT_FALSE(w.suggestions->selectedID());
    w.keys({"shift+Up"});
    EXPECT_FALSE(w.suggestions->selectedID());

    // A row whose text is not the typed one.
    const auto rows = w.suggestions->items();
    const auto row = std::find_if(rows.begin(), rows.end(), [](const AddressSuggestion& r) {
        return r.destination.kind != SuggestionDestination::Kind::tab && r.destination.text != "exa";
    });
    ASSERT_NE(row, rows.end());
    for (auto i = rows.begin(); i <= row; ++i) w.keys({"Down"});
    ASSERT_EQ(w.suggestions->selectedID(), row->id);
    w.keys({"Tab"});
    ASSERT_EQ(w.store().addressText.get(), row->destination.text);
    EXPECT_TRUE(w.overlay->field().entry().has_focus());
    // Typing goes on at the end of the completed text.
    ASSERT_TRUE(test::runXdotool({"type", "x"}));
    EXPECT_TRUE(test::runMainLoopUntil(
        [&] { return w.store().addressText.get() == row->destination.text + "x"; }, kWait))
        << w.store().addressText.get();
}

TEST(AddressOverlayViewTest, ThePanelBackWhileItFadesStartsAfreshAndTheFooterFollowsIntentAndSelectedTab) {
    ensureChromeDisplay();
    const SavedTab first = storetest::savedTab("https://start.test/", "Start");
    const SavedTab second = storetest::savedTab("https://news.test/", "News");
    AddressWindow w(storetest::sessionOf({first, second}, first.id), {{"https://example.com/", "Example Domain"}});
    w.store().setOverlay(BrowserOverlay::address(AddressIntent::currentTab));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return w.overlay && w.overlay->get_mapped(); }, kWait));
    AddressOverlay* panel = w.overlay;
    EXPECT_EQ(panel->footerText(), "Address or search");
    // Ctrl+T over Ctrl+L: the same panel, the new intent's target.
    w.store().setOverlay(BrowserOverlay::address(AddressIntent::newTab));
    EXPECT_EQ(panel->footerText(), "Open in a new tab");
    w.store().addressText.set("ex");
    ASSERT_TRUE(panel->listShown());
    panel->field().preeditChanged("a");
    ASSERT_TRUE(panel->composing());
    // Going away: no query, no rows, nothing composing, while it still fades.
    w.store().dismissOverlay();
    ASSERT_EQ(w.overlay, panel);
    EXPECT_FALSE(w.suggestions->query());
    EXPECT_TRUE(w.suggestions->items().empty());
    EXPECT_FALSE(panel->composing());
    EXPECT_FALSE(panel->listShown());
    // Back before it has gone: the same panel, its rows for the text.
    w.store().addressText.set("ex");
    w.store().setOverlay(BrowserOverlay::address(AddressIntent::currentTab));
    EXPECT_EQ(w.overlay, panel);
    EXPECT_TRUE(w.suggestions->isCurrent("ex"));
    EXPECT_TRUE(panel->listShown());

    // The security of the tab selected now, not of the one selected first.
    w.store().selectTab(second.id);
    w.store().setOverlay(BrowserOverlay::address(AddressIntent::currentTab));
    w.store().tabWithID(second.id)->security.set(PageSecurity::insecure);
    EXPECT_EQ(panel->footerText(), label(PageSecurity::insecure));
    w.store().tabWithID(first.id)->security.set(PageSecurity::mixed);
    EXPECT_EQ(panel->footerText(), label(PageSecurity::insecure));
}

TEST(AddressOverlayViewTest, TheListTakesTheWindowsListHeightOnceOnScreenAndEveryNewOne) {
    ensureChromeDisplay();
    // A window low enough that its list height is under the rows' height.
    AddressWindow w(storetest::sessionOf({storetest::savedTab("https://start.test/", "Start"),
                                          storetest::savedTab("https://example.net/", "Example Net")}),
                    {{"https://example.com/", "Example Domain"},
                     {"https://example.org/", "Example Org"},
                     {"https://example.edu/", "Example Edu"}},
                    420);
    w.store().addressText.set("exam");
    w.store().setOverlay(BrowserOverlay::address(AddressIntent::currentTab));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return w.overlay && w.overlay->get_mapped(); }, kWait));
    w.chrome->settle();
    const std::size_t rows = w.suggestions->items().size();
    // The root view passes its list height on after its allocation, on idle.
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            return w.chrome->root->context().listHeight.get() < static_cast<double>(rows) * SuggestionList::rowPitch;
        },
        kWait))
        << rows << " rows, limit " << w.chrome->root->context().listHeight.get();
    const double limit = w.chrome->root->context().listHeight.get();
    EXPECT_EQ(w.overlay->list().targetHeight(), limit);
    w.chrome->root->context().listHeight.set(SuggestionList::rowPitch);
    EXPECT_EQ(w.overlay->list().targetHeight(), SuggestionList::rowPitch);
}

}  // namespace
