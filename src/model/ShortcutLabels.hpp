#pragma once

// The keyboard shortcut of each window command as the interface writes it:
// the Linux keys, spelled the way GTK labels accelerators ("Ctrl+Shift+M",
// "Alt+Left", "F11"), the same in both languages. Every view that shows a
// shortcut beside a command (the palette's rows, hints in panels, tooltips)
// takes it from here, so no view writes a key glyph of its own.
//
// These are display texts only; the window's key table decides which keys
// really give a command, and a test holds the two together.

#include "model/BrowserCommand.hpp"

#include <optional>
#include <string>

namespace norvale {

// None for a command without a key of its own (bookmarks, site data, the
// tab positions beyond the ninth).
std::optional<std::string> shortcutLabel(const BrowserCommand& command);

}  // namespace norvale
