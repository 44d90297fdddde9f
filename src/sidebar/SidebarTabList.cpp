/*
 * Shows the store's tabs and groups as a scrolling list of pinned tiles, group headers and rows,
 * and implements the group header and the workspace row. Observers of the store do not touch the
 * list directly: they request a rebuild, which walks the store again and fetches slots by key. A
 * selection change leaves the rows as they are, remembers where the marker was drawn and asks for
 * a layout; once the content is placed, the marker glides and the list scrolls. Clicks and drops
 * write to the store and leave the display to those rebuilds.
 */
#include "sidebar/SidebarTabList.hpp"

#include "foundation/Language.hpp"
#include "foundation/visual/AccessibilityPreferences.hpp"
#include "foundation/visual/ChildWidgets.hpp"
#include "foundation/visual/Typography.hpp"
#include "model/store/BrowserStore.hpp"
#include "sidebar/PinnedTileGrid.hpp"
#include "sidebar/SidebarEdit.hpp"
#include "sidebar/SidebarKeyboard.hpp"
#include "sidebar/SidebarMenus.hpp"

#include <glibmm/main.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/droptarget.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/image.h>

#include <algorithm>

namespace norvale {

namespace {

// Accepts a string drop whatever it says. Whether the text is a tab's ID is settled later in
// moveDroppedTab, which ignores other text.
Glib::RefPtr<Gtk::DropTarget> tabDropTarget(std::function<void(const std::string&)> dropped) {
    auto target = Gtk::DropTarget::create(G_TYPE_STRING, Gdk::DragAction::MOVE | Gdk::DragAction::COPY);
    target->signal_drop().connect(
        [dropped = std::move(dropped)](const Glib::ValueBase& value, double, double) {
            if (!G_VALUE_HOLDS_STRING(value.gobj())) return false;
            const char* text = g_value_get_string(value.gobj());
            dropped(text ? text : "");
            return true;
        },
        false);
    return target;
}

}  // namespace

std::optional<Uuid> droppedTabID(const std::string& text) { return Uuid::parse(text); }

SidebarGroupHeader::SidebarGroupHeader(BrowserStore& store, const SidebarGroup& group, int members,
                                       std::function<void(Gtk::Popover&)> menuCreated, Dropped dropped)
    : store_(store), groupID_(group.id), collapsed_(group.collapsed), menuCreated_(std::move(menuCreated)) {
    applySidebarButtonStyle(*this);
    add_css_class("sidebar-group-header");
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    line->set_margin_start(10);
    line->set_margin_end(10);
    line->set_size_request(-1, 32);
    AppTypography::apply(*line, AppTypography::caption);
    line->add_css_class("secondary-text");
    chevron_.set_valign(Gtk::Align::CENTER);
    line->append(chevron_);
    name_.set_ellipsize(Pango::EllipsizeMode::END);
    name_.set_xalign(0);
    name_.set_hexpand(true);
    line->append(name_);
    line->append(count_);
    set_child(*line);
    // A click only changes the store. The header's own state follows when a rebuild calls
    // update().
    signal_clicked().connect([this] { store_.toggleGroupCollapsed(groupID_); });
    auto secondary = Gtk::GestureClick::create();
    secondary->set_button(GDK_BUTTON_SECONDARY);
    secondary->signal_pressed().connect([this](int, double, double) { openMenu(); });
    add_controller(secondary);
    add_controller(tabDropTarget([this, dropped](const std::string& text) {
        if (dropped) dropped(text, groupID_);
    }));
    // Fills in the texts and the chevron's first state; without an animation there is nothing to
    // turn from.
    update(group, members, std::nullopt);
}

// The popover was attached with set_parent, so it has to be detached by hand before the header is
// destroyed.
SidebarGroupHeader::~SidebarGroupHeader() {
    if (menu_) menu_->unparent();
}

// The popover is made on the first opening and kept. Later openings only swap its model, so the
// entries fit the current name and state while menuCreated_ runs once for each header.
void SidebarGroupHeader::openMenu() {
    const SidebarGroup shown{groupID_, name_.get_text(), collapsed_};
    if (!menu_) {
        menu_ = Gtk::make_managed<Gtk::PopoverMenu>(groupHeaderMenu(shown));
        menu_->set_parent(*this);
        if (menuCreated_) menuCreated_(*menu_);
    } else {
        menu_->set_menu_model(groupHeaderMenu(shown));
    }
    menu_->popup();
}

// GTK leaves it to a widget with a hand-attached popover to present it again on allocation;
// without this an open menu would not follow the header.
void SidebarGroupHeader::size_allocate_vfunc(int width, int height, int baseline) {
    Gtk::Button::size_allocate_vfunc(width, height, baseline);
    // The menu is a popover of the header: it is placed with it.
    if (menu_) menu_->present();
}

// Runs from the constructor and on each rebuild, so it compares before it writes and leaves
// unchanged labels alone.
void SidebarGroupHeader::update(const SidebarGroup& group, int members, const std::optional<Animation>& animation) {
    collapsed_ = group.collapsed;
    if (name_.get_text().raw() != group.name) name_.set_text(group.name);
    const std::string count = std::to_string(members);
    if (count_.get_text().raw() != count) count_.set_text(count);
    chevron_.setExpanded(!collapsed_, animation);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_EXPANDED, !collapsed_, -1);
    // Help and accessibility change only with the name, the state or the
    // language; a rebuild of the list passes through every header.
    Texts texts{collapsed_ ? localizedText("Expand the group", "Grubu aç")
                           : localizedText("Collapse the group", "Grubu daralt"),
                group.name, collapsed_ ? localizedText("Collapsed", "Daraltılmış") : localizedText("Expanded", "Açık")};
    if (texts == texts_) return;
    texts_ = std::move(texts);
    set_tooltip_text(texts_.help);
    setAccessibleLabel(*this, texts_.label);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, texts_.state.c_str(),
                                   -1);
}

