#pragma once

// The top of the sidebar (the logo label, the navigation toolbar, the
// address pill) and the new-tab button below the tab list. Each follows the
// window model and the selected tab, and acts only through their operations.

#include "foundation/visual/MatchedPosition.hpp"
#include "foundation/ScopedConnections.hpp"
#include "sidebar/SidebarStyle.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <string>

namespace norvale {

class BrowserStore;
class BrowserTab;

// Calls `changed` whenever the selection, the tab list or one of the
// selected tab's shown fields changes.
class SelectedTabWatch {
public:
    SelectedTabWatch(BrowserStore& store, std::function<void()> changed);
    std::shared_ptr<BrowserTab> tab() const;

private:
    void rebind();
    BrowserStore& store_;
    std::function<void()> changed_;
    ScopedConnections storeConnections_, tabConnections_;
};

// A symbol button of the sidebar: a SidebarIcon label whose help text is
// also its accessibility label.
class SidebarSymbolButton : public Gtk::Button {
public:
    explicit SidebarSymbolButton(const std::string& symbol);
    void setSymbol(const std::string& symbol) { icon_->setSymbol(symbol); }
    const std::string& symbol() const { return icon_->symbol(); }
    void setHelp(const std::string& text);
    const std::string& help() const { return help_; }

private:
    SidebarIcon* icon_;
    std::string help_;
};

// "ODRIN TOVEL" in small medium capitals, the same in both languages.
class SidebarLogoLabel : public Gtk::Label {
public:
    SidebarLogoLabel();
    static constexpr const char* text = "ODRIN TOVEL";
    static constexpr int height = 30;
};

class SidebarNavigationToolbar : public Gtk::Box {
public:
    explicit SidebarNavigationToolbar(BrowserStore& store);
    ~SidebarNavigationToolbar() override;

    SidebarSymbolButton& backButton() { return back_; }
    SidebarSymbolButton& forwardButton() { return forward_; }
    // Stop while the selected page loads, else Reload.
    SidebarSymbolButton& stopReloadButton() { return stopReload_; }
    SidebarSymbolButton& pinButton() { return pin_; }
    // Shown only while the sidebar is not pinned.
    SidebarSymbolButton& closeButton() { return close_; }
    bool showsStop() const { return showsStop_; }

    static constexpr int spacing = 12;
    static constexpr double disabledOpacity = 0.3;

    void goBack();
    void goForward();

private:
    void refresh();

    BrowserStore& store_;
    SidebarSymbolButton back_{"chevron.left"}, forward_{"chevron.right"}, stopReload_{"arrow.clockwise"},
        pin_{"pin"}, close_{"sidebar.left"};
    // What the Stop/Reload button showed when it was last drawn, which is
    // what a click on it does.
    bool showsStop_ = false;
    SelectedTabWatch selected_;
    ScopedConnections connections_;
};

// The selected page's host, or "Address or search", opening the address
// overlay for the selected tab.
class SidebarAddressPill : public Gtk::Button {
public:
    SidebarAddressPill(BrowserStore& store, std::function<void(bool)> hoverChanged);
    ~SidebarAddressPill() override;

    Gtk::Label& textLabel() { return text_; }
    // The magnifying glass, shared with the address overlay's.
    MatchedPositionBin& searchSymbol() { return *glass_; }
    void setHovered(bool hovered);

private:
    void refresh();

    BrowserStore& store_;
    std::function<void(bool)> hoverChanged_;
    SidebarIcon icon_{"magnifyingglass"};
    MatchedPositionBin* glass_;
    Gtk::Label text_;
    SelectedTabWatch selected_;
    ScopedConnections connections_;
};

// The text of the pill: the address's host, else "Address or search".
std::string addressPillText(const BrowserTab* tab);

// "New tab": hides the tab map and opens the empty address overlay.
class SidebarNewTabButton : public Gtk::Button {
public:
    explicit SidebarNewTabButton(BrowserStore& store);
    ~SidebarNewTabButton() override;
    Gtk::Label& textLabel() { return text_; }

private:
    void refresh();
    BrowserStore& store_;
    SidebarIcon icon_{"plus"};
    Gtk::Label text_;
    ScopedConnections connections_;
};

}  // namespace norvale
