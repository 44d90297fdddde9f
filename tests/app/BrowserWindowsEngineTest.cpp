// The window registry in this process, with real windows and web views:
// the window limit, the unreadable window list's notice, private windows,
// Escape, putting idle tabs to sleep on the manual clock, and the work
// across windows (moving tabs, the palette's tabs, sync).

#include "app/BrowserWindows.hpp"
#include "app/WindowFrames.hpp"
#include "foundation/Preferences.hpp"
#include "model/session/SessionRepository.hpp"
#include "page/sheets/SheetHost.hpp"
#include "services/history/HistoryStore.hpp"
#include "services/sync/KeyValueStore.hpp"
#include "services/sync/SyncRecords.hpp"

#include "model/StoreFixture.hpp"
#include "support/Display.hpp"
#include "support/FixtureServer.hpp"
#include "support/ProcessTree.hpp"
#include "support/TempFolder.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtkmm/entry.h>
#include <gtkmm/init.h>

namespace norvale {
namespace {

using test::runMainLoopUntil;

// Each test gets a fresh fixture, so saved files, the manual clock and the stored frames don't
// carry over from one test to the next. The default WebKit network session does, since it belongs
// to the process.
class BrowserWindowsTest : public ::testing::Test {
protected:
    // The tests run without a Gtk::Application, so gtkmm's type and wrapper tables have to be set
    // up here before the first widget is made. The display comes first because GTK needs one.
    void SetUp() override {
        test::ensureDisplay();
        Gtk::init_gtkmm_internals();
    }

    // Builds a registry over the fixture's own state. The services carry pointers to the clock and
    // the frames and a lambda that holds this fixture, so a registry must not be used after the
    // test ends. Calling it again in the same test gives a new registry over the same home folder,
    // which then meets whatever files are there.
    std::shared_ptr<BrowserWindows> makeRegistry() {
        BrowserWindows::Services services;
        services.primaryRepository = SessionRepository(home.stateFile("session-v1.json"));
        // WebKit owns the default session and returns it without a reference, so the holder has to
        // take one of its own.
        services.websiteDataStore = GObjectHolder<WebKitNetworkSession>::retain(webkit_network_session_get_default());
        services.preferences = std::make_shared<Preferences>(std::nullopt, clock);
        services.scheduler = &clock;
        // Read at each call, but no test changes the member: advancing the manual clock makes
        // timers due and leaves this date where it was. Tests that need an old tab therefore set
        // its lastActivated back from this date.
        services.clock = [this] { return now; };
        services.favicons = &storetest::noIcons();
        services.frames = &frames;
        return BrowserWindows::create(std::move(services));
    }
    std::string indexPath() const { return home.stateFile("windows-v1.json"); }

