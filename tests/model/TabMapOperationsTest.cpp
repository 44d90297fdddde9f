#include "model/tabmap/TabMapOperations.hpp"

#include <gtest/gtest.h>

using namespace norvale;

namespace {

BrowserWorkspace workspace(const std::string& name, std::optional<TabMapState> map = std::nullopt) {
    BrowserWorkspace w;
    w.id = Uuid::random();
    w.name = name;
    w.tabMap = std::move(map);
    return w;
}

SavedTab openTab(const std::string& title, std::optional<std::string> url = "https://example.com/") {
    return mapSavedTab(Uuid::random(), title, std::move(url), std::nullopt);
}

// The window model's part: store what the operation returns.
void store(std::vector<BrowserWorkspace>& workspaces, const std::optional<Uuid>& active,
           std::optional<TabMapState> map) {
    if (map) activeWorkspace(workspaces, active)->tabMap = std::move(*map);
}

TEST(TabMapOperationsTest, RefreshStoresOnlyWhatChanged) {
    std::vector<BrowserWorkspace> workspaces{workspace("Personal"), workspace("Work")};
    const std::optional<Uuid> active = workspaces[1].id;
    std::vector<SavedTab> tabs{openTab("A"), openTab("B")};

    // Without an active workspace there is nothing to refresh.
    EXPECT_FALSE(refreshedTabMap(workspaces, Uuid::random(), tabs));
    EXPECT_FALSE(refreshedTabMap(workspaces, std::nullopt, tabs));
    EXPECT_TRUE(tabMapNodes(workspaces, std::nullopt, tabs).size() == 2) << "the cards of the open tabs, unstored";

    // A workspace without a map gets one, even an empty one.
    auto empty = refreshedTabMap(workspaces, active, {});
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->nodes.empty());

    store(workspaces, active, refreshedTabMap(workspaces, active, tabs));
    ASSERT_TRUE(workspaces[1].tabMap);
    EXPECT_EQ(workspaces[1].tabMap->nodes.size(), 2u);
    EXPECT_FALSE(workspaces[0].tabMap) << "only the active workspace";
    EXPECT_EQ(tabMapNodes(workspaces, active, tabs), workspaces[1].tabMap->nodes);
    // The second refresh in a row stores nothing.
    EXPECT_FALSE(refreshedTabMap(workspaces, active, tabs));

    // A renamed tab is a change; a closed one stays as a closed card only
    // while it is joined to an open tab.
    tabs[0].title = "A, renamed";
    auto renamed = refreshedTabMap(workspaces, active, tabs);
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->nodes[0].title, "A, renamed");
    store(workspaces, active, renamed);
    tabs.erase(tabs.begin());
    auto closed = refreshedTabMap(workspaces, active, tabs);
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->nodes.size(), 1u);
}

TEST(TabMapOperationsTest, RecordPlacesANewTabUnderItsParent) {
    std::vector<BrowserWorkspace> workspaces{workspace("Personal")};
    const std::optional<Uuid> active = workspaces[0].id;
    const SavedTab parent = openTab("Parent");
    store(workspaces, active, refreshedTabMap(workspaces, active, {parent}));

    const SavedTab child = openTab("Child");
    auto recorded = recordedTabMap(workspaces, active, child, parent.id);
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->nodes.at(1).parentID, parent.id);
    EXPECT_EQ(recorded->nodes.at(1).x, 290);
    store(workspaces, active, recorded);

    // Recording again keeps position and parent, yet is stored again.
    auto again = recordedTabMap(workspaces, active, child, std::nullopt);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *workspaces[0].tabMap);

    // A parent without a card gives a root without parent.
    auto orphan = recordedTabMap(workspaces, active, openTab("Orphan"), Uuid::random());
    ASSERT_TRUE(orphan);
    EXPECT_FALSE(orphan->nodes.back().parentID);

    // A workspace without a map starts from an empty one; no active
    // workspace, nothing to store.
    std::vector<BrowserWorkspace> fresh{workspace("New")};
    auto first = recordedTabMap(fresh, fresh[0].id, child, parent.id);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->nodes.size(), 1u);
    EXPECT_FALSE(recordedTabMap(fresh, Uuid::random(), child, parent.id));

    // A refresh that sees the tab before it is recorded makes it a root,
    // which the record then leaves alone.
    const SavedTab late = openTab("Late");
    store(workspaces, active, refreshedTabMap(workspaces, active, {parent, child, late}));
    auto unmoved = recordedTabMap(workspaces, active, late, parent.id);
    EXPECT_FALSE(unmoved->nodes.back().parentID);
}

