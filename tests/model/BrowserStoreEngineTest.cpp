// The window model with real tabs on the engine, against pages served from
// 127.0.0.1: restoring a session, selecting, opening, pinning and moving
// tabs, the page limit, the tabs' callbacks, and tear-down.

#include "StoreFixture.hpp"
#include "StorePages.hpp"

#include "foundation/Language.hpp"
#include "foundation/Messages.hpp"
#include "page/sheets/SheetHost.hpp"

#include "support/Display.hpp"
#include "support/FixtureServer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace norvale;
using namespace norvale::storetest;
using norvale::test::readFile;
using norvale::test::writeFile;

namespace {

const double kWait = 60;  // an upper bound only

std::optional<Uuid> parentInMap(const BrowserStore& store, const Uuid& id) {
    for (const auto& node : store.tabMapNodes())
        if (node.id == id) return node.parentID;
    ADD_FAILURE() << "no card for the tab";
    return std::nullopt;
}

TEST(BrowserStoreEngineTest, ARestoredSessionOf64TabsMakesOneWebView) {
    test::ensureDisplay();
    Pages pages(64);
    Window window;
    const auto saved = pages.tabs(64);
    window.writeSession(sessionOf(saved, saved[10].id));
    auto store = window.open();
    EXPECT_FALSE(store->savePending()) << "building the window saves nothing";

    ASSERT_EQ(store->tabs.get().size(), 64u);
    EXPECT_EQ(idsOf(store->tabs.get()), idsOf(saved)) << "in file order";
    EXPECT_EQ(awakeCount(store->tabs.get()), 1u);
    EXPECT_TRUE(store->tabs.get()[10]->webView()) << "only the selected tab wakes";
    EXPECT_EQ(store->selectedID.get(), saved[10].id);
    EXPECT_EQ(store->selectionHistory(), std::vector<Uuid>{saved[10].id});
    for (const auto& tab : store->tabs.get()) EXPECT_TRUE(tab->didChange && tab->openInTab) << "wired";
    const BrowserWorkspace& active = store->workspaces.get().front();
    ASSERT_TRUE(active.tabMap) << "the map is brought up to date at once";
    EXPECT_EQ(active.tabMap->nodes.size(), 64u);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return shows(window, *store->tabs.get()[10], pages.url(10)); }, kWait));
    EXPECT_EQ(pages.server.requestCount("/page/11"), 0);
    EXPECT_EQ(awakeCount(store->tabs.get()), 1u);
}

TEST(BrowserStoreEngineTest, TabsOnTheCheckHostAreLeftOutOfTheRestoredWindow) {
    test::ensureDisplay();
    Pages pages;
    Window window;
    SavedTab check = savedTab("https://norvale-check.invalid/probe");
    SavedTab kept = savedTab(pages.url(1));
    SavedTab checkWithPort = savedTab("http://norvale-check.invalid:8080/x");
    SavedTab blank;
    blank.id = Uuid::random();
    SavedTab neighbour = savedTab("https://sub.norvale-check.invalid/");
    window.writeSession(sessionOf({check, kept, checkWithPort, blank, neighbour}, check.id));
    auto store = window.open();
    EXPECT_EQ(idsOf(store->tabs.get()), (std::vector<Uuid>{kept.id, blank.id, neighbour.id}));
    EXPECT_EQ(store->selectedID.get(), kept.id) << "a selection on a dropped tab falls back to the first";
    EXPECT_EQ(awakeCount(store->tabs.get()), 1u);
    EXPECT_TRUE(store->tabs.get()[0]->webView());

    window.writeSession(sessionOf({check, checkWithPort}, checkWithPort.id));
    store = window.open();
    EXPECT_TRUE(store->tabs.get().empty());
    EXPECT_FALSE(store->selectedID.get());
    EXPECT_TRUE(store->selectionHistory().empty());
}

