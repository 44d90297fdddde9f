#include "services/suggestions/SearchSuggestionClient.hpp"

#include "foundation/AddressRules.hpp"
#include "foundation/Json.hpp"
#include "foundation/UnicodeText.hpp"

#include <libsoup/soup.h>

#include <unordered_set>

namespace norvale {

namespace {

bool hasLineBreakOrControl(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) return true;
        // U+0085 (C2 85), U+2028 and U+2029 (E2 80 A8/A9).
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) return true;
        if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9))
            return true;
    }
    return false;
}

}  // namespace

bool isSearchQuery(const std::string& text) {
    const std::string t = std::string(trimmedWhitespaceAndNewlines(text));
    const std::size_t count = userPerceivedLength(t);
    if (count < 1 || count > 200) return false;
    for (const char* forbidden : {"@", "://", "/", "\\", ":"})
        if (t.find(forbidden) != std::string::npos) return false;
    if (hasLineBreakOrControl(t)) return false;
    // The address rules must make a Google search of it, not an address.
    const AddressResult resolved = resolveAddress(t, SearchEngine::google);
    const AddressResult search = searchURL(SearchEngine::google, "q");
    if (!resolved.hasAddress() || !search.hasAddress()) return false;
    return resolved.address().host() == search.address().host() && resolved.address().path() == "/search";
}

