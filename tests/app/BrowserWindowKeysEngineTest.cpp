// Real key presses on a window of this test's own display, the main menu's
// model, and its items run through the application's actions.

#include "app/BrowserAppDelegate.hpp"
#include "app/BrowserWindows.hpp"
#include "app/WindowFrames.hpp"
#include "foundation/Language.hpp"
#include "foundation/Preferences.hpp"
#include "page/sheets/SheetHost.hpp"
#include "services/sync/KeyValueStore.hpp"

#include "model/StoreFixture.hpp"
#include "page/TabEngineFixtures.hpp"
#include "support/Display.hpp"
#include "support/FixtureServer.hpp"
#include "support/TempFolder.hpp"

#include <gdk/x11/gdkx.h>
#include <gtest/gtest.h>
#include <gtkmm/init.h>

#include <X11/Xlib.h>

#include <algorithm>
#include <memory>
#include <set>

namespace norvale {
namespace {

using test::runMainLoopUntil;

// Types the keys on the test's display, to the window under the pointer.
void press(const std::string& keys) { ASSERT_TRUE(test::runXdotool({"key", "--clearmodifiers", keys})); }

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
    // Opens the address in a new tab and waits until its page is shown.
    std::shared_ptr<BrowserTab> openPage(const std::string& address) {
        auto& store = *controller->store();
        EXPECT_TRUE(store.openTab(storetest::address(address)));
        auto tab = store.selectedTab();
        EXPECT_TRUE(runMainLoopUntil([&] { return shows(*tab, address); }));
        return tab;
    }
    static bool shows(const BrowserTab& tab, const std::string& address) {
        WebKitWebView* view = tab.webView();
        if (!view || webkit_web_view_is_loading(view)) return false;
        const char* shown = webkit_web_view_get_uri(view);
        return shown && address == shown;
    }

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

// Every item of the menu: its action name, label, shown key and the text
// its action is given, if any.
struct MenuEntry {
    std::string action;
    std::string label;
    std::string accel;
    std::string target = {};
};
void collect(GMenuModel* menu, std::vector<MenuEntry>& items) {
    for (int i = 0; i < g_menu_model_get_n_items(menu); ++i) {
        char* label = nullptr;
        char* action = nullptr;
        char* accel = nullptr;
        g_menu_model_get_item_attribute(menu, i, "label", "s", &label);
        g_menu_model_get_item_attribute(menu, i, "action", "s", &action);
        g_menu_model_get_item_attribute(menu, i, "accel", "s", &accel);
        if (label) items.push_back({action ? action : "", label, accel ? accel : ""});
        if (GVariant* target = g_menu_model_get_item_attribute_value(menu, i, "target", G_VARIANT_TYPE_STRING)) {
            if (label) items.back().target = g_variant_get_string(target, nullptr);
            g_variant_unref(target);
        }
        g_free(label);
        g_free(action);
        g_free(accel);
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
    std::vector<MenuEntry> english;
    collect(application->get_menubar()->gobj(), english);
    ASSERT_GT(english.size(), 50u);
    const std::set<std::string> editing{"app.undo", "app.redo", "app.cut", "app.copy", "app.paste", "app.selectAll"};
    for (const auto& [action, title, accel, target] : english) {
        if (action.empty()) continue;  // the top-level titles
        ASSERT_EQ(action.rfind("app.", 0), 0u) << title;
        const auto found = application->lookup_action(action.substr(4));
        ASSERT_TRUE(found) << title;
        // Only the update check waits for an updater that can check.
        EXPECT_EQ(found->get_enabled(), action != "app.checkForUpdates") << title;
        // The key shown is one the window's key table answers, except the
        // editing keys, which it leaves to the field or page.
        if (accel.empty()) continue;
        guint keyval = 0;
        GdkModifierType modifiers{};
        ASSERT_TRUE(gtk_accelerator_parse(accel.c_str(), &keyval, &modifiers)) << title;
        const KeyStroke press{keyval,
                              {},
                              bool(modifiers & GDK_SHIFT_MASK),
                              bool(modifiers & GDK_CONTROL_MASK),
                              bool(modifiers & GDK_ALT_MASK),
                              false};
        EXPECT_EQ(keyEquivalentFor(press).has_value(), !editing.count(action)) << title << " " << accel;
    }
    for (const char* hidden : {"Hide Norvale", "Hide Others", "Show All", "Services"})
        for (const auto& item : english) EXPECT_NE(item.label, hidden);

    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    delegate.buildMainMenu();
    std::vector<MenuEntry> turkish;
    collect(application->get_menubar()->gobj(), turkish);
    ASSERT_EQ(turkish.size(), english.size());
    for (std::size_t i = 0; i < english.size(); ++i) {
        const bool same = english[i].label == "Tab Map" || english[i].label == "Norvale";
        EXPECT_EQ(turkish[i].label == english[i].label, same) << english[i].label << " / " << turkish[i].label;
        EXPECT_EQ(turkish[i].accel, english[i].accel) << english[i].label;
    }
    const std::set<std::string> titles = [&] {
        std::set<std::string> out;
        for (const auto& item : turkish) out.insert(item.label);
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

TEST_F(WindowKeysTest, AltLeftGoesBackAndAltRightForwardOnServedPages) {
    test::FixtureServer server;
    server.serve("/a", "<title>A</title>");
    server.serve("/b", "<title>B</title>");
    const auto tab = openPage(server.url("/a"));
    tab->navigate(storetest::address(server.url("/b")));
    ASSERT_TRUE(runMainLoopUntil([&] { return shows(*tab, server.url("/b")); }));
    // The X server's modifier map puts Meta on Alt's bit: Alt+Left must
    // still count as Alt alone.
    press("alt+Left");
    ASSERT_TRUE(runMainLoopUntil([&] { return shows(*tab, server.url("/a")); }));
    press("alt+Right");
    ASSERT_TRUE(runMainLoopUntil([&] { return shows(*tab, server.url("/b")); }));
}

// What clients ask the window manager for: the _NET_WM_STATE messages sent
// to the root window, read on a connection of the test's own (the test
// display runs no window manager that would act on them).
class WindowManagerRequests {
public:
    WindowManagerRequests() : display_(XOpenDisplay(nullptr)) {
        if (!display_) return;
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
        XSync(display_, False);
    }
    ~WindowManagerRequests() {
        if (display_) XCloseDisplay(display_);
    }
    WindowManagerRequests(const WindowManagerRequests&) = delete;
    WindowManagerRequests& operator=(const WindowManagerRequests&) = delete;

    bool connected() const { return display_ != nullptr; }
    // The messages that came since the last call: how many asked to add
    // full screen to `window`.
    int fullScreenRequests(unsigned long window) {
        const Atom state = XInternAtom(display_, "_NET_WM_STATE", False);
        const Atom fullScreen = XInternAtom(display_, "_NET_WM_STATE_FULLSCREEN", False);
        constexpr long add = 1;
        int count = 0;
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type != ClientMessage) continue;
            const XClientMessageEvent& message = event.xclient;
            if (message.window == window && message.message_type == state && message.data.l[0] == add &&
                (Atom(message.data.l[1]) == fullScreen || Atom(message.data.l[2]) == fullScreen))
                ++count;
        }
        return count;
    }

private:
    Display* display_;
};

TEST_F(WindowKeysTest, F11AsksTheWindowManagerForFullScreen) {
    WindowManagerRequests requests;
    ASSERT_TRUE(requests.connected());
    const auto surface = controller->window().get_surface();
    ASSERT_TRUE(surface && GDK_IS_X11_SURFACE(surface->gobj()));
    const unsigned long xid = gdk_x11_surface_get_xid(surface->gobj());
    EXPECT_EQ(requests.fullScreenRequests(xid), 0);
    // A dialog on the window does not keep the menu's full-screen key from
    // acting.
    const auto dialog = sheetHostFor(GTK_WINDOW(controller->window().gobj()))->attachSheet();
    press("F11");
    EXPECT_TRUE(runMainLoopUntil([&] { return requests.fullScreenRequests(xid) > 0; }, 5));
}

// The clipboard's text; empty when it holds none.
std::string clipboardText(GtkWidget* widget) {
    using Answer = std::shared_ptr<std::optional<std::string>>;
    const auto answer = std::make_shared<std::optional<std::string>>();
    gdk_clipboard_read_text_async(
        gtk_widget_get_clipboard(widget), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<Answer> held(static_cast<Answer*>(data));
            GMallocHolder<char> text(gdk_clipboard_read_text_finish(GDK_CLIPBOARD(source), result, nullptr));
            **held = text.get() ? text.get() : "";
        },
        new Answer(answer));
    runMainLoopUntil([&] { return answer->has_value(); }, 10);
    return answer->value_or("");
}

TEST_F(WindowKeysTest, CopyPasteAndSelectAllStayWithTheFocusedPageField) {
    test::FixtureServer server;
    server.serve("/form", "<title>Form</title><input id=source value='alpha beta'><input id=target>");
    const auto tab = openPage(server.url("/form"));
    WebKitWebView* view = tab->webView();
    GtkWidget* window = GTK_WIDGET(controller->window().gobj());
    gtk_widget_grab_focus(GTK_WIDGET(view));
    ASSERT_TRUE(runMainLoopUntil([&] { return gtk_window_get_focus(GTK_WINDOW(window)) == GTK_WIDGET(view); }, 5));
    ASSERT_EQ(test::evaluate(view, "source.focus(); source.setSelectionRange(6, 10); document.activeElement.id"),
              "source");

    press("ctrl+c");
    EXPECT_TRUE(runMainLoopUntil([&] { return clipboardText(window) == "beta"; }, 10));
    press("ctrl+a");
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return test::evaluate(view, "source.selectionStart == 0 && source.selectionEnd == 10") == true; }, 10));
    press("ctrl+c");
    EXPECT_TRUE(runMainLoopUntil([&] { return clipboardText(window) == "alpha beta"; }, 10));
    ASSERT_EQ(test::evaluate(view, "target.focus(); document.activeElement.id"), "target");
    press("ctrl+v");
    EXPECT_TRUE(runMainLoopUntil([&] { return test::evaluate(view, "target.value") == "alpha beta"; }, 10));
    EXPECT_FALSE(controller->store()->overlay()) << "no window command ran";
}

