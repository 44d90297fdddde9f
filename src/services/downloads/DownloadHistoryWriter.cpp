/*
 * Saves snapshots of the download history on a GTask worker thread, one at a time. write() puts a
 * snapshot in a single waiting slot and startNext() moves it into a task; when the answer reaches
 * the main loop, finished() starts the next write or runs the idle callbacks. The writer and its
 * task both own Shared, so a running save can outlive the writer. The mutex guards only the
 * running flag and the last error; the files and the remembered history text rely on there being
 * one write at a time, which flush() keeps by waiting before it writes.
 */
#include "services/downloads/DownloadHistoryWriter.hpp"

#include "foundation/GObjectHolder.hpp"
#include "foundation/Uuid.hpp"
#include "services/downloads/DownloadFileNames.hpp"

#include <gio/gio.h>
#include <glib/gstdio.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <condition_variable>
#include <mutex>

namespace norvale {

namespace {

// lstat looks at the path itself, so a symbolic link to a regular file answers false.
bool isRegularFile(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isRealFolder(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether a regular file at the path holds exactly these bytes.
bool holds(const std::string& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    // The extra byte exposes a longer file: for 5 expected bytes the buffer takes 6, and a file of
    // 6 or more fills it and fails the size comparison.
    std::string found(bytes.size() + 1, '\0');
    std::size_t used = 0;
    for (;;) {
        const ssize_t n = read(fd, found.data() + used, found.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        used += static_cast<std::size_t>(n);
        if (used == found.size()) break;
    }
    close(fd);
    return used == bytes.size() && found.compare(0, used, bytes) == 0;
}

}  // namespace

struct DownloadHistoryWriter::Shared {
    AtomicJSONFile historyFile;
    std::string resumeFolder;
    std::mutex mutex;
    std::condition_variable changed;
    // Set before the task is queued and cleared by the worker, so flush() can wait for it without
    // a main loop. The writer's own running_ stays true until the answer is handled.
    bool running = false;
    std::optional<std::string> lastError;
    // The history text last written, so an unchanged list costs no write.
    std::optional<std::string> writtenHistory;

    Shared(AtomicJSONFile file, std::string folder) : historyFile(std::move(file)), resumeFolder(std::move(folder)) {}

    // In this order, each step throwing and ending the write: the resume
    // files, the history, then the resume files that no saved record owns.
    void write(const DownloadHistorySnapshot& snapshot) {
        for (const auto& file : snapshot.resumeFiles) {
            if (file.bytes) {
                prepareResumeFolder(resumeFolder);
                // Unchanged bytes cost no new file and no fsync.
                if (holds(file.path, *file.bytes)) continue;
                GErrorHolder error;
                if (!g_file_set_contents_full(file.path.c_str(), file.bytes->data(),
                                              static_cast<gssize>(file.bytes->size()),
                                              static_cast<GFileSetContentsFlags>(G_FILE_SET_CONTENTS_CONSISTENT |
                                                                                 G_FILE_SET_CONTENTS_DURABLE),
                                              0600, error.out()))
                    throw SystemError::fromGError(error.get());
            } else if (isRealFolder(resumeFolder) && isRegularFile(file.path)) {
                // A file that vanished since the check is already in the wanted state.
                if (g_unlink(file.path.c_str()) != 0 && errno != ENOENT) throw SystemError::fromErrno(errno, file.path);
            }
        }
        // No remembered text, as on the first write, also counts as different. The file check
        // brings back a history file that was removed after it was written.
        if (writtenHistory != snapshot.historyText || !isRegularFile(historyFile.filePath())) {
            historyFile.saveText(snapshot.historyText);
            // Remembered only after the save, so when saveText throws, the next snapshot with the
            // same text is tried again.
            writtenHistory = snapshot.historyText;
        }
        prune(snapshot.keptResumeFiles);
    }

    void prune(const std::set<std::string>& kept) {
        // The deletions below go through this descriptor, so they stay in the folder opened here
        // even if its path is changed meanwhile.
        const int fd = open(resumeFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            // No folder, or a link whose target is not ours to clean.
            if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) return;
            throw SystemError::fromErrno(errno, resumeFolder);
        }
        // On success the stream owns the descriptor and closedir closes it; on failure it must be
        // closed here, with errno saved first because close may change it.
        DIR* dir = fdopendir(fd);
        if (!dir) {
            const int error = errno;
            close(fd);
            throw SystemError::fromErrno(error, resumeFolder);
        }
        // Names are collected first and deleted afterwards, so the folder does not change while it
        // is being read.
        std::vector<std::string> unowned;
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            const auto [stem, extension] = splitFileExtension(name);
            // Only names of the form UUID.data are candidates; "notes.data" or a UUID with another
            // extension stays.
            if (extension == "data" && Uuid::parse(stem) && !kept.count(name)) unowned.push_back(name);
        }
        for (const std::string& name : unowned) {
            if (unlinkat(dirfd(dir), name.c_str(), 0) != 0 && errno != ENOENT) {
                const int error = errno;
                closedir(dir);
                throw SystemError::fromErrno(error, resumeFolder + "/" + name);
            }
        }
        closedir(dir);
    }
};

void DownloadHistoryWriter::prepareResumeFolder(const std::string& folder) {
    // An existing folder passes, and the mode applies only to folders created here; fchmod below
    // sets it for one that was there before.
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) throw SystemError::fromErrno(errno, folder);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A link at the path can give ELOOP or ENOTDIR with these flags, so both are reported as
    // EACCES.
    if (fd < 0) {
        // Resume data never goes through a link to somewhere else.
        throw SystemError::fromErrno(errno == ELOOP || errno == ENOTDIR ? EACCES : errno, folder);
    }
    const int changed = fchmod(fd, 0700);
    const int error = errno;
    close(fd);
    if (changed != 0) throw SystemError::fromErrno(error, folder);
}

std::shared_ptr<DownloadHistoryWriter> DownloadHistoryWriter::create(AtomicJSONFile historyFile,
                                                                     std::string resumeFolder) {
    // The constructor is private, which rules out make_shared. The object must be owned by a
    // shared_ptr, since startNext() takes a weak pointer to it.
    return std::shared_ptr<DownloadHistoryWriter>(
        new DownloadHistoryWriter(std::move(historyFile), std::move(resumeFolder)));
}

DownloadHistoryWriter::DownloadHistoryWriter(AtomicJSONFile historyFile, std::string resumeFolder)
    : shared_(std::make_shared<Shared>(std::move(historyFile), std::move(resumeFolder))) {}

void DownloadHistoryWriter::write(DownloadHistorySnapshot snapshot) {
    pending_ = std::move(snapshot);
    if (!running_) startNext();
}

// Needs a waiting snapshot and no write in progress.
void DownloadHistoryWriter::startNext() {
    struct Work {
        std::shared_ptr<Shared> shared;
        DownloadHistorySnapshot snapshot;
        unsigned generation;
    };
    struct Answer {
        std::weak_ptr<DownloadHistoryWriter> writer;
        unsigned generation;
    };
    running_ = true;
    ++generation_;
    {
        // Set before the task is queued; otherwise flush() could see no running write and start
        // its own beside the worker's.
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->running = true;
    }
    auto task = GObjectHolder<GTask>::adopt(g_task_new(
        nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Answer> answer(static_cast<Answer*>(data));
            std::unique_ptr<std::optional<std::string>> error(
                static_cast<std::optional<std::string>*>(g_task_propagate_pointer(G_TASK(result), nullptr)));
            // When the writer is gone the result is dropped.
            if (auto writer = answer->writer.lock())
                writer->finished(answer->generation, error ? *error : std::nullopt);
        },
        new Answer{weak_from_this(), generation_}));
    g_task_set_task_data(task.get(), new Work{shared_, std::move(*pending_), generation_},
                         [](gpointer data) { delete static_cast<Work*>(data); });
    // Moving the snapshot out leaves the optional engaged, so without this reset busy() would stay
    // true.
    pending_.reset();
    g_task_run_in_thread(task.get(), [](GTask* task, gpointer, gpointer data, GCancellable*) {
        auto* work = static_cast<Work*>(data);
        auto* error = new std::optional<std::string>();
        try {
            work->shared->write(work->snapshot);
        } catch (const std::exception& e) {
            *error = errorDescription(e);
        }
        {
            // Both fields change under one lock, so flush() never sees the write ended with an
            // older error.
            std::lock_guard<std::mutex> lock(work->shared->mutex);
            work->shared->running = false;
            work->shared->lastError = *error;
        }
        work->shared->changed.notify_all();
        g_task_return_pointer(task, error, [](gpointer p) { delete static_cast<std::optional<std::string>*>(p); });
    });
}

