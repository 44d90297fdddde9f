// The main menu: a GMenu menu bar on the application whose items run
// application actions, titled in the interface language and built again,
// whole, when the language changes. Each window shows it as a popover menu
// bar that F10 or a lone Alt press reveals.

#include "app/BrowserAppDelegate.hpp"

#include "app/updater/AppUpdater.hpp"
#include "foundation/Language.hpp"

#include <giomm/simpleaction.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace norvale {

namespace {

using Kind = BrowserCommand::Kind;

// An item of the menu, with the key shown beside it: for window commands and
// menu keys the key table's own, which the window's key controller reads.
Glib::RefPtr<Gio::MenuItem> item(const std::string& title, const std::string& action,
                                 const std::optional<std::string>& accel = std::nullopt) {
    // The prefix names the application's action group, so the bare name must be one that
    // installActions registers; GTK shows an item with an unknown action as insensitive.
    auto made = Gio::MenuItem::create(title, "app." + action);
    // An item without a key leaves the attribute out and shows only its title.
    if (accel) made->set_attribute_value("accel", Glib::Variant<Glib::ustring>::create(*accel));
    return made;
}

// A menu of sections: items between separators.
Glib::RefPtr<Gio::Menu> menuOf(const std::vector<std::vector<Glib::RefPtr<Gio::MenuItem>>>& sections) {
    // Each inner list becomes one untitled section. The File menu, for example, passes lists of
    // seven, one and four items and so gets two separators.
    auto menu = Gio::Menu::create();
    for (const auto& items : sections) {
        auto section = Gio::Menu::create();
        for (const auto& i : items) section->append_item(i);
        menu->append_section(section);
    }
    return menu;
}

// The result is a plain string chosen at the moment of the call, so a finished menu keeps its
// language until buildMainMenu runs again.
std::string tr(const char* english, const char* turkish) { return localizedText(english, turkish); }

}  // namespace

