#pragma once

// The command palette's selection rules, apart from any widget. The
// selection is a row id, so it survives changes of the list; these decide
// where the arrow keys move it and which row Enter runs.

#include "model/palette/CommandPalette.hpp"

#include <optional>
#include <string>
#include <vector>

namespace norvale::PaletteSelection {

// The row id the selection moves to for an arrow key (+1 down, −1 up);
// none when the key is left to the text field: while an input method
// composes, or without rows. From a listed row it steps and wraps round;
// with none selected, or the selected row gone, down takes the first row
// and up the last.
std::optional<std::string> moved(const std::vector<PaletteResult>& rows, const std::optional<std::string>& selected,
                                 int delta, bool composing);

// The row Enter runs: none while composing or without rows; the selected
// row while it is listed, else the first.
const PaletteResult* chosen(const std::vector<PaletteResult>& rows, const std::optional<std::string>& selected,
                            bool composing);

// The first row's id, none without rows.
std::optional<std::string> first(const std::vector<PaletteResult>& rows);

}  // namespace norvale::PaletteSelection
