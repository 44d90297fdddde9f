/*
 * Builds the sidebar's widget tree and keeps it in step with the store. SidebarView wraps an
 * overlay around a SidebarColumn, whose flexible item is a SidebarSwapBin holding the tab list and
 * the bookmarks list. Changes in the store's observables arrive through connections_ and restart
 * the page-appearance pass, refresh the action choices or swap the lists. Height flows down: the
 * view tells the column its height before allocating the overlay, and the column picks its spacing
 * from that. Open menus and the name editor feed one store flag, sidebarInteractionActive, while
 * mapping and unmapping start and stop the pass.
 */
#include "sidebar/SidebarView.hpp"

#include "foundation/visual/AccessibilityPreferences.hpp"
#include "foundation/visual/ChildWidgets.hpp"
#include "foundation/visual/Glass.hpp"
#include "foundation/visual/IridescentSweep.hpp"
#include "foundation/visual/Typography.hpp"
#include "model/store/BrowserStore.hpp"
#include "sidebar/SidebarMenus.hpp"
#include "sidebar/SidebarStyle.hpp"

#include "foundation/Language.hpp"

#include <gdkmm/clipboard.h>
#include <gdkmm/display.h>
#include <glibmm/main.h>
#include <gtkmm/window.h>

#include <algorithm>

namespace norvale {

// Swap bin

SidebarSwapBin::SidebarSwapBin() : animation_(*this) {
    // During a swap the children are drawn up to `travel` pixels left of their place, so what
    // falls outside the bin is clipped.
    set_overflow(Gtk::Overflow::HIDDEN);
    releaseChildrenOnDestroy(*this, [this] { animation_.stop(); });
}

SidebarSwapBin::~SidebarSwapBin() {
    animation_.stop();
    releaseChildren(*this);
}

// Replaces both children without changing the shown side. A widget in both the old and the new
// pair keeps its parent, so it can move from one side to the other without being unparented.
void SidebarSwapBin::setChildren(Gtk::Widget* first, Gtk::Widget* second) {
    for (Gtk::Widget* c : {first_, second_})
        if (c && c != first && c != second && c->get_parent() == this) c->unparent();
    first_ = first;
    second_ = second;
    for (Gtk::Widget* c : {first_, second_})
        if (c && c->get_parent() != this) c->set_parent(*this);
    // A swap under way is dropped: with progress at 1 the next allocation puts the shown child at
    // offset 0 and full opacity.
    animation_.stop();
    progress_ = 1;
    if (first_) first_->set_child_visible(shown_ == Side::first);
    if (second_) second_->set_child_visible(shown_ == Side::second);
    queue_resize();
}

void SidebarSwapBin::show(Side side) {
    if (side == shown_) return;
    // The side changes at the start of the swap, so measuring already refers to the incoming child
    // while the outgoing one is still fading.
    shown_ = side;
    Gtk::Widget* incoming = child(side);
    Gtk::Widget* outgoing = child(side == Side::first ? Side::second : Side::first);
    if (incoming) incoming->set_child_visible(true);
    const Animation animation = substituted(chromeMorphAnimation, AccessibilityPreferences::shared().motion());
    progress_ = 0;
    animation_.start(
        animation,
        [this](double progress) {
            progress_ = progress;
            queue_allocate();
        },
        [this, outgoing] {
            progress_ = 1;
            // If show() has turned back in the meantime, this child is the shown one again and
            // must stay visible.
            if (outgoing && outgoing != child(shown_)) outgoing->set_child_visible(false);
            queue_allocate();
        });
    // When start() leaves nothing running, the outgoing child is hidden here, unless the same
    // widget is also the incoming one.
    if (!animation_.running() && outgoing && outgoing != incoming) outgoing->set_child_visible(false);
    queue_resize();
}

Gtk::SizeRequestMode SidebarSwapBin::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

// Only the shown child counts, so the bin asks for the incoming child's size as soon as a swap
// starts; an empty side asks for 0.
void SidebarSwapBin::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                   int& minimumBaseline, int& naturalBaseline) const {
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
    if (Gtk::Widget* shown = child(shown_)) {
        int min = 0, nat = 0, b1, b2;
        shown->measure(orientation, forSize, min, nat, b1, b2);
        minimum = min;
        natural = nat;
    }
}

