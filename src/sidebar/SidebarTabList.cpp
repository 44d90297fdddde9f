#include "sidebar/SidebarTabList.hpp"

#include "foundation/Language.hpp"
#include "foundation/visual/AccessibilityPreferences.hpp"
#include "foundation/visual/Typography.hpp"
#include "model/store/BrowserStore.hpp"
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
                                       std::function<void(Gtk::Popover&)> menuCreated)
    : store_(store), groupID_(group.id), collapsed_(group.collapsed) {
    applySidebarButtonStyle(*this);
    add_css_class("sidebar-group-header");
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    line->set_margin_start(10);
    line->set_margin_end(10);
    line->set_size_request(-1, 32);
    AppTypography::apply(*line, AppTypography::caption);
    line->add_css_class("secondary-text");
    auto* chevron = Gtk::make_managed<Gtk::Image>();
    chevron->set_from_icon_name(sidebarIconName(collapsed_ ? "chevron.forward" : "chevron.down"));
    chevron->set_pixel_size(9);
    line->append(*chevron);
    name_.set_text(group.name);
    name_.set_ellipsize(Pango::EllipsizeMode::END);
    name_.set_xalign(0);
    name_.set_hexpand(true);
    line->append(name_);
    count_.set_text(std::to_string(members));
    line->append(count_);
    set_child(*line);
    set_tooltip_text(collapsed_ ? localizedText("Expand the group", "Grubu aç")
                                : localizedText("Collapse the group", "Grubu daralt"));
    setAccessibleLabel(*this, group.name);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                   (collapsed_ ? localizedText("Collapsed", "Daraltılmış")
                                               : localizedText("Expanded", "Açık"))
                                       .c_str(),
                                   -1);
    signal_clicked().connect([this] { store_.toggleGroupCollapsed(groupID_); });
    auto secondary = Gtk::GestureClick::create();
    secondary->set_button(GDK_BUTTON_SECONDARY);
    secondary->signal_pressed().connect([this, group, menuCreated](int, double, double) {
        if (!menu_) {
            menu_ = Gtk::make_managed<Gtk::PopoverMenu>(groupHeaderMenu(group));
            menu_->set_parent(*this);
            if (menuCreated) menuCreated(*menu_);
        }
        menu_->popup();
    });
    add_controller(secondary);
    add_controller(tabDropTarget([this](const std::string& text) {
        if (auto id = droppedTabID(text)) store_.setTabGroup(*id, groupID_);
    }));
}

SidebarGroupHeader::~SidebarGroupHeader() {
    if (menu_) menu_->unparent();
}

SidebarTabList::SidebarTabList(BrowserStore& store, Actions actions) : store_(store), actions_(std::move(actions)) {
    set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    set_vexpand(true);
    add_css_class("sidebar-tab-list");
    content_.set_spacing(spacing);
    content_.set_margin_top(3);
    content_.set_margin_bottom(3);
    set_child(content_);
    set_focusable(true);

    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType state) {
            if (store_.sidebarBookmarks.get()) return false;
            return handleTabListKey(store_, key, static_cast<GdkModifierType>(state));
        },
        false);
    add_controller(keys);

    connections_ += store_.tabs.observe([this] {
        watchTabs();
        scheduleRebuild();
    });
    connections_ += store_.groups.observe([this] { scheduleRebuild(); });
    connections_ += store_.selectedID.observe([this] {
        // After the rows of this turn's changes are in place.
        Glib::signal_idle().connect_once([this] { scrollToSelection(); });
    });
    watchTabs();
    rebuild();
}

SidebarTabList::~SidebarTabList() {
    if (rebuildSource_) g_source_remove(rebuildSource_);
    connections_.clear();
    tabConnections_.clear();
}

void SidebarTabList::watchTabs() {
    tabConnections_.clear();
    for (const auto& tab : store_.tabs.get()) {
        tabConnections_ += tab->pinned.observe([this] { scheduleRebuild(); });
        tabConnections_ += tab->groupID.observe([this] { scheduleRebuild(); });
    }
}

