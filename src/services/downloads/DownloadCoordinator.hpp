#pragma once

#include "foundation/AtomicJSONFile.hpp"
#include "foundation/Observable.hpp"
#include "foundation/Scheduler.hpp"
#include "services/downloads/DownloadDestinations.hpp"
#include "services/downloads/DownloadHistoryWriter.hpp"
#include "services/downloads/DownloadRecord.hpp"

#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _SoupSession SoupSession;

namespace norvale {

// The answer to "where does this download go": called exactly once, with a
// path or with none (which ends the transfer). One that is dropped without
// having been called answers none.
class DestinationCompletion {
public:
    using Function = std::function<void(const std::optional<std::string>& path)>;
    explicit DestinationCompletion(Function function) : function_(std::move(function)) {}
    DestinationCompletion(DestinationCompletion&& other) noexcept
        : function_(std::exchange(other.function_, nullptr)) {}
    DestinationCompletion& operator=(DestinationCompletion&& other) noexcept;
    DestinationCompletion(const DestinationCompletion&) = delete;
    DestinationCompletion& operator=(const DestinationCompletion&) = delete;
    ~DestinationCompletion() { (*this)(std::nullopt); }

    void operator()(const std::optional<std::string>& path) {
        if (auto call = std::exchange(function_, nullptr)) call(path);
    }

private:
    Function function_;
};

// Owns every download of the application, of every window (private ones
// included, whose records are never saved): one record per download in
// `records`, the destination of each file, the download history with the
// resume data of stopped downloads, and the pause of running transfers at
// quit. Main thread only.
class DownloadCoordinator : public std::enable_shared_from_this<DownloadCoordinator> {
public:
    using Record = std::shared_ptr<DownloadRecord>;
    using RecordList = std::vector<Record>;

    // At most this many records after a new download, unless all of them
    // run; the history keeps as many.
    static constexpr std::size_t recordLimit = 64;
    static constexpr const char* historyFileName = "downloads-v1.json";
    static constexpr std::int64_t historyMaximumBytes = 1'048'576;
    static constexpr const char* resumeFolderName = "download-resume";
    static constexpr std::int64_t resumeDataMaximumBytes = 8'388'608;
    // The whole pause at quit, however many transfers run.
    static constexpr double pauseDeadlineSeconds = 5;

    // One element of the history file.
    struct SavedDownload {
        Uuid id;
        std::string filename;
        std::optional<std::string> source;
        std::optional<std::string> destination;  // a path; a file address in JSON
        bool finished = false;
        bool retryable = true;
        std::optional<Bytes> destinationBookmark;

        static SavedDownload fromJSON(const json::Json& j);
        json::Json toJSON() const;
    };

    // `directory` is the user's Downloads folder (none when the system names
    // none); without a history file the list lives in memory only. Reads the
    // history and the resume data of unfinished downloads.
    static std::shared_ptr<DownloadCoordinator> create(std::optional<std::string> directory,
                                                       std::optional<AtomicJSONFile> historyFile,
                                                       Scheduler& scheduler = Scheduler::main());
    ~DownloadCoordinator();
    DownloadCoordinator(const DownloadCoordinator&) = delete;
    DownloadCoordinator& operator=(const DownloadCoordinator&) = delete;

    // Oldest first.
    const RecordList& records() const { return records_.get(); }
    sigc::connection observeRecords(sigc::slot<void()> slot) { return records_.observe(std::move(slot)); }
    // A problem with the saved history, for the downloads panel.
    const std::optional<std::string>& loadWarning() const { return loadWarning_.get(); }
    sigc::connection observeLoadWarning(sigc::slot<void()> slot) { return loadWarning_.observe(std::move(slot)); }
    // False after the history could not be read: nothing is written this run.
    bool historyWritable() const { return historyWritable_; }
    const std::optional<std::string>& directory() const { return directory_; }

    // Installed by the owner. `notice` shows a text in the active window;
    // `preferences` gives the current download settings, or none once the
    // preferences are gone; `chooseSaveLocation` stands in for the platform's
    // save dialog (fileChooserSaveLocation when unset).
    std::function<void(const std::string& text)> notice;
    std::function<std::optional<DownloadSettings>()> preferences;
    SaveLocationChooser chooseSaveLocation;

    // Hands every download that starts in a network session to track() until
    // the watch goes; it keeps the session only weakly.
    class SessionWatch {
    public:
        SessionWatch() = default;
        SessionWatch(SessionWatch&& other) noexcept;
        SessionWatch& operator=(SessionWatch&& other) noexcept;
        ~SessionWatch() { reset(); }
        void reset();

    private:
        friend class DownloadCoordinator;
        GWeakRef session_{};
        gulong handler_ = 0;
    };
    [[nodiscard]] SessionWatch watch(WebKitNetworkSession* session);

