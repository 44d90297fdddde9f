#include "chrome/SuggestionList.hpp"

#include "foundation/visual/Typography.hpp"

#include <gtkmm/adjustment.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <algorithm>
#include <cmath>

namespace norvale {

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

SuggestionList::SuggestionList(std::function<void(const AddressSuggestion&)> open)
    : open_(std::move(open)), column_(Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, int(rowSpacing))) {
    ensureRowStyle();
    set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    set_propagate_natural_height(false);
    set_child(*column_);
    add_css_class("suggestion-list");
}

void SuggestionList::show(const std::vector<AddressSuggestion>& items, const std::optional<std::string>& selectedID,
                          double heightLimit) {
    set_size_request(-1, static_cast<int>(std::lround(listHeight(items.size(), heightLimit))));
    if (items != items_) {
        for (Gtk::Button* row : rows_) column_->remove(*row);
        rows_.clear();
        items_ = items;
        for (std::size_t i = 0; i < items_.size(); ++i) {
            const AddressSuggestion& item = items_[i];
            auto* row = Gtk::make_managed<Gtk::Button>();
            row->set_has_frame(false);
            row->add_css_class("suggestion-row");
            row->set_size_request(-1, static_cast<int>(rowHeight));
            auto* content = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
            content->set_margin_start(10);
            content->set_margin_end(10);
            auto* symbol = Gtk::make_managed<Gtk::Image>();
            symbol->set_from_icon_name(symbolFor(item.destination.kind));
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
            gtk_accessible_update_property(GTK_ACCESSIBLE(row->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(),
                                           -1);
            row->signal_clicked().connect([this, i] {
                // The row as it was when pressed: the list may change under the press.
                if (i < items_.size() && open_) open_(AddressSuggestion(items_[i]));
            });
            column_->append(*row);
            rows_.push_back(row);
        }
    }
    const bool highlightChanged = selectedID != selectedID_;
    selectedID_ = selectedID;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const bool selected = selectedID_ && items_[i].id == *selectedID_;
        if (selected) rows_[i]->add_css_class("selected-suggestion");
        else rows_[i]->remove_css_class("selected-suggestion");
        gtk_accessible_update_state(GTK_ACCESSIBLE(rows_[i]->gobj()), GTK_ACCESSIBLE_STATE_SELECTED, selected, -1);
        if (selected && highlightChanged) scrollTo(i);
    }
}

void SuggestionList::scrollTo(std::size_t index) {
    auto adjustment = get_vadjustment();
    const double top = static_cast<double>(index) * rowPitch;
    const double bottom = top + rowHeight;
    const double shown = adjustment->get_page_size();
    // Only as far as the row needs: it comes into view at the nearer edge.
    if (top < adjustment->get_value()) adjustment->set_value(top);
    else if (shown > 0 && bottom > adjustment->get_value() + shown) adjustment->set_value(bottom - shown);
}

}  // namespace norvale
