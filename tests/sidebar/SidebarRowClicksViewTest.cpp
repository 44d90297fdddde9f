// Real input on the sidebar's tab list, sent with xdotool to a display of
// this test's own: a double click on a row pins its tab, one on a pinned
// cell unpins it; the keys of the focused list move the selection and the
// tabs, a click leaves them with the list, and an open row menu keeps its
// own.

#include "SidebarFixture.hpp"

#include "support/Display.hpp"

using namespace norvale;
using namespace norvale::sidebartest;
using storetest::idsOf;
using storetest::savedTab;
using storetest::sessionOf;

namespace {

const double kWait = 60;

struct PrivateDisplay {
    PrivateDisplay() { test::usePrivateDisplay(); }
};

struct ClickedSidebar {
    PrivateDisplay display;
    SidebarWindow shown{session(), 900, 700};

    static BrowserSession session() {
        std::vector<SavedTab> saved;
        for (int i = 0; i < 4; ++i) {
            saved.push_back(savedTab("https://site" + std::to_string(i) + ".example/", "Tab " + std::to_string(i)));
            saved.back().pinned = i == 0;
        }
        return sessionOf(saved, saved[1].id);
    }
    SidebarTabList& list() { return shown.sidebar->tabList(); }
    bool still() {
        return test::runMainLoopUntil(
            [&] {
                return !list().rebuildPending() && !list().content().animating() &&
                       list().content().leavingSlots().empty();
            },
            kWait);
    }
    // Two clicks of the first button at a point of the widget.
    void doubleClick(Gtk::Widget& widget, double x, double y) { clickAt(widget, x, y, 2); }
    void clickAt(Gtk::Widget& widget, double x, double y, int clicks) {
        GtkWidget* window = GTK_WIDGET(shown.window.gobj());
        const graphene_point_t inWidget = GRAPHENE_POINT_INIT(float(x), float(y));
        graphene_point_t inWindow;
        ASSERT_TRUE(gtk_widget_compute_point(widget.gobj(), window, &inWidget, &inWindow));
        double dx = 0, dy = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(window), &dx, &dy);
        // A synced move waits for the pointer to move: it starts elsewhere.
        ASSERT_TRUE(test::runXdotool({"mousemove", "0", "0", "mousemove", "--sync",
                                      std::to_string(int(inWindow.x + dx)), std::to_string(int(inWindow.y + dy)),
                                      "click", "--repeat", std::to_string(clicks), "--delay", "60", "1"}));
    }
    // The keyboard follows the pointer without a window manager.
    void activateWindow() {
        ASSERT_TRUE(test::runXdotool({"mousemove", "--sync", "600", "400"}));
        ASSERT_TRUE(test::runMainLoopUntil([&] { return shown.window.is_active(); }, kWait));
    }
    void press(const char* keys) { ASSERT_TRUE(test::runXdotool({"key", "--clearmodifiers", keys})); }
    bool selects(const Uuid& id) {
        return test::runMainLoopUntil([&] { return shown.store->selectedID.get() == id; }, kWait);
    }
};

TEST(SidebarRowClicksViewTest, ADoubleClickPinsARowAndUnpinsAPinnedCell) {
    ClickedSidebar sidebar;
    auto& store = *sidebar.shown.store;
    const auto ids = idsOf(store.tabs.get());
    ASSERT_TRUE(sidebar.still());

    struct Case {
        const char* where;
        std::size_t row;
        double x;  // from the row's leading edge; the middle of its height
    };
    // The free area before the favicon, the title and the favicon.
    for (const Case& c : {Case{"margin", 2, 4}, Case{"title", 3, 120}, Case{"favicon", 1, 20}}) {
        SidebarTabRow* row = sidebar.list().rowFor(ids[c.row]);
        ASSERT_TRUE(row && row->form() == SidebarTabRow::Form::full) << c.where;
        sidebar.doubleClick(*row, c.x, row->get_height() / 2.0);
        EXPECT_TRUE(test::runMainLoopUntil([&] { return store.tabWithID(ids[c.row])->pinned.get(); }, kWait))
            << c.where;
        ASSERT_TRUE(sidebar.still());
    }

    // A double click on a pinned cell unpins it; it goes first among the
    // unpinned tabs.
    SidebarTabRow* cell = sidebar.list().rowFor(ids[0]);
    ASSERT_TRUE(cell && cell->form() == SidebarTabRow::Form::compact);
    sidebar.doubleClick(*cell, cell->get_width() / 2.0, cell->get_height() / 2.0);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !store.tabWithID(ids[0])->pinned.get(); }, kWait));
    ASSERT_TRUE(sidebar.still());
    const auto after = idsOf(store.tabs.get());
    EXPECT_EQ(after.at(3), ids[0]);
    EXPECT_EQ(sidebar.list().rowFor(ids[0])->form(), SidebarTabRow::Form::full);
    EXPECT_EQ(sidebar.list().pinnedRows().size(), 3u);
}

