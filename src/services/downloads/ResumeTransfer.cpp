#include "services/downloads/ResumeTransfer.hpp"

#include "foundation/GObjectHolder.hpp"
#include "services/AsyncReply.hpp"
#include "services/HTTPFetch.hpp"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace norvale {

namespace {
constexpr gsize readChunkBytes = 64 * 1024;

std::string statusText(SoupMessage* message) {
    const guint status = soup_message_get_status(message);
    const char* phrase = soup_message_get_reason_phrase(message);
    return std::to_string(status) + " " + (phrase && *phrase ? phrase : soup_status_get_phrase(status));
}
}  // namespace

struct ResumeTransfer::Job : std::enable_shared_from_this<Job> {
    Request request;
    Events events;
    GObjectHolder<SoupSession> session;
    // Ends the file writes of a stopped job.
    GObjectHolder<GCancellable> cancellable = GObjectHolder<GCancellable>::adopt(g_cancellable_new());
    std::shared_ptr<HTTPFetch> fetch;
    GBytes* chunk = nullptr;
    int fd = -1;
    std::int64_t offset = 0;    // bytes kept from before this request
    std::int64_t received = 0;  // bytes written by this request
    std::int64_t total = -1;    // the whole file, when the server says
    bool rangeRefused = false;  // asked again without a range
    bool askAgain = false;      // the answer asks for the whole file instead
    bool stopped = false;
    // Where the next request starts, and whether a hop has left the first
    // address's origin (from then on each hop carries its own cookies).
    std::string address;
    bool leftFirstOrigin = false;
    int redirects = 0;
    std::function<void()> nextPiece;

    ~Job() {
        if (chunk) g_bytes_unref(chunk);
        if (fd >= 0) close(fd);
    }

    void fail(const std::string& text) {
        if (stopped) return;
        stopped = true;
        stopTransfer();
        if (events.failed) events.failed(text);
    }
    void stopTransfer() {
        g_cancellable_cancel(cancellable.get());
        if (fetch) std::exchange(fetch, nullptr)->cancel();
    }

    void start();
    void beforeHop(const HTTPFetch::Hop& hop, HTTPHeaders& headers, std::function<void()> send);
    bool head(SoupMessage* message);
    void piece(GBytes* bytes, std::function<void()> next);
    void ended(HTTPFetch::Result result);
    static void writeChunk(GTask* task, gpointer, gpointer data, GCancellable*);
    void wrote(GAsyncResult* result);
    void finish();
};

SoupSession* ResumeTransfer::newSession() {
    SoupSession* session = soup_session_new();
    soup_session_remove_feature_by_type(session, SOUP_TYPE_CONTENT_DECODER);
    return session;
}

ResumeTransfer::ResumeTransfer(SoupSession* session, Request request, Events events) : job_(std::make_shared<Job>()) {
    job_->request = std::move(request);
    job_->events = std::move(events);
    job_->session = GObjectHolder<SoupSession>::retain(session);
    job_->address = job_->request.address;
    // Start on the next turn, so the owner has stored this transfer before
    // any event can reach it.
    runLaterOnMainThread([weak = std::weak_ptr<Job>(job_)] {
        auto job = weak.lock();
        if (job && !job->stopped) job->start();
    });
}

ResumeTransfer::~ResumeTransfer() { cancel(); }

void ResumeTransfer::cancel() {
    if (job_->stopped) return;
    job_->stopped = true;
    job_->stopTransfer();
}

void ResumeTransfer::Job::start() {
    if (fd < 0) {
        // The partial file lies in our own folder; a link there is refused.
        fd = open(request.partialPath.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0) return fail(g_strerror(errno));
        if (!S_ISREG(st.st_mode)) return fail(g_strerror(EINVAL));
        offset = static_cast<std::int64_t>(st.st_size);
    }
    HTTPHeaders headers{{"Accept-Encoding", "identity"}};
    if (offset > 0 && !rangeRefused) {
        headers.emplace_back("Range", "bytes=" + std::to_string(offset) + "-");
        const auto& validator = request.entityTag ? request.entityTag : request.lastModified;
        if (validator) headers.emplace_back("If-Range", *validator);
    }
    HTTPFetch::Rules rules;
    rules.session = session;
    rules.mostRedirects = std::max(0, mostRedirects - redirects);
    rules.readSize = readChunkBytes;
    HTTPFetch::Handlers handlers;
    const std::weak_ptr<Job> weak = weak_from_this();
    handlers.beforeHop = [weak](const HTTPFetch::Hop& hop, HTTPHeaders& headers, std::function<void()> send) {
        if (auto job = weak.lock()) job->beforeHop(hop, headers, std::move(send));
    };
    handlers.head = [weak](SoupMessage* message) {
        auto job = weak.lock();
        return job && job->head(message);
    };
    handlers.piece = [weak](GBytes* bytes, std::function<void()> next) {
        if (auto job = weak.lock()) job->piece(bytes, std::move(next));
    };
    handlers.done = [weak](HTTPFetch::Result result) {
        if (auto job = weak.lock()) job->ended(std::move(result));
    };
    askAgain = false;
    fetch = HTTPFetch::start(address, std::move(headers), std::move(rules), std::move(handlers));
}

