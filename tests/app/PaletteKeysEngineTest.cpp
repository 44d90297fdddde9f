// The command palette of a real browser window, with the window's real
// sidebar, chrome and pages and a real history, driven by real keys on a
// display of this test's own: Ctrl+K, typing, the arrows, Enter on another
// window's tab, on a history row and on a command row, Esc, and a Turkish
// query.

#include "app/BrowserWindows.hpp"
#include "chrome/BrowserRootView.hpp"
#include "foundation/Language.hpp"
#include "foundation/Preferences.hpp"
#include "panels/palette/CommandPalettePanel.hpp"
#include "services/history/HistoryStore.hpp"

#include "KeyWindowFixture.hpp"
#include "model/StoreFixture.hpp"
#include "support/Display.hpp"
#include "support/FixtureServer.hpp"
#include "support/Screenshot.hpp"

#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace norvale {
namespace {

using test::runMainLoopUntil;

using test::findWidget;

bool pageShows(BrowserStore& store, const std::string& address) {
    auto tab = store.selectedTab();
    return tab && tab->url.get() && tab->url.get()->text() == address && !tab->isLoading.get();
}

class PaletteKeysTest : public test::KeyWindowTest {
protected:
    void SetUp() override {
        test::KeyWindowTest::SetUp();
        if (HasFatalFailure()) return;
        server.serve("/docs", "<html><head><title>Documentation home</title></head><body><p>Docs</p></body></html>");
        for (const char* name : {"home", "bravo", "alpha"})
            server.serve(std::string("/") + name, std::string("<html><head><title>") + name +
                                                      " page</title></head><body><p>" + name + "</p></body></html>");
        ASSERT_TRUE(store().openTab(storetest::address(server.url("/home"))));
        ASSERT_TRUE(runMainLoopUntil([&] { return pageShows(store(), server.url("/home")); }));
        // A real visit of an earlier run, as the history keeps it.
        windows->history()->recordVisit(server.url("/alpha"), "Alpha Docs");
    }
    BrowserStore& store() { return *controller->store(); }
    // The palette on show (not one still fading out).
    CommandPalettePanel* palette() {
        auto* root = findWidget<BrowserRootView>(controller->window());
        TransitionBin* bin = root ? root->panelBin(BrowserOverlay::Kind::palette) : nullptr;
        return bin && bin->presented() ? findWidget<CommandPalettePanel>(*bin) : nullptr;
    }
    bool paletteOpen() { return store().overlay() == BrowserOverlay(BrowserOverlay::Kind::palette); }
    // Ctrl+K through the window's key table, and the field with the keyboard.
    CommandPalettePanel* pressCtrlK() {
        test::press("ctrl+k");
        EXPECT_TRUE(runMainLoopUntil(
            [&] { return paletteOpen() && palette() && palette()->field().entry().has_focus(); }));
        return palette();
    }
    void type(const std::string& text) {
        ASSERT_TRUE(test::runXdotool({"type", "--delay", "40", text}));
        ASSERT_TRUE(runMainLoopUntil([&] { return store().paletteQuery.get() == text; }))
            << store().paletteQuery.get();
        // The rows follow on the next turn.
        ASSERT_TRUE(runMainLoopUntil([&] { return palette() && !palette()->refreshPending(); }));
        test::spinMainLoop(0.1);
    }
    // A key press, and the window's handling of it.
    static void key(const std::string& name) {
        ASSERT_TRUE(test::pressAndWait(name));
        test::spinMainLoop(0.3);
    }
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (const auto& row : palette()->rows()) out.push_back(row.title);
        return out;
    }
    // The window becomes the key window again, on top and under the
    // pointer (without a window manager nothing else raises it).
    void activate(BrowserWindowController& window) {
        window.bringForward();
        GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window.window().gobj()));
        ASSERT_TRUE(surface && GDK_IS_X11_SURFACE(surface));
        const std::string xid = std::to_string(gdk_x11_surface_get_xid(surface));
        ASSERT_TRUE(test::runXdotool({"windowraise", xid}));
        ASSERT_TRUE(test::runXdotool({"windowfocus", "--sync", xid}));
        ASSERT_TRUE(test::runXdotool({"mousemove", "--sync", "610", "410"}));
        ASSERT_TRUE(runMainLoopUntil([&] { return window.window().is_active(); }));
    }

    test::FixtureServer server;
};

