#include "panels/PanelList.hpp"

#include "foundation/visual/Glass.hpp"
#include "foundation/visual/Stylesheet.hpp"
#include "chrome/WindowChromeContext.hpp"
#include "panels/PanelCard.hpp"

#include <glibmm/main.h>
#include <gtkmm/adjustment.h>

#include <algorithm>
#include <cmath>

namespace norvale {

// A row's fade runs on the list's frame clock: the list outlives its rows.
struct PanelList::Row {
    Row(std::string id, std::string key, Gtk::Widget& widget, Gtk::Widget& clock)
        : id(std::move(id)),
          key(std::move(key)),
          widget(&widget),
          opacity(clock, 1, [w = &widget](double v) { w->set_opacity(v); }) {}
    std::string id;
    std::string key;
    Gtk::Widget* widget;
    AnimatedValue opacity;
};

double PanelList::pitchedHeight(std::size_t rows, double pitch, double limit) {
    return std::max(0.0, std::min(static_cast<double>(rows) * pitch, limit));
}

PanelList::PanelList()
    // A type of its own, so that GTK calls the allocation override.
    : Glib::ObjectBase("NorvalePanelList"),
      column_(Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, rowSpacing)),
      height_(*this, 0, [this](double value) { set_size_request(-1, static_cast<int>(std::lround(value))); }) {
    ensureVisualKit();
    add_css_class("panel-list");
    set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    set_overlay_scrolling(true);
    set_propagate_natural_height(false);
    set_child(*column_);
    set_size_request(-1, 0);
    // Made before it has a place in a window, the list learns the window's
    // list height once it is on screen, and every later one.
    signal_map().connect([this] {
        if (!listHeight_.connected())
            if (auto* context = WindowChromeContext::of(*this))
                listHeight_ = context->listHeight.observe([this] { updateHeight(false); });
        updateHeight(false);
        if (pendingScroll_) connectLayout();
    });
    signal_unrealize().connect([this] { disconnectLayout(); });
    signal_destroy().connect([this] {
        remeasure_.disconnect();
        disconnectLayout();
        listHeight_.disconnect();
    });
}

PanelList::~PanelList() {
    remeasure_.disconnect();
    disconnectLayout();
    listHeight_.disconnect();
    // The rows' animations go before their widgets.
    rows_.clear();
}

double PanelList::heightLimit() const {
    if (const auto* context = WindowChromeContext::of(*this)) return context->listHeight.get();
    return browserListHeight(*this);
}

void PanelList::setRowPitch(std::optional<double> pitch) {
    pitch_ = pitch;
    updateHeight(false);
}

Gtk::Widget* PanelList::rowWidget(const std::string& id) const {
    for (const auto& row : rows_)
        if (row->id == id) return row->widget;
    return nullptr;
}

std::vector<Gtk::Widget*> PanelList::rowWidgets() const {
    std::vector<Gtk::Widget*> widgets;
    widgets.reserve(rows_.size());
    for (const auto& row : rows_) widgets.push_back(row->widget);
    return widgets;
}

double PanelList::rowOpacity(const std::string& id) const {
    for (const auto& row : rows_)
        if (row->id == id) return row->opacity.value();
    return 0;
}

void PanelList::setRows(std::vector<PanelListRow> rows) {
    // On screen, with rows before, the change moves; otherwise it is at once.
    const bool animated = get_mapped() && !rows_.empty();
    std::vector<std::unique_ptr<Row>> kept;
    kept.reserve(rows.size());
    for (PanelListRow& wanted : rows) {
        auto same = std::find_if(rows_.begin(), rows_.end(), [&](const std::unique_ptr<Row>& row) {
            return row && row->id == wanted.id && row->key == wanted.contentKey;
        });
        if (same != rows_.end()) {
            kept.push_back(std::move(*same));
            continue;
        }
        Gtk::Widget* widget = wanted.make ? wanted.make() : nullptr;
        if (!widget) widget = Gtk::make_managed<Gtk::Box>();
        column_->append(*widget);
        // A row keeps its fade across a change of its content; only a new
        // id fades in.
        auto earlier = std::find_if(rows_.begin(), rows_.end(), [&](const std::unique_ptr<Row>& row) {
            return row && row->id == wanted.id;
        });
        const double from = earlier != rows_.end() ? (*earlier)->opacity.value() : animated ? 0 : 1;
        auto row = std::make_unique<Row>(wanted.id, wanted.contentKey, *widget, *this);
        if (from < 1) {
            row->opacity.jumpTo(from);
            row->opacity.animateTo(1, PanelCard::listChangeAnimation());
        }
        kept.push_back(std::move(row));
    }
    for (auto& row : rows_) {
        if (!row) continue;
        Gtk::Widget* widget = row->widget;
        row.reset();
        column_->remove(*widget);
    }
    rows_ = std::move(kept);
    ids_.clear();
    Gtk::Widget* previous = nullptr;
    for (const auto& row : rows_) {
        if (previous)
            column_->reorder_child_after(*row->widget, *previous);
        else
            column_->reorder_child_at_start(*row->widget);
        previous = row->widget;
        ids_.push_back(row->id);
    }
    updateHeight(animated);
}

