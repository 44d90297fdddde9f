/*
 * Drives the address field's suggestions with a hand-moved clock and a fake web service, so that
 * each test decides when the typing pause ends and when, or whether, an answer arrives. An update
 * builds the tab, history and typed-text rows at once; once the pause has passed, a request may go
 * out, and its answer adds web rows below them. Tests therefore run in the order update, advance,
 * answer, and refer to requests by their position in the fake's list. The later tests cover inline
 * completion, Turkish matching and the highlight.
 */
#include "services/suggestions/AddressSuggestions.hpp"

#include "foundation/Language.hpp"

#include "support/Locale.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

using namespace norvale;
using Kind = SuggestionDestination::Kind;
using Texts = std::vector<std::string>;

namespace {

// Keeps every request until the test answers it; answers whatever the state
// of the request's cancellable, so that the suggestions' own guards are what
// keeps stale rows out.
class FakeSuggestions final : public SearchSuggesting {
public:
    // One request as it was made. Keeping the callback lets a test answer late, out of order or
    // after a cancellation.
    struct Call {
        std::string query;
        // Holds a reference of its own, so cancelled() can still be asked after the requester has
        // let go of the cancellable.
        GObjectHolder<GCancellable> cancellable;
        std::function<void(SuggestionResult)> done;
        // A request made without a cancellable counts as not cancelled.
        bool cancelled() const { return cancellable && g_cancellable_is_cancelled(cancellable.get()); }
    };
    void suggestions(const std::string& query, GCancellable* cancellable,
                     std::function<void(SuggestionResult)> done) override {
        // The callback is stored and not run here, so no answer can arrive in the middle of an
        // update or a clock step.
        calls.push_back({query, GObjectHolder<GCancellable>::retain(cancellable), std::move(done)});
    }
    void answer(std::size_t call, Texts texts) {
        // at() throws for a request that was never made, which fails the test instead of reading
        // past the list.
        calls.at(call).done({SuggestionResult::Outcome::answered, std::move(texts)});
    }
    void fail(std::size_t call) { calls.at(call).done({SuggestionResult::Outcome::failed, {}}); }

    // In order of asking. Positions stay valid until a test clears the list.
    std::vector<Call> calls;
};

class AddressSuggestionsTest : public ::testing::Test {
protected:
    // The language is shared by the whole process, so a test that switches to Turkish would
    // otherwise change the texts seen by later tests.
    void TearDown() override { LanguageCenter::shared().setLanguage(AppLanguage::en); }

    // Each tab gets a random id, so expected rows have to be built from the ids of the very tabs
    // passed in.
    static OpenTabSummary tab(std::string title, std::optional<std::string> url) {
        return {Uuid::random(), std::move(title), std::move(url)};
    }
    // The date and the last number are the same for all entries, so neither can be what orders the
    // rows; they come out in the order given.
    static HistoryEntry entry(std::string url, std::string title = "Visited") {
        return {std::move(url), std::move(title), Date{100}, 1};
    }
    // An id holds the row's kind and its tab id, address or text, so comparing ids checks kind,
    // content and order at once.
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const auto& row : suggestions.items()) out.push_back(row.id);
        return out;
    }
    // Types the text, lets the debounce pass and answers the request with the
    // web suggestions.
    void typeAndAnswer(const std::string& text, const std::vector<OpenTabSummary>& tabs,
                       const std::vector<HistoryEntry>& history, const Texts& web) {
        suggestions.update(text, tabs, history, SearchEngine::google);
        // Longer than the pause, which ends somewhere between 0.19 and 0.21 seconds as the test of
        // the typed-text row shows.
        clock.advance(0.25);
        // A fatal assertion returns only from this helper, not from the calling test; it also
        // keeps the index below from wrapping around on an empty list.
        ASSERT_FALSE(service->calls.empty()) << text;
        service->answer(service->calls.size() - 1, web);
    }

    // Declared before the suggestions that use it. Members are destroyed in reverse order, so the
    // clock and the fake are still there while the suggestions go away.
    ManualScheduler clock;
    std::shared_ptr<FakeSuggestions> service = std::make_shared<FakeSuggestions>();
    AddressSuggestions suggestions{service, AddressSuggestions::defaultDebounce, clock};
};