// Puts together a complete new bar from the present language and windows and installs it in the
// last step. Nothing in an earlier bar is changed, so this can run again whenever titles or
// windows have changed. A call from another thread only logs a warning and leaves the present
// menu.
void BrowserAppDelegate::buildMainMenu() {
    g_return_if_fail(isMainThread());
    auto bar = Gio::Menu::create();

    // The first submenu holds what belongs to the program rather than to a window. The update item
    // has no key, and installActions switches its action on and off.
    bar->append_submenu(
        "Norvale", menuOf({{item(tr("Settings…", "Ayarlar…"), "showSettings", menuAccelerator(Kind::settings)),
                            item(tr("Check for Updates…", "Güncellemeleri Kontrol Et…"), "checkForUpdates")},
                           {item(tr("Quit Norvale", "Norvale’den Çık"), "quit", menuAccelerator(MenuKey::quit))}}));

    bar->append_submenu(
        tr("File", "Dosya"),
        menuOf({{item(tr("New Window", "Yeni Pencere"), "newWindow", menuAccelerator(Kind::newWindow)),
                 item(tr("New Tab", "Yeni Sekme"), "newTab", menuAccelerator(Kind::newTab)),
                 item(tr("Open File…", "Dosya Aç…"), "openFile", menuAccelerator(Kind::openFile)),
                 item(tr("Open Browser", "Tarayıcıyı Aç"), "showBrowser"),
                 item(tr("Address or Search", "Adres veya Ara"), "showAddress", menuAccelerator(Kind::address)),
                 item("Tab Map", "toggleTabMap", menuAccelerator(Kind::tabMap)),
                 item(tr("Command Palette", "Komut Paleti"), "showPalette", menuAccelerator(Kind::palette))},
                {item(tr("Print or Save as PDF", "Yazdır veya PDF Olarak Kaydet"), "printPage",
                      menuAccelerator(Kind::printPage))},
                {item(tr("Close Tab", "Sekmeyi Kapat"), "closeTab", menuAccelerator(Kind::closeTab)),
                 item(tr("Reopen Closed Tab", "Kapatılan Sekmeyi Aç"), "reopenClosedTab",
                      menuAccelerator(Kind::reopenClosedTab)),
                 item(tr("Close Window", "Pencereyi Kapat"), "closeWindow", menuAccelerator(MenuKey::closeWindow)),
                 item(tr("Downloads", "İndirmeler"), "showDownloads", menuAccelerator(Kind::downloads))}}));

    // The keys from undo to select all are written out here instead of coming from the key table.
    // Their actions end in the last part of performMenuAction, which passes them to whatever has
    // the focus.
    bar->append_submenu(
        tr("Edit", "Düzen"),
        menuOf(
            {{item(tr("Fill Saved Login…", "Kayıtlı Girişi Doldur…"), "fillLogin", menuAccelerator(MenuKey::fillLogin)),
              item(tr("Save Login for This Site…", "Bu Site İçin Giriş Kaydet…"), "saveLogin"),
              item(tr("Remove Saved Login…", "Kayıtlı Girişi Kaldır…"), "deleteLogin")},
             {item(tr("Undo", "Geri Al"), "undo", "<Control>z"),
              item(tr("Redo", "Yinele"), "redo", "<Control><Shift>z")},
             {item(tr("Cut", "Kes"), "cut", "<Control>x"), item(tr("Copy", "Kopyala"), "copy", "<Control>c"),
              item(tr("Paste", "Yapıştır"), "paste", "<Control>v"),
              item(tr("Select All", "Tümünü Seç"), "selectAll", "<Control>a")},
             {item(tr("Find in Page", "Sayfada Bul"), "findInPage", menuAccelerator(Kind::find)),
              item(tr("Next Match", "Sonraki Eşleşme"), "findNext", menuAccelerator(Kind::findNext)),
              item(tr("Previous Match", "Önceki Eşleşme"), "findPrevious", menuAccelerator(Kind::findPrevious))}}));

    bar->append_submenu(
        tr("History", "Geçmiş"),
        menuOf({{item(tr("Back", "Geri"), "goBack", menuAccelerator(Kind::back)),
                 item(tr("Forward", "İleri"), "goForward", menuAccelerator(Kind::forward))},
                {item(tr("Show History", "Geçmişi Göster"), "showHistory", menuAccelerator(Kind::history)),
                 item(tr("Privacy and Site Data", "Gizlilik ve Site Verisi"), "showSiteData")}}));

    bar->append_submenu(
        tr("Bookmarks", "Yer İmleri"),
        menuOf({{item(tr("Save This Page…", "Bu Sayfayı Kaydet…"), "bookmarkPage", menuAccelerator(Kind::bookmarkPage)),
                 item(tr("Show Bookmarks / Import…", "Yer İmlerini Göster / İçe Aktar…"), "showBookmarks")}}));

    // Nine items share one action and differ only in the number they carry as its target.
    std::vector<Glib::RefPtr<Gio::MenuItem>> slots;
    // Titles count from one and slots from zero: the first item reads "Tab 1" and carries 0, the
    // eighth reads "Tab 8" and carries 7.
    for (int n = 1; n <= 8; ++n) {
        const std::string title =
            (LanguageCenter::shared().language() == AppLanguage::tr ? "Sekme " : "Tab ") + std::to_string(n);
        auto slot = item(title, "selectTabSlot", menuAccelerator(BrowserCommand::selectTab(n - 1)));
        // This replaces the plain action name set by item(). The action is declared with an
        // integer parameter, so without a target of that type the item could not be activated.
        slot->set_action_and_target("app.selectTabSlot", Glib::Variant<int>::create(n - 1));
        slots.push_back(slot);
    }
    // The ninth item carries slot 8 but is titled as the last tab, not as "Tab 9".
    auto last = item(tr("Last Tab", "Son Sekme"), "selectTabSlot", menuAccelerator(BrowserCommand::selectTab(8)));
    last->set_action_and_target("app.selectTabSlot", Glib::Variant<int>::create(8));
    slots.push_back(last);
    // The nine slots form the fourth section, between the previous and next tab items and full
    // screen.
    bar->append_submenu(
        tr("View", "Görünüm"),
        menuOf({{item(tr("Pin / Release Tab Topbar", "Sekme Üst Çubuğunu Sabitle / Serbest Bırak"), "toggleTopbar",
                      menuAccelerator(Kind::toggleTopbar)),
                 item(tr("Toggle Sidebar", "Kenar Çubuğunu Aç/Kapat"), "toggleSidebar", menuAccelerator(Kind::sidebar)),
                 item(tr("Reload", "Yeniden Yükle"), "reload", menuAccelerator(Kind::reload))},
                {item(tr("Zoom In", "Yakınlaştır"), "zoomIn", menuAccelerator(Kind::zoomIn)),
                 item(tr("Zoom Out", "Uzaklaştır"), "zoomOut", menuAccelerator(Kind::zoomOut)),
                 item(tr("Actual Size", "Gerçek Boyut"), "zoomReset", menuAccelerator(Kind::zoomReset))},
                {item(tr("Previous Tab", "Önceki Sekme"), "previousTab", menuAccelerator(Kind::previousTab)),
                 item(tr("Next Tab", "Sonraki Sekme"), "nextTab", menuAccelerator(Kind::nextTab))},
                slots,
                {item(tr("Toggle Full Screen", "Tam Ekran Aç/Kapat"), "fullScreen",
                      menuAccelerator(MenuKey::fullScreen))}}));

    // This menu is assembled by hand because its second section depends on the windows open at the
    // time of building.
    auto windowMenu = Gio::Menu::create();
    auto minimize = Gio::Menu::create();
    minimize->append_item(
        item(tr("Minimize", "Simge Durumuna Küçült"), "minimize", menuAccelerator(MenuKey::minimize)));
    windowMenu->append_section(minimize);
    // GTK keeps no list of windows in the menu: the registry's windows are
    // listed here, each by the title of its selected tab.
    auto list = Gio::Menu::create();
    // The menu can be built before there is a window registry; the list section then stays empty.
    if (browsers_) {
        for (const auto& entry : browsers_->entries()) {
            const auto tab = entry.controller->store()->selectedTab();
            // A window with no selected tab is listed under the program's name.
            std::string title = tab ? tab->displayTitle() : std::string("Norvale");
            if (entry.isPrivate()) title += tr(" (Private)", " (Gizli)");
            auto windowItem = Gio::MenuItem::create(title, "");
            // The target is the window's id as text, not its place in the list, so an item of an
            // older menu cannot bring forward a different window after one has closed. The
            // focusWindow action parses it back.
            windowItem->set_action_and_target("app.focusWindow", Glib::Variant<Glib::ustring>::create(entry.id.text()));
            list->append_item(windowItem);
        }
    }
    windowMenu->append_section(list);
    bar->append_submenu(tr("Window", "Pencere"), windowMenu);

    // Installed only once complete, this bar takes the place of the one set before.
    application_->set_menubar(bar);
    // From now on the Window menu follows the windows opening and closing.
    menuBuilt_ = true;
}

