// The page stage and the layout stack in a real window with real tabs on
// 127.0.0.1 pages: another selected tab cross-fades the pages, the tab
// map's coming and going fades the parts of the stack it hides, and the
// empty window's logo follows the selection and the desktop's transparency.

#include "ChromeViewSupport.hpp"

#include "foundation/GObjectHolder.hpp"
#include "foundation/visual/EmptyBrowserSurface.hpp"
#include "page/tab/BrowserTab.hpp"

using namespace norvale;
using namespace norvale::chrometest;
using test::FixtureServer;

namespace {

int pagesOn(PageStage& stage) {
    int count = 0;
    for (Gtk::Widget* child = stage.get_first_child(); child; child = child->get_next_sibling())
        count += dynamic_cast<PageContent*>(child) != nullptr;
    return count;
}

bool showsItsWebView(PageContent* content) {
    return content && content->tab()->webView() && content->shownWidget() == GTK_WIDGET(content->tab()->webView());
}

TEST(PageStageViewTest, AnotherSelectedTabCrossFadesThePagesAndAChangeMidwayTurnsTheFadeRound) {
    ensureChromeDisplay();
    FixtureServer server;
    server.serve("/", "<title>Page</title><body style='background:#dfe8f5'><h1>Page</h1></body>");
    const SavedTab first = storetest::savedTab(server.url("/?first"), "First");
    const SavedTab second = storetest::savedTab(server.url("/?second"), "Second");
    const SavedTab third = storetest::savedTab(server.url("/?third"), "Third");
    ChromeWindow chrome(storetest::sessionOf({first, second, third}, first.id));
    BrowserRootView& root = *chrome.root;
    BrowserStore& store = *chrome.store;
    PageStage& stage = root.pageStage();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return showsItsWebView(stage.pageContent()); }, kWait));
    PageContent* firstPage = stage.pageContent();
    EXPECT_DOUBLE_EQ(stage.pageFade(), 1);
    EXPECT_FALSE(stage.leavingPageContent());

    // The new page fades in over the old one, which takes no more clicks.
    store.selectTab(second.id);
    root.refresh();
    PageContent* secondPage = stage.pageContent();
    ASSERT_TRUE(secondPage);
    EXPECT_EQ(secondPage->tab()->id(), second.id);
    EXPECT_EQ(stage.leavingPageContent(), firstPage);
    EXPECT_DOUBLE_EQ(stage.pageFade(), 0);
    EXPECT_DOUBLE_EQ(stage.leavingPageFade(), 1);
    EXPECT_FALSE(firstPage->get_can_target());
    EXPECT_TRUE(secondPage->get_can_target());

    // Back before a frame has passed: the leaving page turns round as it is,
    // no second page of that tab appears, and the page that had not begun
    // to show goes at once.
    store.selectTab(first.id);
    root.refresh();
    EXPECT_EQ(stage.pageContent(), firstPage);
    EXPECT_FALSE(stage.leavingPageContent());
    EXPECT_EQ(pagesOn(stage), 1);
    EXPECT_DOUBLE_EQ(stage.pageFade(), 1);
    EXPECT_TRUE(firstPage->get_can_target());
    EXPECT_TRUE(showsItsWebView(firstPage));

    // Midway to the second tab, a third: the second page leaves from where
    // it had got to, the first goes at once; one cross-fade, never two.
    store.selectTab(second.id);
    root.refresh();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return stage.pageFade() > 0; }, kWait));
    const double reached = stage.pageFade();
    secondPage = stage.pageContent();
    store.selectTab(third.id);
    root.refresh();
    EXPECT_EQ(stage.leavingPageContent(), secondPage);
    EXPECT_DOUBLE_EQ(stage.leavingPageFade(), reached);
    EXPECT_EQ(pagesOn(stage), 2);
    EXPECT_EQ(stage.pageContent()->tab()->id(), third.id);

    ASSERT_TRUE(test::runMainLoopUntil([&] { return !stage.leavingPageContent(); }, kWait));
    EXPECT_DOUBLE_EQ(stage.pageFade(), 1);
    EXPECT_DOUBLE_EQ(stage.pageContent()->get_opacity(), 1);
    EXPECT_EQ(pagesOn(stage), 1);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return showsItsWebView(stage.pageContent()); }, kWait));
}

