// The icon HTTP client against servers on 127.0.0.1: the response table, the
// body limits, redirects and what they carry, password challenges, and
// servers that stall.

#include "services/favicons/FaviconHTTPClient.hpp"

#include "foundation/GObjectHolder.hpp"
#include "support/Display.hpp"
#include "support/FixtureServer.hpp"

#include <gtest/gtest.h>

using namespace norvale;
using Outcome = FaviconDownload::Outcome;

namespace {

// One download, as the client makes it or with the given first-request headers.
FaviconDownload fetch(const std::string& address, std::optional<HTTPHeaders> headers = std::nullopt) {
    std::optional<FaviconDownload> result;
    auto done = [&](FaviconDownload d) { result = std::move(d); };
    if (headers)
        FaviconHTTPClient::downloadWithHeaders(address, std::move(*headers), nullptr, done);
    else
        FaviconHTTPClient().download(address, nullptr, done);
    EXPECT_TRUE(test::runMainLoopUntil([&] { return result.has_value(); })) << address;
    return result.value_or(FaviconDownload::cancelled());
}

std::string describe(const FaviconDownload& d) {
    switch (d.outcome) {
        case Outcome::body:
            return "body of " + std::to_string(d.body.size()) + " bytes";
        case Outcome::refused:
            return d.refusal == FaviconError::tooLarge ? "tooLarge" : "invalidResponse";
        case Outcome::failed:
            return "failed: " + d.errorMessage;
        case Outcome::cancelled:
            return "cancelled";
    }
    return "?";
}

// A server on 127.0.0.1 that answers every connection with a script of raw
// bytes, each piece after its delay, and records the requests it read.
class ScriptedServer {
public:
    struct Piece {
        unsigned delayMs;
        std::string bytes;
    };

    explicit ScriptedServer(std::vector<Piece> script) : script_(std::move(script)) {
        service_ = GObjectHolder<GSocketService>::adopt(g_socket_service_new());
        auto loopback = GObjectHolder<GInetAddress>::adopt(g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4));
        auto address = GObjectHolder<GSocketAddress>::adopt(g_inet_socket_address_new(loopback.get(), 0));
        GSocketAddress* effective = nullptr;
        EXPECT_TRUE(g_socket_listener_add_address(G_SOCKET_LISTENER(service_.get()), address.get(),
                                                  G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr, &effective,
                                                  nullptr));
        port_ = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(effective));
        g_object_unref(effective);
        g_signal_connect(service_.get(), "incoming",
                         G_CALLBACK(+[](GSocketService*, GSocketConnection* c, GObject*, gpointer self) -> gboolean {
                             static_cast<ScriptedServer*>(self)->accept(c);
                             return TRUE;
                         }),
                         this);
        g_socket_service_start(service_.get());
    }
    // Connections still in use are let go rather than freed: their pending
    // callbacks find no server and stop.
    ~ScriptedServer() {
        g_socket_service_stop(service_.get());
        g_signal_handlers_disconnect_by_data(service_.get(), this);
        for (auto* c : connections_) {
            if (c->timer) g_source_remove(c->timer);
            c->timer = 0;
            c->server = nullptr;
            g_io_stream_close(G_IO_STREAM(c->socket.get()), nullptr, nullptr);
        }
    }

    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    const std::string& request() const { return request_; }
    bool requestRead() const { return request_.find("\r\n\r\n") != std::string::npos; }

