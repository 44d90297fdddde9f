/*
 * Keeps the sync settings in memory, read from the file once at construction; later reads use that
 * copy. Each setter copies the current values, changes one member and passes the result to update,
 * which alone compares, stores and saves.
 */
#include "services/sync/SyncDefaults.hpp"

namespace norvale {

// Must mirror toJSON key for key: a member handled in only one of the two is lost across a
// restart.
SyncDefaults::Values SyncDefaults::Values::fromJSON(const json::Json& object) {
    Values v;
    v.deviceID = json::optional<std::string>(object, deviceIDKey);
    v.openTabs = json::optional<Bytes>(object, openTabsKey);
    v.accountIdentity = json::optional<Bytes>(object, accountIdentityKey);
    v.peerRecordsRead = json::optional<bool>(object, peerRecordsReadKey);
    return v;
}

json::Json SyncDefaults::Values::toJSON() const {
    json::Json object = json::Json::object();
    json::put(object, deviceIDKey, deviceID);
    json::put(object, openTabsKey, openTabs);
    json::put(object, accountIdentityKey, accountIdentity);
    json::put(object, peerRecordsReadKey, peerRecordsRead);
    return object;
}

SyncDefaults::SyncDefaults(std::optional<AtomicJSONFile> file) : file_(std::move(file)) {
    if (!file_) return;
    try {
        if (auto loaded = file_->load<Values>()) values_ = std::move(*loaded);
    } catch (const std::exception&) {
        // Set aside or unreadable: sync starts afresh, as on a new computer.
    }
}

std::optional<AtomicJSONFile> SyncDefaults::fileInStateFolder() {
    try {
        return AtomicJSONFile::inStateFolder(fileName, maximumBytes);
    } catch (const std::exception&) {
        // None makes the constructor skip loading and update skip saving, so BrowserSyncOptions
        // can still be built with its default.
        return std::nullopt;
    }
}

void SyncDefaults::setDeviceID(std::optional<std::string> deviceID) {
    Values next = values_;
    next.deviceID = std::move(deviceID);
    update(std::move(next));
}

void SyncDefaults::setOpenTabs(std::optional<Bytes> data) {
    Values next = values_;
    next.openTabs = std::move(data);
    update(std::move(next));
}

void SyncDefaults::setAccountIdentity(std::optional<Bytes> data) {
    Values next = values_;
    next.accountIdentity = std::move(data);
    update(std::move(next));
}

void SyncDefaults::setPeerRecordsRead(bool read) {
    Values next = values_;
    // False is stored as none, so clearing a flag that was never set compares equal in update and
    // writes nothing.
    next.peerRecordsRead = read ? std::optional<bool>(true) : std::nullopt;
    update(std::move(next));
}

void SyncDefaults::update(Values next) {
    if (next == values_) return;
    // Assigned before the save, so a failed write still leaves the new value readable; setting
    // that same value again returns above without another attempt.
    values_ = std::move(next);
    if (!file_) return;
    try {
        file_->save(values_);
    } catch (const std::exception&) {
        // Kept in memory for this run; the next change writes again.
    }
}

}  // namespace norvale
