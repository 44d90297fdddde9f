/*
 * Tracks browser downloads from their first report to a finished, failed or cancelled record, and
 * keeps enough on disk to continue an interrupted one later. A session signal leads to a record,
 * the record's handlers bring the platform's questions and reports back here, and changes to
 * records end in a save that hands a snapshot to the history writer. A record runs on either a
 * WebKit transfer or a transfer of our own that continues from a partial file. While a transfer
 * runs, its resume details sit in capturedResume_; when it stops, they move to resumeData_, which
 * is what gets saved. Reports are matched against the transfer a record holds now, so a record
 * must release its old transfer before its state may be trusted to stay as set.
 */
#include "services/downloads/DownloadCoordinator.hpp"

#include "foundation/Language.hpp"
#include "foundation/Messages.hpp"
#include "services/downloads/DownloadFileNames.hpp"
#include "services/downloads/ResumeTransfer.hpp"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <libsoup/soup.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>

namespace norvale {

namespace {

// Both files of a record carry its id as their stem: "data" holds the encoded resume details and
// "part" the bytes received so far. One is of use only together with the other.
constexpr const char* resumeDataExtension = "data";
constexpr const char* partialFileExtension = "part";
// WebKit writes a download into this file beside the destination and renames
// it over the destination when the transfer finishes.
constexpr const char* intermediateSuffix = ".wkdownload";

std::string folderOfPath(const std::string& path) {
    GMallocHolder<char> folder(g_path_get_dirname(path.c_str()));
    return folder.get();
}

std::string nameOfPath(const std::string& path) {
    GMallocHolder<char> name(g_path_get_basename(path.c_str()));
    return name.get();
}

std::string joinPath(const std::string& folder, const std::string& name) {
    GMallocHolder<char> path(g_build_filename(folder.c_str(), name.c_str(), nullptr));
    return path.get();
}

// Uses lstat, so a symbolic link counts as occupying the name even when its target is gone. An
// error other than ENOENT also counts as occupied: a name that cannot be examined is not treated
// as free.
bool isOccupied(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

std::string allNamesTakenText() {
    return localizedText("Every name for this file is taken in its folder.",
                         "Bu dosya için klasördeki bütün adlar kullanılıyor.");
}

// The failure text of a destination that could not be claimed.
std::string claimFailureText(int error) { return error == EEXIST ? allNamesTakenText() : g_strerror(error); }

// A symbolic link is not a regular file here, because lstat describes the link itself and not what
// it points to.
bool isRegularFile(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string unfinishedText() {
    return localizedText("The previous download did not finish. You can try again.",
                         "Önceki indirme tamamlanmadı. Yeniden deneyebilirsiniz.");
}

std::string unreadableHistoryText() {
    return localizedText("The download history could not be read; the existing file is preserved.",
                         "İndirme geçmişi okunamadı; mevcut dosya korunuyor.");
}

std::string unreachablePreviousFolderText() {
    return localizedText(
        "The previous download folder cannot be reached. Choose the folder again and retry the download.",
        "Önceki indirme klasörüne erişilemiyor. Klasörü yeniden seçip indirmeyi yeniden deneyin.");
}

// Reads a whole regular file of at most `limit` bytes without following a link.
std::string readSmallFile(const std::string& path, std::int64_t limit) {
    // With O_NOFOLLOW, open fails when the last part of the path is a symbolic link, and that
    // failure is thrown like any other.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw SystemError::fromErrno(errno, path);
    std::string bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // A signal can interrupt read before any byte arrives; that is not an error, so the read
        // is repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // close may change errno, so the reason for the failure is saved before the descriptor
            // is closed.
            const int error = errno;
            close(fd);
            throw SystemError::fromErrno(error, path);
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
        // Checked after each chunk, so memory use stays bounded even if the file grows after the
        // caller looked at its size.
        if (static_cast<std::int64_t>(bytes.size()) > limit) break;
    }
    close(fd);
    return bytes;
}

}  // namespace

DestinationCompletion& DestinationCompletion::operator=(DestinationCompletion&& other) noexcept {
    // The completion held so far is first called without a path, which for a waiting download
    // means cancelling it, and only then is the other's callback taken over. Without the self
    // check, a completion assigned to itself would be answered and lost.
    if (this != &other) {
        (*this)(std::nullopt);
        function_ = std::exchange(other.function_, nullptr);
    }
    return *this;
}

// The history file's element.

DownloadCoordinator::SavedDownload DownloadCoordinator::SavedDownload::fromJSON(const json::Json& j) {
    // A missing required field throws and so rejects the element. The optional ones may be absent:
    // a download can lack a known address, a chosen destination or a folder bookmark.
    SavedDownload saved;
    saved.id = json::required<Uuid>(j, "id");
    saved.filename = json::required<std::string>(j, "filename");
    saved.source = json::optional<std::string>(j, "source");
    if (auto address = json::optional<std::string>(j, "destination")) {
        // The path is stored as a file URI, since a file name need not be valid UTF-8 as JSON text
        // must be; a space in it, for example, is stored as %20. Text that is not a file URI gives
        // null and is rejected.
        GMallocHolder<char> path(g_filename_from_uri(address->c_str(), nullptr, nullptr));
        if (!path.get()) throw json::DecodingError("destination: expected a file address");
        saved.destination = path.get();
    }
    saved.finished = json::required<bool>(j, "finished");
    saved.retryable = json::required<bool>(j, "retryable");
    saved.destinationBookmark = json::optional<Bytes>(j, "destinationBookmark");
    return saved;
}

json::Json DownloadCoordinator::SavedDownload::toJSON() const {
    json::Json j = json::Json::object();
    json::put(j, "id", id);
    json::put(j, "filename", filename);
    json::put(j, "source", source);
    if (destination) {
        // The reverse of fromJSON. GLib converts absolute paths only, so a relative one throws
        // here, and save then writes no history at all for that snapshot.
        GMallocHolder<char> address(g_filename_to_uri(destination->c_str(), nullptr, nullptr));
        if (!address.get()) throw json::EncodingError("destination: not an absolute path");
        json::put(j, "destination", std::string(address.get()));
    }
    json::put(j, "finished", finished);
    json::put(j, "retryable", retryable);
    json::put(j, "destinationBookmark", destinationBookmark);
    return j;
}

// Signal handlers of one platform transfer. Each handler holds the coordinator
// and the record weakly, so a transfer that outlives either reaches nothing.

struct DownloadCoordinator::DownloadSignals {
    std::weak_ptr<DownloadCoordinator> coordinator;
    std::weak_ptr<DownloadRecord> record;

    // GObject calls this when a handler is disconnected or its download is destroyed, so the
    // closure is the sole owner of its data.
    static void free(gpointer data, GClosure*) { delete static_cast<DownloadSignals*>(data); }

