/*
 * Drives the sidebar's drag sources and drop targets by calling their handlers directly, with no
 * pointer involved. The fixture wires a TabRowDrag and a TabReorderDrop to a label for each tab,
 * and they share one piece of state, the id being dragged: a drag's start sets it, the drop
 * targets read it, and either a drop or the drag's end clears it. The tests then look at the
 * store's tab order and groups, and at the list of tabs asked to move out.
 */
#include "sidebar/TabRowDrag.hpp"

#include <gtest/gtest.h>
#include <gtkmm/init.h>

#include "model/StoreFixture.hpp"
#include "support/Display.hpp"
#include "support/Views.hpp"

using namespace norvale;
using namespace norvale::storetest;

namespace {

// A window of six asleep tabs, two pinned, with one row label per tab, each
// a drag source and a drop target as the sidebar makes them.
struct DragWindow : test::DisplayReady {
    Window fixture;
    std::shared_ptr<BrowserStore> store;
    Gtk::Window window;
    Gtk::Box list{Gtk::Orientation::VERTICAL};
    std::vector<std::unique_ptr<Gtk::Label>> rows;
    std::vector<std::unique_ptr<TabRowDrag>> drags;
    std::vector<std::unique_ptr<TabReorderDrop>> drops;
    std::optional<Uuid> dragging;
    // Ids passed to the store's moveTabToWindow, in order; nothing is really moved, so the store's
    // tabs stay as they were.
    std::vector<Uuid> movedOut;

    DragWindow() {
        std::vector<SavedTab> tabs;
        for (int index = 0; index < 6; ++index) {
            tabs.push_back(savedTab("https://example.com/" + std::to_string(index), "Tab " + std::to_string(index)));
            // Tabs 0 and 1 are pinned, so the border between the two sides lies between rows 1 and
            // 2.
            tabs.back().pinned = index < 2;
        }
        fixture.writeSession(sessionOf(tabs));
        store = fixture.open();
        store->moveTabToWindow = [this](const Uuid& id) { movedOut.push_back(id); };
        for (const auto& tab : store->tabs.get()) {
            rows.push_back(std::make_unique<Gtk::Label>(tab->title.get()));
            rows.back()->set_size_request(260, 32);
            list.append(*rows.back());
            // A copy for the callbacks, which run long after this loop's tab reference is gone.
            const Uuid id = tab->id();
            TabRowDrag::Actions actions;
            actions.select = [this, id] { store->selectTab(id); };
            actions.started = [this, id] { dragging = id; };
            actions.ended = [this, id](bool outside) {
                dragging.reset();
                // Only an end reported as outside asks for a move; an ordinary end just clears the
                // dragged id.
                if (outside && store->moveTabToWindow) store->moveTabToWindow(id);
            };
            drags.push_back(std::make_unique<TabRowDrag>(*rows.back(), id, DragHandle::wholeRow, actions));
            drops.push_back(std::make_unique<TabReorderDrop>(
                *rows.back(), id, store, [this] { return dragging; }, [this] { dragging.reset(); }));
        }
        window.set_child(list);
        window.set_default_size(300, 260);
        window.present();
        // Rows have no width until the window is laid out, and the tests read both row widths and
        // the window's frame.
        test::runMainLoopUntil([&] { return rows.front()->get_width() > 0; });
    }
    ~DragWindow() {
        // The drops and drags were built on the row labels and the store, so they go first, while
        // both still exist.
        drops.clear();
        drags.clear();
        window.close();
        store->tearDown();
    }
    // An id that is not in the list gives the list's size, not an error, because find then returns
    // the end.
    std::size_t indexOf(const Uuid& id) const {
        const auto ids = idsOf(store->tabs.get());
        return static_cast<std::size_t>(std::find(ids.begin(), ids.end(), id) - ids.begin());
    }
};

}  // namespace

