#include "app/updater/UpdateFeedClient.hpp"

#include "app/updater/UpdateFeed.hpp"
#include "services/AsyncReply.hpp"
#include "services/TransferCancellation.hpp"

#include <libsoup/soup.h>

#include <memory>
#include <vector>

namespace norvale {

namespace {

// One fetch. It keeps itself alive through the callbacks of its pending
// operations; once finished, late callbacks return at once.
class FeedTransfer : public std::enable_shared_from_this<FeedTransfer> {
public:
    FeedTransfer(std::size_t mostBytes, GCancellable* caller, std::function<void(UpdateFeedResponse)> completion)
        : mostBytes_(mostBytes),
          cancellation_(caller, updateFeedTransferTimeout * 1000),
          completion_(std::move(completion)) {}

    void start(const std::string& address, const UpdateFeedTransport& transport) {
        if (!isSecureUpdateAddress(address)) return finish(UpdateFeedResponse::Outcome::refused);
        // A session of its own: no cookie jar, cache or stored credentials,
        // and nothing of it outlives the fetch.
        session_ =
            GObjectHolder<SoupSession>::adopt(soup_session_new_with_options("timeout", updateFeedIdleTimeout, nullptr));
        if (transport.trustedCertificates)
            soup_session_set_tls_database(session_.get(), transport.trustedCertificates.get());

        message_ = GObjectHolder<SoupMessage>::adopt(soup_message_new("GET", address.c_str()));
        if (!message_) return finish(UpdateFeedResponse::Outcome::refused);
        // The feed lives at one address; a redirect is an answer, and not a
        // 2xx one.
        soup_message_add_flags(message_.get(), SOUP_MESSAGE_NO_REDIRECT);
        g_signal_connect(message_.get(), "authenticate",
                         G_CALLBACK(+[](SoupMessage*, SoupAuth* auth, gboolean, gpointer) -> gboolean {
                             soup_auth_cancel(auth);
                             return TRUE;
                         }),
                         nullptr);
        auto [callback, data] = asyncReply([self = shared_from_this()](GObject* source, GAsyncResult* result) {
            GErrorHolder error;
            auto stream =
                GObjectHolder<GInputStream>::adopt(soup_session_send_finish(SOUP_SESSION(source), result, error.out()));
            if (self->finished_) return;
            self->onResponse(std::move(stream), error.get());
        });
        soup_session_send_async(session_.get(), message_.get(), G_PRIORITY_DEFAULT, cancellation_.get(), callback,
                                data);
    }

private:
    void onResponse(GObjectHolder<GInputStream> stream, const GError* error) {
        if (!stream) return finishWithError(error);
        const unsigned status = soup_message_get_status(message_.get());
        if (status < 200 || status >= 300) return finish(UpdateFeedResponse::Outcome::refused);
        SoupMessageHeaders* headers = soup_message_get_response_headers(message_.get());
        if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH &&
            soup_message_headers_get_content_length(headers) > static_cast<goffset>(mostBytes_))
            return finish(UpdateFeedResponse::Outcome::tooLarge);
        // One byte more than allowed is asked for: getting it means the body
        // is too large, whatever the headers said.
        buffer_.resize(mostBytes_ + 1);
        stream_ = std::move(stream);
        auto [callback, data] = asyncReply([self = shared_from_this()](GObject* source, GAsyncResult* result) {
            GErrorHolder error;
            gsize read = 0;
            const bool ok = g_input_stream_read_all_finish(G_INPUT_STREAM(source), result, &read, error.out());
            if (self->finished_) return;
            if (!ok) return self->finishWithError(error.get());
            if (read > self->mostBytes_) return self->finish(UpdateFeedResponse::Outcome::tooLarge);
            self->finish(UpdateFeedResponse::Outcome::body, std::string(self->buffer_.data(), read));
        });
        g_input_stream_read_all_async(stream_.get(), buffer_.data(), buffer_.size(), G_PRIORITY_DEFAULT,
                                      cancellation_.get(), callback, data);
    }

    void finishWithError(const GError* error) {
        const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
        finish(cancelled && !cancellation_.timedOut() ? UpdateFeedResponse::Outcome::cancelled
                                                      : UpdateFeedResponse::Outcome::failed);
    }

    void finish(UpdateFeedResponse::Outcome outcome, std::string body = {}) {
        if (finished_) return;
        finished_ = true;
        cancellation_.stop();
        if (session_) soup_session_abort(session_.get());
        stream_.reset();
        runLaterOnMainThread(
            [completion = std::move(completion_), response = UpdateFeedResponse{outcome, std::move(body)}]() mutable {
                completion(std::move(response));
            });
    }

    std::size_t mostBytes_;
    TransferCancellation cancellation_;
    std::function<void(UpdateFeedResponse)> completion_;
    GObjectHolder<SoupSession> session_;
    GObjectHolder<SoupMessage> message_;
    GObjectHolder<GInputStream> stream_;
    std::vector<char> buffer_;
    bool finished_ = false;
};

}  // namespace

void fetchUpdateFeed(const std::string& address, std::size_t mostBytes, const UpdateFeedTransport& transport,
                     GCancellable* cancellable, std::function<void(UpdateFeedResponse)> completion) {
    std::make_shared<FeedTransfer>(mostBytes, cancellable, std::move(completion))->start(address, transport);
}

}  // namespace norvale
