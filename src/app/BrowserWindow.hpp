#pragma once

// The GTK window of one browser window. It has no visible title bar (client
// side decoration with an empty title bar, a thin drag handle along its top
// edge), and it sees every key press before any widget in it does: key
// equivalents become window commands or menu keys, and Escape becomes a
// dismiss request. Main thread only.

#include "app/BrowserKeyTable.hpp"
#include "foundation/GObjectHolder.hpp"

#include <gtkmm/applicationwindow.h>
#include <gtkmm/eventcontrollerkey.h>

#include <functional>
#include <string>
#include <vector>

namespace norvale {

class BrowserWindow : public Gtk::ApplicationWindow {
public:
    static constexpr int defaultWidth = 1200;
    static constexpr int defaultHeight = 800;
    static constexpr int minimumWidth = 640;
    static constexpr int minimumHeight = 420;

    BrowserWindow();
    ~BrowserWindow() override;

    // Set by the controller; none once the window closed.
    std::function<void(const BrowserCommand& command)> commandHandler;
    std::function<void(MenuKey key)> menuKeyHandler;
    // Answers whether Escape dismissed something.
    std::function<bool()> dismissHandler;

    // The window's whole content below the menu bar.
    void setContent(Gtk::Widget& content);
    // The menu bar stays hidden until F10 or a lone Alt press asks for it.
    // Hiding it gives the keyboard back to where it was before the menus.
    void setMenuBarRevealed(bool revealed);
    bool menuBarRevealed() const { return get_show_menubar(); }
    // Reveals the menu bar with its first menu open and the keyboard in it;
    // the bar hides again once its menus close (an item chosen, Escape, a
    // click elsewhere) or F10 or a lone Alt is pressed in them.
    void openMenuBar();

    // A dialog of ours is attached to the window.
    bool hasAttachedSheet() const;
    // An input method is composing text in the focused text field.
    bool isComposing() const { return composing_; }

    // What the capture-phase key controller does with a press; true when
    // the press was taken.
    bool handleKeyPress(unsigned keyval, unsigned keycode, unsigned state);
    void handleKeyRelease(unsigned keyval, unsigned keycode, unsigned state);

private:
    void focusChanged();
    bool handleEscape(unsigned keyval, unsigned keycode, unsigned state);
    // The bar's widget while it is shown; none without a menu.
    GtkWidget* menuBarWidget() const;
    bool focusInMenuBar() const;
    void watchMenus(GtkWidget* bar);
    void menusMayHaveClosed();
    void stopWatchingMenus();
    bool handleMenuKeyPress(GtkWidget* menu, unsigned keyval, unsigned state);
    void handleMenuKeyRelease(GtkWidget* menu, unsigned keyval);

    Gtk::Widget* content_ = nullptr;
    bool composing_ = false;
    // An Alt key went down with nothing else held, and no other key came
    // since.
    bool loneAltPress_ = false;
    gulong preeditHandler_ = 0;
    GtkWidget* preeditWidget_ = nullptr;
    // Where the keyboard was before openMenuBar moved it into the menus.
    GWeakRef focusBeforeMenus_;
    // The menus' own key controllers and close signals while the bar is
    // open: GTK's menus take the keys before the window sees them.
    struct MenuWatch {
        GObjectHolder<GtkWidget> menu;
        GtkEventController* keys = nullptr;
        gulong closedHandler = 0;
    };
    std::vector<MenuWatch> menuWatches_;
    bool loneAltInMenus_ = false;
    bool f10InMenus_ = false;
};

}  // namespace norvale
