// The privacy and site data panel in the application's window, with real
// pages from a server on 127.0.0.1 (reached as 127.0.0.1 and as localhost)
// that keep a cookie and local storage, opened from the command palette and
// driven with the pointer: the sites of the window's own store, deleting one
// and all, a deletion that outlives the panel, a private window's own store,
// the content blocker and the site exception switches against a request the
// server counts, and the remembered permissions with their menus.

#include "chrome/BrowserRootView.hpp"
#include "foundation/Appearance.hpp"
#include "foundation/Language.hpp"
#include "foundation/Preferences.hpp"
#include "model/store/BrowserStore.hpp"
#include "panels/privacy/SiteDataPanel.hpp"
#include "services/blocker/ContentBlocker.hpp"
#include "services/history/HistoryStore.hpp"
#include "services/sitedata/SiteDataModel.hpp"

#include "KeyWindowFixture.hpp"
#include "PanelPointer.hpp"
#include "support/Display.hpp"
#include "support/FixtureServer.hpp"
#include "support/Screenshot.hpp"
#include "support/TempFolder.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace norvale {
namespace {

using test::press;
using test::runMainLoopUntil;

const char* storingPage =
    "<!doctype html><title>stores</title><script>"
    "var pageValue = 41;"
    "document.cookie = 'visit=1; path=/; max-age=3600';"
    "localStorage.setItem('seen', 'yes');"
    "</script>";

const char* trackingPage = "<!doctype html><title>tracked</title><script src=\"/tracker.js\"></script>";

bool pageShows(BrowserStore& store, const std::string& address) {
    auto tab = store.selectedTab();
    return tab && tab->url.get() && tab->url.get()->text() == address && !tab->isLoading.get() &&
           tab->webView() && !webkit_web_view_is_loading(tab->webView());
}

std::vector<std::string> names(const std::vector<SiteDataRecord>& records) {
    std::vector<std::string> out;
    for (const auto& record : records) out.push_back(record.displayName);
    return out;
}

// The session's sites as a fresh model reads them, once they are `wanted`:
// storage reaches the store a little after the page wrote it.
bool sessionLists(WebKitNetworkSession* session, const std::vector<std::string>& wanted) {
    SiteDataModel model(session);
    return runMainLoopUntil(
        [&] {
            bool done = false;
            model.load([&] { done = true; });
            runMainLoopUntil([&] { return done; });
            return names(model.records.get()) == wanted;
        });
}

class SiteDataPanelTest : public test::KeyWindowTest {
protected:
    void SetUp() override {
        test::KeyWindowTest::SetUp();
        if (HasFatalFailure()) return;
        server.serve("/stores.html", storingPage);
        server.serve("/tracked.html", trackingPage);
        server.serve("/tracker.js", "var tracked = true;", "text/javascript");
    }
    void TearDown() override {
        LanguageCenter::shared().setLanguage(AppLanguage::en);
        applyAppearance(AppAppearance::light);
    }

    BrowserStore& store() { return *controller->store(); }
    Preferences& preferences() { return *store().preferences(); }
    Gtk::Window& window() { return controller->window(); }
    std::string localhostURL(const std::string& path) { return "http://localhost:" + std::to_string(server.port()) + path; }

    void visit(BrowserStore& in, const std::string& address) {
        ASSERT_TRUE(in.openTab(storetest::address(address)));
        ASSERT_TRUE(runMainLoopUntil([&] { return pageShows(in, address); })) << address;
    }
    // The panel now shown in a window (not one still fading out).
    static SiteDataPanel* shownPanel(Gtk::Window& window) {
        auto* root = test::findWidget<BrowserRootView>(window);
        TransitionBin* bin = root ? root->panelBin(BrowserOverlay::Kind::siteData) : nullptr;
        return bin && bin->presented() ? test::findWidget<SiteDataPanel>(*bin) : nullptr;
    }
    SiteDataPanel* panel() { return shownPanel(window()); }
    // Ctrl+K, "privacy", Enter: the palette's command opens the panel.
    SiteDataPanel* openFromPalette() {
        press("ctrl+k");
        EXPECT_TRUE(runMainLoopUntil([&] { return store().overlay() == BrowserOverlay(BrowserOverlay::Kind::palette); }));
        EXPECT_TRUE(test::runXdotool({"type", "--delay", "30", "privacy"}));
        EXPECT_TRUE(runMainLoopUntil([&] { return store().paletteQuery.get() == "privacy"; }));
        test::spinMainLoop(0.2);
        press("Return");
        EXPECT_TRUE(runMainLoopUntil([&] { return panel() != nullptr; }));
        return panel();
    }
    bool panelGone() {
        auto* root = test::findWidget<BrowserRootView>(window());
        return !store().overlay() && !root->panelBin(BrowserOverlay::Kind::siteData) && !root->leavingPanelCount();
    }
    void click(Gtk::Widget& widget) { test::clickWidget(window(), widget); }
    // The panel's refresh of the last change has run.
    void settle() {
        test::spinMainLoop(0.1);
        if (auto* shown = panel()) shown->refresh();
    }
    std::vector<std::string> listedSites(SiteDataPanel& shown) { return shown.siteList().rowIDs(); }
    bool drawn(Gtk::Widget& widget) { return widget.is_drawable(); }

