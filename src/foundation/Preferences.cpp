/*
 * Loads the settings record, applies changes to it in memory and writes it back after a delay. The
 * setters change stored_ before they call an observer table, so an action that reads stored() sees
 * the new value. They then rely on one shared delayed task, which turns a burst of changes into a
 * single write. When writable_ is false the setters still work and still notify, but nothing
 * reaches the disk.
 */
#include "foundation/Preferences.hpp"

#include "foundation/Appearance.hpp"
#include "foundation/Language.hpp"
#include "foundation/Messages.hpp"
#include "foundation/UnicodeText.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace norvale {

Preferences::Preferences(std::optional<AtomicJSONFile> file, Scheduler& scheduler)
    : file_(std::move(file)), pendingSave_(scheduler) {
    StoredPreferences record;
    if (!file_) {
        // With saving off, scheduleSave() returns early and no timer is started for a store that
        // lives in memory.
        writable_ = false;
    } else {
        try {
            if (auto loaded = file_->load<StoredPreferences>()) record = std::move(*loaded);
        } catch (const StoredFileError& error) {
            // Set aside; the next save writes a fresh file under the usual name.
            warning_.set(preferencesPreservedMessage(error.preservedName()));
        } catch (const std::exception& error) {
            // The file is there but cannot be examined: never overwrite it.
            writable_ = false;
            warning_.set(preferencesReadFailedMessage(errorDescription(error)));
        }
    }
    // Default and loaded records pass through the same clean-up. The result is not saved here, so
    // the file keeps its old content until a save runs.
    stored_.set(normalized(std::move(record)));
}

std::optional<AtomicJSONFile> Preferences::fileInStateFolder() {
    try {
        return AtomicJSONFile::inStateFolder(StoredPreferences::fileName, StoredPreferences::maximumBytes);
    } catch (const std::exception&) {
        // The constructor accepts the missing file and runs in memory, so a failure here does not
        // stop the application.
        return std::nullopt;
    }
}

void Preferences::scheduleSave() {
    if (!writable_) return;
    // The task dies with the store, so it never outlives it.
    pendingSave_.replace(saveDelay, [this] { save(); });
}

void Preferences::save() {
    // A direct call also replaces the scheduled write, which would otherwise write the same record
    // a second time.
    pendingSave_.cancel();
    if (!writable_ || !file_) return;
    try {
        // Cleans a copy and leaves stored() as it is. This covers changes made through
        // storeField() or setStored(), which skip the clean-up.
        file_->save(normalized(stored()));
    } catch (const std::exception& error) {
        // Not retried: the next change or the quit tries again.
        warning_.set(preferencesSaveFailedMessage(errorDescription(error)));
    }
}

template <class F>
void Preferences::updateRecord(F&& change) {
    const bool blockerWasEnabled = stored().contentBlockerEnabled;
    // Must be a copy: a reference would follow the edit below, and the comparison would find no
    // difference.
    const auto exceptionsBefore = stored().blockerExceptions;
    stored_.edit(std::forward<F>(change));
    // The edit has already notified once with the raw change. This notifies a second time only if
    // the clean-up altered something, so observers of the record may briefly see an uncleaned
    // value.
    stored_.set(normalized(stored()));
    // Compares the cleaned record with the earlier one, so blocker observers also run when the
    // clean-up itself changed the exceptions.
    if (stored().contentBlockerEnabled != blockerWasEnabled || stored().blockerExceptions != exceptionsBefore)
        contentRuleObservers_.callAll();
    scheduleSave();
}

template <class F>
void Preferences::storeField(F&& change) {
    stored_.edit(std::forward<F>(change));
    scheduleSave();
}

void Preferences::setSearchEngine(SearchEngine engine) {
    updateRecord([&](StoredPreferences& p) { p.searchEngine = engine; });
}

void Preferences::resetDownloadDirectory() {
    updateRecord([](StoredPreferences& p) { p.downloadDirectoryBookmark.reset(); });
}

void Preferences::turnOffSync() {
    updateRecord([](StoredPreferences& p) { p.syncEnabled = false; });
}

void Preferences::setSyncEnabled(bool enabled) {
    updateRecord([&](StoredPreferences& p) { p.syncEnabled = enabled; });
}

void Preferences::setFlag(std::optional<bool> StoredPreferences::*flag, bool value) {
    // Stores the value explicitly even if it equals the fallback of an absent flag, and notifies
    // and saves without comparing.
    updateRecord([&](StoredPreferences& p) { p.*flag = value; });
}

void Preferences::setDownloadDirectoryBookmark(Bytes bookmark) {
    updateRecord([&](StoredPreferences& p) { p.downloadDirectoryBookmark = std::move(bookmark); });
}

