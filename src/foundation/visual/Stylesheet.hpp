#pragma once

// The kit's stylesheet on the display: the glass and button rules from the
// bundle, the type classes, the colour tokens of the current appearance and,
// while the desktop asks for them, the reduced-motion and
// reduced-transparency rules on top.

#include "foundation/Appearance.hpp"

#include <gdkmm/rgba.h>

#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

namespace Gtk {
class DropDown;
class MenuButton;
class Widget;
}

namespace norvale {

// Installs the stylesheet on the default display once; later calls do
// nothing. Every kit widget calls it, so a view never draws unstyled.
void ensureVisualKit();

// Replaces the colour tokens with those of `appearance` (applyAppearance
// calls it).
void updateVisualKitAppearance(AppAppearance appearance);

// The class that gives a surface corners of `radius` pixels
// ("corner-radius-12"); the rule is added to the stylesheet on first use.
std::string cornerRadiusClass(double radius);

// What GTK could not read in the kit's stylesheets (each "where: why").
std::vector<std::string> visualKitStylesheetProblems();

// A widget's text colour (the "color" of its CSS), for what it draws itself.
Gdk::RGBA textColor(Gtk::Widget& widget);
// A colour the stylesheet defines ("subtle_fill_color"), as `widget` sees it.
std::optional<Gdk::RGBA> namedColor(Gtk::Widget& widget, const char* name);

// Keeps a decoration out of the accessibility tree.
void hideFromAccessibility(Gtk::Widget& widget);
// Sets the label screen readers read for the widget.
void setAccessibleLabel(Gtk::Widget& widget, const std::string& label);
// Gives the widget another role than its class's; only before the widget
// first speaks to assistive technologies (before any label or state is set
// and before it is realized), which is when GTK reads it.
void setAccessibleRole(Gtk::Widget& widget, GtkAccessibleRole role);
// A menu button is one control to a screen reader: GTK exposes both the
// menu button and the toggle button inside it, with one name. The outer
// one becomes a plain group, so the inner button, which takes the label
// through its label relation and can be pressed, is the control. Call it
// where the menu button is made.
void exposeMenuButtonOnce(Gtk::MenuButton& button);
// The same for a drop-down: the combo box keeps its name, and the button
// inside it that opens the list is no control of its own.
void exposeDropDownOnce(Gtk::DropDown& dropDown);

// CSS texts, independent of the process's locale.
std::string cssNumber(double value);
std::string cssPixels(double value);
std::string cssColor(const Gdk::RGBA& color);

}  // namespace norvale
