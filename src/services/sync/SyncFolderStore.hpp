#pragma once

#include "foundation/GObjectHolder.hpp"
#include "foundation/Scheduler.hpp"
#include "services/sync/KeyValueStore.hpp"

#include <gio/gio.h>

#include <sys/types.h>
#include <cstddef>
#include <memory>

namespace norvale {

// The sync store over a folder that the person shares between computers with
// the file-sync tool they already run. One file per key, named by the key and
// replaced atomically; each computer writes only its own keys, so the sync
// tool never sees two writers of one file. The account identity is a UUID in
// a file of the folder: another UUID there means another account.
//
// Only this user's regular files whose names are known keys are read (no
// symlinks; a sync tool's conflict copies and temporary files carry other
// names), each within the quota. Files are written 0600. A file monitor and a
// rescan whenever the application asks to synchronize notice what other
// computers wrote.
class SyncFolderStore final : public KeyValueStore {
public:
    static constexpr const char* folderName = "sync";
    static constexpr const char* identityFileName = "account-identity";
    // The quota of the store as a whole, counting keys and values.
    static constexpr std::size_t maximumTotalBytes = 1'048'576;
    static constexpr std::size_t maximumKeys = 1024;
    static constexpr std::size_t maximumKeyBytes = 64;
    static constexpr std::size_t maximumIdentityBytes = 1024;
    // Monitor events of one file-sync transfer come in bursts; one reading
    // follows the last of them.
    static constexpr double rescanDelay = 0.5;

    // The store of an existing folder, read once; none when there is no
    // folder at the path. Gives the folder 0700 when it is this user's and
    // wider, writes an account identity when the folder has none, and
    // announces an initialSync with the keys found, if any.
    static std::unique_ptr<SyncFolderStore> open(const std::string& folder, Scheduler& scheduler = Scheduler::main());
    // The sync folder inside the state folder.
    static std::string folderInStateFolder();

    ~SyncFolderStore() override;
    SyncFolderStore(const SyncFolderStore&) = delete;
    SyncFolderStore& operator=(const SyncFolderStore&) = delete;

    const std::map<std::string, Bytes>& values() const override { return values_; }
    WriteResult setData(const std::string& key, const Bytes& value) override;
    // Reads the folder again without announcing anything: the caller reads
    // the values next.
    bool synchronize() override;
    std::optional<std::string> accountIdentity() const override { return identity_; }
    sigc::connection observeExternalChanges(sigc::slot<void(const ExternalChange&)> slot) override {
        return changes_.connect(std::move(slot));
    }

    enum class Announce { changes, nothing };
    // Reads the folder again; with Announce::changes reports another account
    // identity as an accountChange and changed keys as a serverChange. False
    // when the folder cannot be read (the values stay as they were).
    bool rescan(Announce announce);

    const std::string& folder() const { return folder_; }

private:
    SyncFolderStore(std::string folder, Scheduler& scheduler);

    // What identifies one version of a file without reading it.
    struct FileVersion {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        long long modifiedNanoseconds = 0;
        long long changedNanoseconds = 0;
        friend bool operator==(const FileVersion&, const FileVersion&) = default;
    };

    std::optional<std::string> readIdentity(int folderFD) const;
    void createIdentityIfMissing();
    std::size_t totalBytesWithout(const std::string& key) const;
    void announce(ExternalChange change);
    void deliverAnnouncements();
    void startMonitor();
    static void monitorChanged(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent, gpointer self);

    std::string folder_;
    std::map<std::string, Bytes> values_;
    std::map<std::string, FileVersion> versions_;
    std::optional<std::string> identity_;
    GObjectHolder<GFileMonitor> monitor_;
    DelayedTask rescanTask_;
    DelayedTask deliveryTask_;
    std::vector<ExternalChange> undelivered_;
    sigc::signal<void(const ExternalChange&)> changes_;
};

}  // namespace norvale