    test::FixtureServer server;
};

TEST_F(SiteDataPanelTest, ListsTheWindowsSitesAndDeletesOneThenTheLast) {
    visit(store(), server.url("/stores.html"));
    visit(store(), localhostURL("/stores.html"));
    ASSERT_TRUE(sessionLists(store().websiteDataStore(), {"127.0.0.1", "localhost"}));

    // "Reading…" while the first load runs, with no count and no Delete All.
    bool readingSeen = false;
    press("ctrl+k");
    ASSERT_TRUE(test::runXdotool({"type", "--delay", "30", "privacy"}));
    ASSERT_TRUE(runMainLoopUntil([&] { return store().paletteQuery.get() == "privacy"; }));
    test::spinMainLoop(0.2);
    press("Return");
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            auto* root = test::findWidget<BrowserRootView>(window());
            TransitionBin* bin = root->panelBin(BrowserOverlay::Kind::siteData);
            auto* built = bin ? test::findWidget<SiteDataPanel>(*bin) : nullptr;
            if (built && built->model().isLoading.get() && built->model().records.get().empty() &&
                !built->refreshPending()) {
                readingSeen = readingSeen || built->readingState().get_visible() && !built->siteArea().get_visible() &&
                              !built->siteCount().get_visible() && !built->deleteAllButton().get_visible();
            }
            return panel() != nullptr;
        }));
    EXPECT_TRUE(readingSeen);
    SiteDataPanel* shown = panel();
    ASSERT_TRUE(shown);

    ASSERT_TRUE(runMainLoopUntil([&] { return listedSites(*shown).size() == 2 && !shown->model().isLoading.get(); }));
    settle();
    EXPECT_EQ(listedSites(*shown), (std::vector<std::string>{"127.0.0.1", "localhost"}));
    EXPECT_EQ(shown->siteCount().get_text().raw(), "2 sites");
    EXPECT_TRUE(drawn(shown->siteCount()));
    EXPECT_TRUE(drawn(shown->deleteAllButton()));
    EXPECT_FALSE(shown->readingState().get_visible());

    // The row's button, with the pointer: one site left.
    Gtk::Button* remove = shown->deleteButton("localhost");
    ASSERT_TRUE(remove);
    click(*remove);
    ASSERT_TRUE(runMainLoopUntil([&] { return listedSites(*shown) == std::vector<std::string>{"127.0.0.1"}; }));
    settle();
    EXPECT_EQ(shown->siteCount().get_text().raw(), "1 sites");

    // The last one: the empty state with the motif, no count, no Delete All.
    click(*shown->deleteButton("127.0.0.1"));
    ASSERT_TRUE(runMainLoopUntil([&] { return listedSites(*shown).empty() && !shown->model().isLoading.get(); }));
    settle();
    EXPECT_TRUE(shown->siteArea().emptyShown());
    EXPECT_TRUE(drawn(shown->noDataState()));
    EXPECT_EQ(shown->noDataState().messageLabel().get_text().raw(), "No stored cookies or cache.");
    EXPECT_FALSE(shown->siteCount().get_visible());
    EXPECT_FALSE(shown->deleteAllButton().get_visible());
    EXPECT_FALSE(shown->readingState().get_visible());
    EXPECT_TRUE(sessionLists(store().websiteDataStore(), {}));
}

