// Sidebar groups and typed names in the window model, with asleep tabs:
// the name rule, the group limit and order, and putting tabs into groups.

#include "StoreFixture.hpp"

#include "foundation/Language.hpp"

#include <gtest/gtest.h>

using namespace norvale;
using namespace norvale::storetest;

namespace {

std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// A window of asleep tabs, none selected, the first `pinned` of them pinned.
std::shared_ptr<BrowserStore> windowOf(Window& window, int count, int pinned = 0) {
    auto store = window.open();
    BrowserStore::TabList tabs;
    for (int i = 0; i < count; ++i) {
        tabs.push_back(window.looseTab(*store));
        tabs.back()->pinned.set(i < pinned);
    }
    store->tabs.set(tabs);
    return store;
}

TEST(BrowserStoreGroupsTest, NamesAreTrimmedAndCutToTheirLimitInUserPerceivedCharacters) {
    struct Case {
        const char* name;
        std::string typed;
        std::optional<std::string> stored;  // none: refused
    };
    const std::string accented = "e\u0301";  // one character of two code points
    const Case cases[] = {
        {"blanks and line breaks only", " \t\n\r\u00a0\u2003 ", std::nullopt},
        {"empty", "", std::nullopt},
        {"blanks around", "  \n Work \t", "Work"},
        {"150 characters", repeated("a", 150), repeated("a", 100)},
        {"150 accented characters", repeated(accented, 150), repeated(accented, 100)},
        // Nothing is trimmed after the cut.
        {"a blank at the cut", repeated("a", 99) + " b", repeated("a", 99) + " "},
    };
    Window window;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = windowOf(window, 1);
        const auto group = store->createGroup(c.typed);
        ASSERT_EQ(group.has_value(), c.stored.has_value());
        if (group) {
            EXPECT_EQ(store->groups.get().front().name, *c.stored);
        }
        const auto workspace = store->createWorkspace(c.typed);
        ASSERT_EQ(workspace.has_value(), c.stored.has_value());
        if (workspace) {
            EXPECT_EQ(store->activeWorkspaceName(), *c.stored);
        }

        // Renaming follows the same rule and leaves the old name when refused.
        const Uuid kept = *store->createGroup("Kept");
        store->renameGroup(kept, c.typed);
        EXPECT_EQ(store->groups.get().front().name, c.stored.value_or("Kept"));
        const std::string before = store->activeWorkspaceName();
        store->renameWorkspace(*store->activeWorkspaceID.get(), c.typed);
        EXPECT_EQ(store->activeWorkspaceName(), c.stored.value_or(before));
    }
}

TEST(BrowserStoreGroupsTest, ACustomTitleIsCutTo512AndAnEmptyOneClearsIt) {
    Window window;
    auto store = windowOf(window, 1);
    const auto tab = store->tabs.get()[0];
    store->renameTab(tab->id(), "  Notes \n");
    EXPECT_EQ(tab->customTitle.get(), "Notes");
    EXPECT_TRUE(store->savePending());
    store->renameTab(tab->id(), repeated("\u00e7", 600));
    EXPECT_EQ(tab->customTitle.get(), repeated("\u00e7", 512));
    store->renameTab(tab->id(), " \n ");
    EXPECT_FALSE(tab->customTitle.get());
    store->renameTab(Uuid::random(), "Nobody");
}

TEST(BrowserStoreGroupsTest, NewGroupsComeFirstUpTo64) {
    Window window;
    auto store = windowOf(window, 0);
    const auto a = store->createGroup("A");
    const auto b = store->createGroup("B");
    ASSERT_TRUE(a && b);
    ASSERT_EQ(store->groups.get().size(), 2u);
    EXPECT_EQ(store->groups.get()[0], (SidebarGroup{*b, "B", false}));
    EXPECT_EQ(store->groups.get()[1], (SidebarGroup{*a, "A", false}));
    for (int i = 2; i < 64; ++i) ASSERT_TRUE(store->createGroup("G"));
    EXPECT_FALSE(store->createGroup("One too many"));
    EXPECT_EQ(store->groups.get().size(), 64u);

    store->toggleGroupCollapsed(*a);
    EXPECT_TRUE(store->groups.get().back().collapsed);
    store->toggleGroupCollapsed(*a);
    EXPECT_FALSE(store->groups.get().back().collapsed);
}