void PanelList::updateHeight(bool animated) {
    const double limit = heightLimit();
    double height;
    if (pitch_) {
        height = pitchedHeight(rows_.size(), *pitch_, limit);
    } else {
        int minimum = 0, natural = 0, a, b;
        const int width = get_width() > 0 ? get_width() : -1;
        column_->measure(Gtk::Orientation::VERTICAL, width, minimum, natural, a, b);
        height = std::max(0.0, std::min<double>(natural, limit));
    }
    if (animated)
        height_.animateTo(height, PanelCard::listChangeAnimation());
    else
        height_.jumpTo(height);
}

void PanelList::rowsResized() { updateHeight(get_mapped()); }

void PanelList::size_allocate_vfunc(int width, int height, int baseline) {
    Gtk::ScrolledWindow::size_allocate_vfunc(width, height, baseline);
    if (pitch_ || width == measuredWidth_) return;
    measuredWidth_ = width;
    // Not during the allocation itself: the new height is a new request.
    remeasure_.disconnect();
    remeasure_ = Glib::signal_idle().connect([this] {
        updateHeight(false);
        return false;
    });
}

void PanelList::scrollRowIntoView(const std::string& id) {
    pendingScroll_ = id;
    if (!get_mapped()) return;  // the map handler asks for the layout
    connectLayout();
}

void PanelList::connectLayout() {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(gobj()));
    if (!clock) return;
    if (layoutClock_ != clock) {
        disconnectLayout();
        layoutClock_ = clock;
        // After the window's own layout handler: the rows have their places
        // and the scroller its range.
        layoutHandler_ = g_signal_connect_after(clock, "layout", G_CALLBACK(&PanelList::onLayout), this);
    }
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_LAYOUT);
}

void PanelList::disconnectLayout() {
    if (layoutClock_ && layoutHandler_) g_signal_handler_disconnect(layoutClock_, layoutHandler_);
    layoutClock_ = nullptr;
    layoutHandler_ = 0;
}

void PanelList::onLayout(GdkFrameClock*, gpointer self) {
    auto* list = static_cast<PanelList*>(self);
    list->scrollNow();
}

void PanelList::scrollNow() {
    if (!pendingScroll_) return;
    Gtk::Widget* row = rowWidget(*pendingScroll_);
    if (!row) {
        pendingScroll_.reset();
        return;
    }
    // Not laid out yet: the next layout tries again.
    if (row->get_width() <= 0) return;
    graphene_rect_t bounds;
    if (!gtk_widget_compute_bounds(row->gobj(), GTK_WIDGET(column_->gobj()), &bounds)) return;
    pendingScroll_.reset();
    auto adjustment = get_vadjustment();
    const double top = bounds.origin.y;
    const double bottom = top + bounds.size.height;
    const double shown = adjustment->get_page_size();
    // Only as far as the row needs: it comes into view at the nearer edge.
    if (top < adjustment->get_value())
        adjustment->set_value(top);
    else if (shown > 0 && bottom > adjustment->get_value() + shown)
        adjustment->set_value(bottom - shown);
}

Gtk::Button* makePanelRowButton(Gtk::Widget& content, const std::string& label, std::optional<int> fixedHeight) {
    auto* row = Gtk::make_managed<Gtk::Button>();
    row->set_has_frame(false);
    // The keyboard stays in the panel's field.
    row->set_focus_on_click(false);
    row->add_css_class("panel-row");
    if (fixedHeight) {
        row->add_css_class("fixed-height");
        row->set_size_request(-1, *fixedHeight);
    }
    row->set_child(content);
    // One element for screen readers: the row's label, not its parts.
    hideFromAccessibility(content);
    gtk_accessible_update_property(GTK_ACCESSIBLE(row->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
    return row;
}

void setPanelRowSelected(Gtk::Widget& row, bool selected) {
    if (selected)
        row.add_css_class("selected-row");
    else
        row.remove_css_class("selected-row");
    gtk_accessible_update_state(GTK_ACCESSIBLE(row.gobj()), GTK_ACCESSIBLE_STATE_SELECTED, selected, -1);
}

PanelListArea::PanelListArea(PanelList& list, EmptyPanelState& empty, int gapAboveList)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 0), list_(&list), empty_(&empty) {
    listBox_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
    list.set_margin_top(gapAboveList);
    listBox_->append(list);
    append(*listBox_);
    append(empty);
    showEmpty(false);
}

void PanelListArea::showEmpty(bool empty) {
    listBox_->set_visible(!empty);
    empty_->set_visible(empty);
}

}  // namespace norvale