TEST(PageStageViewTest, TheTabMapFadesTheStackPartsItHidesAndBringsThemBackFromWhereTheyAre) {
    ensureChromeDisplay();
    FixtureServer server;
    server.serve("/", "<title>Page</title><body><h1>Page</h1></body>");
    BrowserRootView::Parts parts;
    parts.floatingTabBar = Gtk::make_managed<Gtk::Label>("Tabs");
    parts.makeTabMap = [] { return Gtk::make_managed<Gtk::Label>("Map"); };
    const SavedTab saved = storetest::savedTab(server.url("/"), "Page");
    ChromeWindow chrome(storetest::sessionOf({saved}, saved.id), 1100, 720, std::move(parts));
    BrowserRootView& root = *chrome.root;
    BrowserStore& store = *chrome.store;
    Gtk::Widget& tabBar = *root.parts().floatingTabBar;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return showsItsWebView(root.pageStage().pageContent()); }, kWait));
    ASSERT_TRUE(root.floatingTabBarFade());
    const FadingVisibility& barFade = *root.floatingTabBarFade();
    const FadingVisibility& lineFade = root.progressBarFade();

    // Opening: the page goes at once, the map fades in, the floating tab bar
    // and the progress line fade out and only then leave.
    store.setTabMapVisible(true);
    root.refresh();
    ASSERT_TRUE(root.pageStage().tabMap());
    EXPECT_DOUBLE_EQ(root.pageStage().pageContent()->get_opacity(), 0);
    EXPECT_FALSE(barFade.shown());
    EXPECT_TRUE(tabBar.get_visible());
    EXPECT_FALSE(tabBar.get_can_target());
    EXPECT_TRUE(barFade.animating());
    EXPECT_FALSE(lineFade.shown());
    EXPECT_TRUE(root.progressBar().get_visible());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !tabBar.get_visible(); }, kWait));
    EXPECT_DOUBLE_EQ(barFade.opacity(), 0);
    EXPECT_FALSE(root.progressBar().get_visible());

    // Closing: the map goes at once, the page returns at once, the bar
    // fades in from nothing.
    store.setTabMapVisible(false);
    root.refresh();
    EXPECT_FALSE(root.pageStage().tabMap());
    EXPECT_DOUBLE_EQ(root.pageStage().pageContent()->get_opacity(), 1);
    EXPECT_TRUE(tabBar.get_visible());
    EXPECT_TRUE(barFade.animating());
    EXPECT_LT(barFade.opacity(), 1);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !barFade.animating(); }, kWait));
    EXPECT_DOUBLE_EQ(tabBar.get_opacity(), 1);
    EXPECT_TRUE(root.progressBar().get_visible());

    // Opened and closed again midway: the bar turns round from where it has
    // got to and stays.
    store.setTabMapVisible(true);
    root.refresh();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return barFade.opacity() < 1; }, kWait));
    const double reached = barFade.opacity();
    store.setTabMapVisible(false);
    root.refresh();
    EXPECT_TRUE(barFade.shown());
    EXPECT_DOUBLE_EQ(barFade.opacity(), reached);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !barFade.animating(); }, kWait));
    EXPECT_TRUE(tabBar.get_visible());
    EXPECT_DOUBLE_EQ(barFade.opacity(), 1);

    // A change the map did not cause shows at once: the last tab closing
    // takes the bar away without a fade.
    store.closeTab(saved.id);
    root.refresh();
    EXPECT_FALSE(tabBar.get_visible());
    EXPECT_FALSE(barFade.animating());
}

