// The tab list moving on the frame clock of a real window: rows that come,
// go and move, a group that collapses and expands (and turns back half way),
// the selection marker's glide, and what changes while motion is reduced.

#include "SidebarFixture.hpp"

#include "foundation/visual/AccessibilityPreferences.hpp"
#include "sidebar/TabListMotion.hpp"
#include "support/Display.hpp"

using namespace norvale;
using namespace norvale::sidebartest;
using storetest::idsOf;
using storetest::savedTab;
using storetest::sessionOf;

namespace {

// The waits below stop on a condition, with this value as their limit, so a test depends on what
// the list reports and not on how long an animation lasts.
const double kWait = 60;

// Eight tabs: two pinned, three in "News", three with no group.
struct MovingList {
    SidebarWindow shown;
    SidebarGroup news{Uuid::random(), "News", false};
    std::vector<Uuid> ids;

    // Groups are not part of the saved session, so they are set on the finished store and the list
    // is rebuilt at once. Waiting until it settles lets each test start from rest. EXPECT is used
    // because a fatal ASSERT returns from its function, which a constructor does not allow.
    MovingList() : shown(session(), 1100, 900) {
        shown.store->groups.set({news});
        for (std::size_t i = 2; i < 5; ++i) shown.store->tabs.get()[i]->groupID.set(news.id);
        list().rebuildNow();
        ids = idsOf(shown.store->tabs.get());
        EXPECT_TRUE(settled());
    }
    // The animation setting belongs to the default GtkSettings, which outlive this object.
    // Restoring it here also covers a test that an ASSERT ends early, so later tests still run
    // with full motion.
    ~MovingList() { setMotion(MotionSetting::full); }
    // Tabs 0 and 1 are pinned and tab 5 is selected. Once the constructor has put tabs 2 to 4 in
    // the group, the selected one is the first row below it.
    static BrowserSession session() {
        std::vector<SavedTab> saved;
        for (int i = 0; i < 8; ++i) {
            saved.push_back(savedTab("https://site" + std::to_string(i) + ".example/", "Tab " + std::to_string(i)));
            saved.back().pinned = i < 2;
        }
        return sessionOf(saved, saved[5].id);
    }