    static gboolean decideDestination(WebKitDownload* download, const char* suggested, gpointer data) {
        auto* self = static_cast<DownloadSignals*>(data);
        // The answer may come much later, after a save dialog for instance, so the completion
        // holds its own reference to the download.
        GObjectHolder<WebKitDownload> held = GObjectHolder<WebKitDownload>::retain(download);
        DestinationCompletion completion([held](const std::optional<std::string>& path) {
            if (path) {
                // The destination is the empty file claimed for this
                // transfer; nothing else can be at the path.
                webkit_download_set_allow_overwrite(held.get(), TRUE);
                webkit_download_set_destination(held.get(), path->c_str());
            } else {
                // No path means the download is not wanted. The cancellation is then reported
                // through the failed signal like any other.
                webkit_download_cancel(held.get());
            }
        });
        if (auto coordinator = self->coordinator.lock())
            coordinator->decideDestination(download, suggested ? suggested : "", std::move(completion));
        // TRUE tells WebKit that the destination is being handled here, including when the answer
        // is given after this handler has returned.
        return TRUE;
    }

    static void createdDestination(WebKitDownload* download, const char* destination, gpointer data) {
        auto* self = static_cast<DownloadSignals*>(data);
        auto coordinator = self->coordinator.lock();
        auto record = self->record.lock();
        // All three are needed: the coordinator may be gone, the record may have been dropped, and
        // without a path there is no file to link.
        if (coordinator && record && destination)
            coordinator->downloadCreatedDestination(record, download, destination);
    }

    static void progress(GObject* object, GParamSpec*, gpointer data) {
        auto* self = static_cast<DownloadSignals*>(data);
        if (auto record = self->record.lock())
            record->updateFraction(webkit_download_get_estimated_progress(WEBKIT_DOWNLOAD(object)));
    }

    static void failed(WebKitDownload* download, GError* error, gpointer data) {
        auto* self = static_cast<DownloadSignals*>(data);
        auto coordinator = self->coordinator.lock();
        auto record = self->record.lock();
        if (coordinator && record) coordinator->downloadFailed(record, download, error);
    }