void SidebarSwapBin::size_allocate_vfunc(int width, int height, int) {
    auto place = [&](Gtk::Widget* c, double offset, double opacity) {
        if (!c || !c->get_child_visible()) return;
        c->set_opacity(opacity);
        graphene_point_t point = GRAPHENE_POINT_INIT(float(offset), 0);
        gtk_widget_allocate(c->gobj(), width, height, -1, gsk_transform_translate(nullptr, &point));
    };
    Gtk::Widget* incoming = child(shown_);
    Gtk::Widget* outgoing = child(shown_ == Side::first ? Side::second : Side::first);
    // Both children move on the left side. At progress 0.25 the outgoing one is at -6 with opacity
    // 0.75 and the incoming one at -18 with opacity 0.25.
    place(outgoing, -travel * progress_, 1 - progress_);
    place(incoming, -travel * (1 - progress_), progress_);
}

// Column

SidebarColumn::SidebarColumn() { releaseChildrenOnDestroy(*this); }

SidebarColumn::~SidebarColumn() { releaseChildren(*this); }

void SidebarColumn::setItems(std::vector<Gtk::Widget*> items, Gtk::Widget* logo, Gtk::Widget* flexible) {
    for (Gtk::Widget* item : items_)
        if (item->get_parent() == this) item->unparent();
    items_ = std::move(items);
    logo_ = logo;
    flexible_ = flexible;
    for (Gtk::Widget* item : items_) item->set_parent(*this);
    queue_resize();
}

Gtk::SizeRequestMode SidebarColumn::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }

void SidebarColumn::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                  int& minimumBaseline, int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    minimum = natural = 0;
    const int inner = forSize < 0 ? -1 : std::max(0, forSize - 2 * SidebarMetrics::inset);
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        for (Gtk::Widget* item : items_) {
            if (!item->get_visible()) continue;
            int min, nat, b1, b2;
            item->measure(orientation, -1, min, nat, b1, b2);
            minimum = std::max(minimum, min);
            natural = std::max(natural, nat);
        }
    } else {
        // At least the compact column; naturally the full one.
        int compactCount = 0, fullCount = 0;
        for (Gtk::Widget* item : items_) {
            if (!item->get_visible()) continue;
            int min, nat, b1, b2;
            item->measure(orientation, inner, min, nat, b1, b2);
            if (item != logo_) {
                minimum += min;
                ++compactCount;
            }
            natural += nat;
            ++fullCount;
        }
        // Spacing goes between items only: seven visible items, the logo among them, add 6 * 14 =
        // 84 to the natural height and 5 * 8 = 40 to the minimum.
        minimum += SidebarMetrics::compactSpacing * std::max(0, compactCount - 1);
        natural += SidebarMetrics::spacing * std::max(0, fullCount - 1);
        // Clamped before the insets are added, so the natural height is at least 480 + 32 = 512,
        // at which the column is not compact.
        natural = std::max(natural, int(SidebarMetrics::compactBelowHeight));
    }
    minimum += 2 * SidebarMetrics::inset;
    natural += 2 * SidebarMetrics::inset;
}

// Only crossing the limit causes work. A new allocation is enough, since measure_vfunc does not
// read compact_.
void SidebarColumn::setGivenHeight(double height) {
    const bool compact = isCompactSidebarHeight(height);
    if (compact == compact_) return;
    compact_ = compact;
    queue_allocate();
}

