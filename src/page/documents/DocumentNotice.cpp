/*
 * Builds a centred column of icon, name and message, with a button below when an action is given;
 * all of it is set once, in the constructor.
 */
#include "page/documents/DocumentNotice.hpp"

#include "foundation/visual/Glass.hpp"
#include "foundation/visual/Stylesheet.hpp"
#include "foundation/visual/Typography.hpp"

#include <gio/gio.h>

namespace norvale {

DocumentNotice::DocumentNotice(const std::string& iconName, GIcon* icon, int iconSize, const std::string& name,
                               const std::string& message, std::optional<Action> action)
    : Gtk::Box(Gtk::Orientation::VERTICAL, spacing) {
    ensureVisualKit();
    add_css_class("document-notice");
    set_halign(Gtk::Align::CENTER);
    set_valign(Gtk::Align::CENTER);
    set_hexpand(true);
    set_vexpand(true);
    set_margin(padding);

    icon_ = Gtk::make_managed<Gtk::Image>();
    // The given icon wins over the name. The image takes its own reference, so the caller keeps
    // and releases its own.
    if (icon)
        gtk_image_set_from_gicon(icon_->gobj(), icon);
    else
        icon_->set_from_icon_name(iconName);
    icon_->set_pixel_size(iconSize);
    hideFromAccessibility(*icon_);
    append(*icon_);

    name_ = Gtk::make_managed<Gtk::Label>(name);
    name_->set_wrap(true);
    // A file name may be one long word without spaces, so it may also break inside a word.
    name_->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    name_->set_justify(Gtk::Justification::CENTER);
    AppTypography::apply(*name_, AppTypography::headline);
    append(*name_);

    message_ = Gtk::make_managed<Gtk::Label>(message);
    message_->set_wrap(true);
    message_->set_justify(Gtk::Justification::CENTER);
    // Without a limit a long message would run across the whole window before it wraps.
    message_->set_max_width_chars(60);
    AppTypography::apply(*message_, AppTypography::body);
    message_->add_css_class("secondary-text");
    append(*message_);

    // Without an action `button_` stays null, which is what actionButton() then returns.
    if (action) {
        button_ = Gtk::make_managed<Gtk::Button>(action->title);
        applyBrowserChipButtonStyle(*button_);
        button_->set_halign(Gtk::Align::CENTER);
        button_->signal_clicked().connect(std::move(action->run));
        append(*button_);
    }
}

}  // namespace norvale
