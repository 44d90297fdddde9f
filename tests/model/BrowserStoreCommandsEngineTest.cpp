// The window's commands on real tabs: window commands, address submission,
// the palette's rows and actions, the page menu's commands, the console and
// saving a right-clicked image.

#include "StoreFixture.hpp"
#include "StorePages.hpp"

#include "foundation/Language.hpp"
#include "foundation/Messages.hpp"
#include "page/images/ImageFolderChooser.hpp"
#include "page/images/ImageSaver.hpp"
#include "services/bookmarks/BookmarkStore.hpp"

#include "support/Display.hpp"
#include "support/FixtureServer.hpp"

#include <gtest/gtest.h>

#include <glib/gstdio.h>

using namespace norvale;
using namespace norvale::storetest;

namespace {

const double kWait = 60;  // an upper bound only

// A window that records the sheets begun on it and answers none.
class RecordingWindow : public SheetHost {
public:
    std::vector<SheetAlert> alerts;
    // The null sheet and the unused callback mean that no button is ever chosen. A test can count
    // what was offered without anything following from an answer.
    std::shared_ptr<Sheet> beginAlert(const SheetAlert& alert, std::function<void(int)>) override {
        alerts.push_back(alert);
        return nullptr;
    }
};

// The user agent the tab's page is asked for with.
std::optional<std::string> agentOf(BrowserTab& tab) {
    // The outer optional tells whether the callback has run, the inner one holds its answer. An
    // answer of "no agent" can thus be told from no answer yet, which the wait below depends on.
    std::optional<std::optional<std::string>> agent;
    tab.userAgent([&](std::optional<std::string> a) { agent = std::move(a); });
    // EXPECT is used because GoogleTest's ASSERT macros return without a value and do not compile
    // in a function that returns one. After a timeout the failure is recorded and the result is
    // the same nullopt as for no agent.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return agent.has_value(); }, kWait));
    return agent ? *agent : std::nullopt;
}

// The display is made ready before a test creates a web view. Tests switch the shared language,
// and TearDown runs even when an ASSERT ends one early, so the next test starts in English.
struct English : ::testing::Test {
    void SetUp() override { test::ensureDisplay(); }
    void TearDown() override { LanguageCenter::shared().setLanguage(AppLanguage::en); }
};

using BrowserStoreCommandsEngineTest = English;

TEST_F(BrowserStoreCommandsEngineTest, CyclingAndNumberedTabs) {
    Pages pages;
    Window window;
    const auto saved = pages.tabs(3);
    // The session is written before the window opens, since the store takes its tabs and its
    // selection from it. Here the third tab, index 2, starts selected.
    window.writeSession(sessionOf(saved, saved[2].id));
    auto store = window.open();

    // The steps build on one another: each starts from the selection the one before it left, so
    // their order is part of what is expected.
    struct Step {
        std::function<void()> command;
        std::size_t selected;
    };
    // The step of -7 starts at index 2: 2 - 7 is -5, which wraps to 1 among three tabs. Index 4
    // names no tab and leaves 1 selected, while index 8 stands for the last tab however many there
    // are.
    const Step steps[] = {
        {[&] { store->cycleTab(1); }, 0},           // the last wraps to the first
        {[&] { store->cycleTab(-1); }, 2},          // and back
        {[&] { store->cycleTab(-7); }, 1},          // any step, wrapped
        {[&] { store->selectTabAtIndex(4); }, 1},   // past the end: nothing
        {[&] { store->selectTabAtIndex(8); }, 2},   // above 7: the last tab
        {[&] { store->selectTabAtIndex(0); }, 0},
    };
    for (const auto& step : steps) {
        step.command();
        EXPECT_EQ(store->selectedID.get(), saved[step.selected].id);
    }

    // One tab: cycling keeps it; no tabs: nothing happens.
    Window single;
    single.writeSession(sessionOf({saved[0]}, saved[0].id));
    auto one = single.open();
    one->cycleTab(1);
    EXPECT_EQ(one->selectedID.get(), saved[0].id);
    Window empty;
    auto none = empty.open();
    none->selectTabAtIndex(0);
    none->cycleTab(1);
    EXPECT_FALSE(none->selectedID.get());
}

TEST_F(BrowserStoreCommandsEngineTest, ClosingAndReopeningTheSelectedTab) {
    Pages pages;
    Window window;
    auto saved = pages.tabs(3);
    // The pin is set on the saved tab before the session is written, so the window opens with the
    // pinned tab already selected.
    saved[0].pinned = true;
    window.writeSession(sessionOf(saved, saved[0].id));
    auto store = window.open();

    // Only this command spares a pinned tab, and it says why in a notice. BrowserStore::closeTab,
    // given an ID, closes a pinned tab like any other.
    EXPECT_EQ(store->closeSelectedTab(), CloseTabOutcome::pinned);
    EXPECT_EQ(store->tabs.get().size(), 3u);
    EXPECT_EQ(store->notice.get(),
              std::optional<std::string>(
                  "A pinned tab does not close with Ctrl+W. Double-click it in the sidebar to unpin it."));

    // The refused close must not have left an entry behind, so there is nothing to reopen and the
    // person is told that.
    store->reopenClosedTab();
    EXPECT_EQ(store->notice.get(), std::optional<std::string>("There is no closed tab to reopen."));

    // An open link preview takes the command; the selected tab stays.
    store->selectTab(saved[1].id);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shows(window, *store->selectedTab(), pages.url(1)); }, kWait));
    ASSERT_TRUE(store->openLinkPreview(address(pages.url(5))));
    // The outcome is "closed" although the number of tabs is the same, because it was the preview
    // that closed. A caller cannot take this outcome to mean that a tab has gone.
    EXPECT_EQ(store->closeSelectedTab(), CloseTabOutcome::closed);
    EXPECT_EQ(store->tabs.get().size(), 3u);
    EXPECT_EQ(store->selectedID.get(), saved[1].id);
    // No preview may be left over the tab, or the next command would close that instead of the
    // tab.
    store->closeAllPreviews();

    EXPECT_EQ(store->closeSelectedTab(), CloseTabOutcome::closed);
    EXPECT_EQ(store->tabs.get().size(), 2u);
    EXPECT_FALSE(store->tabWithID(saved[1].id));
    ASSERT_EQ(store->recentlyClosedID.get(), saved[1].id);
    // The command without an ID takes the latest close. The tab returns under its old ID and is
    // selected, which is why the saved ID still finds it.
    store->reopenClosedTab();
    EXPECT_TRUE(store->tabWithID(saved[1].id));
    EXPECT_EQ(store->selectedID.get(), saved[1].id);
    EXPECT_FALSE(store->recentlyClosedID.get()) << "the undo notice goes with the reopened tab";

    Window empty;
    auto none = empty.open();
    EXPECT_EQ(none->closeSelectedTab(), CloseTabOutcome::nothingToClose);
}

