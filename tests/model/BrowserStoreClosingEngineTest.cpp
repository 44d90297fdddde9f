// Closing and reopening tabs in the window model: the selection after a
// close, the closed-tab list, the undo notice, closing other tabs, and
// reopening at the pinned border within the tab limit. Tabs stay asleep but
// the ones selected.

#include "PagedWindow.hpp"

#include "foundation/Language.hpp"
#include "foundation/Messages.hpp"

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::storetest;

namespace {

const BrowserOverlay sidebar = BrowserOverlay::Kind::sidebar;

// In the first case the selections run A, B, C. Closing C takes it out of the history, which then
// ends in B, so tab 1 is selected. With no earlier selection left, the tab to the right follows (C
// gives D), or the tab to the left when the closed one stood last (E gives D).
TEST(BrowserStoreClosingEngineTest, ClosingTheSelectedTabSelectsTheLastOneSelectedElseItsNeighbour) {
    struct Case {
        const char* name;
        int firstSelected;
        std::vector<int> thenSelected;
        std::optional<int> removedMeanwhile;  // leaves the window, stays in the history
        int closed;
        int expected;
    };
    // Tabs A B C D E are 0 1 2 3 4.
    const Case cases[] = {
        {"history ending B, C", 0, {1, 2}, std::nullopt, 2, 1},
        {"history holding only C", 2, {}, std::nullopt, 2, 3},
        {"history holding only E, the last tab", 4, {}, std::nullopt, 4, 3},
        // Only the last entry is tried: B, earlier in the history, is not.
        {"history ending in a tab that left", 0, {1, 3, 2}, 3, 2, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The arguments are the number of tabs, how many of the first ones are pinned, and the
        // index of the tab selected at the start, which is also the first entry of the history.
        PagedWindow paged(5, 0, c.firstSelected);
        auto& store = *paged.store;
        for (int i : c.thenSelected) store.selectTab(paged.id(i));
        // In the last case D leaves before C is closed, so the row is A B C E and the history ends
        // in D once C is out of it. D cannot be selected, and C's neighbour on the right is now E,
        // tab 4.
        if (c.removedMeanwhile) store.removeTab(paged.id(*c.removedMeanwhile));
        store.closeTab(paged.id(c.closed));
        EXPECT_EQ(store.selectedID.get(), paged.id(c.expected));
        EXPECT_TRUE(store.selectedTab()->webView()) << "the new selection wakes";
        const auto& history = store.selectionHistory();
        // The closed ID has to go from the whole history, not just from its end, or a later close
        // could try to select a tab that is no longer there.
        EXPECT_EQ(std::count(history.begin(), history.end(), paged.id(c.closed)), 0);
        EXPECT_EQ(history.back(), paged.id(c.expected));
    }
}

TEST(BrowserStoreClosingEngineTest, ClosingAnotherTabLeavesWhatIsShownAndTheLastTabLeavesOnlyTheSidebar) {
    PagedWindow paged(4);
    auto& store = *paged.store;
    // Address 9 belongs to none of the four tabs. The preview lies over the selected tab 0, so
    // closing tab 3, which is not on screen, must neither dispose it nor take it off the list.
    ASSERT_TRUE(store.openLinkPreview(address(paged.url(9))));
    const auto preview = store.previews.get().back();
    store.closeTab(paged.id(3));
    EXPECT_EQ(store.selectedID.get(), paged.id(0));
    EXPECT_EQ(store.previews.get(), BrowserStore::TabList{preview});
    EXPECT_FALSE(preview->isDisposed());
    store.setOverlay(BrowserOverlay::Kind::history);
    store.closeTab(paged.id(2));
    EXPECT_EQ(store.overlay(), BrowserOverlay(BrowserOverlay::Kind::history));
    EXPECT_EQ(paged.tabIDs(), paged.ids({0, 1}));

    // Closing the selected tab takes the previews over it along; a map
    // shown stays shown.
    ASSERT_TRUE(store.openLinkPreview(address(paged.url(9))));
    // The preview and the selected tab are held in local variables so that isDisposed can still be
    // asked after the store has dropped both from its lists.
    const auto covering = store.previews.get().back();
    store.setTabMapVisible(true);
    const auto closing = store.selectedTab();
    store.closeTab(paged.id(0));
    EXPECT_TRUE(closing->isDisposed());
    EXPECT_TRUE(covering->isDisposed());
    EXPECT_TRUE(store.previews.get().empty());
    EXPECT_TRUE(store.tabMapVisible());
    EXPECT_EQ(store.selectedID.get(), paged.id(1));

    // The last tab: no selection; a shown sidebar stays, any panel closes.
    for (const BrowserOverlay shown : {BrowserOverlay(sidebar), BrowserOverlay(BrowserOverlay::Kind::downloads)}) {
        // Each round needs a fresh window because it ends without tabs. The sidebar must survive
        // the last close, while the downloads panel must give way to no overlay at all.
        PagedWindow one(1);
        one.store->setOverlay(shown);
        one.store->closeTab(one.id(0));
        EXPECT_TRUE(one.store->tabs.get().empty());
        EXPECT_FALSE(one.store->selectedID.get());
        EXPECT_EQ(one.store->overlay(), shown == sidebar ? std::optional(shown) : std::nullopt);
    }
}

TEST(BrowserStoreClosingEngineTest, ClosingAnIdOfNoTabChangesNothing) {
    PagedWindow paged(2);
    auto& store = *paged.store;
    ASSERT_TRUE(store.openLinkPreview(address(paged.url(9))));
    // A preview has an ID of its own, but closeTab looks for it among the tabs alone. The preview
    // therefore stays open, and neither the closed list nor the undo notice changes.
    store.closeTab(store.previews.get().back()->id());
    store.closeTab(Uuid::random());
    EXPECT_EQ(paged.tabIDs(), paged.ids({0, 1}));
    EXPECT_EQ(store.previews.get().size(), 1u);
    EXPECT_TRUE(store.closedTabs().empty());
    EXPECT_FALSE(store.recentlyClosedID.get());
}

TEST(BrowserStoreClosingEngineTest, TheClosedListKeepsTheTenNewestAndNamesThemNewestFirst) {
    // The notice and the page titles below are compared as English text, and the language is
    // shared by the whole process, so it is set before anything is read.
    LanguageCenter::shared().setLanguage(AppLanguage::en);
    PagedWindow paged(13);
    auto& store = *paged.store;
    // Eleven closes go into a list of ten: tab 1 falls out at the front and tabs 2 to 11 remain.
    // Tab 0 stays selected throughout, and tab 12 is left open beside it.
    for (int i = 1; i <= 11; ++i) store.closeTab(paged.id(i));
    ASSERT_EQ(store.closedTabs().size(), 10u);
    EXPECT_EQ(store.closedTabs().front().id, paged.id(2)) << "the oldest went";
    EXPECT_EQ(store.closedTabs().back().id, paged.id(11));
    EXPECT_EQ(store.closedTabs().back().url, paged.url(11));

    // Tab 1 was closed but has dropped off the list, so its ID finds nothing. The person is told
    // so, and both the open tabs and the ten entries stay as they were.
    store.reopenClosedTabWithID(paged.id(1));
    EXPECT_EQ(store.notice.get(), "That tab is no longer in the list.");
    EXPECT_EQ(paged.tabIDs(), paged.ids({0, 12}));
    EXPECT_EQ(store.closedTabs().size(), 10u);

    const auto summaries = store.closedTabSummaries();
    ASSERT_EQ(summaries.size(), 10u);
    // The summaries run in the opposite direction to closedTabs: that list ends with the newest
    // close, while the summaries begin with it.
    EXPECT_EQ(summaries.front(), (ClosedTabSummary{paged.id(11), "Page 11"}));
    EXPECT_EQ(summaries.back(), (ClosedTabSummary{paged.id(2), "Page 2"}));
}

TEST(BrowserStoreClosingEngineTest, AClosedTabWithoutTitleIsSummarisedByItsAddressElseAsUntitled) {
    PagedWindow paged(1);
    auto& store = *paged.store;
    SavedTab addressOnly = savedTab(paged.url(5), "");
    SavedTab bare;
    // This tab has neither title nor address, but it still needs an ID of its own, since closeTab
    // finds it by that.
    bare.id = Uuid::random();
    for (const SavedTab& saved : {addressOnly, bare}) {
        ASSERT_TRUE(store.adoptTab(saved));
        store.closeTab(saved.id);
    }
    // The same two closed entries are summarised in both languages. The placeholder must follow
    // the language at the time of the call, so it cannot be a title fixed when the tab was closed.
    for (const auto& [language, untitled] :
         {std::pair{AppLanguage::en, "Untitled tab"}, std::pair{AppLanguage::tr, "Başlıksız sekme"}}) {
        LanguageCenter::shared().setLanguage(language);
        const auto summaries = store.closedTabSummaries();
        ASSERT_EQ(summaries.size(), 2u);
        // The bare tab was closed second and so comes first here. It has nothing to show but the
        // placeholder, while the entry after it falls back to its address in either language.
        EXPECT_EQ(summaries[0].title, untitled);
        EXPECT_EQ(summaries[1].title, paged.url(5));
    }
    // The language outlives this test, so English is put back for the tests that run after it in
    // the same process.
    LanguageCenter::shared().setLanguage(AppLanguage::en);
}

TEST(BrowserStoreClosingEngineTest, TheUndoNoticeNamesTheLatestCloseForSixSecondsAfterIt) {
    PagedWindow paged(4);
    auto& store = *paged.store;
    auto& clock = paged.window.clock;
    store.closeTab(paged.id(3));
    EXPECT_EQ(store.recentlyClosedID.get(), paged.id(3));
    // The first notice would end at second 6. The second close comes at second 4 and moves the end
    // to second 10, so the notice still stands at 9.9 and is gone at 10.1.
    clock.advance(4);
    store.closeTab(paged.id(2));
    EXPECT_EQ(store.recentlyClosedID.get(), paged.id(2));
    clock.advance(5.9);
    EXPECT_EQ(store.recentlyClosedID.get(), paged.id(2)) << "the first close's timer was replaced";
    clock.advance(0.2);
    EXPECT_FALSE(store.recentlyClosedID.get());

    // Reopening the tab of the notice takes the notice away; reopening
    // another leaves it.
    store.closeTab(paged.id(1));
    // Tab 3 is still on the closed list although the notice names tab 1. Reopening it must not
    // clear the notice, which is tied to one ID and not to reopening as such.
    store.reopenClosedTabWithID(paged.id(3));
    EXPECT_EQ(store.recentlyClosedID.get(), paged.id(1));
    store.reopenClosedTabWithID(paged.id(1));
    EXPECT_FALSE(store.recentlyClosedID.get());

    // A window gone before its timer ends leaves nothing behind to run.
    store.closeTab(paged.id(0));
    // The store is destroyed while the six seconds still run, and the clock is then moved past
    // their end. A timer left on the clock would call into a store that no longer exists.
    paged.store.reset();
    clock.advance(10);
}

TEST(BrowserStoreClosingEngineTest, ClosingOtherTabsSparesPinnedTabsAndWithTheFlagTheLeftSide) {
    struct Case {
        const char* name;
        int pinned;  // of six tabs, the first ones
        int kept;
        OtherTabs which;
        int selected;
        std::vector<int> left;
    };
    // In the third case tab 0 is pinned and tab 3 is kept, so 1, 2, 4 and 5 close and 0 and 3
    // remain. In the second case the kept tab is itself pinned, and its pinned neighbour 1 stays
    // although it lies to the right.
    const Case cases[] = {
        {"to the right of the second of six", 0, 1, OtherTabs::toTheRight, 4, {0, 1}},
        {"to the right of a pinned tab", 2, 0, OtherTabs::toTheRight, 0, {0, 1}},
        {"both sides of the fourth", 1, 3, OtherTabs::bothSides, 2, {0, 3}},
        {"both sides of a pinned tab", 2, 1, OtherTabs::bothSides, 1, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PagedWindow paged(6, c.pinned, c.selected);
        auto& store = *paged.store;
        store.closeOtherTabs(paged.id(c.kept), c.which);
        std::vector<Uuid> left;
        for (int i : c.left) left.push_back(paged.id(i));
        EXPECT_EQ(paged.tabIDs(), left);
        // Tab 5 closes in all four cases. The notice names it because it is the last to be closed,
        // whichever tab was selected.
        EXPECT_EQ(store.recentlyClosedID.get(), paged.id(5)) << "the rightmost closed";
        // The selected tab closes in the first case (4) and in the third (2). For those the test
        // asks only that some tab is selected; in the other two the selection must not move.
        const bool selectionClosed = std::find(c.left.begin(), c.left.end(), c.selected) == c.left.end();
        if (!selectionClosed) {
            EXPECT_EQ(store.selectedID.get(), paged.id(c.selected));
        }
        EXPECT_TRUE(store.selectedTab());
    }
    // An ID that no tab has must not be read as "keep nothing": with both sides asked for, the two
    // tabs stay open.
    PagedWindow paged(2);
    paged.store->closeOtherTabs(Uuid::random(), OtherTabs::bothSides);
    EXPECT_EQ(paged.store->tabs.get().size(), 2u);
}

TEST(BrowserStoreClosingEngineTest, AReopenedTabComesBackAtThePinnedBorderWithItsPinAndGroup) {
    // Tabs 0 and 1 are pinned and tab 4 is selected. Closing 0 and then 3 leaves 1, 2, 4 with a
    // single pinned tab, so the border lies at index 1 for both reopenings below.
    PagedWindow paged(5, 2, 4);
    auto& store = *paged.store;
    const auto group = store.createGroup("Reading");
    ASSERT_TRUE(group);
    store.setTabGroup(paged.id(3), group);
    store.setOverlay(BrowserOverlay::Kind::history);
    store.closeTab(paged.id(0));
    store.closeTab(paged.id(3));

    store.reopenClosedTabWithID(paged.id(3));
    EXPECT_EQ(paged.tabIDs(), paged.ids({1, 3, 2, 4})) << "the first unpinned tab";
    const auto reopened = store.selectedTab();
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->id(), paged.id(3));
    EXPECT_TRUE(reopened->webView());
    EXPECT_EQ(reopened->groupID.get(), group);
    EXPECT_FALSE(reopened->pinned.get());
    EXPECT_EQ(store.selectionHistory().back(), paged.id(3));
    EXPECT_FALSE(store.overlay()) << "the panel closes";

    store.setOverlay(sidebar);
    // The tab goes in at index 1 again, but this time it is pinned, so it ends the pinned run
    // where tab 3 began the unpinned one. Pinned tabs thus stay together at the front.
    store.reopenClosedTabWithID(paged.id(0));
    EXPECT_EQ(paged.tabIDs(), paged.ids({1, 0, 3, 2, 4})) << "the last pinned tab";
    EXPECT_TRUE(store.selectedTab()->pinned.get());
    EXPECT_EQ(store.overlay(), sidebar);
    EXPECT_TRUE(store.closedTabs().empty());
    EXPECT_TRUE(store.savePending());
}

TEST(BrowserStoreClosingEngineTest, ReopeningIsRefusedAt64TabsAndTheEntryStays) {
    LanguageCenter::shared().setLanguage(AppLanguage::en);
    PagedWindow paged(64);
    auto& store = *paged.store;
    store.closeTab(paged.id(63));
    // The adopted tab takes the place that closing tab 63 left free, so the window is full again
    // while the closed list still holds an entry to reopen.
    ASSERT_TRUE(store.adoptTab(savedTab(paged.url(64))));
    ASSERT_EQ(store.tabs.get().size(), 64u);

    store.reopenClosedTabWithID(paged.id(63));
    EXPECT_EQ(store.notice.get(), "The tab limit is full; close a tab first.");
    ASSERT_EQ(store.closedTabs().size(), 1u);
    // Restoring an entry directly meets the same limit but answers with the general limit message,
    // where reopening by ID has a sentence of its own. Neither way adds a tab.
    store.restoreClosedTab(store.closedTabs().front());
    EXPECT_EQ(store.notice.get(), tabLimitMessage(64));
    EXPECT_EQ(store.tabs.get().size(), 64u);

    // Previews do not count against reopening.
    store.closeTab(paged.id(62));
    // Closing tab 62 leaves 63 tabs. If the preview counted as one, the window would be full and
    // the reopening refused. Instead tab 63 comes back as the 64th, and only the entry for tab 62
    // stays on the list.
    ASSERT_TRUE(store.openLinkPreview(address(paged.url(70))));
    store.notice.set(std::nullopt);
    store.reopenClosedTabWithID(paged.id(63));
    EXPECT_FALSE(store.notice.get());
    EXPECT_EQ(store.tabs.get().size(), 64u);
    EXPECT_EQ(store.closedTabs().size(), 1u);
}

TEST(BrowserStoreClosingEngineTest, AReopenedTabComesBackWithItsBackHistory) {
    const double wait = 30;  // an upper bound only
    PagedWindow paged(2);
    auto& store = *paged.store;
    const auto tab = store.selectedTab();
    // The first page must be showing before the tab moves on. Otherwise the second address might
    // replace it without leaving an entry to go back to.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return paged.shows(*tab, paged.url(0)); }, wait));
    tab->navigate(address(paged.url(5)));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return paged.shows(*tab, paged.url(5)) && tab->canGoBack.get(); }, wait));

    store.closeTab(tab->id());
    // The back history travels in the interaction state stored with the closed entry. Without it
    // the tab could only load its address again and would have nothing to go back to.
    ASSERT_TRUE(store.closedTabs().back().interactionState);
    store.reopenClosedTabWithID(tab->id());
    const auto reopened = store.selectedTab();
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->id(), tab->id());
    EXPECT_TRUE(test::runMainLoopUntil(
        [&] { return paged.shows(*reopened, paged.url(5)) && reopened->canGoBack.get(); }, wait));
}

}  // namespace