SidebarTabList::SidebarTabList(BrowserStore& store, Actions actions) : store_(store), actions_(std::move(actions)) {
    set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    set_vexpand(true);
    add_css_class("sidebar-tab-list");
    content_.set_margin_top(3);
    content_.set_margin_bottom(3);
    // Both steps need row positions, which exist only after the content has laid out its rows.
    content_.placed = [this] {
        glideMarker();
        scrollOncePlaced();
    };
    set_child(content_);
    set_focusable(true);

    auto keys = Gtk::EventControllerKey::create();
    // The capture phase lets the list see a key before the focused child does. While
    // sidebarBookmarks is set, keys pass through untouched.
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType state) {
            if (store_.sidebarBookmarks.get()) return false;
            return handleTabListKey(store_, key, static_cast<GdkModifierType>(state));
        },
        false);
    add_controller(keys);
    // A press anywhere in the list gives it keyboard focus, so that the
    // arrows move among the tabs after a click; a child that takes focus on
    // its own click (a group header) takes it after this.
    auto press = Gtk::GestureClick::create();
    press->set_button(GDK_BUTTON_PRIMARY);
    press->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    // The handler belongs to the gesture, so it captures a plain pointer; a RefPtr here would make
    // the gesture keep itself alive.
    press->signal_pressed().connect([this, gesture = press.get()](int, double, double) {
        // Presses in a menu or a popover of a row are theirs.
        GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(gesture->gobj()));
        // A popover is a descendant of the list, so its presses arrive here too, but it has a
        // surface of its own. Comparing surfaces tells the two apart.
        GtkNative* native = gtk_widget_get_native(GTK_WIDGET(gobj()));
        if (!event || !native || gdk_event_get_surface(event) != gtk_native_get_surface(native)) return;
        if (!has_focus()) grab_focus();
    });
    add_controller(press);

    // The tabs are watched afresh before the rebuild is requested, so that new tabs report their
    // pin and group changes too.
    connections_ += store_.tabs.observe([this] {
        watchTabs();
        scheduleRebuild(Change::tabs);
    });
    connections_ += store_.groups.observe([this] { scheduleRebuild(Change::groups); });
    connections_ += store_.selectedID.observe([this] { selectionChanged(); });
    // Group help and states and the empty state's text.
    connections_ += LanguageCenter::shared().observe([this] { scheduleRebuild(Change::none); });
    // The first fill runs directly, not through a request, so the list has its rows when the
    // constructor returns.
    markedID_ = store_.selectedID.get();
    watchTabs();
    rebuild();
}

// The pending rebuild, the animations, the placed callback and the observers all capture this, so
// each is stopped before the members go.
SidebarTabList::~SidebarTabList() {
    rebuilds_.cancel();
    glide_.stop();
    scroll_.stop();
    content_.placed = nullptr;
    connections_.clear();
    tabConnections_.clear();
}

