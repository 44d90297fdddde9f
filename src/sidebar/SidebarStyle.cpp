/*
 * Builds the sidebar's CSS at run time, installs it on the default display, and implements its
 * icon and glass edge widgets. The fixed rules are joined with a generated set for each scheme, so
 * both schemes are loaded together and a sidebar picks one by its CSS class. The providers sit in
 * one shared object, and a second provider with the reduced-motion rule comes and goes with the
 * preference. Button and icon setup call the installer themselves, so their callers need not do it
 * first.
 */
#include "sidebar/SidebarStyle.hpp"

#include "foundation/visual/AccessibilityPreferences.hpp"
#include "foundation/visual/ColorTokens.hpp"
#include "foundation/visual/Stylesheet.hpp"
#include "panels/PanelSymbols.hpp"

#include <gtkmm/button.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/stylecontext.h>

#include <cmath>

namespace norvale {

namespace {

// Above the kit's rules, so a sidebar's scheme wins over the window's
// appearance; below the kit's accessibility overrides.
constexpr unsigned sidebarPriority = GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 5;

// Resolves the colour tokens for the given scheme, not for the window's appearance. The scheme
// class is joined to .sidebar without a space, so both classes must sit on the same widget: the
// dark set starts with ".sidebar.sidebar-scheme-dark { color: white; ...".
std::string schemeRules(AppAppearance scheme) {
    const std::string name = "." + sidebarSchemeClass(scheme);
    const GlassMaterial glass = glassMaterial(scheme);
    const std::string text = scheme == AppAppearance::dark ? "white" : "black";
    std::string css;
    css += ".sidebar" + name + " { color: " + text + "; background-color: " + cssColor(glass.fill) +
           "; border-color: " + cssColor(glass.highlight) + "; }\n";
    // The extra classes and :hover make the row selector more specific than the base rule's
    // "background: none", so the hover fill shows.
    css += ".sidebar" + name + " .sidebar-hover-fill.hovered, .sidebar" + name +
           " button.sidebar-button.sidebar-row:hover { background-color: " + cssColor(controlFillColor.in(scheme)) +
           "; }\n";
    css += ".sidebar" + name + " .sidebar-subtle-fill { background-color: " + cssColor(subtleFillColor.in(scheme)) +
           "; }\n";
    return css;
}

// Buttons use "color: inherit" to pick up the text colour that schemeRules sets on .sidebar. The
// 0.96 and 0.7 under :active repeat sidebarPressedScale and sidebarPressedOpacity as literals, so
// a change has to be made in both places.
const char* baseRules = R"css(
.sidebar button.sidebar-button {
  background: none;
  border: none;
  box-shadow: none;
  text-shadow: none;
  -gtk-icon-shadow: none;
  padding: 0;
  min-width: 0;
  min-height: 0;
  border-radius: 8px;
  color: inherit;
  transition: transform 140ms cubic-bezier(0, 0, 0.58, 1), opacity 140ms cubic-bezier(0, 0, 0.58, 1),
    background-color 120ms cubic-bezier(0, 0, 0.58, 1);
}
.sidebar button.sidebar-button:active {
  transform: scale(0.96);
  opacity: 0.7;
}
.sidebar button.sidebar-button:disabled {
  color: inherit;
}
/* A menu button's own button draws in the sidebar's scheme too. */
.sidebar menubutton > button {
  color: inherit;
}
.sidebar .address-pill {
  border-radius: 12px;
}
.sidebar .sidebar-logo {
  letter-spacing: 1.2px;
}
/* Menus and popovers take the theme's text colour, not the sidebar's
   scheme (CSS's initial colour would be white on the white popover). */
.sidebar popover, .sidebar popover label {
  color: @theme_fg_color;
}
.sidebar popover modelbutton:disabled, .sidebar popover modelbutton:disabled label {
  color: alpha(@theme_fg_color, 0.45);
}
/* Keyboard focus inside a row rings the whole row. */
.sidebar .sidebar-focus-ring {
  border-radius: 9px;
  box-shadow: inset 0 0 0 1px alpha(currentColor, 0.45);
}
/* A tab dragged over a group header or the "Sekmeler" strip draws no
   drop highlight there. */
.sidebar .sidebar-group-header:drop(active), .sidebar .sidebar-ungrouped-header:drop(active) {
  box-shadow: none;
  outline: none;
  border-color: transparent;
}
/* The selected row's marker: a capsule in the sidebar's text colour. */
.sidebar .sidebar-selection-mark {
  background-color: currentColor;
  border-radius: 1px;
}
/* The workspace menu marks the active workspace with a check mark, not a
   radio bullet. */
.sidebar-workspace-menu > popover.menu radio {
  border-color: transparent;
  border-radius: 0;
  background-image: none;
  box-shadow: none;
  color: inherit;
}
.sidebar-workspace-menu > popover.menu radio:checked {
  -gtk-icon-source: -gtk-icontheme("object-select-symbolic");
}
)css";

// While motion is reduced a pressed button only dims; GTK drops the
// transitions itself.
const char* reducedMotionRules = R"css(
.sidebar button.sidebar-button:active {
  transform: none;
}
)css";

// A set display doubles as the mark that the stylesheet is installed. motionInstalled mirrors
// whether reducedMotion is on the display at the moment.
struct Style {
    Glib::RefPtr<Gdk::Display> display;
    Glib::RefPtr<Gtk::CssProvider> rules, reducedMotion;
    bool motionInstalled = false;
};

// The object is never deleted, so the reference captured by the preference observer stays valid
// until the process ends.
Style& style() {
    static Style* instance = new Style();  // lives as long as the display
    return *instance;
}

