// Tabs entering and leaving the window model from outside: the pages given
// to sync, records of other computers applied to live, parked and unknown
// tabs, adopted and duplicated tabs, and tabs removed without being closed.

#include "PagedWindow.hpp"

#include "foundation/Language.hpp"

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::storetest;

namespace {

// One event of a view, with the address it showed then.
void noteEvent(WebKitWebView* view, std::string& course, const std::string& what) {
    // A view that has not loaded anything has no address and returns null, which must not be
    // appended to a string.
    const char* uri = webkit_web_view_get_uri(view);
    course += what + " (" + (uri ? uri : "no address") + "); ";
}

const double kWait = 60;  // an upper bound only

// A record as another computer would write it. A deletion still carries a page, because the page's
// id says which tab is meant.
SyncedTabRecord recordOf(const Uuid& id, const std::string& address, const std::string& title = "Remote",
                         bool deleted = false) {
    SyncedTabRecord record;
    record.page = SyncedPage{id, title, address};
    record.revision = 1;
    record.writer = "other";
    record.deleted = deleted;
    return record;
}

// The parked workspace is added at the end of the list, so it is the last one. The tests ask again
// after each record and hold no reference across a change of the list.
const BrowserWorkspace& lastWorkspace(const BrowserStore& store) { return store.workspaces.get().back(); }

TEST(BrowserStoreSyncEngineTest, OnlyWebPagesAreGivenToSyncLiveTabsFirst) {
    // Opened without tabs for its server and its window fixture. The store is replaced below, once
    // a session with the wanted tabs has been written.
    PagedWindow paged(0);
    const SavedTab web = savedTab(paged.url(1), "Web");
    SavedTab custom = savedTab(paged.url(2), "Page title");
    custom.customTitle = "Mine";
    // A tab with an id and nothing else, so it has no address to give.
    SavedTab bare;
    bare.id = Uuid::random();
    // Only the selected first tab wakes.
    paged.window.writeSession(sessionOf({web, savedTab("file:///tmp/page.html"), bare, custom}, web.id));
    // Opening restores the session, so the session has to be written first.
    paged.store = paged.window.open();
    auto& store = *paged.store;
    // Addresses no session file holds, as a page may have navigated to them.
    auto live = store.tabs.get();
    // Both loose tabs are inserted at index 1, so the ftp one ends up ahead of the one with a user
    // name. They stand between two tabs that are given to sync, which shows that they are left out
    // without disturbing the order.
    live.insert(live.begin() + 1, paged.window.looseTab(store, "https://user@127.0.0.1/"));
    live.insert(live.begin() + 1, paged.window.looseTab(store, "ftp://127.0.0.1/file"));
    store.tabs.set(live);
    const SavedTab parked = savedTab(paged.url(3), "Parked");
    // The parked workspace holds one web page and one blank page, and again only the web page may
    // come through.
    addParkedWorkspace(store, {parked, savedTab("about:blank")}, std::nullopt);

    const auto pages = store.syncPages();
    std::vector<Uuid> ids;
    for (const auto& page : pages) ids.push_back(page.id);
    // The live tabs come in their order on the strip, then the parked one. The custom tab is
    // asleep, so a page need not be loaded to be given.
    EXPECT_EQ(ids, (std::vector<Uuid>{web.id, custom.id, parked.id}));
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[1], (SyncedPage{custom.id, "Page title", paged.url(2)})) << "the page's title, not the custom one";
    EXPECT_EQ(pages[2], (SyncedPage{parked.id, "Parked", paged.url(3)}));

    auto privateWindow = paged.window.open(WindowPrivacy::privateWindow);
    // The private window holds an ordinary web page, so an empty list below comes from its privacy
    // and not from a lack of pages.
    ASSERT_TRUE(privateWindow->adoptTab(savedTab(paged.url(4))));
    EXPECT_TRUE(privateWindow->syncPages().empty());
    // In a normal window this record would open a second tab. Here the count stays at 1, so a
    // private window neither gives nor takes.
    privateWindow->applySyncedTabs(recordOf(Uuid::random(), paged.url(5)));
    EXPECT_EQ(privateWindow->tabs.get().size(), 1u);
}