    SidebarTabList& list() { return shown.sidebar->tabList(); }
    // The result is null for a tab without a row, and also for a row whose direct parent is no
    // TabListSlot, so callers assert on it before use.
    TabListSlot* slotOf(const Uuid& id) {
        SidebarTabRow* row = list().rowFor(id);
        return row ? dynamic_cast<TabListSlot*>(row->get_parent()) : nullptr;
    }
    // Every element at rest and nothing on its way out.
    bool atRest() {
        // A pending rebuild counts as motion, because it can still start new animations after the
        // current ones have ended.
        if (list().rebuildPending() || list().content().animating() || list().markerGliding() ||
            !list().content().leavingSlots().empty())
            return false;
        // The flags alone would miss an animation that ended slightly off. Comparing with a
        // default SlotLook demands that each element has landed exactly in its place.
        for (TabListSlot* item : list().content().items())
            if (item->look() != SlotLook{}) return false;
        return true;
    }
    bool settled() {
        return test::runMainLoopUntil([&] { return atRest(); }, kWait);
    }
    static void setMotion(MotionSetting motion) {
        g_object_set(gtk_settings_get_default(), "gtk-enable-animations", motion == MotionSetting::full, nullptr);
    }
};

TEST(SidebarTabListMotionViewTest, ACollapsingGroupsMembersLeaveAndTheRowsBelowMoveUp) {
    MovingList moving;
    auto& list = moving.list();
    // The row pointers are taken before the collapse, since rowFor returns null for these tabs
    // once they have left.
    std::vector<SidebarTabRow*> members;
    for (std::size_t i = 2; i < 5; ++i) members.push_back(list.rowFor(moving.ids[i]));
    SidebarGroupHeader* header = list.groupHeaders().at(0);
    EXPECT_EQ(header->chevron().angle(), 90) << "expanded: pointing down";

    // Rebuilding directly, without running the main loop, lets the leaving slots be looked at
    // before a frame has moved them.
    moving.shown.store->toggleGroupCollapsed(moving.news.id);
    list.rebuildNow();
    // The members stay on screen, on their way out, and take no clicks.
    const auto leaving = list.content().leavingSlots();
    ASSERT_EQ(leaving.size(), 3u);
    for (TabListSlot* slot : leaving) {
        // The leaving slots must hold the very widgets that were shown before, not new ones made
        // for the animation.
        EXPECT_NE(std::find(members.begin(), members.end(), slot->child()), members.end());
        EXPECT_FALSE(slot->get_can_target());
    }
    EXPECT_EQ(list.groupHeaders().at(0), header) << "the header is kept";
    // The rows below are drawn from where they were, lower down.
    TabListSlot* below = moving.slotOf(moving.ids[5]);
    ASSERT_TRUE(below);
    // A positive offsetY draws the row below its final place. The layout has already closed the
    // gap, and the offset shrinks to 0 as the row moves up.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return below->look().offsetY > 0; }, kWait));
    // Opacity is waited for first. Once it has dropped, scale and chevron must have moved too,
    // which the next two lines check without another wait.
    EXPECT_TRUE(test::runMainLoopUntil([&] { return leaving[0]->look().opacity < 1; }, kWait));
    EXPECT_LT(leaving[0]->look().scale, 1);
    EXPECT_LT(header->chevron().angle(), 90);

    ASSERT_TRUE(moving.settled());
    EXPECT_EQ(header->chevron().angle(), 0);
    EXPECT_EQ(list.rowFor(moving.ids[2]), nullptr);
    // The kept slot is compared here, while the pointers in members and leaving are no longer
    // used, as those rows are gone from the list by now.
    EXPECT_EQ(below->look(), SlotLook{});
}

TEST(SidebarTabListMotionViewTest, ExpandingHalfWayTurnsTheSameRowsBackFromWhereTheyAre) {
    MovingList moving;
    auto& list = moving.list();
    SidebarTabRow* member = list.rowFor(moving.ids[3]);
    moving.shown.store->toggleGroupCollapsed(moving.news.id);
    list.rebuildNow();
    // The slot is reached through the widget found before the collapse, so this does not depend on
    // rowFor still knowing a row that is on its way out.
    auto* slot = dynamic_cast<TabListSlot*>(member->get_parent());
    ASSERT_TRUE(slot && slot->leaving());
    // Below 0.9 the look differs clearly from a resting row, so a restart from either end of the
    // animation would show in the comparison below.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return slot->look().opacity < 0.9; }, kWait));

    moving.shown.store->toggleGroupCollapsed(moving.news.id);
    // The copy is taken right before the rebuild, with no main loop in between. No frame can
    // change the look meanwhile, which is why the opacities can be compared exactly.
    const SlotLook drawn = slot->look();
    list.rebuildNow();
    EXPECT_TRUE(list.content().leavingSlots().empty());
    EXPECT_EQ(list.rowFor(moving.ids[3]), member) << "the same row comes back";
    EXPECT_FALSE(slot->leaving());
    // Leaving slots give up pointer input, so coming back has to restore it or the row would
    // ignore clicks.
    EXPECT_TRUE(slot->get_can_target());
    EXPECT_EQ(slot->look().opacity, drawn.opacity) << "from where it was, not from the start";
    ASSERT_TRUE(moving.settled());
    EXPECT_EQ(list.groupHeaders().at(0)->chevron().angle(), 90);
}

TEST(SidebarTabListMotionViewTest, NewRowsGrowInClosedRowsFadeOutAndMovedRowsSlide) {
    MovingList moving;
    auto& store = *moving.shown.store;
    auto& list = moving.list();

    // The tab is assembled by hand: created outside the store, wired to it and then appended to
    // its tabs. The list learns of it by the last step.
    auto opened = moving.shown.model.looseTab(store, "https://new.example/");
    store.wireTab(opened);
    store.tabs.edit([&](auto& tabs) { tabs.push_back(opened); });
    list.rebuildNow();
    TabListSlot* entering = moving.slotOf(opened->id());
    ASSERT_TRUE(entering);
    // This is read before the main loop runs, so it is the look the slot starts with, not a later
    // frame.
    EXPECT_EQ(entering->look(), enteringLook(MotionSetting::full));
    EXPECT_EQ(entering->look().scale, 0.94);
    ASSERT_TRUE(moving.settled());
    EXPECT_EQ(entering->look(), SlotLook{});

    // Moving the last ungrouped tab to the top of the unpinned ones: it is
    // drawn from below, the rows it passes from above.
    const std::size_t last = store.tabs.get().size() - 1;
    // There are nine tabs now, so last is 8, the tab just opened. Index 2 is the first place after
    // the two pinned tabs, and entering is still that tab's slot.
    store.moveTab(last, 2);
    list.rebuildNow();
    EXPECT_TRUE(test::runMainLoopUntil([&] { return entering->look().offsetY != 0; }, kWait));
    ASSERT_TRUE(moving.settled());

    SidebarTabRow* closing = list.rowFor(moving.ids[6]);
    store.closeTab(moving.ids[6]);
    list.rebuildNow();
    const auto leaving = list.content().leavingSlots();
    // The wait before closing matters for this count: with nothing else on its way out, the closed
    // tab is the one leaving slot.
    ASSERT_EQ(leaving.size(), 1u);
    EXPECT_EQ(leaving[0]->child(), closing);
    ASSERT_TRUE(moving.settled());
    EXPECT_EQ(list.rowFor(moving.ids[6]), nullptr);
}

TEST(SidebarTabListMotionViewTest, TheSelectionMarkerGlidesFromTheOldRowToTheNewOne) {
    MovingList moving;
    auto& store = *moving.shown.store;
    auto& list = moving.list();
    SidebarTabRow* from = list.rowFor(moving.ids[5]);
    SidebarTabRow* to = list.rowFor(moving.ids[2]);
    ASSERT_TRUE(from->showsMarker());

    store.selectTab(moving.ids[2]);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return list.markerGliding(); }, kWait));
    // The marker changes rows as soon as the glide begins. The new row carries it and draws it
    // displaced, while the old row has none.
    EXPECT_FALSE(from->showsMarker());
    EXPECT_TRUE(to->showsMarker());
    EXPECT_GT(to->markerGlide().dy, 0) << "drawn from the row below, where it was";

    // A new selection half way glides on from where the marker is drawn,
    // and the row it leaves stops carrying it.
    SidebarTabRow* cell = list.rowFor(moving.ids[0]);
    store.selectTab(moving.ids[0]);
    // No main loop runs between the selection and this check, so the row left half way must drop
    // its displacement within selectTab itself.
    EXPECT_EQ(to->markerGlide(), SidebarTabRow::MarkerGlide{});
    // The pinned cell lies above the row the marker was on, so the marker again starts lower than
    // its target and dy is positive.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return cell->markerGlide().dy > 0; }, kWait));
    EXPECT_NE(cell->markerGlide().heightScale, 1) << "a cell's marker is shorter than a row's";
    ASSERT_TRUE(moving.settled());
    EXPECT_EQ(cell->markerGlide(), SidebarTabRow::MarkerGlide{});
}

