// The command palette over a window model on a manual clock: one refresh
// for several changes in one turn, the list's height, "No match.", the
// selection kept by row id across list changes, and clicks that run a row
// while an input method composes.

#include "panels/palette/CommandPalettePanel.hpp"

#include "chrome/ChromeViewSupport.hpp"

using namespace norvale;
using namespace norvale::chrometest;

namespace {

struct PaletteWindow {
    std::vector<BrowserCommand> performed;
    CommandPalettePanel* panel = nullptr;
    std::unique_ptr<ChromeWindow> chrome;

    explicit PaletteWindow(std::vector<SavedTab> tabs) {
        BrowserRootView::Parts parts;
        parts.panels[BrowserOverlay::Kind::palette] = [this]() -> Gtk::Widget* {
            panel = Gtk::make_managed<CommandPalettePanel>(
                chrome->store, [this](const BrowserCommand& command) { performed.push_back(command); },
                chrome->fixture.clock);
            CommandPalettePanel* made = panel;
            panel->signal_destroy().connect([this, made] {
                if (panel == made) panel = nullptr;
            });
            return panel->inGlass();
        };
        chrome = std::make_unique<ChromeWindow>(storetest::sessionOf(std::move(tabs)), 1000, 720, std::move(parts));
        // As the window registry lists them: under the window's own id.
        const Uuid windowID = Uuid::random();
        chrome->store->paletteTabsProvider = [store = chrome->store.get(), windowID] {
            return store->paletteTabs(windowID);
        };
        store().showPalette();
        chrome->root->refresh();
        chrome->settle();
    }
    BrowserStore& store() { return *chrome->store; }
    // The model's changes of one turn, then the turn's end.
    void endTurn() {
        chrome->fixture.clock.runDue();
        chrome->settle();
    }
    void query(const std::string& text) {
        store().paletteQuery.set(text);
        endTurn();
    }
};

// The selected first tab wakes and loads; the alpha tabs sleep with their titles.
std::vector<SavedTab> alphaTabs() {
    return {storetest::savedTab("https://start.test/", "Start"), storetest::savedTab("https://one.test/", "Alpha one"),
            storetest::savedTab("https://two.test/", "Alpha two"),
            storetest::savedTab("https://three.test/", "Alpha three")};
}

}  // namespace

TEST(CommandPaletteViewTest, ThreeModelChangesInOneTurnRefreshThePaletteOnce) {
    ensureChromeDisplay();
    PaletteWindow w(alphaTabs());
    ASSERT_TRUE(w.panel);
    const int before = w.panel->refreshCount();
    // The query, a history visit and another tab's title, in one turn.
    w.store().paletteQuery.set("alpha");
    w.chrome->fixture.history->recordVisit("https://alpha.test/", "Alpha history");
    w.store().tabs.get()[2]->title.set("Alpha second");
    EXPECT_TRUE(w.panel->refreshPending());
    EXPECT_EQ(w.panel->refreshCount(), before);
    w.endTurn();
    EXPECT_EQ(w.panel->refreshCount(), before + 1);
    std::vector<std::string> titles;
    for (const auto& row : w.panel->rows()) titles.push_back(row.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Alpha one", "Alpha second", "Alpha three", "Alpha history"}));
    EXPECT_EQ(w.panel->selectedID(), w.panel->rows().front().id);
}

TEST(CommandPaletteViewTest, ThreeRowsMakeA132PointListAndManyRowsStopAt320WithTheSelectionInView) {
    ensureChromeDisplay();
    PaletteWindow w(alphaTabs());
    w.query("alpha");
    ASSERT_EQ(w.panel->rows().size(), 3u);
    w.chrome->settleAnimations();
    EXPECT_DOUBLE_EQ(w.panel->list().targetHeight(), 132);
    EXPECT_EQ(w.panel->list().get_height(), 132);

    // The empty query lists 4 tabs and 8 commands: 12 rows, 320 points.
    w.query("");
    ASSERT_EQ(w.panel->rows().size(), 12u);
    w.chrome->settleAnimations();
    EXPECT_DOUBLE_EQ(w.panel->list().targetHeight(), 320);
    EXPECT_EQ(w.panel->list().get_height(), 320);
    // Up from the first row wraps to the last, which scrolls into view.
    ASSERT_TRUE(w.panel->moveSelection(-1));
    w.chrome->settle();
    EXPECT_EQ(w.panel->selectedID(), w.panel->rows().back().id);
    auto adjustment = w.panel->list().get_vadjustment();
    EXPECT_NEAR(adjustment->get_value(), 12 * 44 - 2 - 320, 1);
    Gtk::Widget* last = w.panel->list().rowWidget(w.panel->rows().back().id);
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->has_css_class("selected-row"));
    EXPECT_TRUE(test::hasAccessibleLabel(*last, w.panel->rows().back().title + ", " + w.panel->rows().back().detail));
}

