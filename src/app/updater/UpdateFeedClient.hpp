#pragma once

// Fetches the update feed: one GET of an https address, without cookies,
// credentials, cache or redirects, within a size and a time limit.

#include "foundation/GObjectHolder.hpp"

#include <gio/gio.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace norvale {

constexpr unsigned updateFeedIdleTimeout = 15;      // seconds without data on the connection
constexpr unsigned updateFeedTransferTimeout = 30;  // seconds for the whole transfer

struct UpdateFeedResponse {
    enum class Outcome {
        body,       // a 2xx answer within the size limit
        refused,    // not an https address, or a status other than 2xx (redirects too)
        tooLarge,   // a body (declared or received) over the limit
        failed,     // connection, TLS or time-out
        cancelled,  // the caller cancelled
    };
    Outcome outcome = Outcome::failed;
    std::string body;
};

struct UpdateFeedTransport {
    // The certificate authorities the server must chain to; the system's when
    // absent. Tests hand in the loopback server's own certificate.
    GObjectHolder<GTlsDatabase> trustedCertificates;
};

// Calls `completion` exactly once, on the main thread on a later turn of the
// main loop, with at most `mostBytes` of body.
void fetchUpdateFeed(const std::string& address, std::size_t mostBytes, const UpdateFeedTransport& transport,
                     GCancellable* cancellable, std::function<void(UpdateFeedResponse)> completion);

}  // namespace norvale