TEST_F(WindowKeysTest, KeysAreReadFromWhatTheXServerSends) {
    test::FixtureServer server;
    for (const char* path : {"/0", "/1", "/2"}) server.serve(path, "<title>Page</title>");
    for (const char* path : {"/0", "/1", "/2"}) openPage(server.url(path));
    auto& store = *controller->store();
    const auto ids = storetest::idsOf(store.tabs.get());
    ASSERT_GE(ids.size(), 3u);
    const Uuid middle = ids[ids.size() - 2];
    store.selectTab(middle);

    // Shift+Tab comes as ISO_Left_Tab.
    press("ctrl+shift+Tab");
    ASSERT_TRUE(runMainLoopUntil([&] { return store.selectedID.get() == ids[ids.size() - 3]; }, 5));
    press("ctrl+Tab");
    ASSERT_TRUE(runMainLoopUntil([&] { return store.selectedID.get() == middle; }, 5));

    // Super held gives nothing: the page zooms out from where it was, not
    // from a step in (which would bring it back to 1).
    const auto tab = store.selectedTab();
    press("super+ctrl+equal");
    press("ctrl+minus");
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->zoom.get() < 1; }, 5));
    EXPECT_EQ(tab->zoom.get(), BrowserTab::nextZoomLevel(-1, 1));
    // Keypad 0 without Num Lock comes as KP_Insert.
    press("ctrl+KP_Insert");
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->zoom.get() == 1; }, 5));
}

