// The history panel of the application's real window over a real history
// file of 250 visits, driven with real keys and pointer: Ctrl+H, typing,
// Enter, the delete button, history keeping turned off, and the empty
// states.

#include "panels/history/HistoryPanel.hpp"
#include "services/history/HistoryStore.hpp"

#include "support/FixtureServer.hpp"

#include "WholeWindowFixture.hpp"

#include <filesystem>

namespace norvale {
namespace {

using test::runMainLoopUntil;
using test::runXdotool;
using test::screenRect;
using test::spinMainLoop;

constexpr int visits = 250;

class HistoryPanelViewTest : public test::WholeWindowTest {
protected:
    void SetUp() override {
        server.serve("/start", "<!doctype html><title>Start</title><p>start");
        for (int i = 0; i < visits; ++i)
            server.serve("/page" + std::to_string(i),
                         "<!doctype html><title>Page " + std::to_string(i) + "</title><p>" + std::to_string(i));
        // The history of an earlier run, newest first, as the store writes it.
        StoredHistory stored;
        const Date now = Date::now();
        for (int i = 0; i < visits; ++i)
            stored.entries.push_back(
                {server.url("/page" + std::to_string(i)), "Page " + std::to_string(i), now.adding(-60.0 * i), 1});
        // The folder of the application id the fixture registers.
        const std::string folder = home.dataHome() + "/tr.tovel.Norvale.WholeWindow";
        std::filesystem::create_directories(folder);
        test::writeFile(folder + "/" + HistoryStore::fileName, json::encode(stored.toJSON()));
        test::WholeWindowTest::SetUp();
        if (HasFatalFailure()) return;
        history = store().history();
        ASSERT_TRUE(history);
        ASSERT_EQ(history->entries().size(), std::size_t(visits));
        // The tab shows a page of its own, whose visit leaves the history
        // as the file had it.
        openPage(server.url("/start"));
        ASSERT_TRUE(runMainLoopUntil([&] { return history->entries().size() == std::size_t(visits + 1); }));
        history->remove(server.url("/start"));
        ASSERT_EQ(history->entries().front().url, server.url("/page0"));
    }

    // The panel on show (not one still fading out).
    HistoryPanel* panel() {
        TransitionBin* bin = root->panelBin(BrowserOverlay::Kind::history);
        return bin && bin->presented() ? test::findWidget<HistoryPanel>(*bin) : nullptr;
    }
    bool panelOpen() { return store().overlay() == BrowserOverlay(BrowserOverlay::Kind::history); }
    HistoryPanel& openWithCtrlH() {
        press("ctrl+h");
        EXPECT_TRUE(runMainLoopUntil([&] { return panelOpen() && panel() && panel()->field().entry().has_focus(); }));
        EXPECT_TRUE(runMainLoopUntil([&] { return !panel()->refreshPending() && laidOut(*panel()); }));
        return *panel();
    }
    // On screen with a place of its own (rows made in this turn have none yet).
    static bool laidOut(Gtk::Widget& widget) { return widget.get_mapped() && widget.get_width() > 0; }
    // A click with the pointer once the button has its place.
    void click(Gtk::Button& button) {
        ASSERT_TRUE(runMainLoopUntil([&] { return laidOut(button); }));
        spinMainLoop(0.1);
        clickAt(button, button.get_width() / 2.0, button.get_height() / 2.0);
    }
    void type(const std::string& text) {
        ASSERT_TRUE(runXdotool({"type", "--delay", "30", text}));
        ASSERT_TRUE(runMainLoopUntil([&] { return store().historyQuery.get() == text; }))
            << store().historyQuery.get();
        ASSERT_TRUE(runMainLoopUntil([&] { return panel() && !panel()->refreshPending(); }));
    }
    void clearQuery() {
        press("ctrl+a");
        press("BackSpace");
        ASSERT_TRUE(runMainLoopUntil([&] { return store().historyQuery.get().empty() && !panel()->refreshPending(); }));
    }
    // The listed addresses, from the panel's rows and from its list widget.
    std::vector<std::string> listed() {
        std::vector<std::string> urls;
        for (const auto& entry : panel()->rows()) urls.push_back(entry.url);
        EXPECT_EQ(panel()->listedURLs(), urls);
        return urls;
    }
    static std::vector<std::string> urlsOf(const std::vector<HistoryEntry>& entries) {
        std::vector<std::string> urls;
        for (const auto& entry : entries) urls.push_back(entry.url);
        return urls;
    }
    bool selectedShows(const std::string& address) {
        auto tab = store().selectedTab();
        return tab && tab->url.get() && tab->url.get()->text() == address && !tab->isLoading.get();
    }