TEST(BrowserStoreSyncEngineTest, ARecordForALiveTabLoadsANewAddressOrRemovesTheTab) {
    PagedWindow paged(3, 0, 0);
    auto& store = *paged.store;
    const auto background = store.tabs.get()[2];
    // Saving now clears any pending save, so one seen later was caused by a record.
    store.saveNow();

    // The tab is asleep, and loading anything would wake it. A missing web view therefore proves
    // that nothing was loaded.
    store.applySyncedTabs(recordOf(paged.id(2), paged.url(2)));
    EXPECT_FALSE(background->webView()) << "the same address changes nothing";
    EXPECT_FALSE(store.savePending());
    // An ftp address, one with a user name and password, and text that is no address. Each is
    // dropped whole: the tab stays asleep and no save is due.
    for (const char* text : {"ftp://example.com/", "https://user:pw@example.com/", "not an address"})
        store.applySyncedTabs(recordOf(paged.id(2), text));
    EXPECT_FALSE(background->webView());
    EXPECT_FALSE(store.savePending());

    store.applySyncedTabs(recordOf(paged.id(2), paged.url(7)));
    ASSERT_TRUE(background->webView()) << "woken";
    // What the view went through, for the message if the page does not come.
    std::string course;
    // Disconnects the handlers on every way out, a failed assertion included. The handlers write
    // into the string declared above, and as this object is declared after it, it is destroyed
    // first, so no signal reaches a string that is gone.
    struct Watch {
        WebKitWebView* view;
        std::vector<gulong> handlers;
        ~Watch() {
            for (gulong h : handlers) g_signal_handler_disconnect(view, h);
        }
    } watch{background->webView(), {}};
    // GLib takes plain C function pointers, so the lambda captures nothing, the plus sign converts
    // it, and the string comes in as the user data.
    watch.handlers.push_back(g_signal_connect(watch.view, "load-changed",
                                              G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent e, std::string* c) {
                                                  // The events are numbered in order: 0 started, 1
                                                  // redirected, 2 committed, 3 finished. A plain load
                                                  // reads 0, 2, 3, and a course that stops at 0 never
                                                  // got an answer.
                                                  noteEvent(v, *c, "load event " + std::to_string(e));
                                              }),
                                              &course));
    watch.handlers.push_back(g_signal_connect(watch.view, "web-process-terminated",
                                              G_CALLBACK(+[](WebKitWebView* v, WebKitWebProcessTerminationReason r,
                                                             std::string* c) {
                                                  // Without its web process the view cannot finish the
                                                  // load, so the reason is noted among the load
                                                  // events, in the order they came.
                                                  noteEvent(v, *c, "process ended " + std::to_string(r));
                                              }),
                                              &course));
    // The text after the check is put together only if the wait fails. It tells a page still
    // loading from one that failed and from one that ended up at another address.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return paged.shows(*background, paged.url(7)); }, kWait))
        << "the view shows " << (webkit_web_view_get_uri(background->webView()) ?: "nothing")
        << (webkit_web_view_is_loading(background->webView()) ? ", loading" : "")
        << (background->failure.get() ? ", failed: " + *background->failure.get() : std::string())
        << "; its course: " << course;
    EXPECT_TRUE(store.savePending());
    // Loading a new address wakes the tab but does not bring it to the front.
    EXPECT_EQ(store.selectedID.get(), paged.id(0));

    // The tab is selected first, so that the deletion also has to find a new selection.
    store.selectTab(paged.id(1));
    store.applySyncedTabs(recordOf(paged.id(1), paged.url(1), "Remote", true));
    EXPECT_EQ(paged.tabIDs(), paged.ids({0, 2}));
    EXPECT_EQ(store.selectedID.get(), paged.id(0)) << "the first tab";
    // A tab deleted elsewhere was not closed by the person here, so there is nothing to offer for
    // reopening.
    EXPECT_TRUE(store.closedTabs().empty());
    EXPECT_FALSE(store.recentlyClosedID.get());
}

