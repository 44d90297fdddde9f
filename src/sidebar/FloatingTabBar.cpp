/*
 * Shows the tabs as a row of pills centred on the selected one, in a bar that opens and closes.
 * Changes of the store arrive through observers: a new tab list rebuilds the pills, a new title or
 * selection updates them. Clicks and sideways scrolling only ask the store to select, and the row
 * moves when the store reports the new selection back. Two animations write height_, rowProgress_
 * and slide_, which the allocation, drawing and hit-testing functions read. The pills stand in the
 * same order as the store's tabs and are matched to them by index.
 */
#include "sidebar/FloatingTabBar.hpp"

#include "foundation/Language.hpp"
#include "foundation/visual/AccessibilityPreferences.hpp"
#include "foundation/visual/ChildWidgets.hpp"
#include "foundation/visual/Glass.hpp"
#include "foundation/visual/IridescentSweep.hpp"
#include "foundation/visual/Typography.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace norvale {

namespace {

constexpr Animation pillSlideAnimation = Animation::spring(0.34, 0.92);
constexpr double rowEntryOffset = 8;
// The edge fade is drawn in bands: the outer fifth of the strip on each side
// goes from clear at the edge to opaque.
constexpr int fadeBands = 12;
constexpr double fadeFraction = 0.2;

std::string pillRowHint() {
    return localizedText("Click a neighbouring tab or scroll sideways. Press Ctrl+Shift+B to pin it.",
                         "Komşu sekmeye tıklayın veya yatay kaydırın. Sabitlemek için Ctrl+Shift+B.");
}

}  // namespace

FloatingTabBar::FloatingTabBar(std::shared_ptr<BrowserStore> store, Scheduler& scheduler)
    : Glib::ObjectBase("NorvaleFloatingTabBar"), store_(std::move(store)), reveal_(scheduler) {
    set_name("floating-tab-bar");
    add_css_class("floating-tab-bar");
    // Pills are placed by their distance from the centre, which can carry them past the bar's
    // bounds; they must not be drawn there.
    set_overflow(Gtk::Overflow::HIDDEN);
    set_valign(Gtk::Align::START);
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   localizedText("Tab topbar", "Sekme üst çubuğu").c_str(), -1);

    auto motionController = Gtk::EventControllerMotion::create();
    motionController->signal_enter().connect([this](double, double) { reveal_.setHovering(true); });
    motionController->signal_leave().connect([this] { reveal_.setHovering(false); });
    add_controller(motionController);

    auto scroll = Gtk::EventControllerScroll::create();
    scroll->set_flags(Gtk::EventControllerScroll::Flags::BOTH_AXES | Gtk::EventControllerScroll::Flags::KINETIC);
    // The begin signal carries no distances, so the flag waits for the next scroll event. That
    // event takes and clears it, so one event of a gesture at most is marked as its beginning.
    scroll->signal_scroll_begin().connect([this] { scrollBegan_ = true; });
    add_controller(scroll);
    // The handler is stored in the controller's own signal, so it holds the controller by plain
    // pointer; a counted reference would be a cycle that keeps the controller alive for good.
    scroll->signal_scroll().connect(
        [this, controller = scroll.get()](double dx, double dy) {
            TabBarScrollEvent event;
            event.dx = dx;
            event.dy = dy;
            event.began = std::exchange(scrollBegan_, false);
            auto* current = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller->gobj()));
            // The unit can be asked only of a GDK_SCROLL event. With any other current event, or
            // none, event.unit keeps its default.
            if (current && gdk_event_get_event_type(current) == GDK_SCROLL) {
                event.unit = gdk_scroll_event_get_unit(current) == GDK_SCROLL_UNIT_WHEEL ? ScrollUnit::wheelLines
                                                                                          : ScrollUnit::surfacePixels;
            }
            // GDK counts in milliseconds: 1500 becomes 1.5 seconds.
            event.timestamp = gtk_event_controller_get_current_event_time(GTK_EVENT_CONTROLLER(controller->gobj())) /
                              1000.0;
            const auto state = static_cast<GdkModifierType>(controller->get_current_event_state());
            // Caps Lock and pressed mouse buttons are also part of the state but are not in this
            // mask, so they do not count as a held modifier.
            event.modifierHeld = (state & (GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_ALT_MASK | GDK_SUPER_MASK |
                                           GDK_META_MASK | GDK_HYPER_MASK)) != 0;
            return handleScroll(event);
        },
        true);

    reveal_.changed = [this] { openChanged(); };
    reveal_.setPinned(store_->topbarPinned.get());
    storeConnections_ += store_->topbarPinned.observe([this] { reveal_.setPinned(store_->topbarPinned.get()); });
    storeConnections_ += store_->tabs.observe([this] { rebuildPills(); });
    storeConnections_ += store_->selectedID.observe([this] { selectionChanged(); });
    // pills_ holds plain pointers, so it is emptied along with the children and no later update
    // can touch a released pill.
    releaseChildrenOnDestroy(*this, [this] { pills_.clear(); });
    // The pills have to exist before openChanged(), which updates them and then starts the
    // animation towards the height of the current state.
    rebuildPills();
    openChanged();
}

