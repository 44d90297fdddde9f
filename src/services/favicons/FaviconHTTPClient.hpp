#pragma once

// Fetches the bytes of one icon address under strict limits and without any
// identity: no cookies, no credentials, no cache, and nothing that identifies
// the user carried across a redirect.

#include "foundation/Json.hpp"
#include "services/HTTPFetch.hpp"

#include <gio/gio.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace norvale {

// Why the client refused an answer. Never shown to the user.
enum class FaviconError {
    invalidResponse,  // not a web address, status outside 200...299, or a final address that is not one
    tooLarge,         // declared or received body over faviconLargestBody
};

constexpr unsigned faviconRequestIdleTimeout = 6;  // seconds without data on the connection
constexpr unsigned faviconTransferTimeout = 8;     // seconds for the whole transfer
constexpr std::size_t faviconLargestBody = 524288;
constexpr const char* faviconAcceptHeader = "image/*";
// Redirects followed before the redirect itself counts as the answer.
constexpr int faviconMostRedirects = 16;

// How one download ended.
struct FaviconDownload {
    enum class Outcome { body, refused, failed, cancelled };

    Outcome outcome = Outcome::body;
    Bytes body;                                            // Outcome::body, possibly empty
    FaviconError refusal = FaviconError::invalidResponse;  // Outcome::refused
    // Outcome::failed: the transfer's own error (time-out, connection, TLS).
    GQuark errorDomain = 0;
    int errorCode = 0;
    std::string errorMessage;

    static FaviconDownload withBody(Bytes body);
    static FaviconDownload refusedWith(FaviconError error);
    static FaviconDownload failedWith(const GError* error);
    static FaviconDownload cancelled();
};

// Fetches the bytes of one icon address.
class FaviconDownloading {
public:
    virtual ~FaviconDownloading() = default;
    // Calls `completion` exactly once, on the main thread and on a later turn
    // of the main loop. Cancelling `cancellable` stops the transfer and ends
    // it with Outcome::cancelled.
    virtual void download(const std::string& address, GCancellable* cancellable,
                          std::function<void(FaviconDownload)> completion) = 0;
};

// Every download has a session of its own, dropped when the download ends, so
// no connection, cookie or credential outlives it. Redirects are followed by
// hand: only to web addresses, and without the headers that carry identity.
// A password challenge is cancelled and ends the download as cancelled.
class FaviconHTTPClient final : public FaviconDownloading {
public:
    void download(const std::string& address, GCancellable* cancellable,
                  std::function<void(FaviconDownload)> completion) override;

    // The download with the given first-request headers (the client itself
    // sends only Accept); the headers a redirect carries on are
    // sanitizedRedirectHeaders of these.
    static void downloadWithHeaders(const std::string& address, HTTPHeaders headers, GCancellable* cancellable,
                                    std::function<void(FaviconDownload)> completion);
};

// The request headers a followed redirect carries: all of them except Cookie,
// Authorization, Proxy-Authorization and Referer (names in any case).
HTTPHeaders sanitizedRedirectHeaders(const HTTPHeaders& headers);

}  // namespace norvale