    static void finished(WebKitDownload* download, gpointer data) {
        auto* self = static_cast<DownloadSignals*>(data);
        auto coordinator = self->coordinator.lock();
        auto record = self->record.lock();
        if (coordinator && record) coordinator->downloadFinished(record, download);
    }
};

// Session watches.

DownloadCoordinator::SessionWatch::SessionWatch(SessionWatch&& other) noexcept { *this = std::move(other); }

// GObject remembers the address of a GWeakRef, so the reference cannot be moved as plain bytes. It
// is read from the other watch and set up anew in this one, after this watch has let go of its own
// session.
DownloadCoordinator::SessionWatch& DownloadCoordinator::SessionWatch::operator=(SessionWatch&& other) noexcept {
    if (this == &other) return *this;
    reset();
    GObjectHolder<GObject> session =
        GObjectHolder<GObject>::adopt(static_cast<GObject*>(g_weak_ref_get(&other.session_)));
    g_weak_ref_init(&session_, session.get());
    handler_ = std::exchange(other.handler_, 0);
    // The source is left empty with handler 0, so its own reset later disconnects nothing and the
    // signal handler keeps exactly one owner.
    g_weak_ref_clear(&other.session_);
    g_weak_ref_init(&other.session_, nullptr);
    return *this;
}

// Disconnects only while the session still exists, since its handlers went with it otherwise. The
// weak reference is set up again at the end, so reset can be called repeatedly and the watch used
// afresh.
void DownloadCoordinator::SessionWatch::reset() {
    // g_weak_ref_get returns a strong reference or null. Adopting it keeps the session alive
    // through the disconnect and drops the reference afterwards.
    GObjectHolder<GObject> session = GObjectHolder<GObject>::adopt(static_cast<GObject*>(g_weak_ref_get(&session_)));
    if (session && handler_) g_signal_handler_disconnect(session.get(), handler_);
    handler_ = 0;
    g_weak_ref_clear(&session_);
    g_weak_ref_init(&session_, nullptr);
}

DownloadCoordinator::SessionWatch DownloadCoordinator::watch(WebKitNetworkSession* session) {
    SessionWatch watch;
    // An empty watch is a valid result: it holds no session and no handler.
    if (!session) return watch;
    g_weak_ref_init(&watch.session_, session);
    // The handler gets a weak pointer of its own on the heap, so the session never keeps the
    // coordinator alive. The destroy function deletes that pointer when the handler is
    // disconnected or the session ends.
    watch.handler_ = g_signal_connect_data(
        session, "download-started",
        G_CALLBACK(+[](WebKitNetworkSession* session, WebKitDownload* download, gpointer data) {
            if (auto self = static_cast<std::weak_ptr<DownloadCoordinator>*>(data)->lock())
                self->track(download, session);
        }),
        new std::weak_ptr<DownloadCoordinator>(weak_from_this()),
        [](gpointer data, GClosure*) { delete static_cast<std::weak_ptr<DownloadCoordinator>*>(data); },
        G_CONNECT_DEFAULT);
    return watch;
}

// Construction and loading.

std::shared_ptr<DownloadCoordinator> DownloadCoordinator::create(std::optional<std::string> directory,
                                                                 std::optional<AtomicJSONFile> historyFile,
                                                                 Scheduler& scheduler) {
    // Watches, signal handlers and resume callbacks are built on weak_from_this, which works only
    // once a shared pointer owns the object. Loading therefore follows as a separate step after
    // that.
    std::shared_ptr<DownloadCoordinator> coordinator(
        new DownloadCoordinator(std::move(directory), std::move(historyFile), scheduler));
    coordinator->load();
    return coordinator;
}

DownloadCoordinator::DownloadCoordinator(std::optional<std::string> directory,
                                         std::optional<AtomicJSONFile> historyFile, Scheduler& scheduler)
    : directory_(std::move(directory)), historyFile_(std::move(historyFile)), scheduler_(scheduler) {
    // Without a history file there is no writer, and save returns without doing anything: the
    // records live in memory only.
    if (!historyFile_) return;
    writer_ = DownloadHistoryWriter::create(*historyFile_, *resumeFolder());
    // The writer lives only as long as this coordinator.
    writer_->failed = [this](const std::string& error) { post(downloadHistorySaveFailedMessage(error)); };
}

DownloadCoordinator::~DownloadCoordinator() {
    // The scheduled callback holds a plain pointer to this object and must not run after it is
    // gone.
    if (pauseDeadline_) scheduler_.cancel(pauseDeadline_);
}

// Restores the list in two passes, first the records and then their resume data. The kind of
// failure decides what happens next: a file that was set aside lets saving go on, while one that
// could not be read stops saving for this run.
void DownloadCoordinator::load() {
    if (!historyFile_) return;
    std::optional<std::vector<SavedDownload>> saved;
    try {
        saved = historyFile_->load<std::vector<SavedDownload>>();
    } catch (const StoredFileError& error) {
        // The unreadable file was set aside: the next save starts a new one.
        loadWarning_ = downloadHistoryPreservedMessage(error.preservedName());
        return;
    } catch (const std::exception&) {
        // From here on save returns early, so the file that could not be read is not overwritten
        // with an empty or shorter list.
        historyWritable_ = false;
        loadWarning_ = unreadableHistoryText();
        return;
    }
    if (!saved) return;

    RecordList restored;
    // New records are appended, so the oldest come first and are the ones skipped. If the file
    // holds three elements more than recordLimit, first is 3 and the elements at 0, 1 and 2 are
    // not restored.
    const std::size_t first = saved->size() > recordLimit ? saved->size() - recordLimit : 0;
    for (std::size_t i = first; i < saved->size(); ++i) {
        const SavedDownload& element = (*saved)[i];
        auto record = std::make_shared<DownloadRecord>(element.filename, element.source, element.id);
        record->retryable_ = element.retryable;
        record->destinationBookmark_ = element.destinationBookmark;
        // This also replaces the saved file name with the last part of the destination path, so
        // the two agree.
        if (element.destination) setDestination(*record, *element.destination);
        // No transfer survives the end of the process. Whatever was not finished, even a download
        // saved while running, comes back as failed with a text that invites another try.
        if (element.finished)
            record->markFinished();
        else
            record->state_ = DownloadRecord::State::failed(unfinishedText());
        restored.push_back(std::move(record));
    }
    // Set before the resume data is read: the loop below goes through this list, and the records
    // stay visible even if that reading fails.
    records_ = restored;

    try {
        for (const Record& record : records())
            if (!record->state().is(DownloadRecord::State::Kind::finished))
                record->resumeData_ = readResumeData(record->id());
    } catch (const std::exception&) {
        // Saving now would write records without the resume data that could not be read, so saving
        // is turned off as above.
        historyWritable_ = false;
        loadWarning_ = unreadableHistoryText();
        return;
    }
    // Reached only when reading the resume data threw nothing. After an error, records would lack
    // resumeData_ and their partial files would look unowned and be deleted.
    prunePartialFiles();
}

// Records.

DownloadCoordinator::Record DownloadCoordinator::recordOf(WebKitDownload* download) const {
    if (!download) return nullptr;
    // Compares object identity, not addresses: two downloads of the same URL are two records. A
    // record that has released its transfer is not found by it any more.
    for (const Record& record : records())
        if (record->download_.get() == download) return record;
    return nullptr;
}

bool DownloadCoordinator::isListed(const DownloadRecord* record) const {
    return std::any_of(records().begin(), records().end(), [&](const Record& r) { return r.get() == record; });
}

DownloadCoordinator::Record DownloadCoordinator::capRecords(RecordList& records) {
    // Drops at most one record, which is enough because track adds one at a time. The oldest
    // record that is not running goes. Were the limit 3 and the list running, finished, failed,
    // running, the finished one would be dropped. If all are running, the list is allowed to
    // exceed the limit.
    if (records.size() <= recordLimit) return nullptr;
    auto it = std::find_if(records.begin(), records.end(),
                           [](const Record& r) { return !r->state().is(DownloadRecord::State::Kind::running); });
    if (it == records.end()) return nullptr;
    Record dropped = *it;
    records.erase(it);
    return dropped;
}

void DownloadCoordinator::track(WebKitDownload* download, WebKitNetworkSession* session) {
    // A download that a record already holds, such as one started by retry, is not listed a second
    // time when the session reports it.
    if (!download || recordOf(download)) return;
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* address = request ? webkit_uri_request_get_uri(request) : nullptr;
    const char* method = request ? webkit_uri_request_get_http_method(request) : nullptr;

    // The name is a placeholder until a destination is chosen or claiming one fails. An empty
    // address is stored as none.
    auto record = std::make_shared<DownloadRecord>(
        localizedText("Downloading…", "İndiriliyor…"),
        address && *address ? std::optional<std::string>(address) : std::nullopt, Uuid::random());
    // Only a GET can be sent again from its address alone, since another method may need a body
    // that is not kept. An unknown method counts as GET.
    record->retryable_ = !method || std::strcmp(method, "GET") == 0;
    // Downloads of an ephemeral session stay out of the history file: save skips records that are
    // not persistent.
    record->persistent_ = !session || !webkit_network_session_is_ephemeral(session);
    record->session_ = GObjectHolder<WebKitNetworkSession>::retain(session);
    attachDownload(record, download);

    RecordList list = records();
    list.push_back(record);
    Record dropped = capRecords(list);
    records_ = list;
    // The dropped record was the only thing that could have used its partial file, so the file
    // goes with it.
    if (dropped) discardPartialFile(*dropped);
    save();
}

// Ties a WebKit transfer to a record, for new downloads and for retries alike. The old transfer is
// released first, so none of its late reports can be taken for one about the new transfer.
void DownloadCoordinator::attachDownload(const Record& record, WebKitDownload* download) {
    record->releaseTransfer();
    // A new transfer replaces whatever the record kept from an earlier one.
    record->resumeData_.reset();
    discardPartialFile(*record);
    record->download_ = GObjectHolder<WebKitDownload>::retain(download);
    record->state_ = DownloadRecord::State::running();

    auto connect = [&](const char* signal, GCallback callback) {
        // Each connection gets its own signal data, freed together with that connection. The
        // handler ids are kept in the record so that they can be disconnected.
        record->downloadHandlers_.push_back(g_signal_connect_data(download, signal, callback,
                                                                  new DownloadSignals{weak_from_this(), record},
                                                                  &DownloadSignals::free, G_CONNECT_DEFAULT));
    };
    connect("decide-destination", G_CALLBACK(&DownloadSignals::decideDestination));
    connect("created-destination", G_CALLBACK(&DownloadSignals::createdDestination));
    connect("notify::estimated-progress", G_CALLBACK(&DownloadSignals::progress));
    connect("failed", G_CALLBACK(&DownloadSignals::failed));
    connect("finished", G_CALLBACK(&DownloadSignals::finished));
}

// The shown name always follows the path, including when a file had to be given another name
// because the first was taken.
void DownloadCoordinator::setDestination(DownloadRecord& record, const std::string& path) {
    record.destination_ = path;
    record.filename_ = nameOfPath(path);
}

// Returns the path of a newly created empty file, or nothing with the reason in error. On success
// error is left untouched, so callers look at it only when no path came back.
std::optional<std::string> DownloadCoordinator::claimDestination(const std::string& folder, const std::string& name,
                                                                  const DownloadRecord& record, int& error) const {
    // WebKit, when a transfer fails, deletes what is at its destination, and
    // a file that appears between the choice of a name and WebKit's write
    // would be the person's. So the name is claimed at once with an empty
    // file of our own, which WebKit is then allowed to overwrite, and which
    // only this transfer ever writes.
    for (int attempt = 0; attempt <= 1000; ++attempt) {
        // The name must be free on disk and also not promised to another running record, whose
        // file may not exist yet.
        const std::string candidate =
            uniqueFileURL(folder, name, [&](const std::string& p) { return isReservedDestination(p, &record); });
        // Every numbered name is taken.
        if (isOccupied(candidate)) break;
        // O_EXCL makes the check and the creation a single step: of two processes trying the same
        // name, one succeeds and the other gets EEXIST. The umask reduces the mode 0666 as usual.
        const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            return candidate;
        }
        // Taken since it was looked at: look again.
        if (errno != EEXIST) {
            error = errno;
            return std::nullopt;
        }
    }
    // Reached when every candidate name was occupied or each attempt lost the race for its name.
    // Both are reported as EEXIST, which claimFailureText turns into the text about taken names.
    error = EEXIST;
    return std::nullopt;
}

bool DownloadCoordinator::isReservedDestination(const std::string& path, const DownloadRecord* asking) const {
    // A running download's file may not exist yet: the platform creates it
    // shortly after it is told the path.
    return std::any_of(records().begin(), records().end(), [&](const Record& r) {
        // The asking record is left out, so a destination it already has does not count against
        // itself. Records that are not running reserve nothing; their files, if present, are found
        // on disk.
        return r.get() != asking && r->state().is(DownloadRecord::State::Kind::running) && r->destination() == path;
    });
}

// Depends on what the record is running on. A WebKit transfer is asked to stop and ends later
// through downloadFailed; our own transfer ends here; a resume still waiting for its cookies has
// no transfer yet.
void DownloadCoordinator::cancel(const Record& record) {
    if (!record || !record->state().is(DownloadRecord::State::Kind::running)) return;
    if (record->download_) {
        // The state changes when the platform answers.
        requestCancel(*record);
    } else if (record->resumeTransfer_) {
        // Our own transfer stops at once, its bytes stay where they are.
        completeCancel(record, record->capturedResume_);
    } else {
        // resumeData_ is left as it is: during the cookie lookup it has not been handed to a
        // transfer yet, so the record can be resumed again afterwards.
        record->state_ = DownloadRecord::State::cancelled();
        record->releaseTransfer();
        save();
    }
}

void DownloadCoordinator::requestCancel(DownloadRecord& record) {
    // The platform is asked once for each transfer. finishSavePanel also reads this flag, so a
    // path chosen after the request is not used.
    if (record.cancelRequested_) return;
    record.cancelRequested_ = true;
    webkit_download_cancel(record.download_.get());
}

// The resume data is taken by value because callers pass the record's own capturedResume_, and the
// record's fields change while this runs.
void DownloadCoordinator::completeCancel(const Record& record, std::optional<DownloadResumeData> resumeData) {
    // A transfer may finish just before the cancellation is answered; the finished file then
    // stands.
    if (record->state().is(DownloadRecord::State::Kind::finished)) return;
    record->resumeData_ = std::move(resumeData);
    record->state_ = DownloadRecord::State::cancelled();
    record->releaseTransfer();
    // Bytes without resume data cannot be continued, so they are not kept. With resume data the
    // partial file must stay.
    if (!record->resumeData_) discardPartialFile(*record);
    save();
}

void DownloadCoordinator::remove(const Record& given) {
    // The caller's reference may be an element of the list about to change.
    const Record record = given;
    if (!record) return;
    // Cancelling comes before the record leaves the list, so a running transfer is not left going
    // with nothing to show for it.
    cancel(record);
    RecordList list = records();
    list.erase(std::remove(list.begin(), list.end(), record), list.end());
    records_ = list;
    // cancel may have kept the bytes for a later resume, but a removed record can no longer be
    // resumed.
    discardPartialFile(*record);
    save();
}

void DownloadCoordinator::clearCompleted() { clearCompleted(nullptr); }

// Despite the name, failed and cancelled records are cleared as well; only running ones are always
// kept. A filter narrows this down: a record goes only if the filter returns true for it.
void DownloadCoordinator::clearCompleted(const std::function<bool(const DownloadRecord& record)>& which) {
    RecordList kept;
    for (const Record& record : records()) {
        if (record->state().is(DownloadRecord::State::Kind::running) || (which && !which(*record)))
            kept.push_back(record);
        else
            discardPartialFile(*record);
    }
    records_ = kept;
    save();
}

// Platform reports.

void DownloadCoordinator::downloadCreatedDestination(const Record& record, WebKitDownload* download,
                                                     const std::string& path) {
    // Only a GET whose response can be asked for again from an offset, and
    // whose bytes are stored as sent, can be resumed.
    if (record->download_.get() != download || !record->retryable_ || !record->sourceURL()) return;
    WebKitURIResponse* response = webkit_download_get_response(download);
    // Only a plain 200 response carries the whole file from its first byte, so that the length of
    // the partial file is also the offset to continue from.
    if (!response || webkit_uri_response_get_status_code(response) != SOUP_STATUS_OK) return;
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
    if (!headers) return;
    const char* encoding = soup_message_headers_get_one(headers, "Content-Encoding");
    if (encoding && g_ascii_strcasecmp(encoding, "identity") != 0) return;
    DownloadResumeData resume{*record->sourceURL(), std::nullopt, std::nullopt};
    // A weak entity tag cannot be used for a range.
    if (const char* tag = soup_message_headers_get_one(headers, "ETag"); tag && !g_str_has_prefix(tag, "W/"))
        resume.entityTag = tag;
    // Together with the entity tag this lets a later request check that the file on the server is
    // still the same.
    if (const char* modified = soup_message_headers_get_one(headers, "Last-Modified")) resume.lastModified = modified;
    // With neither of the two, old bytes could be joined to a newer version of the file unnoticed,
    // so such a download is not made resumable.
    if (!resume.entityTag && !resume.lastModified) return;

    // WebKit deletes what it wrote when a transfer fails or is cancelled:
    // a second link to the file being written keeps those bytes.
    std::string written = path + intermediateSuffix;
    // For /d/a.zip the file /d/a.zip.wkdownload is tried first, then /d/a.zip itself. If neither
    // is a regular file there is nothing to link.
    if (!isRegularFile(written)) written = path;
    if (!isRegularFile(written)) return;
    try {
        DownloadHistoryWriter::prepareResumeFolder(*resumeFolder());
    } catch (const std::exception&) {
        return;
    }
    const std::string partial = partialFilePath(record->id());
    // link refuses an existing name, so a partial file left from before has to go first.
    g_unlink(partial.c_str());
    // A hard link works only within one file system. If the download folder is on another, the
    // download goes on normally but cannot be resumed.
    if (link(written.c_str(), partial.c_str()) != 0) return;
    // Set last, so that capturedResume_ is present only when the link to the bytes exists.
    record->capturedResume_ = std::move(resume);
}

void DownloadCoordinator::downloadFailed(const Record& record, WebKitDownload* download, const GError* error) {
    // The record may have moved on to another transfer or let go of this one; such a report must
    // not change its state.
    if (record->download_.get() != download) return;
    // A cancellation arrives as an error too. It is told apart here so that the record ends as
    // cancelled and not as failed.
    const bool cancelled = g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
    if (cancelled) {
        completeCancel(record, record->capturedResume_);
    } else {
        // A lost connection leaves the linked bytes in place, so a failed download can be resumed
        // just like a cancelled one.
        record->resumeData_ = record->capturedResume_;
        record->state_ = DownloadRecord::State::failed(error && error->message ? error->message : "");
        record->releaseTransfer();
        if (!record->resumeData_) discardPartialFile(*record);
        save();
    }
    // Comes after the record has its final state, because the last answer ends the pause and leads
    // to its closing save.
    pauseAnswered(record.get());
}

void DownloadCoordinator::downloadFinished(const Record& record, WebKitDownload* download) {
    // WebKit emits finished after failed as well. A record that has released the download by then
    // keeps its failed or cancelled state.
    if (record->download_.get() == download) {
        record->markFinished();
        // Removes only the second name of the data; the file at the destination remains.
        discardPartialFile(*record);
    }
    save();
    pauseAnswered(record.get());
}

// Destinations.

void DownloadCoordinator::decideDestination(WebKitDownload* download, const std::string& suggestedName,
                                            DestinationCompletion completion) {
    Record record = recordOf(download);
    // A download that no record holds has nowhere to report to, so it is cancelled.
    if (!record) {
        completion(std::nullopt);
        return;
    }
    // The settings are asked for at each decision, so a change applies to the next download
    // without a restart.
    const std::optional<DownloadSettings> settings = preferences ? preferences() : std::nullopt;
    DownloadFolderDecision decision = decideDownloadFolder(directory_, settings);
    if (!decision.folder) {
        failRecord(record, decision.failure, completion);
        return;
    }
    // The suggested name comes from the server or the page, so it is cleaned before it becomes
    // part of a path or is offered in the dialog.
    const std::string name = sanitizedFileName(suggestedName);
    if (decision.askWhereToSave) {
        SaveLocationChooser chooser = chooseSaveLocation ? chooseSaveLocation : fileChooserSaveLocation();
        // A completion can be moved but not copied. Sharing it lets the chooser's callback be
        // copied while there is still just one answer to give.
        auto pending = std::make_shared<DestinationCompletion>(std::move(completion));
        // The download must outlive the dialog, whatever happens to the record meanwhile.
        GObjectHolder<WebKitDownload> held = GObjectHolder<WebKitDownload>::retain(download);
        std::weak_ptr<DownloadCoordinator> weakSelf = weak_from_this();
        chooser(*decision.folder, name, [weakSelf, record, held, pending](std::optional<std::string> path) {
            auto self = weakSelf.lock();
            if (self) {
                self->finishSavePanel(record, held.get(), path, *pending);
                return;
            }
            // Without a coordinator nothing is saved; the record still ends.
            if (!path) {
                record->state_ = DownloadRecord::State::cancelled();
                record->releaseTransfer();
            }
            (*pending)(std::nullopt);
        });
        return;
    }
    int error = 0;
    const auto destination = claimDestination(*decision.folder, name, *record, error);
    if (!destination) {
        // The record gets the name the file would have had, in place of the placeholder, so the
        // failure can be recognised in the list.
        record->filename_ = name;
        failRecord(record, claimFailureText(error), completion);
        return;
    }
    // The record knows its path before WebKit does. From this moment other downloads see the path
    // as reserved, and the later report of the created file finds the record complete.
    setDestination(*record, *destination);
    record->destinationBookmark_ = decision.bookmark;
    completion(*destination);
    save();
}

void DownloadCoordinator::finishSavePanel(const Record& record, WebKitDownload* download,
                                          const std::optional<std::string>& path, DestinationCompletion& completion) {
    // The dialog can stay open while the download is cancelled, fails or is replaced by a retry.
    // The choice counts only if the record still runs on this same transfer and no cancellation
    // was requested.
    const bool stillWaiting = record->download_.get() == download &&
                              record->state().is(DownloadRecord::State::Kind::running) && !record->cancelRequested_;
    if (path && stillWaiting) {
        // The dialog's own name is kept as typed, but never replaces a file.
        int error = 0;
        const auto destination = claimDestination(folderOfPath(*path), nameOfPath(*path), *record, error);
        if (!destination) {
            record->filename_ = nameOfPath(*path);
            failRecord(record, claimFailureText(error), completion);
            return;
        }
        setDestination(*record, *destination);
        // The bookmark describes the folder picked in the dialog, which may differ from the folder
        // in the settings; resume later uses it to check that the folder can be reached.
        record->destinationBookmark_ = makeFolderBookmark(folderOfPath(*destination));
        completion(*destination);
    } else {
        // Closing the dialog without a path cancels the download. If the record was no longer
        // waiting, its state was settled elsewhere and is left alone.
        if (stillWaiting) {
            record->state_ = DownloadRecord::State::cancelled();
            record->releaseTransfer();
        }
        completion(std::nullopt);
    }
    save();
}

// Ends a download that could not be given a destination. The transfer is released before the
// completion runs, because the completion cancels the download and that report would otherwise
// replace the failure text with a cancelled state.
void DownloadCoordinator::failRecord(const Record& record, const std::string& text, DestinationCompletion& completion) {
    record->resumeData_.reset();
    record->state_ = DownloadRecord::State::failed(text);
    record->releaseTransfer();
    discardPartialFile(*record);
    completion(std::nullopt);
    save();
}

// Resume and retry.

namespace {

// The Cookie header the cookie manager has for the address; none without
// cookies. `answer` runs on the main loop, also after a cancellation.
void cookieHeaderFor(WebKitCookieManager* manager, const std::string& address, GCancellable* cancellable,
                     std::function<void(std::optional<std::string>)> answer) {
    using Answer = std::function<void(std::optional<std::string>)>;
    webkit_cookie_manager_get_cookies(
        manager, address.c_str(), cancellable,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes back the callback allocated for this request, so it is freed on each way out
            // of this function.
            std::unique_ptr<Answer> answer(static_cast<Answer*>(data));
            GErrorHolder error;
            // An error or a cancellation gives a null list. The callback then receives no header,
            // which looks the same as having no cookies.
            GList* list = webkit_cookie_manager_get_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, error.out());
            std::optional<std::string> header;
            GSList* cookies = nullptr;
            // WebKit returns a doubly linked list, but libsoup expects a singly linked one. Only
            // the list nodes are new; the cookies are shared between the two.
            for (GList* l = list; l; l = l->next) cookies = g_slist_append(cookies, l->data);
            if (cookies) {
                GMallocHolder<char> text(soup_cookies_to_cookie_header(cookies));
                if (text.get() && *text.get()) header = text.get();
            }
            // Frees the nodes alone. The cookies themselves are freed once, with the original list
            // on the next line.
            g_slist_free(cookies);
            g_list_free_full(list, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
            (*answer)(std::move(header));
        },
        new Answer(std::move(answer)));
}

}  // namespace