void SidebarColumn::size_allocate_vfunc(int width, int height, int) {
    const int spacing = compact_ ? SidebarMetrics::compactSpacing : SidebarMetrics::spacing;
    const int innerWidth = std::max(0, width - 2 * SidebarMetrics::inset);
    const int innerHeight = std::max(0, height - 2 * SidebarMetrics::inset);
    // This leaves the logo's visible property alone, so measure_vfunc still counts it in the
    // natural height.
    if (logo_) logo_->set_child_visible(!compact_);

    std::vector<Gtk::Widget*> shown;
    for (Gtk::Widget* item : items_)
        if (item->get_visible() && !(compact_ && item == logo_)) shown.push_back(item);
    std::vector<int> heights(shown.size(), 0);
    int used = spacing * std::max(0, int(shown.size()) - 1);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        int min, nat, b1, b2;
        shown[i]->measure(Gtk::Orientation::VERTICAL, innerWidth, min, nat, b1, b2);
        // The flexible item starts from its minimum, so a long list does not claim its natural
        // height and push the items below it down.
        heights[i] = shown[i] == flexible_ ? min : nat;
        used += heights[i];
    }
    // With an inner height of 568 and 400 used, the flexible item gains 168. When the items need
    // more than there is, nothing is added and the column runs past its bottom inset.
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (shown[i] == flexible_) heights[i] += std::max(0, innerHeight - used);
    int y = SidebarMetrics::inset;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        shown[i]->size_allocate(Gtk::Allocation(SidebarMetrics::inset, y, innerWidth, heights[i]), -1);
        y += heights[i] + spacing;
    }
}

// Sidebar

SidebarView::SidebarView(std::shared_ptr<BrowserStore> store, Options options)
    : store_(std::move(store)),
      actions_(store_),
      toolbar_(*store_),
      pill_(*store_, [this](bool hovered) { addressHovered.set(hovered); }),
      newTab_(*store_),
      footer_(*store_),
      pass_(
          *store_, [this] { return contrastScheme.get(); },
          [this](std::optional<AppAppearance> scheme) { contrastScheme.set(scheme); },
          options.snapshotter ? *options.snapshotter : PageAppearancePass::engineSnapshot(),
          options.scheduler ? *options.scheduler : Scheduler::main()) {
    ensureSidebarStyle();
    releaseChildrenOnDestroy(*this);
    set_name("sidebar");
    add_css_class("sidebar-view");
    insert_action_group(sidebaraction::group, actions_.group());
    setAccessibleLabel(*this, localizedText("Sidebar", "Kenar çubuğu"));

    // The slot must exist before setTabList below, which fills it. emptyList_ stands in for a list
    // that has not been set.
    listSlot_ = Gtk::make_managed<SidebarSwapBin>();
    listSlot_->set_vexpand(true);
    emptyList_.set_vexpand(true);
    listSlot_->setChildren(&emptyList_, nullptr);
    workspaceSlot_.set_valign(Gtk::Align::CENTER);

    actions_.requestEdit = [this](SidebarEdit edit) { requestEdit(std::move(edit)); };
    actions_.copyText = [](const std::string& text) {
        if (auto display = Gdk::Display::get_default()) display->get_clipboard()->set_text(text);
    };
    addTabListActions(actions_);
    tabs_ = Gtk::make_managed<SidebarTabList>(
        *store_, SidebarTabList::Actions{[this](SidebarEdit edit) { requestEdit(std::move(edit)); },
                                         [this](Gtk::Popover& popover) { trackMenu(popover); }});
    setTabList(*tabs_);
    workspaces_ = Gtk::make_managed<SidebarWorkspaceRow>(*store_, [this](SidebarEdit edit) { requestEdit(std::move(edit)); });
    setWorkspaceRow(*workspaces_);
    if (Gtk::Popover* popover = workspaces_->menuButton().get_popover()) trackMenu(*popover);

    column_ = Gtk::make_managed<SidebarColumn>();
    column_->setItems({&logo_, &toolbar_, &pill_, &workspaceSlot_, listSlot_, &newTab_, &footer_}, &logo_, listSlot_);
    AppTypography::apply(*column_, AppTypography::body);
    column_->add_css_class("sidebar");
    applyBrowserGlass(*column_, SidebarMetrics::cornerRadius, GlassMorph::chrome);

    sweep_ = Gtk::make_managed<IridescentSweep>(*column_, SidebarMetrics::cornerRadius,
                                                options.scheduler ? *options.scheduler : Scheduler::main());
    edge_ = Gtk::make_managed<SidebarGlassEdge>();
    // The edge is an overlay child and so is drawn over the sweep. Only the overlay is parented to
    // the view, so layout goes through it.
    overlay_ = Gtk::make_managed<Gtk::Overlay>();
    overlay_->set_child(*sweep_);
    overlay_->add_overlay(*edge_);
    overlay_->set_parent(*this);

    // Connected once the widgets exist, since the callbacks use column_ and listSlot_; the two
    // calls at the end set the first state.
    connections_ += contrastScheme.observe([this] { updateScheme(); });
    connections_ += store_->selectedID.observe([this] { restartPass(); });
    connections_ += store_->activeWorkspaceID.observe([this] { actions_.refreshChoices(); });
    connections_ += store_->sidebarBookmarks.observe([this] { showList(); });
    if (Gtk::Popover* popover = footer_.closedTabsButton().get_popover()) trackMenu(*popover);
    updateScheme();
    showList();
}