FloatingTabBar::~FloatingTabBar() {
    // Disconnecting comes first, so that no change in the store calls into the bar while its
    // children are being released. GTK expects a widget to have let go of its children before it
    // is finalized.
    storeConnections_.clear();
    tabConnections_.clear();
    releaseChildren(*this);
}

// GTK asks this when it looks for the widget under the pointer. Only the centred strip counts,
// down to the height reached by the animation: with a width of 1000 and a strip of 600, x runs
// from 200 up to but not including 800. Elsewhere the pointer goes to what lies beneath the bar.
bool FloatingTabBar::contains_vfunc(double x, double y) const {
    const double strip = FloatingTabBarLayout::stripWidth(get_width());
    const double left = (get_width() - strip) / 2;
    return x >= left && x < left + strip && y >= 0 && y < height_;
}

// Asked anew at the start of each animation, so a changed preference counts from the next one on.
MotionSetting FloatingTabBar::motion() const { return AccessibilityPreferences::shared().motion(); }

// Gives none both when nothing is selected and when the selected id is not among the tabs. Callers
// treat the two alike: updatePills() hides the row.
std::optional<std::size_t> FloatingTabBar::selectedIndex() const {
    const auto& selected = store_->selectedID.get();
    if (!selected) return std::nullopt;
    const auto& tabs = store_->tabs.get();
    for (std::size_t index = 0; index < tabs.size(); ++index) {
        if (tabs[index]->id() == *selected) return index;
    }
    return std::nullopt;
}

bool FloatingTabBar::handleScroll(const TabBarScrollEvent& event) {
    const auto outcome = swipe_.handle(event, true, reveal_.open());
    // The selection comes back through the selectedID observer, so nothing is moved here. The
    // event can be consumed without a step, and the return value then still stops it from reaching
    // other widgets.
    if (outcome.step != 0) store_->selectNeighbourTab(outcome.step);
    return outcome.consumed;
}

void FloatingTabBar::rebuildPills() {
    // The title observers belong to the tabs of the old list and go before the pills do.
    tabConnections_.clear();
    // The pills are managed: unparenting one lets it go.
    for (auto* pill : pills_) pill->unparent();
    pills_.clear();
    for (const auto& tab : store_->tabs.get()) {
        auto* label = Gtk::make_managed<Gtk::Label>();
        label->set_single_line_mode(true);
        label->set_ellipsize(Pango::EllipsizeMode::END);
        label->set_margin_start(static_cast<int>(FloatingTabBarLayout::pillInset));
        label->set_margin_end(static_cast<int>(FloatingTabBarLayout::pillInset));
        label->set_hexpand(true);
        auto* surface = glassPanel(*label, FloatingTabBarLayout::pillCornerRadius, GlassMorph::none);
        auto* pill = Gtk::make_managed<Gtk::Button>();
        pill->set_child(*surface);
        pill->set_has_frame(false);
        pill->add_css_class("floating-tab-pill");
        pill->set_parent(*this);
        // The handler keeps the id and not the index, because an index means another tab once the
        // list changes.
        const Uuid id = tab->id();
        pill->signal_clicked().connect([this, id] { activatePill(id); });
        pills_.push_back(pill);
        tabConnections_ += tab->title.observe([this] { updatePills(); });
    }
    // The indices now refer to the new list. If tab 3 is selected and tab 0 closes, the selection
    // stands at 2; without this line the next slide would be measured from 3.
    lastSelectedIndex_ = selectedIndex();
    updatePills();
    queue_resize();
}

