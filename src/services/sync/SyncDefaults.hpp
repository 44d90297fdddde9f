#pragma once

#include "foundation/AtomicJSONFile.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace norvale {

// The sync service's own small settings of this computer, kept in a state
// file of their own: the device identifier, the open-tab state, the
// account identity last seen and whether other computers were heard under it. Each change writes the file at once; a failed
// write is not retried (the next change writes again). Main thread only.
class SyncDefaults {
public:
    static constexpr const char* fileName = "sync-defaults-v1.json";
    static constexpr std::int64_t maximumBytes = 2'097'152;
    static constexpr const char* deviceIDKey = "Norvale.sync.deviceID";
    static constexpr const char* openTabsKey = "Norvale.sync.openTabs.v3";
    static constexpr const char* accountIdentityKey = "Norvale.sync.accountIdentity";
    static constexpr const char* peerRecordsReadKey = "Norvale.sync.peerRecordsRead";

    struct Values {
        std::optional<std::string> deviceID;
        std::optional<Bytes> openTabs;
        std::optional<Bytes> accountIdentity;
        // Whether a snapshot that another computer pushed under that
        // identity was read. Until then a new identity in the folder is the
        // one the file-sync tool kept at first set-up, not another account.
        std::optional<bool> peerRecordsRead;

        // Keyed by the names above; data as Base64.
        static Values fromJSON(const json::Json& object);
        json::Json toJSON() const;
        friend bool operator==(const Values&, const Values&) = default;
    };

    // Without a file the values live in memory only. An unreadable file has
    // been set aside and gives empty values.
    explicit SyncDefaults(std::optional<AtomicJSONFile> file);
    static std::optional<AtomicJSONFile> fileInStateFolder();

    const Values& values() const { return values_; }
    // Each compares first and writes only a change; none removes the value.
    void setDeviceID(std::optional<std::string> deviceID);
    void setOpenTabs(std::optional<Bytes> data);
    void setAccountIdentity(std::optional<Bytes> data);
    void setPeerRecordsRead(bool read);

private:
    void update(Values next);

    std::optional<AtomicJSONFile> file_;
    Values values_;
};

}  // namespace norvale
