#pragma once

// The browser's keyboard shortcuts: which key press gives a window command,
// and which gives one of the menu's own keys. Ctrl stands where the design
// has Command and Alt where it has Option; a press that holds Super, Meta or
// Hyper gives nothing. Ctrl+Z/X/C/V/A and Ctrl+Shift+Z are not here: they
// stay with the focused field or page.

#include "model/BrowserCommand.hpp"

#include <optional>
#include <string>
#include <variant>
#include <vector>

typedef struct _GdkDisplay GdkDisplay;

namespace norvale {

// Keys of main-menu items that act on the window itself; unlike window
// commands they also act while a dialog is attached to the window.
enum class MenuKey { quit, closeWindow, minimize, fullScreen, fillLogin, showMenuBar };

// A key press as the key table reads it.
struct KeyStroke {
    // The keyval of the layout in use, without Shift's effect undone (GDK's
    // keyval as the event gives it).
    unsigned keyval = 0;
    // The keyvals the same physical key gives in the keyboard's other
    // layouts, for shortcuts typed on a layout without Latin letters.
    std::vector<unsigned> otherLayoutKeyvals;
    bool shift = false;
    bool control = false;
    bool alt = false;
    // Super, Meta or Hyper held (on a modifier bit of their own).
    bool systemModifier = false;
};

using KeyEquivalent = std::variant<BrowserCommand, MenuKey>;

// None for a press that is no shortcut.
std::optional<KeyEquivalent> keyEquivalentFor(const KeyStroke& press);

// The key the main menu shows beside the item for a command or menu key, in
// GTK's accelerator form ("<Control><Shift>t"): the first of the keys that
// give it above. None for one that has no key.
std::optional<std::string> menuAccelerator(const KeyEquivalent& equivalent);

// Which X modifier bits (Mod1 … Mod5, as the server sends them in a key
// event's state) hold Alt and which hold Super, Meta or Hyper. A bit that
// holds both counts as Alt: many layouts put Meta on Alt's bit.
struct ModifierBits {
    unsigned alt = 1u << 3;              // Mod1
    unsigned systemModifiers = 1u << 6;  // Mod4
};
// The display's modifier map; the usual one when it is not an X display.
ModifierBits modifierBitsOf(GdkDisplay* display);

// A GDK key event's parts as a KeyStroke: `state` as GDK gives it (its low
// byte is the X state), the other layouts' keyvals looked up for `keycode`.
KeyStroke keyStrokeFrom(GdkDisplay* display, unsigned keyval, unsigned keycode, unsigned state);

}  // namespace norvale
