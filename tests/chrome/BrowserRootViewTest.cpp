// The root view in a real window with real tabs on 127.0.0.1 pages: the page,
// the progress line, the failure card, the banner, the notices, the sidebar's
// edge and its resize strip, the scrims and the inert layers under a preview.

#include "ChromeViewSupport.hpp"

#include "foundation/Appearance.hpp"
#include "foundation/Language.hpp"
#include "foundation/visual/EmptyBrowserSurface.hpp"
#include "page/tab/BrowserTab.hpp"
#include "support/TempFolder.hpp"

using namespace norvale;
using namespace norvale::chrometest;
using test::FixtureServer;

namespace {

FixtureServer::Response page(const std::string& title, std::size_t padding = 0) {
    FixtureServer::Response response;
    response.body = "<title>" + title + "</title><body style='background:#e8f0ff'><h1>" + title + "</h1>" +
                    std::string(padding, ' ') + "</body>";
    return response;
}

FixtureServer::Response heldOpen() {
    FixtureServer::Response response;
    response.holdOpen = true;
    return response;
}

// A window of one tab at `url`, selected and so awake and loading.
struct OneTab {
    explicit OneTab(const std::string& url, int width = 1100, int height = 720, BrowserRootView::Parts parts = {})
        : saved(storetest::savedTab(url, "Page")),
          chrome(storetest::sessionOf({saved}, saved.id), width, height, std::move(parts)),
          tab(chrome.store->selectedTab()) {}
    SavedTab saved;
    ChromeWindow chrome;
    std::shared_ptr<BrowserTab> tab;
};


bool pageShown(BrowserRootView& root, BrowserTab& tab) {
    PageContent* content = root.pageStage().pageContent();
    return content && tab.webView() && content->shownWidget() == GTK_WIDGET(tab.webView()) &&
           gtk_widget_get_mapped(GTK_WIDGET(tab.webView()));
}

// A served home page in a window whose sidebar is a stand-in label.
struct HomeWindow {
    explicit HomeWindow(int width = 1100, int height = 720, bool withSidebar = true)
        : w((serve(), server.url("/")), width, height, parts(withSidebar)),
          root(*w.chrome.root),
          store(*w.chrome.store) {}
    void serve() {
        server.route("/", [](const FixtureServer::Request&) { return page("Home"); });
    }
    static BrowserRootView::Parts parts(bool withSidebar) {
        BrowserRootView::Parts parts;
        if (withSidebar) parts.sidebar = Gtk::make_managed<Gtk::Label>("Sidebar");
        return parts;
    }
    FixtureServer server;
    OneTab w;
    BrowserRootView& root;
    BrowserStore& store;
};

TEST(BrowserRootViewTest, ThePageShowsAndItsProgressLineCompletesAndFades) {
    ensureChromeDisplay();
    FixtureServer server;
    // About a second of loading: 40 kB in pieces of 2 kB every 50 ms.
    server.route("/slow", [](const FixtureServer::Request&) {
        auto response = page("Slow", 40000);
        response.chunkBytes = 2000;
        response.chunkIntervalSeconds = 0.05;
        return response;
    });
    OneTab w(server.url("/slow"));
    BrowserRootView& root = *w.chrome.root;
    ASSERT_TRUE(w.tab);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return pageShown(root, *w.tab); }, kWait));
    EXPECT_FALSE(root.emptyIdentity().get_visible());

    // The view's first load shows without motion: the line is there at once
    // and gone at once at the end.
    LoadProgressBar& line = root.progressBar();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return w.tab->isLoading.get(); }, kWait));
    EXPECT_EQ(line.drawnOpacity(), 1);
    EXPECT_TRUE(line.phase().visible());
    EXPECT_GE(line.drawnFraction(), LoadProgressPhase::minimumFraction);
    EXPECT_LT(line.drawnFraction(), 1);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !w.tab->isLoading.get(); }, kWait));
    EXPECT_EQ(line.drawnOpacity(), 0);
    EXPECT_EQ(line.drawnFraction(), 1);
    EXPECT_FALSE(line.phase().visible());
    EXPECT_TRUE(pageShown(root, *w.tab));

    // Later loads move: the line fades in, then runs to the end as it fades.
    w.tab->reload();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return w.tab->isLoading.get(); }, kWait));
    EXPECT_LT(line.drawnOpacity(), 1) << "the line fades in";
    ASSERT_TRUE(test::runMainLoopUntil([&] { return w.tab->isLoading.get() && line.drawnOpacity() > 0.9; }, kWait));
    EXPECT_LT(line.drawnFraction(), 1);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !w.tab->isLoading.get(); }, kWait));
    EXPECT_GT(line.drawnOpacity(), 0.01) << "the line fades out";
    ASSERT_TRUE(test::runMainLoopUntil([&] { return line.drawnOpacity() < 0.01; }, kWait));
    EXPECT_NEAR(line.drawnFraction(), 1, 0.02);
    EXPECT_FALSE(line.phase().visible());
    EXPECT_TRUE(pageShown(root, *w.tab));
}

