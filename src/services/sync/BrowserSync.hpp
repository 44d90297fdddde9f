#pragma once

#include "foundation/Observable.hpp"
#include "foundation/Preferences.hpp"
#include "foundation/Scheduler.hpp"
#include "services/bookmarks/BookmarkStore.hpp"
#include "services/sync/KeyValueStore.hpp"
#include "services/sync/SyncDefaults.hpp"
#include "services/sync/SyncRecords.hpp"
#include "services/sync/SyncedTabState.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvale {

// The computer's host name; empty when the system gives none.
std::string localHostName();

// What a sync service takes from its surroundings; tests put in their own.
struct BrowserSyncOptions {
    Scheduler* scheduler = &Scheduler::main();
    // The wall clock for snapshots and deletion marks.
    std::function<Date()> clock = Date::now;
    // This computer's name for the others; empty when it has none.
    std::function<std::string()> hostName = localHostName;
    // The service's own settings; none keeps them in memory.
    std::optional<AtomicJSONFile> defaultsFile = SyncDefaults::fileInStateFolder();
};

// The one sync service of the application: bookmarks and the open tabs of
// every non-private window travel between the person's computers through the
// sync store. It publishes a status line and the snapshots of every computer's
// open pages for the settings panel. Main thread only.
//
// Sync is allowed while the store is available and the sync switch of the
// preferences is not explicitly off; otherwise every entry point returns at
// once.
class BrowserSync {
public:
    static constexpr double pushDelay = 2.0;  // seconds after the last request
    // The open-tab state kept on this computer.
    static constexpr std::size_t maximumSavedStateBytes = 700'000;
    // An account identity kept from an earlier check; a larger one proves
    // nothing.
    static constexpr std::size_t maximumStoredIdentityBytes = 65'536;

    using PagesProvider = std::function<std::vector<SyncedPage>()>;
    using TabsApplier = std::function<void(const std::vector<SyncedTabRecord>&)>;

    using Options = BrowserSyncOptions;

    // Without a store, the sync folder of the state folder is used when it
    // exists; with neither, sync is not available for this run.
    BrowserSync(BookmarkStore& bookmarks, Preferences& preferences, std::unique_ptr<KeyValueStore> store = nullptr,
                Options options = {});
    BrowserSync(const BrowserSync&) = delete;
    BrowserSync& operator=(const BrowserSync&) = delete;
    ~BrowserSync();

    // The snapshots of every computer in the store, this one's included,
    // newest first.
    const std::vector<SyncedDevice>& devices() const { return devices_.get(); }
    sigc::connection observeDevices(sigc::slot<void()> slot) { return devices_.observe(std::move(slot)); }
    const std::string& status() const { return status_.get(); }
    sigc::connection observeStatus(sigc::slot<void()> slot) { return status_.observe(std::move(slot)); }

    bool available() const { return available_; }
    KeyValueStore* cloud() const { return cloud_.get(); }
    const std::string& deviceID() const { return deviceID_; }
    bool pushPending() const { return pending_.pending(); }
    bool merging() const { return merging_; }
    const SyncedTabState& tabState() const { return tabState_; }
    const SyncDefaults& defaults() const { return defaults_; }

    // Installed by the window registry: the open pages of all non-private
    // windows, and the hand-over of the merged tab records.
    void setPages(PagesProvider pages) { pages_ = std::move(pages); }
    void setApplyTabs(TabsApplier applyTabs) { applyTabs_ = std::move(applyTabs); }

    // At launch, on activation and from "Refresh Sync": checks the account,
    // brings the store up to date, pulls and schedules a push.
    void syncNow();
    // Merges local and remote open tabs, applies remote bookmarks and device
    // snapshots and saves the tab state. Checks neither the switch nor the
    // account: its callers do.
    void pull();
    // Pushes pushDelay seconds after the last request; nothing while a pull
    // applies remote data.
    void schedulePush();
    // Pulls, then writes this computer's bookmark replica, open-tab replica and
    // snapshot, each only when its bytes changed.
    void push();
    // False only when the store now belongs to another account; then sync is
    // off and everything of the old account is cleared.
    bool verifyAccountIdentity();
    // The snapshots of the other computers, in the order of devices().
    std::vector<SyncedDevice> otherDevices() const;

    // The settings panel's switch.
    enum class SyncSwitch { on, off };
    void setSyncSwitch(SyncSwitch position);

    // What the store reports of changes from outside.
    void handleExternalChange(std::optional<KeyValueStore::ChangeReason> reason);

private:
    bool allowed() const;
    void applyRemoteBookmarksAndDevices();
    std::optional<SyncedDevice> loadDeviceSnapshot(const Bytes& data) const;
    // The account identity this computer last checked, when it is one.
    std::optional<Uuid> storedIdentity() const;
    // Whether another computer's snapshot pushed under the stored account
    // identity was read; pulling notes it.
    bool heardOtherComputers() const;
    void notePeerRecords();
    // Everything of the old account goes; sync is turned off.
    void resetForNewAccount();
    // The status line is made again in the new language whenever the
    // interface language changes.
    using StatusText = std::function<std::string()>;
    void setStatus(StatusText text);

    BookmarkStore& bookmarks_;
    Preferences& preferences_;
    Options options_;
    SyncDefaults defaults_;
    bool available_ = false;
    std::unique_ptr<KeyValueStore> cloud_;
    std::string deviceID_;
    Observable<std::vector<SyncedDevice>> devices_;
    Observable<std::string> status_;
    StatusText statusText_;
    sigc::connection languageChanges_;
    DelayedTask pending_;
    PagesProvider pages_;
    TabsApplier applyTabs_;
    bool merging_ = false;
    SyncedTabState tabState_;
    sigc::connection storeChanges_;

    // Counts the changes of the bookmark records, so that work on unchanged
    // bookmarks is not done again: merging is idempotent, so a bookmark value
    // applied before needs no second application until either changes.
    std::uint64_t bookmarkGeneration_ = 0;
    sigc::connection bookmarkChanges_;
    struct AppliedValue {
        Bytes value;
        std::uint64_t generation = 0;
    };
    std::map<std::string, AppliedValue> appliedBookmarks_;
    // This computer's bookmark replica as last encoded, and for which records.
    std::optional<std::pair<std::uint64_t, std::string>> bookmarkText_;
};

}  // namespace norvale
