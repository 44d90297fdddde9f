#include "app/BrowserWindow.hpp"

#include "page/sheets/SheetHost.hpp"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/overlay.h>
#include <gtkmm/windowhandle.h>

#include <utility>

namespace norvale {

namespace {

// Tall enough to grab, thin enough to leave the page's top edge usable.
constexpr int dragHandleHeight = 6;

void preeditChanged(GtkWidget*, const char* preedit, gpointer data) { *static_cast<bool*>(data) = preedit && *preedit; }

}  // namespace

BrowserWindow::BrowserWindow() {
    g_weak_ref_init(&focusBeforeMenus_, nullptr);
    set_title("Norvale");
    set_default_size(defaultWidth, defaultHeight);
    set_size_request(minimumWidth, minimumHeight);
    set_show_menubar(false);
    // F10 is the window's own key (openMenuBar); GTK's handling of it would
    // run even inside an open menu and reopen the bar under it.
    gtk_window_set_handle_menubar_accel(GTK_WINDOW(gobj()), FALSE);
    // Closing only hides the window: its controller tears the window's model
    // down first and lets the window go afterwards.
    set_hide_on_close(true);
    // An empty title bar keeps the client-side frame (shadow, resize edges)
    // without showing a title or buttons.
    auto* titlebar = Gtk::make_managed<Gtk::Box>();
    titlebar->set_visible(false);
    set_titlebar(*titlebar);

    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint keycode, Gdk::ModifierType state) {
            return handleKeyPress(keyval, keycode, static_cast<unsigned>(state));
        },
        false);
    keys->signal_key_released().connect([this](guint keyval, guint keycode, Gdk::ModifierType state) {
        handleKeyRelease(keyval, keycode, static_cast<unsigned>(state));
    });
    add_controller(keys);
    // Alt held for a click, or while the window loses the keyboard, is no
    // lone press.
    auto clicks = Gtk::GestureClick::create();
    clicks->set_button(0);
    clicks->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    clicks->signal_pressed().connect([this](int, double, double) { loneAltPress_ = false; });
    add_controller(clicks);
    property_is_active().signal_changed().connect([this] {
        if (!is_active()) loneAltPress_ = false;
    });
    property_focus_widget().signal_changed().connect([this] { focusChanged(); });
}

BrowserWindow::~BrowserWindow() {
    stopWatchingMenus();
    g_weak_ref_clear(&focusBeforeMenus_);
    if (preeditWidget_) {
        g_signal_handler_disconnect(preeditWidget_, preeditHandler_);
        g_object_remove_weak_pointer(G_OBJECT(preeditWidget_), reinterpret_cast<gpointer*>(&preeditWidget_));
    }
}

void BrowserWindow::setContent(Gtk::Widget& content) {
    auto* overlay = Gtk::make_managed<Gtk::Overlay>();
    overlay->set_child(content);
    auto* handle = Gtk::make_managed<Gtk::WindowHandle>();
    handle->set_valign(Gtk::Align::START);
    handle->set_size_request(-1, dragHandleHeight);
    overlay->add_overlay(*handle);
    set_child(*overlay);
    content_ = &content;
}

void BrowserWindow::setMenuBarRevealed(bool revealed) {
    if (revealed) {
        set_show_menubar(true);
        return;
    }
    const bool keyboardInMenus = !get_focus() || focusInMenuBar();
    // An open menu closes as its own keys would close it: hiding the bar
    // under it would leave GTK sending the keyboard to it.
    for (const auto& watch : menuWatches_)
        if (gtk_widget_get_visible(watch.menu.get())) gtk_popover_popdown(GTK_POPOVER(watch.menu.get()));
    stopWatchingMenus();
    const auto held = GObjectHolder<GtkWidget>::adopt(static_cast<GtkWidget*>(g_weak_ref_get(&focusBeforeMenus_)));
    GtkWidget* before = held.get();
    g_weak_ref_set(&focusBeforeMenus_, nullptr);
    // An item that moved the keyboard elsewhere (a field it opened) keeps it;
    // otherwise it goes back, and never stays on the hidden bar, where GTK
    // would leave it and keys would reach nothing.
    if (keyboardInMenus) {
        bool restored = before && gtk_widget_get_root(before) == GTK_ROOT(gobj()) && gtk_widget_grab_focus(before);
        // What had the keyboard may have gone meanwhile (a closing overlay's
        // field): the window's content takes it then, so that it never lands
        // on no widget.
        if (!restored && content_) restored = content_->child_focus(Gtk::DirectionType::TAB_FORWARD);
        if (!restored) gtk_window_set_focus(GTK_WINDOW(gobj()), nullptr);
    }
    set_show_menubar(false);
}