TEST_F(AddressSuggestionsTest, RowsComeInKindOrderWithinTheirCaps) {
    // Tab rows stop at three. The sleeping tab and the one with an empty address match by title
    // but are passed over, so the book, "Other" and the forum fill the places and "Rust fourth" is
    // left out.
    const std::vector<OpenTabSummary> tabs = {
        tab("Rust book", "https://doc.rust-lang.org/book/"),
        tab("Other", "https://rust.test/"),  // matches by its address
        tab("Rust, asleep", std::nullopt),
        tab("Rust empty", ""),
        tab("Rust forum", "https://users.rust-lang.org/"),
        tab("Rust fourth", "https://fourth.test/"),
        tab("Unrelated", "https://x.test/"),
    };
    const std::vector<HistoryEntry> history = {
        entry("https://doc.rust-lang.org/book/"),  // the first tab's address: not repeated
        entry("https://h1.test/", "Rust 1"),
        entry("https://fourth.test/"),  // only a tab that did not become a row has it
        entry("https://h2.test/"),
        entry("https://h3.test/"),
        entry("https://h4.test/"),
    };
    suggestions.update("  Rust \n", tabs, history, SearchEngine::google);

    // The spaces and the newline around the text are dropped, but its case is kept.
    EXPECT_EQ(suggestions.query(), "Rust");
    EXPECT_EQ(ids(), (Texts{"tab:" + tabs[0].id.text(), "tab:" + tabs[1].id.text(), "tab:" + tabs[4].id.text(),
                            "history:https://h1.test/", "history:https://fourth.test/", "history:https://h2.test/",
                            "history:https://h3.test/", "input:Rust"}));
    const auto& rows = suggestions.items();
    // A tab row leads to the tab's id and carries the address as its last field; the history and
    // typed-text rows lead to a text and leave that field empty.
    EXPECT_EQ(rows[0], (AddressSuggestion{"tab:" + tabs[0].id.text(),
                                          "Rust book",
                                          "Switch to open tab",
                                          {Kind::tab, tabs[0].id, ""},
                                          "https://doc.rust-lang.org/book/"}));
    EXPECT_EQ(
        rows[3],
        (AddressSuggestion{
            "history:https://h1.test/", "Rust 1", "History", {Kind::history, {}, "https://h1.test/"}, std::nullopt}));
    EXPECT_EQ(rows.back(), (AddressSuggestion{
                               "input:Rust", "Rust", "Search with Google", {Kind::address, {}, "Rust"}, std::nullopt}));
    EXPECT_FALSE(suggestions.selectedID());
    // The text asked about is trimmed like the typed one, so trailing spaces do not make the rows
    // outdated.
    EXPECT_TRUE(suggestions.isCurrent("Rust  "));
    EXPECT_FALSE(suggestions.isCurrent("Rus"));

    suggestions.update("nothing like it", tabs, {}, SearchEngine::google);
    EXPECT_EQ(ids(), (Texts{"input:nothing like it"}));

    // Text of nothing but white space and no text at all both clear the rows and the query.
    for (const std::optional<std::string>& text :
         {std::optional<std::string>(" \t\n "), std::optional<std::string>()}) {
        suggestions.update(text, tabs, history, SearchEngine::google);
        EXPECT_TRUE(suggestions.items().empty());
        EXPECT_FALSE(suggestions.query());
    }
    // The first two updates had each started a pause. A full second passes without a request, so
    // the empty updates also dropped what was waiting.
    clock.advance(1);
    EXPECT_TRUE(service->calls.empty());
}

TEST_F(AddressSuggestionsTest, TheTypedTextRowAndWhenTheWebIsAsked) {
    // The web is asked only when the engine is Google and the text reads as a search of more than
    // one character; "ru" is already long enough to start a pause in the next test. Text that
    // reads as an address changes the row's detail and is not sent.
    const struct {
        const char* text;
        SearchEngine engine;
        const char* detail;
        bool asked;
    } cases[] = {
        {"rust", SearchEngine::google, "Search with Google", true},
        {"rust", SearchEngine::duckDuckGo, "Search with DuckDuckGo", false},
        {"rust", SearchEngine::bing, "Search with Bing", false},
        {"r", SearchEngine::google, "Search with Google", false},  // too short to ask about
        {"a/b", SearchEngine::google, "Open address", false},
        {"localhost:8080", SearchEngine::google, "Open address", false},
        {"example.com", SearchEngine::google, "Open address", false},
    };
    for (const auto& c : cases) {
        // The fake lives through all the cases, so requests of the case before must not be
        // counted.
        service->calls.clear();
        suggestions.update(c.text, {}, {}, c.engine);
        ASSERT_EQ(suggestions.items().size(), 1u);
        EXPECT_EQ(suggestions.items()[0].detail, c.detail) << c.text;
        // The two steps of 0.19 and 0.02 close in on the pause from both sides: too early after
        // the first, over after the second.
        clock.advance(0.19);
        EXPECT_TRUE(service->calls.empty()) << c.text << ": asked before the pause was over";
        clock.advance(0.02);
        EXPECT_EQ(service->calls.size(), c.asked ? 1u : 0u) << c.text;
    }
}

