#pragma once

#include <functional>
#include <map>
#include <string>

typedef struct _SoupServer SoupServer;
typedef struct _SoupServerMessage SoupServerMessage;

namespace norvale::test {

// An HTTP server on 127.0.0.1 at a free port, in this process, on the default
// main context: tests that use it must iterate the main loop (runMainLoopUntil).
// With Transport::https it speaks TLS with the certificate of
// loopbackCertificatePath(), which a client trusts only when it is told to.
class FixtureServer {
public:
    enum class Transport { http, https };

    struct Response {
        int status = 200;
        std::string contentType = "text/html; charset=utf-8";
        std::string body;
        std::map<std::string, std::string> headers;
    };
    struct Request {
        std::string method;
        std::string path;
        std::string query;
        std::map<std::string, std::string> headers;
        std::string body;
    };
    using Handler = std::function<Response(const Request&)>;

    explicit FixtureServer(Transport transport = Transport::http);
    ~FixtureServer();
    FixtureServer(const FixtureServer&) = delete;
    FixtureServer& operator=(const FixtureServer&) = delete;

    // Serves fixed content at an exact path.
    void serve(const std::string& path, std::string body, std::string contentType = "text/html; charset=utf-8");
    // Serves a file from tests/ (for example "harness/fixtures/title.html").
    void serveFixture(const std::string& path, const std::string& fixture, std::string contentType = "text/html; charset=utf-8");
    void route(const std::string& path, Handler handler);

    // "http://127.0.0.1:<port>" (or "https://…") followed by the path.
    std::string url(const std::string& path = "/") const;
    int port() const { return port_; }
    int requestCount(const std::string& path) const;

private:
    static void handle(SoupServer*, SoupServerMessage*, const char* path, void* query, void* self);
    SoupServer* server_ = nullptr;
    Transport transport_;
    int port_ = 0;
    std::map<std::string, Handler> routes_;
    std::map<std::string, int> counts_;
};

// The absolute path of a file under tests/.
std::string fixturePath(const std::string& relative);

// A self-signed certificate (with its private key) for the address 127.0.0.1,
// made for the tests alone; a client that trusts it as its only authority
// can talk TLS to an https FixtureServer.
std::string loopbackCertificatePath();

}  // namespace norvale::test
