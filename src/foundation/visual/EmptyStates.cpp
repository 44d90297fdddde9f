/*
 * Builds a centred placeholder column, a capsule-shaped progress line and a key label. The
 * placeholder creates its children once in the constructor and later changes only their texts, so
 * whether it has a detail row is settled at construction. The progress line stores its fraction as
 * given and limits it at each use, both for the value told to screen readers and for the width
 * drawn.
 */
#include "foundation/visual/EmptyStates.hpp"

#include "foundation/Appearance.hpp"
#include "foundation/visual/ColorTokens.hpp"
#include "foundation/visual/Stylesheet.hpp"

#include <gtkmm/snapshot.h>

#include <algorithm>
#include <cmath>

namespace norvale {

namespace {
// The label is managed, so the container it is appended to owns it.
Gtk::Label* centredLabel(const std::string& text, AppTypography::Style style, const char* tone) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    label->set_justify(Gtk::Justification::CENTER);
    label->set_wrap(true);
    label->set_halign(Gtk::Align::CENTER);
    AppTypography::apply(*label, style);
    label->add_css_class(tone);
    hideFromAccessibility(*label);
    return label;
}

}  // namespace

EmptyPanelState::EmptyPanelState(std::string symbol, std::string message, std::optional<std::string> detail,
                                 std::optional<BrandMotif> motif, const BrandMotifImages& images)
    : Gtk::Box(Gtk::Orientation::VERTICAL, spacing) {
    ensureVisualKit();
    add_css_class("empty-panel-state");
    set_hexpand(true);
    set_size_request(-1, minimumHeight);

    motifView_ =
        Gtk::make_managed<BrandMotifView>(motif, std::move(symbol), motifSize, AppTypography::motifSymbolFont, images);
    motifView_->add_css_class("secondary-text");
    motifView_->set_halign(Gtk::Align::CENTER);
    hideFromAccessibility(*motifView_);
    append(*motifView_);

    message_ = centredLabel(message, AppTypography::secondary, "secondary-text");
    append(*message_);
    if (detail) {
        detail_ = centredLabel(*detail, AppTypography::caption, "tertiary-text");
        append(*detail_);
    }
    // The first and last rows share any height beyond the content, which
    // keeps the group centred in its at least 88 pixels.
    motifView_->set_vexpand(true);
    // With 60 pixels of content in an 88 pixel column, the two expanding rows get 14 spare pixels
    // each. END and START push that space to the outside, so the gaps between the rows stay at 10.
    motifView_->set_valign(Gtk::Align::END);
    Gtk::Widget* last = detail_ ? static_cast<Gtk::Widget*>(detail_) : message_;
    last->set_vexpand(true);
    last->set_valign(Gtk::Align::START);

    // Runs after the rows exist, since it reads detail_ to decide what is spoken; this first call
    // also gives the group its accessible label.
    setTexts(message, detail);
}

// A detail passed to a panel built without a detail row is neither shown nor spoken. Where the row
// exists, a missing detail empties the label but leaves the row in place.
void EmptyPanelState::setTexts(const std::string& message, const std::optional<std::string>& detail) {
    message_->set_text(message);
    if (detail_) detail_->set_text(detail.value_or(""));
    // One element for screen readers: its children are hidden and the group
    // reads what they show.
    const std::string spoken = detail_ && detail && !detail->empty() ? message + ", " + *detail : message;
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, spoken.c_str(), -1);
}

ProgressLine::ProgressLine(double fraction, double height, Track track)
    : Glib::ObjectBase("NorvaleProgressLine"), fraction_(fraction), height_(height), track_(track) {
    ensureVisualKit();
    g_object_set(gobj(), "accessible-role", GTK_ACCESSIBLE_ROLE_PROGRESS_BAR, nullptr);
    add_css_class("progress-line");
    set_hexpand(true);
    updateAccessibleValue();
}

double ProgressLine::clampedFraction(double fraction) {
    if (std::isnan(fraction)) return 0;
    return std::clamp(fraction, 0.0, 1.0);
}

