/*
 * Downloads one icon through HTTPFetch and reports the end as a single FaviconDownload value. The
 * address is checked first; then the limits and three handlers are handed over: one strips headers
 * before a redirected hop, one judges the response by status and address, and one translates the
 * fetch result for the caller. The client keeps no state of its own, so whatever a download needs
 * travels in its rules and handlers.
 */
#include "services/favicons/FaviconHTTPClient.hpp"

#include "foundation/AddressRules.hpp"
#include "foundation/GObjectHolder.hpp"
#include "services/AsyncReply.hpp"
#include "services/HTTPFetch.hpp"
#include "services/favicons/FaviconCandidates.hpp"

#include <libsoup/soup.h>

#include <algorithm>

namespace norvale {

FaviconDownload FaviconDownload::withBody(Bytes body) {
    FaviconDownload d;
    d.outcome = Outcome::body;
    d.body = std::move(body);
    return d;
}

FaviconDownload FaviconDownload::refusedWith(FaviconError error) {
    FaviconDownload d;
    d.outcome = Outcome::refused;
    d.refusal = error;
    return d;
}

// Copies the fields out, so the caller keeps ownership of the error and may free it right after. A
// null error gives a failed download with domain 0, code 0 and no message.
FaviconDownload FaviconDownload::failedWith(const GError* error) {
    FaviconDownload d;
    d.outcome = Outcome::failed;
    if (error) {
        d.errorDomain = error->domain;
        d.errorCode = error->code;
        // A std::string must not be built from a null pointer.
        d.errorMessage = error->message ? error->message : "";
    }
    return d;
}

FaviconDownload FaviconDownload::cancelled() {
    FaviconDownload d;
    d.outcome = Outcome::cancelled;
    return d;
}

HTTPHeaders sanitizedRedirectHeaders(const HTTPHeaders& headers) {
    static constexpr const char* dropped[] = {"Cookie", "Authorization", "Proxy-Authorization", "Referer"};
    HTTPHeaders out;
    for (const auto& header : headers) {
        const bool drop = std::any_of(std::begin(dropped), std::end(dropped), [&](const char* name) {
            // Header names ignore case in HTTP, so "cookie" is dropped like "Cookie"; the ASCII
            // comparison does not depend on the locale.
            return g_ascii_strcasecmp(header.first.c_str(), name) == 0;
        });
        if (!drop) out.push_back(header);
    }
    return out;
}

void FaviconHTTPClient::download(const std::string& address, GCancellable* cancellable,
                                 std::function<void(FaviconDownload)> completion) {
    downloadWithHeaders(address, {{"Accept", faviconAcceptHeader}}, cancellable, std::move(completion));
}

void FaviconHTTPClient::downloadWithHeaders(const std::string& address, HTTPHeaders headers, GCancellable* cancellable,
                                            std::function<void(FaviconDownload)> completion) {
    // The refusal is posted to the main loop rather than called here, because the completion is
    // promised on a later turn and callers may not expect it to run inside their own call.
    if (!parseWebURL(address)) {
        runLaterOnMainThread([completion = std::move(completion)] {
            completion(FaviconDownload::refusedWith(FaviconError::invalidResponse));
        }, faviconWorkPriority);
        return;
    }
    HTTPFetch::Rules rules;
    // No session is given: each download has one of its own, dropped when it
    // ends, so no connection, cookie or credential outlives it.
    rules.priority = faviconWorkPriority;
    rules.mostBytes = faviconLargestBody;
    rules.idleDeadline = faviconRequestIdleTimeout;
    rules.totalDeadline = faviconTransferTimeout;
    rules.mostRedirects = faviconMostRedirects;
    rules.challengeEndsFetch = true;
    rules.caller = cancellable;
    HTTPFetch::Handlers handlers;
    handlers.beforeHop = [](const HTTPFetch::Hop& hop, HTTPHeaders& headers, std::function<void()> send) {
        // The first request, with 0 redirects so far, goes out with the caller's headers
        // untouched; from the first redirect on, the identity headers are removed in place before
        // the hop is sent.
        if (hop.redirectsSoFar > 0) headers = sanitizedRedirectHeaders(headers);
        send();
    };
    // A redirect that was not followed fails the status test here.
    handlers.head = [](SoupMessage* message) {
        const unsigned status = soup_message_get_status(message);
        // 204 passes, while 304 and 404 do not.
        if (status < 200 || status >= 300) return false;
        // The message's own address is tested, since after redirects it can differ from the one
        // asked for.
        GMallocHolder<char> final(g_uri_to_string(soup_message_get_uri(message)));
        return final.get() && parseWebURL(final.get());
    };
    handlers.done = [completion = std::move(completion)](HTTPFetch::Result result) {
        using Outcome = HTTPFetch::Outcome;
        // Only a failed fetch leaves the switch; the other outcomes call the completion and
        // return, so one result never completes twice.
        switch (result.outcome) {
        case Outcome::body:
            return completion(FaviconDownload::withBody(std::move(result.body)));
        case Outcome::refused:
            return completion(FaviconDownload::refusedWith(FaviconError::invalidResponse));
        case Outcome::tooLarge:
            return completion(FaviconDownload::refusedWith(FaviconError::tooLarge));
        case Outcome::cancelled:
            return completion(FaviconDownload::cancelled());
        case Outcome::failed:
            break;
        }
        // A time-out takes precedence over whatever error the result carries. Otherwise domain and
        // code are replaced together, since a code has meaning only within its domain, and GLib
        // does not create an error with domain 0.
        GError* error = result.timedOut
                            ? g_error_new_literal(G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "The icon transfer took too long")
                            : g_error_new_literal(result.errorDomain ? result.errorDomain : G_IO_ERROR,
                                                  result.errorDomain ? result.errorCode : G_IO_ERROR_FAILED,
                                                  result.error.c_str());
        completion(FaviconDownload::failedWith(error));
        g_error_free(error);
    };
    HTTPFetch::start(address, std::move(headers), std::move(rules), std::move(handlers));
}

}  // namespace norvale