// Registers the actions the menu items name. Those without a parameter all lead to
// performMenuAction under their own name, so one function decides what each does. The handlers
// capture this object by plain pointer, so it must live as long as the actions can be activated.
void BrowserAppDelegate::installActions() {
    // A new plain menu item needs its name in three places: in buildMainMenu, in this list, and in
    // a branch or table of performMenuAction. Left out of the last, it can be chosen but does
    // nothing.
    static const char* plain[] = {"showSettings",
                                  "checkForUpdates",
                                  "quit",
                                  "newWindow",
                                  "newTab",
                                  "openFile",
                                  "showBrowser",
                                  "showAddress",
                                  "toggleTabMap",
                                  "showPalette",
                                  "printPage",
                                  "closeTab",
                                  "reopenClosedTab",
                                  "closeWindow",
                                  "showDownloads",
                                  "fillLogin",
                                  "saveLogin",
                                  "deleteLogin",
                                  "undo",
                                  "redo",
                                  "cut",
                                  "copy",
                                  "paste",
                                  "selectAll",
                                  "findInPage",
                                  "findNext",
                                  "findPrevious",
                                  "goBack",
                                  "goForward",
                                  "showHistory",
                                  "showSiteData",
                                  "bookmarkPage",
                                  "showBookmarks",
                                  "toggleTopbar",
                                  "toggleSidebar",
                                  "reload",
                                  "zoomIn",
                                  "zoomOut",
                                  "zoomReset",
                                  "previousTab",
                                  "nextTab",
                                  "fullScreen",
                                  "minimize"};
    for (const char* name : plain) {
        // The handler captures its own copy of the name, since it runs long after this loop.
        const std::string action = name;
        application_->add_action(action, [this, action] { performMenuAction(action); });
    }
    // The slot is folded into the name so that it takes the same path as the plain actions: a
    // target of 3 becomes "selectTabSlot:3", which performMenuAction takes apart again. The
    // declared type must match both the targets set in buildMainMenu and the cast below.
    application_->add_action_with_parameter(
        "selectTabSlot", Glib::VARIANT_TYPE_INT32, [this](const Glib::VariantBase& parameter) {
            const int slot = Glib::VariantBase::cast_dynamic<Glib::Variant<int>>(parameter).get();
            performMenuAction("selectTabSlot:" + std::to_string(slot));
        });
    // This action is answered here and not in performMenuAction, because it concerns the window
    // named by its target, not the active one.
    application_->add_action_with_parameter(
        "focusWindow", Glib::VARIANT_TYPE_STRING, [this](const Glib::VariantBase& parameter) {
            const auto text = Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get();
            const auto id = Uuid::parse(text.raw());
            // Text that is no valid id is ignored, and so is the id of a window closed since the
            // menu was built, as no entry matches it.
            if (!id || !browsers_) return;
            for (const auto& entry : browsers_->entries())
                if (entry.id == *id) entry.controller->bringForward();
        });

    // The lookup must follow the loop above, which adds this action. The cast is needed because
    // only the simple action type lets its enabled state be set.
    auto check = std::dynamic_pointer_cast<Gio::SimpleAction>(application_->lookup_action("checkForUpdates"));
    auto& updater = AppUpdater::shared();
    // The present state is applied at once instead of waiting for the first change.
    check->set_enabled(updater.canCheckForUpdates());
    // The observer holds a reference to the action and asks the updater afresh each time it is
    // told of a change.
    updater.observeCanCheckForUpdates([check] { check->set_enabled(AppUpdater::shared().canCheckForUpdates()); });
}

