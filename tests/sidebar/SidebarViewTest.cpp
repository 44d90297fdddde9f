// The sidebar in a real window: the navigation toolbar read back from its
// widgets and driven against real pages on 127.0.0.1, the address pill and
// the new-tab button, the compact rule, the scheme picked from the page
// under a floating sidebar, the name editor sheet, the footer, and the
// screenshots of the sidebar docked and floating.

#include "SidebarFixture.hpp"

#include "foundation/Appearance.hpp"
#include "foundation/Language.hpp"
#include "foundation/visual/Stylesheet.hpp"
#include "sidebar/SidebarStyle.hpp"

#include <filesystem>

using namespace norvale;
using namespace norvale::sidebartest;
using storetest::savedTab;
using storetest::sessionOf;

namespace {

const double kWait = 60;  // an upper bound only

// Holds what the toolbar shows at one moment, so that a single comparison checks five values at
// once and a mismatch prints them all.
struct ToolbarState {
    bool backEnabled;
    double backOpacity;
    bool forwardEnabled;
    std::string stopReloadSymbol;
    std::string stopReloadHelp;
    // The opacity is compared exactly, which works only because toolbarState() rounds it to tenths
    // first.
    friend bool operator==(const ToolbarState&, const ToolbarState&) = default;
};

// GoogleTest prints a failed comparison through this operator.
std::ostream& operator<<(std::ostream& out, const ToolbarState& s) {
    return out << "back " << s.backEnabled << "@" << s.backOpacity << " forward " << s.forwardEnabled << " "
               << s.stopReloadSymbol << " '" << s.stopReloadHelp << "'";
}

// The widget keeps its opacity in steps of 1/255.
double tenths(double opacity) { return std::round(opacity * 10) / 10; }

// Reads the widgets, not the tab, so a flag that changes without reaching its button is noticed.
// An opacity of 0.3 may come back as 77/255, about 0.302; times ten that rounds to 3, and so to
// 0.3 again.
ToolbarState toolbarState(SidebarNavigationToolbar& toolbar) {
    return {toolbar.backButton().get_sensitive(), tenths(toolbar.backButton().get_opacity()),
            toolbar.forwardButton().get_sensitive(), toolbar.stopReloadButton().symbol(),
            toolbar.stopReloadButton().help()};
}

TEST(SidebarViewTest, TheToolbarFollowsTheSelectedTab) {
    // The selected tab sleeps until it is asked for: a session of one
    // plain tab that is not selected, then selected without waking.
    SidebarWindow shown(sessionOf({}));
    auto& toolbar = shown.sidebar->navigationToolbar();
    // The resting state, expected both with no tab and with a tab that has no page yet.
    const ToolbarState none{false, 0.3, false, "arrow.clockwise", "Reload (Ctrl+R)"};
    EXPECT_EQ(toolbarState(toolbar), none) << "no tab";
    EXPECT_EQ(shown.sidebar->addressPill().textLabel().get_text(), "Address or search");
    click(toolbar.stopReloadButton());  // does nothing without a tab

    auto tab = shown.model.looseTab(*shown.store, "https://example.com/");
    // The tab goes into the list before its id is selected, so that the selection never names a
    // tab the list lacks.
    shown.store->tabs.set({tab});
    shown.store->selectedID.set(tab->id());
    // Everything below relies on this: with no web view, the toolbar can only be following the
    // tab's own values.
    ASSERT_FALSE(tab->webView());
    EXPECT_EQ(toolbarState(toolbar), none) << "a sleeping tab";
    EXPECT_EQ(shown.sidebar->addressPill().textLabel().get_text(), "example.com");

    // The main loop does not run between setting a value and reading the buttons here, so the
    // toolbar has to update within the set() call itself.
    tab->isLoading.set(true);
    EXPECT_EQ(toolbarState(toolbar), (ToolbarState{false, 0.3, false, "xmark", "Stop loading"})) << "loading";
    tab->isLoading.set(false);
    tab->canGoBack.set(true);
    // Back and Forward follow separate flags: canGoBack enables one and leaves the other disabled.
    EXPECT_EQ(toolbarState(toolbar), (ToolbarState{true, 1, false, "arrow.clockwise", "Reload (Ctrl+R)"}))
        << "can go back";
    // Asleep, Back does nothing whatever it shows.
    toolbar.goBack();
    // Still no web view: stepping back must not wake the tab as a side effect.
    EXPECT_FALSE(tab->webView());

    // Pinned: the filled pin and no close button; unpinned: both.
    shown.store->sidebarPinned.set(true);
    EXPECT_EQ(toolbar.pinButton().symbol(), "pin.fill");
    EXPECT_EQ(toolbar.pinButton().help(), "Unpin and close (Ctrl+B)");
    EXPECT_FALSE(toolbar.closeButton().get_visible());
    shown.store->sidebarPinned.set(false);
    EXPECT_EQ(toolbar.pinButton().symbol(), "pin");
    EXPECT_TRUE(toolbar.closeButton().get_visible());
    EXPECT_EQ(toolbar.closeButton().help(), "Close the sidebar");

    // The buttons already exist when the language changes, so their texts must be renewed in
    // place. The language is shared by the whole process, hence the return to English before the
    // test ends.
    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    EXPECT_EQ(toolbar.backButton().help(), "Geri");
    EXPECT_EQ(toolbar.forwardButton().help(), "İleri");
    EXPECT_EQ(toolbar.stopReloadButton().help(), "Yeniden yükle (Ctrl+R)");
    EXPECT_EQ(shown.sidebar->logoLabel().get_text(), "ODRIN TOVEL");
    LanguageCenter::shared().setLanguage(AppLanguage::en);
    shown.store->tabs.set({});
}

TEST(SidebarViewTest, BackForwardStopAndReloadActOnTheRealPage) {
    // Declared before the window so that it is destroyed after it: the server outlives the page
    // that loads from it.
    ColourPages pages;
    SidebarWindow shown(oneTab(pages.url("/one")));
    auto tab = shown.store->selectedTab();
    ASSERT_TRUE(tab);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shown.pageShows(pages.url("/one")); }, kWait));
    tab->navigate(storetest::address(pages.url("/two")));
    // The address alone is not enough: the click on Back below needs the history flag too, so both
    // are awaited.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shown.pageShows(pages.url("/two")) && tab->canGoBack.get(); },
                                       kWait));
    auto& toolbar = shown.sidebar->navigationToolbar();
    EXPECT_TRUE(toolbar.backButton().get_sensitive());
    // The pill shows the host alone, without the path.
    EXPECT_EQ(shown.sidebar->addressPill().textLabel().get_text(), "127.0.0.1");

    // Planted by hand, and checked straight after the click before the main loop runs again. The
    // failure must therefore be cleared by the click, not by the page that loads later.
    tab->failure.set("an earlier failure");
    click(toolbar.backButton());
    EXPECT_FALSE(tab->failure.get()) << "stepping back clears the failure";
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shown.pageShows(pages.url("/one")); }, kWait));
    // The model's clock is moved by the test, so work that is due on it is run from inside the
    // condition; otherwise the wait could run to its limit.
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        shown.model.clock.runDue();
        return tab->canGoForward.get();
    }, kWait));
    click(toolbar.forwardButton());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shown.pageShows(pages.url("/two")); }, kWait));

    // A slow page: Stop stands where Reload stood.
    tab->navigate(storetest::address(pages.url("/slow")));
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        shown.model.clock.runDue();
        return toolbar.showsStop();
    }, kWait));
    EXPECT_EQ(toolbar.stopReloadButton().symbol(), "xmark");
    EXPECT_EQ(toolbar.stopReloadButton().help(), "Stop loading");
    // Back to Reload once the load is over.
    tab->navigate(storetest::address(pages.url("/two")));
    // Both halves are needed: the button shows that loading is over, the address that it was this
    // page that loaded and not the slow one.
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        shown.model.clock.runDue();
        return !toolbar.showsStop() && shown.pageShows(pages.url("/two"));
    }, kWait));
    EXPECT_EQ(toolbar.stopReloadButton().symbol(), "arrow.clockwise");

    // Reload loads the page again.
    const int before = pages.server.requestCount("/two");
    tab->navigate(storetest::address(pages.url("/two")));
    // Until the load is over the button is Stop, and a click would stop it.
    // The page shows the same address before the load as after it: the
    // load is over once its request came and the button is Reload again.
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        shown.model.clock.runDue();
        return pages.server.requestCount("/two") > before && !toolbar.showsStop() &&
               shown.pageShows(pages.url("/two"));
    }, kWait));
    click(toolbar.stopReloadButton());
    EXPECT_TRUE(test::runMainLoopUntil([&] {
        return pages.server.requestCount("/two") >= before + 2 && shown.pageShows(pages.url("/two"));
    }, kWait));
}