    test::FixtureServer server;
    std::shared_ptr<HistoryStore> history;
};

TEST_F(HistoryPanelViewTest, FiltersAsTypedOpensTheFirstWithEnterAndDeletesARowAtOnce) {
    HistoryPanel& shown = openWithCtrlH();
    // Blank: the 200 newest, in the store's order.
    std::vector<HistoryEntry> newest(history->entries().begin(), history->entries().begin() + 200);
    EXPECT_EQ(listed(), urlsOf(newest));
    EXPECT_FALSE(shown.offNote().get_visible());
    // The list is no taller than the window's list height and scrolls.
    EXPECT_LE(shown.list().get_height(), int(shown.list().heightLimit()) + 1);
    EXPECT_GT(shown.list().get_vadjustment()->get_upper(), shown.list().get_vadjustment()->get_page_size());

    // Every entry's title matches: the first 200 in search order.
    type("page");
    EXPECT_EQ(listed(), urlsOf(history->search("page", 200)));
    EXPECT_EQ(listed().size(), 200u);
    clearQuery();
    type("page 17");
    EXPECT_EQ(listed(), urlsOf(history->search("page 17", 200)));
    EXPECT_LT(listed().size(), 200u);
    clearQuery();
    EXPECT_EQ(listed(), urlsOf(newest));

    // Enter opens the first row in the selected tab and closes the panel.
    const auto selectedBefore = store().selectedID.get();
    const std::size_t tabsBefore = store().tabs.get().size();
    press("Return");
    ASSERT_TRUE(runMainLoopUntil([&] { return selectedShows(server.url("/page0")); }));
    EXPECT_FALSE(panelOpen());
    EXPECT_EQ(store().selectedID.get(), selectedBefore);
    EXPECT_EQ(store().tabs.get().size(), tabsBefore);

    // Reopened empty; the first row's delete button, clicked with the
    // pointer, removes that record at once, and Enter opens the new first.
    HistoryPanel& again = openWithCtrlH();
    EXPECT_EQ(again.field().entry().get_text(), "");
    const std::string first = again.rows().front().url;
    const std::string second = again.rows()[1].url;
    Gtk::Button* remove = again.deleteButton(first);
    ASSERT_TRUE(remove);
    click(*remove);
    ASSERT_TRUE(runMainLoopUntil([&] { return !again.refreshPending() && again.rows().front().url == second; }));
    for (const auto& entry : history->entries()) EXPECT_NE(entry.url, first);
    EXPECT_TRUE(panelOpen());
    EXPECT_EQ(listed().size(), 200u);
    // The keyboard stayed in the field.
    pointAt(again.field(), 10, 5);
    press("Return");
    ASSERT_TRUE(runMainLoopUntil([&] { return selectedShows(second); }));
    EXPECT_FALSE(panelOpen());
}

TEST_F(HistoryPanelViewTest, WithHistoryOffTheNoteShowsAndRowsStillOpenAndDelete) {
    store().preferences()->setHistoryEnabled(false);
    HistoryPanel& shown = openWithCtrlH();
    ASSERT_TRUE(shown.offNote().get_mapped());
    EXPECT_EQ(shown.offNote().get_text(), "Keeping history is off. New visits are not being recorded.");
    // Between the field and the list.
    const auto field = screenRect(shown.field());
    const auto note = screenRect(shown.offNote());
    const auto list = screenRect(shown.list());
    ASSERT_TRUE(field && note && list);
    EXPECT_LT(field->y, note->y);
    EXPECT_LT(note->y, list->y);

    type("page 3");
    const auto found = urlsOf(history->search("page 3", 200));
    ASSERT_GE(found.size(), 2u);
    EXPECT_EQ(listed(), found);
    Gtk::Button* remove = shown.deleteButton(found[0]);
    ASSERT_TRUE(remove);
    click(*remove);
    ASSERT_TRUE(runMainLoopUntil([&] { return !shown.refreshPending() && shown.rows().front().url == found[1]; }));
    // A click on a row opens it; the note is about new visits only.
    Gtk::Button* open = shown.openButton(found[1]);
    ASSERT_TRUE(open);
    click(*open);
    ASSERT_TRUE(runMainLoopUntil([&] { return selectedShows(found[1]); }));
    EXPECT_FALSE(panelOpen());
    EXPECT_EQ(history->entries().size(), std::size_t(visits - 1));
}

TEST_F(HistoryPanelViewTest, TheEmptyStateFollowsTheQueryAsTyped) {
    HistoryPanel& shown = openWithCtrlH();
    // Blanks only: trimmed to nothing, so the newest are listed.
    type("   ");
    EXPECT_EQ(listed().size(), 200u);
    EXPECT_FALSE(shown.listArea().emptyShown());
    // Nothing matches: "No match." and no detail; Enter does nothing.
    clearQuery();
    type("nothing-like-this");
    EXPECT_TRUE(shown.listArea().emptyShown());
    EXPECT_EQ(shown.listArea().emptyState().messageLabel().get_text(), "No match.");
    ASSERT_TRUE(shown.listArea().emptyState().detailLabel());
    EXPECT_FALSE(shown.listArea().emptyState().detailLabel()->get_visible());
    const auto selected = store().selectedTab();
    press("Return");
    spinMainLoop(0.3);
    EXPECT_TRUE(panelOpen());
    EXPECT_EQ(store().selectedTab(), selected);
    EXPECT_TRUE(selectedShows(server.url("/start")));

    // An empty history: blanks still read "No match.", nothing typed reads
    // "No records." with its detail.
    clearQuery();
    ASSERT_TRUE(history->clear());
    type("  ");
    ASSERT_TRUE(runMainLoopUntil([&] { return shown.listArea().emptyShown(); }));
    EXPECT_EQ(shown.listArea().emptyState().messageLabel().get_text(), "No match.");
    EXPECT_FALSE(shown.listArea().emptyState().detailLabel()->get_visible());
    clearQuery();
    EXPECT_EQ(shown.listArea().emptyState().messageLabel().get_text(), "No records.");
    EXPECT_TRUE(shown.listArea().emptyState().detailLabel()->get_visible());
    EXPECT_EQ(shown.listArea().emptyState().detailLabel()->get_text(),
              "The pages you visit are kept here, on this computer only.");
    // Esc closes it.
    press("Escape");
    ASSERT_TRUE(runMainLoopUntil([&] { return !panelOpen(); }));
}

}  // namespace
}  // namespace norvale