TEST(BrowserRootViewTest, AFailedLoadShowsTheFailureCardWhoseTryAgainReloads) {
    ensureChromeDisplay();
    FixtureServer server;
    int requests = 0;
    // The first request never answers and times out; the next one loads.
    server.route("/flaky", [&](const FixtureServer::Request&) { return ++requests == 1 ? heldOpen() : page("Back"); });
    OneTab w(server.url("/flaky"));
    BrowserRootView& root = *w.chrome.root;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return requests == 1 && w.tab->isLoading.get(); }, kWait));
    // The tab starts its timer when the engine reports the load; a clock
    // moved before that report starts it again.
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            w.chrome.fixture.clock.advance(BrowserTab::Delays().requestTimeout);
            return w.tab->failure.get().has_value();
        },
        kWait));
    w.chrome.settle();
    ASSERT_TRUE(root.failureCard());
    EXPECT_TRUE(root.failureCardBin().presented());
    EXPECT_EQ(std::string(root.failureCard()->textLabel().get_text()), *w.tab->failure.get());
    EXPECT_EQ(std::string(root.failureCard()->titleLabel().get_text()), "The page could not be opened");
    EXPECT_TRUE(root.failureCard()->textLabel().get_selectable());

    // Panels stand in front of the card; the tab map hides it.
    w.chrome.store->setOverlay(BrowserOverlay::Kind::history);
    w.chrome.settle();
    EXPECT_TRUE(root.failureCardBin().presented());
    w.chrome.store->dismissOverlay();

    click(root.failureCard()->tryAgainButton());
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return requests == 2 && !w.tab->isLoading.get() && !w.tab->failure.get(); }, kWait));
    w.chrome.settle();
    EXPECT_FALSE(w.tab->failure.get());
    EXPECT_FALSE(root.failureCardBin().presented());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return pageShown(root, *w.tab); }, kWait));
}