TEST(BrowserStoreSyncEngineTest, ARecordForAParkedTabRewritesItAndADeletionMovesTheRememberedSelection) {
    PagedWindow paged(1);
    auto& store = *paged.store;
    SavedTab first = savedTab(paged.url(1), "First");
    // Saved history, a pin and a custom title are all set, so the comparison below shows which of
    // them a record leaves alone.
    first.interactionState = Bytes{1, 2, 3};
    first.pinned = true;
    first.customTitle = "Mine";
    const SavedTab second = savedTab(paged.url(2), "Second");
    // The second tab is the remembered selection, so its deletion below has to move it.
    addParkedWorkspace(store, {first, second}, second.id);
    store.saveNow();

    // The same address still drops the saved history.
    store.applySyncedTabs(recordOf(first.id, paged.url(1), "Renamed"));
    // Only the title and the saved history differ. The whole tab is compared, so a lost pin or
    // custom title would show as well.
    SavedTab expected = first;
    expected.title = "Renamed";
    expected.interactionState = std::nullopt;
    EXPECT_EQ(lastWorkspace(store).tabs[0], expected);
    EXPECT_TRUE(store.savePending());
    store.applySyncedTabs(recordOf(first.id, paged.url(9), "Moved on"));
    EXPECT_EQ(lastWorkspace(store).tabs[0].url, paged.url(9));
    EXPECT_EQ(lastWorkspace(store).tabs[0].title, "Moved on");

    store.applySyncedTabs(recordOf(second.id, paged.url(2), "Second", true));
    EXPECT_EQ(idsOf(lastWorkspace(store).tabs), std::vector<Uuid>{first.id});
    EXPECT_EQ(lastWorkspace(store).selectedID, first.id);
    // With no tab left the remembered selection is cleared, and does not go on naming a tab that
    // is gone.
    store.applySyncedTabs(recordOf(first.id, paged.url(9), "", true));
    EXPECT_TRUE(lastWorkspace(store).tabs.empty());
    EXPECT_FALSE(lastWorkspace(store).selectedID);
    EXPECT_EQ(paged.tabIDs(), paged.ids({0})) << "live tabs untouched";
}

TEST(BrowserStoreSyncEngineTest, ARecordForNoTabOpensItAsleepAtTheEndUnlessNothingIsSelected) {
    PagedWindow paged(2, 1);
    auto& store = *paged.store;
    const Uuid remote = Uuid::random();
    // An unknown id normally opens a tab, so the deletion mark has to be looked at before that.
    store.applySyncedTabs(recordOf(Uuid::random(), paged.url(5), "Gone", true));
    EXPECT_EQ(store.tabs.get().size(), 2u) << "a deletion of no tab";

    // A title from outside is cut to the limit: of 600 letters the first 512 stay.
    store.applySyncedTabs(recordOf(remote, paged.url(6), std::string(600, 't')));
    ASSERT_EQ(store.tabs.get().size(), 3u);
    const auto added = store.tabs.get().back();
    EXPECT_EQ(added->id(), remote);
    // The first tab is selected, so the new one waits asleep and the selection does not move.
    EXPECT_FALSE(added->webView());
    EXPECT_FALSE(added->pinned.get());
    EXPECT_EQ(added->url.get()->text(), paged.url(6));
    EXPECT_EQ(added->title.get(), std::string(512, 't')) << "within the title limit";
    EXPECT_EQ(store.selectedID.get(), paged.id(0));
    EXPECT_TRUE(added->didChange) << "wired";
    EXPECT_TRUE(store.tabMapNodes().size() == 3u);

    // With nothing selected, it is selected and woken.
    PagedWindow empty(0);
    // The same record as above. Only the missing selection makes the difference between asleep and
    // awake.
    empty.store->applySyncedTabs(recordOf(remote, paged.url(6)));
    ASSERT_EQ(empty.store->tabs.get().size(), 1u);
    EXPECT_EQ(empty.store->selectedID.get(), remote);
    EXPECT_TRUE(empty.store->tabs.get()[0]->webView());

    // A full window drops it.
    PagedWindow full(64);
    full.store->applySyncedTabs(recordOf(Uuid::random(), paged.url(6)));
    EXPECT_EQ(full.store->tabs.get().size(), 64u);
}

