/*
 * Maps settings sections to fixed raw names and back, and to titles in the current language. The
 * raw names do not depend on the language, so they can identify a section where a title cannot.
 */
#include "panels/settings/SettingsSection.hpp"

#include "foundation/Language.hpp"

namespace norvale {

std::string_view rawValue(SettingsSection section) {
    switch (section) {
        case SettingsSection::general: return "general";
        case SettingsSection::downloads: return "downloads";
        case SettingsSection::privacy: return "privacy";
        case SettingsSection::contextMenu: return "contextMenu";
        case SettingsSection::sync: return "sync";
        case SettingsSection::about: return "about";
    }
    // A value outside the enumerators falls back to general.
    return "general";
}

std::optional<SettingsSection> settingsSectionFromRaw(std::string_view raw) {
    // Searches with rawValue itself, so the two directions cannot drift apart. The match is exact:
    // "contextMenu" is found, "contextmenu" gives nullopt.
    for (SettingsSection section : allSettingsSections)
        if (rawValue(section) == raw) return section;
    return std::nullopt;
}

std::string settingsSectionTitle(SettingsSection section) {
    switch (section) {
        case SettingsSection::general: return localizedText("General", "Genel");
        case SettingsSection::downloads: return localizedText("Downloads", "İndirmeler");
        case SettingsSection::privacy: return localizedText("Privacy", "Gizlilik");
        case SettingsSection::contextMenu: return localizedText("Right-Click", "Sağ Tık");
        case SettingsSection::sync: return localizedText("Sync", "Eşitleme");
        case SettingsSection::about: return localizedText("About", "Hakkında");
    }
    // Unlike rawValue, an unknown value gives an empty title.
    return {};
}

}  // namespace norvale
