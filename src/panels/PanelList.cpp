#include "panels/PanelList.hpp"

#include "foundation/visual/Glass.hpp"
#include "foundation/visual/Stylesheet.hpp"
#include "chrome/WindowChromeContext.hpp"
#include "panels/PanelCard.hpp"

#include <glibmm/main.h>
#include <gtkmm/adjustment.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace norvale {

// A row of the list, with or without its widget; a widget's fade runs on
// the list's frame clock (the list outlives its rows).
struct PanelList::Row {
    std::string id;
    std::string key;
    std::function<Gtk::Widget*()> make;
    std::function<double(int)> estimate;
    std::function<bool(Gtk::Widget&)> reuse;
    // Measured at the list's width; -1: not measured (or at another width).
    int height = -1;
    Gtk::Widget* widget = nullptr;
    std::unique_ptr<AnimatedValue> opacity;
    // Where a fade starts once the row has its widget (1: none).
    double fadeFrom = 1;
};

// The rows' place inside the scroller: as high as all rows, made or not,
// with the widgets of the rows that exist at their place in it.
class PanelList::Column : public Gtk::Widget {
public:
    explicit Column(PanelList& list) : Glib::ObjectBase("NorvalePanelListColumn"), list_(&list) {
        set_overflow(Gtk::Overflow::HIDDEN);
        // A widget gives up its children before it is finalized.
        signal_destroy().connect([this] {
            while (Gtk::Widget* child = get_first_child()) child->unparent();
        });
    }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override { return Gtk::SizeRequestMode::HEIGHT_FOR_WIDTH; }
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        minimumBaseline = naturalBaseline = -1;
        minimum = natural = 0;
        if (orientation == Gtk::Orientation::VERTICAL) {
            minimum = natural = list_->total_;
            return;
        }
        for (const Gtk::Widget* child = get_first_child(); child; child = child->get_next_sibling()) {
            if (!child->get_visible()) continue;
            int min = 0, nat = 0, a, b;
            child->measure(orientation, forSize, min, nat, a, b);
            minimum = std::max(minimum, min);
            natural = std::max(natural, nat);
        }
    }
    void size_allocate_vfunc(int width, int, int) override {
        PanelList& list = *list_;
        if (width != list.measuredWidth_) list.requestFill();
        for (std::size_t i = 0; i < list.rows_.size(); ++i) {
            Row& row = list.rows_[i];
            if (!row.widget) continue;
            int height = row.height;
            if (height < 0 || width != list.measuredWidth_) {
                int min = 0, nat = 0, a, b;
                row.widget->measure(Gtk::Orientation::VERTICAL, width, min, nat, a, b);
                height = std::max(min, nat);
                if (width == list.measuredWidth_) {
                    row.height = height;
                    list.dirtyHeights_ = true;
                    list.requestFill();
                }
            }
            Gtk::Allocation place(0, i < list.tops_.size() ? list.tops_[i] : 0, width, height);
            row.widget->size_allocate(place, -1);
        }
    }

private:
    PanelList* list_;
};

namespace {

constexpr std::size_t maxSpares = 48;

// Hover and press belong to the row a widget showed before.
void forgetPointer(Gtk::Widget& widget) {
    widget.unset_state_flags(Gtk::StateFlags::PRELIGHT | Gtk::StateFlags::ACTIVE);
    for (Gtk::Widget* child = widget.get_first_child(); child; child = child->get_next_sibling())
        forgetPointer(*child);
}

}  // namespace

double PanelList::pitchedHeight(std::size_t rows, double pitch, double limit) {
    return std::max(0.0, std::min(static_cast<double>(rows) * pitch, limit));
}

PanelList::PanelList()
    // A type of its own, so that GTK calls the allocation override.
    : Glib::ObjectBase("NorvalePanelList"),
      column_(Gtk::make_managed<Column>(*this)),
      height_(*this, 0, [this](double value) { set_size_request(-1, static_cast<int>(std::lround(value))); }) {
    ensureVisualKit();
    add_css_class("panel-list");
    set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    set_overlay_scrolling(true);
    set_propagate_natural_height(false);
    set_child(*column_);
    set_size_request(-1, 0);
    scrolled_ = get_vadjustment()->signal_value_changed().connect([this] {
        if (!filling_) requestFill();
    });
    // Made before it has a place in a window, the list learns the window's
    // list height once it is on screen, and every later one.
    signal_map().connect([this] {
        if (!listHeight_.connected())
            if (auto* context = WindowChromeContext::of(*this))
                listHeight_ = context->listHeight.observe([this] {
                    updateHeight(false);
                    requestFill();
                });
        updateHeight(false);
        requestFill();
    });
    signal_unrealize().connect([this] {
        disconnectLayout();
        disconnectAfterPaint();
    });
    signal_destroy().connect([this] {
        disconnectLayout();
        disconnectAfterPaint();
        listHeight_.disconnect();
        scrolled_.disconnect();
        // The scroller has let go of the rows' place, and the place of the
        // rows, already.
        for (Row& row : rows_) {
            row.opacity.reset();
            row.widget = nullptr;
        }
        releaseSpares(0);
    });
}