TEST_F(BrowserStoreCommandsEngineTest, FindingInThePage) {
    test::FixtureServer server;
    server.serve("/text", "<title>T</title><p>Needle in a haystack</p>");
    Window window;
    SavedTab page = savedTab(server.url("/text"));
    window.writeSession(sessionOf({page}, page.id));
    auto store = window.open();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shows(window, *store->selectedTab(), server.url("/text")); }, kWait));

    // The text does occur on the page, but with the bar closed no search may start.
    store->findText.set("needle");
    store->findInPage(SearchDirection::forwards);
    EXPECT_FALSE(store->findMissed.get()) << "nothing is searched while the find bar is closed";
    store->showFind();
    ASSERT_EQ(store->overlay(), std::optional<BrowserOverlay>(BrowserOverlay::Kind::find));
    EXPECT_EQ(store->findText.get(), "needle") << "the last search text stays";
    struct Case {
        const char* text;
        SearchDirection direction;
        bool missed;
    };
    // NEEDLE finds "Needle", so letter case does not matter. An empty text counts as not missed,
    // which keeps the bar from reporting a failure before anything is typed.
    const Case cases[] = {
        {"zzzz", SearchDirection::forwards, true},
        {"NEEDLE", SearchDirection::backwards, false},
        {"haystack-not", SearchDirection::forwards, true},
        {"", SearchDirection::forwards, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The flag is first set to the opposite of what is expected. The wait can then end only
        // when this search writes its own result, not on a value left by the case before.
        store->findMissed.set(!c.missed);
        store->findText.set(c.text);
        store->findInPage(c.direction);
        EXPECT_TRUE(test::runMainLoopUntil([&] { return store->findMissed.get() == c.missed; }, kWait));
    }
}

TEST_F(BrowserStoreCommandsEngineTest, FindSidebarHistoryAndBookmarkCommands) {
    Window window;
    auto store = window.open();
    for (AppLanguage language : {AppLanguage::en, AppLanguage::tr}) {
        LanguageCenter::shared().setLanguage(language);
        // Without this, the second round would find the first round's notice still there and pass
        // even if showFind had said nothing.
        store->notice.set(std::nullopt);
        store->showFind();
        EXPECT_EQ(store->notice.get(), std::optional<std::string>("Aranacak bir sayfa yok."));
        EXPECT_FALSE(store->overlay());
    }
    LanguageCenter::shared().setLanguage(AppLanguage::en);

    // Hidden -> pinned and shown -> unpinned and hidden, with the page focused.
    store->toggleSidebar();
    EXPECT_TRUE(store->sidebarPinned.get());
    EXPECT_EQ(store->overlay(), std::optional<BrowserOverlay>(BrowserOverlay::Kind::sidebar));
    // The focus request is an ID that is replaced when the page is to take the focus, so a changed
    // value is the sign of a request. The value itself carries no meaning here.
    const Uuid focus = store->webFocusRequest.get();
    store->toggleSidebar();
    EXPECT_FALSE(store->sidebarPinned.get());
    EXPECT_FALSE(store->overlay());
    EXPECT_NE(store->webFocusRequest.get(), focus);

    auto privateWindow = window.open(WindowPrivacy::privateWindow);
    // A private window has no history store, so the command answers with a notice and opens no
    // empty panel.
    privateWindow->showHistory();
    EXPECT_EQ(privateWindow->notice.get(), std::optional<std::string>("History is not available in this session."));
    EXPECT_FALSE(privateWindow->overlay());

    // Bookmarking twice keeps one bookmark and shows the panel both times.
    store->bookmarks = std::make_shared<BookmarkStore>(std::nullopt);
    // An open tab is needed because the command bookmarks the selected page, and this window
    // started without any.
    ASSERT_TRUE(store->openTab(address("https://example.test/article")));
    for (int i = 0; i < 2; ++i) {
        // The panel is closed before each round, so seeing it afterwards shows that this call
        // opened it, also in the second round, where the bookmark already exists.
        store->setOverlay(std::nullopt);
        store->bookmarkSelectedPage();
        EXPECT_EQ(store->overlay(), std::optional<BrowserOverlay>(BrowserOverlay::Kind::bookmarks));
    }
    EXPECT_EQ(store->bookmarks->bookmarks().size(), 1u);
}

