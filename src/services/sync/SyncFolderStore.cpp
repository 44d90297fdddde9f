#include "services/sync/SyncFolderStore.hpp"

#include "foundation/AtomicJSONFile.hpp"
#include "foundation/UnicodeText.hpp"
#include "foundation/Uuid.hpp"
#include "services/sync/SyncRecords.hpp"

#include <glib/gstdio.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

namespace norvale {

namespace {

long long nanoseconds(const struct timespec& t) { return static_cast<long long>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; }

// A file this user may take from the folder: a regular file (a symlink is
// not followed), owned by this user, not larger than `limit`.
bool isReadableEntry(const struct stat& st, std::size_t limit) {
    return S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_size >= 0 &&
           static_cast<std::size_t>(st.st_size) <= limit;
}

// The bytes of one entry of the folder, checked again on the open file so
// that an entry swapped between the look and the read is still refused.
std::optional<Bytes> readEntry(int folderFD, const char* name, std::size_t limit) {
    const int fd = openat(folderFD, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st;
    if (fstat(fd, &st) != 0 || !isReadableEntry(st, limit)) {
        close(fd);
        return std::nullopt;
    }
    auto text = readAtMost(fd, static_cast<std::int64_t>(limit), static_cast<std::int64_t>(st.st_size));
    close(fd);
    if (!text) return std::nullopt;
    return Bytes(text->begin(), text->end());
}

std::string pathIn(const std::string& folder, std::string_view name) {
    GMallocHolder<char> path(g_build_filename(folder.c_str(), std::string(name).c_str(), nullptr));
    return path.get();
}

bool isWatchedName(GFile* file) {
    if (!file) return false;
    GMallocHolder<char> name(g_file_get_basename(file));
    if (!name.get()) return false;
    const std::string_view text = name.get();
    return text == SyncFolderStore::identityFileName || sync_keys::isKnownKey(text);
}

}  // namespace

std::string SyncFolderStore::folderInStateFolder() { return pathIn(AtomicJSONFile::stateFolder(), folderName); }

std::unique_ptr<SyncFolderStore> SyncFolderStore::open(const std::string& folder, Scheduler& scheduler) {
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return nullptr;
    // Open tabs and bookmarks are this user's alone.
    if (st.st_uid == geteuid() && (st.st_mode & 077) != 0) chmod(folder.c_str(), 0700);

    std::unique_ptr<SyncFolderStore> store(new SyncFolderStore(folder, scheduler));
    if (store->rescan(Announce::nothing)) store->createIdentityIfMissing();
    store->startMonitor();
    if (!store->values_.empty()) {
        ExternalChange initial{ChangeReason::initialSync, {}};
        for (const auto& [key, value] : store->values_) initial.keys.push_back(key);
        store->announce(std::move(initial));
    }
    return store;
}

SyncFolderStore::SyncFolderStore(std::string folder, Scheduler& scheduler)
    : folder_(std::move(folder)), rescanTask_(scheduler), deliveryTask_(scheduler) {}

SyncFolderStore::~SyncFolderStore() {
    if (monitor_) {
        g_signal_handlers_disconnect_by_data(monitor_.get(), this);
        g_file_monitor_cancel(monitor_.get());
    }
}

void SyncFolderStore::startMonitor() {
    auto file = GObjectHolder<GFile>::adopt(g_file_new_for_path(folder_.c_str()));
    GErrorHolder error;
    monitor_ = GObjectHolder<GFileMonitor>::adopt(
        g_file_monitor_directory(file.get(), G_FILE_MONITOR_WATCH_MOVES, nullptr, error.out()));
    // Without a monitor the rescans on activation still bring changes in.
    if (monitor_) g_signal_connect(monitor_.get(), "changed", G_CALLBACK(monitorChanged), this);
}

void SyncFolderStore::monitorChanged(GFileMonitor*, GFile* file, GFile* other, GFileMonitorEvent, gpointer self) {
    // Temporary files of our own writes and of the sync tool are not keys.
    if (!isWatchedName(file) && !isWatchedName(other)) return;
    auto* store = static_cast<SyncFolderStore*>(self);
    store->rescanTask_.replace(rescanDelay, [store] { store->rescan(Announce::changes); });
}

bool SyncFolderStore::synchronize() { return rescan(Announce::nothing); }

bool SyncFolderStore::rescan(Announce announceChanges) {
    const int folderFD = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFD < 0) return false;
    DIR* dir = fdopendir(folderFD);
    if (!dir) {
        close(folderFD);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* entry = readdir(dir))
        if (sync_keys::isKnownKey(entry->d_name)) names.emplace_back(entry->d_name);
    std::sort(names.begin(), names.end());

