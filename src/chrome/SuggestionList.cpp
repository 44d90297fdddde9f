/*
 * Draws a column of suggestion buttons in a scroller and keeps it in step with the list it is
 * given, reusing what it can. show() is the one way in: it sets the height, has rebuildRows()
 * match the new suggestions to the rows on hand when they differ, then marks the highlight and
 * scrolls to it if it moved. Items, buttons and row states are three vectors in the same order, so
 * one index serves all of them. Fades and height changes share the list's own frame clock.
 */
#include "chrome/SuggestionList.hpp"

#include "foundation/visual/AccessibilityPreferences.hpp"
#include "foundation/visual/Typography.hpp"

#include <gtkmm/adjustment.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>

#include <algorithm>
#include <cmath>

namespace norvale {

// Each row counts its spacing, the last one too: three rows under a limit of 400 give 3 * 44 =
// 132, ten under 300 give 300. A negative limit gives 0.
double SuggestionList::listHeight(std::size_t rows, double limit) {
    return std::max(0.0, std::min(static_cast<double>(rows) * rowPitch, limit));
}

const char* SuggestionList::symbolFor(SuggestionDestination::Kind kind) {
    switch (kind) {
        case SuggestionDestination::Kind::tab:
            return "view-dual-symbolic";
        case SuggestionDestination::Kind::history:
            return "document-open-recent-symbolic";
        case SuggestionDestination::Kind::address:
        case SuggestionDestination::Kind::search:
            break;
    }
    return "system-search-symbolic";
}

namespace {

// The highlighted row's fill, from the kit's colours, on rounded corners.
void ensureRowStyle() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(
        ".suggestion-row { border-radius: 8px; padding: 0; min-height: 42px; }"
        ".suggestion-row.selected-suggestion { background: @selected_fill_color; }");
    Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), provider,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
}

}  // namespace

// A row's fade runs on the list's frame clock: the list outlives its rows.
struct SuggestionList::Row {
    // The opacity starts at 1, so a row that is not animated is fully visible. The fade holds a
    // bare pointer to the button and must be gone before the button is.
    Row(AddressSuggestion item, Gtk::Button& button, Gtk::Widget& clock)
        : item(std::move(item)), button(&button), opacity(clock, 1, [b = &button](double v) { b->set_opacity(v); }) {}
    AddressSuggestion item;
    Gtk::Button* button;
    AnimatedValue opacity;
};