TEST(SidebarViewTest, TheAddressPillAndTheNewTabButtonOpenTheAddressOverlay) {
    SidebarWindow shown(oneTab("https://a-very-long-host-name-for-the-pill.example.org/path"));
    auto& pill = shown.sidebar->addressPill();
    // The label keeps the whole host name. Shortening happens only when it is drawn, so the text
    // read back has no ellipsis in it.
    EXPECT_EQ(pill.textLabel().get_text(), "a-very-long-host-name-for-the-pill.example.org");
    EXPECT_EQ(pill.textLabel().get_ellipsize(), Pango::EllipsizeMode::MIDDLE);
    EXPECT_EQ(pill.get_tooltip_text(), "Open the address or search field (Ctrl+L)");

    pill.setHovered(true);
    EXPECT_TRUE(shown.sidebar->addressHovered.get());
    pill.setHovered(false);
    EXPECT_FALSE(shown.sidebar->addressHovered.get());

    click(pill);
    EXPECT_EQ(shown.store->overlay(), BrowserOverlay::address(AddressIntent::currentTab));
    // The overlay gets the full address for editing, although the pill shows only the host.
    EXPECT_EQ(shown.store->addressText.get(), "https://a-very-long-host-name-for-the-pill.example.org/path");

    // Sets up a state that differs from the expected one in both respects, so the button has to
    // replace the overlay and also close the tab map.
    shown.store->setOverlay(BrowserOverlay::Kind::sidebar);
    shown.store->setTabMapVisible(true);
    click(shown.sidebar->newTabButton());
    EXPECT_FALSE(shown.store->tabMapVisible());
    EXPECT_EQ(shown.store->overlay(), BrowserOverlay::address(AddressIntent::newTab));
    // The address left by the click on the pill must not carry over into a new tab.
    EXPECT_EQ(shown.store->addressText.get(), "");
    EXPECT_EQ(shown.sidebar->newTabButton().get_tooltip_text(), "New tab (Ctrl+T)");
}