TEST(BrowserStoreEngineTest, SelectingWakesTheTabAndClosesWhatCoversThePage) {
    test::ensureDisplay();
    Pages pages;
    Window window;
    const auto saved = pages.tabs(3);
    window.writeSession(sessionOf(saved, saved[0].id));
    auto store = window.open();
    int saves = 0;
    store->tabsChanged = [&] { ++saves; };
    const auto& x = saved[0].id;
    const auto& y = saved[1].id;

    // A panel closes and the page takes focus.
    store->setOverlay(BrowserOverlay::Kind::history);
    store->addressError.set("bad");
    store->setTabMapVisible(true);
    store->tabMapMorph.set(TabMapMorphRequest{Uuid::random(), x, true});
    auto preview = window.looseTab(*store);
    store->previews.set({preview});
    Uuid focus = store->webFocusRequest.get();
    store->selectTab(y);
    EXPECT_EQ(store->selectedID.get(), y);
    EXPECT_TRUE(store->tabs.get()[1]->webView());
    EXPECT_FALSE(store->overlay());
    EXPECT_FALSE(store->addressError.get());
    EXPECT_FALSE(store->tabMapVisible());
    EXPECT_FALSE(store->tabMapMorph.get());
    EXPECT_TRUE(preview->isDisposed());
    EXPECT_TRUE(store->previews.get().empty());
    EXPECT_NE(store->webFocusRequest.get(), focus);
    EXPECT_EQ(saves, 1);

    // A shown sidebar stays, and keeps the focus.
    store->setOverlay(BrowserOverlay::Kind::sidebar);
    focus = store->webFocusRequest.get();
    store->selectTab(x);
    EXPECT_EQ(store->overlay(), BrowserOverlay(BrowserOverlay::Kind::sidebar));
    EXPECT_EQ(store->webFocusRequest.get(), focus);
    EXPECT_EQ(store->selectionHistory(), (std::vector<Uuid>{y, x}));
    // Selecting the selected tab runs every step again.
    store->selectTab(x);
    EXPECT_EQ(store->selectionHistory(), (std::vector<Uuid>{y, x}));
    EXPECT_EQ(saves, 3);

    // An id of no tab, a preview's among them, changes nothing.
    auto other = window.looseTab(*store);
    store->previews.set({other});
    store->selectTab(other->id());
    store->selectTab(Uuid::random());
    EXPECT_EQ(store->selectedID.get(), x);
    EXPECT_FALSE(other->isDisposed());
    EXPECT_EQ(saves, 3);
    store->previews.set({});

    // The sideways step goes no further than either end.
    store->selectNeighbourTab(-1);
    EXPECT_EQ(store->selectedID.get(), x);
    store->selectNeighbourTab(2);
    EXPECT_EQ(store->selectedID.get(), saved[2].id);
    store->selectNeighbourTab(1);
    EXPECT_EQ(store->selectedID.get(), saved[2].id);
    store->selectNeighbourTab(-2);
    EXPECT_EQ(store->selectedID.get(), x);
    EXPECT_EQ(saves, 5);
    store->selectedID.set(std::nullopt);
    store->selectNeighbourTab(1);
    EXPECT_FALSE(store->selectedID.get());
    EXPECT_EQ(saves, 5);
}