// Delete All pressed and the panel closed at once: the data still goes.
// A panel closed while it reads takes no answer and the window goes on.
TEST_F(SiteDataPanelTest, ADeletionOutlivesThePanelAndAClosedPanelTakesNoAnswer) {
    visit(store(), server.url("/stores.html"));
    visit(store(), localhostURL("/stores.html"));
    ASSERT_TRUE(sessionLists(store().websiteDataStore(), {"127.0.0.1", "localhost"}));

    // Opened and closed again before its load can answer.
    store().setOverlay(BrowserOverlay::Kind::siteData);
    store().dismissOverlay();
    ASSERT_TRUE(runMainLoopUntil([&] { return panelGone(); }));
    test::spinMainLoop(0.5);

    SiteDataPanel* shown = openFromPalette();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(runMainLoopUntil([&] { return listedSites(*shown).size() == 2; }));
    settle();
    click(shown->deleteAllButton());
    press("Escape");
    ASSERT_TRUE(runMainLoopUntil([&] { return panelGone(); }));
    EXPECT_TRUE(sessionLists(store().websiteDataStore(), {}));
}

TEST_F(SiteDataPanelTest, APrivateWindowListsItsOwnStore) {
    visit(store(), localhostURL("/stores.html"));
    windows->openInNewWindow(storetest::address(server.url("/stores.html")), WindowPrivacy::privateWindow);
    ASSERT_EQ(windows->entries().size(), 2u);
    auto privateWindow = windows->entries().back().controller;
    BrowserStore& privateStore = *privateWindow->store();
    ASSERT_TRUE(privateStore.isPrivate());
    ASSERT_NE(privateStore.websiteDataStore(), store().websiteDataStore());
    ASSERT_TRUE(runMainLoopUntil([&] { return pageShows(privateStore, server.url("/stores.html")); }));
    ASSERT_TRUE(sessionLists(privateStore.websiteDataStore(), {"127.0.0.1"}));
    ASSERT_TRUE(sessionLists(store().websiteDataStore(), {"localhost"}));

    privateStore.setOverlay(BrowserOverlay::Kind::siteData);
    ASSERT_TRUE(runMainLoopUntil([&] { return shownPanel(privateWindow->window()) != nullptr; }));
    SiteDataPanel* privatePanel = shownPanel(privateWindow->window());
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return !privatePanel->model().isLoading.get() && !privatePanel->refreshPending(); }));
    EXPECT_EQ(privatePanel->siteList().rowIDs(), std::vector<std::string>{"127.0.0.1"});
}

class SiteDataBlockerTest : public SiteDataPanelTest {
protected:
    std::shared_ptr<Preferences> makePreferences() override {
        g_mkdir_with_parents(home.stateFolder().c_str(), 0700);
        return std::make_shared<Preferences>(AtomicJSONFile(home.stateFile(StoredPreferences::fileName),
                                                            StoredPreferences::maximumBytes));
    }
    std::shared_ptr<ContentBlocker> makeBlocker() override {
        auto blocker = std::make_shared<ContentBlocker>(
            [] { return std::string(R"([{"trigger":{"url-filter":"tracker\\.js"},"action":{"type":"block"}}])"); },
            GObjectHolder<WebKitUserContentFilterStore>::adopt(
                webkit_user_content_filter_store_new(rules.file("rules").c_str())));
        bool compiled = false;
        blocker->prepare([&] { compiled = true; });
        EXPECT_TRUE(runMainLoopUntil([&] { return compiled; }, 60));
        EXPECT_TRUE(blocker->ruleList.get());
        return blocker;
    }
    // Loads the tracked page again and waits for it.
    void reload() {
        auto tab = store().selectedTab();
        tab->reload();
        test::spinMainLoop(0.2);
        ASSERT_TRUE(runMainLoopUntil([&] { return pageShows(store(), server.url("/tracked.html")); }));
        test::spinMainLoop(0.3);
    }
    test::TempFolder rules;
};