TEST(SidebarViewTest, BelowA480PixelHeightTheColumnIsCompactWithoutTheLogo) {
    // The limit itself belongs to the full layout: only heights below 480 are compact.
    EXPECT_TRUE(isCompactSidebarHeight(479.9));
    EXPECT_FALSE(isCompactSidebarHeight(480));
    SidebarWindow shown(sessionOf({}), 1000, 800);
    struct Case {
        int windowHeight;
        bool compact;
    };
    // The sidebar is 12 pixels inside the window's top and bottom edges.
    for (const Case& c : {Case{504, false}, Case{503, true}, Case{900, false}}) {
        shown.window.set_default_size(1000, c.windowHeight);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return shown.sidebar->get_height() == c.windowHeight - 24; }))
            << c.windowHeight;
        // Lets the layout that follows the new height settle before it is measured.
        test::spinMainLoop(0.1);
        EXPECT_EQ(shown.sidebar->compact(), c.compact) << c.windowHeight;
        // This reads the child-visible flag, which a parent sets for a child it leaves out of the
        // layout. The logo's own visible property is a separate flag and would not show this.
        EXPECT_EQ(shown.sidebar->logoLabel().get_child_visible(), !c.compact) << c.windowHeight;
        EXPECT_EQ(shown.sidebar->navigationToolbar().get_child_visible(), true);
        // The toolbar sits 16 pixels in, below the logo and 14 pixels of
        // spacing, or right at the top when compact.
        double x = 0, y = 0;
        // Translated into the column's coordinates, so y counts from the top of the column and not
        // from the window.
        shown.sidebar->navigationToolbar().translate_coordinates(shown.sidebar->column(), 0, 0, x, y);
        if (c.compact)
            EXPECT_EQ(y, 16) << c.windowHeight;
        else
            EXPECT_EQ(y, 16 + SidebarLogoLabel::height + 14) << c.windowHeight;
    }
}