void ResumeTransfer::Job::beforeHop(const HTTPFetch::Hop& hop, HTTPHeaders& headers, std::function<void()> send) {
    redirects += hop.redirectsSoFar > 0 ? 1 : 0;
    address = hop.address;
    if (!hop.onFirstOrigin) leftFirstOrigin = true;
    // The page's Cookie header goes only to the first address's origin; a
    // hop elsewhere carries what the page's session keeps for it, if any.
    std::erase_if(headers, [](const auto& header) { return header.first == "Cookie"; });
    if (!leftFirstOrigin) {
        if (request.cookies) headers.emplace_back("Cookie", *request.cookies);
        return send();
    }
    if (!request.cookiesFor) return send();
    request.cookiesFor(hop.address, cancellable.get(),
                       [weak = weak_from_this(), &headers, send = std::move(send)](std::optional<std::string> cookies) {
                           auto job = weak.lock();
                           if (!job || job->stopped) return;
                           if (cookies) headers.emplace_back("Cookie", *cookies);
                           send();
                       });
}

bool ResumeTransfer::Job::head(SoupMessage* message) {
    if (stopped) return false;
    const guint status = soup_message_get_status(message);
    SoupMessageHeaders* headers = soup_message_get_response_headers(message);
    std::int64_t keep = 0;
    if (status == SOUP_STATUS_PARTIAL_CONTENT && offset > 0 && !rangeRefused) {
        goffset start = 0, end = 0, whole = -1;
        if (!soup_message_headers_get_content_range(headers, &start, &end, &whole) || start != offset) {
            fail(soup_status_get_phrase(status));
            return false;
        }
        keep = offset;
        total = whole;
    } else if (status == SOUP_STATUS_REQUESTED_RANGE_NOT_SATISFIABLE && offset > 0 && !rangeRefused) {
        // The partial file is not a prefix the server can continue: ask for
        // the whole file.
        rangeRefused = true;
        askAgain = true;
        return false;
    } else if (SOUP_STATUS_IS_SUCCESSFUL(status) && status != SOUP_STATUS_PARTIAL_CONTENT) {
        const goffset length = soup_message_headers_get_content_length(headers);
        total = length > 0 ? length : -1;
    } else {
        // A redirect that was not followed (too many, or to no web address)
        // ends here too.
        fail(statusText(message));
        return false;
    }
    // Keep the received prefix only when the server continues it.
    if (ftruncate(fd, keep) != 0 || lseek(fd, keep, SEEK_SET) < 0) {
        fail(g_strerror(errno));
        return false;
    }
    offset = keep;
    return true;
}

void ResumeTransfer::Job::piece(GBytes* bytes, std::function<void()> next) {
    if (stopped) return;
    if (chunk) g_bytes_unref(chunk);
    chunk = g_bytes_ref(bytes);
    nextPiece = std::move(next);
    // File writes run on GIO's worker threads, one chunk at a time; the main
    // thread touches neither the descriptor nor the chunk meanwhile.
    auto [callback, data] = asyncReply([job = shared_from_this()](GObject*, GAsyncResult* result) { job->wrote(result); });
    auto task = GObjectHolder<GTask>::adopt(g_task_new(nullptr, cancellable.get(), callback, data));
    g_task_set_task_data(task.get(), this, nullptr);
    g_task_run_in_thread(task.get(), &Job::writeChunk);
}

void ResumeTransfer::Job::ended(HTTPFetch::Result result) {
    if (stopped) return;
    fetch.reset();
    switch (result.outcome) {
    case HTTPFetch::Outcome::body:
        if (total >= 0 && offset + received != total) return fail(g_strerror(EPIPE));
        return finish();
    case HTTPFetch::Outcome::refused:
        if (askAgain) return start();
        return fail(g_strerror(EINVAL));
    case HTTPFetch::Outcome::failed:
    case HTTPFetch::Outcome::tooLarge:
    case HTTPFetch::Outcome::cancelled:
        return fail(result.error);
    }
}

void ResumeTransfer::Job::writeChunk(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<Job*>(data);
    gsize size = 0;
    const char* bytes = static_cast<const char*>(g_bytes_get_data(job->chunk, &size));
    gsize done = 0;
    while (done < size) {
        const ssize_t n = write(job->fd, bytes + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            g_task_return_new_error(task, G_IO_ERROR, g_io_error_from_errno(errno), "%s", g_strerror(errno));
            return;
        }
        done += static_cast<gsize>(n);
    }
    g_task_return_int(task, static_cast<gssize>(done));
}

void ResumeTransfer::Job::wrote(GAsyncResult* result) {
    GErrorHolder error;
    const gssize written = g_task_propagate_int(G_TASK(result), error.out());
    if (stopped) return;
    if (written < 0) return fail(error.message());
    received += static_cast<std::int64_t>(written);
    if (total > 0 && events.progress)
        events.progress(static_cast<double>(offset + received) / static_cast<double>(total));
    if (auto next = std::exchange(nextPiece, nullptr)) next();
}

void ResumeTransfer::Job::finish() {
    const int closed = close(std::exchange(fd, -1));
    if (closed != 0) {
        fail(g_strerror(errno));
        return;
    }
    stopped = true;
    if (events.finished) events.finished();
}

}  // namespace norvale
