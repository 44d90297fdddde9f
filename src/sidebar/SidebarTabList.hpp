#pragma once

// The scrolling middle of the sidebar: pinned tiles first, then each group
// under its collapsible header with its members, the "Sekmeler" header when
// groups exist, the ungrouped rows, and the empty state when the window has
// no tabs. Rows and headers are kept per tab and group and reused, so a
// change of one tab redraws only its row; a change of the order, the pins or
// the groups rebuilds the layout once per main-loop turn, and the list moves
// to it on the frame clock (TabListMotion): a spring for the tabs and the
// selection, the chrome's morph for the groups, the linear fade while
// motion is reduced. The selection marker glides from the row it leaves to
// the row it comes to. With focus, the list answers the keys of
// SidebarKeyboard. The workspace row (menu and new-group button) sits above.

#include "foundation/RefreshCoalescer.hpp"
#include "foundation/ScopedConnections.hpp"
#include "sidebar/SidebarTabRow.hpp"
#include "sidebar/TabListMotion.hpp"

#include <giomm/menu.h>
#include <gtkmm/box.h>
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
    // Told the text dropped on the header and the group's id.
    using Dropped = std::function<void(const std::string& text, const Uuid& group)>;
    SidebarGroupHeader(BrowserStore& store, const SidebarGroup& group, int members,
                       std::function<void(Gtk::Popover&)> menuCreated, Dropped dropped);
    ~SidebarGroupHeader() override;
    // Shows the group's name, count and state; the chevron turns with
    // `animation` (at once when none).
    void update(const SidebarGroup& group, int members, const std::optional<Animation>& animation);
    Gtk::Label& nameLabel() { return name_; }
    Gtk::Label& countLabel() { return count_; }
    GroupChevron& chevron() { return chevron_; }
    const Uuid& groupID() const { return groupID_; }
    bool collapsed() const { return collapsed_; }
    // Opens the header's menu (Rename…, Ungroup).
    void openMenu();
    Gtk::PopoverMenu* menu() const { return menu_; }

protected:
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    BrowserStore& store_;
    Uuid groupID_;
    bool collapsed_;
    std::function<void(Gtk::Popover&)> menuCreated_;
    Gtk::Label name_, count_;
    GroupChevron chevron_;
    struct Texts {
        std::string help, label, state;
        friend bool operator==(const Texts&, const Texts&) = default;
    };
    Texts texts_;
    Gtk::PopoverMenu* menu_ = nullptr;
};

// What a drop of text on a header means: the id of a tab to move into the
// group (none: out of its group); none when the text is no tab id.
std::optional<Uuid> droppedTabID(const std::string& text);

// The spring the list moves on when its tabs or its selection change.
inline constexpr Animation tabListSpring = Animation::spring(0.28, 1);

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
    bool rebuildPending() const { return rebuilds_.pending(); }
    // The row of a tab, when the list shows it.
    SidebarTabRow* rowFor(const Uuid& id) const;
    const std::vector<SidebarTabRow*>& pinnedRows() const { return pinnedRows_; }
    const std::vector<SidebarGroupHeader*>& groupHeaders() const { return headers_; }
    // Rows of group members and ungrouped tabs, top to bottom.
    const std::vector<SidebarTabRow*>& listRows() const { return listRows_; }
    Gtk::Widget* ungroupedHeader() const { return ungroupedHeader_; }
    bool showsEmptyState() const { return emptyShown_; }
    // The list's elements, top to bottom, and those on their way out.
    TabListStack& content() { return content_; }
    // Scrolls the selected row to the middle; nothing when it has no row.
    void scrollToSelection();
    bool scrollAnimating() const { return scroll_.running(); }
    // Whether the selection marker is on its way to the selected row.
    bool markerGliding() const { return glide_.running(); }

    // Moves a dropped tab into the group (none: out of its group) and ends
    // the sidebar's drag; text that is no tab id changes nothing.
    void moveDroppedTab(const std::string& text, const std::optional<Uuid>& group);
    // The tab this sidebar is dragging, while a drag runs.
    const std::optional<Uuid>& dragging() const { return dragging_; }
    void setDragging(std::optional<Uuid> id) { dragging_ = id; }

    static constexpr int spacing = 5;

private:
    // What changed since the last rebuild, which picks its animation.
    enum class Change { none, tabs, groups };
    void scheduleRebuild(Change change);
    void rebuild();
    TabListSlot& row(const std::shared_ptr<BrowserTab>& tab, SidebarTabRow::Form form);
    void watchTabs();
    // Where the marker of a row is drawn: the middle of its leading edge in
    // the content, and its height.
    std::optional<std::pair<graphene_point_t, double>> markerPlace(const Uuid& id) const;
    void selectionChanged();
    void glideMarker();
    void scrollOncePlaced();
    MotionSetting motion() const;

    BrowserStore& store_;
    Actions actions_;
    TabListStack content_{spacing};
    // The tab this sidebar is dragging, while a drag runs.
    std::optional<Uuid> dragging_;
    std::vector<SidebarTabRow*> pinnedRows_, listRows_;
    std::vector<SidebarGroupHeader*> headers_;
    Gtk::Widget* ungroupedHeader_ = nullptr;
    bool emptyShown_ = false;
    // Once for a turn's changes.
    RefreshCoalescer rebuilds_{[this] { rebuild(); }};
    Change change_ = Change::none;
    // The selection the marker was last drawn at, and where it was drawn
    // when the selection moved on (for the glide after the next layout).
    std::optional<Uuid> markedID_;
    std::optional<std::pair<graphene_point_t, double>> glideFrom_;
    std::optional<Uuid> glidingID_;
    FrameAnimation glide_{content_};
    // A selection change waits for the next layout to scroll to its row.
    bool scrollWanted_ = false;
    FrameAnimation scroll_{*this};
    ScopedConnections connections_, tabConnections_;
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
    ScopedConnections connections_;
};

}  // namespace norvale