TEST_F(PaletteKeysTest, CtrlKTypeAndEnterOnAnotherWindowsTabBringsThatWindowForwardWithItsTab) {
    windows->openInNewWindow(storetest::address(server.url("/bravo")), WindowPrivacy::ordinary);
    ASSERT_EQ(windows->entries().size(), 2u);
    const auto other = windows->entries().back();
    BrowserStore& otherStore = *other.controller->store();
    ASSERT_TRUE(runMainLoopUntil([&] { return pageShows(otherStore, server.url("/bravo")); }));
    // The other window gets a second tab, so selecting the bravo tab is a change.
    ASSERT_TRUE(otherStore.openTab(storetest::address(server.url("/home"))));
    Uuid bravoTab;
    for (const auto& tab : otherStore.tabs.get())
        if (tab->url.get() && tab->url.get()->text() == server.url("/bravo")) bravoTab = tab->id();
    ASSERT_NE(otherStore.selectedID.get(), bravoTab);
    activate(*controller);

    CommandPalettePanel* panel = pressCtrlK();
    ASSERT_TRUE(panel);
    // Empty query: the first tabs and commands, the first row selected;
    // up wraps to the last row, down back to the first.
    ASSERT_FALSE(panel->rows().empty());
    EXPECT_EQ(panel->selectedID(), panel->rows().front().id);
    key("Up");
    EXPECT_EQ(panel->selectedID(), panel->rows().back().id);
    key("Down");
    EXPECT_EQ(panel->selectedID(), panel->rows().front().id);
    key("Down");
    EXPECT_EQ(panel->selectedID(), panel->rows()[1].id);

    // Typing narrows the rows to the other window's tab and selects it.
    type("bravo");
    ASSERT_FALSE(panel->rows().empty());
    const PaletteResult& first = panel->rows().front();
    EXPECT_EQ(first.detail, "In another window");
    EXPECT_EQ(panel->selectedID(), first.id);
    EXPECT_EQ(panel->list().rowIDs().front(), first.id);
    const Uuid focusBefore = otherStore.webFocusRequest.get();

    key("Return");
    ASSERT_TRUE(runMainLoopUntil([&] { return otherStore.selectedID.get() == bravoTab; }));
    EXPECT_EQ(windows->activeID(), other.id);
    EXPECT_NE(otherStore.webFocusRequest.get(), focusBefore);
    EXPECT_FALSE(paletteOpen());
    EXPECT_TRUE(runMainLoopUntil([&] { return other.controller->window().is_active(); }));
}

TEST_F(PaletteKeysTest, EnterOnAHistoryRowOpensItInTheSelectedTabAndOnACommandRowRunsIt) {
    const std::size_t tabCount = store().tabs.get().size();
    const Uuid selected = *store().selectedID.get();

    CommandPalettePanel* panel = pressCtrlK();
    ASSERT_TRUE(panel);
    type("alpha");
    ASSERT_EQ(titles(), std::vector<std::string>{"Alpha Docs"});
    EXPECT_EQ(panel->rows().front().detail, "History");
    key("Return");
    ASSERT_TRUE(runMainLoopUntil([&] { return pageShows(store(), server.url("/alpha")); }));
    EXPECT_EQ(store().selectedID.get(), selected);
    EXPECT_EQ(store().tabs.get().size(), tabCount);
    EXPECT_FALSE(paletteOpen());

    // A new palette, built afresh: the query is empty again.
    panel = pressCtrlK();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->field().shownText(), "");
    type("new window");
    ASSERT_FALSE(panel->rows().empty());
    EXPECT_EQ(panel->rows().front().title, "New Window");
    key("Return");
    ASSERT_TRUE(runMainLoopUntil([&] { return windows->entries().size() == 2; }));
    EXPECT_FALSE(paletteOpen());
}