TEST(SidebarTabListMotionViewTest, UnderReducedMotionTheMarkerJumpsAndRowsOnlyFade) {
    MovingList moving;
    auto& store = *moving.shown.store;
    auto& list = moving.list();
    MovingList::setMotion(MotionSetting::reduced);
    // The switch must have reached the shared preferences before anything moves, or the rest would
    // be testing full motion.
    ASSERT_EQ(AccessibilityPreferences::shared().motion(), MotionSetting::reduced);

    store.selectTab(moving.ids[2]);
    // Nothing is expected to happen, so there is no condition to wait for. The loop just gets a
    // moment in which a glide could have begun.
    test::spinMainLoop(0.1);
    EXPECT_FALSE(list.markerGliding());
    EXPECT_EQ(list.rowFor(moving.ids[2])->markerGlide(), SidebarTabRow::MarkerGlide{});
    EXPECT_TRUE(list.rowFor(moving.ids[2])->showsMarker());

    auto opened = moving.shown.model.looseTab(store, "https://new.example/");
    store.wireTab(opened);
    store.tabs.edit([&](auto& tabs) { tabs.push_back(opened); });
    list.rebuildNow();
    TabListSlot* entering = moving.slotOf(opened->id());
    ASSERT_TRUE(entering);
    // The same insertion starts at a scale of 0.94 under full motion. Comparing the whole look
    // also rules out a slide.
    EXPECT_EQ(entering->look(), (SlotLook{0, 0, 0, 1})) << "a plain fade";
    ASSERT_TRUE(moving.settled());

    store.toggleGroupCollapsed(moving.news.id);
    list.rebuildNow();
    for (TabListSlot* slot : list.content().leavingSlots()) EXPECT_EQ(slot->look().scale, 1);
    ASSERT_TRUE(moving.settled());
}

