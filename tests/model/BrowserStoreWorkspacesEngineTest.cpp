// Workspaces in the window model: switching parks the live tabs as records
// and brings the other workspace back asleep but its selection; moving a tab
// parks it with its chain of cards; deleting merges within the tab limit.

#include "PagedWindow.hpp"

#include "foundation/Language.hpp"

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::storetest;

namespace {

// The reference points into the store's own list, so look the workspace up again after anything
// that adds or removes one. An unknown ID throws and fails the test, as there is no entry to refer
// to.
const BrowserWorkspace& workspaceWithID(const BrowserStore& store, const Uuid& id) {
    for (const auto& workspace : store.workspaces.get())
        if (workspace.id == id) return workspace;
    throw std::logic_error("no such workspace");
}

// The suffix starts with an ampersand, so the url is expected to have a query already. The pinned
// records come first, in keeping with the order of an open tab list.
std::vector<SavedTab> parkedTabs(const std::string& url, int count, int pinned = 0) {
    std::vector<SavedTab> tabs;
    for (int i = 0; i < count; ++i) {
        tabs.push_back(savedTab(url + "&parked=" + std::to_string(i)));
        if (i < pinned) tabs.back().pinned = true;
    }
    return tabs;
}

// The test builds up state that belongs to a workspace, such as groups, selection history and
// closed tabs, and state that belongs to the window, the panel and the map. It then switches away
// and back to see which of it is parked, dropped or left standing.
TEST(BrowserStoreWorkspacesEngineTest, SwitchingAwayAndBackGivesTheSameTabsAsleepButTheSelectedOne) {
    PagedWindow paged(4, 1, 2);
    auto& store = *paged.store;
    const Uuid first = *store.activeWorkspaceID.get();
    const Uuid group = *store.createGroup("Reading");
    store.setTabGroup(paged.id(3), group);
    store.selectTab(paged.id(3));
    store.selectTab(paged.id(2));
    store.closeTab(paged.id(1));
    store.sidebarBookmarks.set(true);
    store.setOverlay(BrowserOverlay::Kind::history);
    store.setTabMapVisible(true);
    const auto leaving = store.tabs.get();
    // At least two pages must be awake before the switch, or finding a single one awake after the
    // return would prove nothing.
    ASSERT_GE(awakeCount(leaving), 2u);

    // createWorkspace also switches to the new workspace, so this one call parks the current tabs.
    const auto second = store.createWorkspace("Second");
    ASSERT_TRUE(second);
    EXPECT_EQ(store.activeWorkspaceID.get(), second);
    // The copied list keeps the old tab objects alive after the store has let them go, so they can
    // be asked whether their web views are gone.
    for (const auto& tab : leaving) {
        EXPECT_TRUE(tab->isDisposed());
        EXPECT_FALSE(tab->webView());
    }
    EXPECT_TRUE(store.tabs.get().empty());
    EXPECT_FALSE(store.selectedID.get());
    EXPECT_TRUE(store.selectionHistory().empty());
    EXPECT_TRUE(store.groups.get().empty());
    EXPECT_TRUE(store.closedTabs().empty());
    EXPECT_FALSE(store.recentlyClosedID.get());
    EXPECT_FALSE(store.sidebarBookmarks.get());
    EXPECT_EQ(store.overlay(), BrowserOverlay(BrowserOverlay::Kind::history)) << "the panel stays";
    EXPECT_TRUE(store.tabMapVisible()) << "the map stays";
    const BrowserWorkspace& parked = workspaceWithID(store, first);
    // Tab 1 was closed before the switch and is not parked. The others keep their order and their
    // IDs.
    EXPECT_EQ(idsOf(parked.tabs), paged.ids({0, 2, 3}));
    EXPECT_EQ(parked.selectedID, paged.id(2));
    EXPECT_EQ(parked.groups, (std::vector<SidebarGroup>{{group, "Reading", false}}));

    store.switchWorkspace(first);
    EXPECT_EQ(paged.tabIDs(), paged.ids({0, 2, 3}));
    EXPECT_EQ(store.selectedID.get(), paged.id(2));
    // The history starts anew with the restored selection; the earlier visits to tabs 3 and 2 are
    // not parked with the workspace.
    EXPECT_EQ(store.selectionHistory(), std::vector<Uuid>{paged.id(2)});
    EXPECT_EQ(awakeCount(store.tabs.get()), 1u);
    EXPECT_TRUE(store.selectedTab()->webView());
    EXPECT_EQ(store.groups.get(), parked.groups);
    EXPECT_TRUE(store.tabs.get()[0]->pinned.get());
    EXPECT_EQ(store.tabs.get()[2]->groupID.get(), group);
    for (const auto& tab : store.tabs.get()) {
        EXPECT_TRUE(tab->didChange) << "wired";
        // The IDs survive the round trip but the objects do not. Code that has to recognise a tab
        // across a switch must hold its ID, not its pointer.
        EXPECT_EQ(std::count(leaving.begin(), leaving.end(), tab), 0) << "new objects";
    }

    // Switching to the active workspace, or to none, changes nothing.
    store.saveNow();
    const auto shown = store.tabs.get();
    store.switchWorkspace(first);
    store.switchWorkspace(Uuid::random());
    EXPECT_EQ(store.tabs.get(), shown);
    EXPECT_FALSE(store.savePending());
}

TEST(BrowserStoreWorkspacesEngineTest, AWorkspaceWhoseSelectionIsGoneShowsItsFirstTab) {
    PagedWindow paged(1);
    auto& store = *paged.store;
    const auto parked = parkedTabs(paged.url(0), 3);
    // The random ID stands for a selection that matches none of the three records. The switch then
    // falls back to the first tab and wakes that one, so a window with tabs never shows an empty
    // selection.
    const Uuid stale = addParkedWorkspace(store, parked, Uuid::random());
    store.switchWorkspace(stale);
    EXPECT_EQ(idsOf(store.tabs.get()), idsOf(parked));
    EXPECT_EQ(store.selectedID.get(), parked[0].id);
    EXPECT_EQ(awakeCount(store.tabs.get()), 1u);
    EXPECT_TRUE(store.tabs.get()[0]->webView());
}

// The moved tab is pinned, grouped, selected and at the end of a chain of cards, so one move
// covers all that can travel with a tab: the pin and the cards go along, the group does not, and
// the window needs a new selection.
TEST(BrowserStoreWorkspacesEngineTest, AMovedTabIsParkedWithItsCardChainAfterThePinnedTabs) {
    PagedWindow paged(3, 0, 0);
    auto& store = *paged.store;
    // Cards: 0 <- child <- grandchild.
    ASSERT_TRUE(store.openTab(address(paged.url(10)), TabPlacement::background, paged.id(0)));
    // A new background tab lands at the front, as nothing is pinned yet. Its ID is taken at once,
    // because the next tab opened pushes it to another index.
    const Uuid child = store.tabs.get()[0]->id();
    ASSERT_TRUE(store.openTab(address(paged.url(11)), TabPlacement::background, child));
    const auto grandchild = store.tabs.get()[0];
    const Uuid group = *store.createGroup("G");
    store.setTabGroup(grandchild->id(), group);
    store.togglePinned(grandchild->id());
    ASSERT_TRUE(grandchild->pinned.get());
    ASSERT_EQ(grandchild->groupID.get(), group);
    store.selectTab(grandchild->id());

    // With one pinned and one ordinary record, the pinned newcomer has a single right place,
    // between the two.
    auto parked = parkedTabs(paged.url(0), 2, 1);
    const Uuid target = addParkedWorkspace(store, parked);
    store.moveTabToWorkspace(grandchild->id(), target);

    const BrowserWorkspace& moved = workspaceWithID(store, target);
    ASSERT_EQ(moved.tabs.size(), 3u);
    EXPECT_EQ(idsOf(moved.tabs), (std::vector<Uuid>{parked[0].id, grandchild->id(), parked[1].id}));
    EXPECT_EQ(moved.tabs[1].pinned, true);
    EXPECT_FALSE(moved.tabs[1].groupID) << "groups stay in their workspace";
    EXPECT_EQ(moved.selectedID, grandchild->id()) << "a workspace without selection takes the moved tab";
    ASSERT_TRUE(moved.tabMap);
    std::vector<std::pair<Uuid, std::optional<Uuid>>> cards;
    for (const auto& node : moved.tabMap->nodes) cards.emplace_back(node.id, node.parentID);
    // The two ancestors are still open tabs in the window they came from. Only their cards are
    // copied, so that the moved card keeps its path up to a root without a parent.
    EXPECT_EQ(cards, (std::vector<std::pair<Uuid, std::optional<Uuid>>>{
                         {grandchild->id(), child}, {child, paged.id(0)}, {paged.id(0), std::nullopt}}));

    EXPECT_TRUE(grandchild->isDisposed());
    EXPECT_FALSE(store.tabWithID(grandchild->id()));
    EXPECT_TRUE(store.closedTabs().empty()) << "moved, not closed";
    // The moved tab was the selected one, so the selection passes to the first tab that remains.
    EXPECT_EQ(store.selectedID.get(), store.tabs.get().front()->id());
    const auto& history = store.selectionHistory();
    EXPECT_EQ(std::count(history.begin(), history.end(), grandchild->id()), 0);
    EXPECT_TRUE(store.savePending());

    // A workspace with a selection keeps it; the active one or a full one
    // takes nothing.
    store.moveTabToWorkspace(child, target);
    EXPECT_EQ(workspaceWithID(store, target).selectedID, grandchild->id());
    // 64 records fill this workspace to the limit. Together with the active and the unknown target
    // that makes three refused moves, and comparing the tab objects afterwards shows that none was
    // disposed or rebuilt.
    const Uuid full = addParkedWorkspace(store, parkedTabs(paged.url(0), 64));
    const auto before = store.tabs.get();
    store.moveTabToWorkspace(paged.id(1), full);
    store.moveTabToWorkspace(paged.id(1), *store.activeWorkspaceID.get());
    store.moveTabToWorkspace(paged.id(1), Uuid::random());
    EXPECT_EQ(store.tabs.get(), before);
    EXPECT_EQ(workspaceWithID(store, full).tabs.size(), 64u);
}

// Deletion keeps the tabs by merging them into the active workspace, so it is allowed only if all
// of them fit.
TEST(BrowserStoreWorkspacesEngineTest, DeletingAnInactiveWorkspaceMergesItsTabsWithinTheLimit) {
    LanguageCenter::shared().setLanguage(AppLanguage::en);
    PagedWindow paged(60, 2);
    auto& store = *paged.store;
    EXPECT_FALSE(store.deleteWorkspace(*store.activeWorkspaceID.get())) << "the only workspace";

    auto parked = parkedTabs(paged.url(0), 10, 2);
    // This group exists in no workspace that remains, so the merged tab has to lose it or it would
    // refer to nothing.
    parked[5].groupID = Uuid::random();
    const Uuid doomed = addParkedWorkspace(store, parked);
    // 60 open and 10 parked tabs make 70. The refusal has to come before any change, which the two
    // counts below confirm.
    EXPECT_FALSE(store.deleteWorkspace(doomed));
    EXPECT_EQ(store.notice.get(), "The workspace could not be deleted: merging exceeds the 64-tab limit.");
    EXPECT_EQ(store.workspaces.get().size(), 2u);
    EXPECT_EQ(store.tabs.get().size(), 60u);
    EXPECT_FALSE(store.deleteWorkspace(Uuid::random()));

    // Closing six leaves 54, and 54 + 10 is exactly 64. The limit itself is still allowed.
    for (int i = 54; i < 60; ++i) store.closeTab(paged.id(i));
    const auto open = paged.tabIDs();
    EXPECT_TRUE(store.deleteWorkspace(doomed));
    EXPECT_EQ(store.workspaces.get().size(), 1u);
    ASSERT_EQ(store.tabs.get().size(), 64u);
    // The order is 2 open pinned, 2 parked pinned, 52 open and 8 parked tabs, 64 in all. Pinned
    // tabs thus stay together at the front.
    std::vector<Uuid> expected{open[0], open[1], parked[0].id, parked[1].id};
    expected.insert(expected.end(), open.begin() + 2, open.end());
    for (std::size_t i = 2; i < parked.size(); ++i) expected.push_back(parked[i].id);
    EXPECT_EQ(paged.tabIDs(), expected) << "pinned after the open pinned tabs, the rest at the end";
    EXPECT_EQ(awakeCount(store.tabs.get()), 1u) << "the merged tabs come asleep";
    EXPECT_FALSE(store.tabWithID(parked[5].id)->groupID.get());
    EXPECT_TRUE(store.tabWithID(parked[9].id)->didChange) << "wired";
    EXPECT_TRUE(store.savePending());
}

// Here the merge runs the other way: the tabs on screen join those of the receiver, whose
// selection wins over the one that was showing.
TEST(BrowserStoreWorkspacesEngineTest, DeletingTheActiveWorkspaceShowsTheFirstOtherWithItsTabsMerged) {
    LanguageCenter::shared().setLanguage(AppLanguage::en);
    PagedWindow paged(3, 0, 1);
    auto& store = *paged.store;
    const Uuid doomed = *store.activeWorkspaceID.get();
    store.createGroup("Doomed group");
    const auto receiverTabs = parkedTabs(paged.url(0), 2);
    const Uuid receiver = addParkedWorkspace(store, receiverTabs, receiverTabs[1].id);
    // A third, empty workspace shows that the receiver is the first other one in the list, not the
    // one with the most room.
    addParkedWorkspace(store, {});

    EXPECT_TRUE(store.deleteWorkspace(doomed));
    EXPECT_EQ(store.activeWorkspaceID.get(), receiver);
    EXPECT_EQ(store.workspaces.get().size(), 2u);
    EXPECT_EQ(paged.tabIDs(),
              (std::vector<Uuid>{receiverTabs[0].id, receiverTabs[1].id, paged.id(0), paged.id(1), paged.id(2)}));
    EXPECT_EQ(store.selectedID.get(), receiverTabs[1].id);
    EXPECT_TRUE(store.groups.get().empty()) << "the deleted workspace's groups are gone";
    EXPECT_EQ(awakeCount(store.tabs.get()), 1u);

    // The merge is refused when the receiver would pass 64 tabs.
    PagedWindow full(60);
    const Uuid active = *full.store->activeWorkspaceID.get();
    // 60 + 5 is one too many. The window must stay in its workspace, so the limit is checked
    // before the switch.
    addParkedWorkspace(*full.store, parkedTabs(full.url(0), 5));
    EXPECT_FALSE(full.store->deleteWorkspace(active));
    EXPECT_EQ(full.store->activeWorkspaceID.get(), active);
    EXPECT_EQ(full.store->notice.get(), "The workspace could not be deleted: merging exceeds the 64-tab limit.");
}

}  // namespace