TEST(BrowserStoreEngineTest, ANewTabGoesToThePinnedBorder) {
    test::ensureDisplay();
    Pages pages;
    struct Case {
        const char* name;
        int count;
        int pinned;
        std::size_t index;  // where the new tab lands
    };
    const Case cases[] = {
        {"two pinned, two not", 4, 2, 2},
        {"all pinned", 2, 2, 2},
        {"none pinned", 2, 0, 0},
        {"empty window", 0, 0, 0},
    };
    for (const Case& c : cases) {
        Window window;
        const auto saved = pages.tabs(c.count, c.pinned);
        window.writeSession(sessionOf(saved));
        auto store = window.open();
        store->setOverlay(BrowserOverlay::Kind::palette);
        ASSERT_TRUE(store->openTab(address(pages.url(7)))) << c.name;
        const auto& tabs = store->tabs.get();
        ASSERT_EQ(tabs.size(), saved.size() + 1) << c.name;
        const auto& opened = tabs[c.index];
        const auto savedIDs = idsOf(saved);
        EXPECT_EQ(std::count(savedIDs.begin(), savedIDs.end(), opened->id()), 0) << c.name;
        EXPECT_FALSE(opened->pinned.get()) << c.name;
        EXPECT_EQ(opened->title.get(), "Yeni sekme") << c.name;
        EXPECT_EQ(store->selectedID.get(), opened->id()) << c.name;
        EXPECT_EQ(store->selectionHistory().back(), opened->id()) << c.name;
        EXPECT_FALSE(store->overlay()) << c.name;
        EXPECT_TRUE(store->savePending()) << c.name;
        EXPECT_TRUE(test::runMainLoopUntil([&] { return shows(window, *opened, pages.url(7)); }, kWait)) << c.name;
    }
}

TEST(BrowserStoreEngineTest, PinningMovesATabAcrossTheBorderAndMovingNeverDoes) {
    test::ensureDisplay();
    Pages pages;
    Window window;
    const auto saved = pages.tabs(5, 3);  // P0 P1 P2 | A3 A4
    window.writeSession(sessionOf(saved));
    auto store = window.open();
    int saves = 0;
    store->tabsChanged = [&] { ++saves; };
    const auto ids = idsOf(saved);

    // Unpinned, the first pinned tab becomes the first unpinned one.
    store->togglePinned(ids[0]);
    EXPECT_EQ(idsOf(store->tabs.get()), (std::vector<Uuid>{ids[1], ids[2], ids[0], ids[3], ids[4]}));
    EXPECT_FALSE(store->tabs.get()[2]->pinned.get());
    // Pinned, a tab becomes the last pinned one.
    store->togglePinned(ids[4]);
    EXPECT_EQ(idsOf(store->tabs.get()), (std::vector<Uuid>{ids[1], ids[2], ids[4], ids[0], ids[3]}));
    EXPECT_TRUE(store->tabs.get()[2]->pinned.get());
    EXPECT_EQ(saves, 2);
    store->togglePinned(Uuid::random());
    EXPECT_EQ(saves, 2);

    // Now P1 P2 P4 | A0 A3: no move crosses the border, nor leaves the list.
    const auto before = idsOf(store->tabs.get());
    for (const auto& [from, to] :
         std::vector<std::pair<std::size_t, std::size_t>>{{0, 3}, {4, 2}, {1, 1}, {5, 0}, {0, 5}}) {
        store->moveTab(from, to);
        EXPECT_EQ(idsOf(store->tabs.get()), before) << from << " to " << to;
    }
    EXPECT_EQ(saves, 2);
    store->moveTab(2, 0);
    EXPECT_EQ(idsOf(store->tabs.get()), (std::vector<Uuid>{ids[4], ids[1], ids[2], ids[0], ids[3]}));
    EXPECT_EQ(saves, 3);
}

TEST(BrowserStoreEngineTest, MovingATabForwardShiftsTheOthersDown) {
    test::ensureDisplay();
    Pages pages;
    Window window;
    const auto saved = pages.tabs(6);
    window.writeSession(sessionOf(saved));
    auto store = window.open();
    const auto ids = idsOf(saved);
    store->moveTab(4, 1);
    EXPECT_EQ(idsOf(store->tabs.get()), (std::vector<Uuid>{ids[0], ids[4], ids[1], ids[2], ids[3], ids[5]}));
    store->moveTab(1, 4);
    EXPECT_EQ(idsOf(store->tabs.get()), ids);
}

