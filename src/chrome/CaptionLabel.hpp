#pragma once

// The small caption text of the chrome's panels (footers, status lines).

#include "foundation/visual/Typography.hpp"

#include <gtkmm/label.h>

#include <string>

namespace norvale {

enum class CaptionTone { primary, secondary };

inline Gtk::Label* captionLabel(const std::string& text, CaptionTone tone) {
    auto* label = Gtk::make_managed<Gtk::Label>(text);
    AppTypography::apply(*label, AppTypography::caption);
    if (tone == CaptionTone::secondary) label->add_css_class("dim-label");
    label->set_xalign(0);
    return label;
}

// The same margin on every side.
inline void setMargins(Gtk::Widget& widget, int margin) {
    widget.set_margin_start(margin);
    widget.set_margin_end(margin);
    widget.set_margin_top(margin);
    widget.set_margin_bottom(margin);
}

}  // namespace norvale