TEST(SidebarViewTest, AFloatingSidebarTakesTheSchemeOfThePageUnderIt) {
    ColourPages pages;
    SidebarWindow shown(oneTab(pages.url("/white")));
    // The page has to be up before its colours are sampled, or the scheme could come from whatever
    // was shown before it.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shown.pageShows(pages.url("/white")); }, kWait));
    ASSERT_TRUE(shown.passUntil([&] { return shown.sidebar->contrastScheme.get() == AppAppearance::light; }));
    // A light scheme means a light page underneath, so the text is black; the dark scheme below
    // gives white.
    EXPECT_EQ(shown.sidebar->foregroundColor(), Gdk::RGBA(0, 0, 0, 1));
    EXPECT_TRUE(shown.sidebar->column().has_css_class(sidebarSchemeClass(AppAppearance::light)));

    shown.store->selectedTab()->navigate(storetest::address(pages.url("/black")));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shown.pageShows(pages.url("/black")); }, kWait));
    ASSERT_TRUE(shown.passUntil([&] { return shown.sidebar->contrastScheme.get() == AppAppearance::dark; }));
    EXPECT_EQ(shown.sidebar->foregroundColor(), Gdk::RGBA(1, 1, 1, 1));
    EXPECT_TRUE(shown.sidebar->column().has_css_class(sidebarSchemeClass(AppAppearance::dark)));
    // Reads the colour the label really gets, which shows that the class on the column reaches the
    // widgets inside it.
    EXPECT_EQ(textColor(shown.sidebar->addressPill().textLabel()), Gdk::RGBA(1, 1, 1, 1));

    // Mid-grey keeps the scheme it had.
    shown.store->selectedTab()->navigate(storetest::address(pages.url("/grey")));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shown.pageShows(pages.url("/grey")); }, kWait));
    // An unchanged scheme gives nothing to wait for, so the snapshots are counted instead. With 5
    // taken so far, the test goes on at 8, when the grey page has had several chances to change
    // the scheme.
    const int before = shown.snapshots;
    ASSERT_TRUE(shown.passUntil([&] { return shown.snapshots >= before + 3; }));
    EXPECT_EQ(shown.sidebar->contrastScheme.get(), AppAppearance::dark);

    // Docked: the scheme goes back to the system's at once, and no snapshot
    // is taken however many passes run.
    shown.sidebar->setDocked(true);
    // No value means the sidebar has no scheme of its own. It is read with no main loop in
    // between, so setDocked() must clear it directly.
    EXPECT_EQ(shown.sidebar->contrastScheme.get(), std::nullopt);
    // The identity joins the selected tab's id and the docked flag, so it changes when either of
    // them does.
    EXPECT_EQ(shown.sidebar->pageAppearance().identity(),
              shown.store->selectedID.get()->text() + "-true");
    const int docked = shown.snapshots;
    // Moves the clock through four full intervals and runs the main loop after each, so that a
    // snapshot started by any of them would have time to be counted.
    for (int i = 0; i < 4; ++i) {
        shown.model.clock.advance(PageAppearancePass::interval);
        test::spinMainLoop(0.05);
    }
    EXPECT_EQ(shown.snapshots, docked);
    EXPECT_EQ(shown.sidebar->contrastScheme.get(), std::nullopt);
}

TEST(SidebarViewTest, WithoutASelectedOrAwakeTabNoSnapshotIsTakenAndMediaIsSilent) {
    SidebarWindow shown(sessionOf({}));
    // The same form with nothing selected: \"none\" in place of an id, and false because the
    // sidebar floats.
    EXPECT_EQ(shown.sidebar->pageAppearance().identity(), "none-false");
    auto tab = shown.model.looseTab(*shown.store);
    // Playing media and, below, a dark scheme are planted so that both resets can be seen. Left at
    // their starting values, the checks could pass without the pass doing anything.
    tab->media.set(TabMedia::playing);
    shown.store->tabs.set({tab});
    shown.store->selectedID.set(tab->id());
    shown.sidebar->contrastScheme.set(AppAppearance::dark);
    // One interval makes one pass due. Its results are read at once, so for a sleeping tab it must
    // finish without waiting for the main loop.
    shown.model.clock.advance(PageAppearancePass::interval);
    EXPECT_EQ(shown.sidebar->contrastScheme.get(), std::nullopt) << "a sleeping tab has no page to sample";
    EXPECT_EQ(tab->media.get(), TabMedia::silent);
    EXPECT_EQ(shown.snapshots, 0);
    shown.store->tabs.set({});
}