WebKitNetworkSession* DownloadCoordinator::sessionFor(const DownloadRecord& record) const {
    // Records restored from the history have no session, so they use the default one.
    return record.session_ ? record.session_.get() : webkit_network_session_get_default();
}

SoupSession* DownloadCoordinator::resumeSession() {
    // Created at the first resume and then shared by all of them.
    if (!resumeSession_) resumeSession_ = GObjectHolder<SoupSession>::adopt(ResumeTransfer::newSession());
    return resumeSession_.get();
}

// Starts in two steps: the cookies are looked up asynchronously, then startResumeTransfer opens
// the request. Between the two the record counts as running but has no transfer.
void DownloadCoordinator::resume(const Record& record) {
    if (!record || !record->canResume()) return;
    // A record without a bookmark passes this check. One whose bookmark no longer resolves stays
    // as it was, so it can be resumed once the folder is back.
    if (record->destinationBookmark_ && !resolveFolderBookmark(*record->destinationBookmark_)) {
        post(unreachablePreviousFolderText());
        return;
    }
    if (!record->destination() || !resumeFolder()) {
        post(unreachablePreviousFolderText());
        return;
    }
    // Set before the lookup starts, so that cancel works during it and the destination is reserved
    // against other downloads.
    record->state_ = DownloadRecord::State::running();

    // The rest is asked for with the page session's cookies, as the page would.
    auto cancellable = GObjectHolder<GCancellable>::adopt(g_cancellable_new());
    // Serves as the mark of this particular attempt. If the record is cancelled and resumed again
    // during the lookup, it holds another cancellable, and the answer to the first lookup is
    // ignored.
    record->startingResume_ = cancellable;
    struct Lookup {
        std::weak_ptr<DownloadCoordinator> coordinator;
        std::weak_ptr<DownloadRecord> record;
        GObjectHolder<GCancellable> cancellable;
    };
    WebKitCookieManager* cookies = webkit_network_session_get_cookie_manager(sessionFor(*record));
    // Holding the cancellable here keeps its address from being reused, which makes the comparison
    // in the callback reliable.
    auto lookup = std::make_shared<Lookup>(Lookup{weak_from_this(), record, cancellable});
    cookieHeaderFor(cookies, record->resumeData_->address, cancellable.get(), [lookup](std::optional<std::string> header) {
        auto self = lookup->coordinator.lock();
        auto record = lookup->record.lock();
        // A record cancelled or removed meanwhile is not revived.
        if (!self || !record || record->startingResume_ != lookup->cancellable ||
            !record->state().is(DownloadRecord::State::Kind::running) || !self->isListed(record.get()))
            return;
        // The lookup is over; from here on the transfer itself stands for the running resume.
        record->startingResume_.reset();
        self->startResumeTransfer(record, std::move(header));
    });
}