    // Declared first, so it is destroyed last and the folder outlives the other members.
    test::TempStateHome home;
    ManualScheduler clock;
    Date now = Date::now();
    WindowFrames frames{std::nullopt};
};

TEST_F(BrowserWindowsTest, TheWindowLimitCountsPrivateWindowsAndTellsTheActiveWindow) {
    auto windows = makeRegistry();
    windows->restoreWindows();
    // Starts at 1 because restoring without a saved list has already opened the main window. Odd
    // passes open private windows and even ones ordinary windows. With a limit of 64, i runs from
    // 1 to 63: 32 private and 31 ordinary windows, plus the main one.
    for (std::size_t i = 1; i < BrowserWindows::maximumWindows; ++i)
        ASSERT_TRUE(windows->newWindow(std::nullopt, i % 2 ? WindowPrivacy::privateWindow : WindowPrivacy::ordinary));
    // Both kinds are tried at the full count, since a limit that counted only ordinary windows
    // would still have room here.
    EXPECT_FALSE(windows->newWindow(std::nullopt, WindowPrivacy::privateWindow));
    EXPECT_FALSE(windows->newWindow(std::nullopt, WindowPrivacy::ordinary));
    EXPECT_EQ(windows->entries().size(), BrowserWindows::maximumWindows);
    const auto active = windows->activeController();
    EXPECT_EQ(active->store()->notice.get(), "At most 64 windows can be open.");

    // Private windows share a frame name, each has a data store of its own,
    // and the window list never names one.
    const auto& a = windows->entries()[1];
    // Entries keep the order of opening, so indexes 1 and 3 come from the odd passes of the loop
    // and are private, while index 2 is ordinary.
    const auto& b = windows->entries()[3];
    ASSERT_TRUE(a.isPrivate() && b.isPrivate());
    EXPECT_EQ(a.controller->frameName(), "Norvale.PrivateWindow");
    // Two private windows must not share a session with each other, nor with the ordinary windows,
    // or a login in one would show up in another.
    EXPECT_NE(a.controller->store()->websiteDataStore(), b.controller->store()->websiteDataStore());
    EXPECT_NE(a.controller->store()->websiteDataStore(), windows->websiteDataStore());
    EXPECT_EQ(windows->entries()[0].controller->frameName(), "Norvale.MainWindow");
    // An ordinary window beyond the main one has its ID in its frame name, so each has a frame of
    // its own, unlike the private windows with their common name.
    EXPECT_EQ(windows->entries()[2].controller->frameName(), "Norvale.Window." + windows->entries()[2].id.text());
    const auto index = BrowserWindows::Index::fromJSON(json::parse(test::readFile(indexPath())));
    // Half of the windows are ordinary: of 64, the main window and the 31 from even passes make 32
    // listed IDs.
    EXPECT_EQ(index.windowIDs.size(), BrowserWindows::maximumWindows / 2);
}

TEST_F(BrowserWindowsTest, AnUnreadableListWarnsOnTheMainWindowAndIsNeverWrittenInThisRun) {
    // The loop includes the limit itself, so it writes one ID too many: 65 for a limit of 64. The
    // list is well formed apart from its length.
    const std::string tooMany = [] {
        BrowserWindows::Index index;
        for (std::size_t i = 0; i <= BrowserWindows::maximumWindows; ++i) index.windowIDs.push_back(Uuid::random());
        return json::encode(index.toJSON());
    }();
    // Three ways to be unreadable: JSON that breaks off, a list over the limit, and a well-formed
    // list with version 2. The last holds a single valid ID, so only the version can be the reason
    // to refuse it.
    for (const std::string& unreadable :
         {std::string("[1,2"), tooMany,
          std::string("{\"version\":2,\"windowIDs\":[\"" + Uuid::random().text() + "\"]}")}) {
        test::writeFile(indexPath(), unreadable);
        // A new registry for each case, because the ban on writing the list lasts as long as the
        // registry that failed to read it.
        auto windows = makeRegistry();
        windows->restoreWindows();
        ASSERT_EQ(windows->entries().size(), 1u);
        EXPECT_EQ(windows->entries()[0].id, BrowserWindows::mainWindowID());
        EXPECT_EQ(windows->activeController()->store()->notice.get(),
                  "The window list could not be read; your saved files are preserved. A first session was opened.");
        // Opening and closing an ordinary window are changes that would normally rewrite the list,
        // and the flush forces out a pending write. The file must still match the bad text byte
        // for byte, so that the user's data is not replaced by the fallback session.
        auto second = windows->newWindow(std::nullopt, WindowPrivacy::ordinary);
        second->close();
        windows->flush();
        EXPECT_EQ(test::readFile(indexPath()), unreadable);
    }
}

TEST_F(BrowserWindowsTest, ClosingWindowsPassesTheActiveWindowOnAndRestoringBringsTheLastBack) {
    auto windows = makeRegistry();
    windows->restoreWindows();
    const auto second = windows->newWindow(std::nullopt, WindowPrivacy::ordinary);
    // Taken while the window is open, since its entry is gone once it closes.
    const Uuid secondID = windows->entries()[1].id;
    const auto hidden = windows->newWindow(std::nullopt, WindowPrivacy::privateWindow);
    hidden->close();
    // A private window that closes must leave no record as the last closed one, or it could be
    // offered for reopening.
    EXPECT_FALSE(windows->lastClosedID());
    second->close();
    EXPECT_EQ(windows->lastClosedID(), secondID);
    EXPECT_EQ(windows->activeID(), BrowserWindows::mainWindowID());
    // With the last window gone there is none to hand activity to, so the active ID becomes empty
    // instead of naming a closed window.
    windows->entries()[0].controller->close();
    EXPECT_TRUE(windows->entries().empty());
    EXPECT_FALSE(windows->activeID());
    // The list names the last closed window, which restoring brings back.
    EXPECT_EQ(BrowserWindows::Index::fromJSON(json::parse(test::readFile(indexPath()))).windowIDs,
              std::vector<Uuid>{BrowserWindows::mainWindowID()});
    // Called a second time on the same registry, now without windows: it has to work from the list
    // just checked as well as at the start.
    windows->restoreWindows();
    ASSERT_EQ(windows->entries().size(), 1u);
    EXPECT_EQ(windows->entries()[0].id, BrowserWindows::mainWindowID());
    // An ID that belongs to no entry is ignored. Were it stored, the active ID would point at a
    // window that cannot be found.
    windows->windowBecameKey(Uuid::random());
    EXPECT_EQ(windows->activeID(), BrowserWindows::mainWindowID());
}

TEST_F(BrowserWindowsTest, EscapeClosesTheMapOrThePanelButNeverTheSidebarOrAComposingField) {
    auto windows = makeRegistry();
    windows->restoreWindows();
    auto controller = windows->activeController();
    auto& store = *controller->store();
    auto& window = controller->window();
    const unsigned escape = GDK_KEY_Escape;

    store.setOverlay(BrowserOverlay::Kind::settings);
    // A true result means that the window used the key; false leaves it for others to handle.
    // Escape with Shift or Control is not the plain key and must leave the panel open.
    EXPECT_FALSE(window.handleKeyPress(escape, 9, GDK_SHIFT_MASK));
    EXPECT_FALSE(window.handleKeyPress(escape, 9, GDK_CONTROL_MASK));
    EXPECT_EQ(store.overlay(), std::optional<BrowserOverlay>(BrowserOverlay::Kind::settings));
    {
        // The sheet counts as attached for as long as this value lives. During that time Escape is
        // left to the sheet; when the block ends the same key press closes the panel.
        const auto attached = sheetHostFor(GTK_WINDOW(window.gobj()))->attachSheet();
        EXPECT_FALSE(window.handleKeyPress(escape, 9, 0));
    }
    EXPECT_TRUE(window.handleKeyPress(escape, 9, 0));
    // Only rules out the settings panel. The store may show no overlay or a different one after
    // closing it.
    EXPECT_FALSE(store.overlay() && store.overlay()->kind == BrowserOverlay::Kind::settings);

    // The sidebar is an overlay too, but Escape neither closes it nor counts as used, so the page
    // can still receive the key.
    store.setOverlay(BrowserOverlay::Kind::sidebar);
    EXPECT_FALSE(window.handleKeyPress(escape, 9, 0));
    EXPECT_EQ(store.overlay(), std::optional<BrowserOverlay>(BrowserOverlay::Kind::sidebar));

    store.setTabMapVisible(true);
    EXPECT_TRUE(window.handleKeyPress(escape, 9, 0));
    EXPECT_FALSE(store.tabMapVisible());

    // A text field whose input method is composing keeps its Escape.
    store.setOverlay(BrowserOverlay::Kind::history);
    // The window has to be shown before a widget inside it can take the focus.
    window.set_visible(true);
    auto* entry = Gtk::make_managed<Gtk::Entry>();
    auto* page = window.get_child();
    window.unset_child();
    // A bare entry replaces the browser content, so the focus is sure to land in a text field.
    window.set_child(*entry);
    entry->grab_focus();
    // The focus goes to the text widget inside the entry, not to the entry itself. That inner
    // widget is the one that emits preedit-changed, which is why the signal below is sent to
    // get_focus().
    ASSERT_TRUE(runMainLoopUntil([&] { return window.get_focus() != nullptr; }));
    // Emitted by hand in place of a real input method. While the preedit text is there, Escape
    // belongs to the input method, which uses it to cancel the composition; the second emission
    // ends the composition and the next Escape closes the panel.
    g_signal_emit_by_name(window.get_focus()->gobj(), "preedit-changed", "ş");
    EXPECT_TRUE(window.isComposing());
    EXPECT_FALSE(window.handleKeyPress(escape, 9, 0));
    EXPECT_EQ(store.overlay(), std::optional<BrowserOverlay>(BrowserOverlay::Kind::history));
    g_signal_emit_by_name(window.get_focus()->gobj(), "preedit-changed", "");
    EXPECT_TRUE(window.handleKeyPress(escape, 9, 0));
    (void)page;
}

TEST_F(BrowserWindowsTest, APrivateWindowLeavesNoTraceOfItsPages) {
    test::FixtureServer server;
    // The page asks for a cookie and a cache entry that each last an hour, so a store shared with
    // the ordinary windows would have something to keep.
    server.route("/secret", [](const test::FixtureServer::Request&) {
        test::FixtureServer::Response response;
        response.body = "<title>Secret</title><p>secret";
        response.headers["Set-Cookie"] = "private=1; Max-Age=3600";
        response.headers["Cache-Control"] = "max-age=3600";
        return response;
    });
    auto windows = makeRegistry();
    windows->restoreWindows();
    const auto address = storetest::address(server.url("/secret"));
    auto controller = windows->newWindow(address, WindowPrivacy::privateWindow);
    ASSERT_TRUE(controller);
    const Uuid privateID = windows->entries().back().id;
    auto tab = controller->store()->selectedTab();
    ASSERT_TRUE(tab);
    // The load needs the GTK main loop, while the registry's own delayed work waits on the manual
    // clock, so each poll also runs what is due there. Title and loading state change separately,
    // hence both are checked.
    ASSERT_TRUE(runMainLoopUntil([&] {
        clock.runDue();
        return tab->title.get() == "Secret" && !tab->isLoading.get();
    }));
    // Lets delayed work fall due and then flushes, so the files are read after the writes that
    // could have named the window.
    clock.advance(5);
    windows->flush();
    // Read while the private window is still open. The file is read again after closing, as either
    // moment could write the ID.
    const std::string listText = test::readFile(indexPath());
    controller->close();
    windows->flush();

    EXPECT_EQ(listText.find(privateID.text()), std::string::npos);
    EXPECT_EQ(test::readFile(indexPath()).find(privateID.text()), std::string::npos);
    EXPECT_FALSE(test::fileExists(home.stateFile("session-window-" + privateID.text() + ".json")));
    EXPECT_TRUE(windows->history()->entries().empty());
    // Looks through each file whose name starts with "session", since the page could also leak
    // into the ordinary window's session. rfind with position 0 is a prefix test.
    for (const auto& name : test::listFolder(home.stateFolder())) {
        if (name.rfind("session", 0) == 0) {
            EXPECT_EQ(test::readFile(home.stateFile(name)).find("/secret"), std::string::npos) << name;
        }
    }

    // Nothing of the page in the default data store: no cookie, no cache.
    WebKitNetworkSession* shared = windows->websiteDataStore();
    // Empty until the callback has run, which keeps "no answer yet" apart from a count of zero.
    std::optional<int> cookies;
    // WebKit takes a plain C callback, so the lambda captures nothing and the unary plus turns it
    // into a function pointer. The count travels back through the data argument.
    webkit_cookie_manager_get_all_cookies(
        webkit_network_session_get_cookie_manager(shared), nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            GList* list = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
            *static_cast<std::optional<int>*>(data) = g_list_length(list);
            // The finish call hands over the list and its cookies, so both are released here. The
            // website data list below follows the same rule, with unref for its items.
            g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
        },
        &cookies);
    std::optional<int> records;
    webkit_website_data_manager_fetch(
        webkit_network_session_get_website_data_manager(shared), WEBKIT_WEBSITE_DATA_ALL, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            GList* list =
                webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
            *static_cast<std::optional<int>*>(data) = g_list_length(list);
            g_list_free_full(list, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
        },
        &records);
    // Both answers arrive through the main loop, so it has to run until the two of them are in.
    ASSERT_TRUE(runMainLoopUntil([&] { return cookies && records; }));
    // The default session is shared by the whole process, so a count of zero also relies on no
    // earlier test in the same run having left data in it.
    EXPECT_EQ(*cookies, 0);
    EXPECT_EQ(*records, 0);
}

TEST_F(BrowserWindowsTest, IdleBackgroundTabsSleepAndTheKeptOnesStayAwake) {
    test::FixtureServer server;
    for (const char* page : {"/selected", "/pinned", "/idle", "/recent", "/other"})
        server.serve(page, std::string("<title>") + (page + 1) + "</title>");
    auto windows = makeRegistry();
    windows->restoreWindows();
    auto& store = *windows->activeController()->store();
    for (const char* page : {"/selected", "/pinned", "/idle", "/recent"})
        ASSERT_TRUE(store.openTab(storetest::address(server.url(page)), TabPlacement::background));
    // Finds a tab by the path of its address, or gives null if none matches. This also works for a
    // sleeping tab, which keeps its address without a web view.
    auto tabAt = [&](const char* page) {
        for (const auto& tab : store.tabs.get())
            if (tab->url.get() && tab->url.get()->path() == page) return tab;
        return std::shared_ptr<BrowserTab>();
    };
    store.selectTab(tabAt("/selected")->id());
    store.togglePinned(tabAt("/pinned")->id());
    const auto tabs = store.tabs.get();
    // Background tabs may not have a web view yet. Each one needs a view first, or a tab that
    // never woke would pass for one put to sleep.
    for (const auto& tab : tabs) tab->ensureWebView();
    ASSERT_TRUE(runMainLoopUntil([&] {
        clock.runDue();
        for (const auto& tab : tabs)
            if (tab->isLoading.get() || tab->title.get().empty()) return false;
        return true;
    }));
    // Counted after the pages have loaded, so that the later drop can only be measured against
    // running processes.
    const int processesBefore = test::webContentProcessCount();
    auto awake = [&](const char* page) { return tabAt(page)->webView() != nullptr; };
    // Waits for "/idle" to fall asleep but ignores a timeout; the expectations after each call
    // decide whether it did.
    auto settle = [&] {
        runMainLoopUntil(
            [&] {
                clock.runDue();
                return !awake("/idle");
            });
    };

    // 899 seconds is not yet idle.
    for (const auto& tab : tabs) tab->lastActivated.set(now.adding(-899));
    // Makes the inactivity pass due. The date used for tab ages stands still, so the tabs stay at
    // 899 seconds however far this moves.
    clock.advance(BrowserWindows::inactivityPeriod);
    // Nothing is expected to happen, so there is no condition to wait for. The loop gets a fixed
    // time instead, and the clock runs once more for work queued meanwhile.
    test::spinMainLoop(1);
    clock.runDue();
    EXPECT_TRUE(awake("/idle"));

    // An age exactly equal to the threshold already counts as idle. The selected and pinned tabs
    // get this age too, so it is their state that keeps them awake, while "/recent" is spared for
    // its 10 seconds.
    for (const auto& tab : tabs) tab->lastActivated.set(now.adding(-BrowserWindows::idleThreshold));
    tabAt("/recent")->lastActivated.set(now.adding(-10));
    clock.advance(BrowserWindows::inactivityPeriod);
    settle();
    EXPECT_FALSE(awake("/idle"));
    EXPECT_TRUE(awake("/selected"));
    EXPECT_TRUE(awake("/pinned"));
    EXPECT_TRUE(awake("/recent"));
    // A missing web view shows only that the tab dropped it. The saving comes from the process
    // ending, which happens a little later and so has to be polled.
    EXPECT_TRUE(runMainLoopUntil([&] { return test::webContentProcessCount() < processesBefore; }))
        << "web content processes before: " << processesBefore;

    // A low-memory warning sleeps every candidate at once, however recent.
    GObjectHolder<GMemoryMonitor> monitor = GObjectHolder<GMemoryMonitor>::adopt(g_memory_monitor_dup_default());
    // The default monitor is one object for the process, so a signal emitted on it here reaches
    // the handler that the registry connected.
    g_signal_emit_by_name(monitor.get(), "low-memory-warning", G_MEMORY_MONITOR_WARNING_LEVEL_LOW);
    EXPECT_TRUE(runMainLoopUntil(
        [&] {
            clock.runDue();
            return !awake("/recent");
        }));
    EXPECT_TRUE(awake("/selected"));
    EXPECT_TRUE(awake("/pinned"));

    // Switched off, neither the inactivity pass nor a low-memory warning
    // sleeps a tab.
    windows->preferences()->setFlag(&StoredPreferences::automaticallySleepsTabs, false);
    // Wakes the tabs again and makes them twice as old as the threshold, so that the preference is
    // the only thing left to keep "/idle" and "/recent" awake.
    for (const auto& tab : tabs) {
        tab->ensureWebView();
        tab->lastActivated.set(now.adding(-2 * BrowserWindows::idleThreshold));
    }
    ASSERT_TRUE(runMainLoopUntil([&] {
        clock.runDue();
        for (const auto& tab : tabs)
            if (tab->isLoading.get()) return false;
        return true;
    }));
    // Both triggers fire before the check, this time with a critical warning, so neither may get
    // past the preference.
    clock.advance(BrowserWindows::inactivityPeriod);
    g_signal_emit_by_name(monitor.get(), "low-memory-warning", G_MEMORY_MONITOR_WARNING_LEVEL_CRITICAL);
    test::spinMainLoop(1);
    clock.runDue();
    for (const char* page : {"/idle", "/recent"}) EXPECT_TRUE(awake(page)) << page;
    // Back on, the same pass sleeps them.
    windows->preferences()->setFlag(&StoredPreferences::automaticallySleepsTabs, true);
    // The ages set above still hold, so turning the preference back on is enough for the next pass
    // to find "/idle".
    clock.advance(BrowserWindows::inactivityPeriod);
    settle();
    EXPECT_FALSE(awake("/idle"));

    // After shutdown no pass runs.
    windows->shutdown();
    EXPECT_FALSE(windows->sleepTriggersRunning());
}

TEST_F(BrowserWindowsTest, WindowCommandsRunTheirModelOperations) {
    auto windows = makeRegistry();
    windows->restoreWindows();
    auto controller = windows->activeController();
    auto& store = *controller->store();
    ASSERT_TRUE(store.openTab(storetest::address("https://a.example/")));
    ASSERT_TRUE(store.openTab(storetest::address("https://b.example/")));
    // The tab order as it stands now; ids[0] is selected next, which leaves a tab after it for the
    // nextTab command.
    const auto ids = storetest::idsOf(store.tabs.get());
    store.selectTab(ids[0]);

    controller->perform(BrowserCommand::Kind::newTab);
    ASSERT_TRUE(store.overlay());
    // The new tab command adds no tab yet. It opens the address field with an intent that says
    // where the address will go, and the address command differs only in that intent.
    EXPECT_EQ(*store.overlay(), BrowserOverlay::address(AddressIntent::newTab));
    controller->perform(BrowserCommand::Kind::address);
    EXPECT_EQ(*store.overlay(), BrowserOverlay::address(AddressIntent::currentTab));
    controller->perform(BrowserCommand::Kind::nextTab);
    EXPECT_EQ(store.selectedID.get(), ids[1]);
    // The index counts from zero, so this goes back to ids[0].
    controller->perform(BrowserCommand::selectTab(0));
    EXPECT_EQ(store.selectedID.get(), ids[0]);
    controller->perform(BrowserCommand::Kind::zoomIn);
    EXPECT_GT(store.selectedTab()->zoom.get(), 1);
    controller->perform(BrowserCommand::Kind::zoomReset);
    EXPECT_EQ(store.selectedTab()->zoom.get(), 1);
    controller->perform(BrowserCommand::Kind::find);
    EXPECT_EQ(*store.overlay(), BrowserOverlay(BrowserOverlay::Kind::find));

    // Closes the selected tab, ids[0]. One of two tabs remains, which also shows that the newTab
    // command above added none.
    controller->perform(BrowserCommand::Kind::closeTab);
    EXPECT_EQ(store.tabs.get().size(), 1u);
    controller->perform(BrowserCommand::Kind::reopenClosedTab);
    EXPECT_EQ(storetest::idsOf(store.tabs.get()).size(), 2u);
    // The reopened tab has its old ID, not just the same address.
    EXPECT_TRUE(store.tabWithID(ids[0])) << "the closed tab comes back";
}

TEST_F(BrowserWindowsTest, AMovedTabKeepsItsIdentityAndHistoryAndLeavesNoClosedTabBehind) {
    test::FixtureServer server;
    server.serve("/first", "<title>First</title>");
    server.serve("/second", "<title>Second</title>");
    auto windows = makeRegistry();
    windows->restoreWindows();
    auto& source = *windows->activeController()->store();
    // A second tab, so that the source window isn't left empty by the move.
    ASSERT_TRUE(source.openTab(storetest::address("https://other.example/"), TabPlacement::background));
    ASSERT_TRUE(source.openTab(storetest::address(server.url("/first"))));
    const auto moving = source.selectedTab();
    // True once the tab has a web view that has finished loading exactly this address. The address
    // alone isn't enough, as it can change before the load ends. It also runs the manual clock, so
    // it is meant for use inside a wait.
    auto shows = [&](const BrowserTab& tab, const std::string& address) {
        clock.runDue();
        WebKitWebView* view = tab.webView();
        const char* shown = view ? webkit_web_view_get_uri(view) : nullptr;
        return shown && !webkit_web_view_is_loading(view) && address == shown;
    };
    // The first page must finish before the next navigation, so that it gets an entry of its own
    // in the back list.
    ASSERT_TRUE(runMainLoopUntil([&] { return shows(*moving, server.url("/first")); }));
    moving->navigate(storetest::address(server.url("/second")));
    ASSERT_TRUE(runMainLoopUntil([&] { return shows(*moving, server.url("/second")); }));
    const Uuid id = moving->id();
    const std::string movedAddress = server.url("/second");
    // Without a target window the tab goes to a new one, which becomes entry 1.
    source.moveTabToWindow(id);
    ASSERT_EQ(windows->entries().size(), 2u);
    const auto& target = *windows->entries()[1].controller->store();
    ASSERT_EQ(target.tabs.get().size(), 1u);
    EXPECT_EQ(target.tabs.get()[0]->id(), id);
    EXPECT_EQ(target.tabs.get()[0]->url.get()->text(), movedAddress);
    EXPECT_EQ(target.selectedID.get(), id);
    // A move takes the tab out of the source without treating it as closed. If it were listed
    // there, reopening it would give two tabs with the same ID.
    EXPECT_FALSE(source.tabWithID(id));
    EXPECT_TRUE(source.closedTabs().empty());
    EXPECT_TRUE(windows->entries()[1].controller->window().get_visible());
    // The page comes back in the new window with its way back.
    const auto& moved = *target.tabs.get()[0];
    ASSERT_TRUE(runMainLoopUntil([&] { return shows(moved, movedAddress); }));
    // The new window has a different web view, so this entry can only be there if the session
    // history was carried over with the tab.
    WebKitBackForwardListItem* back =
        webkit_back_forward_list_get_back_item(webkit_web_view_get_back_forward_list(moved.webView()));
    ASSERT_TRUE(back);
    EXPECT_EQ(webkit_back_forward_list_item_get_uri(back), server.url("/first"));
}

TEST_F(BrowserWindowsTest, SyncedRecordsReachTheWindowHoldingThePageElseOneWithRoomElseANewBackgroundWindow) {
    auto windows = makeRegistry();
    windows->restoreWindows();
    auto first = windows->activeController();
    auto second = windows->newWindow(std::nullopt, WindowPrivacy::ordinary);
    ASSERT_TRUE(second->store()->openTab(storetest::address("https://held.example/")));
    const Uuid held = second->store()->tabs.get()[0]->id();
    // The registry is told directly that the first window has the focus, so the test doesn't
    // depend on a window manager. The held page is then in a window that isn't active.
    first->bringForward();
    windows->windowBecameKey(windows->entries()[0].id);

    // Makes a record as another device would send it: a writer other than this one and a first
    // revision.
    auto record = [](Uuid id, const std::string& address, bool deleted = false) {
        SyncedTabRecord r;
        r.page = SyncedPage{id, "Remote", address};
        r.revision = 1;
        r.writer = "other";
        r.deleted = deleted;
        return r;
    };
    const Uuid fresh = Uuid::random();
    // One record for each case: the held page is updated in the second window though the first is
    // active, the fresh one goes to the active window, which has room, and the deleted one,
    // unknown here, must not open a tab.
    windows->applySyncedTabs({record(held, "https://held.example/moved"), record(fresh, "https://new.example/"),
                              record(Uuid::random(), "https://gone.example/", true)});
    EXPECT_EQ(second->store()->tabWithID(held)->url.get()->text(), "https://held.example/moved");
    EXPECT_TRUE(first->store()->tabWithID(fresh));
    // Exactly one tab: the fresh page, with neither a copy of the held one nor a tab for the
    // deleted record.
    EXPECT_EQ(first->store()->tabs.get().size(), 1u);

    // Every window full: a new window takes the record, shown without
    // becoming the active window.
    for (const auto& e : windows->entries()) {
        // Fills the window to its page limit. Each filler has a random address, so no two are the
        // same page.
        auto& store = *e.controller->store();
        while (store.tabs.get().size() < BrowserStore::maximumPages)
            store.adoptTab(storetest::savedTab("https://filler.example/" + Uuid::random().text()));
    }
    const auto activeBefore = windows->activeID();
    const Uuid overflow = Uuid::random();
    windows->applySyncedTabs({record(overflow, "https://overflow.example/")});
    ASSERT_EQ(windows->entries().size(), 3u);
    const auto& made = windows->entries()[2];
    EXPECT_TRUE(made.controller->store()->tabWithID(overflow));
    EXPECT_TRUE(made.controller->window().get_visible());
    // The new window is on screen, yet a sync in the background must not take over the window the
    // user is working in.
    EXPECT_EQ(windows->activeID(), activeBefore);
    EXPECT_NE(windows->activeController(), made.controller);
    EXPECT_EQ(BrowserWindows::Index::fromJSON(json::parse(test::readFile(indexPath()))).activeID, activeBefore)
        << "the next start brings back the window that was in use";
}

TEST_F(BrowserWindowsTest, ThePaletteAndSyncSeeEveryWindowButAnotherPrivateOne) {
    auto windows = makeRegistry();
    windows->restoreWindows();
    auto first = windows->activeController();
    auto second = windows->newWindow(std::nullopt, WindowPrivacy::ordinary);
    auto secret = windows->newWindow(std::nullopt, WindowPrivacy::privateWindow);
    // The addresses in the order the palette should list them, for two ordinary windows and a
    // private one.
    const std::vector<std::pair<std::shared_ptr<BrowserWindowController>, std::vector<const char*>>> pages{
        {first, {"https://a.example/", "https://b.example/"}},
        {second, {"https://c.example/", "https://d.example/"}},
        {secret, {"https://secret.example/"}}};
    // A new tab goes first: opened last to first, each window lists them in
    // the order above.
    for (const auto& [controller, addresses] : pages)
        for (auto address = addresses.rbegin(); address != addresses.rend(); ++address)
            ASSERT_TRUE(controller->store()->openTab(storetest::address(*address), TabPlacement::background));
    const Uuid firstID = windows->entries()[0].id;
    const Uuid secondID = windows->entries()[1].id;
    const Uuid secretID = windows->entries()[2].id;

    // Each row as its address, marked "*" when it is in the asking window.
    auto palette = [&](const Uuid& asking) {
        std::vector<std::string> rows;
        for (const auto& row : windows->paletteTabs(asking))
            rows.push_back(row.url.value_or("") + (row.isCurrentWindow ? "*" : ""));
        return rows;
    };
    using Rows = std::vector<std::string>;
    // The asking window's tabs come first, then the other windows in their order of opening. The
    // private window's page is missing from the lists of both ordinary windows.
    EXPECT_EQ(palette(secondID),
              (Rows{"https://c.example/*", "https://d.example/*", "https://a.example/", "https://b.example/"}));
    EXPECT_EQ(palette(firstID),
              (Rows{"https://a.example/*", "https://b.example/*", "https://c.example/", "https://d.example/"}));
    // A private window sees its own tabs and those of the ordinary windows; the hiding works in
    // one direction only.
    EXPECT_EQ(palette(secretID), (Rows{"https://secret.example/*", "https://a.example/", "https://b.example/",
                                       "https://c.example/", "https://d.example/"}));
    Rows synced;
    // The pages handed to sync come in window order with nothing from the private window, whose
    // addresses must not leave this device.
    for (const auto& page : windows->openPages()) synced.push_back(page.address);
    EXPECT_EQ(synced, (Rows{"https://a.example/", "https://b.example/", "https://c.example/", "https://d.example/"}));

    // Choosing a row of another window selects its tab there and makes that
    // window the active one.
    const auto rows = windows->paletteTabs(secondID);
    // The second window's list is c, d, a, b, so index 3 is b.example in the first window.
    const WindowTab& b = rows[3];
    // Kept to compare with later: a changed value means that the page was asked to take the
    // keyboard focus.
    const auto focusBefore = first->store()->webFocusRequest.get();
    windows->focusPaletteTab(b);
    EXPECT_EQ(first->store()->selectedID.get(), b.tabID);
    EXPECT_NE(first->store()->webFocusRequest.get(), focusBefore);
    EXPECT_EQ(windows->activeID(), firstID);
    // A download notice goes to the active window, now the first one, and not to the others.
    windows->postDownloadNotice("Downloaded");
    EXPECT_EQ(first->store()->notice.get(), "Downloaded");
    EXPECT_NE(second->store()->notice.get(), "Downloaded");
}

}  // namespace
}  // namespace norvale