TEST(SidebarViewTest, HidingTheSidebarStopsThePassAndEndsTheInteraction) {
    SidebarWindow shown(sessionOf({}));
    // The pass runs even with no tab selected: what starts and stops it here is whether the
    // sidebar is visible.
    ASSERT_TRUE(shown.sidebar->pageAppearance().running());
    shown.sidebar->requestEdit(SidebarEdit::newGroup());
    EXPECT_TRUE(shown.store->sidebarInteractionActive.get());
    // An editor is open at this point. Hiding has to close it as well, or the interaction flag
    // would stay set with no sheet left to end it.
    shown.sidebar->set_visible(false);
    EXPECT_FALSE(shown.sidebar->pageAppearance().running());
    EXPECT_FALSE(shown.store->sidebarInteractionActive.get());
    EXPECT_FALSE(shown.sidebar->editor());
    shown.sidebar->set_visible(true);
    EXPECT_TRUE(shown.sidebar->pageAppearance().running());
    EXPECT_EQ(shown.sidebar->contrastScheme.get(), std::nullopt);
}

TEST(SidebarViewTest, TheNameEditorSavesTrimmableTextAsTypedAndCancelsWithoutChange) {
    SidebarWindow shown(sessionOf({}));
    std::vector<std::string> saved;
    int closed = 0;
    auto edit = SidebarEdit::newWorkspace();
    // Built without the sidebar, so the two callbacks record exactly what the editor hands on.
    // They capture saved and closed by reference, so both must be declared before the editor and
    // outlive it.
    SidebarNameEditor editor(edit, [&](const std::string& text) { saved.push_back(text); }, [&] { ++closed; });
    editor.set_transient_for(shown.window);
    editor.present();
    EXPECT_EQ(editor.heading().get_text(), "New workspace");
    EXPECT_EQ(editor.field().get_placeholder_text(), "Name");
    EXPECT_EQ(editor.field().get_text(), "");
    // The last entry is the ideographic space, so the check for blank text has to know Unicode
    // spaces and not just ASCII ones.
    for (const char* blank : {"", "   ", "\t\n ", "\u3000"}) {
        editor.field().set_text(blank);
        EXPECT_FALSE(editor.saveButton().get_sensitive()) << "'" << blank << "'";
        // A disabled Save button does not by itself stop Return in the field, so the key has to be
        // refused separately.
        activateField(editor.field());  // Return in the field
        EXPECT_TRUE(saved.empty());
        EXPECT_EQ(closed, 0);
    }
    editor.field().set_text("  Work  ");
    EXPECT_TRUE(editor.saveButton().get_sensitive());
    activateField(editor.field());
    EXPECT_EQ(saved, std::vector<std::string>{"  Work  "}) << "handed on untrimmed";
    // Saving also closes the sheet: one Return calls both callbacks, once each.
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(editor.get_visible());

    SidebarNameEditor second(SidebarEdit::newGroup(), [&](const std::string& text) { saved.push_back(text); },
                             [&] { ++closed; });
    // Valid text, so Cancel has something to discard. The saved list stays at one entry while the
    // closed count goes from 1 to 2.
    second.field().set_text("Reading");
    click(second.cancelButton());
    EXPECT_EQ(saved.size(), 1u);
    EXPECT_EQ(closed, 2);
}