void DownloadCoordinator::startResumeTransfer(const Record& record, std::optional<std::string> cookies) {
    // A copy, because the record's own resumeData_ is cleared below while these values are still
    // needed.
    const DownloadResumeData resume = *record->resumeData_;
    ResumeTransfer::Request request{resume.address, resume.entityTag, resume.lastModified, std::move(cookies),
                                    partialFilePath(record->id()), {}};
    // A redirect to another origin gets that origin's own cookies, as the
    // page's session would send them.
    request.cookiesFor = [session = GObjectHolder<WebKitNetworkSession>::retain(sessionFor(*record))](
                             const std::string& address, GCancellable* cancellable,
                             std::function<void(std::optional<std::string>)> answer) {
        // The manager is fetched from the session when a redirect asks for it; the closure's
        // reference keeps that session alive until then.
        cookieHeaderFor(webkit_network_session_get_cookie_manager(session.get()), address, cancellable,
                        std::move(answer));
    };
    std::weak_ptr<DownloadCoordinator> weakSelf = weak_from_this();
    // The record owns the transfer and the transfer owns these callbacks. A strong pointer to the
    // record would form a cycle that is never freed.
    std::weak_ptr<DownloadRecord> weakRecord = record;
    ResumeTransfer::Events events{[weakRecord](double fraction) {
                                      if (auto r = weakRecord.lock()) r->updateFraction(fraction);
                                  },
                                  [weakSelf, weakRecord] {
                                      auto self = weakSelf.lock();
                                      auto r = weakRecord.lock();
                                      if (self && r) self->resumeTransferFinished(r);
                                  },
                                  [weakSelf, weakRecord](const std::string& message) {
                                      auto self = weakSelf.lock();
                                      auto r = weakRecord.lock();
                                      if (self && r) self->resumeTransferFailed(r, message);
                                  }};
    // While the transfer runs, its resume data is what it keeps on stopping.
    record->resumeTransfer_ = std::make_unique<ResumeTransfer>(resumeSession(), std::move(request), std::move(events));
    record->capturedResume_ = resume;
    record->resumeData_.reset();
    save();
}

