/*
 * Looks a symbol up in one fixed table and returns the matching GTK icon name, or the symbol
 * itself when no entry matches. The table is a static local, so it is built on the first call and
 * reused by later ones. The result is an owned string, so it stays valid after the text behind the
 * caller's view has gone.
 */
#include "panels/PanelSymbols.hpp"

#include <map>

namespace norvale {

std::string symbolIconName(std::string_view symbol) {
    // Keys and values are views of string literals, which live as long as the program, so the map
    // can hold them without copying; an entry built from temporary text would dangle. A symbol
    // listed twice keeps one entry and gives no error. Two symbols may share an icon, as
    // "square.stack" and "rectangle.on.rectangle" do.
    static const std::map<std::string_view, std::string_view> icons{
        // Window chrome and the sidebar.
        {"chevron.left", "go-previous-symbolic"},
        {"chevron.right", "go-next-symbolic"},
        {"chevron.down", "pan-down-symbolic"},
        {"chevron.forward", "pan-end-symbolic"},
        {"xmark", "window-close-symbolic"},
        {"arrow.clockwise", "view-refresh-symbolic"},
        {"pin", "view-pin-symbolic"},
        {"pin.fill", "norvale-pin-filled-symbolic"},
        {"sidebar.left", "sidebar-show-symbolic"},
        {"magnifyingglass", "system-search-symbolic"},
        {"plus", "list-add-symbolic"},
        {"bookmark", "norvale-bookmark-symbolic"},
        {"bookmark.fill", "norvale-bookmark-filled-symbolic"},
        {"clock", "document-open-recent-symbolic"},
        {"point.3.connected.trianglepath.dotted", "norvale-tab-map-symbolic"},
        {"arrow.down.circle", "folder-download-symbolic"},
        {"arrow.uturn.backward", "edit-undo-symbolic"},
        {"gearshape", "emblem-system-symbolic"},
        {"moon", "weather-clear-night-symbolic"},
        {"exclamationmark.circle", "norvale-exclamation-circle-symbolic"},
        {"speaker.wave.2", "audio-volume-medium-symbolic"},
        {"pause.circle", "norvale-pause-circle-symbolic"},
        {"speaker.slash", "audio-volume-muted-symbolic"},
        {"folder", "folder-symbolic"},
        {"folder.badge.plus", "folder-new-symbolic"},
        {"globe", "web-browser-symbolic"},
        {"square.stack", "view-dual-symbolic"},
        {"square.on.square", "edit-copy-symbolic"},
        // Panels.
        {"command", "preferences-desktop-keyboard-shortcuts-symbolic"},
        {"rectangle.on.rectangle", "view-dual-symbolic"},
        {"terminal", "utilities-terminal-symbolic"},
        {"hand.raised", "norvale-hand-raised-symbolic"},
        {"square.and.arrow.down", "document-save-symbolic"},
        {"star.fill", "starred-symbolic"},
        {"star", "non-starred-symbolic"},
        {"pencil", "document-edit-symbolic"},
        {"ellipsis", "view-more-horizontal-symbolic"},
        {"circle", "radio-symbolic"},
        {"checkmark.circle", "emblem-ok-symbolic"},
        {"slash.circle", "action-unavailable-symbolic"},
        {"info.circle", "dialog-information-symbolic"},
        {"exclamationmark.triangle", "dialog-warning-symbolic"},
        {"exclamationmark.octagon", "dialog-error-symbolic"},
        {"text.alignleft", "format-justify-left-symbolic"},
        {"plus.magnifyingglass", "zoom-in-symbolic"},
        {"minus.magnifyingglass", "zoom-out-symbolic"},
        {"arrow.up.left.and.arrow.down.right", "view-fullscreen-symbolic"},
        {"arrow.turn.down.right", "mail-reply-sender-symbolic"},
        {"trash", "user-trash-symbolic"},
    };
    auto found = icons.find(symbol);
    // For example, "xmark" gives "window-close-symbolic", while "folder-symbolic" is no key and
    // comes back as it is. An empty symbol comes back empty.
    return std::string(found == icons.end() ? symbol : found->second);
}

}  // namespace norvale
