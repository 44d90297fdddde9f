/*
 * Drives one GET as a chain of asynchronous steps on the main loop. begin() sets up cancellation,
 * deadlines and the session, then each hop goes through prepareHop(), send() and onHead(), which
 * either loops back for a redirect or starts the readMore() and onPiece() cycle. Every step checks
 * finished_ or is reached only while it is unset, because callbacks already under way still arrive
 * after the end. Deadlines and the caller's cancellation work by cancelling ours_, which makes the
 * pending operation return an error that fail() then sorts. finish() settles the outcome once and
 * reports it on a later turn.
 */
#include "services/HTTPFetch.hpp"

#include "foundation/AddressRules.hpp"
#include "foundation/GUriHolder.hpp"
#include "services/AsyncReply.hpp"

#include <libsoup/soup.h>

namespace norvale {

namespace {

// A 300 or 304 is not in the list and so goes to the client as the answer. The five need no
// separate handling, since every hop is a GET.
bool isFollowedRedirect(unsigned status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The address the answer's Location header leads to, resolved against the
// request's address; none without one, or when it is not a web address.
std::optional<std::string> redirectLocation(SoupMessage* message) {
    const char* location = soup_message_headers_get_one(soup_message_get_response_headers(message), "Location");
    if (!location || !*location) return std::nullopt;
    // A relative Location such as /new keeps the scheme and host of the request that was just
    // answered, not those of the fetch's first address.
    const auto next = GUriHolder::adopt(g_uri_parse_relative(soup_message_get_uri(message), location,
                                                             static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr));
    if (!next) return std::nullopt;
    GMallocHolder<char> text(g_uri_to_string(next.get()));
    if (!text.get() || !parseWebURL(text.get())) return std::nullopt;
    return std::string(text.get());
}

}  // namespace

std::optional<HTTPOrigin> HTTPOrigin::of(const std::string& address) {
    const auto parsed = GUriHolder::adopt(g_uri_parse(address.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr));
    if (!parsed) return std::nullopt;
    GUri* uri = parsed.get();
    HTTPOrigin origin;
    GMallocHolder<char> scheme(g_ascii_strdown(g_uri_get_scheme(uri), -1));
    origin.scheme = scheme.get();
    const char* host = g_uri_get_host(uri);
    GMallocHolder<char> lower(g_ascii_strdown(host ? host : "", -1));
    origin.host = lower.get();
    origin.port = g_uri_get_port(uri);
    // Filling in the port makes an address that spells out 443 equal to the same https address
    // without it. Other schemes briefly get 80 here too, but the next line rejects them.
    if (origin.port < 0) origin.port = origin.scheme == "https" ? 443 : 80;
    if (origin.scheme != "http" && origin.scheme != "https") return std::nullopt;
    return origin;
}

std::shared_ptr<HTTPFetch> HTTPFetch::start(std::string address, HTTPHeaders headers, Rules rules, Handlers handlers) {
    auto fetch = std::make_shared<HTTPFetch>(std::move(address), std::move(headers), std::move(rules),
                                             std::move(handlers));
    // The first request goes out on the next turn, so the client has stored
    // the fetch before any of its handlers can run.
    runLaterOnMainThread([fetch] {
        // cancel() may have come between start() and this turn; then no request is made at all.
        if (!fetch->finished_) fetch->begin();
    }, fetch->rules_.priority);
    return fetch;
}

// Sends nothing itself. The fetch has to be owned by a shared_ptr, because later steps call
// shared_from_this(), and rules_.scheduler must not be null. Members initialize in declaration
// order, so rules_ has to stay declared before the cancellable and the two deadline tasks that
// read it.
HTTPFetch::HTTPFetch(std::string address, HTTPHeaders headers, Rules rules, Handlers handlers)
    : address_(std::move(address)),
      headers_(std::move(headers)),
      rules_(std::move(rules)),
      handlers_(std::move(handlers)),
      callerCancellable_(GObjectHolder<GCancellable>::retain(rules_.caller)),
      ours_(GObjectHolder<GCancellable>::adopt(g_cancellable_new())),
      idle_(*rules_.scheduler),
      total_(*rules_.scheduler) {}

// Covers a fetch released before it finished, for instance while a client holds on to a
// continuation; the deadline tasks and signal handlers carry a raw pointer to it and must go
// first.
HTTPFetch::~HTTPFetch() { stopTransfer(); }

// The handlers are cleared even when the fetch has already finished, since finish() reports on a
// later turn: a cancel() in between leaves that turn with no done to call.
void HTTPFetch::cancel() {
    handlers_ = {};
    if (finished_) return;
    finished_ = true;
    stopTransfer();
}

void HTTPFetch::begin() {
    rules_.caller = nullptr;  // held in callerCancellable_ from here on
    if (GCancellable* caller = callerCancellable_.get()) {
        // The handler holds our cancellable, not this fetch: cancelling it
        // after the fetch ended does nothing.
        callerHandler_ = g_cancellable_connect(
            caller, G_CALLBACK(+[](GCancellable*, gpointer ours) {
                // Deferring also keeps our own cancellation, and whatever it triggers, out of the
                // caller's cancel call, where g_cancellable_disconnect() would deadlock.
                runLaterOnMainThread([ours = GObjectHolder<GCancellable>::retain(G_CANCELLABLE(ours))] {
                    g_cancellable_cancel(ours.get());
                });
            }),
            g_object_ref(ours_.get()), g_object_unref);
    }
    if (rules_.totalDeadline > 0) {
        total_.replace(rules_.totalDeadline, [this] {
            result_.timedOut = true;
            g_cancellable_cancel(ours_.get());
        });
    }
    firstOrigin_ = HTTPOrigin::of(address_);
    if (rules_.session) {
        session_ = rules_.session;
    } else {
        // Deadlines are the fetch's own, on the scheduler.
        session_ = GObjectHolder<SoupSession>::adopt(soup_session_new_with_options("timeout", 0, nullptr));
        // Lets stopTransfer() abort the whole session; one passed in through the rules may carry
        // other requests and is left running.
        ownSession_ = true;
        if (rules_.userAgent) soup_session_set_user_agent(session_.get(), rules_.userAgent->c_str());
        if (rules_.trustedCertificates) soup_session_set_tls_database(session_.get(), rules_.trustedCertificates.get());
    }
    prepareHop();
}

// The client edits headers_ itself, so what it sets or removes for one hop carries over to the
// next unless changed again. The continuation holds only a weak pointer: storing it does not keep
// the fetch alive, and calling it after the end does nothing.
void HTTPFetch::prepareHop() {
    if (!handlers_.beforeHop) return send();
    const Hop hop{address_, result_.redirects, onFirstOrigin_};
    handlers_.beforeHop(hop, headers_, [weak = weak_from_this()] {
        auto self = weak.lock();
        if (self && !self->finished_) self->send();
    });
}

void HTTPFetch::send() {
    touch();
    auto message = GObjectHolder<SoupMessage>::adopt(soup_message_new(SOUP_METHOD_GET, address_.c_str()));
    if (!message) {
        result_.error = "not an address a request can go to";
        return finish(Outcome::failed);
    }
    // Redirects are followed here, one hop at a time, so that each client
    // decides what the next hop carries.
    soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
    SoupMessageHeaders* request = soup_message_get_request_headers(message.get());
    for (const auto& [name, value] : headers_) soup_message_headers_replace(request, name.c_str(), value.c_str());
    g_signal_connect(message.get(), "authenticate",
                     G_CALLBACK(+[](SoupMessage*, SoupAuth* auth, gboolean, gpointer self) -> gboolean {
                         auto* fetch = static_cast<HTTPFetch*>(self);
                         if (fetch->rules_.challengeEndsFetch) fetch->challenged_ = true;
                         // Without challengeEndsFetch the unauthorized answer then arrives in
                         // onHead() like any other; with it, challenged_ makes onHead() end the
                         // fetch.
                         soup_auth_cancel(auth);
                         return TRUE;
                     }),
                     this);
    if (rules_.challengeEndsFetch) {
        g_signal_connect(message.get(), "request-certificate",
                         G_CALLBACK(+[](SoupMessage*, GTlsClientConnection*, gpointer self) -> gboolean {
                             auto* fetch = static_cast<HTTPFetch*>(self);
                             fetch->challenged_ = true;
                             // Returning TRUE tells libsoup a certificate will be supplied later,
                             // so the request would wait for one if it were not cancelled here.
                             g_cancellable_cancel(fetch->ours_.get());
                             return TRUE;
                         }),
                         this);
    }
    // The previous hop's message still has handlers pointing at this fetch, and stopTransfer()
    // disconnects only the current message_.
    if (message_) g_signal_handlers_disconnect_by_data(message_.get(), this);
    message_ = message;
    // The strong reference keeps the fetch alive until libsoup answers, which it does even after a
    // cancellation. The result is collected before finished_ is checked, so a stream that comes
    // too late is still released.
    auto [callback, data] = asyncReply([self = shared_from_this(), message](GObject* source, GAsyncResult* result) {
        GErrorHolder error;
        auto stream =
            GObjectHolder<GInputStream>::adopt(soup_session_send_finish(SOUP_SESSION(source), result, error.out()));
        if (self->finished_) return;
        self->onHead(message.get(), std::move(stream), error.get());
    });
    soup_session_send_async(session_.get(), message.get(), rules_.priority, ours_.get(), callback, data);
}

void HTTPFetch::onHead(SoupMessage* message, GObjectHolder<GInputStream> stream, const GError* error) {
    // Comes before the other checks because a cancelled password challenge can still deliver a
    // normal-looking answer with a stream.
    if (challenged_) return finish(Outcome::cancelled);
    if (!stream) return fail(error);
    touch();
    // Stored before the redirect check, so if a later hop fails without an answer, the result
    // still holds the redirect's head.
    result_.message = GObjectHolder<SoupMessage>::retain(message);
    const unsigned status = soup_message_get_status(message);
    // With mostRedirects at 1, the first redirect is followed (0 < 1) and a second one (1 < 1
    // fails) is handed to the client as the answer.
    if (isFollowedRedirect(status) && result_.redirects < rules_.mostRedirects) {
        if (auto next = redirectLocation(message)) {
            ++result_.redirects;
            g_input_stream_close_async(stream.get(), rules_.priority, nullptr, nullptr, nullptr);
            // Once false it stays false: going from origin A to B and back to A does not count as
            // being on the first origin again.
            if (onFirstOrigin_) onFirstOrigin_ = firstOrigin_ && HTTPOrigin::of(*next) == firstOrigin_;
            address_ = std::move(*next);
            return prepareHop();
        }
        // Not followed: the redirect is the answer.
    }
    // Asked before the size check, so an answer that is both unwanted and too long ends as
    // refused.
    if (handlers_.head && !handlers_.head(message)) return finish(Outcome::refused);
    SoupMessageHeaders* response = soup_message_get_response_headers(message);
    if (soup_message_headers_get_encoding(response) == SOUP_ENCODING_CONTENT_LENGTH) {
        const goffset declared = soup_message_headers_get_content_length(response);
        // An announced 5000 bytes against a limit of 4000 ends here, before any read. Passing is
        // not final: onPiece() counts what is actually read, which can be more after decoding.
        if (declared >= 0 && static_cast<std::uint64_t>(declared) > rules_.mostBytes) return finish(Outcome::tooLarge);
        if (declared > 0 && !handlers_.piece && static_cast<std::uint64_t>(declared) <= rules_.mostBytes)
            result_.body.reserve(static_cast<std::size_t>(declared));
    }
    stream_ = std::move(stream);
    readMore();
}

void HTTPFetch::readMore() {
    auto [callback, data] = asyncReply([self = shared_from_this()](GObject* source, GAsyncResult* result) {
        GErrorHolder error;
        GBytes* piece = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, error.out());
        // The piece is released right after this call, so a handler that needs the bytes longer
        // has to take its own reference.
        if (!self->finished_) self->onPiece(piece, error.get());
        if (piece) g_bytes_unref(piece);
    });
    g_input_stream_read_bytes_async(stream_.get(), rules_.readSize, rules_.priority, ours_.get(), callback, data);
}

void HTTPFetch::onPiece(GBytes* piece, const GError* error) {
    if (challenged_) return finish(Outcome::cancelled);
    if (!piece) return fail(error);
    touch();
    gsize size = 0;
    const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(piece, &size));
    // Counted before the piece is kept, so the body never holds more than
    // the limit.
    if (size > rules_.mostBytes || received_ > rules_.mostBytes - size) return finish(Outcome::tooLarge);
    received_ += size;
    // An empty piece is the end of the stream. It is never passed to the piece handler, which
    // learns of the end through done.
    if (size == 0) return finish(Outcome::body);
    if (!handlers_.piece) {
        result_.body.insert(result_.body.end(), data, data + size);
        return readMore();
    }
    // next is to be called once per piece; a second call would start a read while another is
    // pending, which GIO rejects with an error that ends the fetch.
    handlers_.piece(piece, [weak = weak_from_this()] {
        auto self = weak.lock();
        if (self && !self->finished_) self->readMore();
    });
}

