#include "services/downloads/ResumeTransfer.hpp"

#include "foundation/GObjectHolder.hpp"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace norvale {

namespace {
constexpr gsize readChunkBytes = 64 * 1024;

bool isRedirect(guint status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

struct Origin {
    std::string scheme;
    std::string host;
    int port = -1;
    friend bool operator==(const Origin&, const Origin&) = default;
};

std::optional<Origin> originOf(const std::string& address) {
    GUri* uri = g_uri_parse(address.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
    if (!uri) return std::nullopt;
    Origin origin;
    GMallocHolder<char> scheme(g_ascii_strdown(g_uri_get_scheme(uri), -1));
    origin.scheme = scheme.get();
    const char* host = g_uri_get_host(uri);
    GMallocHolder<char> lower(g_ascii_strdown(host ? host : "", -1));
    origin.host = lower.get();
    origin.port = g_uri_get_port(uri);
    if (origin.port < 0) origin.port = origin.scheme == "https" ? 443 : 80;
    g_uri_unref(uri);
    if (origin.scheme != "http" && origin.scheme != "https") return std::nullopt;
    return origin;
}

// The redirect's target, resolved against the address it came from; none
// for one that is not an http or https address.
std::optional<std::string> redirectTarget(SoupMessage* message) {
    const char* location = soup_message_headers_get_one(soup_message_get_response_headers(message), "Location");
    if (!location || !*location) return std::nullopt;
    GErrorHolder error;
    GUri* target = g_uri_parse_relative(soup_message_get_uri(message), location, static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS),
                                        error.out());
    if (!target) return std::nullopt;
    GMallocHolder<char> text(g_uri_to_string(target));
    g_uri_unref(target);
    if (!text.get() || !originOf(text.get())) return std::nullopt;
    return std::string(text.get());
}
}

struct ResumeTransfer::Job {
    Request request;
    Events events;
    GObjectHolder<SoupSession> session;
    GObjectHolder<GCancellable> cancellable = GObjectHolder<GCancellable>::adopt(g_cancellable_new());
    GObjectHolder<SoupMessage> message;
    GObjectHolder<GInputStream> input;
    GBytes* chunk = nullptr;
    int fd = -1;
    std::int64_t offset = 0;    // bytes kept from before this request
    std::int64_t received = 0;  // bytes written by this request
    std::int64_t total = -1;    // the whole file, when the server says
    bool rangeRefused = false;  // asked again without a range
    bool stopped = false;
    // The hop being asked for, and the cookies it carries once a redirect
    // has left the first address's origin.
    std::string address;
    bool leftFirstOrigin = false;
    std::optional<std::string> hopCookies;
    int redirects = 0;

    ~Job() {
        if (chunk) g_bytes_unref(chunk);
        if (fd >= 0) close(fd);
    }

    // Callbacks hold the job alive; a stopped job only tidies up.
    static gpointer hold(const std::shared_ptr<Job>& job) { return new std::shared_ptr<Job>(job); }
    static std::shared_ptr<Job> take(gpointer data) {
        auto* holder = static_cast<std::shared_ptr<Job>*>(data);
        std::shared_ptr<Job> job = std::move(*holder);
        delete holder;
        return job;
    }

    void fail(const std::string& text) {
        if (stopped) return;
        stopped = true;
        g_cancellable_cancel(cancellable.get());
        if (events.failed) events.failed(text);
    }

    static void start(const std::shared_ptr<Job>& job);
    static void follow(const std::shared_ptr<Job>& job, const std::string& target);
    static void sent(GObject* source, GAsyncResult* result, gpointer data);
    static void readNext(const std::shared_ptr<Job>& job);
    static void read(GObject* source, GAsyncResult* result, gpointer data);
    static void writeChunk(GTask* task, gpointer, gpointer data, GCancellable*);
    static void wrote(GObject* source, GAsyncResult* result, gpointer data);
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
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            std::shared_ptr<Job> job = Job::take(data);
            if (!job->stopped) Job::start(job);
            return G_SOURCE_REMOVE;
        },
        Job::hold(job_), nullptr);
}

ResumeTransfer::~ResumeTransfer() { cancel(); }

void ResumeTransfer::cancel() {
    if (job_->stopped) return;
    job_->stopped = true;
    g_cancellable_cancel(job_->cancellable.get());
}

