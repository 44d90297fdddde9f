// The window model's tab map operations with real tabs on the engine:
// toggling the map, opening a card, the morph's end, and moving a card.

#include "StoreFixture.hpp"

#include "support/Display.hpp"
#include "support/FixtureServer.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <limits>

using namespace norvale;
using namespace norvale::storetest;

namespace {

// A window restored with `count` tabs of pages served from 127.0.0.1, the
// first one selected unless told otherwise.
struct MapWindow {
    // Members are destroyed in reverse order, so the store and its web views go before the server
    // that answers them.
    test::FixtureServer server;
    Window window;
    std::vector<SavedTab> saved;
    std::shared_ptr<BrowserStore> store;

    explicit MapWindow(int count = 3, bool selectFirst = true) {
        // Restoring the session can wake a web view, which needs a display, so the display has to
        // be there before the window opens.
        test::ensureDisplay();
        server.serve("/page", "<title>Page</title>");
        // The number in the query gives each tab an address of its own, while a single served path
        // answers them all.
        for (int i = 0; i < count; ++i) saved.push_back(savedTab(server.url("/page") + "?" + std::to_string(i)));
        // With no tabs there is no first one to take, so a count of 0 also means that nothing is
        // selected.
        const std::optional<Uuid> selected =
            selectFirst && !saved.empty() ? std::optional<Uuid>(saved.front().id) : std::nullopt;
        window.writeSession(sessionOf(saved, selected));
        store = window.open();
    }

    // Reads the card as stored in the active workspace, or null if the workspace, its map or the
    // card is missing. The pointer leads into the stored list, so it has to be fetched again after
    // a change.
    const TabMapNode* storedNode(const Uuid& id) const {
        const auto* workspace = activeWorkspace(store->workspaces.get(), store->activeWorkspaceID.get());
        if (!workspace || !workspace->tabMap) return nullptr;
        const auto index = workspace->tabMap->indexOf(id);
        return index ? &workspace->tabMap->nodes[*index] : nullptr;
    }
};

}  // namespace

TEST(BrowserStoreTabMapEngineTest, TogglingOpensOutOfTheSelectedPageAndClosesBackIntoIt) {
    MapWindow map;
    auto& store = *map.store;
    const Uuid selected = map.saved[0].id;
    // A frame left over from an earlier showing, so that the toggle can be seen to clear it.
    store.tabMapGeometry().frames[selected] = TabMapCardFrame{1, 2, 3, 4};
    store.setOverlay(BrowserOverlay::Kind::history);
    // A workspace that lost its map gets one again from the toggle's refresh.
    store.workspaces.edit([](std::vector<BrowserWorkspace>& list) { list.front().tabMap.reset(); });

    store.toggleTabMap();
    EXPECT_TRUE(store.tabMapVisible());
    EXPECT_TRUE(store.tabMapGeometry().frames.empty()) << "the canvas lays the cards out afresh";
    EXPECT_FALSE(store.overlay()) << "the panel closes";
    ASSERT_TRUE(store.workspaces.get().front().tabMap);
    EXPECT_EQ(store.workspaces.get().front().tabMap->nodes.size(), 3u);
    ASSERT_TRUE(store.tabMapMorph.get());
    // A copy, because the next toggle replaces the pending request, and the old one is needed to
    // play its late end.
    const TabMapMorphRequest opening = *store.tabMapMorph.get();
    EXPECT_EQ(opening.tabID, selected);
    EXPECT_TRUE(opening.opening);

    // During the opening morph a toggle starts closing into the page.
    store.toggleTabMap();
    EXPECT_TRUE(store.tabMapVisible()) << "on screen until the closing morph ends";
    ASSERT_TRUE(store.tabMapMorph.get());
    const TabMapMorphRequest closing = *store.tabMapMorph.get();
    // The direction turns around but the page stays the same, and the request gets a new id. That
    // id is what tells the two morphs apart.
    EXPECT_FALSE(closing.opening);
    EXPECT_EQ(closing.tabID, selected);
    EXPECT_NE(closing.id, opening.id);
    store.finishTabMapMorph(opening);
    EXPECT_EQ(store.tabMapMorph.get(), closing) << "the replaced opening morph ends without effect";

    // During the closing morph a toggle turns it back.
    store.toggleTabMap();
    ASSERT_TRUE(store.tabMapMorph.get());
    const TabMapMorphRequest reopening = *store.tabMapMorph.get();
    EXPECT_TRUE(reopening.opening);
    EXPECT_EQ(reopening.tabID, selected);
    EXPECT_NE(reopening.id, closing.id);
    // If this end were accepted, it would hide the map that has just been called back.
    store.finishTabMapMorph(closing);
    EXPECT_TRUE(store.tabMapVisible());
    EXPECT_EQ(store.tabMapMorph.get(), reopening);

    // The opening morph's end leaves the map on screen.
    store.tabMapMorphReady.set(true);
    // The ready flag was raised by hand just before, so that this end can be seen to lower it
    // again.
    store.finishTabMapMorph(reopening);
    EXPECT_TRUE(store.tabMapVisible());
    EXPECT_FALSE(store.tabMapMorph.get());
    EXPECT_FALSE(store.tabMapMorphReady.get());

    // The closing morph's end hides the map and focuses the page.
    store.toggleTabMap();
    ASSERT_TRUE(store.tabMapMorph.get());
    const TabMapMorphRequest last = *store.tabMapMorph.get();
    // Noted before the end and not before the toggle, so the change below belongs to the end of
    // the closing morph.
    const Uuid focus = store.webFocusRequest.get();
    store.finishTabMapMorph(last);
    EXPECT_FALSE(store.tabMapVisible());
    EXPECT_FALSE(store.tabMapMorph.get());
    EXPECT_NE(store.webFocusRequest.get(), focus);
}

