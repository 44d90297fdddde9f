/*
 * Holds the limits check and the JSON form of a saved tab. Reading and checking are separate
 * steps: fromJSON fills the fields without applying the limits, and validate judges a finished
 * record without changing it. The address rule stands on its own, so an address can be tested
 * without a tab.
 */
#include "page/SavedTab.hpp"

#include "foundation/AddressRules.hpp"
#include "foundation/Json.hpp"
#include "foundation/UnicodeText.hpp"

namespace norvale {

bool SavedTab::isValidAddress(std::string_view url) {
    // Tested first, so an overlong address is turned down without being parsed.
    if (isLongerThan(url, maximumAddressCharacters)) return false;
    const auto address = WebAddress::parse(url);
    // Parsing is not enough: the address must also be a web address or a local file.
    return address && (isWebURL(*address) || isLocalFileURL(*address));
}

bool SavedTab::validate() const {
    if (isLongerThan(title, maximumTitleCharacters)) return false;
    if (customTitle && isLongerThan(*customTitle, maximumTitleCharacters)) return false;
    // Written this way round so that a NaN fails.
    if (zoom && !(*zoom >= minimumZoom && *zoom <= maximumZoom)) return false;
    // This state and the bookmarks are binary, so their limits count bytes.
    if (interactionState && interactionState->size() > maximumInteractionStateBytes) return false;
    if (fileBookmark && fileBookmark->size() > maximumBookmarkBytes) return false;
    if (folderBookmark && folderBookmark->size() > maximumBookmarkBytes) return false;
    // A tab without an address is valid; one that is present must pass the address rule.
    return !url || isValidAddress(*url);
}

SavedTab SavedTab::fromJSON(const json::Json& object) {
    SavedTab tab;
    tab.id = json::required<Uuid>(object, "id");
    tab.title = json::required<std::string>(object, "title");
    tab.url = json::optional<std::string>(object, "url");
    tab.zoom = json::optional<double>(object, "zoom");
    tab.interactionState = json::optional<Bytes>(object, "interactionState");
    tab.pinned = json::optional<bool>(object, "pinned");
    tab.groupID = json::optional<Uuid>(object, "groupID");
    tab.customTitle = json::optional<std::string>(object, "customTitle");
    tab.fileBookmark = json::optional<Bytes>(object, "fileBookmark");
    tab.folderBookmark = json::optional<Bytes>(object, "folderBookmark");
    return tab;
}

json::Json SavedTab::toJSON() const {
    // The keys must stay the same as those fromJSON reads, or a written field would not come back.
    json::Json object = json::Json::object();
    json::put(object, "id", id);
    json::put(object, "title", title);
    json::put(object, "url", url);
    json::put(object, "zoom", zoom);
    json::put(object, "interactionState", interactionState);
    json::put(object, "pinned", pinned);
    json::put(object, "groupID", groupID);
    json::put(object, "customTitle", customTitle);
    json::put(object, "fileBookmark", fileBookmark);
    json::put(object, "folderBookmark", folderBookmark);
    return object;
}

}  // namespace norvale