TEST(BrowserStoreEngineTest, OpeningCountsTabsAndPreviewsTogetherUpTo64Pages) {
    test::ensureDisplay();
    Pages pages(40);
    Window window;
    window.writeSession(sessionOf(pages.tabs(40)));
    auto store = window.open();
    BrowserStore::TabList previews;
    for (int i = 0; i < 24; ++i) previews.push_back(window.looseTab(*store));
    store->previews.set(previews);
    LanguageCenter::shared().setLanguage(AppLanguage::en);

    EXPECT_FALSE(store->openTab(address(pages.url(0))));
    EXPECT_EQ(store->notice.get(), "At most 64 tabs can be open.");
    EXPECT_EQ(store->tabs.get().size(), 40u);
    EXPECT_EQ(store->previews.get().size(), 24u);

    // Addresses that are no page are refused without a word.
    store->notice.set(std::nullopt);
    store->previews.set({previews.begin(), previews.end() - 1});
    for (const char* text : {"javascript:alert(1)", "mailto:someone@example.com", "ftp://example.com/file",
                             "https://user:secret@example.com/"})
        EXPECT_FALSE(store->openTab(address(text), TabPlacement::background)) << text;
    EXPECT_FALSE(store->notice.get());

    // 63 pages admit one more, in the background: the previews stay.
    EXPECT_TRUE(store->openTab(address(pages.url(1)), TabPlacement::background));
    EXPECT_EQ(store->tabs.get().size(), 41u);
    EXPECT_EQ(store->previews.get().size(), 23u);
    EXPECT_FALSE(store->openTab(address(pages.url(2))));
    EXPECT_EQ(store->notice.get(), tabLimitMessage(64));
}

TEST(BrowserStoreEngineTest, ABackgroundTabLoadsWithoutDisturbingTheWindow) {
    test::ensureDisplay();
    Pages pages;
    Window window;
    const auto saved = pages.tabs(2);
    window.writeSession(sessionOf(saved, saved[1].id));
    auto store = window.open();
    store->selectTab(saved[0].id);
    store->setOverlay(BrowserOverlay::Kind::downloads);
    auto preview = window.looseTab(*store);
    store->previews.set({preview});
    const auto history = store->selectionHistory();
    LanguageCenter::shared().setLanguage(AppLanguage::en);

    ASSERT_TRUE(store->openTab(address(pages.url(5)), TabPlacement::background, saved[0].id));
    EXPECT_EQ(store->selectedID.get(), saved[0].id);
    EXPECT_EQ(store->selectionHistory(), history);
    EXPECT_EQ(store->overlay(), BrowserOverlay(BrowserOverlay::Kind::downloads));
    EXPECT_EQ(store->previews.get(), BrowserStore::TabList{preview});
    EXPECT_FALSE(preview->isDisposed());
    EXPECT_EQ(store->notice.get(), "A new tab opened in the background. Press Ctrl+B to see your tabs.");
    const auto opened = store->tabs.get().front();
    EXPECT_EQ(parentInMap(*store, opened->id()), saved[0].id) << "its card hangs under its parent's";
    EXPECT_TRUE(test::runMainLoopUntil([&] { return shows(window, *opened, pages.url(5)); }, kWait));

    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    store->openTab(address(pages.url(6)), TabPlacement::background);
    EXPECT_EQ(store->notice.get(), "Arka planda yeni sekme açıldı. Sekmeleri Ctrl+B ile görebilirsiniz.");
    LanguageCenter::shared().setLanguage(AppLanguage::en);
}

