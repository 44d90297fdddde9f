/*
 * Builds the look of the kit as a set of CSS providers on the default display and keeps them in
 * one process-wide record. The first successful install fills the providers from bundled files,
 * the type classes and the colour tokens; later calls swap the token text, add corner rules or put
 * the accessibility overrides on and off. Functions that touch the providers run the install first
 * and cope with there being no display yet. The remaining helpers format CSS values, read colours
 * back from a widget and set what assistive technologies see.
 */
#include "foundation/visual/Stylesheet.hpp"

#include "foundation/visual/AccessibilityPreferences.hpp"
#include "foundation/visual/ColorTokens.hpp"
#include "foundation/visual/Resources.hpp"
#include "foundation/visual/Typography.hpp"

#include <gtkmm/cssprovider.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/menubutton.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/widget.h>

#include <cmath>
#include <iomanip>
#include <set>
#include <sstream>

namespace norvale {

namespace {

// Above the theme and the application's own rules, so the kit's looks hold;
// the accessibility overrides sit one step higher still.
constexpr unsigned kitPriority = GTK_STYLE_PROVIDER_PRIORITY_APPLICATION;
constexpr unsigned overridePriority = GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 10;

struct Kit {
    // Null until an install has found a display, so it doubles as the "already installed" mark.
    Glib::RefPtr<Gdk::Display> display;
    Glib::RefPtr<Gtk::CssProvider> rules, type, tokens, shapes, reducedMotion, reducedTransparency;
    bool motionInstalled = false, transparencyInstalled = false;
    // Class names that already have a rule in shapeRules, which holds the whole text because each
    // load replaces what the provider had.
    std::set<std::string> radii;
    std::string shapeRules;
    std::vector<std::string> problems;
};

// Never deleted, so the reference that the signal handlers and the accessibility observer capture
// stays valid until the process ends.
Kit& kit() {
    static Kit* instance = new Kit();  // lives as long as the display
    return *instance;
}

// The error handler is connected before the caller loads any text, since GTK reports parsing
// errors during the load.
Glib::RefPtr<Gtk::CssProvider> provider(Kit& k, const std::string& name) {
    auto css = Gtk::CssProvider::create();
    css->signal_parsing_error().connect(
        [&k, name](const Glib::RefPtr<const Gtk::CssSection>& section, const Glib::Error& error) {
            // GTK counts lines from zero: an error at index 2 of kit.css is noted as "kit.css:3".
            const std::string where = name + ":" + std::to_string(section->get_start_location().get_lines() + 1);
            k.problems.push_back(where + ": " + error.what());
            g_warning("stylesheet %s: %s", where.c_str(), error.what());
        });
    return css;
}

// A missing file gives an empty text, so its provider simply has no rules. The length comes from
// the bytes, which need not end in a null character.
std::string bundledText(const std::string& path) {
    auto bytes = bundledResources()(path);
    if (!bytes) return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(bytes->get_data(size));
    return std::string(data, size);
}

// Puts the override providers on or off the display to match the desktop.
void followAccessibility(Kit& k) {
    auto& preferences = AccessibilityPreferences::shared();
    auto toggle = [&k](Glib::RefPtr<Gtk::CssProvider>& css, bool& installed, bool wanted) {
        // Keeps adding and removing in strict pairs, however often the observer fires without a
        // change to this setting.
        if (wanted == installed) return;
        if (wanted)
            Gtk::StyleContext::add_provider_for_display(k.display, css, overridePriority);
        else
            Gtk::StyleContext::remove_provider_for_display(k.display, css);
        installed = wanted;
    };
    toggle(k.reducedMotion, k.motionInstalled, preferences.reduceMotion());
    toggle(k.reducedTransparency, k.transparencyInstalled, preferences.reduceTransparency());
}

}  // namespace

// The classic locale keeps the decimal point a point, as CSS needs, where a desktop locale might
// write a comma. Six significant digits, no trailing zeros: 12.0 gives "12" and 0.3333333 gives
// "0.333333".
std::string cssNumber(double value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::setprecision(6) << value;
    return out.str();
}

std::string cssPixels(double value) { return cssNumber(value) + "px"; }

std::string cssColor(const Gdk::RGBA& color) {
    // Scales 0...1 to a whole 0...255, so 0.5 becomes 127.5 and rounds to 128; alpha stays a
    // fraction.
    auto channel = [](double c) { return std::to_string(static_cast<int>(std::lround(c * 255))); };
    return "rgba(" + channel(color.get_red()) + ", " + channel(color.get_green()) + ", " + channel(color.get_blue()) +
           ", " + cssNumber(color.get_alpha()) + ")";
}

void ensureVisualKit() {
    Kit& k = kit();
    if (k.display) return;
    auto display = Gdk::Display::get_default();
    // Nothing is recorded without a display, so a later call tries again.
    if (!display) return;
    registerBundledResources();
    // Must be set before followAccessibility, which adds its providers to this display.
    k.display = display;
    k.rules = provider(k, "kit.css");
    k.rules->load_from_data(bundledText("style/kit.css"));
    k.type = provider(k, "type");
    k.type->load_from_data(AppTypography::stylesheet());
    k.tokens = provider(k, "tokens");
    k.tokens->load_from_data(colorTokenStylesheet(appliedAppearance()));
    // Starts empty but goes on the display with the others; cornerRadiusClass fills it later.
    k.shapes = provider(k, "shapes");
    k.reducedMotion = provider(k, "reduce-motion.css");
    k.reducedMotion->load_from_data(bundledText("style/reduce-motion.css"));
    k.reducedTransparency = provider(k, "reduce-transparency.css");
    k.reducedTransparency->load_from_data(bundledText("style/reduce-transparency.css"));
    for (const auto& css : {k.tokens, k.rules, k.type, k.shapes})
        Gtk::StyleContext::add_provider_for_display(display, css, kitPriority);
    // Applies the present settings once, then again on each notice from the preferences.
    followAccessibility(k);
    AccessibilityPreferences::shared().observe([&k] { followAccessibility(k); });
    // Our symbolic icons sit in a hicolor layout, so GTK recolours them.
    Gtk::IconTheme::get_for_display(display)->add_resource_path(std::string(resourceRoot) + "/icons/hicolor");
}

void updateVisualKitAppearance(AppAppearance appearance) {
    ensureVisualKit();
    // The tokens are still null when the install found no display.
    if (Kit& k = kit(); k.tokens) k.tokens->load_from_data(colorTokenStylesheet(appearance));
}

// The dot is replaced because it would start a second class in a selector: 12.5 gives
// "corner-radius-12_5" with the rule "border-radius: 12.5px".
std::string cornerRadiusClass(double radius) {
    std::string name = cssNumber(radius);
    for (char& c : name)
        if (c == '.') c = '_';
    name = "corner-radius-" + name;
    ensureVisualKit();
    Kit& k = kit();
    // The shapes test comes first, so without a display the name is not marked as known and its
    // rule can still be added by a later call.
    if (k.shapes && k.radii.insert(name).second) {
        k.shapeRules += "." + name + " { border-radius: " + cssPixels(radius) + "; }\n";
        k.shapes->load_from_data(k.shapeRules);
    }
    return name;
}

Gdk::RGBA textColor(Gtk::Widget& widget) {
    GdkRGBA color;
    gtk_style_context_get_color(gtk_widget_get_style_context(widget.gobj()), &color);
    // Copies the colour, as the source is a local variable that ends with this call.
    return Gdk::RGBA(&color, true);
}

std::optional<Gdk::RGBA> namedColor(Gtk::Widget& widget, const char* name) {
    GdkRGBA color;
    if (!gtk_style_context_lookup_color(gtk_widget_get_style_context(widget.gobj()), name, &color)) return std::nullopt;
    return Gdk::RGBA(&color, true);
}

void hideFromAccessibility(Gtk::Widget& widget) {
    gtk_accessible_update_state(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}

void setAccessibleLabel(Gtk::Widget& widget, const std::string& label) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

void setAccessibleRole(Gtk::Widget& widget, GtkAccessibleRole role) {
    g_object_set(widget.gobj(), "accessible-role", role, nullptr);
}

void exposeMenuButtonOnce(Gtk::MenuButton& button) { setAccessibleRole(button, GTK_ACCESSIBLE_ROLE_GROUP); }

void exposeDropDownOnce(Gtk::DropDown& dropDown) {
    // Looks at direct children only, and changes just those that are toggle buttons.
    for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(dropDown.gobj())); child;
         child = gtk_widget_get_next_sibling(child))
        if (GTK_IS_TOGGLE_BUTTON(child)) g_object_set(child, "accessible-role", GTK_ACCESSIBLE_ROLE_GENERIC, nullptr);
}

std::vector<std::string> visualKitStylesheetProblems() { return kit().problems; }

}  // namespace norvale