PanelList::~PanelList() {
    disconnectLayout();
    disconnectAfterPaint();
    listHeight_.disconnect();
    scrolled_.disconnect();
    // The rows' animations go before their widgets.
    for (Row& row : rows_) row.opacity.reset();
    releaseSpares(0);
}

Gtk::Widget& PanelList::column() { return *column_; }

double PanelList::heightLimit() const {
    if (const auto* context = WindowChromeContext::of(*this)) return context->listHeight.get();
    return browserListHeight(*this);
}

void PanelList::setRowPitch(std::optional<double> pitch) {
    pitch_ = pitch;
    computeTops();
    updateHeight(false);
}

Gtk::Widget* PanelList::rowWidget(const std::string& id) const {
    auto found = index_.find(id);
    return found == index_.end() ? nullptr : rows_[found->second].widget;
}

std::vector<Gtk::Widget*> PanelList::rowWidgets() const {
    std::vector<Gtk::Widget*> widgets;
    for (const Row& row : rows_)
        if (row.widget) widgets.push_back(row.widget);
    return widgets;
}

double PanelList::rowOpacity(const std::string& id) const {
    auto found = index_.find(id);
    if (found == index_.end()) return 0;
    const Row& row = rows_[found->second];
    return row.opacity ? row.opacity->value() : 1;
}

void PanelList::setRows(std::vector<PanelListRow> rows) {
    // On screen, with rows before, the change moves; otherwise it is at once.
    const bool animated = get_mapped() && !rows_.empty();
    std::vector<Row> earlier = std::move(rows_);
    std::unordered_map<std::string, std::size_t> earlierIndex = std::move(index_);
    rows_.clear();
    rows_.reserve(rows.size());
    index_.clear();
    index_.reserve(rows.size());
    ids_.clear();
    ids_.reserve(rows.size());
    std::vector<bool> taken(earlier.size(), false);
    for (PanelListRow& wanted : rows) {
        Row row;
        auto found = earlierIndex.find(wanted.id);
        Row* before = found != earlierIndex.end() && !taken[found->second] ? &earlier[found->second] : nullptr;
        if (before && before->key == wanted.contentKey) {
            // Same id and key: the row as it is, widget and height.
            taken[found->second] = true;
            row = std::move(*before);
            before->widget = nullptr;
        } else if (before) {
            // A row keeps its fade across a change of its content; only a
            // new id fades in.
            row.fadeFrom = before->opacity ? before->opacity->value() : 1;
        } else {
            row.fadeFrom = animated ? 0 : 1;
        }
        row.id = std::move(wanted.id);
        row.key = std::move(wanted.contentKey);
        row.make = std::move(wanted.make);
        row.estimate = std::move(wanted.estimate);
        row.reuse = std::move(wanted.reuse);
        index_.emplace(row.id, rows_.size());
        ids_.push_back(row.id);
        rows_.push_back(std::move(row));
    }
    for (Row& row : earlier)
        if (row.widget) dropWidget(row);
    computeTops();
    // On screen, the rows in view come first; the ones around them are made
    // after that frame, so a key shows its rows without waiting for them.
    viewOnly_ = get_mapped();
    fill();
    if (std::exchange(viewOnly_, false)) fillAfterPaint();
    // Rows that were not made now do not fade in later.
    for (Row& row : rows_) row.fadeFrom = 1;
    updateHeight(animated);
}

void PanelList::computeTops() {
    long measured = 0;
    int count = 0;
    for (const Row& row : rows_)
        if (row.height >= 0) {
            measured += row.height;
            ++count;
        }
    const int average = count ? static_cast<int>(measured / count) : 36;
    tops_.resize(rows_.size());
    int y = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        tops_[i] = y;
        const Row& row = rows_[i];
        int height = row.height;
        if (height < 0) height = row.estimate ? std::max(1, static_cast<int>(std::lround(row.estimate(measuredWidth_))))
                                 : pitch_ ? std::max(1, static_cast<int>(std::lround(*pitch_)) - rowSpacing)
                                          : average;
        y += height + rowSpacing;
    }
    total_ = rows_.empty() ? 0 : y - rowSpacing;
}

int PanelList::estimateFor(const Row& row) const {
    const std::size_t i = &row - rows_.data();
    const int next = i + 1 < tops_.size() ? tops_[i + 1] - rowSpacing : total_;
    return next - tops_[i];
}