void Preferences::setLanguage(AppLanguage language) {
    // An absent language counts as English, so choosing English on a new record leaves the field
    // absent and saves nothing.
    if (stored().language.value_or(AppLanguage::en) == language) return;
    storeField([&](StoredPreferences& p) { p.language = language; });
    // Comes before languageObservers_, so their actions run with the new language in place.
    // Observers of stored() have already run inside storeField(), before this switch, and are the
    // wrong place to rebuild texts.
    LanguageCenter::shared().setLanguage(language);
    languageObservers_.callAll();
}

void Preferences::setAppearance(AppAppearance appearance) {
    if (stored().appearance.value_or(AppAppearance::light) == appearance) return;
    storeField([&](StoredPreferences& p) { p.appearance = appearance; });
    applyAppearance(appearance);
}

void Preferences::setHistoryEnabled(bool enabled) {
    if (stored().historyEnabled == enabled) return;
    storeField([&](StoredPreferences& p) { p.historyEnabled = enabled; });
}

void Preferences::setContentBlockerEnabled(bool enabled) {
    if (stored().contentBlockerEnabled == enabled) return;
    stored_.edit([&](StoredPreferences& p) { p.contentBlockerEnabled = enabled; });
    contentRuleObservers_.callAll();
    scheduleSave();
}

void Preferences::setDeveloperToolsEnabled(bool enabled) {
    if (stored().developerToolsEnabled.value_or(true) == enabled) return;
    storeField([&](StoredPreferences& p) { p.developerToolsEnabled = enabled; });
}

void Preferences::setImageDirectoryBookmark(std::optional<Bytes> bookmark) {
    storeField([&](StoredPreferences& p) { p.imageDirectoryBookmark = std::move(bookmark); });
}

bool Preferences::isContextMenuItemVisible(PageContextItem item) const {
    // Checked before the list, so no stored setting can make this item visible.
    if (item == PageContextItem::developerInspector) return false;
    const auto& hidden = stored().hiddenContextMenuItems;
    // The list names hidden items, so without a list everything else is shown.
    if (!hidden) return true;
    const auto raw = rawValue(item);
    return std::find(hidden->begin(), hidden->end(), raw) == hidden->end();
}

void Preferences::setContextMenuItemVisible(PageContextItem item, bool visible) {
    const auto& current = stored().hiddenContextMenuItems;
    // Working on sets removes duplicates and lets the change be detected by comparison. The list
    // is written back in sorted order: hiding imageSave when pagePrint is hidden gives imageSave,
    // pagePrint.
    const std::set<std::string> before =
        current ? std::set<std::string>(current->begin(), current->end()) : std::set<std::string>{};
    std::set<std::string> after = before;
    if (visible)
        after.erase(std::string(rawValue(item)));
    else
        after.insert(std::string(rawValue(item)));
    if (after == before) return;
    stored_.edit(
        [&](StoredPreferences& p) { p.hiddenContextMenuItems = std::vector<std::string>(after.begin(), after.end()); });
    stored_.set(normalized(stored()));
    scheduleSave();
}

bool Preferences::isBlockerEnabled(const std::optional<std::string_view>& host) const {
    if (!stored().contentBlockerEnabled) return false;
    if (!host) return true;
    const std::string lower = lowercased(*host);
    if (lower.empty()) return true;
    const auto& exceptions = stored().blockerExceptions;
    return std::find(exceptions.begin(), exceptions.end(), lower) == exceptions.end();
}

bool Preferences::setBlockerException(std::string_view host, bool exception) {
    const std::string lower = lowercased(host);
    if (lower.empty()) return false;
    const auto& current = stored().blockerExceptions;
    const std::set<std::string> before(current.begin(), current.end());
    std::set<std::string> after = before;
    if (exception)
        after.insert(lower);
    else
        after.erase(lower);
    // Precedes the limit check, so adding a host that is already listed succeeds even when the
    // list is full.
    if (after == before) return true;
    // A new exception is refused rather than another site's dropped from the
    // list; a removal always goes through.
    if (exception && after.size() > StoredPreferences::maximumBlockerExceptions) return false;
    stored_.edit([&](StoredPreferences& p) { p.blockerExceptions.assign(after.begin(), after.end()); });
    contentRuleObservers_.callAll();
    scheduleSave();
    return true;
}

std::string Preferences::blockerExceptionLimitText() {
    // The number is written out in both texts, so it has to be changed together with
    // StoredPreferences::maximumBlockerExceptions.
    return localizedText("At most 512 sites can be exempt from the content blocker.",
                         "İçerik engelleyiciden en fazla 512 site muaf tutulabilir.");
}