TEST(CommandPaletteViewTest, NoMatchShowsTheEmptyStateAndNeitherArrowsNorEnterAct) {
    ensureChromeDisplay();
    PaletteWindow w(alphaTabs());
    w.query("qqqq");
    EXPECT_TRUE(w.panel->rows().empty());
    EXPECT_TRUE(w.panel->listArea().emptyShown());
    EXPECT_EQ(w.panel->listArea().emptyState().messageLabel().get_text(), "No match.");
    EXPECT_FALSE(w.panel->moveSelection(1));
    EXPECT_FALSE(w.panel->moveSelection(-1));
    w.panel->runSelectedRow();
    EXPECT_EQ(w.store().overlay(), BrowserOverlay(BrowserOverlay::Kind::palette));
    EXPECT_TRUE(w.performed.empty());
}

TEST(CommandPaletteViewTest, TheSelectionIsARowThatOutlivesListChangesUntilItsRowGoes) {
    ensureChromeDisplay();
    PaletteWindow w(alphaTabs());
    w.query("alpha");
    ASSERT_TRUE(w.panel->moveSelection(1));
    const std::string second = w.panel->rows()[1].id;
    EXPECT_EQ(w.panel->selectedID(), second);
    // Another row goes: the same row stays selected.
    w.store().closeTab(w.store().tabs.get()[1]->id());
    w.endTurn();
    ASSERT_EQ(w.panel->rows().size(), 2u);
    EXPECT_EQ(w.panel->selectedID(), second);
    ASSERT_TRUE(w.panel->list().rowWidget(second));
    EXPECT_TRUE(w.panel->list().rowWidget(second)->has_css_class("selected-row"));
    // The selected row goes: no row shows as selected, and Down takes the first.
    w.store().closeTab(w.store().tabs.get()[1]->id());
    w.endTurn();
    ASSERT_EQ(w.panel->rows().size(), 1u);
    for (Gtk::Widget* row : w.panel->list().rowWidgets()) EXPECT_FALSE(row->has_css_class("selected-row"));
    ASSERT_TRUE(w.panel->moveSelection(1));
    EXPECT_EQ(w.panel->selectedID(), w.panel->rows().front().id);
    // Typing after a move selects the first row of the new list.
    w.query("");
    ASSERT_TRUE(w.panel->moveSelection(1));
    w.query("new");
    EXPECT_EQ(w.panel->selectedID(), w.panel->rows().front().id);
}

TEST(CommandPaletteViewTest, WhileComposingKeysStayWithTheFieldButAClickRunsTheRow) {
    ensureChromeDisplay();
    PaletteWindow w(alphaTabs());
    w.query("new window");
    ASSERT_FALSE(w.panel->rows().empty());
    ASSERT_EQ(w.panel->rows().front().title, "New Window");
    w.panel->setComposing(true);
    EXPECT_FALSE(w.panel->moveSelection(1));
    w.panel->runSelectedRow();
    EXPECT_TRUE(w.performed.empty());
    auto* row = dynamic_cast<Gtk::Button*>(w.panel->list().rowWidget(w.panel->rows().front().id));
    ASSERT_TRUE(row);
    click(*row);
    ASSERT_EQ(w.performed.size(), 1u);
    EXPECT_EQ(w.performed.front(), BrowserCommand(BrowserCommand::Kind::newWindow));
    // A command of its own kind closes the palette first.
    EXPECT_FALSE(w.store().overlay());
}