void DownloadHistoryWriter::finished(unsigned generation, std::optional<std::string> error) {
    // If flush() waited for write 3, it raised the generation to 4, and the late answer of 3 must
    // not touch the state or report again.
    if (generation != generation_) return;
    running_ = false;
    if (error && failed) failed(*error);
    if (pending_)
        startNext();
    else
        runIdleCallbacks();
}

void DownloadHistoryWriter::whenIdle(std::function<void()> callback) {
    if (!callback) return;
    // A snapshot handed over later also delays the callback, because finished() runs the list only
    // when nothing waits.
    if (busy()) {
        idleCallbacks_.push_back(std::move(callback));
        return;
    }
    callback();
}

void DownloadHistoryWriter::runIdleCallbacks() {
    // The list is emptied first, so a callback may call whenIdle() without changing the vector
    // being walked.
    for (auto& callback : std::exchange(idleCallbacks_, {})) callback();
}

std::optional<std::string> DownloadHistoryWriter::flush() {
    std::optional<std::string> error;
    {
        std::unique_lock<std::mutex> lock(shared_->mutex);
        shared_->changed.wait(lock, [&] { return !shared_->running; });
        // While running_ is set, finished() has not delivered this result; otherwise the error has
        // already gone to failed.
        if (running_) error = shared_->lastError;
    }
    // The answer of the write just waited for changes nothing any more.
    running_ = false;
    ++generation_;
    if (pending_) {
        try {
            // No lock is needed: the worker has ended, and only this writer starts another.
            shared_->write(*pending_);
        } catch (const std::exception& e) {
            error = errorDescription(e);
        }
        pending_.reset();
    }
    runIdleCallbacks();
    return error;
}

}  // namespace norvale
