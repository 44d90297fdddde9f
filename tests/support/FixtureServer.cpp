/*
 * Answers HTTP or HTTPS requests on the loopback address from a table of handlers keyed by exact
 * path. Each request goes through one static callback, which counts it, attaches a byte counter,
 * looks up the handler and sends its Response in one of several ways: held open, streamed by a
 * timer, set whole, or appended in blocks. That callback and the test's own calls share the
 * per-path maps without a lock, so both must run on the same thread. A route has to be registered
 * before its request arrives, or the answer is 404.
 */
#include "support/FixtureServer.hpp"

#include "support/TempFolder.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <stdexcept>

namespace norvale::test {

std::string fixturePath(const std::string& relative) { return std::string(NORVALE_TEST_FIXTURES) + "/" + relative; }

namespace {
const char* const certificateFile = "support/fixtures/loopback-certificate.pem";
const char* const keyFile = "support/fixtures/loopback-key.pem";

// Takes over `error`, which may be null. The text is copied into the message first, because
// clearing the error frees it.
[[noreturn]] void fail(const std::string& what, GError* error) {
    const std::string message = what + ": " + (error ? error->message : "unknown error");
    g_clear_error(&error);
    throw std::runtime_error(message);
}
}  // namespace

GObjectHolder<GTlsDatabase> FixtureServer::trustedCertificates() {
    GError* error = nullptr;
    GTlsDatabase* database = g_tls_file_database_new(fixturePath(certificateFile).c_str(), &error);
    if (!database) fail("test certificate cannot be read", error);
    return GObjectHolder<GTlsDatabase>::adopt(database);
}

FixtureServer::FixtureServer(Scheme scheme) : scheme_(scheme) {
    GError* error = nullptr;
    if (scheme == Scheme::https) {
        GTlsCertificate* certificate = g_tls_certificate_new_from_files(fixturePath(certificateFile).c_str(),
                                                                        fixturePath(keyFile).c_str(), &error);
        if (!certificate) fail("test certificate cannot be read", error);
        server_ = soup_server_new("tls-certificate", certificate, nullptr);
        g_object_unref(certificate);
    } else {
        server_ = soup_server_new(nullptr, nullptr);
    }
    // The null path registers one handler for every path, so routing is left to handle() and
    // routes can be added while the server is listening. The callback keeps a raw pointer to this
    // object.
    soup_server_add_handler(
        server_, nullptr,
        [](SoupServer* s, SoupServerMessage* m, const char* path, GHashTable* q, gpointer self) {
            handle(s, m, path, q, self);
        },
        this, nullptr);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    // Port 0 lets the system choose a free port; the number it chose is read back from the
    // server's URI below.
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    const bool ok = soup_server_listen(
        server_, address, scheme == Scheme::https ? SOUP_SERVER_LISTEN_HTTPS : static_cast<SoupServerListenOptions>(0),
        &error);
    g_object_unref(address);
    g_object_unref(loopback);
    if (!ok) fail("fixture server cannot listen", error);
    GSList* uris = soup_server_get_uris(server_);
    port_ = g_uri_get_port(static_cast<GUri*>(uris->data));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
}

FixtureServer::~FixtureServer() {
    soup_server_disconnect(server_);
    g_object_unref(server_);
}

void FixtureServer::serve(const std::string& path, std::string body, std::string contentType) {
    route(path, [body = std::move(body), contentType = std::move(contentType)](const Request&) {
        Response r;
        r.body = body;
        r.contentType = contentType;
        return r;
    });
}

// The file is read once, here: a missing fixture throws at registration, and later changes to the
// file are not seen.
void FixtureServer::serveFixture(const std::string& path, const std::string& fixture, std::string contentType) {
    serve(path, readFile(fixturePath(fixture)), std::move(contentType));
}

// Registering a path again replaces its earlier handler.
void FixtureServer::route(const std::string& path, Handler handler) { routes_[path] = std::move(handler); }

std::string FixtureServer::url(const std::string& path) const {
    return std::string(scheme_ == Scheme::https ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

// Returns a copy, so a test can compare two calls to see progress. An unrequested path gives an
// empty list and adds no entry.
std::vector<long long> FixtureServer::bytesSent(const std::string& path) const {
    auto it = sent_.find(path);
    return it == sent_.end() ? std::vector<long long>() : it->second;
}

namespace {

// One slowly streamed response body. It ends when the whole body is out or
// when the message goes (the client disconnected).
struct Stream {
    SoupServerMessage* message;
    std::string body;
    std::size_t offset = 0;
    std::size_t chunkBytes;
    gulong finishedHandler = 0;
    bool gone = false;

    // Timer callback that owns the stream and deletes it on either way out. Each tick appends one
    // piece and unpauses the message so that libsoup writes it: a body of 10 bytes with chunkBytes
    // 4 goes out as 4, 4 and 2, and the third tick also completes the body and stops the timer.
    static gboolean pump(gpointer data) {
        auto* stream = static_cast<Stream*>(data);
        // Once "finished" has fired the message may already be freed, so this branch must not
        // touch it.
        if (stream->gone) {
            delete stream;
            return G_SOURCE_REMOVE;
        }
        SoupMessageBody* body = soup_server_message_get_response_body(stream->message);
        const std::size_t n = std::min(stream->chunkBytes, stream->body.size() - stream->offset);
        soup_message_body_append(body, SOUP_MEMORY_COPY, stream->body.data() + stream->offset, n);
        stream->offset += n;
        const bool done = stream->offset == stream->body.size();
        if (done) soup_message_body_complete(body);
        soup_server_message_unpause(stream->message);
        if (!done) return G_SOURCE_CONTINUE;
        // "finished" still comes after the last piece, and its handler would write to the deleted
        // stream if it stayed connected.
        g_signal_handler_disconnect(stream->message, stream->finishedHandler);
        delete stream;
        return G_SOURCE_REMOVE;
    }
};

// Holds an index and not a pointer to the number, because a later request to the same path can
// make the vector reallocate. The vector's own address is stable, as std::map does not move its
// entries.
struct SentCounter {
    std::vector<long long>* sent;
    std::size_t request;
};

}  // namespace

int FixtureServer::requestCount(const std::string& path) const {
    auto it = counts_.find(path);
    return it == counts_.end() ? 0 : it->second;
}

void FixtureServer::handle(SoupServer*, SoupServerMessage* message, const char* path, void*, void* data) {
    auto* self = static_cast<FixtureServer*>(data);
    // Counting comes before the route lookup, so requests answered with 404 are included.
    self->counts_[path]++;
    self->sent_[path].push_back(0);
    // The signal closure owns the counter and deletes it through the destroy callback, whichever
    // branch below answers. The third request to a path gets index 2.
    g_signal_connect_data(
        message, "wrote-body-data", G_CALLBACK(+[](SoupServerMessage*, guint size, gpointer data) {
            auto* counter = static_cast<SentCounter*>(data);
            (*counter->sent)[counter->request] += size;
        }),
        new SentCounter{&self->sent_[path], self->sent_[path].size() - 1},
        [](gpointer data, GClosure*) { delete static_cast<SentCounter*>(data); }, G_CONNECT_DEFAULT);
    auto it = self->routes_.find(path);
    if (it == self->routes_.end()) {
        soup_server_message_set_status(message, 404, nullptr);
        soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_COPY, "not found", 9);
        return;
    }
    Request request;
    request.method = soup_server_message_get_method(message);
    request.path = path;
    GUri* uri = soup_server_message_get_uri(message);
    if (const char* q = g_uri_get_query(uri)) request.query = q;
    // A header that occurs twice keeps its last value, since each assignment overwrites the one
    // before. Handlers must look names up in the spelling the client sent, as the map is
    // case-sensitive.
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, soup_server_message_get_request_headers(message));
    const char* name;
    const char* value;
    while (soup_message_headers_iter_next(&iter, &name, &value)) request.headers[name] = value;
    SoupMessageBody* body = soup_server_message_get_request_body(message);
    if (body && body->data) request.body.assign(body->data, static_cast<std::size_t>(body->length));

    const Response response = it->second(request);
    if (response.holdOpen) {
        soup_server_message_pause(message);
        return;
    }
    soup_server_message_set_status(message, static_cast<guint>(response.status), nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    // These go in before the content type, so `contentType` wins over a Content-Type entry in the
    // handler's headers.
    for (const auto& [k, v] : response.headers) soup_message_headers_replace(headers, k.c_str(), v.c_str());
    if (response.chunkBytes > 0 && !response.body.empty()) {
        // libsoup answers ranges of a complete body by itself; a streamed
        // body is sent as the handler gave it.
        soup_message_headers_remove(soup_server_message_get_request_headers(message), "Range");
        soup_message_headers_replace(headers, "Content-Type", response.contentType.c_str());
        soup_message_headers_set_content_length(headers, static_cast<goffset>(response.body.size()));
        // This branch returns before `delivery` is looked at, so that setting has no effect on a
        // streamed body.
        auto* stream = new Stream{message, response.body, 0, response.chunkBytes};
        stream->finishedHandler = g_signal_connect(
            message, "finished",
            G_CALLBACK(+[](SoupServerMessage*, gpointer data) { static_cast<Stream*>(data)->gone = true; }), stream);
        soup_server_message_pause(message);
        // The interval is cut to whole milliseconds with a floor of 1: 0.01 s gives 10, and 0.0005
        // s would give 0 and becomes 1.
        g_timeout_add(std::max(1u, static_cast<guint>(response.chunkIntervalSeconds * 1000)), &Stream::pump, stream);
        return;
    }
    if (response.delivery == Response::Delivery::whole) {
        soup_server_message_set_response(message, response.contentType.c_str(), SOUP_MEMORY_COPY, response.body.data(),
                                         response.body.size());
        return;
    }
    soup_message_headers_set_content_type(headers, response.contentType.c_str(), nullptr);
    // A stalled response keeps a Content-Length from its handler: 100 announced with 10 bytes
    // given leaves the client waiting for 90 more. The name must be spelled exactly so to be
    // found.
    if (response.delivery == Response::Delivery::chunked || !response.headers.count("Content-Length"))
        soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    SoupMessageBody* out = soup_server_message_get_response_body(message);
    constexpr std::size_t chunk = 8192;
    // A body of 20000 bytes goes out as blocks of 8192, 8192 and 3616.
    for (std::size_t at = 0; at < response.body.size(); at += chunk)
        soup_message_body_append(out, SOUP_MEMORY_COPY, response.body.data() + at,
                                 std::min(chunk, response.body.size() - at));
    // A stalled body is never completed: the connection waits until the
    // client gives up or the server goes.
    if (response.delivery == Response::Delivery::chunked) soup_message_body_complete(out);
}

}  // namespace norvale::test