TEST_F(PaletteKeysTest, EscClosesWithoutRunningAndATurkishQueryFindsTheTurkishTitle) {
    const std::size_t tabCount = store().tabs.get().size();
    ASSERT_TRUE(pressCtrlK());
    type("new tab");
    key("Escape");
    ASSERT_TRUE(runMainLoopUntil([&] { return !paletteOpen(); }));
    test::spinMainLoop(0.3);
    EXPECT_EQ(store().tabs.get().size(), tabCount);

    // Closed and opened again at once, while the last one still fades out:
    // the keys go to the new palette.
    CommandPalettePanel* closing = pressCtrlK();
    ASSERT_TRUE(closing);
    test::press("Escape");
    // It starts fading out; what Ctrl+K runs then comes at once, while it
    // surely still fades.
    ASSERT_TRUE(runMainLoopUntil([&] { return !paletteOpen() && !palette(); }));
    ASSERT_TRUE(findWidget<BrowserRootView>(controller->window())->panelBin(BrowserOverlay::Kind::palette));
    store().showPalette();
    ASSERT_TRUE(runMainLoopUntil([&] { return palette() && palette()->field().entry().has_focus(); }));
    CommandPalettePanel* reopened = palette();
    EXPECT_NE(reopened, closing);
    key("Down");
    ASSERT_GE(reopened->rows().size(), 2u);
    EXPECT_EQ(reopened->selectedID(), reopened->rows()[1].id);
    key("Escape");

    windows->preferences()->setLanguage(AppLanguage::tr);
    CommandPalettePanel* panel = pressCtrlK();
    ASSERT_TRUE(panel);
    type("ileri");
    const auto found = titles();
    EXPECT_NE(std::find(found.begin(), found.end(), "İleri"), found.end()) << ::testing::PrintToString(found);
    windows->preferences()->setLanguage(AppLanguage::en);
}

}  // namespace
}  // namespace norvale

namespace norvale {
namespace {

// Tab, command and history rows together, in English and light, then in
// Turkish and dark, photographed in the whole window.
TEST_F(PaletteKeysTest, ScreenshotsOfMixedRows) {
    ASSERT_TRUE(store().openTab(storetest::address(server.url("/docs"))));
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return pageShows(store(), server.url("/docs")) && store().selectedTab()->title.get() == "Documentation home"; }));
    struct Look {
        AppLanguage language;
        AppAppearance appearance;
        const char* file;
    };
    for (const Look& look : {Look{AppLanguage::en, AppAppearance::light, "palette-light-en.png"},
                             Look{AppLanguage::tr, AppAppearance::dark, "palette-dark-tr.png"}}) {
        windows->preferences()->setLanguage(look.language);
        windows->preferences()->setAppearance(look.appearance);
        CommandPalettePanel* panel = pressCtrlK();
        ASSERT_TRUE(panel);
        type("do");
        bool tab = false, command = false, history = false;
        for (const auto& row : panel->rows()) {
            tab = tab || std::holds_alternative<PaletteTab>(row.kind);
            command = command || std::holds_alternative<PaletteCommand>(row.kind);
            history = history || std::holds_alternative<HistoryEntry>(row.kind);
        }
        EXPECT_TRUE(tab && command && history) << ::testing::PrintToString(titles());
        key("Down");
        test::spinMainLoop(1.0);
        EXPECT_TRUE(test::saveScreenshot(GTK_WIDGET(controller->window().gobj()), test::screenshotPath(look.file)));
        key("Escape");
    }
    windows->preferences()->setLanguage(AppLanguage::en);
    windows->preferences()->setAppearance(AppAppearance::light);
}

}  // namespace
}  // namespace norvale
