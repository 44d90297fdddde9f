#pragma once

#include "foundation/GObjectHolder.hpp"

#include <functional>
#include <memory>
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
// cancellation, a body that is not JSON) and an unusable answer (empty texts)
// are told apart, though callers treat both as "no web rows".
struct SuggestionResult {
    enum class Outcome { answered, failed, cancelled };
    Outcome outcome = Outcome::answered;
    std::vector<std::string> texts;
};

// Something that suggests searches for typed text.
class SearchSuggesting {
public:
    virtual ~SearchSuggesting() = default;
    // Calls `done` once on the main thread, unless `cancellable` was
    // cancelled first, in which case it reports `cancelled`.
    virtual void suggestions(const std::string& query, GCancellable* cancellable,
                             std::function<void(SuggestionResult)> done) = 0;
    // Whether a request would be sent for this text at all.
    virtual bool wouldRequest(const std::string& query) const = 0;
};

// The web search suggestion service of the Google engine.
class GoogleSuggestionService final : public SearchSuggesting {
public:
    static constexpr std::size_t maximumBodyBytes = 65536;
    static constexpr std::size_t maximumSuggestions = 6;
    static constexpr std::size_t maximumSuggestionCharacters = 200;
    static constexpr unsigned requestTimeoutSeconds = 4;
    static constexpr unsigned transferTimeoutSeconds = 5;

    struct Endpoint {
        std::string host = "www.google.com";
        int port = -1;  // the scheme's default
        // Certificates to trust instead of the system's (tests).
        GTlsDatabase* trustedCertificates = nullptr;
    };

    GoogleSuggestionService() = default;
    explicit GoogleSuggestionService(Endpoint endpoint) : endpoint_(std::move(endpoint)) {}

    // The request address for the query, or none when no request is sent.
    std::optional<std::string> requestAddress(const std::string& query) const;
    bool wouldRequest(const std::string& query) const override { return requestAddress(query).has_value(); }
    void suggestions(const std::string& query, GCancellable* cancellable,
                     std::function<void(SuggestionResult)> done) override;

    // The suggestions in an answer body; nullopt when the body is not JSON.
    static std::optional<std::vector<std::string>> parse(const std::string& body, const std::string& query);

private:
    SoupSession* session() const;
    Endpoint endpoint_;
    mutable GObjectHolder<SoupSession> session_;
};

}  // namespace norvale