std::pair<std::size_t, std::size_t> PanelList::rowsAround(double value, int page, int margin) const {
    return {rowAt(std::max(0, static_cast<int>(value) - margin)), rowAt(static_cast<int>(value) + page + margin)};
}

std::size_t PanelList::rowAt(int y) const {
    // The last row that starts at or above y.
    auto after = std::upper_bound(tops_.begin(), tops_.end(), y);
    return after == tops_.begin() ? 0 : static_cast<std::size_t>(after - tops_.begin() - 1);
}

void PanelList::makeWidget(Row& row) {
    Gtk::Widget* widget = nullptr;
    bool reused = false;
    if (row.reuse)
        while (!widget && !spares_.empty()) {
            Gtk::Widget* spare = spares_.back();
            spares_.pop_back();
            if (row.reuse(*spare)) {
                widget = spare;
                reused = true;
                // Nothing of the row it showed before: no fade, hover or
                // press.
                widget->set_opacity(1);
                forgetPointer(*widget);
            } else {
                g_object_unref(spare->gobj());
            }
        }
    if (!widget && row.make) widget = row.make();
    if (!widget) widget = Gtk::make_managed<Gtk::Box>();
    row.widget = widget;
    // Kept in the list's order among the made rows, for focus and reading.
    const std::size_t i = &row - rows_.data();
    Gtk::Widget* after = nullptr;
    for (std::size_t j = i; j-- > 0;)
        if (rows_[j].widget) {
            after = rows_[j].widget;
            break;
        }
    gtk_widget_insert_after(widget->gobj(), GTK_WIDGET(column_->gobj()), after ? after->gobj() : nullptr);
    // The column holds it now.
    if (reused) g_object_unref(widget->gobj());
    if (row.fadeFrom < 1) {
        row.opacity = std::make_unique<AnimatedValue>(*this, row.fadeFrom, [widget](double v) { widget->set_opacity(v); });
        widget->set_opacity(row.fadeFrom);
        row.opacity->animateTo(1, PanelCard::listChangeAnimation());
    }
    row.fadeFrom = 1;
}

void PanelList::dropWidget(Row& row) {
    row.opacity.reset();
    Gtk::Widget* widget = row.widget;
    row.widget = nullptr;
    if (!widget) return;
    if (row.reuse) keepSpare(*widget);
    widget->unparent();
}

void PanelList::keepSpare(Gtk::Widget& widget) {
    g_object_ref(widget.gobj());
    spares_.push_back(&widget);
}

void PanelList::releaseSpares(std::size_t keep) {
    while (spares_.size() > keep) {
        Gtk::Widget* spare = spares_.back();
        spares_.pop_back();
        g_object_unref(spare->gobj());
    }
}

int PanelList::measureRow(Row& row, int width) {
    int min = 0, nat = 0, a, b;
    row.widget->measure(Gtk::Orientation::VERTICAL, width, min, nat, a, b);
    row.height = std::max(min, nat);
    return row.height;
}

void PanelList::fill() {
    dirty_ = false;
    filling_ = true;
    auto adjustment = get_vadjustment();
    const bool placed = get_mapped() && adjustment->get_page_size() > 0;
    const int page = placed ? static_cast<int>(adjustment->get_page_size()) : static_cast<int>(heightLimit());
    double value = placed ? adjustment->get_value() : 0;
    // The row at the top of the view stays where it is on screen while the
    // rows above it learn their heights (taken from the places as they were
    // drawn).
    std::size_t anchor = rows_.empty() ? 0 : rowAt(static_cast<int>(value));
    double anchorOffset = rows_.empty() ? 0 : value - tops_[anchor];
    int width = column_->get_width();
    if (width <= 0) width = get_width() > 0 ? get_width() : -1;
    if (width != measuredWidth_) {
        // Heights at another width no longer hold.
        measuredWidth_ = width;
        for (Row& row : rows_) row.height = -1;
        computeTops();
    }
    const int totalBefore = total_;
    bool madeOrDropped = false;
    std::optional<std::size_t> target;
    if (pendingScroll_) {
        auto found = index_.find(*pendingScroll_);
        if (found == index_.end())
            pendingScroll_.reset();
        else
            target = found->second;
    }
    std::size_t first = 0, last = 0;
    for (int round = 0; round < 16 && !rows_.empty(); ++round) {
        bool changed = false;
        auto ensure = [&](std::size_t i) {
            Row& row = rows_[i];
            if (!row.widget) {
                makeWidget(row);
                changed = madeOrDropped = true;
            }
            if (row.height < 0) {
                const int estimated = estimateFor(row);
                if (measureRow(row, width) != estimated) changed = true;
                dirtyHeights_ = true;
            }
        };
        if (target) ensure(*target);
        std::tie(first, last) = rowsAround(value, page, viewOnly_ ? 0 : overscan);
        for (std::size_t i = first; i <= last; ++i) ensure(i);
        if (changed) computeTops();
        double wanted = tops_[anchor] + anchorOffset;
        if (target) {
            const int top = tops_[*target];
            const int bottom = top + rows_[*target].height;
            // Only as far as the row needs: it comes into view at the
            // nearer edge.
            if (top < wanted)
                wanted = top;
            else if (bottom > wanted + page)
                wanted = bottom - page;
        }
        wanted = std::clamp(wanted, 0.0, static_cast<double>(std::max(0, total_ - page)));
        if (!changed && wanted == value) break;
        value = wanted;
        if (target) {
            anchor = rowAt(static_cast<int>(value));
            anchorOffset = value - tops_[anchor];
        }
    }
    // The made rows around the view stay.
    if (viewOnly_ && !rows_.empty()) std::tie(first, last) = rowsAround(value, page, overscan);
    for (std::size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].widget && (i < first || i > last) && !(target && i == *target)) {
            dropWidget(rows_[i]);
            madeOrDropped = true;
        }
    // Enough spares for the next key or scroll to rebind a view of rows.
    releaseSpares(maxSpares);
    if (target && placed) pendingScroll_.reset();
    if (placed || value != 0) {
        const double upper = std::max(total_, page);
        if (adjustment->get_upper() != upper || adjustment->get_value() != value)
            adjustment->configure(value, 0, upper, adjustment->get_step_increment(), adjustment->get_page_increment(),
                                  adjustment->get_page_size());
    }
    filling_ = false;
    if (total_ != totalBefore)
        column_->queue_resize();
    else if (madeOrDropped || dirtyHeights_)
        column_->queue_allocate();
    dirtyHeights_ = false;
}