void HTTPFetch::fail(const GError* error) {
    if (error) {
        result_.errorDomain = error->domain;
        result_.errorCode = error->code;
        result_.error = error->message ? error->message : "";
    }
    // A deadline also cancels ours_ and so shows up as the same GIO error; timedOut tells them
    // apart, making a deadline failed and any other cancellation cancelled.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) && !result_.timedOut)
        return finish(Outcome::cancelled);
    finish(Outcome::failed);
}

void HTTPFetch::finish(Outcome outcome) {
    if (finished_) return;
    finished_ = true;
    // A cancellation that arrived meanwhile wins over whatever else ended
    // the fetch: the caller no longer wants the answer.
    if (callerCancellable_ && g_cancellable_is_cancelled(callerCancellable_.get())) outcome = Outcome::cancelled;
    // A partly collected body is dropped, so body bytes reach done only with Outcome::body.
    if (outcome != Outcome::body) result_.body = {};
    result_.outcome = outcome;
    result_.finalAddress = address_;
    stopTransfer();
    runLaterOnMainThread([self = shared_from_this()] {
        // Moved out before the handlers are cleared, so anything they captured, possibly this
        // fetch, is let go before done runs.
        auto done = std::move(self->handlers_.done);
        self->handlers_ = {};
        if (done) done(std::move(self->result_));
    }, rules_.priority);
}

// Can run twice, from finish() or cancel() and again from the destructor, so the handler id is
// zeroed and the stream reset as they are used.
void HTTPFetch::stopTransfer() {
    idle_.cancel();
    total_.cancel();
    if (callerHandler_) g_cancellable_disconnect(callerCancellable_.get(), std::exchange(callerHandler_, 0));
    if (message_) g_signal_handlers_disconnect_by_data(message_.get(), this);
    g_cancellable_cancel(ours_.get());
    // Closes without a cancellable, as ours_ has just been cancelled and would stop the close as
    // well.
    if (stream_) g_input_stream_close_async(stream_.get(), rules_.priority, nullptr, nullptr, nullptr);
    stream_.reset();
    if (ownSession_ && session_) soup_session_abort(session_.get());
}

// Called when a request goes out, a head arrives or a piece arrives. With a limit of 30 seconds, a
// piece at second 20 moves the deadline to second 50; total_ is not moved.
void HTTPFetch::touch() {
    if (rules_.idleDeadline <= 0) return;
    idle_.replace(rules_.idleDeadline, [this] {
        result_.timedOut = true;
        g_cancellable_cancel(ours_.get());
    });
}

}  // namespace norvale
