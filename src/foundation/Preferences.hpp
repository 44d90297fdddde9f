#pragma once

#include "foundation/AtomicJSONFile.hpp"
#include "foundation/Observable.hpp"
#include "foundation/ObserverTable.hpp"
#include "foundation/Scheduler.hpp"
#include "foundation/StoredPreferences.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvale {

// The one settings store of the application, on the main thread. It holds the
// current record, keeps it clean, writes it 0.6 seconds after the last change
// (and at once on request), and tells its observers about content-blocking
// settings, site permission decisions and the interface language.
//
// Everyone reads a setting as the field of stored(), with the fallback of an
// absent value; everyone changes one through the operations below.
class Preferences {
public:
    static constexpr double saveDelay = 0.6;  // seconds after the last change

    // Loads the file: a missing file gives a new record; an unreadable one
    // has been set aside and gives a new record and a warning; any other
    // failure gives a new record, a warning, and no saving for this run.
    // Without a file nothing is ever read or written. Writes nothing itself.
    explicit Preferences(std::optional<AtomicJSONFile> file, Scheduler& scheduler = Scheduler::main());
    Preferences(const Preferences&) = delete;
    Preferences& operator=(const Preferences&) = delete;

    // The preferences file in the state folder; none when the folder is
    // unavailable (the store then keeps its settings in memory).
    static std::optional<AtomicJSONFile> fileInStateFolder();

    const StoredPreferences& stored() const { return stored_.get(); }
    // Replaces the record (silently when equal) and does nothing else: no
    // clean-up, no observer, no save.
    void setStored(StoredPreferences record) { stored_.set(std::move(record)); }
    sigc::connection observeStored(sigc::slot<void()> slot) { return stored_.observe(std::move(slot)); }

    // A warning about reading or writing the file, for the settings panel.
    const std::optional<std::string>& warning() const { return warning_.get(); }
    void setWarning(std::optional<std::string> warning) { warning_.set(std::move(warning)); }
    sigc::connection observeWarning(sigc::slot<void()> slot) { return warning_.observe(std::move(slot)); }

    bool writable() const { return writable_; }
    const std::optional<AtomicJSONFile>& file() const { return file_; }
    bool savePending() const { return pendingSave_.pending(); }

    // Replaces any scheduled save by one saveDelay from now.
    void scheduleSave();
    // Writes the cleaned record now; a failure becomes the warning.
    void save();

    // Single settings. A record update cleans the record and always saves; a
    // compare-first setter does nothing at all when the value (with its
    // fallback) is already set.
    void setSearchEngine(SearchEngine engine);
    void resetDownloadDirectory();
    void turnOffSync();
    void setSyncEnabled(bool enabled);
    // For restoreWindows, selectNewLinkTabs, askDownloadLocation and
    // automaticallySleepsTabs.
    void setFlag(std::optional<bool> StoredPreferences::*flag, bool value);
    void setDownloadDirectoryBookmark(Bytes bookmark);
    void setLanguage(AppLanguage language);
    void setAppearance(AppAppearance appearance);
    void setHistoryEnabled(bool enabled);
    void setContentBlockerEnabled(bool enabled);
    void setDeveloperToolsEnabled(bool enabled);
    void setImageDirectoryBookmark(std::optional<Bytes> bookmark);

    // Page menu items. The inspector item is never shown in the menu.
    bool isContextMenuItemVisible(PageContextItem item) const;
    void setContextMenuItemVisible(PageContextItem item, bool visible);

    // Whether the content blocker applies to a page of `host` (none: any page).
    bool isBlockerEnabled(const std::optional<std::string_view>& host) const;
    // `exception` true turns blocking off on the host, false on again.
    // Returns false when the change is refused: an empty host, or a new
    // exception while maximumBlockerExceptions are stored (show
    // blockerExceptionLimitText() then, and reload nothing). Removing always
    // works.
    bool setBlockerException(std::string_view host, bool exception);
    static std::string blockerExceptionLimitText();

    // Site permission decisions; `kind` is camera, microphone, location or
    // the combined camera-and-microphone (mediaKind).
    std::optional<MediaDecision> mediaDecision(std::string_view site, std::string_view kind) const;
    void setMediaDecision(MediaDecision decision, std::string_view site, std::string_view kind);
    // The sites that have a decision, sorted.
    std::vector<std::string> mediaDecisionHosts() const;
    void removeMediaDecisions(std::string_view site, const std::optional<std::string>& kind = std::nullopt);
    void resetMediaDecisions();
    // Forgets every camera and microphone decision (the combined kind of
    // older files included) and keeps the others, such as location. The
    // observers hear each site once per device it had a decision for.
    void resetCameraAndMicrophoneDecisions();

    // Told when content-blocking settings change.
    ObserverTable<Preferences>& contentRuleObservers() { return contentRuleObservers_; }
    // Told with the site (as passed) and the kind (none: every kind) when a
    // decision is revoked or set to deny.
    ObserverTable<Preferences, std::string, std::optional<std::string>>& permissionObservers() {
        return permissionObservers_;
    }
    // Told after the interface language changed.
    ObserverTable<Preferences>& languageObservers() { return languageObservers_; }

private:
    // Changes one field in place, cleans the record, tells the content-rule
    // observers when blocking settings changed, and schedules a save.
    template <class F>
    void updateRecord(F&& change);
    // Changes one field in place and schedules a save; nothing else.
    template <class F>
    void storeField(F&& change);

    Observable<StoredPreferences> stored_;
    Observable<std::optional<std::string>> warning_;
    std::optional<AtomicJSONFile> file_;
    DelayedTask pendingSave_;
    bool writable_ = true;
    ObserverTable<Preferences> contentRuleObservers_;
    ObserverTable<Preferences, std::string, std::optional<std::string>> permissionObservers_;
    ObserverTable<Preferences> languageObservers_;
};

}  // namespace norvale