// Publishes the completed partial file by giving it a second name at the destination. link fails
// instead of overwriting, which a rename would not do.
void DownloadCoordinator::resumeTransferFinished(const Record& record) {
    const std::string partial = partialFilePath(record->id());
    std::string destination = *record->destination();
    // The finished file takes its destination without replacing anything
    // that appeared there meanwhile.
    int error = link(partial.c_str(), destination.c_str()) == 0 ? 0 : errno;
    if (error == EEXIST) {
        // If /d/a.zip was created by someone else during the transfer, another free name in /d is
        // used and shown. There is one such second attempt; a further collision is treated as a
        // failure.
        destination = uniqueFileURL(folderOfPath(destination), nameOfPath(destination),
                                    [&](const std::string& p) { return isReservedDestination(p, record.get()); });
        error = link(partial.c_str(), destination.c_str()) == 0 ? 0 : errno;
    }
    if (error != 0) {
        // The whole file is still in the partial file and its resume data is put back, so nothing
        // received is lost.
        resumeTransferFailed(record, g_strerror(error));
        return;
    }
    setDestination(*record, destination);
    record->markFinished();
    // Must follow the successful link: until then the partial file is the only name the bytes
    // have.
    discardPartialFile(*record);
    save();
}

// Puts the resume data back, so the next resume continues from what has been received up to now,
// including bytes added by this attempt.
void DownloadCoordinator::resumeTransferFailed(const Record& record, const std::string& message) {
    record->resumeData_ = record->capturedResume_;
    record->state_ = DownloadRecord::State::failed(message);
    record->releaseTransfer();
    save();
}