TEST_F(AddressSuggestionsTest, WebRowsComeOnlyForTheLatestText) {
    // Two updates within the pause make one request, for the newer text.
    suggestions.update("ru", {}, {}, SearchEngine::google);
    // By the check for no calls, 0.25 seconds have passed since "ru" but only 0.15 since "rus",
    // which shows that the second update starts the pause anew. The last 0.1 brings "rus" to 0.25.
    clock.advance(0.1);
    suggestions.update("rus", {}, {}, SearchEngine::google);
    clock.advance(0.15);
    EXPECT_TRUE(service->calls.empty());
    clock.advance(0.1);
    ASSERT_EQ(service->calls.size(), 1u);
    EXPECT_EQ(service->calls[0].query, "rus");

    // The highlight survives the web rows; repeats, the typed text itself and
    // everything past six are left out.
    suggestions.moveSelection(+1);
    // "RUS" is the typed text in another case and "RUST BOOK" repeats "rust book", so both go.
    // Rust, rust book, a, b, c and d make six, and "e" finds no room. The spelling that came first
    // is the one kept.
    service->answer(0, {"RUS", "Rust", "rust book", "RUST BOOK", "a", "b", "c", "d", "e"});
    EXPECT_EQ(ids(),
              (Texts{"input:rus", "search:Rust", "search:rust book", "search:a", "search:b", "search:c", "search:d"}));
    EXPECT_EQ(
        suggestions.items()[1],
        (AddressSuggestion{"search:Rust", "Rust", "Google suggestion", {Kind::search, {}, "Rust"}, std::nullopt}));
    EXPECT_EQ(suggestions.selectedID(), "input:rus");

    // An answer for an older text never shows under a newer one.
    suggestions.update("rust", {}, {}, SearchEngine::google);
    clock.advance(0.25);
    ASSERT_EQ(service->calls.size(), 2u);
    suggestions.update("rusty", {}, {}, SearchEngine::google);
    // The request is already out, so a newer text cancels it. The fake answers all the same, and
    // the rows must not change.
    EXPECT_TRUE(service->calls[1].cancelled());
    service->answer(1, {"rust lang"});
    EXPECT_EQ(ids(), (Texts{"input:rusty"}));
    clock.advance(0.25);
    ASSERT_EQ(service->calls.size(), 3u);
    // The request for "rusty", still current, so its failure is really taken in and not just
    // dropped as outdated.
    service->fail(2);
    EXPECT_EQ(ids(), (Texts{"input:rusty"})) << "a failure leaves the rows as they are";

    // Neither does one that arrives after a reset.
    suggestions.update("rusty", {}, {}, SearchEngine::google);
    clock.advance(0.25);
    // The request has been sent by now; only its answer is still to come. The second half of this
    // block resets before the pause ends, so there nothing may be sent at all.
    suggestions.reset();
    service->answer(3, {"rusty nail"});
    EXPECT_TRUE(suggestions.items().empty());
    suggestions.update("rusty", {}, {}, SearchEngine::google);
    suggestions.reset();
    clock.advance(1);
    EXPECT_EQ(service->calls.size(), 4u) << "a reset drops the waiting request";
}