TEST(PageStageViewTest, TheEmptyWindowLogoFadesOutUnderTheMapAndTheDimmingFollowsThePanels) {
    ensureChromeDisplay();
    BrowserRootView::Parts parts;
    parts.makeTabMap = [] { return Gtk::make_managed<Gtk::Label>("Map"); };
    ChromeWindow chrome(storetest::sessionOf({}), 1100, 720, std::move(parts));
    BrowserRootView& root = *chrome.root;
    BrowserStore& store = *chrome.store;
    ASSERT_TRUE(root.emptyIdentity().get_visible());

    store.setTabMapVisible(true);
    root.refresh();
    EXPECT_FALSE(root.emptyIdentityFade().shown());
    EXPECT_TRUE(root.emptyIdentity().get_visible());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !root.emptyIdentity().get_visible(); }, kWait));
    store.setTabMapVisible(false);
    root.refresh();
    EXPECT_TRUE(root.emptyIdentity().get_visible());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return root.emptyIdentityFade().opacity() == 1; }, kWait));

    // A panel dims the stage gradually and the dimming goes the same way;
    // the sidebar and the find bar do not dim it.
    store.setOverlay(BrowserOverlay::Kind::history);
    root.refresh();
    EXPECT_LT(root.pageStage().dimmingOpacity(), coveredPageDimming);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return root.pageStage().dimmingOpacity() == coveredPageDimming; }, kWait));
    store.setOverlay(BrowserOverlay::Kind::find);
    root.refresh();
    EXPECT_GT(root.pageStage().dimmingOpacity(), 0);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return root.pageStage().dimmingOpacity() == 0; }, kWait));
}

TEST(PageStageViewTest, TheEmptyWindowLogoFadesWhenTheSelectionMovesToOrFromAPage) {
    ensureChromeDisplay();
    FixtureServer server;
    server.serve("/", "<title>Page</title><body><h1>Page</h1></body>");
    const SavedTab page = storetest::savedTab(server.url("/"), "Page");
    SavedTab blank = storetest::savedTab("", "New Tab");
    blank.url = std::nullopt;
    ChromeWindow chrome(storetest::sessionOf({page, blank}, page.id));
    BrowserRootView& root = *chrome.root;
    BrowserStore& store = *chrome.store;
    const FadingVisibility& logo = root.emptyIdentityFade();
    ASSERT_FALSE(logo.shown());

    for (const bool toBlank : {true, false}) {
        SCOPED_TRACE(toBlank);
        store.selectTab(toBlank ? blank.id : page.id);
        root.refresh();
        EXPECT_EQ(logo.shown(), toBlank);
        EXPECT_TRUE(logo.animating());
        EXPECT_TRUE(root.emptyIdentity().get_visible());
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !logo.animating(); }, kWait));
        EXPECT_DOUBLE_EQ(logo.opacity(), toBlank ? 1 : 0);
        EXPECT_EQ(root.emptyIdentity().get_visible(), toBlank);
    }
}

TEST(PageStageViewTest, TheEmptyWindowFollowsReducedTransparencyWhileItIsOpen) {
    ensureChromeDisplay();
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema =
        source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.a11y.interface", TRUE) : nullptr;
    if (!schema) GTEST_SKIP() << "the desktop's accessibility schema is not installed";
    g_settings_schema_unref(schema);
    GObjectHolder<GSettings> highContrast =
        GObjectHolder<GSettings>::adopt(g_settings_new("org.gnome.desktop.a11y.interface"));
    g_settings_set_boolean(highContrast.get(), "high-contrast", FALSE);
    ChromeWindow chrome(storetest::sessionOf({}));
    BrowserRootView& root = *chrome.root;
    ASSERT_TRUE(root.emptyIdentity().logoGlass());
    ASSERT_TRUE(root.emptySurface().showsStage());

    // The glass goes with reduced transparency and comes back without it.
    for (const bool reduced : {true, false}) {
        SCOPED_TRACE(reduced);
        g_settings_set_boolean(highContrast.get(), "high-contrast", reduced);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return (root.emptyIdentity().logoGlass() == nullptr) == reduced; },
                                           kWait));
        EXPECT_EQ(root.emptySurface().showsStage(), !reduced);
        EXPECT_TRUE(root.emptyIdentity().get_visible());
    }
}

}  // namespace