TEST_F(BrowserStoreCommandsEngineTest, SubmittedAddressesGoWhereTheIntentSays) {
    Pages pages;
    Window window;
    const auto saved = pages.tabs(1);
    window.writeSession(sessionOf(saved, saved[0].id));
    auto store = window.open();
    const auto host = std::make_shared<RecordingWindow>();
    // The host window is where the sheet for the mailto address appears. The recorder keeps the
    // offer and answers nothing, so no other application is started.
    store->hostWindow = host;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shows(window, *store->selectedTab(), pages.url(0)); }, kWait));

    enum class Where { currentTab, newTab, error, opener };
    struct Case {
        AddressIntent intent;
        std::string typed;
        Where where;
        const char* error;
    };
    // All cases run on one window, in order. The mailto address comes last and is the only one to
    // raise a sheet, so a count of exactly one alert also shows that none of the earlier cases
    // raised any.
    const Case cases[] = {
        {AddressIntent::currentTab, "   ", Where::error, "Type an address or a search."},
        {AddressIntent::currentTab, "ftp://files.test/a", Where::error, "This address type is not supported."},
        {AddressIntent::newTab, "example.test/news", Where::newTab, nullptr},
        {AddressIntent::currentTab, "two words", Where::currentTab, nullptr},
        {AddressIntent::currentTab, "mailto:someone@example.test", Where::opener, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The count and the selected tab are taken anew for each case, because the new-tab case
        // changes both for those after it.
        const std::size_t before = store->tabs.get().size();
        const auto selected = store->selectedTab();
        store->showAddress(c.intent);
        store->addressText.set(c.typed);
        store->submitAddress();
        switch (c.where) {
        case Where::error:
            EXPECT_EQ(store->addressError.get(), std::optional<std::string>(c.error));
            // After a refusal the address panel stays open with the same intent and the text as
            // typed, so the person can correct it. Blank input keeps its three spaces too.
            EXPECT_EQ(store->overlay(), std::optional<BrowserOverlay>(BrowserOverlay::address(c.intent)));
            EXPECT_EQ(store->addressText.get(), c.typed);
            break;
        case Where::newTab:
            EXPECT_EQ(store->tabs.get().size(), before + 1);
            EXPECT_NE(store->selectedTab(), selected);
            EXPECT_FALSE(store->overlay());
            break;
        case Where::currentTab:
            EXPECT_EQ(store->tabs.get().size(), before);
            EXPECT_EQ(store->selectedTab(), selected);
            EXPECT_FALSE(store->overlay());
            break;
        case Where::opener:
            // Offered to another application in a sheet on the window; no tab changes.
            EXPECT_EQ(store->tabs.get().size(), before);
            EXPECT_FALSE(store->overlay());
            EXPECT_EQ(host->alerts.size(), 1u);
            break;
        }
    }

    // A typed address loads in the selected tab.
    store->selectTab(saved[0].id);
    store->showAddress(AddressIntent::currentTab);
    // For the current tab the field starts with the address of the page shown. For a new tab,
    // further down, it starts empty.
    EXPECT_EQ(store->addressText.get(), pages.url(0));
    store->addressText.set(pages.url(3));
    store->submitAddress();
    // The tab is looked up by its ID and not through the selection, so the wait also proves that
    // the load went into the existing tab.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return shows(window, *store->tabWithID(saved[0].id), pages.url(3)); }, kWait));

    // The new-tab intent loads in a new, selected tab.
    store->showAddress(AddressIntent::newTab);
    EXPECT_EQ(store->addressText.get(), "");
    store->addressText.set(pages.url(4));
    store->submitAddress();
    const auto opened = store->selectedTab();
    ASSERT_NE(opened->id(), saved[0].id);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return shows(window, *opened, pages.url(4)); }, kWait));

    // A search over the limit keeps its text and says so.
    store->showAddress(AddressIntent::newTab);
    // The text is handed over directly while the field is still empty. That all 8193 characters
    // are in the field afterwards shows that submitSearch puts them there itself when it refuses.
    store->submitSearch(std::string(8193, 'a'));
    EXPECT_EQ(store->addressError.get(), std::optional<std::string>("This address cannot be opened."));
    EXPECT_EQ(store->addressText.get().size(), 8193u);
}

TEST_F(BrowserStoreCommandsEngineTest, ANewTabAtThePageLimitKeepsTheText) {
    Window window;
    std::vector<SavedTab> saved;
    // The window starts with exactly 64 tabs, so the next one would be the first over the limit.
    for (int i = 0; i < 64; ++i) saved.push_back(savedTab("https://example.test/" + std::to_string(i)));
    window.writeSession(sessionOf(saved, saved[0].id));
    auto store = window.open();
    store->showAddress(AddressIntent::newTab);
    store->addressText.set("example.test/more");
    store->submitAddress();
    EXPECT_EQ(store->tabs.get().size(), 64u);
    EXPECT_EQ(store->addressError.get(), std::optional<std::string>(tabLimitMessage(64)));
    // The refusal appears both at the address field and as the window's notice, with the same
    // words. The typed text stays, so it can be submitted again once a tab has been closed.
    EXPECT_EQ(store->notice.get(), store->addressError.get());
    EXPECT_EQ(store->addressText.get(), "example.test/more");
}