void BrowserWindow::openMenuBar() {
    if (!menuBarRevealed()) g_weak_ref_set(&focusBeforeMenus_, get_focus() ? get_focus()->gobj() : nullptr);
    set_show_menubar(true);
    GtkWidget* bar = menuBarWidget();
    GtkWidget* first = bar ? gtk_widget_get_first_child(bar) : nullptr;
    if (!first) return;
    watchMenus(bar);
    // A menu bar item's activation opens its menu with the keyboard on the
    // first item, as GTK's own F10 does.
    gtk_widget_activate(first);
}

GtkWidget* BrowserWindow::menuBarWidget() const {
    GtkWidget* window = GTK_WIDGET(const_cast<GtkApplicationWindow*>(gobj()));
    for (GtkWidget* child = gtk_widget_get_first_child(window); child; child = gtk_widget_get_next_sibling(child))
        if (GTK_IS_POPOVER_MENU_BAR(child) && gtk_widget_get_visible(child)) return child;
    return nullptr;
}

bool BrowserWindow::focusInMenuBar() const {
    GtkWidget* bar = menuBarWidget();
    const Gtk::Widget* focus = get_focus();
    return bar && focus && gtk_widget_is_ancestor(const_cast<GtkWidget*>(focus->gobj()), bar);
}

void BrowserWindow::watchMenus(GtkWidget* bar) {
    stopWatchingMenus();
    for (GtkWidget* item = gtk_widget_get_first_child(bar); item; item = gtk_widget_get_next_sibling(item)) {
        for (GtkWidget* menu = gtk_widget_get_first_child(item); menu; menu = gtk_widget_get_next_sibling(menu)) {
            if (!GTK_IS_POPOVER(menu)) continue;
            MenuWatch watch;
            watch.menu = GObjectHolder<GtkWidget>::retain(menu);
            watch.closedHandler = g_signal_connect_swapped(
                menu, "closed", G_CALLBACK(+[](BrowserWindow* self) {
                    // Moving to the next menu closes one and
                    // opens another: look once both are done.
                    Glib::signal_idle().connect_once(sigc::mem_fun(*self, &BrowserWindow::menusMayHaveClosed));
                }),
                this);
            watch.keys = gtk_event_controller_key_new();
            gtk_event_controller_set_propagation_phase(watch.keys, GTK_PHASE_CAPTURE);
            g_signal_connect_swapped(
                watch.keys, "key-pressed",
                G_CALLBACK(
                    +[](BrowserWindow* self, guint keyval, guint, GdkModifierType state, GtkEventController* keys) {
                        return gboolean(self->handleMenuKeyPress(gtk_event_controller_get_widget(keys), keyval, state));
                    }),
                this);
            g_signal_connect_swapped(
                watch.keys, "key-released",
                G_CALLBACK(+[](BrowserWindow* self, guint keyval, guint, GdkModifierType, GtkEventController* keys) {
                    self->handleMenuKeyRelease(gtk_event_controller_get_widget(keys), keyval);
                }),
                this);
            gtk_widget_add_controller(menu, watch.keys);
            menuWatches_.push_back(std::move(watch));
        }
    }
}

void BrowserWindow::stopWatchingMenus() {
    for (auto& watch : menuWatches_) {
        g_signal_handler_disconnect(watch.menu.get(), watch.closedHandler);
        gtk_widget_remove_controller(watch.menu.get(), watch.keys);
    }
    menuWatches_.clear();
    loneAltInMenus_ = false;
    f10InMenus_ = false;
}

