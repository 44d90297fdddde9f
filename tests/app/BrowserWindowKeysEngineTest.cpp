// Real key presses on a window of this test's own display, the main menu's
// model, and its items run through the application's actions.

#include "app/BrowserAppDelegate.hpp"
#include "app/BrowserWindows.hpp"
#include "app/WindowFrames.hpp"
#include "app/updater/AppUpdater.hpp"
#include "foundation/Language.hpp"
#include "foundation/Preferences.hpp"
#include "page/sheets/SheetHost.hpp"
#include "services/sync/KeyValueStore.hpp"

#include "KeyWindowFixture.hpp"
#include "UpdateSigning.hpp"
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

// An upper bound only: a loaded machine can take seconds for a key or a menu.
constexpr double kWait = 60;

using test::runMainLoopUntil;

using test::press;

class WindowKeysTest : public test::KeyWindowTest {
protected:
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
};

TEST_F(WindowKeysTest, F10AndALoneAltShowTheMenuBar) {
    auto& window = controller->window();
    EXPECT_FALSE(window.menuBarRevealed());
    press("F10");
    ASSERT_TRUE(runMainLoopUntil([&] { return window.menuBarRevealed(); }, kWait));
    press("F10");
    ASSERT_TRUE(runMainLoopUntil([&] { return !window.menuBarRevealed(); }, kWait));
    press("Alt_L");
    ASSERT_TRUE(runMainLoopUntil([&] { return window.menuBarRevealed(); }, kWait));
    press("Alt_L");
    ASSERT_TRUE(runMainLoopUntil([&] { return !window.menuBarRevealed(); }, kWait));
    // Alt used with another key, or held for a click, is no lone press.
    press("alt+Right");
    ASSERT_TRUE(test::runXdotool({"keydown", "Alt_L"}));
    ASSERT_TRUE(test::runXdotool({"click", "1"}));
    ASSERT_TRUE(test::runXdotool({"keyup", "Alt_L"}));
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
    ASSERT_TRUE(runMainLoopUntil([&] { return store.overlay() == BrowserOverlay::address(AddressIntent::newTab); }, kWait));
    store.dismissOverlay();

    const auto closing = store.selectedID.get();
    ASSERT_TRUE(closing);
    press("ctrl+w");
    ASSERT_TRUE(runMainLoopUntil([&] { return store.tabs.get().size() == open - 1; }, kWait));
    EXPECT_FALSE(store.tabWithID(*closing));
    press("ctrl+shift+t");
    ASSERT_TRUE(runMainLoopUntil([&] { return store.tabs.get().size() == open; }, kWait));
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
        return count(window, [&](const XClientMessageEvent& message) {
            return message.message_type == state && message.data.l[0] == add &&
                   (Atom(message.data.l[1]) == fullScreen || Atom(message.data.l[2]) == fullScreen);
        });
    }
    // How many asked to iconify `window`.
    int minimizeRequests(unsigned long window) {
        const Atom changeState = XInternAtom(display_, "WM_CHANGE_STATE", False);
        return count(window, [&](const XClientMessageEvent& message) {
            return message.message_type == changeState && message.data.l[0] == IconicState;
        });
    }

private:
    template <typename Match>
    int count(unsigned long window, Match match) {
        int found = 0;
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == ClientMessage && event.xclient.window == window && match(event.xclient)) ++found;
        }
        return found;
    }

    Display* display_;
};

unsigned long xidOf(BrowserWindowController& controller) {
    const auto surface = controller.window().get_surface();
    return surface && GDK_IS_X11_SURFACE(surface->gobj()) ? gdk_x11_surface_get_xid(surface->gobj()) : 0;
}

TEST_F(WindowKeysTest, F11AsksTheWindowManagerForFullScreen) {
    WindowManagerRequests requests;
    ASSERT_TRUE(requests.connected());
    const unsigned long xid = xidOf(*controller);
    ASSERT_TRUE(xid);
    EXPECT_EQ(requests.fullScreenRequests(xid), 0);
    // A dialog on the window does not keep the menu's full-screen key from
    // acting.
    const auto dialog = sheetHostFor(GTK_WINDOW(controller->window().gobj()))->attachSheet();
    press("F11");
    EXPECT_TRUE(runMainLoopUntil([&] { return requests.fullScreenRequests(xid) > 0; }, kWait));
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
    runMainLoopUntil([&] { return answer->has_value(); });
    return answer->value_or("");
}

