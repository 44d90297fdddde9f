#pragma once

// The row of small buttons at the bottom of the sidebar: bookmarks list or
// tab list, history, tab map, downloads, the recently closed tabs, settings.

#include "page/context/PageContextState.hpp"
#include "foundation/ScopedConnections.hpp"
#include "sidebar/SidebarHeader.hpp"

#include <giomm/menu.h>
#include <gtkmm/box.h>
#include <gtkmm/menubutton.h>

#include <vector>

namespace norvale {

class BrowserStore;

// The downloads panel when the window has a download coordinator, else the
// notice that it has none.
void showDownloads(BrowserStore& store);

// The recently closed menu: one item per summary in the given order, each
// reopening its tab; "No closed tabs", dimmed, when there is none.
Glib::RefPtr<Gio::Menu> closedTabsMenu(const std::vector<ClosedTabSummary>& summaries);
void fillClosedTabsMenu(Gio::Menu& menu, const std::vector<ClosedTabSummary>& summaries);

class SidebarFooter : public Gtk::Box {
public:
    explicit SidebarFooter(BrowserStore& store);
    ~SidebarFooter() override;

    SidebarSymbolButton& bookmarksButton() { return bookmarks_; }
    SidebarSymbolButton& historyButton() { return history_; }
    SidebarSymbolButton& tabMapButton() { return tabMap_; }
    SidebarSymbolButton& downloadsButton() { return downloads_; }
    Gtk::MenuButton& closedTabsButton() { return closed_; }
    SidebarSymbolButton& settingsButton() { return settings_; }
    // The menu as it would open now.
    Glib::RefPtr<Gio::Menu> currentClosedTabsMenu() const;
    // The menu the button opens.
    const Glib::RefPtr<Gio::Menu>& closedTabsMenuModel() const { return closedMenu_; }

    static constexpr int minimumGap = 2;

private:
    void refresh();
    void refillClosedTabsMenu();

    BrowserStore& store_;
    SidebarSymbolButton bookmarks_{"bookmark"}, history_{"clock"},
        tabMap_{"point.3.connected.trianglepath.dotted"}, downloads_{"arrow.down.circle"}, settings_{"gearshape"};
    Gtk::MenuButton closed_;
    SidebarIcon* closedIcon_;
    Glib::RefPtr<Gio::Menu> closedMenu_ = Gio::Menu::create();
    ScopedConnections connections_;
};

}  // namespace norvale
