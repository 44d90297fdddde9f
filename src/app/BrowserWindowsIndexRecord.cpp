// The record of the window list "windows-v1.json".

#include "app/BrowserWindows.hpp"

#include <set>

namespace norvale {

// Converts the window list to and from JSON; reading also checks version, count and duplicates, so
// restoreWindows can open the ids as they come.
std::optional<BrowserWindows::Index> BrowserWindows::Index::read(std::string_view text) {
    Index index;
    try {
        index = json::decode<Index>(json::parse(text));
    } catch (const json::DecodingError&) {
        return std::nullopt;
    }
    if (index.version != 1) return std::nullopt;
    // restoreWindows takes the front of this list, so an empty one must not pass.
    if (index.windowIDs.empty() || index.windowIDs.size() > maximumWindows) return std::nullopt;
    // The set drops repeats: three ids with one repeated leave two, and the sizes differ.
    const std::set<Uuid> distinct(index.windowIDs.begin(), index.windowIDs.end());
    if (distinct.size() != index.windowIDs.size()) return std::nullopt;
    return index;
}

BrowserWindows::Index BrowserWindows::Index::fromJSON(const json::Json& j) {
    Index index;
    index.version = json::required<int>(j, "version");
    index.windowIDs = json::required<std::vector<Uuid>>(j, "windowIDs");
    // Absent when the active window was private; restoreWindows then activates the first id.
    index.activeID = json::optional<Uuid>(j, "activeID");
    return index;
}

json::Json BrowserWindows::Index::toJSON() const {
    json::Json j = json::Json::object();
    json::put(j, "version", version);
    json::put(j, "windowIDs", windowIDs);
    json::put(j, "activeID", activeID);
    return j;
}

}  // namespace norvale