MotionSetting SidebarTabList::motion() const { return AccessibilityPreferences::shared().motion(); }

// Pinning and grouping are properties of each tab, so a change there does not show in the tabs
// list itself. Dropping all connections first keeps a removed tab from being watched and a
// remaining one from being watched twice.
void SidebarTabList::watchTabs() {
    tabConnections_.clear();
    for (const auto& tab : store_.tabs.get()) {
        tabConnections_ += tab->pinned.observe([this] { scheduleRebuild(Change::tabs); });
        tabConnections_ += tab->groupID.observe([this] { scheduleRebuild(Change::tabs); });
    }
}

// Keeps the greatest cause seen since the last rebuild, so the order of the Change values decides
// which one wins when several arrive together.
void SidebarTabList::scheduleRebuild(Change change) {
    change_ = std::max(change_, change);
    rebuilds_.request();
}

// Cancels the waiting request so the same work is not done twice. The cause gathered so far still
// picks the animation.
void SidebarTabList::rebuildNow() {
    rebuilds_.cancel();
    rebuild();
}

// The form is part of the key because a row gets its form when it is made: pinning a tab moves it
// from the slot "tab <id>" to "tab <id> pinned", with a row of its own. The lambda builds the
// widget only for a slot that needs one.
TabListSlot& SidebarTabList::row(const std::shared_ptr<BrowserTab>& tab, SidebarTabRow::Form form) {
    const std::string key = "tab " + tab->id().text() + (form == SidebarTabRow::Form::compact ? " pinned" : "");
    return content_.slot(key, [&]() -> Gtk::Widget* {
        SidebarTabRow::Actions actions;
        // The tab is held weakly, and a rename asked for after it is gone does nothing.
        actions.rename = [this, weak = std::weak_ptr<BrowserTab>(tab)] {
            if (auto strong = weak.lock(); strong && actions_.requestEdit)
                actions_.requestEdit(SidebarEdit::renameTab(*strong));
        };
        actions.menuCreated = actions_.menuCreated;
        // All rows share the list's dragging_, so each can tell which tab is being dragged.
        actions.dragging = [this] { return dragging_; };
        actions.setDragging = [this](std::optional<Uuid> id) { dragging_ = id; };
        auto* made = Gtk::make_managed<SidebarTabRow>(store_, tab, form, std::move(actions));
        if (form == SidebarTabRow::Form::compact) made->set_size_request(42, -1);
        return made;
    });
}

namespace {

// The cast is unchecked and holds only for slots that came from row().
SidebarTabRow* rowIn(TabListSlot& slot) { return static_cast<SidebarTabRow*>(slot.child()); }

Gtk::Widget* makePinnedGrid() {
    auto* grid = Gtk::make_managed<PinnedTileGrid>();
    grid->set_margin_bottom(12);
    return grid;
}

Gtk::Widget* makeUngroupedHeader(std::function<void(const std::string&)> dropped) {
    auto* strip = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL);
    strip->set_size_request(-1, 30);
    strip->add_css_class("sidebar-ungrouped-header");
    auto* label = Gtk::make_managed<Gtk::Label>("Sekmeler");
    label->set_margin_top(8);
    label->set_margin_start(10);
    label->set_margin_end(10);
    label->set_xalign(0);
    label->set_hexpand(true);
    AppTypography::apply(*label, AppTypography::caption);
    label->add_css_class("secondary-text");
    strip->append(*label);
    strip->add_controller(tabDropTarget(std::move(dropped)));
    return strip;
}

// The label gets its text in rebuild(), which finds it as the last child, so it must stay last.
Gtk::Widget* makeEmptyState() {
    auto* empty = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
    empty->set_margin_top(36);
    empty->set_margin_bottom(36);
    empty->add_css_class("secondary-text");
    auto* symbol = Gtk::make_managed<Gtk::Image>();
    symbol->set_from_icon_name(sidebarIconName("square.on.square"));
    symbol->set_pixel_size(22);
    empty->append(*symbol);
    auto* text = Gtk::make_managed<Gtk::Label>();
    AppTypography::apply(*text, AppTypography::secondary);
    empty->append(*text);
    return empty;
}

}  // namespace

