/*
 * Shares bookmarks and open tabs between computers through a key-value store in which each
 * computer writes three values under its own device ID. A pull merges the stored values into the
 * local state; a push checks the account identity, pulls, and then writes the values that differ.
 * Local edits and outside changes lead to a delayed push, except while a merge is running. The
 * identity last seen is remembered, and if it changes after another computer has been heard under
 * it, sync is switched off instead of mixing two sets of data. A counter of bookmark changes tells
 * when encoded text or merged lists are out of date.
 */
#include "services/sync/BrowserSync.hpp"

#include "foundation/Errors.hpp"
#include "foundation/Language.hpp"
#include "foundation/Messages.hpp"
#include "foundation/UnicodeText.hpp"
#include "services/sync/SyncFolderStore.hpp"

#include <limits.h>
#include <unistd.h>
#include <algorithm>
#include <exception>
#include <unordered_set>

namespace norvale {

namespace {

std::string offText() { return localizedText("Sync is off.", "Eşitleme kapalı."); }

std::string missingFolderText(const std::string& folder) {
    return localizedText(
        "The sync folder " + folder + " does not exist. Create it, share it with your file-sync tool and restart Norvale.",
        "Eşitleme klasörü " + folder +
            " yok. Klasörü oluşturun, dosya eşitleme aracınızla paylaşın ve Norvale’yi yeniden başlatın.");
}

std::string unreachableText() {
    return localizedText("Could not reach the sync folder.", "Eşitleme klasörüne ulaşılamadı.");
}

std::string onText() {
    return localizedText("Sync is on. The sync folder decides when the transfer happens.",
                         "Eşitleme açık. Aktarım zamanı eşitleme klasörü tarafından belirlenir.");
}

std::string overLimitText() {
    return localizedText("The data to sync exceeds the limit; your local records are preserved.",
                         "Eşitlenecek veri sınırı aşıyor; yerel kayıtlarınız korunuyor.");
}

std::string bookmarksOverLimitText() {
    return localizedText("Bookmarks exceed the sync limit; open tabs are still synced.",
                         "Yer imleri eşitleme sınırını aşıyor; açık sekmeler eşitlenmeye devam ediyor.");
}

std::string bookmarksUnreadableText() {
    return localizedText("Some bookmarks in the sync folder could not be read; your existing records are preserved.",
                         "Eşitleme klasöründeki bazı yer imleri okunamadı; mevcut kayıtlar korunuyor.");
}

std::string accountCheckText() {
    return localizedText("The sync folder changed. Check the folder before turning sync back on.",
                         "Eşitleme klasörü değişti. Eşitlemeyi yeniden açmadan önce klasörü kontrol edin.");
}

std::string accountChangedText() {
    return localizedText("The sync folder changed. Sync was turned off; check the folder before turning it back on.",
                         "Eşitleme klasörü değişti. Eşitleme kapatıldı; yeniden açmadan önce klasörü kontrol edin.");
}

std::string spaceFullText() {
    return localizedText("The sync folder is full; your local records are preserved.",
                         "Eşitleme klasörü dolu; yerel kayıtlarınız korunuyor.");
}

std::string computerName() { return localizedText("Computer", "Bilgisayar"); }

template <class T>
std::optional<T> decodeValue(const Bytes& data, std::size_t limit) {
    // The size is tested before parsing, so an oversized value costs no decoding. Too large, not
    // JSON and wrongly shaped all come back as none.
    if (data.size() > limit) return std::nullopt;
    try {
        return json::decode<T>(json::parse(textOf(data)));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::string localHostName() {
    // The zeroed buffer is one byte longer than the length passed on, so a cut-off name still ends
    // in a zero. On failure the name is empty, and push puts a general one in its place.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

// defaults_ and pending_ are built from options_, so options_ has to be declared before them in
// the class.
BrowserSync::BrowserSync(BookmarkStore& bookmarks, Preferences& preferences, std::unique_ptr<KeyValueStore> store,
                         Options options)
    : bookmarks_(bookmarks),
      preferences_(preferences),
      options_(std::move(options)),
      defaults_(std::move(options_.defaultsFile)),
      pending_(*options_.scheduler) {
    setStatus(offText);
    languageChanges_ = LanguageCenter::shared().observe([this] {
        if (statusText_) status_.set(statusText_());
    });
    // Stays empty when a store is handed in; the missing-folder message is used only when the
    // store was to be opened here.
    std::string folder;
    if (!store) {
        folder = SyncFolderStore::folderInStateFolder();
        store = SyncFolderStore::open(folder, *options_.scheduler);
    }
    // Must be read before the move on the next line, which leaves the pointer null.
    available_ = store != nullptr;
    cloud_ = std::move(store);

    // An identifier that could not name this computer's keys is replaced.
    const auto& stored = defaults_.values().deviceID;
    deviceID_ = stored && sync_keys::isDeviceIdentifier(*stored) ? *stored : Uuid::random().text();
    // Written back so that a newly drawn identifier still names the same keys at the next start.
    defaults_.setDeviceID(deviceID_);

    // A saved state that is too large or unreadable counts as an empty one.
    if (const auto& saved = defaults_.values().openTabs)
        tabState_ = decodeValue<SyncedTabState>(*saved, maximumSavedStateBytes).value_or(SyncedTabState{});

    // Counts every change of the records, local or merged. Work done for an earlier number is
    // known to be stale.
    bookmarkChanges_ = bookmarks_.observeRecords([this] { ++bookmarkGeneration_; });
    if (cloud_)
        storeChanges_ = cloud_->observeExternalChanges(
            [this](const KeyValueStore::ExternalChange& change) { handleExternalChange(change.reason); });
    if (!available_) setStatus([folder] { return missingFolderText(folder); });
}

BrowserSync::~BrowserSync() {
    // The callbacks hold a bare pointer to this object, so they are cut off before its members go.
    languageChanges_.disconnect();
    storeChanges_.disconnect();
    bookmarkChanges_.disconnect();
}

// A switch that was never set counts as on.
bool BrowserSync::allowed() const { return available_ && cloud_ && preferences_.stored().syncEnabled.value_or(true); }

void BrowserSync::syncNow() {
    if (!allowed()) return;
    // On a refusal the status already gives the reason, so nothing is added here.
    if (!verifyAccountIdentity()) return;
    if (cloud_->synchronize()) {
        pull();
        schedulePush();
    } else {
        setStatus(unreachableText);
    }
}

// Returns false only after sync has been switched off. A missing or unreadable identity proves no
// change and lets sync go on.
bool BrowserSync::verifyAccountIdentity() {
    const auto token = cloud_ ? cloud_->accountIdentity() : std::nullopt;
    if (!token) return true;
    // A copy, because the next line overwrites the stored value. Storing the new identity before
    // the comparison means that the next check, once sync is back on, finds no difference.
    const auto stored = defaults_.values().accountIdentity;
    defaults_.setAccountIdentity(bytesOf(*token));
    if (!stored || stored->size() > maximumStoredIdentityBytes) return true;
    const auto before = Uuid::parse(textOf(*stored));
    const auto now = Uuid::parse(*token);
    // Inconclusive unless both are identities.
    if (!before || !now || *before == *now) return true;
    // First set-up: the identity the file-sync tool kept is adopted.
    if (!heardOtherComputers()) return true;
    resetForNewAccount();
    // The stored identity is the new account's now, whose other computers
    // have not been heard yet.
    defaults_.setPeerRecordsRead(false);
    setStatus(accountCheckText);
    return false;
}

// The status is kept as a function, not as text, so that a change of language can word the same
// state anew.
void BrowserSync::setStatus(StatusText text) {
    statusText_ = std::move(text);
    status_.set(statusText_());
}

bool BrowserSync::heardOtherComputers() const { return defaults_.values().peerRecordsRead.value_or(false); }

std::optional<Uuid> BrowserSync::storedIdentity() const {
    const auto& stored = defaults_.values().accountIdentity;
    if (!stored || stored->size() > maximumStoredIdentityBytes) return std::nullopt;
    return Uuid::parse(textOf(*stored));
}

void BrowserSync::notePeerRecords() {
    if (!cloud_ || heardOtherComputers()) return;
    // Only a snapshot that names the identity this computer holds proves that
    // another computer pushed under it. Records that merely exist may have
    // come over before the identity file they were written under.
    const auto identity = storedIdentity();
    // Without this return, a snapshot that names no account would compare equal to an absent
    // identity and pass as proof.
    if (!identity) return;
    const std::string own = sync_keys::deviceSnapshot(deviceID_);
    for (const auto& [key, value] : cloud_->values()) {
        if (!key.starts_with(sync_keys::deviceSnapshotPrefix) || key == own) continue;
        const auto device = decodeValue<SyncedDevice>(value, sync_keys::maximumDeviceSnapshotBytes);
        if (device && device->account == identity) {
            defaults_.setPeerRecordsRead(true);
            return;
        }
    }
}

// Drops the tab state both in memory and on disk, so that tabs merged under the old identity are
// not carried into the new one. Bookmarks and the device ID stay.
void BrowserSync::resetForNewAccount() {
    tabState_ = SyncedTabState{};
    defaults_.setOpenTabs(std::nullopt);
    preferences_.turnOffSync();
    pending_.cancel();
    devices_.set({});
    setStatus(offText);
}

// Without both a page provider and a tab applier, only bookmarks and devices are taken in and the
// tab state is left alone.
void BrowserSync::pull() {
    notePeerRecords();
    if (!(cloud_ && pages_ && applyTabs_)) {
        applyRemoteBookmarksAndDevices();
        return;
    }
    // Changes the windows and the bookmark store report while remote data is
    // applied are not local changes: they schedule no push.
    merging_ = true;
    // The destructor clears the flag on every way out, exceptions included; a flag left set would
    // block all later pushes.
    struct MergeEnd {
        bool& merging;
        ~MergeEnd() { merging = false; }
    } mergeEnd{merging_};

    const Date now = options_.clock();
    // Copies, so the whole merge works with the same two functions even if a callback replaces the
    // members.
    const PagesProvider pages = pages_;
    const TabsApplier applyTabs = applyTabs_;
    tabState_.mergeLocal(pages(), deviceID_, now);
    applyRemoteBookmarksAndDevices();
    for (const auto& [key, value] : cloud_->values()) {
        // The prefix also matches this computer's own replica, which is merged like the others.
        if (!key.starts_with(sync_keys::openTabReplicaPrefix)) continue;
        const auto replica = decodeValue<std::vector<SyncedTabRecord>>(value, sync_keys::maximumOpenTabReplicaBytes);
        // A replica that is unreadable or has too many records is passed over without a status,
        // unlike an unreadable bookmark list.
        if (!replica || replica->size() > sync_keys::maximumOpenTabReplicaRecords) continue;
        tabState_.acceptRemote(*replica, now);
    }
    tabState_.dropExpiredMarks(now);
    applyTabs(tabState_.handOver());
    // The pages are asked for again because the applier may just have changed them.
    tabState_.refreshBaseline(pages());
    // Failing to encode the state does not undo the merge; the state in memory stays in use and
    // the earlier saved one is kept.
    try {
        const std::string text = json::encode(tabState_.toJSON());
        // Too large: the earlier saved state stays.
        if (text.size() <= maximumSavedStateBytes) defaults_.setOpenTabs(bytesOf(text));
    } catch (const std::exception&) {
    }
}

void BrowserSync::applyRemoteBookmarksAndDevices() {
    if (!cloud_) return;
    // Decoded first: applying bookmarks tells the bookmark store's observers,
    // which must not run while the store's values are being walked.
    std::vector<std::pair<std::string, std::optional<std::vector<Bookmark>>>> lists;
    std::map<std::string, AppliedValue> applied;
    for (const auto& [key, value] : cloud_->values()) {
        if (!sync_keys::isBookmarkKey(key)) continue;
        auto known = appliedBookmarks_.find(key);
        // A list is skipped only if its bytes are the same and the records have not changed since
        // it was merged. A list merged at generation 7 is skipped while the counter is 7, and
        // merged again once an edit makes it 8.
        if (known != appliedBookmarks_.end() && known->second.generation == bookmarkGeneration_ &&
            known->second.value == value) {
            // Moving out of the old map is fine, since the whole map is replaced below.
            applied.emplace(key, std::move(known->second));
            continue;
        }
        lists.emplace_back(key, decodeValue<std::vector<Bookmark>>(value, sync_keys::maximumBookmarkReplicaBytes));
        // The 0 is a placeholder until all lists are merged. An unreadable list is not remembered,
        // so every pull tries it again and reports it again.
        if (lists.back().second) applied.emplace(key, AppliedValue{value, 0});
    }
    for (auto& [key, list] : lists) {
        if (list)
            bookmarks_.applySyncedBookmarks(std::move(*list));
        else
            setStatus(bookmarksUnreadableText);
    }
    // Each value has been merged into the records as they are now.
    for (auto& [key, value] : applied) value.generation = bookmarkGeneration_;
    // Replacing the map also forgets keys that have left the store.
    appliedBookmarks_ = std::move(applied);

    std::vector<SyncedDevice> found;
    for (const auto& [key, value] : cloud_->values()) {
        if (!key.starts_with(sync_keys::deviceSnapshotPrefix)) continue;
        if (auto device = loadDeviceSnapshot(value)) found.push_back(std::move(*device));
    }
    // Newest first; equal times keep the order in which the store lists them.
    std::stable_sort(found.begin(), found.end(),
                     [](const SyncedDevice& a, const SyncedDevice& b) { return a.updated > b.updated; });
    devices_.set(std::move(found));
}

std::optional<SyncedDevice> BrowserSync::loadDeviceSnapshot(const Bytes& data) const {
    auto device = decodeValue<SyncedDevice>(data, sync_keys::maximumDeviceSnapshotBytes);
    // Too many pages, or a page ID that occurs twice, rejects the whole snapshot, whereas a single
    // unacceptable page is merely left out.
    if (!device || device->pages.size() > SyncedDevice::maximumPages) return std::nullopt;
    std::unordered_set<Uuid> ids;
    for (const auto& page : device->pages)
        if (!ids.insert(page.id).second) return std::nullopt;
    // Another computer's words: a page this computer would not open is left
    // out, and the name is kept to a line.
    std::erase_if(device->pages, [](const SyncedPage& page) { return !page.isAcceptable(); });
    device->name = firstCharacters(device->name, SyncedDevice::maximumNameCharacters);
    return device;
}

// Called during a merge it does nothing, so applied remote data does not come back as a local
// change.
void BrowserSync::schedulePush() {
    if (!allowed() || merging_) return;
    // A new call takes the place of a waiting push, so a burst of changes ends in one push.
    pending_.replace(pushDelay, [this] { push(); });
}

// The switch may have been turned off during the delay, so it is tested again.
void BrowserSync::push() {
    if (!allowed()) return;
    if (!verifyAccountIdentity()) return;
    // Pulling first puts the other computers' changes into what is written below, and refreshes
    // the device list that the snapshot is compared with.
    pull();

    std::string name = options_.hostName();
    if (name.empty()) name = computerName();
    SyncedDevice snapshot;
    snapshot.id = deviceID_;
    snapshot.name = firstCharacters(name, SyncedDevice::maximumNameCharacters);
    snapshot.updated = options_.clock();
    // The identity just checked, which the others take as proof that this
    // computer syncs under it.
    snapshot.account = storedIdentity();
    // Only pages the other computers take, so that the snapshot read back
    // equals the one written and is not written again at every push.
    if (pages_)
        for (auto& page : pages_()) {
            if (snapshot.pages.size() == SyncedDevice::maximumPages) break;
            if (page.isAcceptable()) snapshot.pages.push_back(std::move(page));
        }

    std::string snapshotText, tabText;
    try {
        // Encoding all bookmarks is repeated only when the records have changed since the last
        // text was made.
        if (!bookmarkText_ || bookmarkText_->first != bookmarkGeneration_)
            bookmarkText_.emplace(bookmarkGeneration_, syncStoreText(bookmarks_.records()));
        snapshotText = syncStoreText(snapshot);
        tabText = syncStoreText(tabState_.handOver());
    } catch (const std::exception&) {
        // Described anew in each language.
        setStatus([error = std::current_exception()] {
            std::string description;
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                description = errorDescription(e);
            }
            return syncPrepareFailedMessage(description);
        });
        return;
    }
    const std::string& bookmarkText = bookmarkText_->second;

    const std::string bookmarkKey = sync_keys::bookmarkReplica(deviceID_);
    const std::string tabKey = sync_keys::openTabReplica(deviceID_);
    const std::string snapshotKey = sync_keys::deviceSnapshot(deviceID_);
    const auto& stored = cloud_->values();
    // Sums the values this push will not replace, whichever computer wrote them. Only values are
    // counted, not keys.
    std::size_t others = 0;
    for (const auto& [key, value] : stored)
        if (key != bookmarkKey && key != tabKey && key != snapshotKey) others += value.size();

    // Bookmarks over their limit stay as they were in the store, and the open
    // tabs still travel.
    const bool bookmarksFit = bookmarkText.size() <= sync_keys::maximumBookmarkReplicaBytes;
    std::size_t bookmarkBytes = bookmarkText.size();
    if (!bookmarksFit) {
        // The old list stays in the store and so still takes up its space; without one it counts
        // as 0.
        auto old = stored.find(bookmarkKey);
        bookmarkBytes = old == stored.end() ? 0 : old->second.size();
    }
    // Tested before the first write, so going over a limit leaves all three values as they were.
    if (snapshotText.size() > sync_keys::maximumDeviceSnapshotBytes ||
        tabText.size() > sync_keys::maximumOpenTabReplicaBytes ||
        bookmarkBytes + snapshotText.size() + tabText.size() + others > sync_keys::maximumTotalBytes) {
        setStatus(overLimitText);
        return;
    }

    // The flags collect what happens over all writes, so one that fails does not hold back the
    // rest. In the status a failure outranks a full folder.
    bool overQuota = false;
    bool failed = false;
    auto write = [&](const std::string& key, const std::string& text) {
        const auto& current = cloud_->values();
        // A value that is already in the store is not written again.
        if (auto it = current.find(key); it != current.end() && textOf(it->second) == text) return;
        switch (cloud_->setData(key, bytesOf(text))) {
            case KeyValueStore::WriteResult::written:
                break;
            case KeyValueStore::WriteResult::overQuota:
                overQuota = true;
                break;
            case KeyValueStore::WriteResult::failed:
                failed = true;
                break;
        }
    };
    if (bookmarksFit) write(bookmarkKey, bookmarkText);
    write(tabKey, tabText);
    const auto& known = devices();
    // The name and the time are not compared. The time differs at each push, and comparing it
    // would rewrite the snapshot even with the same pages and account.
    auto own = std::find_if(known.begin(), known.end(), [&](const SyncedDevice& d) { return d.id == deviceID_; });
    if (own == known.end() || own->pages != snapshot.pages || own->account != snapshot.account)
        write(snapshotKey, snapshotText);

    // The push never reports success over a value that did not reach the
    // folder.
    if (failed)
        setStatus(unreachableText);
    else if (overQuota)
        setStatus(spaceFullText);
    else if (!bookmarksFit)
        setStatus(bookmarksOverLimitText);
    else
        setStatus(onText);
}

// The device list includes this computer once its own snapshot has been read back, so it is
// filtered out here.
std::vector<SyncedDevice> BrowserSync::otherDevices() const {
    std::vector<SyncedDevice> out;
    for (const auto& d : devices())
        if (d.id != deviceID_) out.push_back(d);
    return out;
}

void BrowserSync::setSyncSwitch(SyncSwitch position) {
    if (position == SyncSwitch::on) {
        // Without a folder the switch cannot go on, and the stored preference is left as it was.
        if (!available_) return;
        // Has to come before syncNow, which returns at once while the preference is off.
        preferences_.setSyncEnabled(true);
        syncNow();
        return;
    }
    preferences_.setSyncEnabled(false);
    // Drops a push still waiting from before the switch. What this computer already wrote stays in
    // the store.
    pending_.cancel();
    devices_.set({});
    setStatus(offText);
}

// A change that comes without a reason is handled as an ordinary one: pull, then push.
void BrowserSync::handleExternalChange(std::optional<KeyValueStore::ChangeReason> reason) {
    if (!allowed()) return;
    using Reason = KeyValueStore::ChangeReason;
    if (reason == Reason::quotaViolation) {
        setStatus(spaceFullText);
    } else if (reason == Reason::accountChange) {
        // Computers that started on a new folder before the file-sync tool's
        // first exchange each wrote an identity; the one the tool kept is
        // taken over while no other computer's records were read.
        if (!heardOtherComputers()) {
            // Adopted before the pull, because the pull compares the other computers' snapshots
            // with the stored identity to decide whether one has been heard.
            if (const auto token = cloud_->accountIdentity()) defaults_.setAccountIdentity(bytesOf(*token));
            pull();
            schedulePush();
            return;
        }
        resetForNewAccount();
        // Set after the reset, which puts up the plain off text.
        setStatus(accountChangedText);
    } else {
        pull();
        // The merge may have produced values the store does not hold yet. As push leaves equal
        // values alone, computers that agree do not keep answering each other.
        schedulePush();
    }
}

}  // namespace norvale