private:
    struct Connection {
        ScriptedServer* server = nullptr;
        GObjectHolder<GSocketConnection> socket;
        std::size_t next = 0;
        guint timer = 0;
        char buffer[4096] = {};
    };

    void accept(GSocketConnection* socket) {
        auto* c = new Connection;
        c->server = this;
        c->socket = GObjectHolder<GSocketConnection>::retain(socket);
        connections_.push_back(c);
        readRequest(c);
    }

    void readRequest(Connection* c) {
        g_input_stream_read_async(
            g_io_stream_get_input_stream(G_IO_STREAM(c->socket.get())), c->buffer, sizeof c->buffer, G_PRIORITY_DEFAULT,
            nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto* c = static_cast<Connection*>(data);
                const gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, nullptr);
                if (n <= 0 || c->server == nullptr) return;
                c->server->request_.append(c->buffer, static_cast<std::size_t>(n));
                if (c->server->requestRead())
                    c->server->sendNext(c);
                else
                    c->server->readRequest(c);
            },
            c);
    }

    void sendNext(Connection* c) {
        if (c->next >= script_.size()) return;
        c->timer = g_timeout_add(
            script_[c->next].delayMs,
            [](gpointer data) -> gboolean {
                auto* c = static_cast<Connection*>(data);
                c->timer = 0;
                if (!c->server) return G_SOURCE_REMOVE;
                const std::string& bytes = c->server->script_[c->next++].bytes;
                g_output_stream_write_all_async(
                    g_io_stream_get_output_stream(G_IO_STREAM(c->socket.get())), bytes.data(), bytes.size(),
                    G_PRIORITY_DEFAULT, nullptr,
                    [](GObject* source, GAsyncResult* result, gpointer data) {
                        auto* c = static_cast<Connection*>(data);
                        const bool ok =
                            g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, nullptr, nullptr);
                        if (ok && c->server) c->server->sendNext(c);
                    },
                    c);
                return G_SOURCE_REMOVE;
            },
            c);
    }

    std::vector<Piece> script_;
    GObjectHolder<GSocketService> service_;
    int port_ = 0;
    std::string request_;
    std::vector<Connection*> connections_;
};

std::string chunked(std::size_t size) {
    std::string out;
    for (std::size_t sent = 0; sent < size;) {
        const std::size_t n = std::min<std::size_t>(100000, size - sent);
        char head[32];
        std::snprintf(head, sizeof head, "%zx\r\n", n);
        out += head + std::string(n, 'x') + "\r\n";
        sent += n;
    }
    return out + "0\r\n\r\n";
}

const std::string chunkedHead = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nTransfer-Encoding: chunked\r\n\r\n";

TEST(FaviconHTTPClientTest, ResponsesByStatusAndDeclaredLength) {
    test::FixtureServer server;
    auto answer = [&](const std::string& path, int status, std::string body,
                      std::map<std::string, std::string> headers = {}) {
        server.route(path, [=](const test::FixtureServer::Request&) {
            test::FixtureServer::Response r;
            r.status = status;
            r.contentType = "image/png";
            r.body = body;
            r.headers = headers;
            return r;
        });
    };
    answer("/ok", 200, "icon bytes");
    answer("/empty", 204, "");
    answer("/not-modified", 304, "");
    answer("/missing", 404, "not here");
    answer("/broken", 500, "oops");
    answer("/largest", 200, std::string(faviconLargestBody, 'x'));
    answer("/over", 200, std::string(faviconLargestBody + 1, 'x'));
    answer("/page", 200, "<!doctype html><title>Not an icon</title>");
    std::map<std::string, std::string> seen;
    server.route("/headers", [&](const test::FixtureServer::Request& request) {
        seen = request.headers;
        return test::FixtureServer::Response{};
    });
    fetch(server.url("/headers"));
    EXPECT_EQ(seen["Accept"], "image/*");
    for (const char* name : {"Cookie", "Authorization", "Referer"}) EXPECT_EQ(seen.count(name), 0u) << name;

    struct Case {
        const char* path;
        std::string expected;
    };
    const Case cases[] = {
        {"/ok", "body of 10 bytes"},     {"/empty", "body of 0 bytes"},  {"/not-modified", "invalidResponse"},
        {"/missing", "invalidResponse"}, {"/broken", "invalidResponse"}, {"/largest", "body of 524288 bytes"},
        {"/over", "tooLarge"},           {"/page", "body of 41 bytes"},  // the content type is not examined
    };
    for (const auto& c : cases) EXPECT_EQ(describe(fetch(server.url(c.path))), c.expected) << c.path;
}