TEST(BrowserRootViewTest, ASlowPageShowsTheBannerWhileNoOverlayShows) {
    ensureChromeDisplay();
    FixtureServer server;
    server.route("/stuck", [](const FixtureServer::Request&) { return heldOpen(); });
    OneTab w(server.url("/stuck"));
    BrowserRootView& root = *w.chrome.root;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return w.tab->isLoading.get(); }, kWait));
    w.chrome.fixture.clock.advance(BrowserTab::Delays().loadWatchdog);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return w.tab->loadIssue.get().has_value(); }, kWait));
    w.chrome.settle();
    ASSERT_TRUE(root.banner());
    EXPECT_TRUE(root.bannerBin().presented());
    EXPECT_EQ(std::string(root.banner()->textLabel().get_text()), *w.tab->loadIssue.get());
    // The banner shortens the page instead of covering it.
    EXPECT_LE(root.pageStage().get_height() + root.bannerBin().get_height(), root.get_height());
    EXPECT_GT(root.bannerBin().get_height(), 0);

    for (BrowserOverlay overlay : {BrowserOverlay(BrowserOverlay::Kind::find), BrowserOverlay(BrowserOverlay::Kind::sidebar),
                                   BrowserOverlay::address(AddressIntent::currentTab)}) {
        w.chrome.store->setOverlay(overlay);
        w.chrome.settle();
        EXPECT_FALSE(root.bannerBin().presented()) << static_cast<int>(overlay.kind);
        EXPECT_EQ(root.pageStage().get_height(), root.get_height());
        w.chrome.store->dismissOverlay();
        w.chrome.settle();
        EXPECT_TRUE(root.bannerBin().presented());
    }

    // Its dismiss button clears that tab's load issue only.
    click(root.banner()->dismissButton());
    w.chrome.settle();
    EXPECT_FALSE(w.tab->loadIssue.get());
    EXPECT_FALSE(root.bannerBin().presented());
}

TEST(BrowserRootViewTest, TheBannerKeepsTheNoticesAboveItAndItsTryAgainReloadsAndStopEndsTheLoad) {
    ensureChromeDisplay();
    FixtureServer server;
    int requests = 0;
    // The page commits and then never finishes loading.
    server.route("/stuck", [&](const FixtureServer::Request&) {
        ++requests;
        auto response = page("Stuck");
        response.delivery = FixtureServer::Response::Delivery::stalled;
        response.headers["Cache-Control"] = "no-store";
        return response;
    });
    OneTab w(server.url("/stuck"));
    BrowserRootView& root = *w.chrome.root;
    BrowserStore& store = *w.chrome.store;
    auto showBanner = [&] {
        ASSERT_TRUE(test::runMainLoopUntil([&] { return w.tab->isLoading.get(); }, kWait));
        // The tab starts its watchdog when the engine reports the load.
        ASSERT_TRUE(test::runMainLoopUntil(
            [&] {
                w.chrome.fixture.clock.advance(BrowserTab::Delays().loadWatchdog);
                return w.tab->loadIssue.get().has_value();
            },
            kWait));
        w.chrome.settle();
        ASSERT_TRUE(root.bannerBin().presented());
    };
    showBanner();
    store.recentlyClosedID.set(Uuid::random());
    store.notice.set("Link copied.");
    w.chrome.settle();
    w.chrome.settleAnimations();
    w.chrome.settle();

    // Both notices keep their 20-point margin above the banner, so neither
    // covers its buttons; the sidebar's hover zone keeps the whole height.
    auto bottomOf = [](Gtk::Widget& widget) { return widget.get_allocation().get_y() + widget.get_height(); };
    const int bannerTop = root.bannerBin().get_allocation().get_y();
    EXPECT_EQ(bottomOf(root.bannerBin()), root.get_height() - 8);
    EXPECT_LE(bottomOf(root.closedTabNoticeBin()), bannerTop - 20);
    EXPECT_LE(bottomOf(root.toastBin()), bannerTop - 20 - 64);
    EXPECT_EQ(root.pageStage().get_height(), bannerTop);
    EXPECT_EQ(root.layout().edgeZoneFrame.height, root.get_height());

    // Try Again on the page that is still stuck asks the server again.
    const int stuck = requests;
    click(root.banner()->tryAgainButton());
    EXPECT_TRUE(test::runMainLoopUntil([&] { return requests > stuck; }, kWait));
    // The new load has started once its watchdog cleared the old warning;
    // the clock moves on only after that.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !w.tab->loadIssue.get(); }, kWait));
    showBanner();

    // Stop ends the load, which takes the banner away and lets the notices down.
    click(root.banner()->stopButton());
    w.chrome.settle();
    EXPECT_FALSE(w.tab->isLoading.get());
    EXPECT_FALSE(w.tab->loadIssue.get());
    EXPECT_FALSE(root.bannerBin().presented());
    w.chrome.settle();
    EXPECT_EQ(bottomOf(root.closedTabNoticeBin()), root.get_height() - 20);
    EXPECT_EQ(root.pageStage().get_height(), root.get_height());

    // A warning on the stopped page: Try Again loads it anew.
    w.tab->loadIssue.set("Still checking");
    w.chrome.settle();
    ASSERT_TRUE(root.bannerBin().presented());
    const int before = requests;
    click(root.banner()->tryAgainButton());
    EXPECT_TRUE(test::runMainLoopUntil([&] { return requests > before; }, kWait));
}

