// The Right-Click section in the application's window: its switches stored
// in the preferences file, the menu of a real page right-clicked with the
// pointer showing exactly the commands left on, the developer tools reaching
// this window's awake pages only, and the image folder line.

#include "foundation/Preferences.hpp"
#include "model/store/BrowserStore.hpp"
#include "page/tab/BrowserTab.hpp"
#include "page/tab/BrowserWebView.hpp"
#include "services/downloads/DownloadDestinations.hpp"

#include "SettingsPanelFixture.hpp"
#include "model/StoreFixture.hpp"
#include "support/FixtureServer.hpp"

#include <gdk/x11/gdkx.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <set>

namespace norvale {
namespace {

using namespace settingstest;

const char* const kLinkPage = R"(<title>Links</title>
<style>body { margin: 0; } a { display: block; width: 400px; height: 80px; margin: 40px 0 0 40px; }</style>
<a id="link" href="/target">the link</a>)";

// A menu as the browser left it: the raw value of each browser command,
// "{…}" around a submenu of them, "inspect" for the engine's Inspect
// Element; the engine's other items and the separators are left out.
void describe(WebKitContextMenu* menu, std::vector<std::string>& out) {
    for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
        if (webkit_context_menu_item_is_separator(item)) continue;
        if (webkit_context_menu_item_get_stock_action(item) == WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT) {
            out.push_back("inspect");
        } else if (WebKitContextMenu* submenu = webkit_context_menu_item_get_submenu(item)) {
            std::vector<std::string> children;
            describe(submenu, children);
            if (children.empty()) continue;
            std::string joined;
            for (const auto& child : children) joined += (joined.empty() ? "" : ",") + child;
            out.push_back("{" + joined + "}");
        } else if (GAction* action = webkit_context_menu_item_get_gaction(item)) {
            const std::string name = g_action_get_name(action);
            const std::string prefix = BrowserWebView::pageMenuActionPrefix;
            if (name.rfind(prefix, 0) == 0) out.push_back(name.substr(prefix.size()));
        }
    }
}

struct MenuRecord {
    int opened = 0;
    std::vector<std::string> items;
};

class SettingsRightClickTest : public SettingsPanelTest {
protected:
    void SetUp() override {
        SettingsPanelTest::SetUp();
        server.serve("/links", kLinkPage);
        server.serve("/target", "<title>Target</title>");
    }

    // Opens the page in a new selected tab of `window` and waits until it has
    // loaded and drawn.
    std::shared_ptr<BrowserTab> openLinks(BrowserStore& window) {
        EXPECT_TRUE(window.openTab(storetest::address(server.url("/links"))));
        auto tab = window.selectedTab();
        EXPECT_TRUE(runMainLoopUntil(
            [&] {
                WebKitWebView* view = tab->webView();
                return view && !webkit_web_view_is_loading(view) && tab->title.get() == "Links";
            }));
        test::spinMainLoop(0.3);
        return tab;
    }

    // Every menu the page opens is recorded after the browser added its part,
    // and kept from showing.
    void recordMenus(BrowserTab& tab) {
        g_signal_connect(tab.webView(), "context-menu",
                         G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*,
                                        gpointer raw) -> gboolean {
                             auto* record = static_cast<MenuRecord*>(raw);
                             record->items.clear();
                             describe(menu, record->items);
                             ++record->opened;
                             return TRUE;
                         }),
                         &menus);
    }

    // A real right-click on the page's link.
    std::vector<std::string> rightClickLink(BrowserTab& tab) {
        GtkWidget* page = GTK_WIDGET(tab.webView());
        const graphene_point_t inPage = GRAPHENE_POINT_INIT(240, 80);
        graphene_point_t inWindow;
        EXPECT_TRUE(gtk_widget_compute_point(page, GTK_WIDGET(window().gobj()), &inPage, &inWindow));
        double dx = 0, dy = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(window().gobj()), &dx, &dy);
        const int opened = menus.opened;
        // A synced move waits for the pointer to move: it starts elsewhere.
        EXPECT_TRUE(test::runXdotool({"mousemove", "0", "0", "mousemove", "--sync",
                                      std::to_string(static_cast<int>(inWindow.x + dx)),
                                      std::to_string(static_cast<int>(inWindow.y + dy)), "click", "3"}));
        EXPECT_TRUE(runMainLoopUntil([&] { return menus.opened > opened; }));
        return menus.items;
    }

    void closePanel() {
        press("Escape");
        auto* root = test::findWidget<BrowserRootView>(window());
        ASSERT_TRUE(runMainLoopUntil(
            [&] {
                return !store().overlay() && !root->panelBin(BrowserOverlay::Kind::settings) &&
                       !root->leavingPanelCount();
            }));
    }

    BrowserSettingsPanel& openRightClick() {
        auto& panel = openWithKeys();
        clickWidget(panel.sectionRow(SettingsSection::contextMenu));
        EXPECT_EQ(panel.selectedSection(), SettingsSection::contextMenu);
        return panel;
    }

    test::FixtureServer server;
    MenuRecord menus;
};