// The application as it runs, without its start-up: the registry the
// delegate builds, with the menu's actions on the application and the menu
// keys of the windows wired to them.
class MenuActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::usePrivateDisplay();
        test::ensureDisplay();
        Gtk::init_gtkmm_internals();
        application = Gtk::Application::create("tr.tovel.Norvale.MenuActionsTest", Gio::Application::Flags::NON_UNIQUE);
        // Registered before the delegate listens, so that no start-up runs.
        ASSERT_TRUE(g_application_register(G_APPLICATION(application->gobj()), nullptr, nullptr));
        delegate = std::make_unique<BrowserAppDelegate>(application);
        LanguageCenter::shared().setLanguage(AppLanguage::en);
        delegate->installActions();
        delegate->buildMainMenu();
        delegate->showBrowser();
        controller = delegate->browsers().activeController();
        ASSERT_TRUE(controller);
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->window().get_width() > 0; }));
        ASSERT_TRUE(test::runXdotool({"mousemove", "--sync", "600", "400"}));
        ASSERT_TRUE(runMainLoopUntil([&] { return controller->window().is_active(); }));
    }
    void TearDown() override {
        if (delegate) delegate->willTerminate();
    }
    std::vector<MenuEntry> menuItems() const {
        std::vector<MenuEntry> items;
        collect(application->get_menubar()->gobj(), items);
        return items;
    }
    // The action the menu item with this English title runs, as its menu
    // bar item would: through the window's actions.
    void choose(const std::string& title) {
        const auto items = menuItems();
        const auto found = std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.label == title; });
        ASSERT_NE(found, items.end()) << title;
        ASSERT_TRUE(gtk_widget_activate_action(GTK_WIDGET(controller->window().gobj()), found->action.c_str(), nullptr))
            << title;
    }

    test::TempStateHome home;
    Glib::RefPtr<Gtk::Application> application;
    std::unique_ptr<BrowserAppDelegate> delegate;
    std::shared_ptr<BrowserWindowController> controller;
};