TEST(SidebarViewTest, EscapeClosesTheEditorSheetAndReturnSavesIt) {
    // The keys below are real ones sent by xdotool to whichever window has the focus, so the test
    // needs a display with no other windows on it.
    test::usePrivateDisplay();
    SidebarWindow shown(sessionOf({}));
    shown.sidebar->requestEdit(SidebarEdit::newGroup());
    SidebarNameEditor* sheet = shown.sidebar->editorSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(shown.store->sidebarInteractionActive.get());
    // Keys typed before the sheet is active would go elsewhere and be lost, so being mapped is not
    // enough.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return sheet->get_mapped() && sheet->is_active(); }));
    ASSERT_TRUE(test::runXdotool({"mousemove", "20", "20"}));
    sheet->field().grab_focus();
    ASSERT_TRUE(test::runXdotool({"type", "Reading"}));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return sheet->field().get_text() == "Reading"; }));
    ASSERT_TRUE(test::runXdotool({"key", "Escape"}));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !shown.sidebar->editor(); }));
    EXPECT_FALSE(shown.store->sidebarInteractionActive.get());
    // The field held a valid name when Escape came, so an empty list shows that the text was
    // dropped and not saved.
    EXPECT_TRUE(shown.store->groups.get().empty());

    // A new request opens a fresh sheet with the request's own text.
    auto tab = shown.model.looseTab(*shown.store);
    // With no title to offer, the request falls back to a fixed text, and the field must open with
    // that.
    tab->title.set("");
    auto rename = SidebarEdit::renameTab(*tab);
    EXPECT_EQ(rename.text, "Yeni sekme");
    EXPECT_EQ(rename.title, "The tab's name");
    shown.sidebar->requestEdit(rename);
    // Fetched again because the earlier pointer belonged to the sheet that Escape closed.
    sheet = shown.sidebar->editorSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->field().get_text(), "Yeni sekme");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return sheet->get_mapped() && sheet->is_active(); }));
    sheet->field().grab_focus();
    ASSERT_TRUE(test::runXdotool({"key", "Return"}));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !shown.sidebar->editor(); }));
    EXPECT_FALSE(shown.store->sidebarInteractionActive.get());
}

TEST(SidebarViewTest, TheFooterButtonsActOnTheWindow) {
    SidebarWindow shown(sessionOf({}));
    auto& footer = shown.sidebar->footer();
    EXPECT_EQ(footer.bookmarksButton().symbol(), "bookmark");
    click(footer.bookmarksButton());
    // The flag in the store and the symbol on the button must change together, in both directions.
    EXPECT_TRUE(shown.store->sidebarBookmarks.get());
    EXPECT_EQ(footer.bookmarksButton().symbol(), "bookmark.fill");
    click(footer.bookmarksButton());
    EXPECT_FALSE(shown.store->sidebarBookmarks.get());
    EXPECT_EQ(footer.bookmarksButton().symbol(), "bookmark");

    click(footer.historyButton());
    EXPECT_EQ(shown.store->overlay(), BrowserOverlay(BrowserOverlay::Kind::history));

    // This window model has no download coordinator.
    click(footer.downloadsButton());
    EXPECT_EQ(shown.store->notice.get(), "Downloads are not available in this session.");

    click(footer.settingsButton());
    EXPECT_EQ(shown.store->overlay(), BrowserOverlay(BrowserOverlay::Kind::settings));

    click(footer.tabMapButton());
    EXPECT_TRUE(shown.store->tabMapVisible());
    click(footer.tabMapButton());
    EXPECT_FALSE(shown.store->tabMapVisible());

    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    // This text is the same in both languages; the history button's text is the one that shows the
    // switch.
    EXPECT_EQ(footer.tabMapButton().help(), "Tab Map · Ctrl+Shift+M");
    EXPECT_EQ(footer.historyButton().help(), "Geçmiş");
    LanguageCenter::shared().setLanguage(AppLanguage::en);
    EXPECT_EQ(footer.tabMapButton().help(), "Tab Map · Ctrl+Shift+M");
}

TEST(SidebarViewTest, APrivateWindowHasNoHistoryButItsDownloads) {
    // The view is built here without the fixture's window, so the display has to be made ready by
    // hand first.
    ensureSidebarDisplay();
    storetest::Window model;
    auto store = model.open(WindowPrivacy::privateWindow);
    SidebarView sidebar(store);
    click(sidebar.footer().historyButton());
    EXPECT_EQ(store->notice.get(), "History is not available in this session.");
    // The notice takes the place of the overlay; it does not come on top of it.
    EXPECT_NE(store->overlay(), BrowserOverlay(BrowserOverlay::Kind::history));
    // Done by hand while the view and the model still exist, since both are destroyed only when
    // the test returns.
    store->tearDown();
}