std::optional<std::string> GoogleSuggestionService::requestAddress(const std::string& query) const {
    if (!isSearchQuery(query) || userPerceivedLength(query) < 2) return std::nullopt;
    // Query items in order; "+" must reach the service as a plus, not a space.
    GMallocHolder<char> q(g_uri_escape_string(query.c_str(), nullptr, FALSE));
    std::string escaped = q.get();
    std::string address = "https://" + endpoint_.host;
    if (endpoint_.port > 0) address += ":" + std::to_string(endpoint_.port);
    address += "/complete/search?client=firefox&hl=tr&q=" + escaped;
    std::string out;
    for (char c : address) {
        if (c == '+')
            out += "%2B";
        else
            out += c;
    }
    GUri* uri = g_uri_parse(out.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (!uri) return std::nullopt;
    g_uri_unref(uri);
    return out;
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
    if (!root[0].is_string() || root[0].get<std::string>() != query) return out;
    if (!root[1].is_array()) return out;
    for (const auto& item : root[1])
        if (!item.is_string()) return out;
    std::unordered_set<std::string> seen;
    for (const auto& item : root[1]) {
        const std::string text = std::string(trimmedWhitespaceAndNewlines(item.get<std::string>()));
        if (text.empty() || isLongerThan(text, maximumSuggestionCharacters) || hasLineBreakOrControl(text)) continue;
        if (!seen.insert(lowercased(text)).second) continue;
        out.push_back(text);
        if (out.size() == maximumSuggestions) break;
    }
    return out;
}

SoupSession* GoogleSuggestionService::session() const {
    if (!session_) {
        // No cookie jar, no cache, no credentials: nothing is sent or kept.
        session_ = GObjectHolder<SoupSession>::adopt(
            soup_session_new_with_options("timeout", requestTimeoutSeconds, "idle-timeout", 30u, "tls-database",
                                          endpoint_.trustedCertificates, nullptr));
        if (!endpoint_.trustedCertificates)
            g_object_set(session_.get(), "tls-database",
                         g_tls_backend_get_default_database(g_tls_backend_get_default()), nullptr);
    }
    return session_.get();
}

namespace {

// One transfer: the response head, then the body up to the cap, within the
// overall deadline. Owns itself until it calls `done`.
struct Transfer {
    GObjectHolder<SoupMessage> message;
    GObjectHolder<GCancellable> cancellable;  // ours: cancelled by the caller's or the deadline
    GObjectHolder<GCancellable> callerCancellable;
    gulong callerHandler = 0;
    guint deadline = 0;
    bool timedOut = false;
    GObjectHolder<GInputStream> stream;
    std::string host;
    std::string query;
    std::string body;
    std::function<void(SuggestionResult)> done;

    void finish(SuggestionResult result) {
        if (deadline) g_source_remove(deadline);
        deadline = 0;
        if (callerHandler) g_cancellable_disconnect(callerCancellable.get(), callerHandler);
        callerHandler = 0;
        auto callback = std::move(done);
        if (stream) g_input_stream_close_async(stream.get(), G_PRIORITY_DEFAULT, nullptr, nullptr, nullptr);
        if (callerCancellable && g_cancellable_is_cancelled(callerCancellable.get()))
            result = SuggestionResult{SuggestionResult::Outcome::cancelled, {}};
        delete this;
        if (callback) callback(std::move(result));
    }
    void fail(GError* error) {
        const bool cancelled = error && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) && !timedOut;
        finish({cancelled ? SuggestionResult::Outcome::cancelled : SuggestionResult::Outcome::failed, {}});
    }

    static void sent(GObject* source, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<Transfer*>(data);
        GErrorHolder error;
        GInputStream* s = soup_session_send_finish(SOUP_SESSION(source), result, error.out());
        if (!s) return self->fail(error.get());
        self->stream = GObjectHolder<GInputStream>::adopt(s);
        SoupMessage* m = self->message.get();
        GUri* final = soup_message_get_uri(m);
        const char* finalHost = g_uri_get_host(final);
        const bool sameHost = (finalHost ? std::string(finalHost) : std::string()) == self->host;
        const bool https = g_strcmp0(g_uri_get_scheme(final), "https") == 0;
        SoupMessageHeaders* headers = soup_message_get_response_headers(m);
        const bool lengthOK = soup_message_headers_get_encoding(headers) != SOUP_ENCODING_CONTENT_LENGTH ||
                              soup_message_headers_get_content_length(headers) <=
                                  static_cast<goffset>(GoogleSuggestionService::maximumBodyBytes);
        if (soup_message_get_status(m) != SOUP_STATUS_OK || !https || !sameHost || !lengthOK) return self->finish({});
        self->readMore();
    }

    void readMore() {
        g_input_stream_read_bytes_async(stream.get(), 16384, G_PRIORITY_DEFAULT, cancellable.get(), &Transfer::read,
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
};

}  // namespace

void GoogleSuggestionService::suggestions(const std::string& query, GCancellable* callerCancellable,
                                          std::function<void(SuggestionResult)> done) {
    const auto address = requestAddress(query);
    if (!address) {
        done({});
        return;
    }
    SoupMessage* message = soup_message_new(SOUP_METHOD_GET, address->c_str());
    if (!message) {
        done({});
        return;
    }
    auto* transfer = new Transfer;
    transfer->message = GObjectHolder<SoupMessage>::adopt(message);
    transfer->cancellable = GObjectHolder<GCancellable>::adopt(g_cancellable_new());
    transfer->host = endpoint_.host;
    transfer->query = query;
    transfer->done = std::move(done);
    if (callerCancellable) {
        transfer->callerCancellable = GObjectHolder<GCancellable>::retain(callerCancellable);
        transfer->callerHandler = g_cancellable_connect(
            callerCancellable,
            G_CALLBACK(+[](GCancellable*, gpointer ours) { g_cancellable_cancel(G_CANCELLABLE(ours)); }),
            transfer->cancellable.get(), nullptr);
    }
    transfer->deadline = g_timeout_add_seconds(
        transferTimeoutSeconds,
        [](gpointer data) -> gboolean {
            auto* t = static_cast<Transfer*>(data);
            t->deadline = 0;
            t->timedOut = true;
            g_cancellable_cancel(t->cancellable.get());
            return G_SOURCE_REMOVE;
        },
        transfer);
    soup_session_send_async(session(), message, G_PRIORITY_DEFAULT, transfer->cancellable.get(), &Transfer::sent,
                            transfer);
}

}  // namespace norvale
