#pragma once

#include "foundation/GObjectHolder.hpp"
#include "foundation/Json.hpp"
#include "foundation/Observable.hpp"
#include "foundation/Uuid.hpp"

#include <webkit/webkit.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvale {

class ResumeTransfer;

// What a stopped download needs to ask the server for only the rest of its
// file: the address it came from and the validators of the first response,
// which the server compares before it sends a range (If-Range). The bytes
// received so far lie beside it in the resume folder.
struct DownloadResumeData {
    std::string address;
    std::optional<std::string> entityTag;
    std::optional<std::string> lastModified;

    // The raw form kept in the resume folder: a first line naming the format,
    // then one "key value" line per field.
    std::string encode() const;
    // None for anything that is not a complete record of this form.
    static std::optional<DownloadResumeData> decode(std::string_view bytes);

    friend bool operator==(const DownloadResumeData&, const DownloadResumeData&) = default;
};

// One download of the application, shown as a row of the downloads panel.
// Main thread only. The coordinator changes it; everyone else reads it.
class DownloadRecord {
public:
    class State {
    public:
        enum class Kind { running, finished, cancelled, failed };
        static State running() { return State(Kind::running, {}); }
        static State finished() { return State(Kind::finished, {}); }
        static State cancelled() { return State(Kind::cancelled, {}); }
        // `message` is the text shown for the failure.
        static State failed(std::string message) { return State(Kind::failed, std::move(message)); }

        Kind kind() const { return kind_; }
        bool is(Kind kind) const { return kind_ == kind; }
        const std::string& message() const { return message_; }
        // Failures are equal when their messages are.
        friend bool operator==(const State& a, const State& b) {
            return a.kind_ == b.kind_ && (a.kind_ != Kind::failed || a.message_ == b.message_);
        }

    private:
        State(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
        Kind kind_ = Kind::running;
        std::string message_;
    };

    // A running record with no destination yet.
    DownloadRecord(std::string filename, std::optional<std::string> sourceURL, Uuid id);
    ~DownloadRecord();
    DownloadRecord(const DownloadRecord&) = delete;
    DownloadRecord& operator=(const DownloadRecord&) = delete;

    const Uuid& id() const { return id_; }
    // "Downloading…" until a destination is chosen, then the file's name.
    const std::string& filename() const { return filename_.get(); }
    const std::optional<std::string>& sourceURL() const { return sourceURL_.get(); }
    // The path the file is written to.
    const std::optional<std::string>& destination() const { return destination_.get(); }
    double fraction() const { return fraction_.get(); }
    const State& state() const { return state_.get(); }

    // The request that started the download used GET.
    bool retryable() const { return retryable_; }
    // False for downloads of a private window: those are never saved.
    bool persistent() const { return persistent_; }
    // The network session of the page that started the download; none for a
    // record restored from the history.
    WebKitNetworkSession* networkSession() const { return session_.get(); }
    // The folder chosen in the settings when the file went there, as a folder
    // bookmark; none for the Downloads folder.
    const std::optional<Bytes>& destinationBookmark() const { return destinationBookmark_; }
    const std::optional<DownloadResumeData>& resumeData() const { return resumeData_; }

    bool canResume() const;
    bool canRetry() const;

    // Called after any shown field (file name, addresses, fraction, state)
    // really changed.
    sigc::connection observe(sigc::slot<void()> slot) { return changed_.connect(std::move(slot)); }

private:
    friend class DownloadCoordinator;

    void updateFraction(double value);
    void markFinished();
    // Every way out of running ends here: the record lets go of its transfer,
    // so later reports about that transfer no longer reach it.
    void releaseTransfer();
    bool hasTransfer() const { return download_ || resumeTransfer_ || startingResume_; }

    const Uuid id_;
    Observable<std::string> filename_;
    Observable<std::optional<std::string>> sourceURL_;
    Observable<std::optional<std::string>> destination_;
    Observable<double> fraction_{0.0};
    Observable<State> state_{State::running()};
    sigc::signal<void()> changed_;

    bool retryable_ = true;
    bool persistent_ = true;
    GObjectHolder<WebKitNetworkSession> session_;
    std::optional<Bytes> destinationBookmark_;
    std::optional<DownloadResumeData> resumeData_;

    // The running platform transfer and the handlers connected to it.
    GObjectHolder<WebKitDownload> download_;
    std::vector<gulong> downloadHandlers_;
    // Our own transfer of the rest of a stopped download.
    std::unique_ptr<ResumeTransfer> resumeTransfer_;
    // A resume that is still gathering what it needs (the page's cookies).
    GObjectHolder<GCancellable> startingResume_;
    // Resume data of the running transfer, set once its bytes are linked into
    // the resume folder; it becomes resumeData when the transfer stops.
    std::optional<DownloadResumeData> capturedResume_;
    // A cancel was asked of the platform and its answer has not come.
    bool cancelRequested_ = false;
};

}  // namespace norvale