TEST_F(WindowKeysTest, CopyPasteAndSelectAllStayWithTheFocusedPageField) {
    test::FixtureServer server;
    server.serve("/form", "<title>Form</title><input id=source value='alpha beta'><input id=target>");
    const auto tab = openPage(server.url("/form"));
    WebKitWebView* view = tab->webView();
    GtkWidget* window = GTK_WIDGET(controller->window().gobj());
    gtk_widget_grab_focus(GTK_WIDGET(view));
    ASSERT_TRUE(runMainLoopUntil([&] { return gtk_window_get_focus(GTK_WINDOW(window)) == GTK_WIDGET(view); }, kWait));
    ASSERT_EQ(test::evaluate(view, "source.focus(); source.setSelectionRange(6, 10); document.activeElement.id"),
              "source");

    press("ctrl+c");
    EXPECT_TRUE(runMainLoopUntil([&] { return clipboardText(window) == "beta"; }));
    press("ctrl+a");
    ASSERT_TRUE(runMainLoopUntil(
        [&] { return test::evaluate(view, "source.selectionStart == 0 && source.selectionEnd == 10") == true; }));
    press("ctrl+c");
    EXPECT_TRUE(runMainLoopUntil([&] { return clipboardText(window) == "alpha beta"; }));
    ASSERT_EQ(test::evaluate(view, "target.focus(); document.activeElement.id"), "target");
    press("ctrl+v");
    EXPECT_TRUE(runMainLoopUntil([&] { return test::evaluate(view, "target.value") == "alpha beta"; }));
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
    ASSERT_TRUE(runMainLoopUntil([&] { return store.selectedID.get() == ids[ids.size() - 3]; }, kWait));
    press("ctrl+Tab");
    ASSERT_TRUE(runMainLoopUntil([&] { return store.selectedID.get() == middle; }, kWait));

    // Super held gives nothing: the page zooms out from where it was, not
    // from a step in (which would bring it back to 1).
    const auto tab = store.selectedTab();
    press("super+ctrl+equal");
    press("ctrl+minus");
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->zoom.get() < 1; }, kWait));
    EXPECT_EQ(tab->zoom.get(), BrowserTab::nextZoomLevel(-1, 1));
    // Keypad 0 without Num Lock comes as KP_Insert.
    press("ctrl+KP_Insert");
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->zoom.get() == 1; }, kWait));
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
    EXPECT_TRUE(runMainLoopUntil([&] { return tab->loadIssue.get() == refusal; }, kWait));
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

    // A window's selected tab changes its title; the list shows the new one
    // when the menu bar comes up.
    first.selectedTab()->runJavaScript("document.title = 'Renamed'", [](const std::string&) {});
    ASSERT_TRUE(runMainLoopUntil([&] { return first.selectedTab()->title.get() == "Renamed"; }));
    press("F10");
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            for (const auto& item : menuItems())
                if (item.action == "app.focusWindow" && item.label == "Renamed") return true;
            return false;
        }));

    // Closing a window takes it off the list.
    choose("Close Window");
    ASSERT_TRUE(runMainLoopUntil([&] { return delegate->browsers().entries().size() == 1; }, kWait));
    std::size_t left = 0;
    for (const auto& item : menuItems()) left += item.action == "app.focusWindow";
    EXPECT_EQ(left, 1u);
}

TEST_F(MenuActionsTest, WithNoWindowOpenOnlyTheItemsThatShowSomethingOpenOne) {
    auto& windows = delegate->browsers();
    auto closeAll = [&] {
        for (const auto& entry : windows.entries()) entry.controller->close();
        return runMainLoopUntil([&] { return windows.entries().empty(); }, kWait);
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

// The keyboard is in an open menu of the window's menu bar.
bool keyboardInMenus(BrowserWindow& window) {
    Gtk::Widget* focus = window.get_focus();
    if (!focus) return false;
    GtkWidget* menu = gtk_widget_get_ancestor(focus->gobj(), GTK_TYPE_POPOVER);
    return menu && gtk_widget_get_mapped(menu);
}

// Whether a menu of the window's menu bar is still on screen.
bool anyMenuMapped(BrowserWindow& window) {
    for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(window.gobj())); child;
         child = gtk_widget_get_next_sibling(child)) {
        if (!GTK_IS_POPOVER_MENU_BAR(child)) continue;
        for (GtkWidget* item = gtk_widget_get_first_child(child); item; item = gtk_widget_get_next_sibling(item))
            for (GtkWidget* menu = gtk_widget_get_first_child(item); menu; menu = gtk_widget_get_next_sibling(menu))
                if (GTK_IS_POPOVER(menu) && gtk_widget_get_mapped(menu)) return true;
    }
    return false;
}

