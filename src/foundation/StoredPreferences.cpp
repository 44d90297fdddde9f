/*
 * Reads and writes the preferences record as JSON and brings a record into the form the rest of
 * the code can rely on. Reading takes the values as they are stored; limits, lower-casing and the
 * splitting of combined media entries happen only in normalized(), which a caller has to run
 * itself. Media decisions live in a sorted map under "site|kind" keys, and both the building of a
 * key and the cleaning of stored ones lower-case the site part alone, so that lookups meet what is
 * stored.
 */
#include "foundation/StoredPreferences.hpp"

#include "foundation/UnicodeText.hpp"

#include <algorithm>
#include <set>

namespace norvale {

// The site must be folded here exactly as foldedKey() folds stored keys, or a lookup would miss
// its entry. The kind is left alone in both.
std::string mediaDecisionKey(std::string_view site, std::string_view kind) {
    std::string key = lowercased(site);
    key.push_back('|');
    key.append(kind);
    return key;
}

StoredPreferences StoredPreferences::fromJSON(const json::Json& j) {
    StoredPreferences p;
    p.version = json::required<long long>(j, "version");
    p.historyEnabled = json::required<bool>(j, "historyEnabled");
    p.contentBlockerEnabled = json::required<bool>(j, "contentBlockerEnabled");
    p.blockerExceptions = json::required<std::vector<std::string>>(j, "blockerExceptions");
    p.searchEngine = json::optional<SearchEngine>(j, "searchEngine");
    p.restoreWindows = json::optional<bool>(j, "restoreWindows");
    p.selectNewLinkTabs = json::optional<bool>(j, "selectNewLinkTabs");
    p.askDownloadLocation = json::optional<bool>(j, "askDownloadLocation");
    p.downloadDirectoryBookmark = json::optional<Bytes>(j, "downloadDirectoryBookmark");
    p.syncEnabled = json::optional<bool>(j, "syncEnabled");
    p.mediaDecisions = json::required<std::map<std::string, MediaDecision>>(j, "mediaDecisions");
    p.developerToolsEnabled = json::optional<bool>(j, "developerToolsEnabled");
    p.hiddenContextMenuItems = json::optional<std::vector<std::string>>(j, "hiddenContextMenuItems");
    p.imageDirectoryBookmark = json::optional<Bytes>(j, "imageDirectoryBookmark");
    p.appearance = json::optional<AppAppearance>(j, "appearance");
    p.language = json::optional<AppLanguage>(j, "language");
    p.showsAddressBar = json::optional<bool>(j, "showsAddressBar");
    p.automaticallySleepsTabs = json::optional<bool>(j, "automaticallySleepsTabs");
    return p;
}

// The key names have to match those fromJSON() reads, so a new field needs a line in both.
json::Json StoredPreferences::toJSON() const {
    json::Json j = json::Json::object();
    json::put(j, "version", version);
    json::put(j, "historyEnabled", historyEnabled);
    json::put(j, "contentBlockerEnabled", contentBlockerEnabled);
    json::put(j, "blockerExceptions", blockerExceptions);
    json::put(j, "searchEngine", searchEngine);
    json::put(j, "restoreWindows", restoreWindows);
    json::put(j, "selectNewLinkTabs", selectNewLinkTabs);
    json::put(j, "askDownloadLocation", askDownloadLocation);
    json::put(j, "downloadDirectoryBookmark", downloadDirectoryBookmark);
    json::put(j, "syncEnabled", syncEnabled);
    json::put(j, "mediaDecisions", mediaDecisions);
    json::put(j, "developerToolsEnabled", developerToolsEnabled);
    json::put(j, "hiddenContextMenuItems", hiddenContextMenuItems);
    json::put(j, "imageDirectoryBookmark", imageDirectoryBookmark);
    json::put(j, "appearance", appearance);
    json::put(j, "language", language);
    json::put(j, "showsAddressBar", showsAddressBar);
    json::put(j, "automaticallySleepsTabs", automaticallySleepsTabs);
    return j;
}

namespace {

using Decisions = std::map<std::string, MediaDecision>;

constexpr std::string_view kCombinedSuffix = "|camera-and-microphone";

// Keeps the entries whose keys sort first, whatever their age. The early return also keeps
// std::next from stepping past the end.
void keepFirst(Decisions& decisions, std::size_t count) {
    if (decisions.size() <= count) return;
    decisions.erase(std::next(decisions.begin(), static_cast<std::ptrdiff_t>(count)), decisions.end());
}

// The key with its site part (everything before the last "|") lower-cased.
std::string foldedKey(const std::string& key) {
    // The last bar is the one before the kind, so a site that holds a bar itself stays whole:
    // "A|B|camera" becomes "a|b|camera".
    const auto bar = key.rfind('|');
    if (bar == std::string::npos) return lowercased(key);
    return lowercased(std::string_view(key).substr(0, bar)) + key.substr(bar);
}

// A hand-edited file may hold "Example.com|camera", which no lookup would
// find. When several keys fold to one, the key already in lower case wins,
// else the first in sorted order.
Decisions foldedKeys(const Decisions& decisions) {
    Decisions out;
    // Keys already folded go in first, since emplace never overwrites. With "Example.com|camera"
    // granted and "example.com|camera" denied, the denial stays; a single pass would meet the
    // capital letter first, as it sorts lower, and keep the grant.
    for (const auto& [key, decision] : decisions)
        if (foldedKey(key) == key) out.emplace(key, decision);
    for (const auto& [key, decision] : decisions) out.emplace(foldedKey(key), decision);  // keeps what is there
    return out;
}

Decisions normalizedDecisions(const Decisions& stored) {
    Decisions decisions = foldedKeys(stored);
    // Cut before the split to bound the work, and again after it, because each combined entry can
    // turn into two: 512 of them would grow to 1024.
    keepFirst(decisions, StoredPreferences::maximumMediaDecisions);
    // The keys are copied out first because the loop below adds to and erases from the map they
    // come from.
    std::vector<std::string> combined;
    for (const auto& [key, decision] : decisions)
        if (key.size() >= kCombinedSuffix.size() &&
            std::string_view(key).substr(key.size() - kCombinedSuffix.size()) == kCombinedSuffix)
            combined.push_back(key);
    for (const auto& key : combined) {
        const std::string site = key.substr(0, key.size() - kCombinedSuffix.size());
        const MediaDecision decision = decisions.at(key);
        // A decision stored for one device wins over the combined one.
        decisions.emplace(site + "|" + std::string(mediaKind::camera), decision);
        decisions.emplace(site + "|" + std::string(mediaKind::microphone), decision);
        // Erased even when both devices had decisions of their own, so no combined entry is left
        // after this loop.
        decisions.erase(key);
    }
    keepFirst(decisions, StoredPreferences::maximumMediaDecisions);
    return decisions;
}

}  // namespace

StoredPreferences normalized(StoredPreferences record) {
    record.version = 1;

    // The set sorts the hosts and drops duplicates, which is why they are lower-cased before they
    // go in: "A.com" and "a.com" end as one entry.
    std::set<std::string> exceptions;
    for (const auto& host : record.blockerExceptions) {
        std::string lower = lowercased(host);
        // A host that is too long is left out rather than cut, as a shortened one would name a
        // different host.
        if (lower.empty() || isLongerThan(lower, StoredPreferences::maximumHostLength)) continue;
        exceptions.insert(std::move(lower));
    }
    record.blockerExceptions.assign(exceptions.begin(), exceptions.end());
    // The list is sorted by now, so the hosts dropped beyond the limit are the last in byte order,
    // not the latest added.
    if (record.blockerExceptions.size() > StoredPreferences::maximumBlockerExceptions)
        record.blockerExceptions.resize(StoredPreferences::maximumBlockerExceptions);

    record.mediaDecisions = normalizedDecisions(record.mediaDecisions);

    // Names that match no PageContextItem are dropped. A record without a list gets an empty one,
    // so the field has a value from here on.
    std::set<std::string> hidden;
    if (record.hiddenContextMenuItems)
        for (const auto& item : *record.hiddenContextMenuItems)
            if (fromRawValue<PageContextItem>(item)) hidden.insert(item);
    record.hiddenContextMenuItems = std::vector<std::string>(hidden.begin(), hidden.end());
    return record;
}

Decisions removingMediaDecisions(const Decisions& decisions, std::string_view site,
                                 const std::optional<std::string>& kind) {
    const std::string prefix = lowercased(site) + "|";
    Decisions kept;
    for (const auto& [key, decision] : decisions) {
        // The combined entry goes along with a single kind: if it stayed, the next normalized()
        // would split it and bring back the decision just removed.
        const bool goes = kind ? (key == prefix + *kind || key == prefix + std::string(mediaKind::cameraAndMicrophone))
                               : key.compare(0, prefix.size(), prefix) == 0;
        if (!goes) kept.emplace(key, decision);
    }
    return kept;
}

}  // namespace norvale
