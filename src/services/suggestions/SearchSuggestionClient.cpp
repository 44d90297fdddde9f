#include "services/suggestions/SearchSuggestionClient.hpp"

#include "foundation/AddressRules.hpp"
#include "foundation/Json.hpp"
#include "foundation/UnicodeText.hpp"

#include <libsoup/soup.h>

#include <cmath>
#include <unordered_set>

namespace norvale {

namespace {

constexpr std::size_t maximumQueryCharacters = 200;

// A line break (U+000A to U+000D, U+0085, U+2028, U+2029) or an ASCII control
// character anywhere in the text.
bool hasLineBreakOrControl(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20) return true;
        const auto next = [&](std::size_t k) {
            return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
        };
        if (c == 0xC2 && next(1) == 0x85) return true;
        if (c == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) return true;
    }
    return false;
}

}  // namespace

bool isSearchQuery(const std::string& text) {
    const std::string_view trimmed = trimmedWhitespaceAndNewlines(text);
    if (trimmed.empty() || isLongerThan(trimmed, maximumQueryCharacters)) return false;
    for (const char* forbidden : {"@", "://", "/", "\\", ":"})
        if (trimmed.find(forbidden) != std::string_view::npos) return false;
    if (hasLineBreakOrControl(trimmed)) return false;
    // The address rules must make a Google search of it: text they would open
    // as an address (a host name with a dot, say) is not a search query.
    const AddressResult resolved = resolveAddress(trimmed, SearchEngine::google);
    const AddressResult search = searchURL(SearchEngine::google, "q");
    if (!resolved.hasAddress() || !search.hasAddress()) return false;
    return resolved.address().host() == search.address().host() && resolved.address().path() == "/search";
}

bool GoogleSuggestionService::wouldSendRequest(const std::string& query) {
    return isSearchQuery(query) && userPerceivedLength(query) >= minimumQueryCharacters;
}

std::optional<std::string> GoogleSuggestionService::requestAddress(const std::string& query) const {
    if (!wouldSendRequest(query)) return std::nullopt;
    // Everything but the unreserved characters is escaped, so a typed "+"
    // reaches the service as "%2B" and not as a space, and "&" or "=" cannot
    // start another query item.
    GMallocHolder<char> q(g_uri_escape_string(query.c_str(), nullptr, FALSE));
    const std::string items = std::string("client=firefox&hl=tr&q=") + q.get();
    GMallocHolder<char> address(g_uri_join(G_URI_FLAGS_ENCODED, "https", nullptr, endpoint_.host.c_str(),
                                           endpoint_.port, "/complete/search", items.c_str(), nullptr));
    if (!address.get() || !g_uri_is_valid(address.get(), G_URI_FLAGS_ENCODED, nullptr)) return std::nullopt;
    return std::string(address.get());
}

std::optional<std::vector<std::string>> GoogleSuggestionService::parse(const std::string& body,
                                                                       const std::string& query) {
    if (body.size() > maximumBodyBytes) return std::vector<std::string>{};
    json::Json root;
    try {
        root = json::parse(body);
    } catch (const json::DecodingError&) {
        return std::nullopt;
    }
    std::vector<std::string> out;
    if (!root.is_array() || root.size() < 2) return out;
    if (!root[0].is_string() || root[0].get_ref<const std::string&>() != query) return out;
    if (!root[1].is_array()) return out;
    for (const auto& item : root[1])
        if (!item.is_string()) return out;
    std::unordered_set<std::string> seen;
    for (const auto& item : root[1]) {
        const std::string text(trimmedWhitespaceAndNewlines(item.get_ref<const std::string&>()));
        if (text.empty() || isLongerThan(text, maximumSuggestionCharacters) || hasLineBreakOrControl(text)) continue;
        if (!seen.insert(lowercased(text)).second) continue;
        out.push_back(text);
        if (out.size() == maximumSuggestions) break;
    }
    return out;
}

namespace {

// No cookie jar and no cache (a session has neither unless one is added), and
// no authentication manager, so nothing is sent, stored or cached beyond the
// request itself. The content decoder stays: the body cap counts decoded
// bytes.
SoupSession* newSession(GTlsDatabase* trustedCertificates) {
    SoupSession* session =
        soup_session_new_with_options("timeout", GoogleSuggestionService::requestTimeoutSeconds, nullptr);
    soup_session_remove_feature_by_type(session, SOUP_TYPE_AUTH_MANAGER);
    if (trustedCertificates) soup_session_set_tls_database(session, trustedCertificates);
    return session;
}

}  // namespace

SoupSession* GoogleSuggestionService::session() const {
    if (endpoint_.trustedCertificates) {
        if (!ownSession_)
            ownSession_ = GObjectHolder<SoupSession>::adopt(newSession(endpoint_.trustedCertificates.get()));
        return ownSession_.get();
    }
    // Every window shares one session for the life of the process.
    static SoupSession* const shared = newSession(nullptr);
    return shared;
}

namespace {

// One transfer: the response head, then the body up to the cap, within the
// overall deadline. Owns itself until it calls `done`.
struct Transfer {
    GObjectHolder<SoupSession> session;
    GObjectHolder<SoupMessage> message;
    GObjectHolder<GCancellable> cancellable;  // ours: cancelled by the caller's or by the deadline
    GObjectHolder<GCancellable> callerCancellable;
    gulong callerHandler = 0;
    guint deadline = 0;
    bool timedOut = false;
    GObjectHolder<GInputStream> stream;
    std::string host;  // of the request's address
    std::string query;
    std::string body;
    std::function<void(SuggestionResult)> done;