TEST(BrowserStoreTabMapEngineTest, WithoutASelectedTabTheMapShowsAndHidesAtOnce) {
    MapWindow map(0);
    auto& store = *map.store;
    // A morph needs a page to grow out of. Without one no request is made, and the map changes at
    // once.
    store.toggleTabMap();
    EXPECT_TRUE(store.tabMapVisible());
    EXPECT_FALSE(store.tabMapMorph.get());
    const Uuid focus = store.webFocusRequest.get();
    store.toggleTabMap();
    EXPECT_FALSE(store.tabMapVisible());
    // Without a morph there is no end to wait for, so the toggle itself moves the focus on hiding.
    EXPECT_NE(store.webFocusRequest.get(), focus);
}

TEST(BrowserStoreTabMapEngineTest, ActivatingAClosedCardOffersItsAddressForANewTab) {
    MapWindow map;
    auto& store = *map.store;
    // A page opened from the first tab, then closed: its card stays under
    // the first tab's as a closed card.
    const std::string closedURL = map.server.url("/page") + "?child";
    // The first tab is given as the parent, and placing the tab in front selects it, which is how
    // the next line learns its id.
    ASSERT_TRUE(store.openTab(address(closedURL), TabPlacement::front, map.saved[0].id));
    const Uuid closedID = store.selectedID.get().value();
    store.closeTab(closedID);
    store.toggleTabMap();
    // Counted after the close, so it is 3 again, and a tab opened by the activation would make it
    // 4.
    const auto tabCount = store.tabs.get().size();
    // Kept in a variable, because the search and the comparison with its end have to run over the
    // same list.
    const auto nodes = store.tabMapNodes();
    const auto card = std::find_if(nodes.begin(), nodes.end(), [&](const TabMapNode& node) { return node.id == closedID; });
    ASSERT_NE(card, nodes.end()) << "the closed tab stays on the map";
    const Uuid focus = store.focusRequest.get();

    // A closed card has no tab to select, so its address is put into the address field, meant for
    // a new tab, and the focus goes there.
    store.activateTabMapNode(closedID);
    ASSERT_TRUE(store.overlay());
    EXPECT_EQ(*store.overlay(), BrowserOverlay::address(AddressIntent::newTab));
    EXPECT_EQ(store.addressText.get(), closedURL);
    EXPECT_NE(store.focusRequest.get(), focus);
    EXPECT_TRUE(store.tabMapVisible()) << "the map stays";
    EXPECT_EQ(store.tabs.get().size(), tabCount) << "nothing opens until the address is submitted";
}