// Slots are fetched between beginChange and endChange, and setItems gives their order from top to
// bottom. With group g, pinned tab A, B in g, C in a group that no longer exists and D in none,
// the items are: the grid holding A, the header of g with count 1, B, the ungrouped strip, C, D.
void SidebarTabList::rebuild() {
    // Read and cleared at the start, so a cause that arrives during the rebuild counts for the
    // next one.
    const Change change = change_;
    change_ = Change::none;
    const MotionSetting motion = this->motion();
    content_.beginChange(substituted(change == Change::groups ? chromeMorphAnimation : tabListSpring, motion), motion);
    // The chevrons turn with the groups' animation; a list not yet on
    // screen shows them at once.
    std::optional<Animation> turn;
    if (get_mapped()) turn = substituted(chromeMorphAnimation, motion);
    // These are plain pointers to widgets that the content holds. They are collected anew each
    // time so that none points to a row that has left the list.
    pinnedRows_.clear();
    listRows_.clear();
    headers_.clear();
    ungroupedHeader_ = nullptr;
    emptyShown_ = false;

    const auto& tabs = store_.tabs.get();
    const auto& groups = store_.groups.get();
    std::vector<TabListSlot*> items;

    std::vector<TabListSlot*> cells;
    for (const auto& tab : tabs) {
        if (!tab->pinned.get()) continue;
        TabListSlot& cell = row(tab, SidebarTabRow::Form::compact);
        cells.push_back(&cell);
        pinnedRows_.push_back(rowIn(cell));
    }
    if (!cells.empty()) {
        TabListSlot& grid = content_.slot("pinned", makePinnedGrid);
        // The pinned cells go to the grid; only the grid itself becomes an item of the list.
        static_cast<PinnedTileGrid*>(grid.child())->setTiles({cells.begin(), cells.end()});
        items.push_back(&grid);
    }

    // A pinned tab counts as ungrouped even if it has a group ID. An ID that matches no group also
    // gives none, so such a tab shows among the ungrouped ones and does not vanish.
    auto grouped = [&](const std::shared_ptr<BrowserTab>& tab) -> std::optional<Uuid> {
        if (tab->pinned.get() || !tab->groupID.get()) return std::nullopt;
        for (const auto& group : groups)
            if (group.id == *tab->groupID.get()) return group.id;
        return std::nullopt;
    };
    for (const auto& group : groups) {
        std::vector<std::shared_ptr<BrowserTab>> members;
        for (const auto& tab : tabs)
            if (grouped(tab) == group.id) members.push_back(tab);
        TabListSlot& slot = content_.slot("group " + group.id.text(), [&]() -> Gtk::Widget* {
            return Gtk::make_managed<SidebarGroupHeader>(
                store_, group, int(members.size()), actions_.menuCreated,
                [this](const std::string& text, const Uuid& id) { moveDroppedTab(text, id); });
        });
        auto* header = static_cast<SidebarGroupHeader*>(slot.child());
        // The slot may hold a header from an earlier rebuild, so the group's current values are
        // always passed on.
        header->update(group, int(members.size()), turn);
        items.push_back(&slot);
        headers_.push_back(header);
        // A collapsed group keeps its header and count, but its tabs get no row. rowFor() then
        // finds nothing for them, and neither the marker nor the scrolling acts on them.
        if (group.collapsed) continue;
        for (const auto& tab : members) {
            TabListSlot& full = row(tab, SidebarTabRow::Form::full);
            items.push_back(&full);
            listRows_.push_back(rowIn(full));
        }
    }
    if (!groups.empty()) {
        // A drop on the strip passes no group, which takes the tab out of the one it was in.
        TabListSlot& strip = content_.slot("ungrouped", [this] {
            return makeUngroupedHeader([this](const std::string& text) { moveDroppedTab(text, std::nullopt); });
        });
        items.push_back(&strip);
        ungroupedHeader_ = strip.child();
    }
    for (const auto& tab : tabs) {
        if (tab->pinned.get() || grouped(tab)) continue;
        TabListSlot& full = row(tab, SidebarTabRow::Form::full);
        items.push_back(&full);
        listRows_.push_back(rowIn(full));
    }
    // Tests the store, not the visible rows: tabs hidden in collapsed groups do not bring up the
    // empty state.
    if (tabs.empty()) {
        TabListSlot& empty = content_.slot("empty", makeEmptyState);
        // Set on each rebuild, because a language change arrives here as one.
        if (auto* text = dynamic_cast<Gtk::Label*>(empty.child()->get_last_child()))
            text->set_text(localizedText("No tabs yet", "Henüz sekme yok"));
        items.push_back(&empty);
        emptyShown_ = true;
    }
    content_.setItems(items);
    content_.endChange();
    // scrollOncePlaced() holds back while a rebuild is pending. Asking for a layout now makes the
    // placed callback run again and do that scroll.
    if (scrollWanted_) content_.queue_allocate();
}