TEST_F(MenuActionsTest, F10AndALoneAltOpenTheMenusForTheKeyboard) {
    auto& window = controller->window();
    auto& store = *controller->store();
    auto openWith = [&](const char* key) {
        press(key);
        return runMainLoopUntil([&] { return window.menuBarRevealed() && keyboardInMenus(window); }, kWait);
    };
    auto closed = [&] {
        // The closed menu's own surface goes with it and the window has the
        // keyboard again; a key sent before that can be lost.
        const bool hidden = runMainLoopUntil(
            [&] { return !window.menuBarRevealed() && !anyMenuMapped(window) && window.is_active(); }, kWait);
        // The X window of the closed menu goes a moment later; a key sent
        // before that can be lost.
        test::spinMainLoop(0.5);
        return hidden;
    };

    // The first menu opens on its first item: Settings.
    ASSERT_TRUE(openWith("F10"));
    press("Return");
    EXPECT_TRUE(runMainLoopUntil([&] { return store.overlay() == BrowserOverlay(BrowserOverlay::Kind::settings); }, kWait));
    EXPECT_TRUE(closed()) << "choosing an item hides the bar";
    store.dismissOverlay();

    // Right goes on to the File menu, Down to its second item.
    ASSERT_TRUE(openWith("Alt_L"));
    press("Right");
    press("Down");
    press("Return");
    EXPECT_TRUE(runMainLoopUntil([&] { return store.overlay() == BrowserOverlay::address(AddressIntent::newTab); }, kWait));
    EXPECT_TRUE(closed());
    store.dismissOverlay();

    // Escape, F10 and a lone Alt close the menus and hide the bar; Escape
    // gives the keyboard back where it was.
    for (const char* key : {"Escape", "F10", "Alt_L"}) {
        // Held weakly: the field that had the keyboard may go meanwhile.
        struct WeakWidget {
            GWeakRef ref;
            explicit WeakWidget(GtkWidget* widget) { g_weak_ref_init(&ref, widget); }
            ~WeakWidget() { g_weak_ref_clear(&ref); }
            GtkWidget* get() {
                GObject* object = static_cast<GObject*>(g_weak_ref_get(&ref));
                if (object) g_object_unref(object);
                return GTK_WIDGET(object);
            }
        } weakBefore(window.get_focus() ? window.get_focus()->gobj() : nullptr);
        ASSERT_TRUE(openWith("F10")) << key;
        press(key);
        EXPECT_TRUE(closed()) << key;
        EXPECT_FALSE(keyboardInMenus(window)) << key;
        GtkWidget* before = weakBefore.get();
        if (key == std::string("Escape") && before && gtk_widget_get_mapped(before)) {
            EXPECT_EQ(window.get_focus() ? window.get_focus()->gobj() : nullptr, before);
        }
    }
    EXPECT_FALSE(store.overlay());
}

TEST_F(MenuActionsTest, WithADialogUpWindowItemsActButPageItemsWait) {
    test::FixtureServer server;
    server.serve("/page", "<title>Page</title>");
    auto& store = *controller->store();
    ASSERT_TRUE(store.openTab(storetest::address(server.url("/page"))));
    const auto tab = store.selectedTab();
    ASSERT_TRUE(runMainLoopUntil([&] { return tab->webView() && !webkit_web_view_is_loading(tab->webView()); }));
    tab->setZoom(1.5);
    WindowManagerRequests requests;
    ASSERT_TRUE(requests.connected());
    const auto dialog = sheetHostFor(GTK_WINDOW(controller->window().gobj()))->attachSheet();

    for (const char* title : {"Reload", "Zoom In", "Zoom Out", "Actual Size"}) {
        choose(title);
        EXPECT_EQ(tab->zoom.get(), 1.5) << title;
    }
    choose("Minimize");
    EXPECT_TRUE(runMainLoopUntil([&] { return requests.minimizeRequests(xidOf(*controller)) > 0; }, kWait));
    choose("New Window");
    ASSERT_EQ(delegate->browsers().entries().size(), 2u);
    // Close Window acts on the active window, also with a dialog on it.
    const auto active = delegate->browsers().activeController();
    const auto second = sheetHostFor(GTK_WINDOW(active->window().gobj()))->attachSheet();
    choose("Close Window");
    EXPECT_TRUE(runMainLoopUntil([&] { return active->isClosed(); }, kWait));
    EXPECT_EQ(server.requestCount("/page"), 1) << "the page was not reloaded";
}