    void finish(SuggestionResult result) {
        if (deadline) g_source_remove(deadline);
        deadline = 0;
        if (callerHandler) g_cancellable_disconnect(callerCancellable.get(), callerHandler);
        callerHandler = 0;
        if (stream) g_input_stream_close_async(stream.get(), G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
        if (callerCancellable && g_cancellable_is_cancelled(callerCancellable.get()))
            result = {SuggestionResult::Outcome::cancelled, {}};
        auto callback = std::move(done);
        delete this;
        if (callback) callback(std::move(result));
    }
    void fail(GError* error) {
        const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) && !timedOut;
        finish({cancelled ? SuggestionResult::Outcome::cancelled : SuggestionResult::Outcome::failed, {}});
    }

    // The head decides whether the body is worth reading: status 200 (a
    // redirect is never followed, so it is refused here), https on the
    // request's host, and an announced length (if any) within the cap.
    bool acceptable() const {
        SoupMessage* m = message.get();
        if (soup_message_get_status(m) != SOUP_STATUS_OK) return false;
        GUri* final = soup_message_get_uri(m);
        if (g_strcmp0(g_uri_get_scheme(final), "https") != 0) return false;
        const char* finalHost = g_uri_get_host(final);
        if ((finalHost ? std::string(finalHost) : std::string()) != host) return false;
        SoupMessageHeaders* headers = soup_message_get_response_headers(m);
        return soup_message_headers_get_encoding(headers) != SOUP_ENCODING_CONTENT_LENGTH ||
               soup_message_headers_get_content_length(headers) <=
                   static_cast<goffset>(GoogleSuggestionService::maximumBodyBytes);
    }

    static void sent(GObject* source, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<Transfer*>(data);
        GErrorHolder error;
        GInputStream* s = soup_session_send_finish(SOUP_SESSION(source), result, error.out());
        if (!s) return self->fail(error.get());
        self->stream = GObjectHolder<GInputStream>::adopt(s);
        if (!self->acceptable()) return self->finish({});
        self->readMore();
    }

    void readMore() {
        // One byte more than the cap is enough to know the body is too long.
        const std::size_t wanted =
            std::min<std::size_t>(16384, GoogleSuggestionService::maximumBodyBytes + 1 - body.size());
        g_input_stream_read_bytes_async(stream.get(), wanted, G_PRIORITY_DEFAULT, cancellable.get(), &Transfer::read,
                                        this);
    }

    static void read(GObject* source, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<Transfer*>(data);
        GErrorHolder error;
        GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, error.out());
        if (!bytes) return self->fail(error.get());
        gsize size = 0;
        const char* chunk = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        if (size == 0) {
            g_bytes_unref(bytes);
            auto parsed = GoogleSuggestionService::parse(self->body, self->query);
            if (!parsed) return self->finish({SuggestionResult::Outcome::failed, {}});
            return self->finish({SuggestionResult::Outcome::answered, std::move(*parsed)});
        }
        // Decoded bytes are counted as they arrive; past the cap the answer is
        // unusable and the rest is never read.
        if (self->body.size() + size > GoogleSuggestionService::maximumBodyBytes) {
            g_bytes_unref(bytes);
            return self->finish({});
        }
        self->body.append(chunk, size);
        g_bytes_unref(bytes);
        self->readMore();
    }

    static gboolean deadlinePassed(gpointer data) {
        auto* self = static_cast<Transfer*>(data);
        self->deadline = 0;
        self->timedOut = true;
        g_cancellable_cancel(self->cancellable.get());
        return G_SOURCE_REMOVE;
    }
};

}  // namespace

void GoogleSuggestionService::suggestions(const std::string& query, GCancellable* callerCancellable,
                                          std::function<void(SuggestionResult)> done) {
    const auto address = requestAddress(query);
    SoupMessage* message = address ? soup_message_new(SOUP_METHOD_GET, address->c_str()) : nullptr;
    if (!message) {
        done({});
        return;
    }
    // What was typed goes to the suggestion host and nowhere else: a redirect
    // would hand it on before its answer could be refused.
    soup_message_add_flags(message, SOUP_MESSAGE_NO_REDIRECT);
    auto* transfer = new Transfer;
    transfer->session = GObjectHolder<SoupSession>::retain(session());
    transfer->message = GObjectHolder<SoupMessage>::adopt(message);
    transfer->cancellable = GObjectHolder<GCancellable>::adopt(g_cancellable_new());
    if (const char* host = g_uri_get_host(soup_message_get_uri(message))) transfer->host = host;
    transfer->query = query;
    transfer->done = std::move(done);
    if (callerCancellable) {
        transfer->callerCancellable = GObjectHolder<GCancellable>::retain(callerCancellable);
        transfer->callerHandler = g_cancellable_connect(
            callerCancellable,
            G_CALLBACK(+[](GCancellable*, gpointer ours) { g_cancellable_cancel(G_CANCELLABLE(ours)); }),
            transfer->cancellable.get(), nullptr);
    }
    const double timeout = std::isfinite(endpoint_.transferTimeout) && endpoint_.transferTimeout > 0
                               ? endpoint_.transferTimeout
                               : transferTimeoutSeconds;
    transfer->deadline =
        g_timeout_add(static_cast<guint>(std::ceil(timeout * 1000)), &Transfer::deadlinePassed, transfer);
    soup_session_send_async(transfer->session.get(), message, G_PRIORITY_DEFAULT, transfer->cancellable.get(),
                            &Transfer::sent, transfer);
}

}  // namespace norvale
