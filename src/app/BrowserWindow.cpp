#include "app/BrowserWindow.hpp"

#include "page/sheets/SheetHost.hpp"

#include <gtkmm/box.h>
#include <gtkmm/overlay.h>
#include <gtkmm/windowhandle.h>

namespace norvale {

namespace {

// Tall enough to grab, thin enough to leave the page's top edge usable.
constexpr int dragHandleHeight = 6;

void preeditChanged(GtkWidget*, const char* preedit, gpointer data) {
    *static_cast<bool*>(data) = preedit && *preedit;
}

}  // namespace

BrowserWindow::BrowserWindow() {
    set_title("Norvale");
    set_default_size(defaultWidth, defaultHeight);
    set_size_request(minimumWidth, minimumHeight);
    set_show_menubar(false);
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
    property_focus_widget().signal_changed().connect([this] { focusChanged(); });
}

BrowserWindow::~BrowserWindow() {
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

void BrowserWindow::setMenuBarRevealed(bool revealed) { set_show_menubar(revealed); }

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