TEST(TabRowDragView, EnteringRowsReordersWithinTheirSideAndJoinsGroups) {
    DragWindow window;
    const auto ids = idsOf(window.store->tabs.get());
    const auto group = window.store->createGroup("Reading");
    ASSERT_TRUE(group);
    window.store->setTabGroup(ids[5], group);

    window.drags[2]->dragBegan();
    ASSERT_EQ(window.dragging, ids[2]);
    // Tab 2 goes from index 2 to 4, and tabs 3 and 4 move up by one.
    window.drops[4]->entered();
    EXPECT_EQ(window.indexOf(ids[2]), 4u) << "moving down lands after the row";
    window.drops[0]->entered();  // a pinned row: never across the border
    EXPECT_EQ(window.indexOf(ids[2]), 4u);
    // Read before entering the row, since the dragged tab is to take the place the group's tab
    // holds now.
    const std::size_t groupRow = window.indexOf(ids[5]);
    window.drops[5]->entered();
    EXPECT_EQ(window.store->tabWithID(ids[2])->groupID.get(), group) << "entering a group's row joins it";
    EXPECT_EQ(window.indexOf(ids[2]), groupRow);
    EXPECT_TRUE(window.drops[5]->dropped());
    EXPECT_FALSE(window.dragging) << "the drop ends the drag";
    // The drag's end still arrives after a successful drop, and must not be taken for a drop
    // outside the window.
    window.drags[2]->dragEnded();
    EXPECT_TRUE(window.movedOut.empty());

    // A drop from elsewhere (no drag of this sidebar) is taken and changes nothing.
    const auto before = idsOf(window.store->tabs.get());
    // The drop above cleared the dragged id, so this target finds no tab to move.
    window.drops[3]->entered();
    EXPECT_TRUE(window.drops[3]->dropped());
    EXPECT_EQ(idsOf(window.store->tabs.get()), before);
}

TEST(TabRowDragView, OnlyADragLeftFarOutsideTheWindowMovesTheTab) {
    DragWindow window;
    const auto ids = idsOf(window.store->tabs.get());
    const DragFrame frame = windowFrame(*window.rows[3]);
    ASSERT_GT(frame.width, 0);
    struct Case {
        const char* name;
        GdkDragCancelReason reason;
        DragPoint end;
        std::size_t moves;
    };
    // The last two cases end at the same point, so only the cancel reason decides: Escape never
    // moves the tab, however far out the pointer is.
    const Case cases[] = {
        {"let go inside the window", GDK_DRAG_CANCEL_NO_TARGET, {100, 100}, 0},
        {"within 16 px of the frame", GDK_DRAG_CANCEL_NO_TARGET, {frame.width + 16, 100}, 0},
        {"far outside", GDK_DRAG_CANCEL_NO_TARGET, {frame.width + 200, 100}, 1},
        {"cancelled with Escape", GDK_DRAG_CANCEL_USER_CANCELLED, {frame.width + 200, 100}, 0},
    };
    for (const auto& testCase : cases) {
        // One window serves all the cases, so the record of the previous one has to go.
        window.movedOut.clear();
        window.drags[3]->dragBegan();
        // The cancel comes before the end, as the end points and reason it carries decide what is
        // reported. Across this call and both dragEnded calls, a far drop must give exactly one
        // move.
        window.drags[3]->dragCancelled(testCase.reason, testCase.end, frame);
        window.drags[3]->dragEnded();
        window.drags[3]->dragEnded();  // a second end report does nothing
        EXPECT_EQ(window.movedOut.size(), testCase.moves) << testCase.name;
        if (testCase.moves) {
            EXPECT_EQ(window.movedOut.front(), ids[3]);
        }
        EXPECT_FALSE(window.dragging) << testCase.name;
    }
}

TEST(TabRowDragView, TheRowsEndsStartNoDrag) {
    DragWindow window;
    // The laid-out width, which can differ from the 260 px requested. Points 10 px from either end
    // fall inside the 32 px that a whole row keeps free of drags.
    const double width = window.rows[2]->get_width();
    EXPECT_FALSE(window.drags[2]->mayBegin(10));
    EXPECT_TRUE(window.drags[2]->mayBegin(width / 2));
    EXPECT_FALSE(window.drags[2]->mayBegin(width - 10));
}