// Runs a menu action by name, in stages whose order matters: actions that need no window, actions
// that open one if necessary, actions for the active window, and last the editing actions for the
// focused widget. Each stage returns once it has matched, and a name that no stage knows does
// nothing.
void BrowserAppDelegate::performMenuAction(const std::string& name) {
    g_return_if_fail(isMainThread());
    // Actions that need no window, or make one.
    if (name == "quit") return requestQuit();
    if (name == "showBrowser") return showBrowser();
    if (name == "checkForUpdates") return AppUpdater::shared().checkForUpdates();
    if (name == "newWindow") {
        // If no window could be made there is nothing to bring forward, and the action ends
        // quietly.
        if (auto controller = browsers().newWindow(std::nullopt, WindowPrivacy::ordinary)) controller->bringForward();
        return;
    }

    // These are useful even with every window closed, so a window is provided for them first. Both
    // tables are built once, on first use.
    static const std::map<std::string, BrowserCommand> ensured{{"newTab", Kind::newTab},
                                                               {"showDownloads", Kind::downloads},
                                                               {"showSettings", Kind::settings},
                                                               {"openFile", Kind::openFile},
                                                               {"showAddress", Kind::address},
                                                               {"showPalette", Kind::palette},
                                                               {"reopenClosedTab", Kind::reopenClosedTab},
                                                               {"showHistory", Kind::history},
                                                               {"showSiteData", Kind::siteData},
                                                               {"showBookmarks", Kind::bookmarks}};
    // These act on something already open, a page or a tab, so without an active window they are
    // dropped rather than opening a new one.
    static const std::map<std::string, BrowserCommand> guarded{{"toggleTabMap", Kind::tabMap},
                                                               {"printPage", Kind::printPage},
                                                               {"closeTab", Kind::closeTab},
                                                               {"findInPage", Kind::find},
                                                               {"findNext", Kind::findNext},
                                                               {"findPrevious", Kind::findPrevious},
                                                               {"goBack", Kind::back},
                                                               {"goForward", Kind::forward},
                                                               {"bookmarkPage", Kind::bookmarkPage},
                                                               {"toggleTopbar", Kind::toggleTopbar},
                                                               {"toggleSidebar", Kind::sidebar},
                                                               {"reload", Kind::reload},
                                                               {"zoomIn", Kind::zoomIn},
                                                               {"zoomOut", Kind::zoomOut},
                                                               {"zoomReset", Kind::zoomReset},
                                                               {"previousTab", Kind::previousTab},
                                                               {"nextTab", Kind::nextTab}};

    if (const auto found = ensured.find(name); found != ensured.end()) {
        // This must come before the active controller is asked for, so that a window opened here
        // can receive the command. The result is still checked, as there may be none even then.
        ensureWindow();
        if (auto active = browsers().activeController()) active->perform(found->second);
        return;
    }
    // Everything below needs an active window; with none, the action is dropped here.
    auto active = browsers().activeController();
    if (!active) return;
    if (const auto found = guarded.find(name); found != guarded.end()) return active->perform(found->second);
    // Searching backwards from position 0 tests for the prefix alone. The prefix is 14 characters
    // long, so "selectTabSlot:8" leaves "8" for the conversion. That would throw on text without a
    // number, but installActions forms the name from an integer.
    if (name.rfind("selectTabSlot:", 0) == 0)
        return active->perform(BrowserCommand::selectTab(std::stoi(name.substr(14))));
    // Window-level items act even while a dialog is attached.
    if (name == "closeWindow") return active->close();
    if (name == "minimize") return active->minimize();
    if (name == "fullScreen") return active->toggleFullScreen();
    // The saved-login items act on the page in front, also while a dialog
    // is attached; the tab checks the page and asks for the owner first.
    static const std::map<std::string, LoginAction> logins{
        {"fillLogin", LoginAction::fill}, {"saveLogin", LoginAction::save}, {"deleteLogin", LoginAction::remove}};
    // With no tab in front the action still ends here and does not go on to the editing part.
    if (const auto found = logins.find(name); found != logins.end()) {
        if (auto tab = active->store()->frontmostTab()) tab->performLoginAction(found->second);
        return;
    }
    // Editing stays with the focused field or page.
    Gtk::Widget* focus = active->window().get_focus();
    // Without a focused widget there is nothing to edit.
    if (!focus) return;
    GtkWidget* widget = focus->gobj();
    // A page does its editing inside WebKit, so it gets WebKit's editing commands. The return
    // keeps the same action from also being tried as a widget action.
    if (WEBKIT_IS_WEB_VIEW(widget)) {
        static const std::map<std::string, const char*> commands{
            {"undo", WEBKIT_EDITING_COMMAND_UNDO},   {"redo", WEBKIT_EDITING_COMMAND_REDO},
            {"cut", WEBKIT_EDITING_COMMAND_CUT},     {"copy", WEBKIT_EDITING_COMMAND_COPY},
            {"paste", WEBKIT_EDITING_COMMAND_PASTE}, {"selectAll", WEBKIT_EDITING_COMMAND_SELECT_ALL}};
        if (const auto found = commands.find(name); found != commands.end())
            webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(widget), found->second);
        return;
    }
    // These are the action names GTK's own text widgets install.
    static const std::map<std::string, const char*> actions{
        {"undo", "text.undo"},      {"redo", "text.redo"},        {"cut", "clipboard.cut"},
        {"copy", "clipboard.copy"}, {"paste", "clipboard.paste"}, {"selectAll", "selection.select-all"}};
    // GTK looks for the action on the focused widget and then on its ancestors. If none has it, as
    // with a focused button outside any text field, nothing happens.
    if (const auto found = actions.find(name); found != actions.end())
        gtk_widget_activate_action(widget, found->second, nullptr);
}

}  // namespace norvale
