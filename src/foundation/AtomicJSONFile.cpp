/*
 * Reads and writes a small state file as one piece of text, under a byte limit checked in both
 * directions. A read examines the path, opens it, examines the open descriptor again and passes it
 * to a bounded reader. A failure after the first examination goes one of two ways, by the caller's
 * policy: the file is renamed aside and the new name reported, or it stays put and the error is
 * thrown. A save goes through GLib's temporary file and rename, and a separate sweep of the folder
 * deletes temporaries that a killed save left there.
 */
#include "foundation/AtomicJSONFile.hpp"

#include "foundation/GObjectHolder.hpp"
#include "foundation/Messages.hpp"
#include "foundation/Language.hpp"
#include "foundation/Uuid.hpp"

#include <gio/gio.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <vector>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace norvale {

std::string StoredFileError::description() const {
    switch (kind_) {
    case Kind::recovered:
        return unreadableFilePreservedMessage(name_);
    case Kind::tooLarge:
        return localizedText("The file exceeds the size limit.", "Dosya boyut sınırını aşıyor.");
    }
    return {};
}

namespace {

std::string userDataFolder() {
    // Read the variable each time: GLib caches its answer for the process, and
    // tests point each run at a folder of its own.
    const char* env = g_getenv("XDG_DATA_HOME");
    // A relative value is ignored, since it would make the folder depend on the current working
    // directory.
    if (env && g_path_is_absolute(env)) return env;
    return g_get_user_data_dir();
}

std::string folderOf(const std::string& path) {
    // GLib returns a newly allocated string, which the holder frees once the result is copied. A
    // path without a slash gives ".".
    GMallocHolder<char> dir(g_path_get_dirname(path.c_str()));
    return dir.get();
}

std::string nameOf(const std::string& path) {
    GMallocHolder<char> base(g_path_get_basename(path.c_str()));
    return base.get();
}

}  // namespace

int moveFileWithoutReplacing(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // These two mean that the flag is not supported here. Other errors, EEXIST among them, are
    // final answers and must not reach the fallbacks.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // The file system cannot refuse to replace: a hard link can.
    if (link(from.c_str(), to.c_str()) != 0) {
        if (errno != EPERM && errno != EXDEV) return errno;
        // No hard links either (a directory, say): check, then rename.
        struct stat st;
        if (stat(to.c_str(), &st) == 0) return EEXIST;
        return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    }
    // After the link both names lead to the same file, so removing the old one completes the move.
    // If that fails, the error is returned and both names remain.
    return unlink(from.c_str()) == 0 ? 0 : errno;
}