void FloatingTabBar::updatePills() {
    const auto selected = selectedIndex();
    const auto& tabs = store_->tabs.get();
    const bool showRow = reveal_.open() && selected.has_value();
    // Bounded by both sizes, since the store's list may already have changed while the pills are
    // still those of the old one.
    for (std::size_t index = 0; index < pills_.size() && index < tabs.size(); ++index) {
        auto* pill = pills_[index];
        const bool isSelected = selected && *selected == index;
        const std::string& title = tabs[index]->title.get();
        // The label lies somewhere inside the glass surface. The search starts at the sweep's
        // content and follows first children until it meets a Gtk::Label.
        auto* sweep = dynamic_cast<IridescentSweep*>(pill->get_child());
        Gtk::Widget* content = sweep ? &sweep->content() : nullptr;
        while (content && !dynamic_cast<Gtk::Label*>(content)) content = content->get_first_child();
        if (auto* text = dynamic_cast<Gtk::Label*>(content)) {
            text->set_text(title);
            AppTypography::apply(*text, isSelected ? AppTypography::rowLabel : AppTypography::body);
        }
        pill->set_tooltip_text(isSelected ? localizedText("Edit the address (Ctrl+L)", "Adresi düzenle (Ctrl+L)")
                                          : title);
        // showRow is true only with a selection, so `*selected` is read only when there is one. A
        // pill that is not accessible can still be visible, but takes neither clicks nor focus and
        // is hidden from assistive technology.
        const bool accessible = showRow && FloatingTabBarLayout::pillIsAccessible(index, *selected);
        auto* node = GTK_ACCESSIBLE(pill->gobj());
        gtk_accessible_update_property(node, GTK_ACCESSIBLE_PROPERTY_LABEL, title.c_str(),
                                       GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, pillRowHint().c_str(), -1);
        gtk_accessible_update_state(node, GTK_ACCESSIBLE_STATE_SELECTED, isSelected ? TRUE : FALSE,
                                    GTK_ACCESSIBLE_STATE_HIDDEN, accessible ? FALSE : TRUE, -1);
        pill->set_visible(showRow);
        pill->set_can_target(accessible);
        pill->set_focusable(accessible);
    }
    queue_allocate();
    queue_draw();
}

// A click on the selected pill edits its address, through editAddress when one is set and through
// the store otherwise. With no selection the comparison is false, and the tab is selected.
void FloatingTabBar::activatePill(const Uuid& id) {
    if (store_->selectedID.get() == id) {
        if (editAddress) {
            editAddress();
        } else {
            store_->showAddress(AddressIntent::currentTab);
        }
        return;
    }
    store_->selectTab(id);
}

void FloatingTabBar::openChanged() {
    const bool open = reveal_.open();
    // The animation starts from the values reached so far, not from the full open or closed ones.
    // A bar that closes while its row is at 0.6 goes from 0.6 to 0 without a jump.
    const double fromHeight = height_;
    const double toHeight = open ? FloatingTabBarLayout::openHeight : FloatingTabBarLayout::closedHeight;
    const double fromRow = rowProgress_;
    const double toRow = open ? 1 : 0;
    // Comes before the animation, because size_allocate_vfunc() and snapshot_vfunc() skip hidden
    // pills: an opening row has to be visible while rowProgress_ rises.
    updatePills();
    heightAnimation_.start(
        substituted(barRevealAnimation, motion()),
        [this, fromHeight, toHeight, fromRow, toRow](double progress) {
            height_ = interpolate(fromHeight, toHeight, progress);
            rowProgress_ = interpolate(fromRow, toRow, progress);
            queue_resize();
        },
        [this] {
            if (!reveal_.open()) updatePills();
        });
}

void FloatingTabBar::selectionChanged() {
    const auto selected = selectedIndex();
    // There is a slide only between two known places. When a selection appears or disappears, or
    // the bar is not mapped, the row takes its new place at once.
    if (selected && lastSelectedIndex_ && *selected != *lastSelectedIndex_ && get_mapped()) {
        // The row keeps its old place for an instant and springs to the new one.
        const double from =
            slide_ + (static_cast<double>(*selected) - static_cast<double>(*lastSelectedIndex_)) *
                         (FloatingTabBarLayout::pillWidth(get_width()) + FloatingTabBarLayout::pillGap);
        // Allocation already centres the new pill, so slide_ begins with the distance that cancels
        // this. With pills of 200 and a gap of 10, going from index 2 to 3 starts at 210 and runs
        // to 0. The old slide_ is part of `from`, so a change in the middle of a slide goes on
        // from where the row is seen.
        slideAnimation_.start(substituted(pillSlideAnimation, motion()), [this, from](double progress) {
            slide_ = interpolate(from, 0, progress);
            queue_allocate();
            queue_draw();
        });
    }
    lastSelectedIndex_ = selected;
    updatePills();
}

