#pragma once

#include "foundation/AddressRules.hpp"
#include "foundation/Appearance.hpp"
#include "foundation/Json.hpp"
#include "foundation/Language.hpp"
#include "foundation/PageContextItem.hpp"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvale {

// A remembered answer to a site's camera, microphone or location request.
enum class MediaDecision { grant, deny };

template <>
struct EnumNames<MediaDecision> {
    static constexpr std::array<std::pair<MediaDecision, std::string_view>, 2> values{{
        {MediaDecision::grant, "grant"},
        {MediaDecision::deny, "deny"},
    }};
};

// The permission kinds a decision is kept for. Files of earlier versions may
// hold the combined kind, one decision for both devices.
namespace mediaKind {
inline constexpr std::string_view camera = "camera";
inline constexpr std::string_view microphone = "microphone";
inline constexpr std::string_view location = "location";
inline constexpr std::string_view cameraAndMicrophone = "camera-and-microphone";
}  // namespace mediaKind

// The key of a decision: the site text lower-cased, "|", and the kind as it
// comes ("https://example.com|camera").
std::string mediaDecisionKey(std::string_view site, std::string_view kind);

// Every setting of the application, as kept in the preferences file. An
// optional field without a value means the value a new record has; readers
// apply that fallback where they read the field.
struct StoredPreferences {
    static constexpr const char* fileName = "preferences-v1.json";
    static constexpr std::int64_t maximumBytes = 262144;
    // Limits that normalized() enforces.
    static constexpr std::size_t maximumBlockerExceptions = 512;
    static constexpr std::size_t maximumHostLength = 253;  // user-perceived characters
    static constexpr std::size_t maximumMediaDecisions = 512;

    long long version = 1;
    bool historyEnabled = true;
    bool contentBlockerEnabled = true;
    // Lower-cased hosts on which the content blocker is off.
    std::vector<std::string> blockerExceptions;
    std::optional<SearchEngine> searchEngine = SearchEngine::google;
    std::optional<bool> restoreWindows = true;
    std::optional<bool> selectNewLinkTabs = true;
    std::optional<bool> askDownloadLocation = false;
    // Bookmark data of the chosen download folder; none means the Downloads folder.
    std::optional<Bytes> downloadDirectoryBookmark;
    std::optional<bool> syncEnabled = true;
    std::map<std::string, MediaDecision> mediaDecisions;
    std::optional<bool> developerToolsEnabled = true;
    // Raw values of the page menu items the person hid.
    std::optional<std::vector<std::string>> hiddenContextMenuItems = std::vector<std::string>{};
    // Bookmark data of the folder images are saved into; none means ask.
    std::optional<Bytes> imageDirectoryBookmark;
    std::optional<AppAppearance> appearance = AppAppearance::light;
    std::optional<AppLanguage> language = AppLanguage::en;
    std::optional<bool> showsAddressBar = true;
    std::optional<bool> automaticallySleepsTabs = true;

    // Reading takes absent optional keys as no value (not as the new-record
    // value) and ignores keys it does not know.
    static StoredPreferences fromJSON(const json::Json& object);
    json::Json toJSON() const;

    friend bool operator==(const StoredPreferences&, const StoredPreferences&) = default;
};

// The record cleaned for use and for writing: version 1; blocker exceptions
// lower-cased, unique, non-empty, at most 253 characters, sorted, at most 512;
// decision keys with their site lower-cased, combined camera-and-microphone
// entries split (a decision for one device wins), sorted, at most 512; hidden
// items only current ones, unique, sorted, and always a list.
StoredPreferences normalized(StoredPreferences record);

// The decisions that stay when a site's decisions are removed: with a kind,
// all but that kind's entry and the site's combined entry; without one, all
// but the site's entries.
std::map<std::string, MediaDecision> removingMediaDecisions(const std::map<std::string, MediaDecision>& decisions,
                                                            std::string_view site,
                                                            const std::optional<std::string>& kind);

}  // namespace norvale