TEST(SidebarTabListMotionViewTest, TheListScrollsTheNewSelectionToItsMiddle) {
    std::vector<SavedTab> saved;
    for (int i = 0; i < 24; ++i) saved.push_back(savedTab("https://site" + std::to_string(i) + ".example/", "T"));
    SidebarWindow shown(sessionOf(saved, saved[0].id), 1100, 560);
    auto& store = *shown.store;
    auto& list = shown.sidebar->tabList();
    const SidebarGroup shut{Uuid::random(), "Shut", true};
    store.groups.set({shut});
    store.tabs.get()[23]->groupID.set(shut.id);
    list.rebuildNow();
    auto adjustment = list.get_vadjustment();
    // The adjustment has no useful range until the window is laid out, and a selection made
    // earlier would have nothing to scroll.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return adjustment->get_upper() > adjustment->get_page_size(); }, kWait))
        << "the list must be taller than its view";
    ASSERT_EQ(adjustment->get_value(), 0);

    const Uuid far = store.tabs.get()[20]->id();
    store.selectTab(far);
    // The start is awaited before the end, because "not animating" is also true before the glide
    // has begun.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return list.scrollAnimating(); }, kWait)) << "it glides there";
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !list.scrollAnimating(); }, kWait));
    SidebarTabRow* row = list.rowFor(far);
    double x = 0, y = 0;
    ASSERT_TRUE(row->translate_coordinates(list.content(), 0, 0, x, y));
    // The row's y is in content coordinates, so the scroll value is taken off to get its place in
    // the view. A row at 700 that is 30 high, with the list scrolled by 500, has its middle at
    // 215.
    const double middle = y + row->get_height() / 2.0 - adjustment->get_value();
    EXPECT_NEAR(middle, adjustment->get_page_size() / 2, 1);

    // A tab of a collapsed group has no row: nothing moves.
    const double before = adjustment->get_value();
    store.selectTab(store.tabs.get()[23]->id());
    test::spinMainLoop(0.2);
    EXPECT_FALSE(list.scrollAnimating());
    EXPECT_EQ(adjustment->get_value(), before);
}

TEST(SidebarTabListMotionViewTest, ANewSelectedRowIsScrolledToOnceItHasItsPlace) {
    // Ten tabs in an open group, then twenty with none; the view is shorter.
    std::vector<SavedTab> saved;
    for (int i = 0; i < 30; ++i) saved.push_back(savedTab("https://site" + std::to_string(i) + ".example/", "T"));
    SidebarWindow shown(sessionOf(saved, saved[0].id), 1100, 560);
    auto& store = *shown.store;
    auto& list = shown.sidebar->tabList();
    const SidebarGroup open{Uuid::random(), "Open", false};
    store.groups.set({open});
    for (int i = 0; i < 10; ++i) store.tabs.get()[std::size_t(i)]->groupID.set(open.id);
    list.rebuildNow();
    auto adjustment = list.get_vadjustment();
    // More than two pages of content leave room to scroll well away from the top and to centre
    // rows in the middle.
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return adjustment->get_upper() > 2 * adjustment->get_page_size(); }, kWait));
    store.selectTab(store.tabs.get()[28]->id());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return list.scrollAnimating(); }, kWait));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !list.scrollAnimating(); }, kWait));
    ASSERT_GT(adjustment->get_value(), 0);

    // A new tab at the top of the ungrouped rows, selected in the same turn
    // (as a new tab opens).
    auto fresh = shown.model.looseTab(store, "about:blank");
    // The new tab is first in the store but has no group, so its row comes after the ten members
    // of the open group and not at the top of the list.
    auto tabs = store.tabs.get();
    tabs.insert(tabs.begin(), fresh);
    store.tabs.set(tabs);
    // The selection changes before the list has been rebuilt, so the new row does not exist yet
    // and the scroll has to wait for its position.
    store.selectedID.set(fresh->id());
    ASSERT_TRUE(test::runMainLoopUntil([&] { return list.scrollAnimating(); }, kWait));
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !list.scrollAnimating() && !list.rebuildPending(); }, kWait));
    SidebarTabRow* row = list.rowFor(fresh->id());
    ASSERT_TRUE(row);
    double x = 0, y = 0;
    ASSERT_TRUE(row->translate_coordinates(list.content(), 0, 0, x, y));
    // A row in the upper half of the first page would be centred at a clamped value of 0, and the
    // next check could not tell that from a jump to the top.
    ASSERT_GT(y + row->get_height() / 2.0, adjustment->get_page_size() / 2)
        << "the row lies below the first page's middle";
    EXPECT_GT(adjustment->get_value(), 0) << "not the top of the list";
    EXPECT_NEAR(y + row->get_height() / 2.0 - adjustment->get_value(), adjustment->get_page_size() / 2, 1);
    store.tabs.set({});
}

}  // namespace