SidebarView::~SidebarView() {
    connections_.clear();
    pass_.stop();
    dismissEdit();
    if (store_->sidebarInteractionActive.get()) store_->sidebarInteractionActive.set(false);
    releaseChildren(*this);
}

AppAppearance SidebarView::effectiveScheme() const { return contrastScheme.get().value_or(appliedAppearance()); }

Gdk::RGBA SidebarView::foregroundColor() const {
    return effectiveScheme() == AppAppearance::dark ? Gdk::RGBA(1, 1, 1, 1) : Gdk::RGBA(0, 0, 0, 1);
}

void SidebarView::updateScheme() {
    const AppAppearance scheme = effectiveScheme();
    for (AppAppearance each : {AppAppearance::light, AppAppearance::dark}) {
        if (each == scheme)
            column_->add_css_class(sidebarSchemeClass(each));
        else
            column_->remove_css_class(sidebarSchemeClass(each));
    }
}

void SidebarView::setDocked(bool docked) {
    if (docked == docked_) return;
    docked_ = docked;
    if (docked_) {
        column_->add_css_class("sidebar-docked");
        column_->remove_css_class("sidebar-floating");
    } else {
        column_->add_css_class("sidebar-floating");
        column_->remove_css_class("sidebar-docked");
    }
    contrastScheme.set(std::nullopt);
    restartPass();
}

// Does nothing while unmapped; on_map starts the pass with the placement of that moment, so
// earlier changes are not lost.
void SidebarView::restartPass() {
    if (onScreen_) pass_.run(placement());
}

void SidebarView::on_map() {
    Gtk::Widget::on_map();
    onScreen_ = true;
    // A scheme from an earlier showing is dropped. updateScheme is called as well because the
    // applied appearance may have changed while no scheme was picked.
    contrastScheme.set(std::nullopt);
    updateScheme();
    restartPass();
}

void SidebarView::on_unmap() {
    // Cleared first, so a restartPass reached from the steps below does nothing.
    onScreen_ = false;
    pass_.stop();
    dismissEdit();
    contrastScheme.set(std::nullopt);
    addressHovered.set(false);
    pill_.setHovered(false);
    openMenus_ = 0;
    if (store_->sidebarInteractionActive.get()) store_->sidebarInteractionActive.set(false);
    Gtk::Widget::on_unmap();
}

void SidebarView::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                int& minimumBaseline, int& naturalBaseline) const {
    overlay_->measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
}

void SidebarView::size_allocate_vfunc(int width, int height, int baseline) {
    // Compact is decided from the height the sidebar is given, before the
    // glass's edge takes its share.
    column_->setGivenHeight(height);
    overlay_->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
}

// Recomputed from both sources each time, so closing a menu does not clear the flag while the name
// editor is open.
void SidebarView::updateInteraction() {
    const bool active = editor_.has_value() || openMenus_ > 0;
    store_->sidebarInteractionActive.set(active);
}