void PanelList::requestFill() {
    dirty_ = true;
    if (get_mapped()) connectLayout();
}

void PanelList::setFillsHeight(bool fills) {
    fillsHeight_ = fills;
    set_vexpand(fills);
    updateHeight(false);
}

void PanelList::updateHeight(bool animated) {
    if (fillsHeight_) {
        height_.jumpTo(0);
        return;
    }
    const double limit = heightLimit();
    const double height = pitch_ ? pitchedHeight(rows_.size(), *pitch_, limit)
                                 : std::max(0.0, std::min<double>(total_, limit));
    if (animated)
        height_.animateTo(height, PanelCard::listChangeAnimation());
    else
        height_.jumpTo(height);
}

void PanelList::rowsResized() {
    for (Row& row : rows_)
        if (row.widget) row.height = -1;
    fill();
    updateHeight(get_mapped());
}

void PanelList::size_allocate_vfunc(int width, int height, int baseline) {
    Gtk::ScrolledWindow::size_allocate_vfunc(width, height, baseline);
    if (width != shownWidth_ || height != shownPage_) {
        shownWidth_ = width;
        shownPage_ = height;
        requestFill();
    }
}

void PanelList::scrollRowIntoView(const std::string& id) {
    pendingScroll_ = id;
    requestFill();
}

void PanelList::connectLayout() {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(gobj()));
    if (!clock) return;
    if (layoutClock_ != clock) {
        disconnectLayout();
        layoutClock_ = clock;
        // After the window's own layout handler: the list has its size and
        // the scroller its range.
        layoutHandler_ = g_signal_connect_after(clock, "layout", G_CALLBACK(&PanelList::onLayout), this);
    }
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_LAYOUT);
}

void PanelList::disconnectLayout() {
    if (layoutClock_ && layoutHandler_) g_signal_handler_disconnect(layoutClock_, layoutHandler_);
    layoutClock_ = nullptr;
    layoutHandler_ = 0;
}

void PanelList::fillAfterPaint() {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(gobj()));
    if (!clock) {
        requestFill();
        return;
    }
    if (paintClock_ == clock && paintHandler_) return;
    disconnectAfterPaint();
    paintClock_ = clock;
    paintHandler_ = g_signal_connect(clock, "after-paint", G_CALLBACK(&PanelList::onAfterPaint), this);
}

void PanelList::disconnectAfterPaint() {
    if (paintClock_ && paintHandler_) g_signal_handler_disconnect(paintClock_, paintHandler_);
    paintClock_ = nullptr;
    paintHandler_ = 0;
}

void PanelList::onAfterPaint(GdkFrameClock*, gpointer self) {
    auto* list = static_cast<PanelList*>(self);
    list->disconnectAfterPaint();
    list->requestFill();
}

void PanelList::onLayout(GdkFrameClock*, gpointer self) {
    auto* list = static_cast<PanelList*>(self);
    if (!list->dirty_ && !list->pendingScroll_) return;
    if (!list->get_mapped()) return;
    const int total = list->total_;
    list->fill();
    // New heights: a new height of the list (within the limit).
    if (list->total_ != total) list->updateHeight(list->resizing());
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