// In a window with nothing selected, a tab arriving while a panel is open
// leaves the panel and its focus with the person and is selected once the
// panel closes; under the sidebar it is selected at once.
TEST(BrowserStoreSyncEngineTest, ATabArrivingUnderAnOpenPanelIsSelectedOnceThePanelCloses) {
    // This window only provides the page addresses. Each case below opens its own empty window.
    PagedWindow paged(0);
    const Uuid first = Uuid::random(), second = Uuid::random();
    struct Case {
        const char* name;
        BrowserOverlay panel;
    };
    // Two different panels go through the same steps, as the rule is about panels in general.
    for (const Case& c :
         {Case{"settings", BrowserOverlay::Kind::settings}, Case{"history", BrowserOverlay::Kind::history}}) {
        SCOPED_TRACE(c.name);
        PagedWindow empty(0);
        auto& store = *empty.store;
        store.setOverlay(c.panel);
        const Uuid focus = store.webFocusRequest.get();
        // Two tabs arrive while the panel is open, so it can be seen which of them is selected
        // afterwards.
        store.applySyncedTabs(recordOf(first, paged.url(1)));
        store.applySyncedTabs(recordOf(second, paged.url(2)));
        ASSERT_EQ(store.tabs.get().size(), 2u);
        EXPECT_EQ(store.overlay(), c.panel);
        EXPECT_FALSE(store.selectedID.get());
        EXPECT_EQ(store.webFocusRequest.get(), focus) << "the page takes no focus from the panel";
        EXPECT_FALSE(store.tabs.get()[0]->webView()) << "asleep until selected";
        // Another panel in its place keeps it waiting.
        store.setOverlay(BrowserOverlay::Kind::downloads);
        EXPECT_FALSE(store.selectedID.get());

        // Closing the panel, and not replacing it, is what lets the waiting tab be selected and
        // woken.
        store.dismissOverlay();
        EXPECT_FALSE(store.overlay());
        EXPECT_EQ(store.selectedID.get(), first) << "the first to arrive";
        EXPECT_TRUE(store.tabs.get()[0]->webView());
    }

    // Under the address overlay the typed address opens its own tab; the
    // arrived page is not replaced.
    {
        PagedWindow empty(0);
        auto& store = *empty.store;
        // The intent is the current tab, but the window has none. The tab that arrives next must
        // not be taken for it.
        store.showAddress(AddressIntent::currentTab);
        store.applySyncedTabs(recordOf(first, paged.url(1)));
        EXPECT_EQ(store.overlay(), BrowserOverlay::address(AddressIntent::currentTab));
        store.addressText.set(paged.url(3));
        // Submitting closes the overlay too, but the typed address gets its own selected tab, so
        // the waiting one is not brought forward here.
        store.submitAddress();
        ASSERT_EQ(store.tabs.get().size(), 2u);
        EXPECT_FALSE(store.overlay());
        ASSERT_TRUE(store.selectedID.get());
        EXPECT_NE(*store.selectedID.get(), first);
        EXPECT_EQ(store.tabWithID(first)->url.get()->text(), paged.url(1));
    }

    // The sidebar is no panel: selected at once, the sidebar staying.
    {
        PagedWindow empty(0);
        auto& store = *empty.store;
        store.setOverlay(BrowserOverlay::Kind::sidebar);
        // The same record as in the panel cases, selected this time without anything being closed.
        store.applySyncedTabs(recordOf(first, paged.url(1)));
        EXPECT_EQ(store.selectedID.get(), first);
        EXPECT_EQ(store.overlay(), BrowserOverlay(BrowserOverlay::Kind::sidebar));
    }
}

