#include "services/favicons/FaviconHTTPClient.hpp"

#include "foundation/AddressRules.hpp"
#include "foundation/GObjectHolder.hpp"
#include "services/AsyncReply.hpp"
#include "services/HTTPResponseReading.hpp"
#include "services/TransferCancellation.hpp"
#include "services/favicons/FaviconCandidates.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <memory>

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

FaviconDownload FaviconDownload::failedWith(const GError* error) {
    FaviconDownload d;
    d.outcome = Outcome::failed;
    if (error) {
        d.errorDomain = error->domain;
        d.errorCode = error->code;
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
            return g_ascii_strcasecmp(header.first.c_str(), name) == 0;
        });
        if (!drop) out.push_back(header);
    }
    return out;
}

namespace {

// Bytes asked for per read. The body is decoded as it arrives (libsoup undoes
// chunking and compression), so the limit counts what the decoder gives.
constexpr gsize readSize = 16384;

bool isFollowedRedirect(unsigned status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One download, from the first request to the last byte. It keeps itself alive
// through the callbacks of its pending operations; once finished, every late
// callback returns at once.
class Transfer : public std::enable_shared_from_this<Transfer> {
public:
    Transfer(std::string address, HTTPHeaders headers, GCancellable* caller,
             std::function<void(FaviconDownload)> completion)
        : address_(std::move(address)),
          headers_(std::move(headers)),
          cancellation_(caller, faviconTransferTimeout * 1000),
          completion_(std::move(completion)) {}

    void start() {
        if (!parseWebURL(address_)) {
            finish(FaviconDownload::refusedWith(FaviconError::invalidResponse));
            return;
        }
        session_ = GObjectHolder<SoupSession>::adopt(
            soup_session_new_with_options("timeout", faviconRequestIdleTimeout, nullptr));
        // A fresh session has no cookie jar, cache or stored credentials;
        // nothing here adds one.
        send(address_);
    }

private:
    void send(const std::string& address) {
        auto message = GObjectHolder<SoupMessage>::adopt(soup_message_new("GET", address.c_str()));
        if (!message) {
            finish(FaviconDownload::refusedWith(FaviconError::invalidResponse));
            return;
        }
        soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
        soup_message_disable_feature(message.get(), SOUP_TYPE_COOKIE_JAR);
        SoupMessageHeaders* request = soup_message_get_request_headers(message.get());
        for (const auto& [name, value] : headers_) soup_message_headers_replace(request, name.c_str(), value.c_str());
        g_signal_connect(message.get(), "authenticate",
                         G_CALLBACK(+[](SoupMessage*, SoupAuth* auth, gboolean, gpointer self) -> gboolean {
                             static_cast<Transfer*>(self)->challengeRefused_ = true;
                             soup_auth_cancel(auth);
                             return TRUE;
                         }),
                         this);
        g_signal_connect(message.get(), "request-certificate",
                         G_CALLBACK(+[](SoupMessage*, GTlsClientConnection*, gpointer self) -> gboolean {
                             auto* transfer = static_cast<Transfer*>(self);
                             transfer->challengeRefused_ = true;
                             g_cancellable_cancel(transfer->cancellation_.get());
                             return TRUE;
                         }),
                         this);
        if (message_) g_signal_handlers_disconnect_by_data(message_.get(), this);
        message_ = message;
        auto [callback, data] = asyncReply([self = shared_from_this(), message](GObject* source, GAsyncResult* result) {
            GErrorHolder error;
            auto stream =
                GObjectHolder<GInputStream>::adopt(soup_session_send_finish(SOUP_SESSION(source), result, error.out()));
            if (self->finished_) return;
            self->onResponse(message.get(), std::move(stream), error.get());
        });
        soup_session_send_async(session_.get(), message.get(), faviconWorkPriority, cancellation_.get(), callback,
                                data);
    }

    void onResponse(SoupMessage* message, GObjectHolder<GInputStream> stream, const GError* error) {
        if (challengeRefused_) return finish(FaviconDownload::cancelled());
        if (!stream) return finishWithError(error);
        const unsigned status = soup_message_get_status(message);
        SoupMessageHeaders* response = soup_message_get_response_headers(message);

        if (isFollowedRedirect(status) && redirects_ < faviconMostRedirects) {
            if (auto next = redirectLocation(message)) {
                ++redirects_;
                g_input_stream_close_async(stream.get(), faviconWorkPriority, nullptr, nullptr, nullptr);
                headers_ = sanitizedRedirectHeaders(headers_);
                send(*next);
                return;
            }
            // Not followed: the redirect is the answer, and fails the status test.
        }
        if (status < 200 || status >= 300) return finish(FaviconDownload::refusedWith(FaviconError::invalidResponse));
        char* final = g_uri_to_string(soup_message_get_uri(message));
        const bool finalIsWeb = final && parseWebURL(final);
        g_free(final);
        if (!finalIsWeb) return finish(FaviconDownload::refusedWith(FaviconError::invalidResponse));
        if (soup_message_headers_get_encoding(response) == SOUP_ENCODING_CONTENT_LENGTH) {
            const goffset declared = soup_message_headers_get_content_length(response);
            if (declared > static_cast<goffset>(faviconLargestBody))
                return finish(FaviconDownload::refusedWith(FaviconError::tooLarge));
            if (declared >= 1) body_.reserve(static_cast<std::size_t>(declared));
        }
        stream_ = std::move(stream);
        readMore();
    }

    void readMore() {
        readNextPiece(stream_.get(), readSize, faviconWorkPriority, cancellation_.get(),
                      [self = shared_from_this()](GBytes* chunk, const GError* error) {
                          if (!self->finished_) self->onChunk(chunk, error);
                      });
    }

    void onChunk(GBytes* chunk, const GError* error) {
        if (challengeRefused_) return finish(FaviconDownload::cancelled());
        if (!chunk) return finishWithError(error);
        switch (appendBodyPiece(body_, chunk, faviconLargestBody)) {
            case BodyPiece::tooLarge:
                return finish(FaviconDownload::refusedWith(FaviconError::tooLarge));
            case BodyPiece::appended:
                return readMore();
            case BodyPiece::ended:
                break;
        }
        // The body ended; a cancellation that arrived meanwhile still wins.
        if (cancellation_.callerCancelled()) return finish(FaviconDownload::cancelled());
        finish(FaviconDownload::withBody(std::move(body_)));
    }

    void finishWithError(const GError* error) {
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
            if (cancellation_.timedOut()) {
                GError* late = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "The icon transfer took too long");
                auto result = FaviconDownload::failedWith(late);
                g_error_free(late);
                return finish(std::move(result));
            }
            return finish(FaviconDownload::cancelled());
        }
        finish(FaviconDownload::failedWith(error));
    }