bool developerExtras(WebKitWebView* view) {
    return webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view));
}

std::vector<std::string> without(std::vector<std::string> items, const std::set<std::string>& hidden) {
    items.erase(std::remove_if(items.begin(), items.end(), [&](const std::string& i) { return hidden.count(i); }),
                items.end());
    return items;
}

TEST_F(SettingsRightClickTest, TogglesRoundTripAndThePageMenuShowsExactlyWhatIsLeftOn) {
    const auto tab = openLinks(store());
    recordMenus(*tab);
    const auto before = rightClickLink(*tab);
    for (const char* item : {"linkNewWindow", "linkCopyClean", "inspect"})
        EXPECT_NE(std::find(before.begin(), before.end(), item), before.end()) << item;

    auto& panel = openRightClick();
    auto& content = panel.contentScroller();
    // A fresh installation: everything on and operable; the video group,
    // whose only command this system lacks, and the image folder are absent.
    const auto switches = all<Gtk::Switch>(content);
    EXPECT_EQ(switches.size(), 20u);
    for (auto* toggle : switches) {
        EXPECT_TRUE(toggle->get_active());
        EXPECT_TRUE(toggle->is_sensitive());
    }
    EXPECT_FALSE(shows(content, "Video and audio"));
    EXPECT_FALSE(shows(content, "Open developer tools"));
    EXPECT_TRUE(shows(content, "Developer"));
    EXPECT_FALSE(buttonShowing(content, "Reset the Image Folder")->is_drawable());

    // Off, off, on again: the file holds each hidden command once, sorted.
    for (const char* label : {"Open link in a new window", "Copy link cleanly", "Open console"}) {
        auto* toggle = switchLabelled(content, label);
        ASSERT_NE(toggle, nullptr) << label;
        clickWidget(*toggle);
        EXPECT_TRUE(runMainLoopUntil([&] { return !toggle->get_active(); })) << label;
    }
    EXPECT_EQ(onDisk().hiddenContextMenuItems,
              (std::vector<std::string>{"developerConsole", "linkCopyClean", "linkNewWindow"}));
    clickWidget(*switchLabelled(content, "Open link in a new window"));
    EXPECT_EQ(onDisk().hiddenContextMenuItems, (std::vector<std::string>{"developerConsole", "linkCopyClean"}));

    closePanel();
    const auto after = rightClickLink(*tab);
    std::vector<std::string> expected;
    for (const auto& item : without(before, {"linkCopyClean"}))
        expected.push_back(item.front() == '{' ? "{developerReloadFromOrigin,developerMobileView,developerSiteBlocker}"
                                               : item);
    EXPECT_EQ(after, expected);
    EXPECT_NE(std::find(before.begin(), before.end(),
                        "{developerConsole,developerReloadFromOrigin,developerMobileView,developerSiteBlocker}"),
              before.end());
}