TEST_F(SiteDataBlockerTest, TheSwitchesReapplyTheRulesToTheWindowsPages) {
    visit(store(), server.url("/tracked.html"));
    test::spinMainLoop(0.3);
    ASSERT_EQ(server.requestCount("/tracker.js"), 0);

    SiteDataPanel* shown = openFromPalette();
    ASSERT_TRUE(shown && shown->blockerSwitch() && shown->exceptionSwitch());
    settle();
    EXPECT_TRUE(shown->blockerSwitch()->get_active());
    EXPECT_TRUE(drawn(*shown->exceptionSwitch()));
    EXPECT_EQ(shown->exceptionLabel()->get_text().raw(), "Turn off blocking on this site (127.0.0.1)");
    EXPECT_FALSE(shown->exceptionSwitch()->get_active());
    EXPECT_TRUE(shown->exceptionSwitch()->get_sensitive());
    EXPECT_EQ(shown->permissionsGroup()->get_visible(), true);

    // Blocker off: the notice, the exception disabled and on; the script loads.
    click(*shown->blockerSwitch());
    settle();
    EXPECT_FALSE(preferences().stored().contentBlockerEnabled);
    EXPECT_EQ(store().notice.get(),
              "The content blocker was updated. Reload the page for content that already loaded.");
    EXPECT_FALSE(shown->exceptionSwitch()->get_sensitive());
    EXPECT_TRUE(shown->exceptionSwitch()->get_active());
    reload();
    EXPECT_EQ(server.requestCount("/tracker.js"), 1);

    // On again: the exception is the host's own again (none), blocked again.
    store().notice.set(std::nullopt);
    click(*shown->blockerSwitch());
    settle();
    EXPECT_TRUE(preferences().stored().contentBlockerEnabled);
    EXPECT_TRUE(store().notice.get().has_value());
    EXPECT_TRUE(shown->exceptionSwitch()->get_sensitive());
    EXPECT_FALSE(shown->exceptionSwitch()->get_active());
    reload();
    EXPECT_EQ(server.requestCount("/tracker.js"), 1);

    // The site's exception: the host joins the list, the script loads.
    store().notice.set(std::nullopt);
    click(*shown->exceptionSwitch());
    settle();
    EXPECT_EQ(preferences().stored().blockerExceptions, std::vector<std::string>{"127.0.0.1"});
    EXPECT_TRUE(store().notice.get().has_value());
    EXPECT_TRUE(shown->exceptionSwitch()->get_active());
    reload();
    EXPECT_EQ(server.requestCount("/tracker.js"), 2);

    // Keep history off: stored, and no notice.
    store().notice.set(std::nullopt);
    click(*shown->historySwitch());
    settle();
    EXPECT_FALSE(preferences().stored().historyEnabled);
    EXPECT_FALSE(store().notice.get().has_value());
}

TEST_F(SiteDataBlockerTest, NoExceptionSwitchWithoutAHostAndClearHistoryEmptiesTheHistory) {
    windows->history()->recordVisit(server.url("/stores.html"), "Stores");
    ASSERT_FALSE(windows->history()->entries().empty());
    // A local file: an address without a host.
    const std::string file = rules.file("local.html");
    test::writeFile(file, "<!doctype html><title>local</title><p>local");
    visit(store(), "file://" + file);
    ASSERT_FALSE(store().selectedTab()->url.get()->host().value_or("").size());
    SiteDataPanel* shown = openFromPalette();
    ASSERT_TRUE(shown);
    settle();
    EXPECT_TRUE(drawn(*shown->blockerSwitch()));
    EXPECT_FALSE(drawn(*shown->exceptionSwitch()));
    click(*shown->clearHistoryButton());
    EXPECT_TRUE(windows->history()->entries().empty());
}

