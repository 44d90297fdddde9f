#pragma once

#include "foundation/GObjectHolder.hpp"

#include <functional>
#include <map>
#include <string>
#include <vector>

typedef struct _GTlsDatabase GTlsDatabase;
typedef struct _SoupServer SoupServer;
typedef struct _SoupServerMessage SoupServerMessage;

namespace norvale::test {

// An HTTP server on 127.0.0.1 at a free port, in this process, on the default
// main context: tests that use it must iterate the main loop (runMainLoopUntil).
class FixtureServer {
public:
    // https serves with the loopback test certificate (valid for 127.0.0.1 and
    // localhost); clients trust it through trustedCertificates().
    enum class Scheme { http, https };

    struct Response {
        // How the body goes out: `whole` announces its length; `chunked`
        // announces none; `stalled` sends the head and the body given, then
        // never ends (the length is announced only when the headers hold a
        // Content-Length).
        enum class Delivery { whole, chunked, stalled };

        int status = 200;
        std::string contentType = "text/html; charset=utf-8";
        std::string body;
        std::map<std::string, std::string> headers;
        Delivery delivery = Delivery::whole;
        // When set, the body goes out in pieces of this many bytes, one piece
        // every chunkIntervalSeconds, with its whole length announced first:
        // a slow download that a test can act on midway.
        std::size_t chunkBytes = 0;
        double chunkIntervalSeconds = 0.01;
        // When set, the request gets no answer at all while the server lives:
        // a page that never commits, or a resource that never arrives.
        bool holdOpen = false;
    };
    struct Request {
        std::string method;
        std::string path;
        std::string query;  // as sent, still percent-encoded
        std::map<std::string, std::string> headers;
        std::string body;
    };
    using Handler = std::function<Response(const Request&)>;

    explicit FixtureServer(Scheme scheme = Scheme::http);
    ~FixtureServer();
    FixtureServer(const FixtureServer&) = delete;
    FixtureServer& operator=(const FixtureServer&) = delete;

    // Serves fixed content at an exact path.
    void serve(const std::string& path, std::string body, std::string contentType = "text/html; charset=utf-8");
    // Serves a file from tests/ (for example "harness/fixtures/title.html").
    void serveFixture(const std::string& path, const std::string& fixture,
                      std::string contentType = "text/html; charset=utf-8");
    void route(const std::string& path, Handler handler);

    // "http://127.0.0.1:<port>" (or https) followed by the path.
    std::string url(const std::string& path = "/") const;
    int port() const { return port_; }
    int requestCount(const std::string& path) const;
    // Body bytes written so far for each request to the path, in the order
    // the requests came.
    std::vector<long long> bytesSent(const std::string& path) const;

    // A certificate database that trusts the loopback test certificate and
    // nothing else.
    static GObjectHolder<GTlsDatabase> trustedCertificates();

private:
    static void handle(SoupServer*, SoupServerMessage*, const char* path, void* query, void* self);
    SoupServer* server_ = nullptr;
    Scheme scheme_;
    int port_ = 0;
    std::map<std::string, Handler> routes_;
    std::map<std::string, int> counts_;
    std::map<std::string, std::vector<long long>> sent_;
};

// The absolute path of a file under tests/.
std::string fixturePath(const std::string& relative);

}  // namespace norvale::test
