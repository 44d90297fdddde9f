#pragma once

#include "foundation/AtomicJSONFile.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace norvale {

// What one save of the download list writes, taken at one moment on the main
// thread: the history file's text, the resume file of every saved record
// (its bytes, or none to delete it), and the resume files to keep.
struct DownloadHistorySnapshot {
    struct ResumeFile {
        std::string path;
        std::optional<std::string> bytes;
    };
    std::string historyText;
    std::vector<ResumeFile> resumeFiles;
    std::set<std::string> keptResumeFiles;  // names in the resume folder
};

// Writes the download list off the main thread. Each write ends with fsync,
// which can take hundreds of milliseconds while downloads fill the disk, so
// the main loop only hands over snapshots: one write runs at a time, and a
// snapshot that arrives meanwhile replaces any older one still waiting (the
// newest list is what counts). Failures come back on the main loop.
class DownloadHistoryWriter : public std::enable_shared_from_this<DownloadHistoryWriter> {
public:
    static std::shared_ptr<DownloadHistoryWriter> create(AtomicJSONFile historyFile, std::string resumeFolder);

    // Main thread. `failed` gets the text of a failed write.
    std::function<void(const std::string& error)> failed;
    void write(DownloadHistorySnapshot snapshot);
    bool busy() const { return running_ || pending_; }
    // Runs `callback` on the main loop once everything handed over so far
    // has been written (at once when nothing is waiting).
    void whenIdle(std::function<void()> callback);
    // The end of the process, when no main loop runs any more: lets the
    // running write finish, then writes what still waits on this thread.
    // Returns the failure text, if any.
    std::optional<std::string> flush();

    // Creates the resume folder (0700) when needed; throws SystemError when
    // it cannot, or when something else (a symbolic link) stands at its path.
    static void prepareResumeFolder(const std::string& folder);

private:
    struct Shared;
    DownloadHistoryWriter(AtomicJSONFile historyFile, std::string resumeFolder);
    void startNext();
    void finished(unsigned generation, std::optional<std::string> error);
    void runIdleCallbacks();

    std::shared_ptr<Shared> shared_;
    bool running_ = false;
    // Tells the answer of the running write from that of one that flush()
    // already waited for.
    unsigned generation_ = 0;
    std::optional<DownloadHistorySnapshot> pending_;
    std::vector<std::function<void()>> idleCallbacks_;
};

}  // namespace norvale
