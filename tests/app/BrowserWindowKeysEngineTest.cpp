// Real key presses on a window of this test's own display, and the main
// menu's model.

#include "app/BrowserAppDelegate.hpp"
#include "app/BrowserWindows.hpp"
#include "app/WindowFrames.hpp"
#include "foundation/Language.hpp"
#include "foundation/Preferences.hpp"
#include "services/sync/KeyValueStore.hpp"

#include "model/StoreFixture.hpp"
#include "support/Display.hpp"
#include "support/TempFolder.hpp"

#include <gtest/gtest.h>
#include <gtkmm/init.h>

#include <set>

namespace norvale {
namespace {

using test::runMainLoopUntil;

class WindowKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::usePrivateDisplay();
        test::ensureDisplay();
        Gtk::init_gtkmm_internals();
        BrowserWindows::Services services;
        services.primaryRepository = SessionRepository(home.stateFile("session-v1.json"));
        services.websiteDataStore = GObjectHolder<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
        services.preferences = std::make_shared<Preferences>(std::nullopt);
        services.favicons = &storetest::noIcons();
        services.frames = &frames;
        windows = BrowserWindows::create(std::move(services));
        windows->restoreWindows();
        controller = windows->activeController();
        controller->bringForward();
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->window().get_width() > 0; }));
        // Without a window manager the keyboard follows the pointer.
        ASSERT_TRUE(test::runXdotool({"mousemove", "--sync", "600", "400"}));
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->window().is_active(); }));
    }
    void press(const std::string& keys) { ASSERT_TRUE(test::runXdotool({"key", "--clearmodifiers", keys})); }

    test::TempStateHome home;
    WindowFrames frames{std::nullopt};
    std::shared_ptr<BrowserWindows> windows;
    std::shared_ptr<BrowserWindowController> controller;
};

TEST_F(WindowKeysTest, F10AndALoneAltShowTheMenuBar) {
    auto& window = controller->window();
    EXPECT_FALSE(window.menuBarRevealed());
    press("F10");
    ASSERT_TRUE(runMainLoopUntil([&] { return window.menuBarRevealed(); }, 5));
    press("F10");
    ASSERT_TRUE(runMainLoopUntil([&] { return !window.menuBarRevealed(); }, 5));
    press("Alt_L");
    ASSERT_TRUE(runMainLoopUntil([&] { return window.menuBarRevealed(); }, 5));
    press("Alt_L");
    ASSERT_TRUE(runMainLoopUntil([&] { return !window.menuBarRevealed(); }, 5));
    // Alt used with another key is no lone press.
    press("alt+Right");
    test::spinMainLoop(0.5);
    EXPECT_FALSE(window.menuBarRevealed());
}

// Every item of the menu, with its action name and label.
void collect(GMenuModel* menu, std::vector<std::pair<std::string, std::string>>& items) {
    for (int i = 0; i < g_menu_model_get_n_items(menu); ++i) {
        char* label = nullptr;
        char* action = nullptr;
        g_menu_model_get_item_attribute(menu, i, "label", "s", &label);
        g_menu_model_get_item_attribute(menu, i, "action", "s", &action);
        if (label) items.emplace_back(action ? action : "", label);
        g_free(label);
        g_free(action);
        for (const char* link : {"submenu", "section"}) {
            if (GMenuModel* child = g_menu_model_get_item_link(menu, i, link)) {
                collect(child, items);
                g_object_unref(child);
            }
        }
    }
}

TEST(MainMenuTest, EveryItemRunsAnActionAndTurkishRetitlesAllButTwo) {
    test::TempStateHome home;
    test::ensureDisplay();
    Gtk::init_gtkmm_internals();
    auto application = Gtk::Application::create("tr.tovel.Norvale.MenuTest", Gio::Application::Flags::NON_UNIQUE);
    // Registered before the delegate listens, so that no start-up runs.
    ASSERT_TRUE(g_application_register(G_APPLICATION(application->gobj()), nullptr, nullptr));
    BrowserAppDelegate delegate(application);
    delegate.installActions();
    LanguageCenter::shared().setLanguage(AppLanguage::en);
    delegate.buildMainMenu();
    std::vector<std::pair<std::string, std::string>> english;
    collect(application->get_menubar()->gobj(), english);
    ASSERT_GT(english.size(), 50u);
    for (const auto& [action, title] : english) {
        if (action.empty()) continue;  // the top-level titles
        ASSERT_EQ(action.rfind("app.", 0), 0u) << title;
        const auto found = application->lookup_action(action.substr(4));
        ASSERT_TRUE(found) << title;
        // Only the update check waits for an updater that can check.
        EXPECT_EQ(found->get_enabled(), action != "app.checkForUpdates") << title;
    }
    for (const char* hidden : {"Hide Norvale", "Hide Others", "Show All", "Services"})
        for (const auto& item : english) EXPECT_NE(item.second, hidden);

    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    delegate.buildMainMenu();
    std::vector<std::pair<std::string, std::string>> turkish;
    collect(application->get_menubar()->gobj(), turkish);
    ASSERT_EQ(turkish.size(), english.size());
    for (std::size_t i = 0; i < english.size(); ++i) {
        const bool same = english[i].second == "Tab Map" || english[i].second == "Norvale";
        EXPECT_EQ(turkish[i].second == english[i].second, same) << english[i].second << " / " << turkish[i].second;
    }
    const std::set<std::string> titles = [&] {
        std::set<std::string> out;
        for (const auto& item : turkish) out.insert(item.second);
        return out;
    }();
    EXPECT_TRUE(titles.count("Sekme 1") && titles.count("Sekme 8") && titles.count("Son Sekme"));
    LanguageCenter::shared().setLanguage(AppLanguage::en);
}

TEST_F(WindowKeysTest, CtrlTOpensTheAddressOverlayCtrlWClosesATabAndCtrlShiftTReopensIt) {
    auto& store = *controller->store();
    ASSERT_TRUE(store.openTab(storetest::address("https://a.example/")));
    ASSERT_TRUE(store.openTab(storetest::address("https://b.example/")));
    const std::size_t open = store.tabs.get().size();

    press("ctrl+t");
    ASSERT_TRUE(runMainLoopUntil([&] { return store.overlay() == BrowserOverlay::address(AddressIntent::newTab); }, 5));
    store.dismissOverlay();

    const auto closing = store.selectedID.get();
    ASSERT_TRUE(closing);
    press("ctrl+w");
    ASSERT_TRUE(runMainLoopUntil([&] { return store.tabs.get().size() == open - 1; }, 5));
    EXPECT_FALSE(store.tabWithID(*closing));
    press("ctrl+shift+t");
    ASSERT_TRUE(runMainLoopUntil([&] { return store.tabs.get().size() == open; }, 5));
    EXPECT_TRUE(store.tabWithID(*closing)) << "the same tab comes back";
}

}  // namespace
}  // namespace norvale