TEST_F(SiteDataBlockerTest, RememberedPermissionsFollowTheirMenusAndTheReset) {
    preferences().setMediaDecision(MediaDecision::grant, "https://a.test", "camera");
    preferences().setMediaDecision(MediaDecision::deny, "https://a.test", "location");
    preferences().setMediaDecision(MediaDecision::deny, "https://b.test", "microphone");
    SiteDataPanel* shown = openFromPalette();
    ASSERT_TRUE(shown);
    settle();
    EXPECT_EQ(shown->permissionHosts(), (std::vector<std::string>{"https://a.test", "https://b.test"}));
    EXPECT_EQ(shown->permissionScroller()->get_min_content_height(), 124);
    EXPECT_FALSE(shown->noPermissionLine()->get_visible());

    // Three menus per host, location always among them.
    struct Title {
        std::string host, kind, title;
    };
    for (const Title& row : {Title{"https://a.test", "camera", "Camera: Allowed"},
                             Title{"https://a.test", "microphone", "Microphone: Ask"},
                             Title{"https://a.test", "location", "Location: Blocked"},
                             Title{"https://b.test", "camera", "Camera: Ask"},
                             Title{"https://b.test", "microphone", "Microphone: Blocked"},
                             Title{"https://b.test", "location", "Location: Ask"}}) {
        Gtk::MenuButton* menu = shown->kindMenu(row.host, row.kind);
        ASSERT_TRUE(menu) << row.host << " " << row.kind;
        EXPECT_EQ(menu->get_label().raw(), row.title);
    }

    // A menu opened with the pointer; "Allow" on b's camera.
    click(*shown->kindMenu("https://b.test", "camera"));
    Gtk::Button* allow = shown->kindMenuItem("https://b.test", "camera", MediaDecision::grant);
    ASSERT_TRUE(allow);
    ASSERT_TRUE(runMainLoopUntil([&] { return allow->is_drawable(); }));
    // The menu is a surface of its own: its item is pressed by signal.
    g_signal_emit_by_name(allow->gobj(), "clicked");
    settle();
    EXPECT_EQ(preferences().mediaDecision("https://b.test", "camera"), MediaDecision::grant);
    EXPECT_EQ(shown->kindMenu("https://b.test", "camera")->get_label().raw(), "Camera: Allowed");

    // The camera and microphone reset keeps a's location decision.
    click(*shown->resetPermissionsButton());
    settle();
    EXPECT_EQ(preferences().mediaDecision("https://a.test", "location"), MediaDecision::deny);
    EXPECT_EQ(preferences().mediaDecision("https://a.test", "camera"), std::nullopt);
    EXPECT_EQ(shown->permissionHosts(), std::vector<std::string>{"https://a.test"});
    EXPECT_EQ(shown->permissionScroller()->get_min_content_height(), 62);
    EXPECT_EQ(shown->kindMenu("https://a.test", "camera")->get_label().raw(), "Camera: Ask");

    // "Ask Every Time" on the host's only kind takes its row away.
    click(*shown->kindMenu("https://a.test", "location"));
    Gtk::Button* ask = shown->kindMenuItem("https://a.test", "location", std::nullopt);
    ASSERT_TRUE(ask);
    ASSERT_TRUE(runMainLoopUntil([&] { return ask->is_drawable(); }));
    g_signal_emit_by_name(ask->gobj(), "clicked");
    settle();
    EXPECT_TRUE(shown->permissionHosts().empty());
    EXPECT_TRUE(drawn(*shown->noPermissionLine()));
    EXPECT_EQ(shown->noPermissionLine()->get_text().raw(), "No remembered site permission.");

    // Three hosts: 140 high and scrolling; a host's Reset forgets all of it.
    for (const char* host : {"https://c.test", "https://d.test", "https://e.test"})
        preferences().setMediaDecision(MediaDecision::deny, host, "microphone");
    settle();
    EXPECT_EQ(shown->permissionHosts().size(), 3u);
    EXPECT_EQ(shown->permissionScroller()->get_min_content_height(), 140);
    click(*shown->hostResetButton("https://c.test"));
    settle();
    EXPECT_EQ(shown->permissionHosts(), (std::vector<std::string>{"https://d.test", "https://e.test"}));
}

// The panel as a person sees it, in English and light, then in Turkish and
// dark: two sites, two remembered hosts, the site's exception switch.
TEST_F(SiteDataBlockerTest, Screenshots) {
    visit(store(), localhostURL("/stores.html"));
    visit(store(), server.url("/stores.html"));
    ASSERT_TRUE(sessionLists(store().websiteDataStore(), {"127.0.0.1", "localhost"}));
    preferences().setMediaDecision(MediaDecision::grant, "https://meet.example", "camera");
    preferences().setMediaDecision(MediaDecision::deny, "https://maps.example", "location");
    SiteDataPanel* shown = openFromPalette();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(runMainLoopUntil([&] { return listedSites(*shown).size() == 2 && !shown->refreshPending(); }));
    test::spinMainLoop(0.6);
    EXPECT_TRUE(test::saveScreenshot(GTK_WIDGET(window().gobj()), test::screenshotPath("privacy-light-en.png")));

    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    applyAppearance(AppAppearance::dark);
    test::spinMainLoop(0.6);
    EXPECT_EQ(shown->siteCount().get_text().raw(), "2 site");
    EXPECT_EQ(shown->kindMenu("https://maps.example", "location")->get_label().raw(), "Konum: Engelli");
    EXPECT_EQ(shown->permissionsGroup() != nullptr, true);
    EXPECT_TRUE(test::saveScreenshot(GTK_WIDGET(window().gobj()), test::screenshotPath("privacy-dark-tr.png")));
}

}  // namespace
}  // namespace norvale
