/*
 * Fills the list under an address field in two stages: local rows at once, then web rows appended
 * when a delayed request answers. Each update begins with a reset that cancels the waiting work
 * and draws a new generation, and the later stages carry that value as a token and stop once it is
 * no longer current. The highlight is kept as a row id rather than a position, so rows added at
 * the end do not move it. Inline completion reads the same rows in their order and takes the first
 * that extends the typed text.
 */
#include "services/suggestions/AddressSuggestions.hpp"

#include "foundation/Language.hpp"
#include "foundation/UnicodeText.hpp"

#include <gio/gio.h>

#include <unordered_set>

namespace norvale {

// generation_ is not among the forwarded fields, so a new token by itself wakes no observer.
AddressSuggestions::AddressSuggestions(std::shared_ptr<SearchSuggesting> service, double debounce, Scheduler& scheduler)
    : service_(std::move(service)), debounce_(debounce), webRefresh_(scheduler) {
    // The fields are owned here and go with the object, so their connections
    // need no keeping.
    for (auto* field : {&items_.changed(), &query_.changed(), &selectedID_.changed()})
        field->connect([this] { changed_.emit(); });
}

// The flag is cleared before the cancel, so a completion that still runs finds it false and leaves
// the object alone.
AddressSuggestions::~AddressSuggestions() {
    *alive_ = false;
    cancelWebRefresh();
}

void AddressSuggestions::cancelWebRefresh() {
    webRefresh_.cancel();
    if (request_) g_cancellable_cancel(request_.get());
    request_.reset();
}

void AddressSuggestions::reset() {
    cancelWebRefresh();
    // The token changes before the fields do, so older work is already stale when observers hear
    // of the cleared state.
    generation_.set(Uuid::random());
    query_.set(std::nullopt);
    items_.set({});
    selectedID_.set(std::nullopt);
}

// Gives at most 3 tab rows, 4 history rows and 1 row for the typed text; the web stage can add 6,
// which makes 14. Missing or blank text leaves the list empty.
void AddressSuggestions::update(const std::optional<std::string>& text, const std::vector<OpenTabSummary>& tabs,
                                const std::vector<HistoryEntry>& history, SearchEngine engine) {
    reset();
    if (!text) return;
    const std::string typed = std::string(trimmedWhitespaceAndNewlines(*text));
    if (typed.empty()) return;
    query_.set(typed);
    const Uuid token = generation_.get();

    std::vector<AddressSuggestion> rows;
    std::unordered_set<std::string> tabAddresses;
    for (const auto& tab : tabs) {
        if (rows.size() == maximumTabRows) break;
        if (!tab.url || tab.url->empty()) continue;
        if (!foldedContains(tab.title, typed) && !foldedContains(*tab.url, typed)) continue;
        // Only tabs that got a row are noted, so the history entry of a matching tab beyond the
        // third can still appear.
        tabAddresses.insert(*tab.url);
        rows.push_back({"tab:" + tab.id.text(),
                        tab.title,
                        localizedText("Switch to open tab", "Açık sekmeye geç"),
                        {SuggestionDestination::Kind::tab, tab.id, {}},
                        tab.url});
    }
    std::size_t historyRows = 0;
    // Entries are taken in the order given and are not matched against the typed text here.
    for (const auto& entry : history) {
        if (historyRows == maximumHistoryRows) break;
        if (tabAddresses.count(entry.url)) continue;
        rows.push_back({"history:" + entry.url,
                        entry.title,
                        localizedText("History", "Geçmiş"),
                        {SuggestionDestination::Kind::history, {}, entry.url},
                        std::nullopt});
        ++historyRows;
    }
    const std::string engineName(rawValue(engine));
    const std::string detail = isSearchQuery(typed)
                                   ? localizedText("Search with " + engineName, engineName + " ile ara")
                                   : localizedText("Open address", "Adresi aç");
    // This row is added for every non-blank text, even when no tab or history entry fits.
    rows.push_back({"input:" + typed, typed, detail, {SuggestionDestination::Kind::address, {}, typed}, std::nullopt});
    items_.set(std::move(rows));

    if (engine != SearchEngine::google || !service_ || !GoogleSuggestionService::wouldSendRequest(typed)) return;
    webRefresh_.replace(debounce_, [this, typed, token] { requestWebRows(typed, token); });
}

void AddressSuggestions::requestWebRows(const std::string& typed, Uuid token) {
    // Guards against a delayed task that outlived its update: the text it holds is no longer what
    // the field shows.
    if (generation_.get() != token) return;
    request_ = GObjectHolder<GCancellable>::adopt(g_cancellable_new());
    std::weak_ptr<bool> alive = alive_;
    service_->suggestions(typed, request_.get(), [this, alive, typed, token](SuggestionResult result) {
        // This test must come first, because the ones after it may read members of an object that
        // is gone.
        if (alive.expired() || !*alive.lock()) return;
        if (result.outcome != SuggestionResult::Outcome::answered) return;
        if (generation_.get() != token) return;
        request_.reset();
        // Starting with the typed text keeps out a suggestion that would repeat the input row. For
        // "Cat", the answers "cat", "cats" and "CATS" give the single row "cats".
        std::unordered_set<std::string> seen{lowercased(typed)};
        std::vector<AddressSuggestion> web;
        for (const auto& text : result.texts) {
            if (web.size() == maximumWebRows) break;
            if (!seen.insert(lowercased(text)).second) continue;
            web.push_back({"search:" + text,
                           text,
                           localizedText("Google suggestion", "Google önerisi"),
                           {SuggestionDestination::Kind::search, {}, text},
                           std::nullopt});
        }
        if (web.empty()) return;
        items_.edit([&](std::vector<AddressSuggestion>& rows) { rows.insert(rows.end(), web.begin(), web.end()); });
    });
}

// Trims as update does, so surrounding blanks make no difference; without a query the answer is
// false.
bool AddressSuggestions::isCurrent(const std::string& text) const {
    return query() && *query() == std::string(trimmedWhitespaceAndNewlines(text));
}

bool AddressSuggestions::moveSelection(int offset) {
    const auto& rows = items();
    if (rows.empty()) return false;
    const long n = static_cast<long>(rows.size());
    long index = -1;
    if (selectedID())
        for (long i = 0; i < n; ++i)
            if (rows[static_cast<std::size_t>(i)].id == *selectedID()) {
                index = i;
                break;
            }
    // With no highlight, or one whose row is gone, a positive offset picks the first row and any
    // other the last. Otherwise the second modulo brings negative results back into range: with 4
    // rows, index 0 and offset -1 give (-1 + 4) % 4 = 3.
    long next;
    if (index < 0)
        next = offset > 0 ? 0 : n - 1;
    else
        next = ((index + offset) % n + n) % n;
    selectedID_.set(rows[static_cast<std::size_t>(next)].id);
    return true;
}

std::optional<AddressSuggestion> AddressSuggestions::selectedSuggestion() const {
    if (!selectedID()) return std::nullopt;
    for (const auto& row : items())
        if (row.id == *selectedID()) return row;
    return std::nullopt;
}

namespace {

int defaultPort(const std::string& scheme) {
    if (scheme == "http") return 80;
    if (scheme == "https") return 443;
    // No real port is negative, so an unknown scheme never has its explicit port taken for the
    // default.
    return -1;
}

int effectivePort(const WebAddress& url) { return url.port().value_or(defaultPort(url.scheme())); }

// Whether both addresses are served from the same scheme, host and port.
bool sameServer(const WebAddress& a, const WebAddress& b) {
    return a.scheme() == b.scheme() && a.host() == b.host() && effectivePort(a) == effectivePort(b);
}

}  // namespace

std::string AddressSuggestions::completionCandidate(const std::string& address, const std::string& query) {
    if (foldedStartsWith(address, query)) return address;
    const auto url = WebAddress::parse(address);
    if (!url || !url->host() || url->host()->empty()) return address;
    // The short form is what a person would type for the same page: the
    // host, a port other than the scheme's own, the path and the query. The
    // scheme stays in front when typing the short form would lead elsewhere
    // (a plain-HTTP development server, HTTPS on a loopback host): a
    // completion must open the address it was made from.
    const std::string& host = *url->host();
    // A host containing a colon is an IPv6 address; the brackets keep its colons apart from the
    // one before a port.
    std::string shortForm = host.find(':') == std::string::npos ? host : "[" + host + "]";
    if (url->port() && *url->port() != defaultPort(url->scheme())) shortForm += ":" + std::to_string(*url->port());
    if (url->path() != "/") shortForm += url->path();
    if (url->query()) shortForm += "?" + *url->query();
    const AddressResult typed = resolveAddress(shortForm, SearchEngine::google);
    if (!typed.hasAddress() || !sameServer(typed.address(), *url)) shortForm = url->scheme() + "://" + shortForm;
    if (foldedStartsWith(shortForm, query)) return shortForm;
    // Comes after the prefix test, so someone typing "www" keeps it. A short form that had its
    // scheme put back does not match here.
    if (shortForm.rfind("www.", 0) == 0) return shortForm.substr(4);
    return shortForm;
}

std::optional<std::string> AddressSuggestions::inlineCompletion() const {
    if (!query() || query()->empty()) return std::nullopt;
    const std::string& typed = *query();
    for (const auto& row : items()) {
        std::string candidate;
        switch (row.destination.kind) {
            case SuggestionDestination::Kind::tab:
                if (!row.completionText) continue;
                candidate = completionCandidate(*row.completionText, typed);
                break;
            case SuggestionDestination::Kind::history:
                candidate = completionCandidate(row.destination.text, typed);
                break;
            case SuggestionDestination::Kind::search:
                candidate = row.destination.text;
                break;
            case SuggestionDestination::Kind::address:
                // The input row is the typed text itself and has nothing to add.
                continue;
        }
        // The typed part keeps the person's own letter case; what follows is
        // cut from the candidate as it stands, after the characters that
        // spell the query.
        const auto matched = foldedPrefixCharacters(candidate, typed);
        // Typed "EXA" against "example.com" matches 3 characters and gives "EXAmple.com". A
        // candidate no longer than the query is passed over and the next row is tried.
        if (matched && userPerceivedLength(candidate) > *matched) return typed + charactersAfter(candidate, *matched);
    }
    return std::nullopt;
}

}  // namespace norvale