// Gives null for a tab without a row, such as one in a collapsed group.
SidebarTabRow* SidebarTabList::rowFor(const Uuid& id) const {
    for (SidebarTabRow* r : pinnedRows_)
        if (r->tab()->id() == id) return r;
    for (SidebarTabRow* r : listRows_)
        if (r->tab()->id() == id) return r;
    return nullptr;
}

// Gives the middle of the row's left edge in the content's coordinates, and the marker's height.
// The slot's offset and any unfinished glide are added, so the result is where the marker appears
// in mid-animation, not where it will come to rest.
std::optional<std::pair<graphene_point_t, double>> SidebarTabList::markerPlace(const Uuid& id) const {
    SidebarTabRow* row = rowFor(id);
    // A row that is hidden or not yet laid out has no usable position.
    if (!row || !row->get_mapped() || row->get_height() <= 0) return std::nullopt;
    const graphene_point_t middle = GRAPHENE_POINT_INIT(0, float(row->get_height()) / 2);
    graphene_point_t at;
    GtkWidget* content = const_cast<TabListStack&>(content_).gobj();
    if (!gtk_widget_compute_point(row->gobj(), content, &middle, &at)) return std::nullopt;
    if (auto* slot = dynamic_cast<TabListSlot*>(row->get_parent())) {
        at.x += float(slot->look().offsetX);
        at.y += float(slot->look().offsetY);
    }
    const auto& glide = row->markerGlide();
    at.x += float(glide.dx);
    at.y += float(glide.dy);
    return std::pair{at, row->markerHeight() * glide.heightScale};
}

// The old place is measured first, because markerPlace() includes the running glide that the next
// steps stop and reset. It is measured only under full motion; otherwise glideFrom_ stays empty
// and the marker jumps.
void SidebarTabList::selectionChanged() {
    // Where the marker is drawn now; the row it glides to takes it over.
    glideFrom_.reset();
    if (markedID_ && motion() == MotionSetting::full) glideFrom_ = markerPlace(*markedID_);
    glide_.stop();
    // A glide cut short would leave its row with a shifted marker.
    if (glidingID_)
        if (SidebarTabRow* row = rowFor(*glidingID_)) row->setMarkerGlide({});
    glidingID_.reset();
    markedID_ = store_.selectedID.get();
    // Once the rows of this turn's changes are in place: a row the change
    // brings has no place before its first layout.
    scrollWanted_ = true;
    content_.queue_allocate();
}

// With a rebuild still pending the rows may be about to change, so the wish is kept for the layout
// after it.
void SidebarTabList::scrollOncePlaced() {
    if (!scrollWanted_ || rebuilds_.pending()) return;
    scrollWanted_ = false;
    scrollToSelection();
}

void SidebarTabList::glideMarker() {
    if (!glideFrom_ || !markedID_) return;
    const auto from = *glideFrom_;
    // Used up before the checks below, so a selection change gets one attempt and a later layout
    // does not start a stale glide.
    glideFrom_.reset();
    SidebarTabRow* row = rowFor(*markedID_);
    const auto to = markerPlace(*markedID_);
    // The height is a divisor below, so zero must not pass.
    if (!row || !to || to->second <= 0) return;
    // The new row's marker starts out drawn at the old place. From y 40 and height 20 to y 104 and
    // height 16, dy is -64 and the height scale 1.25; they then run to 0 and 1.
    const SidebarTabRow::MarkerGlide start{from.first.x - to->first.x, from.first.y - to->first.y,
                                           from.second / to->second};
    if (start == SidebarTabRow::MarkerGlide{}) return;
    const Uuid id = *markedID_;
    glidingID_ = id;
    row->setMarkerGlide(start);
    glide_.start(
        substituted(tabListSpring, motion()),
        [this, id, start](double progress) {
            // Looked up by ID at each step, since a rebuild may replace or remove the row during
            // the glide.
            if (SidebarTabRow* gliding = rowFor(id))
                gliding->setMarkerGlide({interpolate(start.dx, 0, progress), interpolate(start.dy, 0, progress),
                                         interpolate(start.heightScale, 1, progress)});
        },
        [this] { glidingID_.reset(); });
}