TEST_F(AddressSuggestionsTest, InlineCompletion) {
    const std::string docs = "https://www.example.com/docs?x=1";
    const struct {
        const char* typed;
        std::optional<std::string> tabAddress;
        std::optional<std::string> historyAddress;
        Texts web;
        // The whole text the field would hold, starting with exactly what was typed. The rest
        // begins where the match ends in the candidate, not at the typed length: "strasse" has
        // seven letters and matches the six of "Straße", and " kaufen" is added after it.
        std::optional<std::string> completion;
    } cases[] = {
        {"Exa", std::nullopt, docs, {}, "Example.com/docs?x=1"},  // "www." left out, typed case kept
        {"www.ex", std::nullopt, docs, {}, "www.example.com/docs?x=1"},
        {"HTTPS://WWW.e", std::nullopt, docs, {}, "HTTPS://WWW.example.com/docs?x=1"},
        {"rust", std::nullopt, "https://rust-lang.org/", {}, "rust-lang.org"},
        // A port other than the scheme's own stays, and so does a scheme that
        // the short form would not come back to: the completion opens the
        // page it came from.
        {"ho", "https://user@host.test:8443/a#top", std::nullopt, {}, "host.test:8443/a"},
        {"127.0", std::nullopt, "http://127.0.0.1:8764/a.html", {}, "127.0.0.1:8764/a.html"},
        {"localhost", std::nullopt, "http://localhost:80/x", {}, "localhost/x"},
        {"[::1", std::nullopt, "http://[::1]:9000/", {}, "[::1]:9000"},
        {"dev", std::nullopt, "http://dev.example:8080/x", {}, std::nullopt},
        {"http://d", std::nullopt, "http://dev.example:8080/x", {}, "http://dev.example:8080/x"},
        {"http://h", std::nullopt, "http://user@host.test:8080/a#top", {}, "http://host.test:8080/a"},
        {"local", std::nullopt, "https://localhost:8443/", {}, std::nullopt},
        {"intra", std::nullopt, "https://intranet/x", {}, std::nullopt},
        {"abo", "about:blank", std::nullopt, {}, "about:blank"},
        {"do", "https://docs.test/", "https://dogs.test/", {}, "docs.test"},      // the first row wins
        {"example.com", std::nullopt, "https://example.com/", {}, std::nullopt},  // nothing to add
        {"zz", std::nullopt, "https://example.com/", {}, std::nullopt},
        {"rust b", std::nullopt, std::nullopt, {"rust book"}, "rust book"},
        {"ileri", std::nullopt, std::nullopt, {"İleri Teknoloji"}, "ileri Teknoloji"},
        {"strasse", std::nullopt, std::nullopt, {"Straße kaufen"}, "strasse kaufen"},
    };
    for (const auto& c : cases) {
        std::vector<OpenTabSummary> tabs;
        if (c.tabAddress) tabs.push_back(tab("Open", c.tabAddress));
        std::vector<HistoryEntry> history;
        if (c.historyAddress) history.push_back(entry(*c.historyAddress));
        // Only web texts need the pause and an answer. Completions from tabs and history are
        // checked straight after the update, with no clock step.
        if (c.web.empty())
            suggestions.update(c.typed, tabs, history, SearchEngine::google);
        else
            typeAndAnswer(c.typed, tabs, history, c.web);
        EXPECT_EQ(suggestions.inlineCompletion(), c.completion) << c.typed;
        // Submitted as it stands, a web address's completion reaches the
        // scheme and port it came from.
        const auto source = parseWebURL(c.tabAddress.value_or(c.historyAddress.value_or("")));
        // Without a web address as the source, or without a completion, there is nothing to
        // compare.
        if (!source || !c.completion) continue;
        const AddressResult opened = resolveAddress(*c.completion, SearchEngine::google);
        ASSERT_TRUE(opened.hasAddress()) << *c.completion;
        EXPECT_EQ(opened.address().scheme(), source->scheme()) << *c.completion;
        auto port = [](const WebAddress& url) { return url.port().value_or(url.scheme() == "http" ? 80 : 443); };
        EXPECT_EQ(port(opened.address()), port(*source)) << *c.completion;
    }
    suggestions.reset();
    EXPECT_EQ(suggestions.inlineCompletion(), std::nullopt);
}