TEST(BrowserRootViewTest, TheBannerAndTheCardFollowTheSelectedTabAndTheMapHidesTheCard) {
    ensureChromeDisplay();
    FixtureServer server;
    server.route("/", [](const FixtureServer::Request&) { return page("Page"); });
    const SavedTab first = storetest::savedTab(server.url("/?first"), "First");
    const SavedTab second = storetest::savedTab(server.url("/?second"), "Second");
    ChromeWindow chrome(storetest::sessionOf({first, second}, first.id));
    BrowserRootView& root = *chrome.root;
    BrowserStore& store = *chrome.store;
    auto loaded = [&](const Uuid& id) {
        store.selectTab(id);
        auto tab = store.tabWithID(id);
        EXPECT_TRUE(test::runMainLoopUntil(
            [&] {
                const char* title = tab->webView() ? webkit_web_view_get_title(tab->webView()) : nullptr;
                return title && std::string(title) == "Page" && !tab->isLoading.get();
            },
            kWait));
        // The tab's own checks of the loaded page are over.
        test::spinMainLoop(0.5);
        return tab;
    };
    // The first tab's warnings, set once its page has loaded.
    auto a = loaded(first.id);
    a->failure.set("First failed");
    a->loadIssue.set("First is slow");
    chrome.settle();
    ASSERT_TRUE(root.failureCardBin().presented());
    EXPECT_EQ(std::string(root.failureCard()->textLabel().get_text()), "First failed");
    ASSERT_TRUE(root.bannerBin().presented());
    EXPECT_EQ(std::string(root.banner()->textLabel().get_text()), "First is slow");

    // The tab map takes the card away and brings it back.
    store.setTabMapVisible(true);
    chrome.settle();
    EXPECT_FALSE(root.failureCardBin().presented());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !root.failureCardBin().get_visible(); }, kWait));
    store.setTabMapVisible(false);
    chrome.settle();
    EXPECT_TRUE(root.failureCardBin().presented());
    EXPECT_TRUE(root.failureCardBin().get_visible());

    // "Edit the Address" opens the address field for this tab.
    click(root.failureCard()->editAddressButton());
    EXPECT_EQ(store.overlay(), BrowserOverlay::address(AddressIntent::currentTab));
    EXPECT_EQ(store.addressText.get(), a->url.get()->text());
    store.dismissOverlay();

    // Another tab without warnings: card and banner go at once.
    store.selectTab(second.id);
    chrome.settle();
    EXPECT_FALSE(root.failureCardBin().presented());
    EXPECT_FALSE(root.failureCardBin().get_visible());
    EXPECT_FALSE(root.bannerBin().presented());

    // Its own warning gets a banner of its own, whose buttons act on it alone.
    auto b = loaded(second.id);
    b->loadIssue.set("Second is slow");
    chrome.settle();
    ASSERT_TRUE(root.bannerBin().presented());
    EXPECT_EQ(std::string(root.banner()->textLabel().get_text()), "Second is slow");
    const auto firstIssue = a->loadIssue.get();
    click(root.banner()->dismissButton());
    EXPECT_FALSE(b->loadIssue.get());
    EXPECT_EQ(a->loadIssue.get(), firstIssue);
}