namespace {

Gtk::Button* makeRow(const AddressSuggestion& item) {
    auto* row = Gtk::make_managed<Gtk::Button>();
    row->set_has_frame(false);
    // The keyboard stays in the address field.
    row->set_focus_on_click(false);
    row->add_css_class("suggestion-row");
    row->set_size_request(-1, static_cast<int>(SuggestionList::rowHeight));
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    content->set_margin_start(10);
    content->set_margin_end(10);
    auto* symbol = Gtk::make_managed<Gtk::Image>();
    symbol->set_from_icon_name(SuggestionList::symbolFor(item.destination.kind));
    symbol->set_size_request(18, -1);
    symbol->add_css_class("dim-label");
    content->append(*symbol);
    auto* title = Gtk::make_managed<Gtk::Label>(item.title);
    AppTypography::apply(*title, AppTypography::body);
    title->set_ellipsize(Pango::EllipsizeMode::END);
    title->set_xalign(0);
    title->set_hexpand(true);
    content->append(*title);
    auto* detail = Gtk::make_managed<Gtk::Label>(item.detail);
    AppTypography::apply(*detail, AppTypography::caption);
    detail->add_css_class("dim-label");
    detail->set_ellipsize(Pango::EllipsizeMode::MIDDLE);
    detail->set_max_width_chars(28);
    detail->set_xalign(1);
    content->append(*detail);
    row->set_child(*content);
    const std::string label = item.title + ", " + item.detail;
    gtk_accessible_update_property(GTK_ACCESSIBLE(row->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
    return row;
}

Animation listAnimation() { return substituted(panelAppearAnimation, AccessibilityPreferences::shared().motion()); }

}  // namespace

SuggestionList::SuggestionList(std::function<void(const AddressSuggestion&)> open)
    : open_(std::move(open)),
      column_(Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, int(rowSpacing))),
      height_(*this, 0, [this](double value) { set_size_request(-1, static_cast<int>(std::lround(value))); }) {
    ensureRowStyle();
    set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    // The height comes from the size request that height_ sets, not from the rows, so the list can
    // scroll and its height can be animated.
    set_propagate_natural_height(false);
    set_child(*column_);
    add_css_class("suggestion-list");
    set_size_request(-1, 0);
}

SuggestionList::~SuggestionList() {
    // The rows' animations go before their buttons.
    rowStates_.clear();
}

double SuggestionList::rowOpacity(std::size_t index) const {
    return index < rowStates_.size() ? rowStates_[index]->opacity.value() : 0;
}

// Goes in three passes: takes or makes a row for each item, removes the rows nobody took, then
// puts the buttons in the items' order.
void SuggestionList::rebuildRows(const std::vector<AddressSuggestion>& items, bool animated) {
    // A row that stays as it was (same id, same content) keeps its button;
    // the others go.
    std::vector<std::unique_ptr<Row>> kept;
    for (const AddressSuggestion& item : items) {
        auto found = std::find_if(rowStates_.begin(), rowStates_.end(),
                                  [&](const std::unique_ptr<Row>& row) { return row && row->item == item; });
        if (found != rowStates_.end()) {
            // The move leaves a null slot, which is why both searches test the pointer first. A
            // duplicate item can't take the same button twice; it takes another equal row or gets
            // a new button.
            kept.push_back(std::move(*found));
            continue;
        }
        Gtk::Button* button = makeRow(item);
        const std::string id = item.id;
        button->signal_clicked().connect([this, id] {
            // The row as it is when pressed: the list may have changed since it was drawn.
            for (const AddressSuggestion& shown : items_)
                if (shown.id == id) {
                    // A copy, because the handler may bring new items and replace the vector this
                    // loop is walking; the return right after it is needed for the same reason.
                    if (open_) open_(AddressSuggestion(shown));
                    return;
                }
        });
        column_->append(*button);
        auto row = std::make_unique<Row>(item, *button, *this);
        // A row is the same row while its id stays, whatever its text: only
        // a new id fades in (or one still fading goes on from where it is).
        auto sameRow = std::find_if(rowStates_.begin(), rowStates_.end(), [&](const std::unique_ptr<Row>& shown) {
            return shown && shown->item.id == item.id;
        });
        // A row whose text changed at opacity 0.4 gets a new button that starts at 0.4; a new id
        // starts at 0 when animated and at 1 otherwise. At 1 there is nothing to animate.
        const double from = sameRow != rowStates_.end() ? (*sameRow)->opacity.value() : animated ? 0 : 1;
        if (from < 1) {
            row->opacity.jumpTo(from);
            row->opacity.animateTo(1, listAnimation());
        }
        kept.push_back(std::move(row));
    }
    for (auto& row : rowStates_) {
        if (!row) continue;
        Gtk::Button* button = row->button;
        // The fade goes first, since its callback writes to the button that the next line may
        // destroy.
        row.reset();
        column_->remove(*button);
    }
    rowStates_ = std::move(kept);
    rows_.clear();
    // New buttons were appended at the end, so each button is moved behind its predecessor; rows_
    // is refilled in the same order, which show() relies on.
    Gtk::Widget* previous = nullptr;
    for (const auto& row : rowStates_) {
        if (previous)
            column_->reorder_child_after(*row->button, *previous);
        else
            column_->reorder_child_at_start(*row->button);
        previous = row->button;
        rows_.push_back(row->button);
    }
    items_ = items;
}

void SuggestionList::show(const std::vector<AddressSuggestion>& items, const std::optional<std::string>& selectedID,
                          double heightLimit) {
    // Off screen, or with no rows before, the list takes its height at once;
    // on screen it moves there.
    const bool animated = get_mapped() && !items_.empty();
    const double height = listHeight(items.size(), heightLimit);
    if (animated)
        height_.animateTo(height, listAnimation());
    else
        height_.jumpTo(height);
    if (items != items_) rebuildRows(items, animated);
    // Scrolling follows a changed highlight alone: a repeated show() with the same id, say for a
    // new height limit, leaves the user's scroll position as it is.
    const bool highlightChanged = selectedID != selectedID_;
    selectedID_ = selectedID;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const bool selected = selectedID_ && items_[i].id == *selectedID_;
        if (selected)
            rows_[i]->add_css_class("selected-suggestion");
        else
            rows_[i]->remove_css_class("selected-suggestion");
        gtk_accessible_update_state(GTK_ACCESSIBLE(rows_[i]->gobj()), GTK_ACCESSIBLE_STATE_SELECTED, selected, -1);
        if (selected && highlightChanged) scrollTo(i);
    }
}

// Row 5 spans 220 to 262: in a 132-point view at 0 it scrolls to 262 - 132 = 130. Going back to
// row 1 then scrolls up to its top, 44. A page size of 0, as before the first layout, skips the
// downward case.
void SuggestionList::scrollTo(std::size_t index) {
    auto adjustment = get_vadjustment();
    const double top = static_cast<double>(index) * rowPitch;
    const double bottom = top + rowHeight;
    const double shown = adjustment->get_page_size();
    // Only as far as the row needs: it comes into view at the nearer edge.
    if (top < adjustment->get_value())
        adjustment->set_value(top);
    else if (shown > 0 && bottom > adjustment->get_value() + shown)
        adjustment->set_value(bottom - shown);
}

}  // namespace norvale