// Starts again from the first byte, unlike resume. Attaching the new transfer discards the old
// partial file, which happens only after WebKit has returned a download.
void DownloadCoordinator::retry(const Record& record) {
    if (!record || !record->canRetry()) return;
    WebKitDownload* download = webkit_network_session_download_uri(sessionFor(*record), record->sourceURL()->c_str());
    if (!download) return;
    // The call returns a reference that belongs to the caller. The record takes its own in
    // attachDownload, and this one is dropped at the end.
    GObjectHolder<WebKitDownload> held = GObjectHolder<WebKitDownload>::adopt(download);
    record->fraction_ = 0.0;
    // The new transfer asks for its destination again.
    attachDownload(record, held.get());
    save();
}

// Reveal.

void DownloadCoordinator::revealInFinder(const Record& record) {
    // The file is looked for at the moment of asking, since it may have been moved since the
    // download finished.
    if (!record || !record->destination() || !g_file_test(record->destination()->c_str(), G_FILE_TEST_EXISTS)) {
        post(localizedText("The file could not be found. It may have been moved or deleted.",
                           "Dosya bulunamadı. Taşınmış veya silinmiş olabilir."));
        return;
    }
    // Both are URIs: the file for selecting it in the file manager, the folder for opening it when
    // that is not possible. The object is passed from one asynchronous step to the next, and each
    // step owns it while it runs.
    struct Reveal {
        std::string file;
        std::string folder;
        static void openFolder(const Reveal& reveal) {
            g_app_info_launch_default_for_uri_async(reveal.folder.c_str(), nullptr, nullptr, nullptr, nullptr);
        }
    };
    GMallocHolder<char> file(g_filename_to_uri(record->destination()->c_str(), nullptr, nullptr));
    GMallocHolder<char> folder(g_filename_to_uri(folderOfPath(*record->destination()).c_str(), nullptr, nullptr));
    if (!file.get() || !folder.get()) return;
    g_bus_get(
        G_BUS_TYPE_SESSION, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
            GObjectHolder<GDBusConnection> bus =
                GObjectHolder<GDBusConnection>::adopt(g_bus_get_finish(result, nullptr));
            // Without a session bus no file manager can be asked to select the file, so its folder
            // is opened instead.
            if (!bus) {
                Reveal::openFolder(*reveal);
                return;
            }
            // The format ^as reads a null-terminated array of strings, so the null at the end is
            // required.
            const char* items[] = {reveal->file.c_str(), nullptr};
            // The freedesktop file manager interface takes a list of URIs and a startup id, which
            // is empty here. A timeout of -1 means the default of D-Bus.
            g_dbus_connection_call(
                bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", items, ""), nullptr,
                G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                [](GObject* source, GAsyncResult* result, gpointer data) {
                    std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
                    GErrorHolder error;
                    // A null reply covers a missing service, a refused call and a timeout alike;
                    // each of them falls back to opening the folder.
                    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out());
                    if (reply)
                        g_variant_unref(reply);
                    else
                        Reveal::openFolder(*reveal);
                },
                reveal.release());
        },
        new Reveal{file.get(), folder.get()});
}

// Quit.

void DownloadCoordinator::pauseForTermination(std::function<void()> done) {
    // Further calls during a pause only add their callback; all of them run when the one pause
    // ends.
    if (done) pauseDone_.push_back(std::move(done));
    if (pausing_) return;
    pausing_ = true;
    // A copy, so that a change to the list during the loop cannot disturb it.
    const RecordList running = records();
    for (const Record& record : running) {
        if (!record->state().is(DownloadRecord::State::Kind::running)) continue;
        if (record->download_) {
            // The platform may have made the file before its report of it
            // arrived: the bytes are linked now, or the pause would lose them.
            if (!record->capturedResume_ && record->destination())
                downloadCreatedDestination(record, record->download_.get(), *record->destination());
            // Whatever the platform answers, and whenever, the bytes linked so
            // far are what a later resume continues from.
            record->resumeData_ = record->capturedResume_;
            pauseWaiting_.push_back(record);
            // Does nothing if a cancellation was already requested, but the record is still waited
            // for, because its answer is yet to come.
            requestCancel(*record);
        } else if (record->resumeTransfer_ || record->startingResume_) {
            // These stop at once without the platform's answer, so they are not waited for.
            cancel(record);
        }
    }
    // With no WebKit transfer running there is nothing to wait for, and no deadline is set.
    if (pauseWaiting_.empty()) {
        finishPause();
        return;
    }
    // Limits the wait, so a transfer that never answers cannot hold up quitting.
    pauseDeadline_ = scheduler_.schedule(pauseDeadlineSeconds, [this] {
        // The timer has already fired. Clearing its id keeps finishPause from cancelling it.
        pauseDeadline_ = 0;
        finishPause();
    });
}

void DownloadCoordinator::pauseAnswered(const DownloadRecord* record) {
    if (!pausing_) return;
    // Entries whose record no longer exists are removed too, as no answer can come for them.
    std::erase_if(pauseWaiting_, [&](const std::weak_ptr<DownloadRecord>& w) {
        auto r = w.lock();
        return !r || r.get() == record;
    });
    if (pauseWaiting_.empty()) finishPause();
}

void DownloadCoordinator::finishPause() {
    // The last answer and the deadline can both lead here; only the first one does the work.
    if (!pausing_) return;
    if (pauseDeadline_) scheduler_.cancel(std::exchange(pauseDeadline_, 0));
    // Transfers that have not answered stop counting: the record lets go of
    // them, so a late answer finds nothing.
    for (const auto& waiting : std::exchange(pauseWaiting_, {})) {
        auto record = waiting.lock();
        if (!record || !record->download_) continue;
        record->resumeData_ = record->capturedResume_;
        record->state_ = DownloadRecord::State::cancelled();
        record->releaseTransfer();
    }
    // Cleared before the save and the callbacks, so that a new pause can begin from one of them.
    pausing_ = false;
    save();
    // The callbacks run once the writer is idle, so quitting does not begin before the final state
    // has been handled. Taking them out of the queue ensures that each runs once.
    whenSaved([done = std::exchange(pauseDone_, {})] {
        for (const auto& callback : done) callback();
    });
}