    void finish(FaviconDownload result) {
        if (finished_) return;
        finished_ = true;
        if (message_) g_signal_handlers_disconnect_by_data(message_.get(), this);
        cancellation_.stop();
        if (session_) soup_session_abort(session_.get());
        stream_.reset();
        runLaterOnMainThread([completion = std::move(completion_),
                              result = std::move(result)]() mutable { completion(std::move(result)); },
                             faviconWorkPriority);
    }

    std::string address_;
    HTTPHeaders headers_;
    TransferCancellation cancellation_;
    std::function<void(FaviconDownload)> completion_;
    GObjectHolder<SoupSession> session_;
    GObjectHolder<SoupMessage> message_;
    GObjectHolder<GInputStream> stream_;
    bool challengeRefused_ = false;
    bool finished_ = false;
    int redirects_ = 0;
    Bytes body_;
};

}  // namespace

void FaviconHTTPClient::download(const std::string& address, GCancellable* cancellable,
                                 std::function<void(FaviconDownload)> completion) {
    downloadWithHeaders(address, {{"Accept", faviconAcceptHeader}}, cancellable, std::move(completion));
}

void FaviconHTTPClient::downloadWithHeaders(const std::string& address, HTTPHeaders headers, GCancellable* cancellable,
                                            std::function<void(FaviconDownload)> completion) {
    std::make_shared<Transfer>(address, std::move(headers), cancellable, std::move(completion))->start();
}

}  // namespace norvale