TEST_F(BrowserStoreCommandsEngineTest, PaletteRowsAndActions) {
    Window window;
    std::vector<SavedTab> saved;
    // Nine tabs share the title Mail, more than the six rows the palette gives to tabs. The tenth
    // matches nothing by title, so only its address can bring it up.
    for (int i = 0; i < 9; ++i) saved.push_back(savedTab("https://site" + std::to_string(i) + ".test/", "Mail"));
    saved.push_back(savedTab("https://only-by-address.test/x", "Unrelated"));
    window.writeSession(sessionOf(saved, saved[0].id));
    auto store = window.open();
    window.history->recordVisit("https://history.test/mail", "Mail archive");

    // Row IDs begin with their kind, such as "tab:" or "history:". Looking for the prefix at
    // position 0 only makes this a test of how the ID starts.
    const auto count = [](const std::vector<PaletteResult>& rows, std::string_view prefix) {
        return std::count_if(rows.begin(), rows.end(), [&](const auto& r) { return r.id.rfind(prefix, 0) == 0; });
    };
    // With no query the ten tabs are cut to six, the eight commands are listed, and the visit
    // recorded above stays out, since history takes part only in a search.
    auto rows = store->paletteResults();
    EXPECT_EQ(count(rows, "tab:"), 6);
    EXPECT_EQ(count(rows, "cmd:"), 8);
    EXPECT_EQ(count(rows, "history:"), 0);
    // Without the registry, every call names a new window.
    EXPECT_NE(store->paletteResults().front().id, rows.front().id);

    // Spaces around the query and its letter case are ignored: "  MAIL " finds the tabs titled
    // Mail as well as the visit titled Mail archive.
    store->paletteQuery.set("  MAIL ");
    rows = store->paletteResults();
    EXPECT_EQ(count(rows, "tab:"), 6) << "9 matching tabs give 6";
    EXPECT_EQ(count(rows, "history:"), 1);
    store->paletteQuery.set("only-by-address");
    rows = store->paletteResults();
    ASSERT_EQ(count(rows, "tab:"), 1);
    EXPECT_EQ(rows.front().title, "Unrelated");

    // Choosing this window's tab selects it and closes the palette.
    store->showPalette();
    // No command handler is passed, because a tab row is carried out by the store itself.
    store->performPaletteResult(rows.front(), nullptr);
    EXPECT_EQ(store->selectedID.get(), saved[9].id);
    EXPECT_FALSE(store->overlay());

    // A command that opens its own panel keeps the palette until it does; any
    // other closes the palette before it runs.
    std::vector<std::optional<BrowserOverlay>> seenWhenRun;
    // The handler notes the overlay at the moment it is called. That shows whether the palette
    // closed before or after the command ran, which looking at the end state could not tell.
    const auto handler = [&](const BrowserCommand&) { seenWhenRun.push_back(store->overlay()); };
    store->showPalette();
    store->performPaletteAction(BrowserCommand::Kind::find, handler);
    store->showPalette();
    store->performPaletteAction(BrowserCommand::Kind::reload, handler);
    ASSERT_EQ(seenWhenRun.size(), 2u);
    EXPECT_EQ(seenWhenRun[0], std::optional<BrowserOverlay>(BrowserOverlay::Kind::palette));
    EXPECT_EQ(seenWhenRun[1], std::nullopt);

    // Another window's tab: this palette closes before the registry is asked.
    std::optional<BrowserOverlay> overlayWhenFocused = BrowserOverlay::Kind::palette;
    std::optional<WindowTab> focused;
    // The overlay variable starts as the palette. Finding it empty afterwards proves both that
    // this callback ran and that the palette had already closed by then.
    store->focusPaletteTab = [&](const WindowTab& tab) {
        overlayWhenFocused = store->overlay();
        focused = tab;
    };
    // Both IDs are random, so the tab cannot be one of this window's. The store has to pass it on
    // to focusPaletteTab instead of selecting it.
    const WindowTab elsewhere{Uuid::random(), Uuid::random(), "Far", std::nullopt, false};
    store->showPalette();
    store->performPaletteResult({"tab:" + elsewhere.id(), "Far", "", elsewhere}, nullptr);
    EXPECT_EQ(focused, std::optional<WindowTab>(elsewhere));
    EXPECT_EQ(overlayWhenFocused, std::nullopt);

    // With the blocker off, the site toggle only removes an exception.
    window.preferences->setBlockerException("site0.test", true);
    window.preferences->setContentBlockerEnabled(false);
    // The site has an exception while the blocker is off as a whole. A plain switch of the site's
    // state could mistake "off" for the thing to change; here the exception is removed and the
    // blocker itself stays off.
    store->performPaletteAction(PaletteAction::ToggleBlockerForSite{"site0.test"}, nullptr);
    // The blocker is turned on again because isBlockerEnabled depends on the general switch too.
    // Only with that on does the answer show that the exception has gone.
    window.preferences->setContentBlockerEnabled(true);
    EXPECT_TRUE(window.preferences->isBlockerEnabled(std::string_view("site0.test")));
    EXPECT_EQ(store->notice.get(),
              std::optional<std::string>(
                  "The content blocker was updated. Reload the page for content that already loaded."));

    // A history row with a user name in it is ignored; the palette stays.
    store->showPalette();
    HistoryEntry withUser;
    // The address is valid apart from its user part. Choosing the row neither opens a page nor
    // closes the palette, as it would for an ordinary history row.
    withUser.url = "https://user@history.test/";
    store->performPaletteResult({"history:x", "x", "", withUser}, nullptr);
    EXPECT_EQ(store->overlay(), std::optional<BrowserOverlay>(BrowserOverlay::Kind::palette));
}

TEST_F(BrowserStoreCommandsEngineTest, ClearingHistoryReportsWhatHappened) {
    Window window;
    auto store = window.open();
    window.history->recordVisit("https://history.test/", "Page");
    store->performPaletteAction(PaletteAction::ClearHistory{}, nullptr);
    EXPECT_EQ(store->notice.get(), std::optional<std::string>("History cleared."));
    EXPECT_TRUE(window.history->entries().empty());

    // No history store: nothing was cleared, so nothing is said.
    auto privateWindow = window.open(WindowPrivacy::privateWindow);
    privateWindow->showPalette();
    privateWindow->performPaletteAction(PaletteAction::ClearHistory{}, nullptr);
    // The palette closes as after any finished action, but without a history store "History
    // cleared." would be untrue, so the notice stays empty.
    EXPECT_FALSE(privateWindow->notice.get());
    EXPECT_FALSE(privateWindow->overlay());

    // A file that cannot be deleted (a folder put in its place after it was
    // read): the store's warning, not "cleared".
    test::TempFolder folder;
    const std::string file = folder.file("history-v1.json");
    Window other;
    // The history is replaced before the window opens, so that the store works with the one whose
    // file the test can get at.
    other.history = std::make_shared<HistoryStore>(AtomicJSONFile(file, HistoryStore::maximumBytes),
                                                   HistoryStore::Options{nullptr, &other.clock, nullptr});
    auto stuck = other.open();
    other.history->recordVisit("https://history.test/", "Page");
    // The file is written once without trouble, and the missing warning confirms it. The warning
    // checked further down can then only come from the failed clearing.
    other.history->save();
    ASSERT_FALSE(other.history->warning());
    ASSERT_EQ(g_remove(file.c_str()), 0);
    ASSERT_EQ(g_mkdir(file.c_str(), 0700), 0);
    // A file inside makes the folder non-empty, so even a call that can remove empty folders fails
    // on it.
    test::writeFile(file + "/inside", "x");
    stuck->performPaletteAction(PaletteAction::ClearHistory{}, nullptr);
    ASSERT_TRUE(other.history->warning());
    EXPECT_EQ(stuck->notice.get(), other.history->warning());
}