// Neither size depends on the other, which is why measure_vfunc() ignores the size it is given.
Gtk::SizeRequestMode FloatingTabBar::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

void FloatingTabBar::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural,
                                   int& minimumBaseline, int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // Asks for no width of its own; the strip and the pills are worked out from whatever width
        // the parent gives.
        minimum = natural = 0;
        return;
    }
    // The open height is always asked for, so opening never resizes what
    // holds the bar; the bar itself only takes the pointer within height_.
    minimum = natural = static_cast<int>(FloatingTabBarLayout::openHeight);
}

void FloatingTabBar::size_allocate_vfunc(int width, int, int) {
    const auto selected = selectedIndex();
    const double pill = FloatingTabBarLayout::pillWidth(width);
    const double centre = width / 2.0;
    // The row comes down into place as it appears: top is 2 at progress 0, 6 at 0.5 and 10 at 1.
    const double top = 10 - rowEntryOffset * (1 - rowProgress_);
    for (std::size_t index = 0; index < pills_.size(); ++index) {
        if (!pills_[index]->get_visible()) continue;
        const double offset = selected ? FloatingTabBarLayout::pillOffset(width, index, *selected) + slide_ : 0;
        Gtk::Allocation allocation(static_cast<int>(std::lround(centre - pill / 2 + offset)),
                                   static_cast<int>(std::lround(top)), static_cast<int>(std::lround(pill)),
                                   static_cast<int>(FloatingTabBarLayout::pillHeight));
        int minimum = 0, natural = 0, minimumBaseline = 0, naturalBaseline = 0;
        // The results are not used, but GTK warns when a widget is allocated without having been
        // measured.
        pills_[index]->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, minimumBaseline, naturalBaseline);
        pills_[index]->size_allocate(allocation, -1);
    }
}

void FloatingTabBar::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (pills_.empty() || rowProgress_ <= 0) return;
    const double strip = FloatingTabBarLayout::stripWidth(get_width());
    if (strip <= 0) return;
    const double left = (get_width() - strip) / 2;
    const double fade = strip * fadeFraction;
    // A strip of 600 fades over 120 on each side, in 12 bands of 10.
    const double bandWidth = fade / fadeBands;
    auto* gtkSnapshot = snapshot->gobj();
    // Applies to the whole row on top of the opacity of each band. The clamp keeps the value valid
    // if an animation overshoots its end.
    gtk_snapshot_push_opacity(gtkSnapshot, std::clamp(rowProgress_, 0.0, 1.0));
    auto drawPills = [&] {
        for (auto* pill : pills_) {
            if (pill->get_visible()) snapshot_child(*pill, snapshot);
        }
    };
    auto band = [&](double x, double width, double opacity) {
        graphene_rect_t clip = GRAPHENE_RECT_INIT(static_cast<float>(x), 0.f, static_cast<float>(width),
                                                   static_cast<float>(get_height()));
        // Every band draws all visible pills again and lets only its own slice through. The two
        // pushes need exactly two pops, or the snapshot's stack would be out of balance.
        gtk_snapshot_push_clip(gtkSnapshot, &clip);
        gtk_snapshot_push_opacity(gtkSnapshot, opacity);
        drawPills();
        gtk_snapshot_pop(gtkSnapshot);
        gtk_snapshot_pop(gtkSnapshot);
    };
    // Bands on whole pixels, so neighbouring bands neither overlap nor leave
    // a seam between them.
    auto edge = [&](double x) { return std::round(x); };
    for (int index = 0; index < fadeBands; ++index) {
        // Each band takes the value at its middle, from about 0.04 at the edge to about 0.96 next
        // to the opaque part.
        const double opacity = (index + 0.5) / fadeBands;
        // The end of one band and the start of the next are rounded from the same position, so
        // they meet exactly. With left at 200 and bands of 10, index 0 covers 200 to 210 here and
        // 790 to 800 on the trailing side.
        const double leading = edge(left + index * bandWidth), leadingEnd = edge(left + (index + 1) * bandWidth);
        band(leading, leadingEnd - leading, opacity);
        const double trailing = edge(left + strip - (index + 1) * bandWidth);
        const double trailingEnd = edge(left + strip - index * bandWidth);
        band(trailing, trailingEnd - trailing, opacity);
    }
    // What remains between the fades is drawn once at full opacity: 320 to 680 for the same strip.
    const double middle = edge(left + fade), middleEnd = edge(left + strip - fade);
    band(middle, middleEnd - middle, 1);
    gtk_snapshot_pop(gtkSnapshot);
}

}  // namespace norvale
