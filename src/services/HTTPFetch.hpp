#pragma once

// One HTTP GET on libsoup 3, from the first request to the last byte, for the
// clients that talk to the network by hand (icons, suggestions, images,
// resumed downloads, the update feed). What is common to them lives here:
// redirects followed one hop at a time, with the client asked before each
// hop; the body's size counted while it streams, decoded; an idle and a total
// deadline on a Scheduler; the caller's cancellation. What each client
// accepts, its limits and its cookies stay in the client.
//
// Main thread only. The fetch keeps itself alive until it ends; the client's
// handlers run on the main loop, never inside start() or cancel().

#include "foundation/GObjectHolder.hpp"
#include "foundation/Scheduler.hpp"

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

typedef struct _SoupMessage SoupMessage;
typedef struct _SoupSession SoupSession;

namespace norvale {

using HTTPHeaders = std::vector<std::pair<std::string, std::string>>;

// Scheme, lower-case host and port (the scheme's own when none is given) of
// an http or https address; none for any other address.
struct HTTPOrigin {
    std::string scheme;
    std::string host;
    int port = -1;
    friend bool operator==(const HTTPOrigin&, const HTTPOrigin&) = default;
    static std::optional<HTTPOrigin> of(const std::string& address);
};

class HTTPFetch : public std::enable_shared_from_this<HTTPFetch> {
public:
    struct Rules {
        // The purpose's session; none gives the fetch a session of its own
        // (no cookie jar, cache or stored credentials) that ends with it.
        GObjectHolder<SoupSession> session;
        // Only for a session of the fetch's own.
        std::optional<std::string> userAgent;
        GObjectHolder<GTlsDatabase> trustedCertificates;

        int priority = G_PRIORITY_DEFAULT;
        // Decoded body bytes; a body that would pass it ends the fetch as
        // tooLarge, also when its announced length does.
        std::size_t mostBytes = std::numeric_limits<std::size_t>::max();
        // Seconds; 0 is no deadline. The idle one starts again whenever the
        // connection makes progress (a head, a piece of the body).
        double idleDeadline = 0;
        double totalDeadline = 0;
        Scheduler* scheduler = &Scheduler::main();
        // Redirects followed before a redirect counts as the answer; 0 never
        // follows one, so nothing sent reaches another address.
        int mostRedirects = 0;
        // Bytes asked for per read.
        std::size_t readSize = 16384;
        // A password challenge is always cancelled. With this set, it and a
        // client certificate request end the fetch as cancelled.
        bool challengeEndsFetch = false;
        // Cancelling it ends the fetch as cancelled, on the next turn of the
        // main loop, never inside the caller's own cancel call. May be null.
        GCancellable* caller = nullptr;
    };

    // One request about to be sent. `headers` are the request's own; the
    // client's `beforeHop` may change them.
    struct Hop {
        std::string address;
        int redirectsSoFar = 0;
        // This hop and every hop before it share the first address's origin.
        bool onFirstOrigin = true;
    };

    enum class Outcome {
        body,       // the whole body arrived (or, streaming, the last piece went out)
        refused,    // the client's head handler refused the answer
        tooLarge,   // the announced or the received body passed mostBytes
        failed,     // transport error, address that is no request, or a deadline (timedOut)
        cancelled,  // the caller's cancellable, or a challenge with challengeEndsFetch
    };

    struct Result {
        Outcome outcome = Outcome::failed;
        bool timedOut = false;
        std::string error;                  // Outcome::failed: the transport's words
        GQuark errorDomain = 0;
        int errorCode = 0;
        std::vector<std::uint8_t> body;     // Outcome::body, when not streaming
        GObjectHolder<SoupMessage> message; // the last answer's head, when one came
        std::string finalAddress;
        int redirects = 0;
    };

    struct Handlers {
        // Before each request, the first one included: sets its headers and
        // calls `send` (possibly later, after asking something), or drops it
        // and the fetch ends as cancelled.
        std::function<void(const Hop& hop, HTTPHeaders& headers, std::function<void()> send)> beforeHop;
        // The head of the answer that is not a followed redirect: false ends
        // the fetch as refused without reading the body.
        std::function<bool(SoupMessage* message)> head;
        // When set, the body streams: each piece goes here and the fetch
        // reads on only when `next` is called. Without it the body is
        // collected into Result::body.
        std::function<void(GBytes* piece, std::function<void()> next)> piece;
        // Runs once, unless cancel() came first.
        std::function<void(Result)> done;
    };

    static std::shared_ptr<HTTPFetch> start(std::string address, HTTPHeaders headers, Rules rules, Handlers handlers);

    HTTPFetch(std::string address, HTTPHeaders headers, Rules rules, Handlers handlers);
    ~HTTPFetch();
    HTTPFetch(const HTTPFetch&) = delete;
    HTTPFetch& operator=(const HTTPFetch&) = delete;

    // Stops the fetch; no handler runs after this.
    void cancel();

private:
    void begin();
    void prepareHop();
    void send();
    void onHead(SoupMessage* message, GObjectHolder<GInputStream> stream, const GError* error);
    void readMore();
    void onPiece(GBytes* piece, const GError* error);
    void fail(const GError* error);
    void finish(Outcome outcome);
    void stopTransfer();
    void touch();

    std::string address_;
    HTTPHeaders headers_;
    Rules rules_;
    Handlers handlers_;
    GObjectHolder<GCancellable> callerCancellable_;
    std::optional<HTTPOrigin> firstOrigin_;
    bool onFirstOrigin_ = true;
    GObjectHolder<SoupSession> session_;
    bool ownSession_ = false;
    GObjectHolder<GCancellable> ours_;
    gulong callerHandler_ = 0;
    DelayedTask idle_;
    DelayedTask total_;
    GObjectHolder<SoupMessage> message_;
    GObjectHolder<GInputStream> stream_;
    Result result_;
    std::size_t received_ = 0;
    bool challenged_ = false;
    bool finished_ = false;
};

}  // namespace norvale