void ProgressLine::setFraction(double fraction) {
    // NaN never equals itself, so without the second test repeated NaN values would each cause a
    // redraw.
    const bool same = fraction == fraction_ || (std::isnan(fraction) && std::isnan(fraction_));
    fraction_ = fraction;
    if (same) return;
    updateAccessibleValue();
    queue_draw();
}

void ProgressLine::updateAccessibleValue() {
    // The values travel as C varargs, so the bounds must be written as doubles; a plain 0 or 1
    // would be passed as an int and misread. The -1 ends the list.
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_VALUE_MIN, 0.0,
                                   GTK_ACCESSIBLE_PROPERTY_VALUE_MAX, 1.0, GTK_ACCESSIBLE_PROPERTY_VALUE_NOW,
                                   clampedFraction(fraction_), -1);
}

Gtk::SizeRequestMode ProgressLine::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

void ProgressLine::measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                 int& naturalBaseline) const {
    minimumBaseline = naturalBaseline = -1;
    // A height of 2.5 asks for 3 pixels; drawing still uses 2.5 and centres it, 0.25 from the top.
    minimum = natural = orientation == Gtk::Orientation::VERTICAL ? static_cast<int>(std::ceil(height_)) : 0;
}

void ProgressLine::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    GtkSnapshot* s = snapshot->gobj();
    const float width = static_cast<float>(get_width());
    const float height = static_cast<float>(std::min<double>(height_, get_height()));
    if (width <= 0 || height <= 0) return;
    const float y = (static_cast<float>(get_height()) - height) / 2;

    auto capsule = [&](float x, float w, auto&& fill) {
        const float radius = std::min(height, w) / 2;
        const graphene_rect_t bounds = GRAPHENE_RECT_INIT(x, y, w, height);
        GskRoundedRect shape;
        gsk_rounded_rect_init_from_rect(&shape, &bounds, radius);
        gtk_snapshot_push_rounded_clip(s, &shape);
        fill(bounds);
        gtk_snapshot_pop(s);
    };

    if (track_ == Track::shown) {
        const GdkRGBA track = *subtleFillColor.in(appliedAppearance()).gobj();
        capsule(0, width, [&](graphene_rect_t bounds) { gtk_snapshot_append_color(s, &track, &bounds); });
    }

    const float filled = width * static_cast<float>(clampedFraction(fraction_));
    if (filled <= 0) return;
    // From the leading edge: the right one in right-to-left text.
    const bool rightToLeft = get_direction() == Gtk::TextDirection::RTL;
    const float x = rightToLeft ? width - filled : 0;
    const Gdk::RGBA ink = textColor(*this);
    GskColorStop stops[std::size(gradient)];
    for (std::size_t i = 0; i < std::size(gradient); ++i) {
        stops[i].offset = static_cast<float>(gradient[i].position);
        stops[i].color = {static_cast<float>(ink.get_red()), static_cast<float>(ink.get_green()),
                          static_cast<float>(ink.get_blue()),
                          static_cast<float>(ink.get_alpha() * gradient[i].opacity)};
    }
    // The gradient spans only the filled part: at a quarter of 200 pixels it covers 50, running
    // from 200 to 150 in right-to-left text, so its strongest stop stays near the moving tip.
    const graphene_point_t start = GRAPHENE_POINT_INIT(rightToLeft ? x + filled : x, y + height / 2);
    const graphene_point_t end = GRAPHENE_POINT_INIT(rightToLeft ? x : x + filled, y + height / 2);
    capsule(x, filled, [&](graphene_rect_t bounds) {
        gtk_snapshot_append_linear_gradient(s, &bounds, &start, &end, stops, std::size(stops));
    });
}

KeyboardHint::KeyboardHint(const std::string& key) : Gtk::Label(key) {
    ensureVisualKit();
    AppTypography::apply(*this, AppTypography::keyHint);
    add_css_class("keyboard-hint");
    add_css_class("secondary-text");
    hideFromAccessibility(*this);
}

}  // namespace norvale