TEST(FaviconHTTPClientTest, BodiesWithoutDeclaredLengthAreCountedAsTheyArrive) {
    ScriptedServer largest({{0, chunkedHead + chunked(faviconLargestBody)}});
    EXPECT_EQ(describe(fetch(largest.url("/icon.png"))), "body of 524288 bytes");
    ScriptedServer over({{0, chunkedHead + chunked(faviconLargestBody + 1)}});
    EXPECT_EQ(describe(fetch(over.url("/icon.png"))), "tooLarge");
    // An endless body is cut at the limit, not read on.
    std::vector<ScriptedServer::Piece> endless = {{0, chunkedHead}};
    const std::string chunk = "186a0\r\n" + std::string(100000, 'x') + "\r\n";  // 100,000 bytes
    for (int i = 0; i < 8; ++i) endless.push_back({0, chunk});
    ScriptedServer flood(endless);
    EXPECT_EQ(describe(fetch(flood.url("/icon.png"))), "tooLarge");
}

TEST(FaviconHTTPClientTest, OnlyWebAddressesAreFetched) {
    test::FixtureServer server;
    server.serve("/icon.png", "x", "image/png");
    const std::string withUser = "http://user:secret@127.0.0.1:" + std::to_string(server.port()) + "/icon.png";
    for (const std::string& address : {withUser, std::string("file:///etc/hostname"), std::string("ftp://127.0.0.1/x"),
                                       std::string("not an address")})
        EXPECT_EQ(describe(fetch(address)), "invalidResponse") << address;
    EXPECT_EQ(server.requestCount("/icon.png"), 0);
}

TEST(FaviconHTTPClientTest, RedirectsCarryNoIdentityAndGoOnlyToWebAddresses) {
    test::FixtureServer server;
    std::map<std::string, std::string> seen;
    auto redirect = [&](const std::string& path, const std::string& to) {
        server.route(path, [to](const test::FixtureServer::Request&) {
            test::FixtureServer::Response r;
            r.status = 302;
            r.headers = {{"Location", to}, {"Set-Cookie", "session=abc; Path=/"}};
            return r;
        });
    };
    server.route("/icon.png", [&](const test::FixtureServer::Request& request) {
        seen = request.headers;
        test::FixtureServer::Response r;
        r.contentType = "image/png";
        r.body = "icon";
        return r;
    });
    redirect("/start", "/middle");
    redirect("/middle", server.url("/icon.png"));
    const HTTPHeaders identity = {
        {"Accept", faviconAcceptHeader},         {"Cookie", "first=1"},
        {"Authorization", "Basic dXNlcjpwYXNz"}, {"Proxy-Authorization", "Basic dXNlcjpwYXNz"},
        {"Referer", "https://page.test/"},       {"X-Kept", "yes"}};
    EXPECT_EQ(describe(fetch(server.url("/start"), identity)), "body of 4 bytes");
    EXPECT_EQ(server.requestCount("/middle"), 1);
    for (const char* name : {"Cookie", "Authorization", "Proxy-Authorization", "Referer"})
        EXPECT_EQ(seen.count(name), 0u) << name << " reached the redirect target";
    EXPECT_EQ(seen["Accept"], "image/*");
    EXPECT_EQ(seen["X-Kept"], "yes");

    // Not followed: the redirect itself is the answer, and fails.
    redirect("/to-file", "file:///etc/passwd");
    redirect("/to-user", "http://user:secret@127.0.0.1:" + std::to_string(server.port()) + "/icon.png");
    redirect("/to-other-scheme", "ftp://127.0.0.1/icon.png");
    redirect("/loop", "/loop");
    const int iconRequests = server.requestCount("/icon.png");
    for (const char* path : {"/to-file", "/to-user", "/to-other-scheme", "/loop"})
        EXPECT_EQ(describe(fetch(server.url(path))), "invalidResponse") << path;
    EXPECT_EQ(server.requestCount("/icon.png"), iconRequests);
    EXPECT_EQ(server.requestCount("/loop"), faviconMostRedirects + 1);
}