// An updater against a signed feed on an https server of this process.
class UpdateReportTest : public MenuActionsTest {
protected:
    std::unique_ptr<AppUpdater> updater(const std::string& feedPath) {
        AppUpdater::Setup s;
        s.configuration = {server.url(feedPath), key.publicKeyBase64()};
        s.runningVersion = "1.4.0";
        s.environment = [](const char*) -> std::optional<std::string> { return std::nullopt; };
        s.checker.scheduler = &scheduler;
        s.checker.transport.trustedCertificates = test::FixtureServer::trustedCertificates();
        auto made = std::make_unique<AppUpdater>(std::move(s));
        delegate->reportUpdateChecks(*made);
        made->configure();
        return made;
    }
    bool settle(AppUpdater& updater) {
        return runMainLoopUntil([&] {
            scheduler.runDue();
            return updater.lastCheckOutcome() && updater.canCheckForUpdates();
        });
    }
    std::vector<GtkWidget*> dialogs() {
        std::vector<GtkWidget*> out;
        for (GtkWidget* w : test::windowsOn(GTK_WINDOW(controller->window().gobj())))
            if (GTK_IS_MESSAGE_DIALOG(w) && gtk_widget_get_visible(w)) out.push_back(w);
        return out;
    }
    bool sheetAttached() { return sheetHostFor(GTK_WINDOW(controller->window().gobj()))->hasAttachedSheet(); }

    test::FixtureServer server{test::FixtureServer::Scheme::https};
    test::UpdateSigningKey key;
    ManualScheduler scheduler;
};

TEST_F(UpdateReportTest, ACheckThePersonAskedForIsToldOnTheWindowAndAutomaticOnesOnlyWithNews) {
    const std::string page = server.url("/releases/1.10.2");
    server.serve("/newer.json", key.feed(test::UpdateSigningKey::release("1.10.2", page)), "application/json");
    server.serve("/same.json", key.feed(test::UpdateSigningKey::release("1.4.0")), "application/json");
    server.serve("/releases/1.10.2", "<title>Release</title>");
    using Trigger = UpdateCheckOutcome::Trigger;
    const struct {
        const char* feed;
        Trigger trigger;
        std::optional<std::string> told;
    } cases[] = {
        {"/same.json", Trigger::automatic, std::nullopt},
        {"/missing.json", Trigger::automatic, std::nullopt},
        {"/same.json", Trigger::personAsked, "Norvale is up to date: version 1.4.0 is the newest."},
        {"/newer.json", Trigger::automatic, "Norvale 1.10.2 is available. This is version 1.4.0."},
        {"/newer.json", Trigger::personAsked, "Norvale 1.10.2 is available. This is version 1.4.0."},
    };
    for (const auto& c : cases) {
        const auto checker = updater(c.feed);
        if (c.trigger == Trigger::automatic)
            scheduler.advance(UpdateChecker::automaticCheckStartDelay);
        else
            checker->checkForUpdates();
        ASSERT_TRUE(settle(*checker)) << c.feed;
        ASSERT_EQ(checker->lastCheckOutcome()->trigger, c.trigger) << c.feed;
        const auto shown = dialogs();
        EXPECT_EQ(sheetAttached(), c.told.has_value()) << c.feed;
        ASSERT_EQ(shown.size(), c.told ? 1u : 0u) << c.feed;
        if (!c.told) continue;
        GMallocHolder<char> text;
        g_object_get(shown[0], "text", text.out(), nullptr);
        EXPECT_EQ(std::string(text.get()), *c.told) << c.feed;
        const bool newer = c.feed == std::string("/newer.json");
        if (c.trigger == Trigger::automatic || !newer) {
            // Done, or Later.
            gtk_dialog_response(GTK_DIALOG(shown[0]), newer ? sheetresponse::secondButton : sheetresponse::firstButton);
            EXPECT_FALSE(sheetAttached()) << c.feed;
            continue;
        }
        // The release page opens in a new tab of the window.
        const std::size_t tabs = controller->store()->tabs.get().size();
        gtk_dialog_response(GTK_DIALOG(shown[0]), sheetresponse::firstButton);
        EXPECT_FALSE(sheetAttached());
        ASSERT_EQ(controller->store()->tabs.get().size(), tabs + 1);
        const auto selected = controller->store()->selectedTab();
        ASSERT_TRUE(selected && selected->url.get());
        EXPECT_EQ(selected->url.get()->text(), page);
    }
}

}  // namespace
}  // namespace norvale