void SidebarTabList::scrollToSelection() {
    const auto& selected = store_.selectedID.get();
    if (!selected) return;
    SidebarTabRow* target = rowFor(*selected);
    if (!target || !target->get_mapped()) return;
    double x = 0, y = 0;
    if (!target->translate_coordinates(content_, 0, 0, x, y)) return;
    auto adjustment = get_vadjustment();
    // Centres the row as far as the range allows. With a page of 400, a range of 0 to 1000 and a
    // row 32 high at y 600, the value is 600 + 16 - 200 = 416; at y 10 it would be -174 and
    // becomes 0. The inner max keeps the upper bound from falling below the lower one when the
    // content is shorter than the page, which std::clamp does not allow.
    const double wanted =
        std::clamp(y + target->get_height() / 2.0 - adjustment->get_page_size() / 2, adjustment->get_lower(),
                   std::max(adjustment->get_lower(), adjustment->get_upper() - adjustment->get_page_size()));
    const double from = adjustment->get_value();
    if (wanted == from) return;
    // The start and end are fixed here; later layout changes do not move the target of a running
    // scroll.
    scroll_.start(substituted(chromeMorphAnimation, motion()), [adjustment, from, wanted](double progress) {
        adjustment->set_value(interpolate(from, wanted, progress));
    });
}

// Text that is not an ID changes nothing, not even dragging_. An empty group means the tab leaves
// its group.
void SidebarTabList::moveDroppedTab(const std::string& text, const std::optional<Uuid>& group) {
    auto id = droppedTabID(text);
    if (!id) return;
    store_.setTabGroup(*id, group);
    // The drag that brought it here is over.
    dragging_.reset();
}

SidebarWorkspaceRow::SidebarWorkspaceRow(BrowserStore& store, std::function<void(SidebarEdit)> requestEdit)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 6), store_(store) {
    set_valign(Gtk::Align::CENTER);
    exposeMenuButtonOnce(menu_);
    auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* symbol = Gtk::make_managed<Gtk::Image>();
    hideFromAccessibility(*symbol);
    symbol->set_from_icon_name(sidebarIconName("square.stack"));
    symbol->set_pixel_size(12);
    label->append(*symbol);
    name_.set_single_line_mode(true);
    name_.set_ellipsize(Pango::EllipsizeMode::END);
    AppTypography::apply(name_, AppTypography::secondary);
    label->append(name_);
    menu_.set_child(*label);
    menu_.set_has_frame(false);
    menu_.add_css_class("sidebar-workspace-menu");
    // The menu is tied to this one model for good; refresh() changes the content in place.
    menu_.set_menu_model(model_);
    // Connected ahead of the default handler, so the entries are up to date before the popover
    // appears.
    if (Gtk::Popover* popover = menu_.get_popover()) popover->signal_show().connect([this] { refresh(); }, false);
    append(menu_);
    // The stretching box pushes the new group button to the far end of the row.
    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_hexpand(true);
    append(*space);
    append(newGroup_);
    newGroup_.signal_clicked().connect([requestEdit] {
        if (requestEdit) requestEdit(SidebarEdit::newGroup());
    });
    connections_ += store_.workspaces.observe([this] { refresh(); });
    connections_ += store_.activeWorkspaceID.observe([this] { refresh(); });
    connections_ += LanguageCenter::shared().observe([this] { refresh(); });
    refresh();
}

SidebarWorkspaceRow::~SidebarWorkspaceRow() = default;

// Sets every text again, so one method serves workspace changes, language changes and the opening
// of the menu.
void SidebarWorkspaceRow::refresh() {
    name_.set_text(activeWorkspaceName(store_));
    // Read as what it shows: the active workspace.
    setAccessibleLabel(menu_, activeWorkspaceName(store_));
    menu_.set_tooltip_text(
        localizedText("Switch, create or delete a workspace", "Çalışma alanını değiştir, oluştur veya sil"));
    newGroup_.setHelp(localizedText("Create a tab group", "Sekme grubu oluştur"));
    auto fresh = workspaceMenu(store_);
    model_->remove_all();
    // Only sections are carried over, so workspaceMenu() has to wrap its entries in them: a plain
    // entry at the top level would be left out.
    for (int i = 0; i < fresh->get_n_items(); ++i) {
        auto section = fresh->get_item_link(i, Gio::MenuModel::Link::SECTION);
        if (section) model_->append_section(section);
    }
}

}  // namespace norvale