TEST_F(SettingsRightClickTest, DeveloperToolsOffReachesThisWindowsAwakePagesOnly) {
    // This window: a page that stays awake and one put to sleep; another
    // window with a page.
    const auto sleeper = openLinks(store());
    const auto awake = openLinks(store());
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            sleeper->sleepIfIdle([] { return true; });
            test::spinMainLoop(0.2);
            return sleeper->webView() == nullptr;
        }));
    recordMenus(*awake);
    auto& panel = openRightClick();
    windows->openInNewWindow(storetest::address(server.url("/links")), WindowPrivacy::ordinary);
    std::shared_ptr<BrowserWindowController> other;
    for (const auto& entry : windows->entries())
        if (entry.controller != controller) other = entry.controller;
    ASSERT_TRUE(other);
    const auto otherTab = other->store()->selectedTab();
    ASSERT_TRUE(runMainLoopUntil([&] { return otherTab->webView() != nullptr && other->window().get_mapped(); }));
    // Without a window manager the new window covers this one: it moves out
    // of the way, so the pointer reaches this window again, and the
    // keyboard focus it took when it came comes back.
    const auto xid = gdk_x11_surface_get_xid(other->window().get_surface()->gobj());
    ASSERT_TRUE(test::runXdotool({"windowmove", "--sync", std::to_string(xid), "4000", "0"}));
    const auto ours = gdk_x11_surface_get_xid(window().get_surface()->gobj());
    ASSERT_TRUE(test::runXdotool({"windowfocus", "--sync", std::to_string(ours)}));
    ASSERT_TRUE(test::runXdotool({"mousemove", "0", "0", "mousemove", "--sync", "600", "400"}));
    ASSERT_TRUE(runMainLoopUntil([&] { return window().is_active(); }));
    for (WebKitWebView* view : {awake->webView(), otherTab->webView()}) EXPECT_TRUE(developerExtras(view));

    auto& content = panel.contentScroller();
    clickWidget(*switchLabelled(content, "Open console"));
    clickWidget(*switchLabelled(content, "Developer tools"));
    EXPECT_EQ(onDisk().developerToolsEnabled, false);
    EXPECT_FALSE(developerExtras(awake->webView()));
    EXPECT_TRUE(developerExtras(otherTab->webView())) << "another window's page waits for its next web view";
    EXPECT_EQ(sleeper->webView(), nullptr);

    // The developer group stays in place, disabled, each keeping its own
    // position; the other groups stay operable.
    const std::pair<const char*, bool> developer[] = {{"Open console", false},
                                                      {"Reload (bypassing cache)", true},
                                                      {"View as mobile", true},
                                                      {"Content blocker on this site", true}};
    for (const auto& [label, on] : developer) {
        auto* toggle = switchLabelled(content, label);
        ASSERT_NE(toggle, nullptr) << label;
        EXPECT_FALSE(toggle->is_sensitive()) << label;
        EXPECT_EQ(toggle->get_active(), on) << label;
    }
    EXPECT_TRUE(switchLabelled(content, "Reload")->is_sensitive());

    closePanel();
    const auto menu = rightClickLink(*awake);
    EXPECT_EQ(std::find(menu.begin(), menu.end(), "inspect"), menu.end());
    for (const auto& item : menu) EXPECT_NE(item.front(), '{') << "no developer submenu";

    // The sleeping page takes the setting when it wakes.
    store().selectTab(sleeper->id());
    ASSERT_TRUE(runMainLoopUntil([&] { return sleeper->webView() != nullptr; }));
    EXPECT_FALSE(developerExtras(sleeper->webView()));
}

TEST_F(SettingsRightClickTest, TheImageFolderLineNamesTheFolderOrAsksAgainAndResets) {
    test::TempFolder place;
    const std::string pictures = place.file("Pictures");
    g_mkdir(pictures.c_str(), 0700);
    preferences().setImageDirectoryBookmark(makeFolderBookmark(pictures));
    auto* panel = &openRightClick();
    EXPECT_TRUE(shows(panel->contentScroller(), "Right-clicked images are saved to: Pictures"));

    // Gone: the line asks again, and the reset stays.
    g_rmdir(pictures.c_str());
    panel->selectSection(SettingsSection::general);
    panel->selectSection(SettingsSection::contextMenu);
    settle();
    EXPECT_TRUE(shows(panel->contentScroller(), "Choose the image save folder again."));
    auto* reset = buttonShowing(panel->contentScroller(), "Reset the Image Folder");
    ASSERT_NE(reset, nullptr);
    clickWidget(*reset);
    EXPECT_FALSE(reset->is_drawable());
    EXPECT_FALSE(onDisk().imageDirectoryBookmark.has_value());
}

}  // namespace
}  // namespace norvale
