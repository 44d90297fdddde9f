/*
 * Turns the table of named styles into Pango fonts, CSS classes and the rules behind those
 * classes, so all three agree on size and weight. Widgets are styled by swapping one class for
 * another. For an alert, the whole widget tree is walked and each text gets its class by comparing
 * it with the message.
 */
#include "foundation/visual/Typography.hpp"

#include "foundation/GObjectHolder.hpp"
#include "foundation/visual/Stylesheet.hpp"

#include <gtkmm/messagedialog.h>
#include <gtkmm/widget.h>
#include <gtkmm/window.h>

#include <cmath>

namespace norvale::AppTypography {

namespace {

// The family of the desktop's UI font; GTK's own default when the setting is
// unset (no display yet).
std::string uiFontFamily() {
    std::string family = "Sans";
    if (GtkSettings* settings = gtk_settings_get_default()) {
        GMallocHolder<char> name;
        g_object_get(settings, "gtk-font-name", name.out(), nullptr);
        if (name.get()) {
            // The setting holds a family and a size, such as "Sans 11"; only the family is used,
            // as each style brings its own size.
            Pango::FontDescription desktop(name.get());
            if (!desktop.get_family().empty()) family = desktop.get_family();
        }
    }
    return family;
}

Pango::FontDescription describe(std::string family, Style style) {
    Pango::FontDescription font;
    font.set_family(family);
    // Pango counts in units of 1/1024, so 13 pixels is passed as 13312; absolute means the
    // screen's resolution does not scale it.
    font.set_absolute_size(style.size * PANGO_SCALE);
    font.set_weight(static_cast<Pango::Weight>(style.weight));
    return font;
}

void applyToWidget(GtkWidget* widget, Style style) {
    // Empty for a style outside the table; then every named class is removed and none is added.
    const std::string wanted = cssClass(style);
    for (const auto& named : allStyles) {
        const std::string other = "type-" + std::string(named.name);
        if (other != wanted) gtk_widget_remove_css_class(widget, other.c_str());
    }
    if (!wanted.empty()) gtk_widget_add_css_class(widget, wanted.c_str());
}

// Visits the tree depth first. insideButton stays true for everything below a button, so a button
// whose text equals the message is still set in body.
void styleAlertTree(GtkWidget* widget, std::string_view message, bool insideButton) {
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        const bool isButton = GTK_IS_BUTTON(child);
        if (isButton) {
            applyToWidget(child, body);
        } else if (GTK_IS_LABEL(child) || GTK_IS_EDITABLE(child)) {
            const char* text =
                GTK_IS_LABEL(child) ? gtk_label_get_text(GTK_LABEL(child)) : gtk_editable_get_text(GTK_EDITABLE(child));
            // The null test must precede the comparison, which would read through the pointer.
            const bool isMessage = !insideButton && text && message == text;
            applyToWidget(child, isMessage ? headline : body);
        }
        styleAlertTree(child, message, insideButton || isButton);
    }
}

}  // namespace

Pango::FontDescription fontDescription(Style style) { return describe(uiFontFamily(), style); }

Pango::FontDescription monospacedFont() { return describe("Monospace", monospacedStyle); }

// The first match wins, so styles with equal values share a class: chipLabel and footerLabel are
// both 11 medium, and both give "type-footerLabel".
std::string cssClass(Style style) {
    for (const auto& named : allStyles)
        if (named.style == style) return "type-" + std::string(named.name);
    return {};
}

void apply(Gtk::Widget& widget, Style style) { applyToWidget(widget.gobj(), style); }

std::string stylesheet() {
    std::string css;
    // Body, for example, becomes ".type-body { font-size: 13px; font-weight: 400; }".
    for (const auto& named : allStyles)
        css += ".type-" + std::string(named.name) + " { font-size: " + cssPixels(named.style.size) +
               "; font-weight: " + std::to_string(static_cast<int>(named.style.weight)) + "; }\n";
    return css;
}

int iconPixelSize(SymbolFont font) { return static_cast<int>(std::lround(font.size)); }

void styleAlert(Gtk::Window& alert, std::string_view message) {
    alert.add_css_class("browser-alert");
    styleAlertTree(GTK_WIDGET(alert.gobj()), message, false);
}

void styleAlert(GtkWindow* alert, std::string_view message) {
    gtk_widget_add_css_class(GTK_WIDGET(alert), "browser-alert");
    styleAlertTree(GTK_WIDGET(alert), message, false);
}

void styleAlert(Gtk::MessageDialog& alert) {
    GMallocHolder<char> text;
    g_object_get(alert.gobj(), "text", text.out(), nullptr);
    // The holder stays in scope during the call because the message is only a view of its text; a
    // null text is passed as an empty message.
    styleAlert(alert, text.get() ? text.get() : "");
}

}  // namespace norvale::AppTypography
