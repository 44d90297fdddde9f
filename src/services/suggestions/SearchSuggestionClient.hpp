#pragma once

#include "foundation/GObjectHolder.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

typedef struct _GCancellable GCancellable;
typedef struct _GTlsDatabase GTlsDatabase;
typedef struct _SoupSession SoupSession;

namespace norvale {

// Whether typed text would be searched rather than opened as an address.
bool isSearchQuery(const std::string& text);

// What a suggestion request ends with. A failure (transport error, time-out,
// a body that is not JSON), a cancellation and an unusable answer (an empty
// list) are told apart, though callers treat them all as "no web rows".
struct SuggestionResult {
    enum class Outcome { answered, failed, cancelled };
    Outcome outcome = Outcome::answered;
    std::vector<std::string> texts;
};

// Something that suggests searches for typed text.
class SearchSuggesting {
public:
    virtual ~SearchSuggesting() = default;
    // Calls `done` once on the main thread; with `cancellable` cancelled
    // before the answer is in, it reports `cancelled`.
    virtual void suggestions(const std::string& query, GCancellable* cancellable,
                             std::function<void(SuggestionResult)> done) = 0;
};

// The web search suggestion service of the Google engine, over https.
class GoogleSuggestionService final : public SearchSuggesting {
public:
    static constexpr std::size_t maximumBodyBytes = 65536;
    static constexpr std::size_t maximumSuggestions = 6;
    static constexpr std::size_t maximumSuggestionCharacters = 200;
    static constexpr std::size_t minimumQueryCharacters = 2;
    static constexpr unsigned requestTimeoutSeconds = 4;
    static constexpr double transferTimeoutSeconds = 5;

    // Where requests go. The program uses the default; tests point it at a
    // loopback server.
    struct Endpoint {
        std::string host = "www.google.com";
        int port = -1;  // the scheme's default
        // Certificates to trust instead of the system's; such an endpoint gets
        // a session of its own.
        GObjectHolder<GTlsDatabase> trustedCertificates;
        // The whole transfer, from sending to the last byte.
        double transferTimeout = transferTimeoutSeconds;
    };

    GoogleSuggestionService() = default;
    explicit GoogleSuggestionService(Endpoint endpoint) : endpoint_(std::move(endpoint)) {}

    // Whether a request is sent for the query at all: a search query of at
    // least two characters.
    static bool wouldSendRequest(const std::string& query);
    // The request address for the query, or none when no request is sent.
    std::optional<std::string> requestAddress(const std::string& query) const;
    void suggestions(const std::string& query, GCancellable* cancellable,
                     std::function<void(SuggestionResult)> done) override;

    // The suggestions in an answer body; none when the body is not JSON.
    static std::optional<std::vector<std::string>> parse(const std::string& body, const std::string& query);

private:
    SoupSession* session() const;
    Endpoint endpoint_;
    mutable GObjectHolder<SoupSession> ownSession_;
};

}  // namespace norvale