// Adds or removes the provider only when the preference differs from what is installed, so a
// repeated notification changes nothing.
void followMotion(Style& s) {
    const bool wanted = AccessibilityPreferences::shared().reduceMotion();
    if (wanted == s.motionInstalled) return;
    // The rule has the same selector as the base one, so only the higher priority lets "transform:
    // none" beat the scale. The base opacity of 0.7 still applies.
    if (wanted)
        Gtk::StyleContext::add_provider_for_display(s.display, s.reducedMotion, sidebarPriority + 1);
    else
        Gtk::StyleContext::remove_provider_for_display(s.display, s.reducedMotion);
    s.motionInstalled = wanted;
}

}  // namespace

std::string sidebarSchemeClass(AppAppearance scheme) {
    return scheme == AppAppearance::dark ? "sidebar-scheme-dark" : "sidebar-scheme-light";
}

void ensureSidebarStyle() {
    ensureVisualKit();
    Style& s = style();
    // Without a display nothing is recorded, so a later call tries again.
    if (s.display) return;
    auto display = Gdk::Display::get_default();
    if (!display) return;
    s.display = display;
    s.rules = Gtk::CssProvider::create();
    s.rules->load_from_data(std::string(baseRules) + schemeRules(AppAppearance::light) +
                            schemeRules(AppAppearance::dark));
    Gtk::StyleContext::add_provider_for_display(display, s.rules, sidebarPriority);
    s.reducedMotion = Gtk::CssProvider::create();
    s.reducedMotion->load_from_data(reducedMotionRules);
    // Applies the preference as it stands now; the observer handles later changes.
    followMotion(s);
    AccessibilityPreferences::shared().observe([&s] { followMotion(s); });
}

void applySidebarButtonStyle(Gtk::Button& button) {
    ensureSidebarStyle();
    button.add_css_class("sidebar-button");
    button.set_has_frame(false);
}

std::string sidebarIconName(std::string_view symbol) { return symbolIconName(symbol); }

// The first symbol is set without a fade. A 16 px icon in the 28 px square leaves 6 px on each
// side.
SidebarIcon::SidebarIcon(std::string symbol) : symbol_(std::move(symbol)), replace_(*this) {
    ensureSidebarStyle();
    set_from_icon_name(sidebarIconName(symbol_));
    set_pixel_size(iconSize);
    set_size_request(side, side);
    add_css_class("sidebar-icon");
}

// Setting the same symbol again returns early and does not restart the fade. Otherwise the icon is
// swapped at once and only the new one's opacity is animated.
void SidebarIcon::setSymbol(const std::string& symbol) {
    if (symbol == symbol_) return;
    symbol_ = symbol;
    set_from_icon_name(sidebarIconName(symbol_));
    // An earlier fade may still be running and have left the icon half visible, so it is stopped
    // and the opacity put back to 1.
    if (AccessibilityPreferences::shared().reduceMotion()) {
        replace_.stop();
        set_opacity(1);
        return;
    }
    replace_.start(
        barRevealAnimation, [this](double progress) { set_opacity(progress); }, [this] { set_opacity(1); });
}

SidebarGlassEdge::SidebarGlassEdge() {
    set_can_target(false);
    set_can_focus(false);
    hideFromAccessibility(*this);
    // The callback captures this, so the connection is kept for the destructor to cut.
    preferences_ = AccessibilityPreferences::shared().observe([this] { queue_draw(); });
}

SidebarGlassEdge::~SidebarGlassEdge() { preferences_.disconnect(); }

bool SidebarGlassEdge::drawsEdge() const { return !AccessibilityPreferences::shared().reduceTransparency(); }

// The shadow goes in first and the line is drawn over it.
void SidebarGlassEdge::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    if (!drawsEdge()) return;
    const double width = get_width(), height = get_height();
    if (width <= 0 || height <= 0) return;
    GtkSnapshot* s = snapshot->gobj();
    // The line's shadow: below it, offset 4 down, blurred 9.
    GskRoundedRect outline;
    graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
    gsk_rounded_rect_init_from_rect(&outline, &bounds, float(cornerRadius));
    const GdkRGBA shadow{0, 0, 0, 0.16f};
    gtk_snapshot_append_outset_shadow(s, &outline, &shadow, 0, 4, 0, 9);

    cairo_t* cr = gtk_snapshot_append_cairo(s, &bounds);
    // A stroke is centred on its path, so the path moves in by 0.75 / 2 = 0.375 to keep the whole
    // line inside the widget. The radius shrinks by the same amount, to 23.625, which keeps the
    // arc centres 24 from each side, as in the shadow's outline.
    const double inset = lineWidth / 2;
    const double r = cornerRadius - inset;
    const double x0 = inset, y0 = inset, x1 = width - inset, y1 = height - inset;
    // Four arcs run clockwise from the top right corner; cairo joins them with the straight edges.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x1 - r, y0 + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x1 - r, y1 - r, r, 0, M_PI / 2);
    cairo_arc(cr, x0 + r, y1 - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x0 + r, y0 + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
    // The gradient runs from the top left to the bottom right corner, whatever the widget's
    // proportions.
    cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, width, height);
    for (const Stop& stop : stops)
        cairo_pattern_add_color_stop_rgba(gradient, stop.position, stop.white, stop.white, stop.white, stop.opacity);
    cairo_set_source(cr, gradient);
    cairo_set_line_width(cr, lineWidth);
    cairo_stroke(cr);
    // The context holds its own reference to the pattern, so this only releases ours.
    cairo_pattern_destroy(gradient);
    cairo_destroy(cr);
}

}  // namespace norvale