TEST_F(BrowserStoreCommandsEngineTest, LinkCommandsOfThePageMenu) {
    Pages pages;
    Window window;
    const auto saved = pages.tabs(1);
    window.writeSession(sessionOf(saved, saved[0].id));
    auto store = window.open();
    const auto tab = store->selectedTab();

    PageContextTarget target;
    target.linkURL = pages.url(2);
    // The command goes through the handler on the tab, the way the page menu sends it. That also
    // shows that the store connected itself to the tab; later commands call the store directly.
    tab->pageContextHandler(PageContextAction::item(PageContextItem::linkBackgroundTab), target);
    ASSERT_EQ(store->tabs.get().size(), 2u);
    EXPECT_EQ(store->selectedID.get(), saved[0].id) << "opened behind";
    // The test does not fix on which side of the old tab the new one is placed. With two tabs, the
    // new one is whichever does not have the saved ID.
    const auto behind = store->tabs.get()[0]->id() == saved[0].id ? store->tabs.get()[1] : store->tabs.get()[0];
    EXPECT_EQ(behind->url.get(), WebAddress::parse(pages.url(2)));
    EXPECT_EQ(store->notice.get(),
              std::optional<std::string>("A new tab opened in the background. Press Ctrl+B to see your tabs."));

    // Without the registry a new or private window is a tab in front here.
    for (PageContextItem item : {PageContextItem::linkNewWindow, PageContextItem::linkPrivateWindow}) {
        const std::size_t before = store->tabs.get().size();
        store->performPageContextCommand(item, target, tab);
        EXPECT_EQ(store->tabs.get().size(), before + 1);
        EXPECT_NE(store->selectedID.get(), saved[0].id);
        // The first tab is selected again, so that in the next round a different selection can
        // only come from the newly opened tab.
        store->selectTab(saved[0].id);
    }
    std::vector<WindowPrivacy> asked;
    // Once this callback is set, the command goes to it with the privacy asked for instead of
    // opening a tab here. It only records the call, so the number of tabs does not grow.
    store->openInNewWindow = [&](const WebAddress&, WindowPrivacy privacy) { asked.push_back(privacy); };
    store->performPageContextCommand(PageContextItem::linkPrivateWindow, target, tab);
    EXPECT_EQ(asked, std::vector<WindowPrivacy>{WindowPrivacy::privateWindow});
    store->openInNewWindow = nullptr;

    // No link: the link commands do nothing.
    store->notice.set(std::nullopt);
    tab->pageContextHandler(PageContextAction::item(PageContextItem::linkBackgroundTab), PageContextTarget{});
    // The four are the first tab, the one opened behind it and the two from the loop. An empty
    // target adds none and leaves no notice claiming that a tab was opened.
    EXPECT_EQ(store->tabs.get().size(), 4u);
    EXPECT_FALSE(store->notice.get());

    // Bookmarking says what the store did.
    store->bookmarks = std::make_shared<BookmarkStore>(std::nullopt);
    struct Case {
        std::optional<std::string> link;
        std::string text;
        const char* notice;
    };
    // The cases share one bookmark store. The second repeats the first address and is refused as
    // already there, even with a different text. The first has no link text, so its notice names
    // the host. The last is a web link but too long, and gets the same refusal as ftp.
    const Case cases[] = {
        {"https://news.test/story", "", "Link bookmarked: news.test"},
        {"https://news.test/story", "Story", "This link is already bookmarked."},
        {"https://other.test/x", "Other story", "Link bookmarked: Other story"},
        {"ftp://files.test/a", "Files", "Only web links can be bookmarked."},
        {"https://long.test/" + std::string(8200, 'a'), "Long", "Only web links can be bookmarked."},
    };
    for (const auto& c : cases) {
        PageContextTarget link;
        link.linkURL = c.link;
        link.linkText = c.text;
        store->performPageContextCommand(PageContextItem::linkBookmark, link, tab);
        EXPECT_EQ(store->notice.get(), std::optional<std::string>(c.notice)) << c.text;
    }
    // Of the five commands only the first and the third added anything: the news.test and the
    // other.test link.
    EXPECT_EQ(store->bookmarks->bookmarks().size(), 2u);

    // The cleaned link goes to the clipboard with the count of what was dropped.
    const auto desktop = std::make_shared<TestDesktop>();
    store->desktop = desktop;
    PageContextTarget tracked;
    // The id parameter belongs to the link and stays; utm_source and fbclid are tracking
    // parameters and go. Two were dropped, which is the number the notice is built with.
    tracked.linkURL = "https://shop.test/p?id=4&utm_source=x&fbclid=y";
    store->performPageContextCommand(PageContextItem::linkCopyClean, tracked, tab);
    EXPECT_EQ(desktop->copied, (std::vector<std::string>{"https://shop.test/p?id=4"}));
    EXPECT_EQ(store->notice.get(), std::optional<std::string>(linkCopiedMessage(2)));

    // Image search by engine.
    const auto image = address("https://img.test/a b.png");
    const auto bing = BrowserStore::imageSearchURL(image, SearchEngine::bing);
    ASSERT_TRUE(bing);
    EXPECT_EQ(bing->path(), "/images/searchbyimage");
    // The image address is encoded a second time because it becomes a value inside another
    // address. The space is already %20 in it, and its percent sign turns into %25, giving %2520.
    // Encoded once only, it would reach the search service as a space.
    EXPECT_EQ(bing->query(), std::optional<std::string>("cbir=sbi&imgurl=https%3A%2F%2Fimg.test%2Fa%2520b.png"));
    const auto lens = BrowserStore::imageSearchURL(image, SearchEngine::duckDuckGo);
    ASSERT_TRUE(lens);
    EXPECT_EQ(lens->path(), "/uploadbyurl");
    EXPECT_EQ(lens->query(), std::optional<std::string>("url=https%3A%2F%2Fimg.test%2Fa%2520b.png"));
}