TEST(BrowserStoreEngineTest, ChosenFilesOpenInFrontInReverseOrderAfterThePinnedTabs) {
    test::ensureDisplay();
    Pages pages;
    Window window;
    const auto saved = pages.tabs(2, 1);
    window.writeSession(sessionOf(saved));
    auto store = window.open();
    std::vector<WebAddress> files;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        writeFile(window.folder.file(name), name);
        files.push_back(*WebAddress::fileAddress(window.folder.file(name)));
    }
    const std::string longPath = window.folder.path() + "/" + std::string(8200, 'x') + ".txt";
    std::vector<WebAddress> chosen{files[0], address(pages.url(3)), files[1], *WebAddress::fileAddress(longPath),
                                   files[2]};

    // Another answer of the dialog, or a window that is gone, opens nothing.
    BrowserStore::openChosenFiles(0, store, chosen);
    BrowserStore::openChosenFiles(BrowserStore::openDialogAccepted, std::weak_ptr<BrowserStore>(), chosen);
    EXPECT_EQ(store->tabs.get().size(), 2u);

    BrowserStore::openChosenFiles(BrowserStore::openDialogAccepted, store, chosen);
    const auto& tabs = store->tabs.get();
    ASSERT_EQ(tabs.size(), 5u);
    EXPECT_EQ(tabs[0]->id(), saved[0].id);
    EXPECT_EQ(tabs[1]->url.get(), files[2]);
    EXPECT_EQ(tabs[2]->url.get(), files[1]);
    EXPECT_EQ(tabs[3]->url.get(), files[0]);
    EXPECT_EQ(tabs[4]->id(), saved[1].id);
    EXPECT_EQ(store->selectedID.get(), tabs[1]->id());
}

TEST(BrowserStoreEngineTest, OpeningFilesStopsAtThePageLimit) {
    test::ensureDisplay();
    Pages pages(62);
    Window window;
    window.writeSession(sessionOf(pages.tabs(62)));
    auto store = window.open();
    std::vector<WebAddress> files;
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        writeFile(window.folder.file(name), name);
        files.push_back(*WebAddress::fileAddress(window.folder.file(name)));
    }
    store->openLocalFiles(files);
    ASSERT_EQ(store->tabs.get().size(), 64u);
    EXPECT_EQ(store->tabs.get()[0]->url.get(), files[1]);
    EXPECT_EQ(store->tabs.get()[1]->url.get(), files[0]);
    EXPECT_EQ(store->notice.get(), tabLimitMessage(64));
}

TEST(BrowserStoreEngineTest, OnlyAnUnselectedUnpinnedTabOfTheWindowMaySleep) {
    test::ensureDisplay();
    Pages pages;
    Window window;
    const auto saved = pages.tabs(4, 1);
    window.writeSession(sessionOf(saved, saved[1].id));
    auto store = window.open();
    const auto tabs = store->tabs.get();
    EXPECT_FALSE(BrowserStore::isSleepCandidate(store, tabs[0])) << "pinned";
    EXPECT_FALSE(BrowserStore::isSleepCandidate(store, tabs[1])) << "selected";
    EXPECT_TRUE(BrowserStore::isSleepCandidate(store, tabs[2]));
    EXPECT_FALSE(BrowserStore::isSleepCandidate(store, window.looseTab(*store))) << "not in the window";
    // A tab closed since the sleeper looked, and a window that is gone.
    store->tabs.set({tabs[0], tabs[1], tabs[3]});
    EXPECT_FALSE(BrowserStore::isSleepCandidate(store, tabs[2]));
    EXPECT_TRUE(BrowserStore::isSleepCandidate(store, tabs[3]));
    std::weak_ptr<BrowserTab> gone;
    {
        auto loose = window.looseTab(*store);
        gone = loose;
    }
    EXPECT_FALSE(BrowserStore::isSleepCandidate(store, gone));
    const std::weak_ptr<BrowserStore> weak = store;
    store.reset();
    EXPECT_FALSE(BrowserStore::isSleepCandidate(weak, tabs[3]));
}