TEST(BrowserRootViewTest, TheToastIsLiftedForTheClosedTabNoticeAndTheSidebarMovesBoth) {
    ensureChromeDisplay();
    HomeWindow home(1100, 720, false);
    OneTab& w = home.w;
    BrowserRootView& root = home.root;
    w.chrome.store->notice.set("Link copied.");
    w.chrome.settle();
    w.chrome.settleAnimations();
    ASSERT_TRUE(root.toastBin().presented());
    EXPECT_EQ(std::string(root.toast().textLabel().get_text()), "Link copied.");
    auto frameOf = [](Gtk::Widget& widget) {
        return std::make_pair(widget.get_allocation().get_x(), widget.get_allocation().get_y());
    };
    const auto plain = frameOf(root.toastBin());
    EXPECT_EQ(plain.second + root.toastBin().get_height(), root.get_height() - 20);
    EXPECT_EQ(plain.first + root.toastBin().get_width(), root.get_width() - 20);

    // The toast moves up for the closed-tab notice, and back when it goes.
    const AnimatedValue& lift = root.toastLift();
    const auto closedID = Uuid::random();
    for (const bool closed : {true, false}) {
        SCOPED_TRACE(closed);
        w.chrome.store->recentlyClosedID.set(closed ? std::optional<Uuid>(closedID) : std::nullopt);
        ASSERT_TRUE(test::runMainLoopUntil([&] { return lift.animating(); }, kWait));
        EXPECT_DOUBLE_EQ(lift.target(), closed ? 64 : 0);
        // It passes the points between, on any frame drawn while it runs: a
        // loaded machine may draw none before the end.
        int frames = 0;
        bool between = false;
        const guint tick = gtk_widget_add_tick_callback(
            GTK_WIDGET(root.gobj()),
            [](GtkWidget*, GdkFrameClock*, gpointer count) -> gboolean {
                ++*static_cast<int*>(count);
                return G_SOURCE_CONTINUE;
            },
            &frames, nullptr);
        ASSERT_TRUE(test::runMainLoopUntil(
            [&] {
                between = between || (lift.value() > 0 && lift.value() < 64);
                return !lift.animating();
            },
            kWait));
        gtk_widget_remove_tick_callback(GTK_WIDGET(root.gobj()), tick);
        if (frames >= 4) EXPECT_TRUE(between) << frames << " frames";
        w.chrome.settle();
        EXPECT_DOUBLE_EQ(lift.value(), closed ? 64 : 0);
        EXPECT_EQ(frameOf(root.toastBin()).second, plain.second - (closed ? 64 : 0));
    }
    w.chrome.store->recentlyClosedID.set(closedID);
    w.chrome.settle();
    w.chrome.settleAnimations();
    EXPECT_TRUE(root.closedTabNoticeBin().presented());
    EXPECT_EQ(frameOf(root.toastBin()).second, plain.second - 64);
    EXPECT_EQ(frameOf(root.closedTabNoticeBin()).first, 20);

    w.chrome.store->setOverlay(BrowserOverlay::Kind::sidebar);
    w.chrome.settle();
    w.chrome.settleAnimations();
    const int shift = 24 + static_cast<int>(w.chrome.store->sidebarWidth.get());
    EXPECT_EQ(frameOf(root.closedTabNoticeBin()).first, 20 + shift);
    // The sidebar floats: the page keeps its place.
    EXPECT_EQ(root.pageStage().get_allocation().get_x(), 0);

    click(root.toast());
    w.chrome.settle();
    EXPECT_FALSE(w.chrome.store->notice.get());
    EXPECT_FALSE(root.toastBin().presented());
}

