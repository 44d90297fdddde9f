#pragma once

// The scrolling middle of the sidebar: pinned tiles first, then each group
// under its collapsible header with its members, the "Sekmeler" header when
// groups exist, the ungrouped rows, and the empty state when the window has
// no tabs. Rows are kept per tab and reused, so a change of one tab redraws
// only its row; a change of the order, the pins or the groups rebuilds the
// layout once per main-loop turn. With focus, the list answers the keys of
// SidebarKeyboard. The workspace row (menu and new-group button) sits above.

#include "sidebar/SidebarConnections.hpp"
#include "sidebar/SidebarTabRow.hpp"

#include <giomm/menu.h>
#include <gtkmm/box.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/label.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace norvale {

class BrowserStore;
struct SidebarEdit;
struct SidebarGroup;

// A group's header: chevron, name and member count; a click collapses or
// expands the group, a secondary click opens its menu, and a dropped tab id
// moves that tab into the group.
class SidebarGroupHeader : public Gtk::Button {
public:
    SidebarGroupHeader(BrowserStore& store, const SidebarGroup& group, int members,
                       std::function<void(Gtk::Popover&)> menuCreated);
    ~SidebarGroupHeader() override;
    Gtk::Label& nameLabel() { return name_; }
    Gtk::Label& countLabel() { return count_; }
    const Uuid& groupID() const { return groupID_; }
    bool collapsed() const { return collapsed_; }

private:
    BrowserStore& store_;
    Uuid groupID_;
    bool collapsed_;
    Gtk::Label name_, count_;
    Gtk::PopoverMenu* menu_ = nullptr;
};

// What a drop of text on a header means: the id of a tab to move into the
// group (none: out of its group); none when the text is no tab id.
std::optional<Uuid> droppedTabID(const std::string& text);

class SidebarTabList : public Gtk::ScrolledWindow {
public:
    struct Actions {
        std::function<void(SidebarEdit)> requestEdit;
        std::function<void(Gtk::Popover&)> menuCreated;
    };
    SidebarTabList(BrowserStore& store, Actions actions);
    ~SidebarTabList() override;

    // Builds the layout now instead of on the next main-loop turn.
    void rebuildNow();
    // The row of a tab, when the list shows it.
    SidebarTabRow* rowFor(const Uuid& id) const;
    const std::vector<SidebarTabRow*>& pinnedRows() const { return pinnedRows_; }
    const std::vector<SidebarGroupHeader*>& groupHeaders() const { return headers_; }
    // Rows of group members and ungrouped tabs, top to bottom.
    const std::vector<SidebarTabRow*>& listRows() const { return listRows_; }
    Gtk::Widget* ungroupedHeader() const { return ungroupedHeader_; }
    bool showsEmptyState() const { return emptyShown_; }
    Gtk::Box& content() { return content_; }
    // Scrolls the selected row to the middle; nothing when it has no row.
    void scrollToSelection();

    // Moves a dropped tab into the group (none: out of its group).
    void moveDroppedTab(const std::string& text, const std::optional<Uuid>& group);

    static constexpr int spacing = 5;

private:
    void scheduleRebuild();
    void rebuild();
    SidebarTabRow* row(const std::shared_ptr<BrowserTab>& tab, SidebarTabRow::Form form);
    void watchTabs();

    BrowserStore& store_;
    Actions actions_;
    Gtk::Box content_{Gtk::Orientation::VERTICAL};
    std::map<Uuid, std::pair<SidebarTabRow::Form, SidebarTabRow*>> rows_;
    // The tab this sidebar is dragging, while a drag runs.
    std::optional<Uuid> dragging_;
    std::vector<SidebarTabRow*> pinnedRows_, listRows_;
    std::vector<SidebarGroupHeader*> headers_;
    Gtk::Widget* ungroupedHeader_ = nullptr;
    bool emptyShown_ = false;
    unsigned rebuildSource_ = 0;
    SidebarConnections connections_, tabConnections_;
};

// The workspace menu button and the new-group button.
class SidebarWorkspaceRow : public Gtk::Box {
public:
    SidebarWorkspaceRow(BrowserStore& store, std::function<void(SidebarEdit)> requestEdit);
    ~SidebarWorkspaceRow() override;
    Gtk::MenuButton& menuButton() { return menu_; }
    Gtk::Label& nameLabel() { return name_; }
    SidebarSymbolButton& newGroupButton() { return newGroup_; }
    const Glib::RefPtr<Gio::Menu>& menuModel() const { return model_; }

private:
    void refresh();
    BrowserStore& store_;
    Gtk::MenuButton menu_;
    Gtk::Label name_;
    SidebarSymbolButton newGroup_{"folder.badge.plus"};
    Glib::RefPtr<Gio::Menu> model_ = Gio::Menu::create();
    SidebarConnections connections_;
};

}  // namespace norvale