TEST(BrowserStoreEngineTest, TheTabsCallbacksReachTheWindowOnlyWhileItExists) {
    test::ensureDisplay();
    Pages pages;
    Window window;
    const auto saved = pages.tabs(1);
    window.writeSession(sessionOf(saved));
    auto store = window.open();
    const auto page = store->tabs.get()[0];

    // The visit of the selected page is recorded in the history.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !window.history->entries().empty(); }, kWait));
    EXPECT_EQ(window.history->entries().front().url, pages.url(0));

    // A change asks for a save.
    int saves = 0;
    store->tabsChanged = [&] { ++saves; };
    page->didChange();
    EXPECT_EQ(saves, 1);
    EXPECT_TRUE(store->savePending());

    // A link of the page opens under the page's card; a link of a preview
    // under the card of the tab beneath the previews.
    page->openInTab(address(pages.url(1)), TabPlacement::background);
    ASSERT_EQ(store->tabs.get().size(), 2u);
    EXPECT_EQ(parentInMap(*store, store->tabs.get()[0]->id()), page->id());
    auto preview = window.looseTab(*store);
    preview->isLinkPreview = true;
    preview->mapParentID.set(page->id());
    store->wireTab(preview);
    store->previews.set({preview});
    preview->openInTab(address(pages.url(2)), TabPlacement::background);
    ASSERT_EQ(store->tabs.get().size(), 3u);
    EXPECT_EQ(parentInMap(*store, store->tabs.get()[0]->id()), page->id());
    // A tab that is gone gives its link no parent.
    auto loose = window.looseTab(*store);
    store->wireTab(loose);
    const auto openInTab = loose->openInTab;
    loose.reset();
    openInTab(address(pages.url(3)), TabPlacement::background);
    ASSERT_EQ(store->tabs.get().size(), 4u);
    EXPECT_EQ(parentInMap(*store, store->tabs.get()[0]->id()), std::nullopt);

    // Once the window is gone, the tab's callbacks do nothing.
    store->saveNow();
    std::remove(window.sessionPath.c_str());
    store.reset();
    page->didChange();
    page->openInTab(address(pages.url(4)), TabPlacement::front);
    window.clock.advance(5);
    EXPECT_FALSE(test::fileExists(window.sessionPath));
}

TEST(BrowserStoreEngineTest, APrivateWindowRecordsNoVisit) {
    test::ensureDisplay();
    Pages pages;
    Window window;
    auto store = window.open(WindowPrivacy::privateWindow);
    ASSERT_TRUE(store->openTab(address(pages.url(0))));
    const auto tab = store->tabs.get()[0];
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shows(window, *tab, pages.url(0)); }, kWait));
    test::runMainLoopUntil([&] { return tab->recordedVisit().has_value(); }, 5);
    EXPECT_TRUE(window.history->entries().empty());
    window.clock.advance(5);
    EXPECT_TRUE(test::listFolder(window.folder.path()).empty());
}

