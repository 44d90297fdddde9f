/*
 * Maps a browser command to the key text shown for it, or to nothing when it has none. It is a
 * plain lookup that keeps no state, and only tab selection looks at the command's value.
 */
#include "model/ShortcutLabels.hpp"

namespace norvale {

std::optional<std::string> shortcutLabel(const BrowserCommand& command) {
    using K = BrowserCommand::Kind;
    switch (command.kind) {
        case K::selectTab:
            // Only positions 0 to 8 have a digit key; a tab further along has no label.
            if (command.tabPosition < 0 || command.tabPosition > 8) return std::nullopt;
            // Positions count from zero and keys from one: position 0 gives "Ctrl+1" and 8 gives
            // "Ctrl+9", the key for the last tab.
            return "Ctrl+" + std::to_string(command.tabPosition + 1);
        case K::sidebar:
            return "Ctrl+B";
        case K::address:
            return "Ctrl+L";
        case K::newWindow:
            return "Ctrl+N";
        case K::newTab:
            return "Ctrl+T";
        case K::closeTab:
            return "Ctrl+W";
        case K::reload:
            return "Ctrl+R";
        case K::previousTab:
            return "Ctrl+Page Up";
        case K::nextTab:
            return "Ctrl+Page Down";
        case K::back:
            return "Alt+Left";
        case K::forward:
            return "Alt+Right";
        case K::openFile:
            return "Ctrl+O";
        case K::tabMap:
            return "Ctrl+Shift+M";
        case K::toggleTopbar:
            return "Ctrl+Shift+B";
        case K::reopenClosedTab:
            return "Ctrl+Shift+T";
        case K::zoomIn:
            // The second plus is the key itself, so splitting this text at each plus would lose
            // it.
            return "Ctrl++";
        case K::zoomOut:
            return "Ctrl+-";
        case K::zoomReset:
            return "Ctrl+0";
        case K::printPage:
            return "Ctrl+P";
        case K::find:
            return "Ctrl+F";
        case K::findNext:
            return "Ctrl+G";
        case K::findPrevious:
            return "Ctrl+Shift+G";
        case K::downloads:
            return "Ctrl+Shift+J";
        case K::history:
            return "Ctrl+H";
        case K::palette:
            return "Ctrl+K";
        case K::settings:
            return "Ctrl+,";
        case K::bookmarkPage:
            return "Ctrl+D";
        case K::fullScreen:
            return "F11";
        // Listed by name in place of a default, so a compiler that checks switches can point out a
        // new kind left without a decision here.
        case K::siteData:
        case K::bookmarks:
            return std::nullopt;
    }
    // Reached only by a kind value outside the named ones.
    return std::nullopt;
}

}  // namespace norvale
