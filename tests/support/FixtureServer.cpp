#include "support/FixtureServer.hpp"

#include "support/TempFolder.hpp"

#include <libsoup/soup.h>

#include <stdexcept>

namespace norvale::test {

std::string fixturePath(const std::string& relative) { return std::string(NORVALE_TEST_FIXTURES) + "/" + relative; }

std::string loopbackCertificatePath() { return fixturePath("support/fixtures/loopback-tls.pem"); }

FixtureServer::FixtureServer(Transport transport) : transport_(transport) {
    GError* error = nullptr;
    if (transport == Transport::https) {
        GTlsCertificate* certificate = g_tls_certificate_new_from_file(loopbackCertificatePath().c_str(), &error);
        if (!certificate) {
            std::string message = error->message;
            g_error_free(error);
            throw std::runtime_error("fixture server has no certificate: " + message);
        }
        server_ = soup_server_new("tls-certificate", certificate, nullptr);
        g_object_unref(certificate);
    } else {
        server_ = soup_server_new(nullptr, nullptr);
    }
    soup_server_add_handler(
        server_, nullptr,
        [](SoupServer* s, SoupServerMessage* m, const char* path, GHashTable* q, gpointer self) {
            handle(s, m, path, q, self);
        },
        this, nullptr);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    const auto options =
        transport == Transport::https ? SOUP_SERVER_LISTEN_HTTPS : static_cast<SoupServerListenOptions>(0);
    const bool ok = soup_server_listen(server_, address, options, &error);
    g_object_unref(address);
    g_object_unref(loopback);
    if (!ok) {
        std::string message = error->message;
        g_error_free(error);
        throw std::runtime_error("fixture server cannot listen: " + message);
    }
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

void FixtureServer::serveFixture(const std::string& path, const std::string& fixture, std::string contentType) {
    serve(path, readFile(fixturePath(fixture)), std::move(contentType));
}

void FixtureServer::route(const std::string& path, Handler handler) { routes_[path] = std::move(handler); }

std::string FixtureServer::url(const std::string& path) const {
    const char* scheme = transport_ == Transport::https ? "https" : "http";
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + path;
}

int FixtureServer::requestCount(const std::string& path) const {
    auto it = counts_.find(path);
    return it == counts_.end() ? 0 : it->second;
}

void FixtureServer::handle(SoupServer*, SoupServerMessage* message, const char* path, void*, void* data) {
    auto* self = static_cast<FixtureServer*>(data);
    self->counts_[path]++;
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
    SoupMessageHeadersIter iter;
    soup_message_headers_iter_init(&iter, soup_server_message_get_request_headers(message));
    const char* name;
    const char* value;
    while (soup_message_headers_iter_next(&iter, &name, &value)) request.headers[name] = value;
    SoupMessageBody* body = soup_server_message_get_request_body(message);
    if (body && body->data) request.body.assign(body->data, static_cast<std::size_t>(body->length));

    const Response response = it->second(request);
    soup_server_message_set_status(message, static_cast<guint>(response.status), nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    for (const auto& [k, v] : response.headers) soup_message_headers_replace(headers, k.c_str(), v.c_str());
    soup_server_message_set_response(message, response.contentType.c_str(), SOUP_MEMORY_COPY, response.body.data(),
                                     response.body.size());
}

}  // namespace norvale::test