TEST_F(BrowserStoreCommandsEngineTest, ConsoleLinesRunInThePageUntilDeveloperToolsGoOff) {
    Pages pages;
    // The page defines a global variable that a console line reads below. The answer 42 shows that
    // lines run among the page's own variables and not in a separate script world.
    pages.server.serve("/script", "<title>S</title><script>var answer = 40;</script>");
    Window window;
    SavedTab page = savedTab(pages.server.url("/script"));
    window.writeSession(sessionOf({page}, page.id));
    auto store = window.open();
    const auto tab = store->selectedTab();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shows(window, *tab, pages.server.url("/script")); }, kWait));

    store->showConsole();
    ASSERT_EQ(store->overlay(), std::optional<BrowserOverlay>(BrowserOverlay::Kind::console));
    // The list is built anew from the tab's console on each call, so the waits below see entries
    // that arrive later. Input lines are left out, since they are entries too.
    const auto results = [&] {
        std::vector<std::string> texts;
        for (const auto& entry : tab->console().entries())
            if (entry.level == PageConsole::Level::result) texts.push_back(entry.text);
        return texts;
    };
    for (const auto& [line, result] : std::vector<std::pair<std::string, std::string>>{{"1+1", "2"},
                                                                                      {"answer + 2", "42"}}) {
        // The result arrives only through the main loop. The wait is for one more result than
        // before; without that count, the second round could read the first round's answer.
        const std::size_t before = results().size();
        // The spaces and the line break around the line are there to show that they do no harm.
        // After submitting, the field is empty at once, without waiting for the result.
        store->consoleInput.set("  " + line + "\n");
        store->submitConsoleInput();
        EXPECT_EQ(store->consoleInput.get(), "");
        ASSERT_TRUE(test::runMainLoopUntil([&] { return results().size() > before; }, kWait));
        EXPECT_EQ(results().back(), result);
    }
    const auto inputs = std::count_if(tab->console().entries().begin(), tab->console().entries().end(),
                                      [](const auto& e) { return e.level == PageConsole::Level::input; });
    EXPECT_EQ(inputs, 2);

    // Only spaces: nothing; too long: refused and kept.
    const std::size_t entries = tab->console().entries().size();
    store->consoleInput.set("   ");
    store->submitConsoleInput();
    // The long line stays in the field so that it can be shortened, and no entry is made for it. A
    // line of spaces is passed over without any notice.
    store->consoleInput.set(std::string(8193, '1'));
    store->submitConsoleInput();
    EXPECT_EQ(store->notice.get(), std::optional<std::string>("The console line is too long."));
    EXPECT_EQ(store->consoleInput.get().size(), 8193u);
    EXPECT_EQ(tab->console().entries().size(), entries);

    // Turned off elsewhere while the console stayed open: refused, closed.
    window.preferences->setDeveloperToolsEnabled(false);
    // Had the line been accepted, it would have left an input entry at least. The unchanged number
    // of entries shows it was stopped before that.
    store->consoleInput.set("document.title = 'changed'");
    store->submitConsoleInput();
    EXPECT_EQ(tab->console().entries().size(), entries);
    EXPECT_FALSE(store->overlay());
    EXPECT_EQ(store->notice.get(),
              std::optional<std::string>("The console is off. Turn on developer tools in Settings → Right-Click."));
    // Asking for the console again must not open it while the tools are off, so the setting holds
    // at this entry too and not just when a line is submitted.
    store->showConsole();
    EXPECT_FALSE(store->overlay());
}

TEST_F(BrowserStoreCommandsEngineTest, TheMenuStateAndTheDeveloperCommands) {
    Pages pages;
    Window window;
    const auto saved = pages.tabs(1);
    window.writeSession(sessionOf(saved, saved[0].id));
    auto store = window.open();
    const auto tab = store->selectedTab();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shows(window, *tab, pages.url(0)); }, kWait));

    window.preferences->setContextMenuItemVisible(PageContextItem::pagePrint, false);
    // This is the function the tab asks for the state of its menu. Calling it after the change
    // above shows that it reads the current preferences and not a copy from when the tab was made.
    auto state = tab->contextStateProvider();
    EXPECT_EQ(state.hiddenItems, std::set<std::string>{"pagePrint"});
    EXPECT_TRUE(state.developerToolsEnabled);
    EXPECT_EQ(state.host, std::optional<std::string>("127.0.0.1"));
    // Blocking applies to this host because the blocker is on and no exception names it. The
    // toggle below starts from this state.
    EXPECT_TRUE(state.blockedOnHost);
    EXPECT_FALSE(state.hasBookmarks);
    EXPECT_FALSE(state.imageFolderName);
    EXPECT_FALSE(state.isPrivateWindow);
    // A tab that is gone gets the empty state.
    EXPECT_EQ(store->pageContextState(std::weak_ptr<BrowserTab>()), PageContextState{});

    // The blocker toggle twice leaves the exceptions as they were.
    const std::string host = "127.0.0.1";
    store->performPageContextCommand(PageContextItem::developerSiteBlocker, {}, tab);
    EXPECT_EQ(store->notice.get(), std::optional<std::string>(blockerTurnedOffMessage(host)));
    // The first toggle adds an exception for this host, which turns the blocker off here alone.
    // The second removes it, and the notices name the host in each direction.
    EXPECT_FALSE(window.preferences->isBlockerEnabled(host));
    store->performPageContextCommand(PageContextItem::developerSiteBlocker, {}, tab);
    EXPECT_EQ(store->notice.get(), std::optional<std::string>(blockerTurnedOnMessage(host)));
    EXPECT_TRUE(window.preferences->isBlockerEnabled(host));

    // Mobile view on and off, each with its notice and user agent.
    store->performPageContextCommand(PageContextItem::developerMobileView, {}, tab);
    EXPECT_TRUE(tab->mobileView.get());
    EXPECT_EQ(agentOf(*tab), std::optional<std::string>(BrowserTab::mobileUserAgent()));
    EXPECT_EQ(store->notice.get(),
              std::optional<std::string>("Mobile view is on. The page reloaded with an iPhone identity."));
    store->performPageContextCommand(PageContextItem::developerMobileView, {}, tab);
    EXPECT_FALSE(tab->mobileView.get());
    // Turning the view off need not give any particular agent; it is enough that the mobile one is
    // no longer sent.
    EXPECT_NE(agentOf(*tab), std::optional<std::string>(BrowserTab::mobileUserAgent()));
    EXPECT_EQ(store->notice.get(), std::optional<std::string>("Back to desktop view."));

    // Developer tools off reach the awake web view at once; Inspect turns them on.
    const auto inspectable = [&] {
        // This reads the setting of the live web view, not the stored preference. The two are
        // separate, and the checks below need to know that a change arrived at the view.
        return webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(tab->webView())) != FALSE;
    };
    window.preferences->setDeveloperToolsEnabled(false);
    // Changing the preference is followed by this call, which carries it over to web views that
    // are already awake.
    store->applyDeveloperTools();
    EXPECT_FALSE(inspectable());
    EXPECT_FALSE(tab->contextStateProvider().developerToolsEnabled);
    store->performPageContextCommand(PageContextItem::developerInspector, {}, tab);
    EXPECT_TRUE(inspectable());
    // Inspect does more than switch the one view: it also stores the preference, so the tools stay
    // on afterwards.
    EXPECT_EQ(window.preferences->stored().developerToolsEnabled, std::optional<bool>(true));
}