// The sidebar's screenshots: docked beside a page and floating over it, in
// English light and Turkish dark.
TEST(SidebarViewTest, Screenshots) {
    ColourPages pages;
    pages.server.serve("/article",
                       "<html><body style='margin:0;font:16px sans-serif;background:#f4efe6;color:#333'>"
                       "<div style='padding:40px 60px'><h1>Morning notes</h1><p>"
                       + std::string(40, ' ') + "A quiet page to sit under the sidebar.</p></div></body></html>");
    // Relative to the directory the tests are run from. Pictures of the same name from an earlier
    // run are overwritten.
    const std::filesystem::path folder = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(folder);
    struct Shot {
        const char* name;
        AppAppearance appearance;
        AppLanguage language;
        bool docked;
        const char* page;
    };
    // The floating dark shot lies over the black page, so that the scheme sampled from the page is
    // dark like the appearance around it.
    for (const Shot& shot : {Shot{"sidebar-docked-en-light", AppAppearance::light, AppLanguage::en, true, "/article"},
                             Shot{"sidebar-floating-en-light", AppAppearance::light, AppLanguage::en, false, "/article"},
                             Shot{"sidebar-docked-tr-dark", AppAppearance::dark, AppLanguage::tr, true, "/article"},
                             Shot{"sidebar-floating-tr-dark", AppAppearance::dark, AppLanguage::tr, false, "/black"}}) {
        ensureSidebarDisplay();
        // Appearance and language hold for the whole process. They are set before the window is
        // built, and put back after the last shot so that later tests start in English and light.
        applyAppearance(shot.appearance);
        LanguageCenter::shared().setLanguage(shot.language);
        auto pinned = savedTab(pages.url("/one"), "One");
        pinned.pinned = true;
        auto current = savedTab(pages.url(shot.page), "Morning notes");
        SidebarWindow shown(sessionOf({pinned, current, savedTab(pages.url("/two"), "Two")}, current.id), 1100, 700);
        shown.store->sidebarPinned.set(shot.docked);
        shown.sidebar->setDocked(shot.docked);
        // Moves the page clear of the sidebar, by its width and 24 pixels, so that it lies beside
        // the sidebar and not under it.
        if (shot.docked && shown.page) gtk_widget_set_margin_start(shown.page, int(shown.store->sidebarWidth.get()) + 24);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return shown.pageShows(pages.url(shot.page)); }, kWait));
        // Only a floating sidebar takes a scheme from the page. Docked, the value stays empty and
        // this wait could never be met.
        if (!shot.docked)
            shown.passUntil([&] { return shown.sidebar->contrastScheme.get().has_value(); });
        test::spinMainLoop(0.5);
        // A widget that is not mapped or has no size draws nothing, and the snapshot below would
        // then yield no node.
        ASSERT_TRUE(test::runMainLoopUntil([&] { return shown.stage.get_mapped() && shown.stage.get_width() > 0; }));
        // Paints the stage alone, without the window's frame, through GTK's own drawing and not
        // from the screen.
        GdkPaintable* paintable = gtk_widget_paintable_new(GTK_WIDGET(shown.stage.gobj()));
        GtkSnapshot* snapshot = gtk_snapshot_new();
        const int width = shown.stage.get_width(), height = shown.stage.get_height();
        gdk_paintable_snapshot(paintable, snapshot, width, height);
        // This frees the snapshot as well, so it needs no release of its own. The node is null
        // when nothing was drawn.
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        ASSERT_TRUE(node);
        // The renderer belongs to the window and is only borrowed, so it is not released here.
        GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(shown.window.gobj()));
        const graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
        GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
        // The node and the paintable are released before the texture is checked, because a failed
        // ASSERT returns at once and would leave them behind.
        gsk_render_node_unref(node);
        g_object_unref(paintable);
        ASSERT_TRUE(texture);
        const std::string path = (folder / (std::string(shot.name) + ".png")).string();
        EXPECT_TRUE(gdk_texture_save_to_png(texture, path.c_str())) << path;
        g_object_unref(texture);
        // A flat picture compresses to very little, so the size is a rough sign that something was
        // really drawn.
        EXPECT_GT(std::filesystem::file_size(path), 5000u) << path;
    }
    LanguageCenter::shared().setLanguage(AppLanguage::en);
    applyAppearance(AppAppearance::light);
}

}  // namespace