TEST(SidebarRowClicksViewTest, TheKeysOfTheFocusedListMoveTheSelectionAndTheTabs) {
    ClickedSidebar sidebar;
    auto& store = *sidebar.shown.store;
    const auto ids = idsOf(store.tabs.get());
    ASSERT_TRUE(sidebar.still());
    sidebar.activateWindow();
    sidebar.list().grab_focus();
    auto press = [&](const char* keys) { sidebar.press(keys); };
    auto selects = [&](const Uuid& id) { return sidebar.selects(id); };

    press("Down");
    EXPECT_TRUE(selects(ids[2]));
    press("Up");
    press("Up");
    EXPECT_TRUE(selects(ids[0])) << "up to the pinned cell";
    press("Down");
    ASSERT_TRUE(selects(ids[1]));

    // The first unpinned tab does not pass the pinned one; down it goes.
    press("alt+Up");
    press("alt+Down");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return idsOf(store.tabs.get()).at(2) == ids[1]; }, kWait));
    EXPECT_EQ(idsOf(store.tabs.get()), (std::vector<Uuid>{ids[0], ids[2], ids[1], ids[3]}));
    EXPECT_EQ(store.selectedID.get(), ids[1]) << "Alt with an arrow moves the tab, not the selection";

    press("Delete");
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !store.tabWithID(ids[1]); }, kWait));
    store.selectTab(ids[0]);
    press("BackSpace");
    test::spinMainLoop(0.3);
    EXPECT_TRUE(store.tabWithID(ids[0])) << "a pinned tab stays open";
}

TEST(SidebarRowClicksViewTest, AClickLeavesTheKeysWithTheList) {
    ClickedSidebar sidebar;
    auto& store = *sidebar.shown.store;
    const auto ids = idsOf(store.tabs.get());
    ASSERT_TRUE(sidebar.still());
    sidebar.activateWindow();
    auto selects = [&](const Uuid& id) { return sidebar.selects(id); };

    // A pinned cell: it selects, and Down goes on from it.
    SidebarTabRow* cell = sidebar.list().rowFor(ids[0]);
    sidebar.clickAt(*cell, cell->get_width() / 2.0, cell->get_height() / 2.0, 1);
    ASSERT_TRUE(selects(ids[0]));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return sidebar.list().has_focus(); }, kWait));
    sidebar.press("Down");
    EXPECT_TRUE(selects(ids[1]));

    // A title: the list keeps focus, and the close button goes with the
    // pointer.
    SidebarTabRow* row = sidebar.list().rowFor(ids[3]);
    sidebar.clickAt(*row, 120, row->get_height() / 2.0, 1);
    ASSERT_TRUE(selects(ids[3]));
    EXPECT_TRUE(sidebar.list().has_focus());
    EXPECT_FALSE(row->titleButton().has_focus());
    sidebar.press("Up");
    EXPECT_TRUE(selects(ids[2]));
    ASSERT_TRUE(test::runXdotool({"mousemove", "--sync", "850", "650"}));
    EXPECT_TRUE(test::runMainLoopUntil([&] { return row->closeButton().get_opacity() == 0; }, kWait));
}

TEST(SidebarRowClicksViewTest, KeysInAnOpenRowMenuLeaveTheTabsAlone) {
    ClickedSidebar sidebar;
    auto& store = *sidebar.shown.store;
    const auto ids = idsOf(store.tabs.get());
    ASSERT_TRUE(sidebar.still());
    sidebar.activateWindow();
    sidebar.list().grab_focus();
    SidebarTabRow* row = sidebar.list().rowFor(ids[1]);
    row->openContextMenu(40, 20);
    ASSERT_TRUE(row->menu());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return row->menu()->get_mapped(); }, kWait));
    test::spinMainLoop(0.2);
    for (const char* key : {"Down", "Delete", "BackSpace", "alt+Down"}) sidebar.press(key);
    test::spinMainLoop(0.3);
    EXPECT_EQ(store.selectedID.get(), ids[1]);
    EXPECT_EQ(idsOf(store.tabs.get()), ids);
    sidebar.press("Escape");
    EXPECT_TRUE(test::runMainLoopUntil([&] { return !row->menu()->get_mapped(); }, kWait));
}

}  // namespace