TEST(BrowserStoreEngineTest, DenyingASitesCameraStopsOnlyItsCamera) {
    test::ensureDisplay();
    Pages pages;
    pages.server.serve("/capture",
                       "<script>navigator.mediaDevices.getUserMedia({video: true, audio: true})"
                       ".then(s => { window.stream = s; document.title = 'live'; })"
                       ".catch(e => { document.title = 'refused ' + e.name; });</script>");
    Window window;
    window.writeSession(sessionOf(pages.tabs(2)));
    auto store = window.open();
    const auto tab = store->tabs.get()[0];
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shows(window, *tab, pages.url(0)); }, kWait));
    // The engine's stand-in devices, granted through the tab's sheet, which
    // records the grant.
    WebKitWebView* view = tab->webView();
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_enable_media_stream(settings, TRUE);
    webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
    // The engine asks for devices only for a page on screen.
    struct Shown {
        GtkWidget* window = gtk_window_new();
        explicit Shown(BrowserTab& tab) {
            gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
            gtk_window_set_child(GTK_WINDOW(window), tab.browserWebView()->widget());
            gtk_window_present(GTK_WINDOW(window));
        }
        ~Shown() { gtk_window_destroy(GTK_WINDOW(window)); }
    } shown(*tab);
    tab->navigate(address(pages.server.url("/capture")));
    GtkWidget* sheet = nullptr;
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            for (GtkWidget* w : test::windowsOn(GTK_WINDOW(shown.window)))
                if (GTK_IS_MESSAGE_DIALOG(w) && gtk_widget_get_visible(w)) sheet = w;
            return sheet != nullptr;
        },
        kWait));
    gtk_dialog_response(GTK_DIALOG(sheet), sheetresponse::firstButton);
    const auto capturing = [view](WebKitMediaCaptureState camera, WebKitMediaCaptureState microphone) {
        return webkit_web_view_get_camera_capture_state(view) == camera &&
               webkit_web_view_get_microphone_capture_state(view) == microphone;
    };
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return capturing(WEBKIT_MEDIA_CAPTURE_STATE_ACTIVE, WEBKIT_MEDIA_CAPTURE_STATE_ACTIVE); }, kWait))
        << (webkit_web_view_get_title(view) ? webkit_web_view_get_title(view) : "");
    const std::string site = pages.server.url("");
    EXPECT_EQ(tab->captureOrigins()[view][site], (std::set<std::string>{"camera", "microphone"}));

    // Another site's decision leaves the page alone.
    window.preferences->setMediaDecision(MediaDecision::deny, "http://localhost:1", "camera");
    test::spinMainLoop(0.3);
    EXPECT_TRUE(capturing(WEBKIT_MEDIA_CAPTURE_STATE_ACTIVE, WEBKIT_MEDIA_CAPTURE_STATE_ACTIVE));
    window.preferences->setMediaDecision(MediaDecision::deny, site, "camera");
    EXPECT_TRUE(test::runMainLoopUntil(
        [&] { return capturing(WEBKIT_MEDIA_CAPTURE_STATE_NONE, WEBKIT_MEDIA_CAPTURE_STATE_ACTIVE); }, kWait));
    test::spinMainLoop(0.3);
    EXPECT_EQ(webkit_web_view_get_microphone_capture_state(view), WEBKIT_MEDIA_CAPTURE_STATE_ACTIVE);
    // A reset of every decision stops the rest.
    window.preferences->resetMediaDecisions();
    EXPECT_TRUE(test::runMainLoopUntil(
        [&] { return capturing(WEBKIT_MEDIA_CAPTURE_STATE_NONE, WEBKIT_MEDIA_CAPTURE_STATE_NONE); }, kWait));
}

TEST(BrowserStoreEngineTest, TearDownSavesBeforeItDisposesTheTabs) {
    test::ensureDisplay();
    Pages pages;
    Window window;
    const auto saved = pages.tabs(2);
    window.writeSession(sessionOf(saved));
    auto store = window.open();
    const auto tab = store->tabs.get()[0];
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shows(window, *tab, pages.url(0)); }, kWait));
    tab->navigate(address(pages.url(3)));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return shows(window, *tab, pages.url(3)); }, kWait));
    // The back-forward history lives in the web view only.
    ASSERT_TRUE(tab->savedTab().interactionState);
    auto preview = window.looseTab(*store);
    store->previews.set({preview});
    int pushes = 0;
    store->tabsChanged = [&] { ++pushes; };

    store->tearDown();
    EXPECT_TRUE(preview->isDisposed());
    EXPECT_TRUE(store->previews.get().empty());
    EXPECT_TRUE(store->externalLinks().isCancelled());
    EXPECT_FALSE(window.preferences->contentRuleObservers().contains(store->contentRuleObserverID()));
    ASSERT_EQ(store->tabs.get().size(), 2u) << "the tabs stay in the list";
    for (const auto& closed : store->tabs.get()) EXPECT_TRUE(closed->isDisposed());
    EXPECT_FALSE(tab->webView());
    EXPECT_EQ(pushes, 0) << "saving at once does not tell sync";

    const auto written = window.repository().load();
    ASSERT_TRUE(written);
    ASSERT_EQ(written->tabs.size(), 2u);
    EXPECT_EQ(written->tabs[0].url, pages.url(3));
    EXPECT_TRUE(written->tabs[0].interactionState) << "saved while the web view still lived";
}

}  // namespace