void BrowserWindow::menusMayHaveClosed() {
    if (!menuBarRevealed()) return;
    for (const auto& watch : menuWatches_)
        if (gtk_widget_get_visible(watch.menu.get())) return;
    setMenuBarRevealed(false);
}

bool BrowserWindow::handleMenuKeyPress(GtkWidget*, unsigned keyval, unsigned state) {
    const bool altKey = keyval == GDK_KEY_Alt_L || keyval == GDK_KEY_Alt_R;
    loneAltInMenus_ = altKey && !(state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK));
    f10InMenus_ = keyval == GDK_KEY_F10 && !(state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK));
    return f10InMenus_;
}

void BrowserWindow::handleMenuKeyRelease(GtkWidget* menu, unsigned keyval) {
    // F10 and a lone Alt close the menus as Escape does, once the key is
    // up; the bar then hides.
    const bool altKey = keyval == GDK_KEY_Alt_L || keyval == GDK_KEY_Alt_R;
    const bool lone = altKey && std::exchange(loneAltInMenus_, false);
    const bool f10 = keyval == GDK_KEY_F10 && std::exchange(f10InMenus_, false);
    if (lone || f10) gtk_popover_popdown(GTK_POPOVER(menu));
}

bool BrowserWindow::hasAttachedSheet() const {
    const auto host = sheetHostFor(GTK_WINDOW(const_cast<GtkApplicationWindow*>(gobj())));
    return host && host->hasAttachedSheet();
}

void BrowserWindow::focusChanged() {
    if (preeditWidget_) {
        g_signal_handler_disconnect(preeditWidget_, preeditHandler_);
        g_object_remove_weak_pointer(G_OBJECT(preeditWidget_), reinterpret_cast<gpointer*>(&preeditWidget_));
        preeditWidget_ = nullptr;
    }
    composing_ = false;
    Gtk::Widget* focus = get_focus();
    if (!focus) return;
    GtkWidget* widget = focus->gobj();
    if (!GTK_IS_TEXT(widget) && !GTK_IS_TEXT_VIEW(widget)) return;
    preeditWidget_ = widget;
    g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&preeditWidget_));
    preeditHandler_ = g_signal_connect(widget, "preedit-changed", G_CALLBACK(preeditChanged), &composing_);
}

bool BrowserWindow::handleEscape(unsigned keyval, unsigned keycode, unsigned state) {
    if (hasAttachedSheet() || composing_) return false;
    const KeyStroke press = keyStrokeFrom(get_display()->gobj(), keyval, keycode, state);
    if (press.shift || press.control || press.alt || press.systemModifier) return false;
    return dismissHandler && dismissHandler();
}

bool BrowserWindow::handleKeyPress(unsigned keyval, unsigned keycode, unsigned state) {
    const bool altKey = keyval == GDK_KEY_Alt_L || keyval == GDK_KEY_Alt_R;
    loneAltPress_ = altKey && !(state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK));
    if (altKey) return false;
    if (keyval == GDK_KEY_Escape && focusInMenuBar()) {
        setMenuBarRevealed(false);
        return true;
    }
    if (keyval == GDK_KEY_Escape) return handleEscape(keyval, keycode, state);
    const auto equivalent = keyEquivalentFor(keyStrokeFrom(get_display()->gobj(), keyval, keycode, state));
    if (!equivalent) return false;
    if (const auto* key = std::get_if<MenuKey>(&*equivalent)) {
        if (!menuKeyHandler) return false;
        menuKeyHandler(*key);
        return true;
    }
    if (!is_active() || hasAttachedSheet() || !commandHandler) return false;
    commandHandler(std::get<BrowserCommand>(*equivalent));
    return true;
}

void BrowserWindow::handleKeyRelease(unsigned keyval, unsigned, unsigned) {
    const bool altKey = keyval == GDK_KEY_Alt_L || keyval == GDK_KEY_Alt_R;
    const bool lone = std::exchange(loneAltPress_, false);
    if (altKey && lone && menuKeyHandler) menuKeyHandler(MenuKey::showMenuBar);
}

}  // namespace norvale