// The server holds a page with one small image and a second image exactly one byte over
// largestImageBytes, the smallest size that must be refused.
struct ImagePage {
    test::FixtureServer server;
    ImagePage() {
        server.serve("/page", "<title>Gallery</title><img src='/cat.png'>");
        server.serve("/cat.png", "PNG bytes", "image/png");
        server.serve("/huge.png", std::string(static_cast<std::size_t>(largestImageBytes) + 1, 'x'), "image/png");
    }
};

TEST_F(BrowserStoreCommandsEngineTest, SavingImagesIntoTheChosenFolder) {
    ImagePage site;
    Window window;
    SavedTab page = savedTab(site.server.url("/page"));
    window.writeSession(sessionOf({page}, page.id));
    auto store = window.open();
    const auto tab = store->selectedTab();
    test::TempFolder folder;

    // No folder yet: the dialog is asked; cancelling says nothing and stores nothing.
    int asked = 0;
    // An empty answer stands for a cancelled dialog. The dialog below reads this variable when it
    // is called, so the test can switch from cancelling to choosing without replacing it.
    std::optional<Bytes> answer;
    const auto desktop = std::make_shared<TestDesktop>();
    desktop->folderDialog = [&](ImageFolderCompletion done) {
        ++asked;
        done(answer, std::nullopt);
    };
    store->desktop = desktop;
    PageContextTarget target;
    target.imageURL = site.server.url("/cat.png");
    store->performPageContextCommand(PageContextItem::imageSave, target, tab);
    // Nothing happening cannot be waited for with a condition, so the loop runs for a short fixed
    // time in which a wrong notice would have the chance to appear.
    test::spinMainLoop(0.2);
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(store->notice.get());
    EXPECT_FALSE(window.preferences->stored().imageDirectoryBookmark);

    // Choosing the folder saves at once; the second save takes a numbered name.
    answer = imageFolderBookmark(folder.path());
    for (const char* name : {"cat.png", "cat-1.png"}) {
        // Clearing the notice first makes the wait end on the message of this save and not on the
        // one left from the round before.
        store->notice.set(std::nullopt);
        store->performPageContextCommand(PageContextItem::imageSave, target, tab);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return store->notice.get().has_value(); }, kWait));
        EXPECT_EQ(store->notice.get(), std::optional<std::string>(imageSavedMessage(name)));
    }
    // The dialog was asked once when it was cancelled and once when it was answered. The second
    // save used the stored folder and asked no more.
    EXPECT_EQ(asked, 2) << "the folder is asked for once";
    // The first image keeps its name and the second gets the number before its extension, so
    // nothing is overwritten. The numbered name stands first because "-" sorts before ".".
    EXPECT_EQ(test::listFolder(folder.path()), (std::vector<std::string>{"cat-1.png", "cat.png"}));
    EXPECT_EQ(test::readFile(folder.file("cat-1.png")), "PNG bytes");
    EXPECT_EQ(store->imageFolderName(), std::optional<std::string>(g_path_get_basename(folder.path().c_str())));

    // An image over the limit writes nothing.
    store->notice.set(std::nullopt);
    target.imageURL = site.server.url("/huge.png");
    store->performPageContextCommand(PageContextItem::imageSave, target, tab);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return store->notice.get().has_value(); }, kWait));
    EXPECT_EQ(store->notice.get(), std::optional<std::string>(ImageSaveError::tooLarge().description()));
    // The two files from before are still the only ones, so the refused image left neither a
    // cut-off file nor a temporary one.
    EXPECT_EQ(test::listFolder(folder.path()).size(), 2u);

    // A folder moved away after it was chosen: the no-folder notice, the bookmark kept.
    const std::string moved = folder.path() + "-moved";
    // The rename leaves the saved bookmark pointing to a folder that is no longer at its place,
    // while the bookmark itself can still be read.
    ASSERT_EQ(g_rename(folder.path().c_str(), moved.c_str()), 0);
    store->notice.set(std::nullopt);
    target.imageURL = site.server.url("/cat.png");
    store->performPageContextCommand(PageContextItem::imageSave, target, tab);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return store->notice.get().has_value(); }, kWait));
    EXPECT_EQ(store->notice.get(), std::optional<std::string>(ImageSaveError::noFolder().description()));
    // The bookmark is kept because the folder may come back, for example with a drive that was
    // unplugged. Dropping it would make the person choose again.
    EXPECT_TRUE(window.preferences->stored().imageDirectoryBookmark);
    // The folder goes back to its old path, the one the TempFolder object knows.
    g_rename(moved.c_str(), folder.path().c_str());
}

}  // namespace