void ResumeTransfer::Job::start(const std::shared_ptr<Job>& job) {
    if (job->fd < 0) {
        // The partial file lies in our own folder; a link there is refused.
        job->fd = open(job->request.partialPath.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        struct stat st;
        if (job->fd < 0 || fstat(job->fd, &st) != 0) {
            job->fail(g_strerror(errno));
            return;
        }
        if (!S_ISREG(st.st_mode)) {
            job->fail(g_strerror(EINVAL));
            return;
        }
        job->offset = static_cast<std::int64_t>(st.st_size);
    }
    SoupMessage* message = soup_message_new(SOUP_METHOD_GET, job->address.c_str());
    if (!message) {
        job->fail(g_strerror(EINVAL));
        return;
    }
    job->message = GObjectHolder<SoupMessage>::adopt(message);
    // The session would follow a redirect with this request's headers,
    // the Cookie header included, to wherever it points.
    soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
    SoupMessageHeaders* headers = soup_message_get_request_headers(message);
    soup_message_headers_replace(headers, "Accept-Encoding", "identity");
    const auto& cookies = job->leftFirstOrigin ? job->hopCookies : job->request.cookies;
    if (cookies) soup_message_headers_replace(headers, "Cookie", cookies->c_str());
    if (job->offset > 0 && !job->rangeRefused) {
        soup_message_headers_set_range(headers, job->offset, -1);
        const auto& validator = job->request.entityTag ? job->request.entityTag : job->request.lastModified;
        if (validator) soup_message_headers_replace(headers, "If-Range", validator->c_str());
    }
    soup_session_send_async(job->session.get(), message, G_PRIORITY_DEFAULT, job->cancellable.get(), &Job::sent,
                            hold(job));
}

void ResumeTransfer::Job::sent(GObject* source, GAsyncResult* result, gpointer data) {
    std::shared_ptr<Job> job = take(data);
    GErrorHolder error;
    GInputStream* stream = soup_session_send_finish(SOUP_SESSION(source), result, error.out());
    if (stream) job->input = GObjectHolder<GInputStream>::adopt(stream);
    if (job->stopped) return;
    if (!stream) {
        job->fail(error.message());
        return;
    }
    SoupMessage* message = job->message.get();
    const guint status = soup_message_get_status(message);
    SoupMessageHeaders* headers = soup_message_get_response_headers(message);
    if (isRedirect(status)) {
        const auto target = redirectTarget(message);
        if (!target || job->redirects >= mostRedirects) {
            const char* phrase = soup_message_get_reason_phrase(message);
            job->fail(std::to_string(status) + " " + (phrase && *phrase ? phrase : soup_status_get_phrase(status)));
            return;
        }
        job->input.reset();
        follow(job, *target);
        return;
    }
    std::int64_t keep = 0;
    if (status == SOUP_STATUS_PARTIAL_CONTENT && job->offset > 0 && !job->rangeRefused) {
        goffset start = 0, end = 0, total = -1;
        if (!soup_message_headers_get_content_range(headers, &start, &end, &total) || start != job->offset) {
            job->fail(soup_status_get_phrase(status));
            return;
        }
        keep = job->offset;
        job->total = total;
    } else if (status == SOUP_STATUS_REQUESTED_RANGE_NOT_SATISFIABLE && job->offset > 0 && !job->rangeRefused) {
        // The partial file is not a prefix the server can continue: ask for
        // the whole file.
        job->rangeRefused = true;
        job->input.reset();
        start(job);
        return;
    } else if (SOUP_STATUS_IS_SUCCESSFUL(status) && status != SOUP_STATUS_PARTIAL_CONTENT) {
        const goffset length = soup_message_headers_get_content_length(headers);
        job->total = length > 0 ? length : -1;
    } else {
        const char* phrase = soup_message_get_reason_phrase(message);
        job->fail(std::to_string(status) + " " + (phrase && *phrase ? phrase : soup_status_get_phrase(status)));
        return;
    }
    // Keep the received prefix only when the server continues it.
    if (ftruncate(job->fd, keep) != 0 || lseek(job->fd, keep, SEEK_SET) < 0) {
        job->fail(g_strerror(errno));
        return;
    }
    job->offset = keep;
    readNext(job);
}

void ResumeTransfer::Job::follow(const std::shared_ptr<Job>& job, const std::string& target) {
    ++job->redirects;
    job->address = target;
    if (!job->leftFirstOrigin) {
        const auto first = originOf(job->request.address);
        job->leftFirstOrigin = !first || originOf(target) != first;
    }
    if (!job->leftFirstOrigin) return start(job);
    job->hopCookies.reset();
    if (!job->request.cookiesFor) return start(job);
    job->request.cookiesFor(target, job->cancellable.get(), [weak = std::weak_ptr<Job>(job)](std::optional<std::string> cookies) {
        auto job = weak.lock();
        if (!job || job->stopped) return;
        job->hopCookies = std::move(cookies);
        start(job);
    });
}

void ResumeTransfer::Job::readNext(const std::shared_ptr<Job>& job) {
    g_input_stream_read_bytes_async(job->input.get(), readChunkBytes, G_PRIORITY_DEFAULT, job->cancellable.get(),
                                    &Job::read, hold(job));
}

void ResumeTransfer::Job::read(GObject* source, GAsyncResult* result, gpointer data) {
    std::shared_ptr<Job> job = take(data);
    GErrorHolder error;
    GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, error.out());
    if (job->stopped) {
        if (bytes) g_bytes_unref(bytes);
        return;
    }
    if (!bytes) {
        job->fail(error.message());
        return;
    }
    if (g_bytes_get_size(bytes) == 0) {
        g_bytes_unref(bytes);
        if (job->total >= 0 && job->offset + job->received != job->total) {
            job->fail(g_strerror(EPIPE));
            return;
        }
        job->finish();
        return;
    }
    if (job->chunk) g_bytes_unref(job->chunk);
    job->chunk = bytes;
    // File writes run on GIO's worker threads, one chunk at a time; the main
    // thread touches neither the descriptor nor the chunk meanwhile.
    auto task = GObjectHolder<GTask>::adopt(g_task_new(nullptr, job->cancellable.get(), &Job::wrote, hold(job)));
    g_task_set_task_data(task.get(), job.get(), nullptr);
    g_task_run_in_thread(task.get(), &Job::writeChunk);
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

void ResumeTransfer::Job::wrote(GObject*, GAsyncResult* result, gpointer data) {
    std::shared_ptr<Job> job = take(data);
    GErrorHolder error;
    const gssize written = g_task_propagate_int(G_TASK(result), error.out());
    if (job->stopped) return;
    if (written < 0) {
        job->fail(error.message());
        return;
    }
    job->received += static_cast<std::int64_t>(written);
    if (job->total > 0 && job->events.progress)
        job->events.progress(static_cast<double>(job->offset + job->received) / static_cast<double>(job->total));
    readNext(job);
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