void SidebarTabList::scheduleRebuild() {
    if (rebuildSource_) return;
    rebuildSource_ = g_idle_add(
        [](gpointer self) -> gboolean {
            auto* list = static_cast<SidebarTabList*>(self);
            list->rebuildSource_ = 0;
            list->rebuild();
            return G_SOURCE_REMOVE;
        },
        this);
}

void SidebarTabList::rebuildNow() {
    if (rebuildSource_) g_source_remove(rebuildSource_);
    rebuildSource_ = 0;
    rebuild();
}

SidebarTabRow* SidebarTabList::row(const std::shared_ptr<BrowserTab>& tab, SidebarTabRow::Form form) {
    auto found = rows_.find(tab->id());
    if (found != rows_.end() && found->second.first == form) return found->second.second;
    SidebarTabRow::Actions actions;
    actions.rename = [this, weak = std::weak_ptr<BrowserTab>(tab)] {
        if (auto strong = weak.lock(); strong && actions_.requestEdit)
            actions_.requestEdit(SidebarEdit::renameTab(*strong));
    };
    actions.menuCreated = actions_.menuCreated;
    actions.dragging = [this] { return dragging_; };
    actions.setDragging = [this](std::optional<Uuid> id) { dragging_ = id; };
    auto* made = Gtk::make_managed<SidebarTabRow>(store_, tab, form, std::move(actions));
    // Kept while it is off the list, so a row keeps its state across rebuilds.
    made->reference();
    if (found != rows_.end()) {
        found->second.second->unreference();
        rows_.erase(found);
    }
    rows_[tab->id()] = {form, made};
    return made;
}

void SidebarTabList::rebuild() {
    while (Gtk::Widget* child = content_.get_first_child()) content_.remove(*child);
    pinnedRows_.clear();
    listRows_.clear();
    headers_.clear();
    ungroupedHeader_ = nullptr;
    emptyShown_ = false;

    const auto& tabs = store_.tabs.get();
    const auto& groups = store_.groups.get();
    std::map<Uuid, bool> kept;

    std::vector<std::shared_ptr<BrowserTab>> pinned;
    for (const auto& tab : tabs)
        if (tab->pinned.get()) pinned.push_back(tab);
    if (!pinned.empty()) {
        auto* grid = Gtk::make_managed<Gtk::FlowBox>();
        grid->set_selection_mode(Gtk::SelectionMode::NONE);
        grid->set_homogeneous(true);
        grid->set_min_children_per_line(1);
        grid->set_max_children_per_line(8);
        grid->set_row_spacing(8);
        grid->set_column_spacing(6);
        grid->set_halign(Gtk::Align::CENTER);
        grid->set_margin_bottom(12);
        for (const auto& tab : pinned) {
            SidebarTabRow* cell = row(tab, SidebarTabRow::Form::compact);
            cell->set_size_request(42, -1);
            grid->append(*cell);
            pinnedRows_.push_back(cell);
            kept[tab->id()] = true;
        }
        content_.append(*grid);
    }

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
        auto* header = Gtk::make_managed<SidebarGroupHeader>(store_, group, int(members.size()), actions_.menuCreated);
        content_.append(*header);
        headers_.push_back(header);
        if (group.collapsed) continue;
        for (const auto& tab : members) {
            SidebarTabRow* full = row(tab, SidebarTabRow::Form::full);
            content_.append(*full);
            listRows_.push_back(full);
            kept[tab->id()] = true;
        }
    }
    if (!groups.empty()) {
        auto* strip = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL);
        strip->set_size_request(-1, 30);
        auto* label = Gtk::make_managed<Gtk::Label>("Sekmeler");
        label->set_margin_top(8);
        label->set_margin_start(10);
        label->set_margin_end(10);
        label->set_xalign(0);
        label->set_hexpand(true);
        AppTypography::apply(*label, AppTypography::caption);
        label->add_css_class("secondary-text");
        strip->append(*label);
        strip->add_controller(tabDropTarget([this](const std::string& text) { moveDroppedTab(text, std::nullopt); }));
        content_.append(*strip);
        ungroupedHeader_ = strip;
    }
    for (const auto& tab : tabs) {
        if (tab->pinned.get() || grouped(tab)) continue;
        SidebarTabRow* full = row(tab, SidebarTabRow::Form::full);
        content_.append(*full);
        listRows_.push_back(full);
        kept[tab->id()] = true;
    }
    if (tabs.empty()) {
        auto* empty = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
        empty->set_margin_top(36);
        empty->set_margin_bottom(36);
        empty->add_css_class("secondary-text");
        auto* symbol = Gtk::make_managed<Gtk::Image>();
        symbol->set_from_icon_name(sidebarIconName("square.stack"));
        symbol->set_pixel_size(22);
        empty->append(*symbol);
        auto* text = Gtk::make_managed<Gtk::Label>(localizedText("No tabs yet", "Henüz sekme yok"));
        AppTypography::apply(*text, AppTypography::secondary);
        empty->append(*text);
        content_.append(*empty);
        emptyShown_ = true;
    }
    // Rows of tabs that left the list go with them.
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (kept.count(it->first)) {
            ++it;
            continue;
        }
        it->second.second->unreference();
        it = rows_.erase(it);
    }
}