TEST(BrowserRootViewTest, ClosingATabShowsTheNoticeWhoseUndoBringsTheTabBack) {
    ensureChromeDisplay();
    FixtureServer server;
    server.route("/", [](const FixtureServer::Request&) { return page("Home"); });
    const SavedTab first = storetest::savedTab(server.url("/"), "First");
    const SavedTab second = storetest::savedTab(server.url("/?second"), "Second");
    ChromeWindow chrome(storetest::sessionOf({first, second}, second.id));
    BrowserRootView& root = *chrome.root;
    BrowserStore& store = *chrome.store;

    store.closeTab(second.id);
    chrome.settle();
    EXPECT_TRUE(root.closedTabNoticeBin().presented());
    EXPECT_EQ(std::string(root.closedTabNotice().textLabel().get_text()), "Tab closed");
    EXPECT_EQ(store.tabs.get().size(), 1u);
    click(root.closedTabNotice().undoButton());
    chrome.settle();
    EXPECT_EQ(store.tabs.get().size(), 2u);
    EXPECT_TRUE(store.tabWithID(second.id));
    EXPECT_FALSE(store.recentlyClosedID.get());
    EXPECT_FALSE(root.closedTabNoticeBin().presented());
    // Undo without a recorded close does nothing.
    root.undoClosedTab();
    EXPECT_EQ(store.tabs.get().size(), 2u);

    // Unanswered, the notice goes after six seconds.
    store.closeTab(first.id);
    chrome.settle();
    EXPECT_TRUE(root.closedTabNoticeBin().presented());
    chrome.fixture.clock.advance(6);
    chrome.settle();
    EXPECT_FALSE(root.closedTabNoticeBin().presented());
    EXPECT_FALSE(store.tabWithID(first.id));
}

TEST(BrowserRootViewTest, ThePinnedSidebarDocksBesideThePageWhenTheWindowHasRoom) {
    ensureChromeDisplay();
    HomeWindow home(1100);
    OneTab& w = home.w;
    BrowserRootView& root = home.root;
    w.chrome.store->sidebarPinned.set(true);
    w.chrome.store->setOverlay(BrowserOverlay::Kind::sidebar);
    w.chrome.settle();
    w.chrome.settleAnimations();
    EXPECT_TRUE(root.layout().docked);
    EXPECT_TRUE(root.context().docked.get());
    // The page moves aside with the morph.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return root.pageStage().get_allocation().get_x() == 324; }, kWait));
    EXPECT_EQ(root.sidebarBin().get_allocation().get_x(), 12);
    EXPECT_EQ(root.sidebarBin().get_width(), 300);
    EXPECT_TRUE(root.resizeHandle().get_visible());
    // The page is not dimmed by the sidebar; a panel dims it.
    EXPECT_DOUBLE_EQ(root.pageStage().look().dimming, 0);
    w.chrome.store->setOverlay(BrowserOverlay::Kind::downloads);
    w.chrome.settle();
    EXPECT_DOUBLE_EQ(root.pageStage().look().dimming, coveredPageDimming);
    EXPECT_FALSE(root.sidebarBin().presented());
    w.chrome.store->dismissOverlay();  // the pinned sidebar comes back
    w.chrome.settle();
    EXPECT_TRUE(root.sidebarBin().presented());
    EXPECT_DOUBLE_EQ(root.pageStage().look().dimming, 0);
}

TEST(BrowserRootViewTest, AnOpenPreviewMakesEverythingUnderItInert) {
    ensureChromeDisplay();
    HomeWindow home(1100, 720, false);
    OneTab& w = home.w;
    BrowserRootView& root = home.root;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return pageShown(root, *w.tab); }, kWait));
    EXPECT_TRUE(root.overlayLayer().get_can_target());
    EXPECT_TRUE(root.pageStage().pageContent()->get_can_target());
    w.chrome.store->previews.set({w.chrome.fixture.looseTab(*w.chrome.store, home.server.url("/"))});
    w.chrome.settle();
    EXPECT_FALSE(root.overlayLayer().get_can_target());
    EXPECT_FALSE(root.pageStage().pageContent()->get_can_target());
    EXPECT_FALSE(root.pageStage().look().pageTakesFocusRequests);
    w.chrome.store->closeAllPreviews();
    w.chrome.settle();
    EXPECT_TRUE(root.overlayLayer().get_can_target());
    EXPECT_TRUE(root.pageStage().pageContent()->get_can_target());
}

