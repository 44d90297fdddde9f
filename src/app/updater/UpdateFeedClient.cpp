#include "app/updater/UpdateFeedClient.hpp"

#include "app/updater/UpdateFeed.hpp"
#include "services/AsyncReply.hpp"
#include "services/HTTPFetch.hpp"

#include <libsoup/soup.h>

namespace norvale {

void fetchUpdateFeed(const std::string& address, std::size_t mostBytes, const UpdateFeedTransport& transport,
                     GCancellable* cancellable, std::function<void(UpdateFeedResponse)> completion) {
    using Outcome = UpdateFeedResponse::Outcome;
    if (!isSecureUpdateAddress(address)) {
        runLaterOnMainThread([completion = std::move(completion)] { completion({Outcome::refused, {}}); });
        return;
    }
    HTTPFetch::Rules rules;
    // No session is given: the fetch has one of its own, without cookie jar,
    // cache or stored credentials, and nothing of it outlives the fetch.
    rules.trustedCertificates = transport.trustedCertificates;
    rules.mostBytes = mostBytes;
    rules.idleDeadline = updateFeedIdleTimeout;
    rules.totalDeadline = updateFeedTransferTimeout;
    // The feed lives at one address; a redirect is an answer, and not a 2xx
    // one.
    rules.mostRedirects = 0;
    rules.caller = cancellable;
    HTTPFetch::Handlers handlers;
    handlers.head = [](SoupMessage* message) {
        const unsigned status = soup_message_get_status(message);
        return status >= 200 && status < 300;
    };
    handlers.done = [completion = std::move(completion)](HTTPFetch::Result result) {
        switch (result.outcome) {
        case HTTPFetch::Outcome::body:
            return completion({Outcome::body, std::string(result.body.begin(), result.body.end())});
        case HTTPFetch::Outcome::refused:
            return completion({Outcome::refused, {}});
        case HTTPFetch::Outcome::tooLarge:
            return completion({Outcome::tooLarge, {}});
        case HTTPFetch::Outcome::cancelled:
            return completion({Outcome::cancelled, {}});
        case HTTPFetch::Outcome::failed:
            return completion({Outcome::failed, {}});
        }
    };
    HTTPFetch::start(address, {}, std::move(rules), std::move(handlers));
}

}  // namespace norvale