TEST_F(AddressSuggestionsTest, TurkishMatchesWhateverTheDotOfTheI) {
    norvale::test::TurkishLocale desktop;
    LanguageCenter::shared().setLanguage(AppLanguage::tr);
    const std::vector<OpenTabSummary> tabs = {
        tab("İleri Düzey Ayarlar", "https://ayarlar.test/"),
        tab("Index of /files", "https://files.test/"),
    };
    // A small dotted "ileri" finds the title with a capital "İ" and keeps the history address in
    // its own spelling.
    typeAndAnswer("ileri", tabs, {entry("https://ILERI.test/", "ILERI")}, {"ileri düzey"});
    EXPECT_EQ(ids(),
              (Texts{"tab:" + tabs[0].id.text(), "history:https://ILERI.test/", "input:ileri", "search:ileri düzey"}));
    const auto& rows = suggestions.items();
    EXPECT_EQ(rows[0].detail, "Açık sekmeye geç");
    EXPECT_EQ(rows[1].detail, "Geçmiş");
    EXPECT_EQ(rows[2].detail, "Google ile ara");
    EXPECT_EQ(rows[3].detail, "Google önerisi");

    // Dotted or dotless, capital or small, each form finds the first tab. The count of two also
    // shows that "Index of /files" does not match and that the typed text has its own row.
    for (const char* typed : {"İLERİ", "ILERI", "ıleri"}) {
        suggestions.update(typed, tabs, {}, SearchEngine::duckDuckGo);
        ASSERT_EQ(suggestions.items().size(), 2u) << typed;
        EXPECT_EQ(suggestions.items()[0].title, "İleri Düzey Ayarlar") << typed;
        EXPECT_EQ(suggestions.items()[1].detail, "DuckDuckGo ile ara");
    }
    // Under Turkish case rules a capital "I" becomes a dotless "ı", and "index" would miss this
    // title.
    suggestions.update("index", tabs, {}, SearchEngine::google);
    EXPECT_EQ(suggestions.items()[0].title, "Index of /files") << "no Turkic folding: I is still i";
}

TEST_F(AddressSuggestionsTest, SelectionWrapsAndResetEmptiesEverything) {
    // With no rows there is nothing to highlight, and the move reports that by returning false.
    EXPECT_FALSE(suggestions.moveSelection(+1));
    EXPECT_FALSE(suggestions.selectedID());

    int notifications = 0;
    auto connection = suggestions.observe([&] { ++notifications; });
    suggestions.update("rust", {}, {entry("https://a.test/"), entry("https://b.test/")}, SearchEngine::bing);
    const Texts rows = ids();
    ASSERT_EQ(rows.size(), 3u);
    // From no highlight, +1 takes the first row. Steps wrap at both ends, and larger ones wrap as
    // well: +4 from row 0 of three rows lands on row 1.
    const std::pair<int, std::string> moves[] = {
        {+1, rows[0]}, {-1, rows[2]}, {+1, rows[0]}, {+1, rows[1]}, {+1, rows[2]}, {+1, rows[0]}, {+4, rows[1]},
    };
    for (const auto& [offset, expected] : moves) {
        EXPECT_TRUE(suggestions.moveSelection(offset));
        EXPECT_EQ(suggestions.selectedID(), expected) << offset;
    }
    EXPECT_EQ(suggestions.selectedSuggestion()->id, rows[1]);

    suggestions.update("rust", {}, {entry("https://a.test/")}, SearchEngine::bing);
    EXPECT_FALSE(suggestions.selectedID()) << "every update drops the highlight";
    // From no highlight, -1 takes the last row, which is the typed text.
    EXPECT_TRUE(suggestions.moveSelection(-1));
    EXPECT_EQ(suggestions.selectedID(), "input:rust");

    // A reset must give a new generation, so that whatever remembers the old one can tell that the
    // rows have been replaced.
    const Uuid before = suggestions.generation();
    EXPECT_GT(notifications, 0);
    suggestions.reset();
    EXPECT_NE(suggestions.generation(), before);
    EXPECT_TRUE(suggestions.items().empty());
    EXPECT_FALSE(suggestions.query());
    EXPECT_FALSE(suggestions.selectedID());
    EXPECT_FALSE(suggestions.selectedSuggestion());
    EXPECT_FALSE(suggestions.isCurrent("rust"));

    // One disconnection ends every notification.
    connection.disconnect();
    // Set back after disconnecting, so that anything counted from here on would have come through
    // the ended connection.
    notifications = 0;
    suggestions.update("rust", {}, {}, SearchEngine::bing);
    suggestions.moveSelection(+1);
    EXPECT_EQ(notifications, 0);
}

}  // namespace
