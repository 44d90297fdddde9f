// The window model without pages: its change rules, the overlay and sidebar
// operations, the save schedule, and how it is built from session files that
// hold no tabs or cannot be read.

#include "StoreFixture.hpp"

#include "foundation/Language.hpp"
#include "foundation/Messages.hpp"

#include <gtest/gtest.h>

#include <glib/gstdio.h>

#include <cmath>
#include <cstdio>
#include <limits>

using namespace norvale;
using namespace norvale::storetest;
using norvale::test::fileExists;
using norvale::test::listFolder;
using norvale::test::readFile;
using norvale::test::writeFile;

namespace {

// The slot captures the counter's own address, so a Counter must not be copied or moved once
// slot() has been called, and it must outlive every notification sent to it. The tests keep each
// one as a local and give each observed value its own, so counts start at zero and do not mix.
struct Counter {
    int count = 0;
    sigc::slot<void()> slot() {
        return [this] { ++count; };
    }
};

// The kind is turned into a BrowserOverlay once, so that table cells and comparisons with
// overlay() below can use the value directly.
const BrowserOverlay sidebar = BrowserOverlay::Kind::sidebar;

// A window that takes no sheets.
class StandInWindow : public SheetHost {
public:
    // The window test compares only the pointer of the host, so an alert never has to produce a
    // sheet.
    std::shared_ptr<Sheet> beginAlert(const SheetAlert&, std::function<void(int)>) override { return nullptr; }
};

// Each block hangs a counter on one observable value, writes an equal and then a different value,
// and reads how often observers ran. The overlay and map blocks go further: they show that the
// setters do clean-up work even when the value they set is already there.
TEST(BrowserStoreTest, EqualAssignmentsDoNotNotifyAndTheTwoSideEffectsAlwaysRun) {
    Window window;
    auto store = window.open();
    auto a = window.looseTab(*store);
    auto b = window.looseTab(*store);

    // Tab lists compare the tab objects themselves.
    Counter tabs;
    // The order of tabs counts too: {a, b} written twice gives one notice, and {b, a}, the same
    // two objects, gives the second.
    store->tabs.observe(tabs.slot());
    store->tabs.set({a, b});
    store->tabs.set({a, b});
    EXPECT_EQ(tabs.count, 1);
    store->tabs.set({b, a});
    EXPECT_EQ(tabs.count, 2);

    // The width is stored as given; a NaN is always a change.
    Counter width;
    store->sidebarWidth.observe(width.slot());
    // 600 lies above the 520 at which resizeSidebar stops a drag. Setting the property directly
    // skips that range, so whoever writes here has to keep the width valid.
    store->sidebarWidth.set(600);
    EXPECT_EQ(store->sidebarWidth.get(), 600);
    store->sidebarWidth.set(600);
    EXPECT_EQ(width.count, 1);
    // NaN is unequal to itself, so the comparison before the notice finds a change both times: one
    // notice from 600, then two more, makes 3.
    store->sidebarWidth.set(std::nan(""));
    store->sidebarWidth.set(std::nan(""));
    EXPECT_EQ(width.count, 3);

    // An equal workspace list is no change; an edit in place always is.
    Counter workspaces;
    store->workspaces.observe(workspaces.slot());
    store->workspaces.set(store->workspaces.get());
    EXPECT_EQ(workspaces.count, 0);
    // The lambda touches nothing and the count still rises to 1, because edit does not compare the
    // list before and after. Code that may have nothing to change should decide that before it
    // calls edit.
    store->workspaces.edit([](auto&) {});
    EXPECT_EQ(workspaces.count, 1);

    // Showing the overlay that is shown tells nobody, yet closes the previews.
    Counter overlay;
    store->observeOverlay(overlay.slot());
    store->setOverlay(BrowserOverlay::address(AddressIntent::newTab));
    EXPECT_EQ(overlay.count, 1);
    auto preview = window.looseTab(*store);
    store->previews.set({preview});
    // The closing ID names a preview that is about to go. It has to be cleared along with the
    // list, or it would point at a tab the window no longer holds.
    store->previewClosingID.set(preview->id());
    store->setOverlay(BrowserOverlay::address(AddressIntent::newTab));
    EXPECT_EQ(overlay.count, 1);
    EXPECT_TRUE(store->previews.get().empty());
    // Closing means disposing, not just emptying the list. The test's own pointer keeps the object
    // alive so that it can still be asked.
    EXPECT_TRUE(preview->isDisposed());
    EXPECT_FALSE(store->previewClosingID.get());
    // Another intent is another overlay.
    store->setOverlay(BrowserOverlay::address(AddressIntent::currentTab));
    EXPECT_EQ(overlay.count, 2);
    // Hiding the overlay leaves the previews alone.
    auto kept = window.looseTab(*store);
    store->previews.set({kept});
    store->setOverlay(std::nullopt);
    EXPECT_EQ(store->previews.get().size(), 1u);
    EXPECT_FALSE(kept->isDisposed());

    // Hiding a hidden map still drops the pending morph and its readiness.
    Counter visible;
    store->observeTabMapVisible(visible.slot());
    store->tabMapMorph.set(TabMapMorphRequest{Uuid::random(), a->id(), true});
    store->tabMapMorphReady.set(true);
    // The map was never shown here, so the call changes no visibility and the count stays 0, while
    // both values set above are reset all the same.
    store->setTabMapVisible(false);
    EXPECT_EQ(visible.count, 0);
    EXPECT_FALSE(store->tabMapMorph.get());
    EXPECT_FALSE(store->tabMapMorphReady.get());
    // Showing it keeps them.
    store->tabMapMorph.set(TabMapMorphRequest{Uuid::random(), a->id(), true});
    store->setTabMapVisible(true);
    EXPECT_TRUE(store->tabMapMorph.get());

    // Focus tokens differ within a model and between models.
    auto other = window.open();
    // A focus request is made by storing a new token, and the token's value means nothing in
    // itself. Equal starting tokens could make two separate requests look like one.
    EXPECT_NE(store->focusRequest.get(), store->webFocusRequest.get());
    EXPECT_NE(store->focusRequest.get(), other->focusRequest.get());
    EXPECT_NE(store->webFocusRequest.get(), other->webFocusRequest.get());
    // This ID is the store's key in the observer tables of the preferences, which several windows
    // share. With equal keys, tearing down one window would take out the entry of the other.
    EXPECT_NE(store->contentRuleObserverID(), other->contentRuleObserverID());
}

// The same body runs docked and undocked. Dismissal ends in the sidebar or in no overlay, and the
// fate of the preview follows from that alone, by the rule of setOverlay. The address error, the
// find miss and the focus token are dealt with in both runs.
TEST(BrowserStoreTest, DismissingTheOverlayKeepsADockedSidebarAndFocusesThePage) {
    Window window;
    for (const bool docked : {true, false}) {
        auto store = window.open();
        store->sidebarPinned.set(docked);
        auto preview = window.looseTab(*store);
        store->previews.set({preview});
        store->addressError.set("bad");
        store->findMissed.set(true);
        const Uuid focus = store->webFocusRequest.get();
        store->dismissOverlay();
        // The explicit optional gives both branches of the conditional a common type, which a bare
        // overlay and nullopt do not have.
        EXPECT_EQ(store->overlay(), docked ? std::optional<BrowserOverlay>(sidebar) : std::nullopt);
        // Showing the docked sidebar closes the previews; showing nothing does not.
        EXPECT_EQ(store->previews.get().empty(), docked);
        EXPECT_EQ(preview->isDisposed(), docked);
        EXPECT_FALSE(store->addressError.get());
        EXPECT_FALSE(store->findMissed.get());
        EXPECT_NE(store->webFocusRequest.get(), focus);
    }
}

// Revealing needs three things at once: no overlay, no docked sidebar and no preview. Each row but
// the first breaks at least one of them and expects the state to stay as it was. A fresh store per
// row keeps the cases apart.
TEST(BrowserStoreTest, TheSidebarSlidesInOnlyOverABarePage) {
    Window window;
    struct Case {
        const char* name;
        std::optional<BrowserOverlay> overlay;
        bool docked;
        bool preview;
        std::optional<BrowserOverlay> after;
    };
    // The third row alone could not tell a refusal from a reveal, since the sidebar is there
    // before and after. The fourth settles it: docked with nothing shown stays at nothing.
    const Case cases[] = {
        {"bare page", std::nullopt, false, false, sidebar},
        {"history panel open", BrowserOverlay::Kind::history, false, false, BrowserOverlay::Kind::history},
        {"docked sidebar", sidebar, true, false, sidebar},
        {"docked, nothing shown", std::nullopt, true, false, std::nullopt},
        {"link preview shown", std::nullopt, false, true, std::nullopt},
    };
    for (const Case& c : cases) {
        auto store = window.open();
        store->sidebarPinned.set(c.docked);
        store->setOverlay(c.overlay);
        // The preview goes in after setOverlay, because showing an overlay closes the previews.
        // Set earlier, it would be lost in a row that has both.
        if (c.preview) store->previews.set({window.looseTab(*store)});
        store->revealSidebar();
        EXPECT_EQ(store->overlay(), c.after) << c.name;
        // The count is checked as well as the overlay, since a reveal that went through would have
        // closed the preview.
        EXPECT_EQ(store->previews.get().size(), c.preview ? 1u : 0u) << c.name;
    }
}

// Concealing acts on one state only: the sidebar is the overlay, it is not docked and no
// interaction is active. The other rows hold one reason each why the call must leave the overlay
// alone, including a different panel that took the sidebar's place in the meantime.
TEST(BrowserStoreTest, TheRevealedSidebarHidesOnlyWhenNothingHoldsIt) {
    Window window;
    struct Case {
        const char* name;
        std::optional<BrowserOverlay> overlay;
        bool docked;
        bool interacting;
        std::optional<BrowserOverlay> after;
    };
    const Case cases[] = {
        {"revealed", sidebar, false, false, std::nullopt},
        {"the person works in it", sidebar, false, true, sidebar},
        {"docked", sidebar, true, false, sidebar},
        {"another panel replaced it", BrowserOverlay::Kind::settings, false, false, BrowserOverlay::Kind::settings},
        {"nothing shown", std::nullopt, false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        auto store = window.open();
        store->sidebarPinned.set(c.docked);
        store->sidebarInteractionActive.set(c.interacting);
        store->setOverlay(c.overlay);
        store->concealSidebar();
        EXPECT_EQ(store->overlay(), c.after) << c.name;
    }
}

// A drag passes through three steps: a width that is not finite is dropped, the rest is held
// between 240 and 520, and the result is stored and a save requested. The save request does not
// depend on whether the stored value changed.
TEST(BrowserStoreTest, ResizingKeepsTheWidthInRangeAndSavesEvenWhenUnchanged) {
    Window window;
    auto store = window.open();
    int pushes = 0;
    // scheduleSave runs this callback, so it counts the saves asked for without waiting for any of
    // them to happen.
    store->tabsChanged = [&] { ++pushes; };
    Counter width;
    store->sidebarWidth.observe(width.slot());
    struct Case {
        double dragged;
        double stored;
        int notified;  // observers told so far
        int saves;     // saves asked for so far
    };
    const double infinity = std::numeric_limits<double>::infinity();
    // One store goes through all rows, so their order matters and the two counts add up. From the
    // default 300, 180 becomes 240 and 900 becomes 520, while 300.5 is kept without rounding. The
    // last three leave width and counts as they are; infinity is not pulled to 520, which shows
    // that the finite check comes before the range.
    const Case cases[] = {
        {180, 240, 1, 1},        {900, 520, 2, 2},
        {900, 520, 2, 3},  // unchanged: no notice, still a save
        {300.5, 300.5, 3, 4},    {std::nan(""), 300.5, 3, 4},
        {infinity, 300.5, 3, 4}, {-infinity, 300.5, 3, 4},
    };
    for (const Case& c : cases) {
        store->resizeSidebar(c.dragged);
        EXPECT_EQ(store->sidebarWidth.get(), c.stored) << c.dragged;
        EXPECT_EQ(width.count, c.notified) << c.dragged;
        EXPECT_EQ(pushes, c.saves) << c.dragged;
    }
    EXPECT_TRUE(store->savePending());
    // Advancing by exactly the delay is enough to make the save due. The four requests end in a
    // file with the last width, fraction included.
    window.clock.advance(BrowserStore::saveDelay);
    EXPECT_EQ(window.repository().load()->sidebarWidth, 300.5);
}

TEST(BrowserStoreTest, SavesOnceSixTenthsOfASecondAfterTheLastChange) {
    Window window;
    auto store = window.open();
    store->scheduleSave();
    window.clock.advance(0.3);
    store->groups.set({SidebarGroup{Uuid::random(), "Reading", false}});
    store->scheduleSave();
    window.clock.advance(0.59);
    EXPECT_FALSE(fileExists(window.sessionPath));
    window.clock.advance(0.01);
    ASSERT_TRUE(fileExists(window.sessionPath));
    EXPECT_EQ(window.clock.pendingCount(), 0u) << "the first request was replaced, not kept";
    const auto saved = window.repository().load();
    // Both the session and its workspace list are optional, so the test stops here rather than
    // dereference an empty one.
    ASSERT_TRUE(saved && saved->workspaces);
    EXPECT_EQ(saved->workspaces->front().groups, store->groups.get());

    // Saving at once drops the pending save.
    std::remove(window.sessionPath.c_str());
    store->scheduleSave();
    store->saveNow();
    EXPECT_TRUE(fileExists(window.sessionPath));
    std::remove(window.sessionPath.c_str());
    window.clock.advance(5);
    EXPECT_FALSE(fileExists(window.sessionPath));

    // A model that is gone is not saved by its pending task.
    store->scheduleSave();
    // The model goes away without tearDown, and no file appears, neither from its destruction nor
    // from the save that was due. The write at the end of a window's life comes from tearDown, so
    // it has to be called for the last changes to be kept.
    store.reset();
    window.clock.advance(5);
    EXPECT_FALSE(fileExists(window.sessionPath));
}

TEST(BrowserStoreTest, APrivateWindowHasNoRepositoryAndNeverWrites) {
    Window window;
    // Even handed a repository and a history, a private window keeps neither.
    auto services = window.services(WindowPrivacy::privateWindow);
    services.repository = window.repository();
    services.history = window.history;
    auto store = BrowserStore::create(std::move(services));
    EXPECT_TRUE(store->isPrivate());
    EXPECT_FALSE(store->repository());
    EXPECT_FALSE(store->history());
    EXPECT_FALSE(store->persistenceEnabled());
    EXPECT_FALSE(store->notice.get()) << "a private window is not told about storage";

    int pushes = 0;
    store->tabsChanged = [&] { ++pushes; };
    store->scheduleSave();
    // The callback runs although no save will follow, so code that listens to tabsChanged also
    // hears from windows that do not persist.
    EXPECT_EQ(pushes, 1);
    EXPECT_FALSE(store->savePending());
    store->resizeSidebar(400);
    store->saveNow();
    window.clock.advance(5);
    // In an ordinary window tearDown saves at once. Here it is the last of four ways to cause a
    // write, after the scheduled save, the resize and saveNow.
    store->tearDown();
    // The whole folder is listed, so a stray file under another name would fail the test too.
    EXPECT_TRUE(listFolder(window.folder.path()).empty());
}

// Four starting points lead to different pairs of persistenceEnabled and notice: saving off with a
// notice, on in silence, on with a notice, and off with the file left alone. Each block has its
// own window and so its own folder.
TEST(BrowserStoreTest, ConstructionReportsEachWayTheSessionCanFail) {
    // No repository: nothing is saved, and the person is told.
    {
        Window window;
        auto store = BrowserStore::create(window.services(WindowPrivacy::ordinary, Window::Storage::none));
        EXPECT_FALSE(store->persistenceEnabled());
        EXPECT_EQ(store->notice.get(), "Persistent storage cannot be reached. This session is not being saved.");
        store->scheduleSave();
        EXPECT_FALSE(store->savePending());
    }
    // No file: an empty window that saves, without a word.
    {
        Window window;
        auto store = window.open();
        EXPECT_TRUE(store->persistenceEnabled());
        EXPECT_FALSE(store->notice.get());
        EXPECT_TRUE(store->tabs.get().empty());
        EXPECT_FALSE(store->selectedID.get());
        // A window is never without a workspace: when the file gives none, one is created and made
        // active. The size is asserted because the next lines index it.
        ASSERT_EQ(store->workspaces.get().size(), 1u);
        EXPECT_EQ(store->workspaces.get()[0].name, "Personal");
        EXPECT_EQ(store->activeWorkspaceID.get(), store->workspaces.get()[0].id);
        EXPECT_EQ(store->sidebarWidth.get(), 300);
        EXPECT_FALSE(store->overlay());
    }
    // An undecodable file is set aside; the first save writes a fresh one.
    {
        Window window;
        // The text is well-formed JSON, so it is the decoding into a session that fails and not
        // the parsing.
        writeFile(window.sessionPath, "{\"version\": 1, \"tabs\": [{\"title\": 3}]}");
        auto store = window.open();
        const auto files = listFolder(window.folder.path());
        ASSERT_EQ(files.size(), 1u);
        // rfind with position 0 tests for a prefix. The rest of the name is left open, which is
        // why the expected notice is built from the name found in the folder.
        EXPECT_EQ(files[0].rfind("session-corrupt-", 0), 0u);
        EXPECT_EQ(store->notice.get(), sessionPreservedMessage(files[0]));
        EXPECT_TRUE(store->persistenceEnabled());
        store->saveNow();
        EXPECT_TRUE(window.repository().load());
        EXPECT_EQ(listFolder(window.folder.path()).size(), 2u);
    }
    // A file that cannot be read stays as it is and is never written.
    {
        Window window;
        // A folder in place of the file makes reading fail on any account. Taking away file
        // permissions would not do so for root.
        ASSERT_EQ(g_mkdir(window.sessionPath.c_str(), 0700), 0);
        auto store = window.open();
        EXPECT_FALSE(store->persistenceEnabled());
        ASSERT_TRUE(store->notice.get());
        // Only the beginning is compared; the cause that follows the colon is left open.
        EXPECT_EQ(store->notice.get()->rfind("The session could not be read; the file is preserved. "
                                             "This session is not being saved: ",
                                             0),
                  0u);
        // Both the delayed and the immediate save are tried, and neither may replace the entry at
        // the session path or put another file beside it.
        store->resizeSidebar(400);
        window.clock.advance(5);
        store->saveNow();
        EXPECT_TRUE(g_file_test(window.sessionPath.c_str(), G_FILE_TEST_IS_DIR));
        EXPECT_EQ(listFolder(window.folder.path()).size(), 1u);
    }
}

// Three sessions are written and opened in turn: one that lacks a width, one with workspaces, and
// one whose active ID matches nothing.
TEST(BrowserStoreTest, RestoresTheSidebarAndAWorkspaceThatExists) {
    Window window;
    // A session without a width and with the sidebar docked.
    BrowserSession docked = sessionOf({});
    docked.sidebarPinned = true;
    window.writeSession(docked);
    auto store = window.open();
    EXPECT_EQ(store->sidebarWidth.get(), 300);
    EXPECT_TRUE(store->sidebarPinned.get());
    EXPECT_EQ(store->overlay(), sidebar);

    // Workspaces and their groups; the active one's groups become the window's.
    BrowserSession session = sessionOf({});
    session.sidebarWidth = 250;
    BrowserWorkspace personal{Uuid::random(), "Kişisel", {}, std::nullopt, {}, std::nullopt};
    // The active workspace is the second one, so a window that simply took the first would fail
    // below.
    BrowserWorkspace work{Uuid::random(),
                          "Work",
                          {savedTab("https://example.com/parked")},
                          std::nullopt,
                          {SidebarGroup{Uuid::random(), "Reading", true}},
                          std::nullopt};
    session.workspaces = std::vector<BrowserWorkspace>{personal, work};
    session.activeWorkspaceID = work.id;
    window.writeSession(session);
    // The new model is built from the file before the assignment releases the old one. The old one
    // has no save pending and does not write when it is destroyed.
    store = window.open();
    EXPECT_EQ(store->sidebarWidth.get(), 250);
    EXPECT_EQ(store->activeWorkspaceID.get(), work.id);
    EXPECT_EQ(store->groups.get(), work.groups);
    ASSERT_EQ(store->workspaces.get().size(), 2u);
    // The window's open tabs come from the session's own list, which is empty here. The record
    // inside the active entry stays in memory untouched, though a snapshot would write that entry
    // with the open tabs instead.
    EXPECT_EQ(store->workspaces.get()[1].tabs.size(), 1u) << "kept as read";
    EXPECT_TRUE(store->workspaces.get()[1].tabMap) << "the active workspace's map, refreshed";

    // Without workspaces, an active id of none of them is not kept: the
    // window would never pass validation on saving again.
    BrowserSession stray = sessionOf({});
    stray.activeWorkspaceID = Uuid::random();
    window.writeSession(stray);
    store = window.open();
    ASSERT_EQ(store->workspaces.get().size(), 1u);
    EXPECT_EQ(store->activeWorkspaceID.get(), store->workspaces.get()[0].id);
    // Saving checks the session first, so a stray ID that had been kept would show up here as a
    // notice and leave the file unchanged.
    store->saveNow();
    EXPECT_FALSE(store->notice.get());
    EXPECT_EQ(window.repository().load()->activeWorkspaceID, store->workspaces.get()[0].id);
}

// While a workspace is active, its groups and tabs live in the window and its entry in the list
// lags behind. sessionSnapshot closes that gap in the copy it returns, which is what gets written.
TEST(BrowserStoreTest, TheSnapshotWritesTheWindowsGroupsIntoTheActiveWorkspace) {
    Window window;
    auto store = window.open();
    const std::vector<SidebarGroup> groups{
        {Uuid::random(), "One", false}, {Uuid::random(), "Two", true}, {Uuid::random(), "Three", false}};
    store->groups.set(groups);
    // The active entry's own list is stale while it is active.
    store->workspaces.edit([](auto& list) { list[0].tabs.push_back(savedTab("https://example.com/stale")); });
    store->sidebarPinned.set(true);
    const BrowserSession snapshot = store->sessionSnapshot();
    ASSERT_TRUE(snapshot.workspaces);
    ASSERT_EQ(snapshot.workspaces->size(), 1u);
    const BrowserWorkspace& active = snapshot.workspaces->front();
    EXPECT_EQ(active.groups, groups);
    // The window has no open tabs, so the record pushed into the entry above must not reach the
    // snapshot. Parked records of the active workspace are replaced, not merged.
    EXPECT_TRUE(active.tabs.empty());
    ASSERT_TRUE(active.tabMap) << "present even without cards";
    EXPECT_TRUE(active.tabMap->nodes.empty());
    EXPECT_EQ(snapshot.activeWorkspaceID, store->activeWorkspaceID.get());
    EXPECT_EQ(snapshot.sidebarWidth, 300);
    EXPECT_EQ(snapshot.sidebarPinned, true);
    EXPECT_FALSE(snapshot.selectedID);
}

TEST(BrowserStoreTest, AFailedSaveIsReportedAndTheOldFileKept) {
    Window window;
    auto store = window.open();
    // A valid file has to exist first, so that its content can be compared with what is there
    // after the failed save.
    store->saveNow();
    const std::string before = readFile(window.sessionPath);
    // The setter stores any width; the file refuses one out of range.
    store->sidebarWidth.set(600);
    LanguageCenter::shared().setLanguage(AppLanguage::en);
    store->saveNow();
    EXPECT_EQ(store->notice.get(), "Oturum kaydedilemedi: " + SessionError::invalid().description());
    EXPECT_EQ(readFile(window.sessionPath), before);
    // The next change tries again.
    store->resizeSidebar(600);
    window.clock.advance(BrowserStore::saveDelay);
    EXPECT_EQ(window.repository().load()->sidebarWidth, 520);
}

// The store hands its host window on in two ways: assignOwnerWindow gives it to the tabs and
// previews already there, and wireTab gives it to a tab that joins afterwards. hostWindow must be
// set before either of them.
TEST(BrowserStoreTest, EveryPageOfTheWindowPutsItsSheetsOnTheWindow) {
    Window window;
    auto store = window.open();
    auto tab = window.looseTab(*store);
    auto preview = window.looseTab(*store);
    store->tabs.set({tab});
    store->previews.set({preview});
    auto host = std::make_shared<StandInWindow>();
    store->hostWindow = host;
    store->assignOwnerWindow();
    EXPECT_EQ(tab->ownerWindow.lock(), host);
    EXPECT_EQ(preview->ownerWindow.lock(), host);
    // A tab wired later gets the window too.
    auto later = window.looseTab(*store);
    store->wireTab(later);
    EXPECT_EQ(later->ownerWindow.lock(), host);
    // The pointers from lock() above were temporaries and are gone, so the test's own pointer is
    // the only owner left. The model must not keep a closed window alive.
    EXPECT_EQ(host.use_count(), 1) << "held weakly";
}

// The second window is there to show that tearDown removes entries by key and does not clear the
// shared tables.
TEST(BrowserStoreTest, TearDownLeavesThePreferencesTablesAndEndsTheLinkOpener) {
    Window window;
    auto store = window.open();
    auto other = window.open();
    const Uuid key = store->contentRuleObserverID();
    EXPECT_TRUE(window.preferences->contentRuleObservers().contains(key));
    EXPECT_TRUE(window.preferences->permissionObservers().contains(key));
    auto preview = window.looseTab(*store);
    store->previews.set({preview});
    store->tearDown();
    EXPECT_FALSE(window.preferences->contentRuleObservers().contains(key));
    EXPECT_FALSE(window.preferences->permissionObservers().contains(key));
    EXPECT_TRUE(window.preferences->contentRuleObservers().contains(other->contentRuleObserverID()));
    EXPECT_TRUE(store->externalLinks().isCancelled());
    EXPECT_TRUE(preview->isDisposed());
    EXPECT_TRUE(store->previews.get().empty());
    // No save was requested and the clock has not moved, so the file can only come from tearDown
    // itself.
    EXPECT_TRUE(fileExists(window.sessionPath)) << "saved at once";
}

}  // namespace