// At the limit of site exceptions a toggle that would add one is refused: the
// refusal is what the person reads, and the page does not reload.
// The open dialog and the passwords application come from the window's
// desktop; the model opens no window of its own.
TEST_F(BrowserStoreCommandsEngineTest, TheOpenDialogAndThePasswordsAppComeFromTheDesktop) {
    Pages pages;
    Window window;
    const auto saved = pages.tabs(1);
    window.writeSession(sessionOf(saved, saved[0].id));
    auto store = window.open();
    const auto host = std::make_shared<RecordingWindow>();
    store->hostWindow = host;
    const auto desktop = std::make_shared<TestDesktop>();
    store->desktop = desktop;
    test::writeFile(window.folder.file("a.txt"), "a");
    const WebAddress file = *WebAddress::fileAddress(window.folder.file("a.txt"));

    // The desktop has no files to hand over yet, which counts as a cancelled dialog: it was shown
    // once and opened nothing.
    store->showOpenPanel();  // cancelled
    EXPECT_EQ(store->tabs.get().size(), 1u);
    desktop->filesToOpen = std::vector<WebAddress>{file};
    {
        // The attached sheet lasts as long as this variable, hence the extra braces. While it is
        // up the second call must not reach the desktop, so the count of dialogs stays at one.
        const auto sheet = host->attachSheet();
        store->showOpenPanel();  // another sheet is up: no dialog
    }
    EXPECT_EQ(desktop->openDialogs, 1);
    store->showOpenPanel();
    ASSERT_EQ(store->tabs.get().size(), 2u);
    EXPECT_EQ(store->selectedTab()->url.get(), file);
    // The open dialog holds the window's sheet place only while it is up. If it kept it, the next
    // call would be turned away like the one inside the braces.
    EXPECT_FALSE(host->hasAttachedSheet()) << "the answered dialog still counts as a sheet";

    using Outcome = WindowDesktop::Launch::Outcome;
    desktop->launch = {Outcome::notFound, {}};
    store->openPasswordsApp();
    EXPECT_EQ(store->notice.get(), std::optional<std::string>("The Passwords and Keys app could not be found."));
    store->notice.set(std::nullopt);
    desktop->launch = {Outcome::failed, "no display"};
    store->openPasswordsApp();
    // A missing application is reported at once, but a failed start is reported later through the
    // main loop, so this notice has to be waited for.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return store->notice.get().has_value(); }, kWait));
    EXPECT_EQ(store->notice.get(), std::optional<std::string>("Passwords and Keys could not be opened."));
    store->notice.set(std::nullopt);
    // The default launch result is success. The short run of the loop afterwards leaves time for a
    // late failure notice, which must not come.
    desktop->launch = {};
    store->openPasswordsApp();
    test::spinMainLoop(0.1);
    EXPECT_FALSE(store->notice.get());
    // The desktop records attempts, not successes: the missing application, the failed start and
    // the good one make three.
    EXPECT_EQ(desktop->launched.size(), 3u);
    EXPECT_EQ(desktop->launched[0], "org.gnome.seahorse.Application.desktop");
}

TEST_F(BrowserStoreCommandsEngineTest, AtTheExceptionLimitTheBlockerTogglesSaySoAndReloadNothing) {
    Pages pages;
    Window window;
    const auto saved = pages.tabs(1);
    window.writeSession(sessionOf(saved, saved[0].id));
    auto store = window.open();
    const auto tab = store->selectedTab();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shows(window, *tab, pages.url(0)); }, kWait));
    // None of the 512 names is the host of the test page. Turning the blocker off for that host
    // would therefore need a 513th exception, and the toggle is refused.
    for (int i = 0; i < 512; ++i) window.preferences->setBlockerException("site" + std::to_string(i) + ".test", true);
    // A copy of the whole set is kept and compared after each toggle. The count alone would not
    // show an old exception being pushed out to make room.
    const auto exceptions = window.preferences->stored().blockerExceptions;
    ASSERT_EQ(exceptions.size(), 512u);
    // The requests so far are counted before the toggles, so the comparison at the end catches a
    // reload from any of the three ways tried.
    const int loads = pages.server.requestCount("/page/0");
    const std::string refusal = "At most 512 sites can be exempt from the content blocker.";

    // The page menu and the palette reach the blocker by separate paths, and both must pass the
    // refusal on instead of announcing a change.
    const std::function<void()> toggles[] = {
        [&] { store->performPageContextCommand(PageContextItem::developerSiteBlocker, {}, tab); },
        [&] { store->performPaletteAction(PaletteAction::ToggleBlockerForSite{"127.0.0.1"}, nullptr); },
    };
    for (const auto& toggle : toggles) {
        store->notice.set(std::nullopt);
        toggle();
        EXPECT_EQ(store->notice.get(), std::optional<std::string>(refusal));
        EXPECT_EQ(window.preferences->stored().blockerExceptions, exceptions);
        EXPECT_FALSE(webkit_web_view_is_loading(tab->webView())) << "a reload begins at once";
    }
    // The site options of the failure card and the load banner.
    EXPECT_FALSE(tab->turnOffBlockerAndReload());
    // The call on the tab reports its refusal by returning false. As with the toggles, it leaves
    // the exceptions alone and starts no load.
    EXPECT_EQ(window.preferences->stored().blockerExceptions, exceptions);
    EXPECT_FALSE(webkit_web_view_is_loading(tab->webView()));
    EXPECT_EQ(pages.server.requestCount("/page/0"), loads);
}