TEST(FaviconHTTPClientTest, SanitizedRedirectHeadersDropIdentityInAnyCase) {
    const HTTPHeaders headers = {{"accept", "image/*"},        {"COOKIE", "a=1"}, {"authorization", "x"},
                                 {"Proxy-authorization", "y"}, {"referer", "z"},  {"X-Other", "kept"}};
    EXPECT_EQ(sanitizedRedirectHeaders(headers), (HTTPHeaders{{"accept", "image/*"}, {"X-Other", "kept"}}));
}

TEST(FaviconHTTPClientTest, APasswordChallengeIsCancelledAndReportedAsCancellation) {
    test::FixtureServer server;
    server.route("/private.ico", [](const test::FixtureServer::Request&) {
        test::FixtureServer::Response r;
        r.status = 401;
        r.headers = {{"WWW-Authenticate", "Basic realm=\"icons\""}};
        return r;
    });
    EXPECT_EQ(describe(fetch(server.url("/private.ico"))), "cancelled");
    EXPECT_EQ(server.requestCount("/private.ico"), 1);  // asked once, never answered with a password
}

TEST(FaviconHTTPClientTest, StalledAndTricklingServersEndAsFailuresWithinTheDeadline) {
    // One sends nothing after reading the request (the idle limit ends it);
    // the other sends a byte every two seconds, never idle for long, so only
    // the limit on the whole transfer ends it.
    ScriptedServer stalled({});
    std::vector<ScriptedServer::Piece> drip = {{0, chunkedHead}};
    for (int i = 0; i < 20; ++i) drip.push_back({2000, "1\r\nx\r\n"});
    ScriptedServer trickling(drip);

    std::optional<FaviconDownload> idle, slow;
    gint64 idleEnd = 0, slowEnd = 0;
    FaviconHTTPClient client;
    client.download(stalled.url("/icon.png"), nullptr, [&](FaviconDownload d) {
        idle = std::move(d);
        idleEnd = g_get_monotonic_time();
    });
    client.download(trickling.url("/icon.png"), nullptr, [&](FaviconDownload d) {
        slow = std::move(d);
        slowEnd = g_get_monotonic_time();
    });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return idle && slow; }));
    EXPECT_EQ(idle->outcome, Outcome::failed) << describe(*idle);
    EXPECT_EQ(slow->outcome, Outcome::failed) << describe(*slow);
    EXPECT_EQ(slow->errorCode, G_IO_ERROR_TIMED_OUT);
    EXPECT_EQ(idle->errorCode, G_IO_ERROR_TIMED_OUT);
    // The idle limit (6 s) ends the silent one before the whole-transfer
    // limit (8 s) ends the dripping one; the drip alone would last 40 s.
    EXPECT_LT(idleEnd, slowEnd);
    EXPECT_TRUE(stalled.requestRead());
}

TEST(FaviconHTTPClientTest, CancellingEndsTheTransferAsCancelled) {
    ScriptedServer stalled({});
    GCancellable* cancellable = g_cancellable_new();
    std::optional<FaviconDownload> result;
    FaviconHTTPClient().download(stalled.url("/icon.png"), cancellable,
                                 [&](FaviconDownload d) { result = std::move(d); });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return stalled.requestRead(); }));
    g_cancellable_cancel(cancellable);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return result.has_value(); }));
    EXPECT_EQ(describe(*result), "cancelled");

    // Cancelled before it starts: no request at all.
    ScriptedServer unused({});
    result.reset();
    FaviconHTTPClient().download(unused.url("/icon.png"), cancellable,
                                 [&](FaviconDownload d) { result = std::move(d); });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return result.has_value(); }));
    EXPECT_EQ(describe(*result), "cancelled");
    g_object_unref(cancellable);
}

}  // namespace