TEST(BrowserRootViewTest, AWindowWithoutAPageShowsTheEmptyWindowLogo) {
    ensureChromeDisplay();
    ChromeWindow chrome(storetest::sessionOf({}));
    EXPECT_TRUE(chrome.root->emptyIdentity().get_visible());
    EXPECT_FALSE(chrome.root->pageStage().pageContent());
    EXPECT_FALSE(chrome.root->progressBar().get_visible());
}

// Real pointer events on a display of the test's own.

TEST(BrowserRootViewTest, HoveringTheEdgeRevealsTheSidebarAndLeavingConcealsItAfterASecond) {
    ensureChromeDisplay(true);
    HomeWindow home(1100);
    OneTab& w = home.w;
    BrowserRootView& root = home.root;
    BrowserStore& store = home.store;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return pageShown(root, *w.tab); }, kWait));
    const auto middle = w.chrome.screenPoint(root, 700, 300);
    const auto edge = w.chrome.screenPoint(root, 3, 300);
    ASSERT_TRUE(w.chrome.movePointer(middle.first, middle.second));
    w.chrome.settle();
    EXPECT_FALSE(store.overlay());

    ASSERT_TRUE(w.chrome.movePointer(edge.first, edge.second));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return store.overlay() == BrowserOverlay(BrowserOverlay::Kind::sidebar); }, kWait));
    w.chrome.settle();
    // Over the shown sidebar the pointer is still inside the widened zone.
    const auto overSidebar = w.chrome.screenPoint(root, 200, 300);
    ASSERT_TRUE(w.chrome.movePointer(overSidebar.first, overSidebar.second));
    w.chrome.settle();
    EXPECT_TRUE(root.sidebarHovering());

    ASSERT_TRUE(w.chrome.movePointer(middle.first, middle.second));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !root.sidebarHovering(); }, kWait));
    w.chrome.fixture.clock.advance(0.5);
    ASSERT_TRUE(w.chrome.movePointer(overSidebar.first, overSidebar.second));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return root.sidebarHovering(); }, kWait));
    w.chrome.fixture.clock.advance(1);
    EXPECT_TRUE(store.overlay());

    // Working in the sidebar keeps it; when the work ends, one more second.
    store.sidebarInteractionActive.set(true);
    ASSERT_TRUE(w.chrome.movePointer(middle.first, middle.second));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !root.sidebarHovering(); }, kWait));
    w.chrome.settle();
    w.chrome.fixture.clock.advance(3);
    EXPECT_TRUE(store.overlay());
    store.sidebarInteractionActive.set(false);
    w.chrome.settle();
    w.chrome.fixture.clock.advance(0.9);
    EXPECT_TRUE(store.overlay());
    w.chrome.fixture.clock.advance(0.1);
    EXPECT_FALSE(store.overlay());

    // With the find bar open the edge reveals nothing.
    store.setOverlay(BrowserOverlay::Kind::find);
    ASSERT_TRUE(w.chrome.movePointer(edge.first, edge.second));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return root.sidebarHovering(); }, kWait));
    w.chrome.settle();
    EXPECT_EQ(store.overlay(), BrowserOverlay(BrowserOverlay::Kind::find));
    EXPECT_EQ(root.layout().edgeZoneFrame.width, RootLayout::edgeZoneWidth);
}