TEST(BrowserStoreSyncEngineTest, AnAdoptedTabStandsAfterThePinnedTabsSelectedAndADuplicateIdIsRefused) {
    LanguageCenter::shared().setLanguage(AppLanguage::en);
    // One tab is pinned, so the border behind the pinned tabs is at index 1. The last tab is
    // selected, well away from it.
    PagedWindow paged(3, 1, 2);
    auto& store = *paged.store;
    SavedTab incoming = savedTab(paged.url(5), "Incoming");
    // The incoming tab claims to be pinned, and still stands behind the tab already pinned here.
    incoming.pinned = true;
    incoming.groupID = Uuid::random();
    ASSERT_TRUE(store.adoptTab(incoming));
    EXPECT_EQ(paged.tabIDs(), (std::vector<Uuid>{paged.id(0), incoming.id, paged.id(1), paged.id(2)}));
    const auto adopted = store.selectedTab();
    ASSERT_TRUE(adopted);
    EXPECT_EQ(adopted->id(), incoming.id);
    EXPECT_TRUE(adopted->webView());
    EXPECT_EQ(adopted->groupID.get(), incoming.groupID) << "kept, though no group here has it";
    // The selected tab did not open this one, so it is not entered as its parent and the card
    // stands without one.
    EXPECT_EQ(paged.parentInMap(incoming.id), std::nullopt);

    SavedTab taken = savedTab(paged.url(6));
    // Tabs are found by their id, so a second tab with the same one could not be told from the
    // first.
    taken.id = paged.id(1);
    EXPECT_FALSE(store.adoptTab(taken));
    EXPECT_EQ(store.notice.get(), "The tab could not be added; tab limit or a duplicate identifier.");
    EXPECT_EQ(store.tabs.get().size(), 4u);

    store.notice.set(std::nullopt);
    PagedWindow full(64);
    // The other reason for a refusal, a full window, gives the same notice, which names both.
    EXPECT_FALSE(full.store->adoptTab(savedTab(paged.url(6))));
    EXPECT_EQ(full.store->notice.get(), "The tab could not be added; tab limit or a duplicate identifier.");
}

TEST(BrowserStoreSyncEngineTest, ADuplicateIsAnUnpinnedCopyAtThePinnedBorderUnderItsOriginal) {
    // Two pinned tabs put the border at index 2. The original at index 0 is pinned and not
    // selected, so the copy's place and parent cannot come from the selection.
    PagedWindow paged(3, 2, 2);
    auto& store = *paged.store;
    const auto original = store.tabs.get()[0];
    const Uuid group = Uuid::random();
    // Group and zoom are set by hand to see that the copy takes them over, while the pin is left
    // behind.
    original->groupID.set(group);
    original->zoom.set(1.5);

    store.duplicateTab(original->id());
    ASSERT_EQ(store.tabs.get().size(), 4u);
    const auto copy = store.tabs.get()[2];
    EXPECT_NE(copy->id(), original->id());
    EXPECT_EQ(store.selectedID.get(), copy->id());
    EXPECT_TRUE(copy->webView());
    EXPECT_FALSE(copy->pinned.get());
    EXPECT_EQ(copy->url.get(), original->url.get());
    EXPECT_EQ(copy->groupID.get(), group);
    EXPECT_EQ(copy->zoom.get(), 1.5);
    EXPECT_EQ(paged.parentInMap(copy->id()), original->id());

    // An id of no tab copies nothing.
    store.duplicateTab(Uuid::random());
    EXPECT_EQ(store.tabs.get().size(), 4u);
}

TEST(BrowserStoreSyncEngineTest, RemovingTheSelectedTabSelectsTheFirstAndListsNothingAsClosed) {
    PagedWindow paged(4, 0, 1);
    auto& store = *paged.store;
    // The selection runs 1, 3, 2. The tab selected before is thus 3, while the first tab was never
    // selected, so the two possible successors differ.
    store.selectTab(paged.id(3));
    store.selectTab(paged.id(2));
    // Held here so that the tab can still be asked after the store has let go of it.
    const auto removed = store.selectedTab();
    store.removeTab(paged.id(2));
    EXPECT_TRUE(removed->isDisposed());
    EXPECT_EQ(paged.tabIDs(), paged.ids({0, 1, 3}));
    EXPECT_EQ(store.selectedID.get(), paged.id(0)) << "the first tab, not the one selected before";
    EXPECT_TRUE(store.closedTabs().empty());
    EXPECT_FALSE(store.recentlyClosedID.get());
    EXPECT_TRUE(store.savePending());

    // Tab 3 is not selected, so its removal only shortens the list.
    store.removeTab(paged.id(3));
    EXPECT_EQ(store.selectedID.get(), paged.id(0)) << "an unselected tab leaves the selection";
    store.removeTab(Uuid::random());
    EXPECT_EQ(paged.tabIDs(), paged.ids({0, 1}));
}

}  // namespace