namespace {

TEST(SidebarViewTest, ASavedNameGoesToTheWindowModelWhichTrimsAndCutsIt) {
    SidebarWindow shown(oneTab("https://example.com/", ""));
    auto& store = *shown.store;
    // Takes the whole path a user takes: request, sheet, text, Return. It must return nothing,
    // because ASSERT_TRUE leaves the enclosing function without a value.
    auto save = [&](SidebarEdit edit, const std::string& text) {
        shown.sidebar->requestEdit(std::move(edit));
        ASSERT_TRUE(shown.sidebar->editorSheet());
        shown.sidebar->editorSheet()->field().set_text(text);
        activateField(shown.sidebar->editorSheet()->field());
        EXPECT_FALSE(shown.sidebar->editor());
        EXPECT_FALSE(store.sidebarInteractionActive.get());
    };
    save(SidebarEdit::newGroup(), "  Reading  ");
    ASSERT_EQ(store.groups.get().size(), 1u);
    EXPECT_EQ(store.groups.get()[0].name, "Reading");
    // 130 letters go in and 100 stay.
    save(SidebarEdit::renameGroup(store.groups.get()[0]), std::string(130, 'g'));
    EXPECT_EQ(store.groups.get()[0].name, std::string(100, 'g'));
    auto tab = store.selectedTab();
    // Shows that trimming comes before cutting. Cut first, the 512 characters would include the
    // leading space and only 511 letters would be left after trimming.
    save(SidebarEdit::renameTab(*tab), " " + std::string(600, 't') + "\n");
    EXPECT_EQ(tab->customTitle.get(), std::string(512, 't'));
    // Counted first because the session may already have workspaces; what matters is that exactly
    // one is added.
    const std::size_t workspaces = store.workspaces.get().size();
    save(SidebarEdit::newWorkspace(), "\tWork\t");
    ASSERT_EQ(store.workspaces.get().size(), workspaces + 1);
    // A new workspace becomes the active one at once, which is also what the rename below depends
    // on.
    EXPECT_EQ(store.activeWorkspaceName(), "Work");
    save(SidebarEdit::renameActiveWorkspace(store), "  Office ");
    EXPECT_EQ(store.activeWorkspaceName(), "Office");
}

TEST(SidebarViewTest, TheRecentlyClosedMenuListsNewestFirstAndReopens) {
    // The underscore in this title is there for the menu: GTK reads a single one in a label as
    // marking a shortcut letter, so it must come back doubled, as One__a.
    auto first = savedTab("https://one.example/", "One_a"), second = savedTab("https://two.example/", "Two");
    auto third = savedTab("https://three.example/", "Three");
    SidebarWindow shown(sessionOf({first, second, third}, third.id));
    auto& footer = shown.sidebar->footer();
    // Asks for the menu anew on each call, so the result reflects the closed tabs at that moment.
    auto labels = [&] {
        std::vector<std::string> out;
        auto menu = footer.currentClosedTabsMenu();
        for (int i = 0; i < menu->get_n_items(); ++i) {
            gchar* label = nullptr;
            // The \"s\" format hands over a newly allocated string, which is why it is freed
            // below. The pointer stays null if an item has no label.
            g_menu_model_get_item_attribute(G_MENU_MODEL(menu->gobj()), i, G_MENU_ATTRIBUTE_LABEL, "s", &label);
            out.push_back(label ? label : "");
            g_free(label);
        }
        return out;
    };
    // With nothing closed the menu still has one entry, a text saying so, and is not empty.
    EXPECT_EQ(labels(), std::vector<std::string>{"No closed tabs"});
    shown.store->closeTab(first.id);
    shown.store->closeTab(second.id);
    EXPECT_EQ(labels(), (std::vector<std::string>{"Two", "One__a"}));
    EXPECT_EQ(footer.closedTabsMenuModel()->get_n_items(), 2) << "the button's menu follows the closed tabs";
    // The action takes the tab's id as text. A reopened tab keeps the id it had before, as the
    // selection below shows.
    ASSERT_TRUE(shown.sidebar->actions().activate(sidebaraction::reopenClosedTab, first.id.text()));
    EXPECT_EQ(shown.store->selectedID.get(), first.id);
    EXPECT_EQ(labels(), std::vector<std::string>{"Two"});
    // The same id again, now gone from the list. The action still counts as activated, and the
    // user gets a notice.
    ASSERT_TRUE(shown.sidebar->actions().activate(sidebaraction::reopenClosedTab, first.id.text()));
    EXPECT_EQ(shown.store->notice.get(), "That tab is no longer in the list.");
}

}  // namespace