TEST(BrowserStoreGroupsTest, ADeletedGroupLeavesItsTabsInPlaceUngrouped) {
    Window window;
    auto store = windowOf(window, 3);
    const auto tabs = store->tabs.get();
    const Uuid kept = *store->createGroup("Kept");
    const Uuid doomed = *store->createGroup("Doomed");
    store->setTabGroup(tabs[0]->id(), doomed);
    store->setTabGroup(tabs[1]->id(), kept);
    store->setTabGroup(tabs[2]->id(), doomed);
    store->deleteGroup(doomed);
    EXPECT_EQ(store->groups.get(), (std::vector<SidebarGroup>{{kept, "Kept", false}}));
    EXPECT_EQ(store->tabs.get(), tabs);
    EXPECT_FALSE(tabs[0]->groupID.get());
    EXPECT_EQ(tabs[1]->groupID.get(), kept);
    EXPECT_FALSE(tabs[2]->groupID.get());
    for (const auto& tab : tabs) EXPECT_FALSE(tab->isDisposed());
}

TEST(BrowserStoreGroupsTest, OnlyUnpinnedTabsJoinGroupsThatExist) {
    Window window;
    auto store = windowOf(window, 2, 1);
    const auto pinned = store->tabs.get()[0];
    const auto unpinned = store->tabs.get()[1];
    const Uuid group = *store->createGroup("G");
    store->setTabGroup(pinned->id(), group);
    EXPECT_FALSE(pinned->groupID.get());
    store->setTabGroup(unpinned->id(), Uuid::random());
    EXPECT_FALSE(unpinned->groupID.get());
    store->setTabGroup(unpinned->id(), group);
    EXPECT_EQ(unpinned->groupID.get(), group);
    store->setTabGroup(unpinned->id(), std::nullopt);
    EXPECT_FALSE(unpinned->groupID.get());
}

TEST(BrowserStoreGroupsTest, ADroppedTabTakesTheTargetsGroupAndPlaceOnItsSideOfThePins) {
    Window window;
    auto store = windowOf(window, 5, 1);
    const auto tabs = store->tabs.get();
    const Uuid group = *store->createGroup("G");
    store->setTabGroup(tabs[3]->id(), group);

    // Onto a pinned tab: nothing.
    store->dropTab(tabs[2]->id(), tabs[0]->id());
    EXPECT_EQ(store->tabs.get(), tabs);
    // Onto itself: nothing.
    store->dropTab(tabs[3]->id(), tabs[3]->id());
    EXPECT_EQ(store->tabs.get(), tabs);
    EXPECT_EQ(tabs[3]->groupID.get(), group);

    // From above, onto a grouped tab: after it, in its group.
    store->dropTab(tabs[1]->id(), tabs[3]->id());
    EXPECT_EQ(store->tabs.get(), (BrowserStore::TabList{tabs[0], tabs[2], tabs[3], tabs[1], tabs[4]}));
    EXPECT_EQ(tabs[1]->groupID.get(), group);
    // From below, onto an ungrouped tab: before it, out of the group.
    store->dropTab(tabs[1]->id(), tabs[2]->id());
    EXPECT_EQ(store->tabs.get(), (BrowserStore::TabList{tabs[0], tabs[1], tabs[2], tabs[3], tabs[4]}));
    EXPECT_FALSE(tabs[1]->groupID.get());
    store->dropTab(Uuid::random(), tabs[2]->id());
    EXPECT_EQ(store->tabs.get(), tabs);
}

TEST(BrowserStoreGroupsTest, TheWorkspaceLimitIs32AndTheActiveOneStays) {
    LanguageCenter::shared().setLanguage(AppLanguage::en);
    Window window;
    auto store = windowOf(window, 0);
    EXPECT_EQ(store->activeWorkspaceName(), "Personal");
    std::optional<Uuid> last;
    for (int i = 1; i < 32; ++i) {
        last = store->createWorkspace("W" + std::to_string(i));
        ASSERT_TRUE(last);
    }
    EXPECT_EQ(store->activeWorkspaceID.get(), last);
    EXPECT_EQ(store->workspaces.get().back().id, *last) << "appended last";
    EXPECT_FALSE(store->createWorkspace("One too many"));
    EXPECT_EQ(store->workspaces.get().size(), 32u);
    EXPECT_EQ(store->activeWorkspaceID.get(), last);
    EXPECT_EQ(store->activeWorkspaceName(), "W31");
}

}  // namespace
