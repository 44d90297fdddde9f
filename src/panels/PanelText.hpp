#pragma once

// Texts that come from outside the program (page titles, addresses, file
// names, console lines) or from the person (folder and tab names) are shown
// as they are: never read as Pango markup, never as a mnemonic. A panel
// makes every label that can hold such a text with plainLabel() (or calls
// setPlainText() on a label it already has), and puts such a text into a
// GMenu item through menuItemLabel(), which doubles every "_" so GTK shows
// it instead of underlining the next letter.

#include "foundation/visual/Typography.hpp"

#include <gtkmm/label.h>

#include <string>
#include <string_view>

namespace norvale {

// A left-aligned one-line label in `style` showing `text` literally.
Gtk::Label* plainLabel(const std::string& text, AppTypography::Style style = AppTypography::body);
// Shows `text` literally in `label`.
void setPlainText(Gtk::Label& label, const std::string& text);

// A menu item's label that shows `text` as it is.
std::string menuItemLabel(std::string_view text);

// Screen readers read a row as one element: its texts joined by ", ",
// the empty ones left out.
std::string composedLabel(std::initializer_list<std::string_view> parts);

}  // namespace norvale
