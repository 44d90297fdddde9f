#pragma once

// The sections of the settings panel, in the order the panel lists them.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace norvale {

enum class SettingsSection { general, downloads, privacy, contextMenu, sync, about };

inline constexpr std::array<SettingsSection, 6> allSettingsSections{
    SettingsSection::general, SettingsSection::downloads, SettingsSection::privacy,
    SettingsSection::contextMenu, SettingsSection::sync, SettingsSection::about};

// "general", "downloads", "privacy", "contextMenu", "sync", "about".
std::string_view rawValue(SettingsSection section);
// Only the six raw values, compared exactly; anything else is no section.
std::optional<SettingsSection> settingsSectionFromRaw(std::string_view raw);
// The section's title in the interface language.
std::string settingsSectionTitle(SettingsSection section);

// The section area shows the side list from this width on, else a menu.
inline constexpr int settingsWideLayoutWidth = 580;
inline bool settingsUsesSideList(int sectionAreaWidth) { return sectionAreaWidth >= settingsWideLayoutWidth; }

}  // namespace norvale
