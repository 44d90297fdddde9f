/*
 * Prepares text for display without interpretation: the label helpers turn off GTK's markup and
 * mnemonic parsing, and the string helpers build menu and screen reader texts.
 */
#include "panels/PanelText.hpp"

namespace norvale {

Gtk::Label* plainLabel(const std::string& text, AppTypography::Style style) {
    auto* label = Gtk::make_managed<Gtk::Label>();
    setPlainText(*label, text);
    AppTypography::apply(*label, style);
    label->set_xalign(0);
    return label;
}

void setPlainText(Gtk::Label& label, const std::string& text) {
    label.set_use_markup(false);
    label.set_use_underline(false);
    label.set_text(text);
}

std::string menuItemLabel(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        // "my_file" becomes "my__file". Working on bytes is enough, because "_" does not occur
        // inside a multi-byte UTF-8 character.
        if (c == '_') out += '_';
    }
    return out;
}

std::string composedLabel(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view part : parts) {
        if (part.empty()) continue;
        if (!out.empty()) out += ", ";
        out += part;
    }
    return out;
}

}  // namespace norvale
