#include "services/suggestions/SearchSuggestionClient.hpp"

#include "foundation/AddressRules.hpp"
#include "foundation/Json.hpp"
#include "foundation/UnicodeText.hpp"
#include "services/HTTPFetch.hpp"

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
// bytes. The deadlines are the fetch's own.
SoupSession* newSession(GTlsDatabase* trustedCertificates) {
    SoupSession* session = soup_session_new_with_options("timeout", 0, nullptr);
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

void GoogleSuggestionService::suggestions(const std::string& query, GCancellable* callerCancellable,
                                          std::function<void(SuggestionResult)> done) {
    const auto address = requestAddress(query);
    if (!address) {
        done({});
        return;
    }
    HTTPFetch::Rules rules;
    rules.session = GObjectHolder<SoupSession>::retain(session());
    rules.mostBytes = maximumBodyBytes;
    rules.idleDeadline = requestTimeoutSeconds;
    rules.totalDeadline = std::isfinite(endpoint_.transferTimeout) && endpoint_.transferTimeout > 0
                              ? endpoint_.transferTimeout
                              : transferTimeoutSeconds;
    // What was typed goes to the suggestion host and nowhere else: a redirect
    // would hand it on before its answer could be refused.
    rules.mostRedirects = 0;
    rules.caller = callerCancellable;
    HTTPFetch::Handlers handlers;
    // The head decides whether the body is worth reading: status 200 (so a
    // redirect is refused here), https on the request's host.
    GMallocHolder<char> host;
    g_uri_split(address->c_str(), G_URI_FLAGS_ENCODED, nullptr, nullptr, host.out(), nullptr, nullptr, nullptr, nullptr,
                nullptr);
    handlers.head = [host = std::string(host.get() ? host.get() : "")](SoupMessage* message) {
        if (soup_message_get_status(message) != SOUP_STATUS_OK) return false;
        GUri* final = soup_message_get_uri(message);
        if (g_strcmp0(g_uri_get_scheme(final), "https") != 0) return false;
        const char* finalHost = g_uri_get_host(final);
        return (finalHost ? std::string(finalHost) : std::string()) == host;
    };
    handlers.done = [query, done = std::move(done)](HTTPFetch::Result result) {
        using Outcome = SuggestionResult::Outcome;
        switch (result.outcome) {
        case HTTPFetch::Outcome::body: {
            // Past the cap the answer is unusable; the fetch never read on.
            auto parsed = GoogleSuggestionService::parse(std::string(result.body.begin(), result.body.end()), query);
            if (!parsed) return done({Outcome::failed, {}});
            return done({Outcome::answered, std::move(*parsed)});
        }
        case HTTPFetch::Outcome::refused:
        case HTTPFetch::Outcome::tooLarge:
            return done({});
        case HTTPFetch::Outcome::cancelled:
            return done({Outcome::cancelled, {}});
        case HTTPFetch::Outcome::failed:
            return done({Outcome::failed, {}});
        }
    };
    HTTPFetch::start(*address, {}, std::move(rules), std::move(handlers));
}

}  // namespace norvale