    // Takes over a download that a page started in `session` (none: the
    // default session): adds a running record for it and saves. A download
    // that a record already holds is left alone.
    void track(WebKitDownload* download, WebKitNetworkSession* session);
    void cancel(const Record& record);
    // Fetches the rest of a stopped download into its earlier destination.
    void resume(const Record& record);
    // Downloads the source address again, to a newly chosen file.
    void retry(const Record& record);
    // Shows the finished file selected in the file manager.
    void revealInFinder(const Record& record);
    void remove(const Record& record);
    // Drops every record that is not running.
    void clearCompleted();
    // Drops the records that are not running and that `which` picks (the
    // ones a window lists); the others stay.
    void clearCompleted(const std::function<bool(const DownloadRecord& record)>& which);
    // Hands the history and the resume data to the writer, which writes them
    // off the main thread; failures go to `notice`.
    void save();
    // Whether a save has not reached the disk yet, and a callback for when
    // everything saved so far has.
    bool saving() const { return writer_ && writer_->busy(); }
    void whenSaved(std::function<void()> callback);
    // At quit: stops every running transfer at once, keeping what it received
    // for a later resume, and saves; `done` runs once the list is on disk,
    // after every transfer has answered or the deadline has passed,
    // whichever comes first.
    void pauseForTermination(std::function<void()> done);
    // The last step before the process ends, when no main loop runs any
    // more: cancels what still runs, forgets the partial files of private
    // downloads, and writes the list before it returns.
    void shutdown();

    // Where the download's file goes: the folder of the settings or the
    // Downloads folder, under a cleaned unique name, or the save dialog's
    // choice. `completion` runs exactly once.
    void decideDestination(WebKitDownload* download, const std::string& suggestedName,
                           DestinationCompletion completion);

    // The resume file of a record; none without a history file.
    std::optional<std::string> resumeFileURL(const Uuid& id) const;
    // The resume data kept for a record, or none when its files are missing,
    // empty, too large, not regular files or links. Throws SystemError when a
    // file cannot be examined or read.
    std::optional<DownloadResumeData> readResumeData(const Uuid& id) const;

    // Keeps at most recordLimit records by dropping the oldest one that is not
    // running; when all of them run, none goes. Returns the dropped record.
    static Record capRecords(RecordList& records);

private:
    struct DownloadSignals;

    DownloadCoordinator(std::optional<std::string> directory, std::optional<AtomicJSONFile> historyFile,
                        Scheduler& scheduler);
    void load();

    Record recordOf(WebKitDownload* download) const;
    bool isListed(const DownloadRecord* record) const;
    void attachDownload(const Record& record, WebKitDownload* download);
    void setDestination(DownloadRecord& record, const std::string& path);
    bool isReservedDestination(const std::string& path, const DownloadRecord* asking) const;
    // Creates an empty file under the first free name uniqueFileURL gives for
    // `name` in `folder`, never replacing anything; none, with the errno
    // (EEXIST when every name is taken), when no name could be claimed.
    std::optional<std::string> claimDestination(const std::string& folder, const std::string& name,
                                                const DownloadRecord& record, int& error) const;
    void failRecord(const Record& record, const std::string& text, DestinationCompletion& completion);
    void finishSavePanel(const Record& record, WebKitDownload* download, const std::optional<std::string>& path,
                         DestinationCompletion& completion);
    void completeCancel(const Record& record, std::optional<DownloadResumeData> resumeData);
    void requestCancel(DownloadRecord& record);

    void downloadCreatedDestination(const Record& record, WebKitDownload* download, const std::string& path);
    void downloadFailed(const Record& record, WebKitDownload* download, const GError* error);
    void downloadFinished(const Record& record, WebKitDownload* download);

    void startResumeTransfer(const Record& record, std::optional<std::string> cookies);
    void resumeTransferFinished(const Record& record);
    void resumeTransferFailed(const Record& record, const std::string& message);

    void pauseAnswered(const DownloadRecord* record);
    void finishPause();

    std::optional<std::string> resumeFolder() const;
    // The resume folder is there, as a folder of its own (not a link).
    bool resumeFolderExists() const;
    std::string partialFilePath(const Uuid& id) const;
    // At start: deletes received bytes that no restored record can resume from.
    void prunePartialFiles() const;
    // Deletes the record's received bytes once nothing can resume from them.
    void discardPartialFile(const DownloadRecord& record) const;
    WebKitNetworkSession* sessionFor(const DownloadRecord& record) const;
    SoupSession* resumeSession();
    void post(const std::string& text) const;

    Observable<RecordList> records_;
    Observable<std::optional<std::string>> loadWarning_;
    const std::optional<std::string> directory_;
    const std::optional<AtomicJSONFile> historyFile_;
    bool historyWritable_ = true;
    Scheduler& scheduler_;
    std::shared_ptr<DownloadHistoryWriter> writer_;
    GObjectHolder<SoupSession> resumeSession_;

    // The pause at quit in progress: transfers still to answer, and who waits.
    bool pausing_ = false;
    std::vector<std::weak_ptr<DownloadRecord>> pauseWaiting_;
    std::vector<std::function<void()>> pauseDone_;
    Scheduler::Token pauseDeadline_ = 0;
};

}  // namespace norvale