TEST(TabMapOperationsTest, ClosedCardsOpenOnlyWebAndLocalFileAddresses) {
    const Uuid web = Uuid::random(), file = Uuid::random(), other = Uuid::random(), none = Uuid::random();
    const std::vector<TabMapNode> nodes{
        {web, std::nullopt, "Web", "https://example.com/page", 0, 0},
        {file, std::nullopt, "File", "file:///tmp/notes.html", 310, 0},
        {other, std::nullopt, "Other", "mailto:someone@example.com", 620, 0},
        {none, std::nullopt, "None", std::nullopt, 930, 0},
    };
    EXPECT_EQ(closedCardAddress(nodes, web)->text(), "https://example.com/page");
    EXPECT_EQ(closedCardAddress(nodes, file)->text(), "file:///tmp/notes.html");
    EXPECT_FALSE(closedCardAddress(nodes, other));
    EXPECT_FALSE(closedCardAddress(nodes, none));
    EXPECT_FALSE(closedCardAddress(nodes, Uuid::random()));
}

TEST(TabMapOperationsTest, SnapshotWorkspacesCarryTheMaps) {
    const SavedTab parkedOpen = openTab("Parked");
    const Uuid parkedClosed = Uuid::random(), loose = Uuid::random();
    BrowserWorkspace parked =
        workspace("Parked", TabMapState{{{parkedOpen.id, std::nullopt, "Old title", std::nullopt, 0, 0},
                                         {parkedClosed, parkedOpen.id, "Closed", std::nullopt, 290, -100},
                                         {loose, std::nullopt, "Loose", std::nullopt, 310, 0}}});
    parked.tabs = {parkedOpen};
    parked.selectedID = parkedOpen.id;
    BrowserWorkspace unmapped = workspace("Never mapped");
    BrowserWorkspace live = workspace("Live");
    live.tabs = {openTab("stale")};
    live.selectedID = live.tabs[0].id;
    const std::vector<BrowserWorkspace> workspaces{parked, unmapped, live};
    const std::vector<SidebarGroup> groups{{Uuid::random(), "Reading", true}};
    const std::vector<SavedTab> tabs{openTab("One"), openTab("Two")};

    const auto copy = snapshotWorkspaces(workspaces, live.id, groups, tabs);
    ASSERT_EQ(copy.size(), 3u);
    // The parked map reconciled with its own tabs.
    ASSERT_EQ(copy[0].tabMap->nodes.size(), 2u);
    EXPECT_EQ(copy[0].tabMap->nodes[0].title, "Parked");
    EXPECT_EQ(copy[0].tabs, parked.tabs);
    EXPECT_EQ(copy[0].selectedID, parkedOpen.id);
    EXPECT_FALSE(copy[1].tabMap);
    // The active entry: no tabs, no selection, the window's groups, its cards.
    EXPECT_TRUE(copy[2].tabs.empty());
    EXPECT_FALSE(copy[2].selectedID);
    EXPECT_EQ(copy[2].groups, groups);
    ASSERT_TRUE(copy[2].tabMap);
    EXPECT_EQ(copy[2].tabMap->nodes.size(), 2u);
    // Present even when the window has no tabs.
    EXPECT_TRUE(snapshotWorkspaces(workspaces, live.id, groups, {})[2].tabMap);
    // Without an active entry the entries are only reconciled.
    EXPECT_EQ(snapshotWorkspaces(workspaces, Uuid::random(), groups, tabs)[2], live);
}

}  // namespace
