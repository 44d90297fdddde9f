/*
 * Turns key presses into window commands or menu keys, and gives the accelerator text a menu shows
 * for them. A press starts in keyStrokeFrom, which sorts out the modifiers (asking modifierBitsOf
 * on X11) and collects what the key gives in other layouts. keyEquivalentFor then settles on one
 * character, tries the menu keys, and hands the rest to the table for the modifiers held.
 * menuAccelerator goes the other way through a switch of its own, so a shortcut changed in the
 * tables has to be changed there too.
 */
#include "app/BrowserKeyTable.hpp"

#include <gdk/gdk.h>
#include <gdk/x11/gdkx.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <initializer_list>

namespace norvale {

namespace {

using Kind = BrowserCommand::Kind;

// The lower-case ASCII character a keyval stands for, or 0.
char asciiCharacter(unsigned keyval) {
    const unsigned lower = gdk_keyval_to_lower(keyval);
    const gunichar character = gdk_keyval_to_unicode(lower);
    // Keeps visible ASCII only: space, control characters and anything beyond 0x7e give 0, which
    // no table matches. Shift+T arrives as T, is lowered to t and passes as 0x74, while a Cyrillic
    // letter gives 0.
    if (character < 0x21 || character > 0x7e) return 0;
    return static_cast<char>(character);
}

// The character a shortcut is matched on: the layout's own when it is ASCII,
// else the first ASCII one the key gives in another layout, so Ctrl+T works
// on a Cyrillic layout too.
char shortcutCharacter(const KeyStroke& press) {
    if (const char own = asciiCharacter(press.keyval)) return own;
    // Keys that are no characters (arrows, keypad, function keys) keep
    // their own meaning.
    if (gdk_keyval_to_unicode(press.keyval) == 0) return 0;
    // Only letters and digits are taken from other layouts, in the order they were collected.
    // Punctuation there is passed over.
    for (unsigned other : press.otherLayoutKeyvals)
        if (const char c = asciiCharacter(other); (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return c;
    return 0;
}

bool isOneOf(unsigned keyval, std::initializer_list<unsigned> keyvals) {
    for (unsigned k : keyvals)
        if (k == keyval) return true;
    return false;
}

// The character is already lower case, so Ctrl+Shift+W is matched as 'w' with the shift flag
// telling it from Ctrl+W. The Super, Meta and Hyper check is left to keyEquivalentFor, which
// rejects such presses before calling this.
std::optional<KeyEquivalent> menuKey(const KeyStroke& press, char c) {
    const bool plain = !press.shift && !press.control && !press.alt;
    if (plain && press.keyval == GDK_KEY_F11) return MenuKey::fullScreen;
    if (plain && press.keyval == GDK_KEY_F10) return MenuKey::showMenuBar;
    if (press.control && !press.alt && !press.shift) {
        if (c == 'q') return MenuKey::quit;
        if (c == 'm') return MenuKey::minimize;
    }
    if (press.control && !press.alt && press.shift) {
        if (c == 'w') return MenuKey::closeWindow;
        if (c == 'l') return MenuKey::fillLogin;
    }
    return std::nullopt;
}

std::optional<KeyEquivalent> controlCommand(unsigned keyval, char c) {
    // Tab positions count from 0: Ctrl+1 gives position 0 and Ctrl+9 gives position 8.
    if (c >= '1' && c <= '9') return BrowserCommand::selectTab(c - '1');
    // The equals sign counts as plus because many layouts have both on one key, so zooming in
    // needs no Shift.
    if (c == '+' || c == '=' || keyval == GDK_KEY_KP_Add) return BrowserCommand(Kind::zoomIn);
    if (c == '-' || c == '_' || keyval == GDK_KEY_KP_Subtract) return BrowserCommand(Kind::zoomOut);
    // The keypad's 0 key sends KP_Insert while Num Lock is off.
    if (c == '0' || isOneOf(keyval, {GDK_KEY_KP_0, GDK_KEY_KP_Insert})) return BrowserCommand(Kind::zoomReset);
    if (isOneOf(keyval, {GDK_KEY_Page_Up, GDK_KEY_KP_Page_Up})) return BrowserCommand(Kind::previousTab);
    if (isOneOf(keyval, {GDK_KEY_Page_Down, GDK_KEY_KP_Page_Down, GDK_KEY_Tab, GDK_KEY_KP_Tab}))
        return BrowserCommand(Kind::nextTab);
    if (keyval == GDK_KEY_ISO_Left_Tab) return BrowserCommand(Kind::previousTab);
    switch (c) {
        case 'd':
            return BrowserCommand(Kind::bookmarkPage);
        case ',':
            return BrowserCommand(Kind::settings);
        case 'b':
            return BrowserCommand(Kind::sidebar);
        case 'l':
            return BrowserCommand(Kind::address);
        case 't':
            return BrowserCommand(Kind::newTab);
        case 'n':
            return BrowserCommand(Kind::newWindow);
        case 'o':
            return BrowserCommand(Kind::openFile);
        case 'w':
            return BrowserCommand(Kind::closeTab);
        case 'r':
            return BrowserCommand(Kind::reload);
        case 'p':
            return BrowserCommand(Kind::printPage);
        case 'f':
            return BrowserCommand(Kind::find);
        case 'g':
            return BrowserCommand(Kind::findNext);
        case 'h':
            return BrowserCommand(Kind::history);
        case 'k':
            return BrowserCommand(Kind::palette);
        default:
            return std::nullopt;
    }
}

std::optional<KeyEquivalent> controlShiftCommand(unsigned keyval, char c) {
    // X11 layouts usually report Shift+Tab as ISO_Left_Tab rather than Tab, so both forms lead to
    // the previous tab.
    if (isOneOf(keyval, {GDK_KEY_ISO_Left_Tab, GDK_KEY_Tab, GDK_KEY_KP_Tab})) return BrowserCommand(Kind::previousTab);
    if (c == '+' || c == '=' || keyval == GDK_KEY_KP_Add) return BrowserCommand(Kind::zoomIn);
    switch (c) {
        case 'm':
            return BrowserCommand(Kind::tabMap);
        case 'b':
            return BrowserCommand(Kind::toggleTopbar);
        case 't':
            return BrowserCommand(Kind::reopenClosedTab);
        case 'g':
            return BrowserCommand(Kind::findPrevious);
        case 'j':
            return BrowserCommand(Kind::downloads);
        default:
            return std::nullopt;
    }
}

// Works on keyvals alone, since the arrow keys have no character to match.
std::optional<KeyEquivalent> altCommand(unsigned keyval) {
    if (isOneOf(keyval, {GDK_KEY_Left, GDK_KEY_KP_Left})) return BrowserCommand(Kind::back);
    if (isOneOf(keyval, {GDK_KEY_Right, GDK_KEY_KP_Right})) return BrowserCommand(Kind::forward);
    return std::nullopt;
}

}  // namespace

// Each table needs an exact set of modifiers, so Ctrl+Alt together matches none of them and the
// press gives nothing. Menu keys are tried first: a combination entered both there and in a
// command table would act as the menu key.
std::optional<KeyEquivalent> keyEquivalentFor(const KeyStroke& press) {
    if (press.systemModifier) return std::nullopt;
    const char c = shortcutCharacter(press);
    if (auto menu = menuKey(press, c)) return menu;
    if (press.control && !press.alt && !press.shift) return controlCommand(press.keyval, c);
    if (press.control && !press.alt && press.shift) return controlShiftCommand(press.keyval, c);
    if (press.alt && !press.control && !press.shift) return altCommand(press.keyval);
    return std::nullopt;
}

// Where several presses give the same command, one is shown: zooming in also answers to Ctrl+= and
// the keypad, but the text is always Ctrl and plus.
std::optional<std::string> menuAccelerator(const KeyEquivalent& equivalent) {
    if (const auto* key = std::get_if<MenuKey>(&equivalent)) {
        switch (*key) {
            case MenuKey::quit:
                return "<Control>q";
            case MenuKey::closeWindow:
                return "<Control><Shift>w";
            case MenuKey::minimize:
                return "<Control>m";
            case MenuKey::fullScreen:
                return "F11";
            case MenuKey::fillLogin:
                return "<Control><Shift>l";
            case MenuKey::showMenuBar:
                return "F10";
        }
        return std::nullopt;
    }
    const auto& command = std::get<BrowserCommand>(equivalent);
    switch (command.kind) {
        case Kind::selectTab:
            // The reverse of the digit case in controlCommand: position 0 becomes "<Control>1" and
            // 8 becomes "<Control>9". Later tabs have no digit key, so they show none.
            if (command.tabPosition < 0 || command.tabPosition > 8) return std::nullopt;
            return "<Control>" + std::to_string(command.tabPosition + 1);
        case Kind::zoomIn:
            // GTK's accelerator form takes the key's name, hence "plus" here and "minus" and
            // "comma" below instead of the signs.
            return "<Control>plus";
        case Kind::zoomOut:
            return "<Control>minus";
        case Kind::zoomReset:
            return "<Control>0";
        case Kind::previousTab:
            return "<Control>Page_Up";
        case Kind::nextTab:
            return "<Control>Page_Down";
        case Kind::bookmarkPage:
            return "<Control>d";
        case Kind::settings:
            return "<Control>comma";
        case Kind::sidebar:
            return "<Control>b";
        case Kind::address:
            return "<Control>l";
        case Kind::newTab:
            return "<Control>t";
        case Kind::newWindow:
            return "<Control>n";
        case Kind::openFile:
            return "<Control>o";
        case Kind::closeTab:
            return "<Control>w";
        case Kind::reload:
            return "<Control>r";
        case Kind::printPage:
            return "<Control>p";
        case Kind::find:
            return "<Control>f";
        case Kind::findNext:
            return "<Control>g";
        case Kind::history:
            return "<Control>h";
        case Kind::palette:
            return "<Control>k";
        case Kind::tabMap:
            return "<Control><Shift>m";
        case Kind::toggleTopbar:
            return "<Control><Shift>b";
        case Kind::reopenClosedTab:
            return "<Control><Shift>t";
        case Kind::findPrevious:
            return "<Control><Shift>g";
        case Kind::downloads:
            return "<Control><Shift>j";
        case Kind::back:
            return "<Alt>Left";
        case Kind::forward:
            return "<Alt>Right";
        // F11 is the menu's own key; the command from the chrome does the
        // same.
        case Kind::fullScreen:
        // No key press in the tables above gives these commands.
        case Kind::siteData:
        case Kind::bookmarks:
            return std::nullopt;
    }
    return std::nullopt;
}

ModifierBits modifierBitsOf(GdkDisplay* display) {
    ModifierBits bits;
    // The defaults in ModifierBits stand when there is no X display to ask, or when the map cannot
    // be had.
    if (!display || !GDK_IS_X11_DISPLAY(display)) return bits;
    Display* x = gdk_x11_display_get_xdisplay(display);
    XModifierKeymap* map = XGetModifierMapping(x);
    if (!map) return bits;
    unsigned alt = 0;
    unsigned system = 0;
    // Rows 3 to 7 are Mod1 … Mod5.
    for (int row = 3; row < 8; ++row) {
        for (int column = 0; column < map->max_keypermod; ++column) {
            // The map is one flat array with max_keypermod slots for each modifier. With 4 slots,
            // row 3 and column 1 is index 13. A code of 0 marks an unused slot.
            const KeyCode code = map->modifiermap[row * map->max_keypermod + column];
            if (code == 0) continue;
            // Both the plain and the shifted level are looked at, since Meta often sits on the
            // shifted level of the Alt key.
            for (int level = 0; level < 2; ++level) {
                const KeySym sym = XkbKeycodeToKeysym(x, code, 0, level);
                if (sym == XK_Alt_L || sym == XK_Alt_R) alt |= 1u << row;
                if (sym == XK_Super_L || sym == XK_Super_R || sym == XK_Hyper_L || sym == XK_Hyper_R ||
                    sym == XK_Meta_L || sym == XK_Meta_R)
                    system |= 1u << row;
            }
        }
    }
    XFreeModifiermap(map);
    // With no Alt key in the map, Mod1 is kept for Alt. The system bits have no such fallback: if
    // none are found, they become 0.
    bits.alt = alt ? alt : bits.alt;
    // Alt wins a shared bit. With Alt and Meta on Mod1 (0x08) and Super on Mod4 (0x40), system is
    // 0x48 and comes out as 0x40, so a plain Alt press is not taken for a system one.
    bits.systemModifiers = system & ~bits.alt;
    return bits;
}

KeyStroke keyStrokeFrom(GdkDisplay* display, unsigned keyval, unsigned keycode, unsigned state) {
    KeyStroke press;
    press.keyval = keyval;
    press.shift = state & GDK_SHIFT_MASK;
    press.control = state & GDK_CONTROL_MASK;
    if (display && GDK_IS_X11_DISPLAY(display)) {
        // GDK adds its own Super, Hyper and Meta flags to X events, and on
        // most layouts Meta shares Alt's bit, so those flags would mark every
        // Alt press. The X state's own bits decide instead.
        const unsigned xModifiers = state & 0xf8u;
        // The modifier map is asked for only when one of Mod1 to Mod5 is set, which spares
        // ordinary typing a round trip to the X server. Num Lock usually sets such a bit too, but
        // as it is in neither group it changes nothing.
        if (xModifiers) {
            const ModifierBits bits = modifierBitsOf(display);
            press.alt = xModifiers & bits.alt;
            press.systemModifier = xModifiers & bits.systemModifiers;
        }
    } else {
        press.alt = state & GDK_ALT_MASK;
        press.systemModifier = state & (GDK_SUPER_MASK | GDK_HYPER_MASK | GDK_META_MASK);
    }
    if (display) {
        GdkKeymapKey* keys = nullptr;
        guint* keyvals = nullptr;
        int count = 0;
        // The lookup lists the key's values for every layout and shift level. Only level 0 is
        // kept, so Ctrl+Shift+T on a Cyrillic layout still finds the Latin t. The two arrays
        // belong to the caller and are freed once read.
        if (gdk_display_map_keycode(display, keycode, &keys, &keyvals, &count)) {
            for (int i = 0; i < count; ++i)
                if (keys[i].level == 0 && keyvals[i] != keyval) press.otherLayoutKeyvals.push_back(keyvals[i]);
            g_free(keys);
            g_free(keyvals);
        }
    }
    return press;
}

}  // namespace norvale