TEST(BrowserStoreTabMapEngineTest, ActivatingAnOpenCardSelectsItsTabAndClosesTheMapIntoIt) {
    MapWindow map;
    auto& store = *map.store;
    const Uuid target = map.saved[2].id;
    store.toggleTabMap();
    // Raised by hand while the opening morph is still pending, to see what the activation does
    // with it.
    store.tabMapMorphReady.set(true);

    store.activateTabMapNode(target);
    EXPECT_EQ(store.selectedID.get(), target);
    EXPECT_TRUE(store.tabs.get()[2]->webView()) << "selected as any selection does";
    EXPECT_TRUE(store.tabMapVisible());
    EXPECT_TRUE(store.tabMapMorphReady.get()) << "kept as it was";
    ASSERT_TRUE(store.tabMapMorph.get());
    // The activation replaces the pending opening morph with a closing one into the chosen card.
    // The ready flag outlives this change and is lowered only when a morph ends.
    const TabMapMorphRequest closing = *store.tabMapMorph.get();
    EXPECT_EQ(closing.tabID, target);
    EXPECT_FALSE(closing.opening);

    // Ids of no open tab, and ends of morphs no longer pending, do nothing.
    store.activateTabMapNode(Uuid::random());
    // The tab and the direction are those of the pending morph and only the id differs, which is
    // enough for it to be ignored.
    store.finishTabMapMorph(TabMapMorphRequest{Uuid::random(), target, false});
    EXPECT_EQ(store.selectedID.get(), target);
    EXPECT_TRUE(store.tabMapVisible());
    EXPECT_EQ(store.tabMapMorph.get(), closing);

    // A map hidden meanwhile stays hidden.
    store.setTabMapVisible(false);
    const Uuid focus = store.webFocusRequest.get();
    // This is the very request that was pending, yet with the map already hidden its end moves no
    // focus. Otherwise it would take the focus from whatever has it by then.
    store.finishTabMapMorph(closing);
    EXPECT_FALSE(store.tabMapVisible());
    EXPECT_EQ(store.webFocusRequest.get(), focus);
}

TEST(BrowserStoreTabMapEngineTest, MovingACardStoresItsClampedPositionAndSaves) {
    // NaN passes through ordinary comparisons as false, so clamping alone would not be sure to
    // stop it. Such values have to be turned away before.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        bool knownCard;
        double x, y;
        bool moves;
        double storedX, storedY;
    };
    // Each axis is held within 1,000,000 either way on its own: 2,000,000 and -5 are stored as
    // 1,000,000 and -5. One value that is not finite refuses the whole move, the good coordinate
    // included. The stored values of the rows that do not move are not read.
    const Case cases[] = {
        {"within the bound", true, 120.5, -40, true, 120.5, -40},
        {"beyond the bound", true, 2'000'000, -5, true, 1'000'000, -5},
        {"below the bound", true, -3e9, 3e9, true, -1'000'000, 1'000'000},
        {"NaN", true, nan, 10, false, 0, 0},
        {"infinite", true, 10, -infinity, false, 0, 0},
        {"no such card", false, 10, 10, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapWindow map;
        auto& store = *map.store;
        // The unknown card gets a random id, while the checks go on watching the second tab's
        // card, which must not move in its place.
        const Uuid id = c.knownCard ? map.saved[1].id : Uuid::random();
        const TabMapNode* before = map.storedNode(map.saved[1].id);
        ASSERT_TRUE(before);
        // Copied as numbers, because the pointer may show the new position, or nothing valid,
        // after the move.
        const double beforeX = before->x;
        const double beforeY = before->y;
        int changes = 0;
        auto connection = store.workspaces.observe([&] { ++changes; });

        store.moveTabMapNode(id, c.x, c.y);
        const TabMapNode* after = map.storedNode(map.saved[1].id);
        ASSERT_TRUE(after);
        // A move that is refused leaves no save due, so the expected answer is the same as whether
        // the card moves.
        EXPECT_EQ(store.savePending(), c.moves);
        if (c.moves) {
            EXPECT_EQ(after->x, c.storedX);
            EXPECT_EQ(after->y, c.storedY);
            EXPECT_EQ(changes, 2) << "x, then y";
        } else {
            EXPECT_EQ(after->x, beforeX);
            EXPECT_EQ(after->y, beforeY);
            EXPECT_EQ(changes, 0) << "a map that is up to date is not stored again";
        }
        // The observer counts into a variable of this round, so it is cut off before the round
        // ends.
        connection.disconnect();
    }
}