TEST(BrowserRootViewTest, DraggingTheResizeStripChangesTheSidebarWidthWithinItsLimitsAndSavesIt) {
    ensureChromeDisplay(true);
    HomeWindow home(1300);
    OneTab& w = home.w;
    BrowserRootView& root = home.root;
    BrowserStore& store = home.store;
    store.sidebarPinned.set(true);
    store.setOverlay(BrowserOverlay::Kind::sidebar);
    w.chrome.settle();
    w.chrome.settleAnimations();
    ASSERT_TRUE(root.resizeHandle().get_mapped());
    const auto start = w.chrome.screenPoint(root.resizeHandle(), 4, 200);
    auto dragTo = [&](int dx) {
        ASSERT_TRUE(w.chrome.movePointer(start.first + dx, start.second));
        w.chrome.settle(2);
    };
    ASSERT_TRUE(w.chrome.movePointer(start.first, start.second));
    ASSERT_TRUE(test::runXdotool({"mousedown", "1"}));
    for (int dx : {20, 60, 100}) dragTo(dx);
    EXPECT_DOUBLE_EQ(store.sidebarWidth.get(), 400);
    // Past the limit the width stops at 520; back at the start it is 300
    // again, since the width always comes from the drag's origin.
    for (int dx : {250, 400}) dragTo(dx);
    EXPECT_DOUBLE_EQ(store.sidebarWidth.get(), 520);
    dragTo(0);
    EXPECT_DOUBLE_EQ(store.sidebarWidth.get(), 300);
    for (int dx : {-30, -60, -90}) dragTo(dx);
    EXPECT_DOUBLE_EQ(store.sidebarWidth.get(), 240);
    dragTo(40);
    ASSERT_TRUE(test::runXdotool({"mouseup", "1"}));
    w.chrome.settle();
    EXPECT_DOUBLE_EQ(store.sidebarWidth.get(), 340);
    EXPECT_FALSE(root.resizeHandle().resizeOrigin());
    EXPECT_EQ(root.sidebarBin().get_width(), 340);

    // The keyboard steps by 20, within the limits.
    root.resizeHandle().adjust(SidebarResizeHandle::keyboardStep);
    EXPECT_DOUBLE_EQ(store.sidebarWidth.get(), 360);
    store.resizeSidebar(510);
    root.resizeHandle().adjust(SidebarResizeHandle::keyboardStep);
    EXPECT_DOUBLE_EQ(store.sidebarWidth.get(), 520);

    // The session keeps the width.
    w.chrome.fixture.clock.advance(BrowserStore::saveDelay);
    const auto saved = w.chrome.fixture.repository().load();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->sidebarWidth, 520);
}

TEST(BrowserRootViewTest, AClickOnEitherScrimClosesItsOverlayAndATapClearsTheToast) {
    ensureChromeDisplay(true);
    HomeWindow home(1100, 720, false);
    OneTab& w = home.w;
    BrowserRootView& root = home.root;
    BrowserStore& store = *w.chrome.store;
    struct Case {
        BrowserOverlay overlay;
        Gtk::Widget& scrim;
    };
    for (const Case& c : {Case{BrowserOverlay::address(AddressIntent::currentTab), root.addressScrim()},
                          Case{BrowserOverlay(BrowserOverlay::Kind::palette), root.paletteScrim()}}) {
        store.setOverlay(c.overlay);
        w.chrome.settle();
        EXPECT_TRUE(c.scrim.get_visible());
        EXPECT_DOUBLE_EQ(root.pageStage().look().dimming, coveredPageDimming);
        const auto corner = w.chrome.screenPoint(root, 900, 650);
        ASSERT_TRUE(w.chrome.clickAt(corner.first, corner.second));
        ASSERT_TRUE(test::runMainLoopUntil([&] { return !store.overlay(); }, kWait));
        w.chrome.settle();
        EXPECT_FALSE(c.scrim.get_visible());
    }

    store.notice.set("The page was saved.");
    w.chrome.settle();
    w.chrome.settleAnimations();
    const auto toast = w.chrome.screenPoint(root.toastBin(), root.toastBin().get_width() / 2.0,
                                            root.toastBin().get_height() / 2.0);
    ASSERT_TRUE(w.chrome.clickAt(toast.first, toast.second));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !store.notice.get(); }, kWait));
}

}  // namespace