SidebarTabRow* SidebarTabList::rowFor(const Uuid& id) const {
    for (SidebarTabRow* r : pinnedRows_)
        if (r->tab()->id() == id) return r;
    for (SidebarTabRow* r : listRows_)
        if (r->tab()->id() == id) return r;
    return nullptr;
}

void SidebarTabList::scrollToSelection() {
    const auto& selected = store_.selectedID.get();
    if (!selected) return;
    SidebarTabRow* target = rowFor(*selected);
    if (!target || !target->get_mapped()) return;
    double x = 0, y = 0;
    if (!target->translate_coordinates(content_, 0, 0, x, y)) return;
    auto adjustment = get_vadjustment();
    const double wanted = y + target->get_height() / 2.0 - adjustment->get_page_size() / 2;
    adjustment->set_value(std::clamp(wanted, adjustment->get_lower(),
                                     std::max(adjustment->get_lower(),
                                              adjustment->get_upper() - adjustment->get_page_size())));
}

void SidebarTabList::moveDroppedTab(const std::string& text, const std::optional<Uuid>& group) {
    if (auto id = droppedTabID(text)) store_.setTabGroup(*id, group);
}

SidebarWorkspaceRow::SidebarWorkspaceRow(BrowserStore& store, std::function<void(SidebarEdit)> requestEdit)
    : Gtk::Box(Gtk::Orientation::HORIZONTAL, 6), store_(store) {
    set_valign(Gtk::Align::CENTER);
    auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto* symbol = Gtk::make_managed<Gtk::Image>();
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
    menu_.set_menu_model(model_);
    if (Gtk::Popover* popover = menu_.get_popover())
        popover->signal_show().connect([this] { refresh(); }, false);
    append(menu_);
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

void SidebarWorkspaceRow::refresh() {
    name_.set_text(activeWorkspaceName(store_));
    menu_.set_tooltip_text(
        localizedText("Switch, create or delete a workspace", "Çalışma alanını değiştir, oluştur veya sil"));
    newGroup_.setHelp(localizedText("Create a tab group", "Sekme grubu oluştur"));
    auto fresh = workspaceMenu(store_);
    model_->remove_all();
    for (int i = 0; i < fresh->get_n_items(); ++i) {
        auto section = fresh->get_item_link(i, Gio::MenuModel::Link::SECTION);
        if (section) model_->append_section(section);
    }
}

}  // namespace norvale