TEST_F(MenuActionsTest, TheLoginItemsAskThePageInFrontEvenWhileADialogIsUp) {
    test::FixtureServer server;
    server.serve("/login", "<title>Login</title><form><input name=user><input type=password name=pass></form>");
    auto& store = *controller->store();
    ASSERT_TRUE(store.openTab(storetest::address(server.url("/login"))));
    const auto tab = store.selectedTab();
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->webView() && !webkit_web_view_is_loading(tab->webView()); }));
    // A page in the clear never gets a login: the tab answers at once.
    const std::string refusal = "Open a fully loaded, secure HTTPS login page first.";

    const auto dialog = sheetHostFor(GTK_WINDOW(controller->window().gobj()))->attachSheet();
    for (const char* title : {"Fill Saved Login…", "Save Login for This Site…", "Remove Saved Login…"}) {
        tab->loadIssue.set(std::nullopt);
        choose(title);
        EXPECT_EQ(tab->loadIssue.get(), refusal) << title;
    }
    // The window's own commands wait for the dialog.
    choose("Tab Map");
    EXPECT_FALSE(store.tabMapVisible());

    // Ctrl+Shift+L goes the menu's way, through the registry to the
    // application. The tab map key before it is dropped.
    tab->loadIssue.set(std::nullopt);
    press("ctrl+shift+m");
    press("ctrl+shift+l");
    EXPECT_TRUE(runMainLoopUntil([&] { return tab->loadIssue.get() == refusal; }, 5));
    EXPECT_FALSE(store.tabMapVisible());
}

TEST_F(MenuActionsTest, TheWindowMenuListsTheOpenWindowsAndBringsOneForward) {
    test::FixtureServer server;
    server.serve("/first", "<title>First</title>");
    auto& first = *controller->store();
    ASSERT_TRUE(first.openTab(storetest::address(server.url("/first"))));
    ASSERT_TRUE(runMainLoopUntil([&] { return first.selectedTab()->title.get() == "First"; }));
    choose("New Window");
    ASSERT_EQ(delegate->browsers().entries().size(), 2u);

    std::vector<MenuEntry> listed;
    for (const auto& item : menuItems())
        if (item.action == "app.focusWindow") listed.push_back(item);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].label, "First");
    EXPECT_EQ(listed[0].target, delegate->browsers().entries()[0].id.text());
    EXPECT_EQ(listed[1].label, "Norvale") << "a window without a tab";

    const auto focusBefore = first.webFocusRequest.get();
    ASSERT_TRUE(gtk_widget_activate_action(GTK_WIDGET(controller->window().gobj()), "app.focusWindow", "s",
                                           listed[0].target.c_str()));
    EXPECT_NE(first.webFocusRequest.get(), focusBefore) << "the first window was brought forward";

    // Closing a window takes it off the list.
    choose("Close Window");
    ASSERT_TRUE(runMainLoopUntil([&] { return delegate->browsers().entries().size() == 1; }, 5));
    std::size_t left = 0;
    for (const auto& item : menuItems()) left += item.action == "app.focusWindow";
    EXPECT_EQ(left, 1u);
}

TEST_F(MenuActionsTest, WithNoWindowOpenOnlyTheItemsThatShowSomethingOpenOne) {
    auto& windows = delegate->browsers();
    auto closeAll = [&] {
        for (const auto& entry : windows.entries()) entry.controller->close();
        return runMainLoopUntil([&] { return windows.entries().empty(); }, 5);
    };
    ASSERT_TRUE(closeAll());
    for (const char* action : {"reload", "closeTab", "findInPage", "zoomIn", "nextTab", "toggleTabMap", "fillLogin",
                               "closeWindow", "minimize", "fullScreen", "copy"}) {
        application->activate_action(action);
        EXPECT_TRUE(windows.entries().empty()) << action;
    }
    using Kind = BrowserOverlay::Kind;
    const struct {
        const char* action;
        BrowserOverlay shown;
    } ensuring[] = {
        {"newTab", BrowserOverlay::address(AddressIntent::newTab)},
        {"showAddress", BrowserOverlay::address(AddressIntent::currentTab)},
        {"showSettings", Kind::settings},
        {"showDownloads", Kind::downloads},
        {"showHistory", Kind::history},
        {"showSiteData", Kind::siteData},
        {"showBookmarks", Kind::bookmarks},
        {"showPalette", Kind::palette},
    };
    for (const auto& c : ensuring) {
        application->activate_action(c.action);
        ASSERT_EQ(windows.entries().size(), 1u) << c.action;
        EXPECT_EQ(windows.entries()[0].controller->store()->overlay(), c.shown) << c.action;
        ASSERT_TRUE(closeAll()) << c.action;
    }
}

}  // namespace
}  // namespace norvale