std::optional<MediaDecision> Preferences::mediaDecision(std::string_view site, std::string_view kind) const {
    // The combined answer is derived from the two devices. Camera granted with microphone denied
    // gives deny; camera granted with microphone undecided gives none.
    if (kind == mediaKind::cameraAndMicrophone) {
        const auto camera = mediaDecision(site, mediaKind::camera);
        const auto microphone = mediaDecision(site, mediaKind::microphone);
        if (camera == MediaDecision::deny || microphone == MediaDecision::deny) return MediaDecision::deny;
        if (camera == MediaDecision::grant && microphone == MediaDecision::grant) return MediaDecision::grant;
        return std::nullopt;
    }
    const auto& decisions = stored().mediaDecisions;
    const auto it = decisions.find(mediaDecisionKey(site, kind));
    if (it == decisions.end()) return std::nullopt;
    return it->second;
}

void Preferences::setMediaDecision(MediaDecision decision, std::string_view site, std::string_view kind) {
    if (kind == mediaKind::cameraAndMicrophone) {
        // Stored as two separate decisions, so each device can later be changed alone and a deny
        // reaches the observers once per device.
        setMediaDecision(decision, site, mediaKind::camera);
        setMediaDecision(decision, site, mediaKind::microphone);
        return;
    }
    if (site.empty()) return;
    const std::string key = mediaDecisionKey(site, kind);
    const auto& decisions = stored().mediaDecisions;
    // A new site is refused once the list is full; changing a kept one works.
    if (decisions.size() >= StoredPreferences::maximumMediaDecisions && !decisions.count(key)) return;
    stored_.edit([&](StoredPreferences& p) { p.mediaDecisions[key] = decision; });
    // A grant is not announced. A deny is announced even if it was already stored, since nothing
    // is compared first.
    if (decision == MediaDecision::deny) permissionObservers_.callAll(std::string(site), std::string(kind));
    scheduleSave();
}

std::vector<std::string> Preferences::mediaDecisionHosts() const {
    std::set<std::string> hosts;
    for (const auto& [key, decision] : stored().mediaDecisions) {
        // The first non-empty piece of the key cut at "|".
        std::size_t start = 0;
        while (start < key.size() && key[start] == '|') ++start;
        if (start == key.size()) continue;
        // For "example.com|camera" this takes "example.com". Without a further bar the count runs
        // past the end and substr takes the rest. The set lists a site with several decisions
        // once.
        hosts.insert(key.substr(start, key.find('|', start) - start));
    }
    return {hosts.begin(), hosts.end()};
}

void Preferences::removeMediaDecisions(std::string_view site, const std::optional<std::string>& kind) {
    // Built before the edit, from the record as it stands. Observers are told afterwards even if
    // no entry matched.
    auto kept = removingMediaDecisions(stored().mediaDecisions, site, kind);
    stored_.edit([&](StoredPreferences& p) { p.mediaDecisions = std::move(kept); });
    permissionObservers_.callAll(std::string(site), kind);
    scheduleSave();
}

void Preferences::resetMediaDecisions() {
    if (stored().mediaDecisions.empty()) return;
    // Collected before the clearing, which would leave no hosts to report.
    const auto hosts = mediaDecisionHosts();
    stored_.edit([](StoredPreferences& p) { p.mediaDecisions.clear(); });
    for (const auto& host : hosts) permissionObservers_.callAll(host, std::nullopt);
    scheduleSave();
}

void Preferences::resetCameraAndMicrophoneDecisions() {
    std::map<std::string, MediaDecision> kept;
    // (site, device) pairs in key order; the combined kind stands for both.
    std::set<std::pair<std::string, std::string>> revoked;
    for (const auto& [key, decision] : stored().mediaDecisions) {
        // Splits at the last bar, so "example.com|location" gives the kind "location" and is kept.
        // A key without a bar has an empty kind and is kept too.
        const auto bar = key.rfind('|');
        const std::string_view kind = bar == std::string::npos ? std::string_view() : std::string_view(key).substr(bar + 1);
        const std::string site = key.substr(0, bar == std::string::npos ? key.size() : bar);
        const bool both = kind == mediaKind::cameraAndMicrophone;
        if (both || kind == mediaKind::camera) revoked.emplace(site, mediaKind::camera);
        if (both || kind == mediaKind::microphone) revoked.emplace(site, mediaKind::microphone);
        if (!both && kind != mediaKind::camera && kind != mediaKind::microphone) kept.emplace(key, decision);
    }
    // With no camera or microphone entry there is nothing to announce or save.
    if (revoked.empty()) return;
    stored_.edit([&](StoredPreferences& p) { p.mediaDecisions = std::move(kept); });
    // Runs after the record is replaced, so an action that asks for the decision no longer finds
    // it. A site with both a combined and a camera entry is still reported once for each device.
    for (const auto& [site, kind] : revoked) permissionObservers_.callAll(site, kind);
    scheduleSave();
}

}  // namespace norvale