std::optional<std::string> readAtMost(int fd, std::int64_t limit, std::int64_t sizeHint, int* readError) {
    std::string text;
    // Never more than one byte past the limit, so a file that grew since its
    // size was taken is still never read whole into memory.
    const std::int64_t cap = limit + 1;
    // The hint only sizes the first buffer. With a limit of 100 and a hint of 40, the buffer
    // starts at 40 bytes; once full it grows to min(101, max(4096, 80)) = 101, and the next read
    // finds the end or the extra bytes.
    text.resize(static_cast<std::size_t>(std::clamp<std::int64_t>(sizeHint, 0, cap)));
    std::size_t used = 0;
    for (;;) {
        if (used == text.size()) {
            if (static_cast<std::int64_t>(text.size()) >= cap) break;
            text.resize(static_cast<std::size_t>(std::min<std::int64_t>(cap, std::max<std::int64_t>(4096, text.size() * 2))));
        }
        const ssize_t n = read(fd, text.data() + used, text.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Set only for a failed read. Over the limit it stays as the caller left it, which is
            // how the caller tells the two empty results apart.
            if (readError) *readError = errno;
            return std::nullopt;
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    // The extra byte was filled, so the file holds more than the limit; a file of exactly the
    // limit passes.
    if (static_cast<std::int64_t>(used) > limit) return std::nullopt;
    text.resize(used);
    return text;
}

std::size_t removeInterruptedSaves(const std::string& folder,
                                   const std::function<bool(std::string_view name)>& isStateFileName) {
    // The temporary of a save is the file's name, ".", and the six characters
    // g_mkstemp puts in place of "XXXXXX".
    constexpr std::size_t suffixLength = 7;
    const auto isTemporaryName = [&](std::string_view name) {
        // "state.json.Ab12Cd" has 17 characters: the dot is at 17 - 7 = 10, six letters or digits
        // follow, and "state.json" goes to the caller's test. A name that is nothing but the
        // suffix is refused.
        if (name.size() <= suffixLength || name[name.size() - suffixLength] != '.') return false;
        for (char c : name.substr(name.size() - suffixLength + 1))
            if (!g_ascii_isalnum(c)) return false;
        return isStateFileName(name.substr(0, name.size() - suffixLength));
    };
    const int folderFD = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFD < 0) return 0;
    // On success the stream owns the descriptor and closedir closes it; on failure it must be
    // closed by hand.
    DIR* dir = fdopendir(folderFD);
    if (!dir) {
        close(folderFD);
        return 0;
    }
    // Names are collected first and removed after the walk, because deleting entries while readdir
    // runs may affect what it returns.
    std::vector<std::string> leftovers;
    while (const dirent* entry = readdir(dir)) {
        if (!isTemporaryName(entry->d_name)) continue;
        struct stat st;
        // A symbolic link is judged as itself, not by its target, so it is never counted as a
        // regular file.
        if (fstatat(folderFD, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            leftovers.emplace_back(entry->d_name);
    }
    std::size_t removed = 0;
    for (const auto& name : leftovers)
        if (unlinkat(folderFD, name.c_str(), 0) == 0) ++removed;
    // This also closes folderFD, so it has to follow the last unlinkat.
    closedir(dir);
    return removed;
}

std::string AtomicJSONFile::applicationIdentifier() {
    if (GApplication* app = g_application_get_default()) {
        if (const char* id = g_application_get_application_id(app); id && *id) return id;
    }
    return fallbackIdentifier;
}

std::string AtomicJSONFile::stateFolder() {
    GMallocHolder<char> path(g_build_filename(userDataFolder().c_str(), applicationIdentifier().c_str(), nullptr));
    return path.get();
}

AtomicJSONFile AtomicJSONFile::inStateFolder(const std::string& fileName, std::int64_t maximumBytes) {
    const std::string data = userDataFolder();
    if (g_mkdir_with_parents(data.c_str(), 0700) != 0)
        throw SystemError::fromErrno(errno, "Could not create " + data);
    GMallocHolder<char> path(g_build_filename(stateFolder().c_str(), fileName.c_str(), nullptr));
    return AtomicJSONFile(path.get(), maximumBytes);
}

std::optional<std::string> AtomicJSONFile::readText() const { return readText(UnreadableFile::setAside); }

std::optional<std::string> AtomicJSONFile::readTextInPlace() const { return readText(UnreadableFile::leftInPlace); }

std::optional<std::string> AtomicJSONFile::readText(UnreadableFile policy) const {
    struct stat st;
    if (stat(filePath_.c_str(), &st) != 0) {
        // Only a missing file counts as no record. Another failure here throws under either
        // policy, and nothing is moved.
        if (errno == ENOENT) return std::nullopt;
        throw SystemError::fromErrno(errno, filePath_);
    }
    const auto oversized = [&] {
        if (policy == UnreadableFile::setAside) throwPreserved();
        throw StoredFileError::tooLarge();
    };
    // Like oversized, this never returns, so the code below each call can rely on a good
    // descriptor and text. The error number is reported only when the file stays in place.
    const auto unreadable = [&](int error) {
        if (policy == UnreadableFile::setAside) throwPreserved();
        throw SystemError::fromErrno(error, filePath_);
    };
    const std::int64_t size = st.st_size > 0 ? static_cast<std::int64_t>(st.st_size) : 0;
    if (size > maximumBytes_) oversized();

    // Never blocks: a FIFO or a device at the path would hold start-up on the
    // open or the first read. Only a regular file is a state file.
    const int fd = open(filePath_.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) unreadable(errno);
    struct stat opened;
    // The path may lead to something else since the first stat, so the type is taken from the
    // descriptor that will be read.
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        const int error = fstat(fd, &opened) != 0 ? errno : S_ISDIR(opened.st_mode) ? EISDIR : EINVAL;
        close(fd);
        unreadable(error);
    }
    int readError = 0;
    auto text = readAtMost(fd, maximumBytes_, size, &readError);
    close(fd);
    if (!text) {
        // No text and no read error means the file grew past the limit after its size was taken.
        if (readError != 0) unreadable(readError);
        oversized();
    }
    return text;
}

void AtomicJSONFile::throwPreserved() const {
    // If the move itself fails, its SystemError leaves from here and no recovery is reported.
    const std::string moved = preserveUnreadableFile();
    throw StoredFileError::recovered(nameOf(moved));
}

std::string AtomicJSONFile::preserveUnreadableFile(std::optional<std::string_view> givenStem) const {
    std::string stem = givenStem ? std::string(*givenStem) : nameOf(filePath_);
    // Only the last extension goes: "state.json" becomes "state", "a.b.json" becomes "a.b". A
    // leading dot is kept, so ".state" stays whole, and a given stem is used unchanged.
    if (auto dot = stem.rfind('.'); !givenStem && dot != std::string::npos && dot > 0) stem.resize(dot);
    const std::string folder = folderOf(filePath_);
    int error = EEXIST;
    // Starting from EEXIST lets the first attempt run. A name already taken gets a new UUID, up to
    // eight attempts; a different error ends the loop at once.
    for (int attempt = 0; attempt < 8 && error == EEXIST; ++attempt) {
        const std::string name = stem + "-corrupt-" + Uuid::random().text() + ".json";
        GMallocHolder<char> target(g_build_filename(folder.c_str(), name.c_str(), nullptr));
        error = moveFileWithoutReplacing(filePath_, target.get());
        if (error == 0) return target.get();
    }
    throw SystemError::fromErrno(error, "Could not move " + filePath_ + " aside");
}

void AtomicJSONFile::saveText(const std::string& text) const {
    // Checked before the disk is touched, so the previous content survives and a file too large to
    // load again is never written.
    if (static_cast<std::int64_t>(text.size()) > maximumBytes_) throw StoredFileError::tooLarge();
    const std::string folder = folderOf(filePath_);
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0)
        throw SystemError::fromErrno(errno, "Could not create " + folder);
    GErrorHolder error;
    // CONSISTENT writes a temporary file beside the target and renames it over
    // the target; DURABLE adds the fsync that makes the rename safe on a crash.
    if (!g_file_set_contents_full(filePath_.c_str(), text.data(), static_cast<gssize>(text.size()),
                                  static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT |
                                                                     G_FILE_SET_CONTENTS_DURABLE),
                                  0600, error.out()))
        throw SystemError::fromGError(error.get());
}

}  // namespace norvale
