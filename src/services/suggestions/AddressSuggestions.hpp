#pragma once

#include "foundation/AddressRules.hpp"
#include "foundation/GObjectHolder.hpp"
#include "foundation/Observable.hpp"
#include "foundation/Scheduler.hpp"
#include "foundation/Uuid.hpp"
#include "services/history/HistoryStore.hpp"
#include "services/suggestions/SearchSuggestionClient.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _GCancellable GCancellable;

namespace norvale {

// What opening a suggestion row does.
struct SuggestionDestination {
    enum class Kind { tab, address, search, history };
    Kind kind = Kind::address;
    Uuid tab;          // for `tab`
    std::string text;  // the address, search text or history address
    bool operator==(const SuggestionDestination&) const = default;
};

struct AddressSuggestion {
    std::string id;
    std::string title;
    std::string detail;
    SuggestionDestination destination;
    std::optional<std::string> completionText;  // open-tab rows: the tab's address
    bool operator==(const AddressSuggestion&) const = default;
};

// An open tab as the suggestions see it: the window model hands these over
// in its tab order.
struct OpenTabSummary {
    Uuid id;
    std::string title;
    std::optional<std::string> url;
};

// The rows under one window's address field: matching open tabs, history,
// the typed text itself, and after a pause web search suggestions.
class AddressSuggestions {
public:
    static constexpr std::size_t maximumTabRows = 3;
    static constexpr std::size_t maximumHistoryRows = 4;
    static constexpr std::size_t maximumWebRows = 6;
    static constexpr double defaultDebounce = 0.2;

    AddressSuggestions(std::shared_ptr<SearchSuggesting> service, double debounce = defaultDebounce,
                       Scheduler& scheduler = Scheduler::main());
    ~AddressSuggestions();
    AddressSuggestions(const AddressSuggestions&) = delete;
    AddressSuggestions& operator=(const AddressSuggestions&) = delete;

    const std::vector<AddressSuggestion>& items() const { return items_.get(); }
    const std::optional<std::string>& query() const { return query_.get(); }
    const std::optional<std::string>& selectedID() const { return selectedID_.get(); }
    const Uuid& generation() const { return generation_.get(); }
    // One signal for the rows, the query and the highlight: views redraw from
    // the whole state.
    sigc::connection observe(sigc::slot<void()> slot) { return changed_.connect(std::move(slot)); }

    // Rebuilds the rows for the text (none while the address overlay is hidden
    // or an input method is composing). Web rows follow after the debounce.
    void update(const std::optional<std::string>& text, const std::vector<OpenTabSummary>& tabs,
                const std::vector<HistoryEntry>& history, SearchEngine engine);
    bool isCurrent(const std::string& text) const;
    // Moves the highlight, wrapping; false when there are no rows.
    bool moveSelection(int offset);
    std::optional<std::string> inlineCompletion() const;
    std::optional<AddressSuggestion> selectedSuggestion() const;
    void reset();

    // The text an address offers for completing the query.
    static std::string completionCandidate(const std::string& address, const std::string& query);

private:
    void cancelWebRefresh();
    void requestWebRows(const std::string& text, Uuid token);

    std::shared_ptr<SearchSuggesting> service_;
    double debounce_;
    DelayedTask webRefresh_;
    GObjectHolder<GCancellable> request_;
    Observable<std::vector<AddressSuggestion>> items_;
    Observable<std::optional<std::string>> query_;
    Observable<std::optional<std::string>> selectedID_;
    Observable<Uuid> generation_{Uuid::random()};
    sigc::signal<void()> changed_;
    // Completions of requests check this before touching the object.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace norvale