// Opens the name editor for `edit`. editor_ keeps a copy because `edit` itself is moved into the
// sheet, and the sheet's callback holds the store weakly so as not to prolong its life.
void SidebarView::requestEdit(SidebarEdit edit) {
    dismissEdit();
    editor_ = edit;
    const Uuid id = edit.id;
    auto weakStore = std::weak_ptr<BrowserStore>(store_);
    sheet_ = std::make_shared<SidebarNameEditor>(
        std::move(edit),
        [weakStore, request = *editor_](const std::string& text) {
            if (auto store = weakStore.lock()) applyEdit(*store, request, text);
        },
        [this, id] {
            // A late report from a sheet whose edit was replaced by one with another id is
            // ignored, or it would clear the newer editor.
            if (!editor_ || editor_->id != id) return;
            editor_.reset();
            sheetAttachment_.reset();
            // The sheet may be closing from its own handler: it goes on a
            // later turn.
            if (auto closing = std::move(sheet_)) Glib::signal_idle().connect_once([closing] {});
            updateInteraction();
        });
    if (auto* window = dynamic_cast<Gtk::Window*>(get_root())) {
        sheet_->set_transient_for(*window);
        if (auto host = sheetHostFor(window->gobj())) sheetAttachment_ = host->attachSheet();
    }
    updateInteraction();
    sheet_->present();
}

void SidebarView::dismissEdit() {
    if (!sheet_) return;
    // The local pointer keeps the sheet alive through cancel(), even if the closing handler
    // empties sheet_ meanwhile.
    auto sheet = sheet_;
    sheet->cancel();
}

namespace {

// Drops the pressed state of `widget` and everything in it. A menu that opens
// on a press takes the release, so the pressed row would otherwise keep its
// pressed look once the menu has gone.
void releasePressed(GtkWidget* widget) {
    gtk_widget_unset_state_flags(widget, GTK_STATE_FLAG_ACTIVE);
    // In GTK 4 a popover is a child of its owner, so it is passed over here and the menu's own
    // rows keep their state.
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        if (!GTK_IS_POPOVER(child)) releasePressed(child);
}

}  // namespace

// Menus are counted rather than flagged, because one can open before another reports closed: the
// count goes 1, 2, 1 and the interaction stays active.
void SidebarView::trackMenu(Gtk::Popover& popover) {
    popover.signal_show().connect([this] {
        ++openMenus_;
        updateInteraction();
    });
    popover.signal_closed().connect([this, menu = &popover] {
        openMenus_ = std::max(0, openMenus_ - 1);
        if (Gtk::Widget* owner = menu->get_parent()) releasePressed(owner->gobj());
        updateInteraction();
    });
}

void SidebarView::setWorkspaceRow(Gtk::Widget& row) {
    while (Gtk::Widget* child = workspaceSlot_.get_first_child()) workspaceSlot_.remove(*child);
    row.set_hexpand(true);
    workspaceSlot_.append(row);
}

void SidebarView::setTabList(Gtk::Widget& list) {
    tabList_ = &list;
    listSlot_->setChildren(tabList_, bookmarksList_ ? bookmarksList_ : &emptyList_);
}

void SidebarView::setBookmarksList(Gtk::Widget& list) {
    bookmarksList_ = &list;
    listSlot_->setChildren(tabList_ ? tabList_ : &emptyList_, bookmarksList_);
}

void SidebarView::setBookmarksListMaker(std::function<Gtk::Widget*()> make) {
    makeBookmarksList_ = std::move(make);
    // With bookmarks already turned on, showList has had no maker to call until now, so the list
    // is made at once.
    if (store_->sidebarBookmarks.get()) showList();
}

void SidebarView::showList() {
    // The new list is in the slot before show() starts the swap to it. If the maker returns null,
    // the earlier list or emptyList_ stays. Turning bookmarks off makes nothing, so the old list
    // is still there to fade out.
    if (store_->sidebarBookmarks.get() && makeBookmarksList_)
        if (Gtk::Widget* list = makeBookmarksList_()) setBookmarksList(*list);
    if (!tabList_ && !bookmarksList_) return;
    listSlot_->show(store_->sidebarBookmarks.get() ? SidebarSwapBin::Side::second : SidebarSwapBin::Side::first);
}

}  // namespace norvale