    std::map<std::string, Bytes> values;
    std::map<std::string, FileVersion> versions;
    std::size_t total = 0;
    for (const auto& name : names) {
        if (values.size() == maximumKeys) break;
        struct stat st;
        if (fstatat(folderFD, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!isReadableEntry(st, maximumTotalBytes)) continue;
        const FileVersion version{st.st_dev, st.st_ino, st.st_size, nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
        std::optional<Bytes> value;
        auto known = versions_.find(name);
        if (known != versions_.end() && known->second == version) {
            value = values_.at(name);
        } else {
            value = readEntry(folderFD, name.c_str(), maximumTotalBytes);
        }
        if (!value) continue;
        // Within the quota as a whole, in name order.
        if (total + name.size() + value->size() > maximumTotalBytes) continue;
        total += name.size() + value->size();
        values.emplace(name, std::move(*value));
        versions.emplace(name, version);
    }
    const auto identity = readIdentity(folderFD);
    closedir(dir);

    std::vector<std::string> changed;
    for (const auto& [key, value] : values) {
        auto old = values_.find(key);
        if (old == values_.end() || old->second != value) changed.push_back(key);
    }
    for (const auto& [key, value] : values_)
        if (!values.count(key)) changed.push_back(key);
    const bool accountChanged = identity_ && identity && *identity_ != *identity;

    values_ = std::move(values);
    versions_ = std::move(versions);
    if (identity) identity_ = identity;
    if (announceChanges == Announce::changes) {
        if (accountChanged) announce({ChangeReason::accountChange, {}});
        if (!changed.empty()) {
            std::sort(changed.begin(), changed.end());
            announce({ChangeReason::serverChange, std::move(changed)});
        }
    }
    return true;
}

std::optional<std::string> SyncFolderStore::readIdentity(int folderFD) const {
    const auto bytes = readEntry(folderFD, identityFileName, maximumIdentityBytes);
    if (!bytes) return std::nullopt;
    const auto uuid = Uuid::parse(trimmedWhitespaceAndNewlines(textOf(*bytes)));
    if (!uuid) return std::nullopt;
    return uuid->text();
}

void SyncFolderStore::createIdentityIfMissing() {
    const std::string target = pathIn(folder_, identityFileName);
    struct stat st;
    // Whatever is there, even unreadable, is never replaced.
    if (lstat(target.c_str(), &st) == 0 || errno != ENOENT) return;
    const std::string text = Uuid::random().text() + "\n";
    // A temporary name that is no key, moved into place only if no other
    // identity appeared meanwhile.
    const std::string temporary = target + "." + Uuid::random().text();
    GErrorHolder error;
    if (!g_file_set_contents_full(
            temporary.c_str(), text.data(), static_cast<gssize>(text.size()),
            static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_DURABLE), 0600,
            error.out()))
        return;
    if (moveFileWithoutReplacing(temporary, target) != 0) g_unlink(temporary.c_str());
    const int folderFD = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFD < 0) return;
    identity_ = readIdentity(folderFD);
    close(folderFD);
}

std::size_t SyncFolderStore::totalBytesWithout(const std::string& key) const {
    std::size_t total = 0;
    for (const auto& [k, value] : values_)
        if (k != key) total += k.size() + value.size();
    return total;
}

KeyValueStore::WriteResult SyncFolderStore::setData(const std::string& key, const Bytes& value) {
    const bool isNew = !values_.count(key);
    if (key.size() > maximumKeyBytes || (isNew && values_.size() >= maximumKeys) ||
        totalBytesWithout(key) + key.size() + value.size() > maximumTotalBytes) {
        announce({ChangeReason::quotaViolation, {key}});
        return WriteResult::overQuota;
    }
    // A key is a file name: only the known names, never a path.
    if (!sync_keys::isKnownKey(key)) return WriteResult::failed;
    if (!isNew && values_.at(key) == value) return WriteResult::written;

    const std::string path = pathIn(folder_, key);
    GErrorHolder error;
    // Written beside the target and renamed over it, so other computers never
    // copy half a value; a symlink at the name is replaced, not followed.
    if (!g_file_set_contents_full(
            path.c_str(), reinterpret_cast<const char*>(value.data()), static_cast<gssize>(value.size()),
            static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_DURABLE), 0600,
            error.out()))
        return WriteResult::failed;
    values_.insert_or_assign(key, value);
    struct stat st;
    if (lstat(path.c_str(), &st) == 0)
        versions_.insert_or_assign(
            key, FileVersion{st.st_dev, st.st_ino, st.st_size, nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)});
    else
        versions_.erase(key);
    return WriteResult::written;
}

void SyncFolderStore::announce(ExternalChange change) {
    // Told later on the main loop, as other computers' changes are: a caller
    // that caused a refusal finishes its own work first.
    undelivered_.push_back(std::move(change));
    deliveryTask_.replace(0, [this] { deliverAnnouncements(); });
}

void SyncFolderStore::deliverAnnouncements() {
    auto pending = std::move(undelivered_);
    undelivered_.clear();
    for (const auto& change : pending) changes_.emit(change);
}

}  // namespace norvale