// The last step before the process ends. Unlike the pause it does not wait for WebKit: bytes
// linked so far are recorded as resume data first, then cancellation is requested and the history
// is flushed.
void DownloadCoordinator::shutdown() {
    const RecordList all = records();
    for (const Record& record : all) {
        if (record->state().is(DownloadRecord::State::Kind::running) && record->download_)
            record->resumeData_ = record->capturedResume_;
        // Does nothing for records that are not running.
        cancel(record);
        // A private download cannot be resumed after the process ends: its
        // received bytes go now.
        if (!record->persistent_) {
            record->resumeData_.reset();
            record->capturedResume_.reset();
            discardPartialFile(*record);
        }
    }
    save();
    if (writer_) {
        if (auto error = writer_->flush()) post(downloadHistorySaveFailedMessage(*error));
    }
}

// History and resume data.

std::optional<std::string> DownloadCoordinator::resumeFolder() const {
    if (!historyFile_) return std::nullopt;
    // The folder lies beside the history file, so the two move together. Without a history file
    // there is no folder, and nothing can be resumed.
    return joinPath(folderOfPath(historyFile_->filePath()), resumeFolderName);
}

std::optional<std::string> DownloadCoordinator::resumeFileURL(const Uuid& id) const {
    auto folder = resumeFolder();
    if (!folder) return std::nullopt;
    // A record with the id X has X.data here and X.part from partialFilePath.
    return joinPath(*folder, id.text() + "." + resumeDataExtension);
}

std::string DownloadCoordinator::partialFilePath(const Uuid& id) const {
    auto folder = resumeFolder();
    return folder ? joinPath(*folder, id.text() + "." + partialFileExtension) : std::string();
}

// Nothing is returned when there is simply nothing to resume: a file is missing, is not a regular
// file, or the data has an unusable size. Other errors are thrown, so that load does not mistake
// an unreadable disk for absent data.
std::optional<DownloadResumeData> DownloadCoordinator::readResumeData(const Uuid& id) const {
    const auto path = resumeFileURL(id);
    if (!path) return std::nullopt;
    struct stat st;
    if (lstat(path->c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        throw SystemError::fromErrno(errno, *path);
    }
    if (!S_ISREG(st.st_mode) || st.st_size <= 0 || st.st_size > resumeDataMaximumBytes) return std::nullopt;
    const std::string partial = partialFilePath(id);
    // The resume data alone is of no use: without the received bytes there is no offset to
    // continue from.
    if (lstat(partial.c_str(), &st) != 0) {
        if (errno == ENOENT) return std::nullopt;
        throw SystemError::fromErrno(errno, partial);
    }
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    return DownloadResumeData::decode(readSmallFile(*path, resumeDataMaximumBytes));
}

// Deletes partial files that no restored record can continue, for example those left when the
// process ended unexpectedly.
void DownloadCoordinator::prunePartialFiles() const {
    const auto folder = resumeFolder();
    if (!folder) return;
    // A symbolic link in place of the folder is refused, so files in some other directory are not
    // deleted.
    const int fd = open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        // fdopendir takes over the descriptor only when it succeeds; after that, closedir closes
        // it.
        close(fd);
        return;
    }
    std::set<std::string> kept;
    for (const Record& record : records())
        if (record->resumeData_) kept.insert(record->id().text() + "." + partialFileExtension);
    // Names are collected first and deleted afterwards, because changing a directory while reading
    // it can affect which entries are returned.
    std::vector<std::string> unowned;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        const auto [stem, extension] = splitFileExtension(name);
        // Only names made of a valid id and the partial extension are considered. Resume data and
        // unrelated files stay.
        if (extension == partialFileExtension && Uuid::parse(stem) && !kept.count(name)) unowned.push_back(name);
    }
    // Best effort: what stays is tried again at the next start.
    for (const std::string& name : unowned) unlinkat(dirfd(dir), name.c_str(), 0);
    closedir(dir);
}

bool DownloadCoordinator::resumeFolderExists() const {
    const auto folder = resumeFolder();
    struct stat st;
    // A symbolic link to a folder does not count, since lstat looks at the link itself.
    return folder && lstat(folder->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void DownloadCoordinator::discardPartialFile(const DownloadRecord& record) const {
    // A partial file that does not exist is no problem, so callers need not check whether there
    // was one.
    if (resumeFolderExists()) g_unlink(partialFilePath(record.id()).c_str());
}

// Builds a complete snapshot of the history and the resume files and hands it to the writer. Since
// each snapshot is complete, it does not depend on an earlier one having been written.
void DownloadCoordinator::save() {
    if (!historyWritable_ || !writer_) return;
    DownloadHistorySnapshot snapshot;
    std::vector<SavedDownload> saved;
    for (const Record& record : records()) {
        // Downloads of a private session must leave no trace in the history, neither as an element
        // nor as a resume file.
        if (!record->persistent_) continue;
        saved.push_back(SavedDownload{record->id(), record->filename(), record->sourceURL(), record->destination(),
                                      record->state().is(DownloadRecord::State::Kind::finished), record->retryable_,
                                      record->destinationBookmark_});
        std::optional<std::string> bytes;
        if (record->resumeData_) bytes = record->resumeData_->encode();
        // readResumeData would refuse a larger file at the next start, so it is treated as no
        // resume data at all.
        if (bytes && static_cast<std::int64_t>(bytes->size()) > resumeDataMaximumBytes) bytes.reset();
        // An entry is added for each saved record, also without bytes, so the writer learns that a
        // record has no resume data now.
        snapshot.resumeFiles.push_back({*resumeFileURL(record->id()), std::move(bytes)});
        snapshot.keptResumeFiles.insert(record->id().text() + "." + resumeDataExtension);
    }
    // The list can exceed the limit while too many downloads run for capRecords to drop one. The
    // newest are kept: with two too many, the first two are removed.
    if (saved.size() > recordLimit) saved.erase(saved.begin(), saved.end() - recordLimit);
    try {
        snapshot.historyText = json::encode(json::encodeValue(saved));
    } catch (const std::exception& error) {
        post(downloadHistorySaveFailedMessage(errorDescription(error)));
        // Nothing is passed on, neither history nor resume files, so the two cannot come to
        // disagree on disk.
        return;
    }
    writer_->write(std::move(snapshot));
}

void DownloadCoordinator::whenSaved(std::function<void()> callback) {
    // Without a writer there is nothing to wait for, and the callback runs before this method
    // returns.
    if (writer_)
        writer_->whenIdle(std::move(callback));
    else if (callback)
        callback();
}

void DownloadCoordinator::post(const std::string& text) const {
    // The notice callback is optional; without one the text is dropped.
    if (notice) notice(text);
}

}  // namespace norvale
