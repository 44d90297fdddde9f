// A key press in the address field to the suggestion rows drawn, in a window
// of 64 tabs with 5000 history entries, under GTK's cairo renderer. Each key
// inserts one character into the field's text the way the entry does for a
// typed key; the time runs from the insertion until the frame after it has
// painted (the refresh of the open-tab, history and typed-text rows, the
// list's rebuild, layout, snapshot and render). The counters "median_ms" and
// "p99_ms" are over every key of the run; "work_median_ms" and "work_p99_ms"
// leave out the wait for the frame clock's next frame (the refresh plus the
// painting frame alone). Needs a display: run it through
// bench/run in the test session (make bench).

#include "BenchSupport.hpp"

#include "chrome/BrowserRootView.hpp"
#include "chrome/address/AddressOverlay.hpp"
#include "foundation/Preferences.hpp"
#include "foundation/Scheduler.hpp"
#include "model/store/BrowserStore.hpp"
#include "services/history/HistoryStore.hpp"

#include <benchmark/benchmark.h>
#include <gtkmm.h>

#include <algorithm>
#include <vector>

using namespace norvale;

namespace {

class NoWebRows : public SearchSuggesting {
public:
    void suggestions(const std::string&, GCancellable*, std::function<void(SuggestionResult)> done) override {
        done(SuggestionResult{});
    }
};

const std::vector<std::string> words = {"example", "news", "site 12", "docs.test", "shop", "wiki"};

struct AddressWindow {
    ManualScheduler clock;
    std::shared_ptr<HistoryStore> history =
        std::make_shared<HistoryStore>(std::nullopt, HistoryStore::Options{nullptr, &clock, nullptr});
    std::shared_ptr<AddressSuggestions> suggestions =
        std::make_shared<AddressSuggestions>(std::make_shared<NoWebRows>(), 0.2, clock);
    std::shared_ptr<BrowserStore> store;
    Gtk::Window window;
    BrowserRootView* root = nullptr;
    AddressOverlay* overlay = nullptr;
    std::optional<bench::KeyTimer> keys;

    AddressWindow() {
        for (int i = 0; i < 5000; ++i)
            history->recordVisit("https://site" + std::to_string(i) + ".example.com/page/" + std::to_string(i),
                                 "Site " + std::to_string(i) + " news and docs");
        BrowserSession session;
        for (int i = 0; i < 64; ++i) {
            SavedTab tab;
            tab.id = Uuid::random();
            tab.title = "Tab " + std::to_string(i) + " shop";
            tab.url = "https://tab" + std::to_string(i) + ".test/";
            session.tabs.push_back(tab);
        }
        const std::string path = bench::temporaryFolder() + "/session-v1.json";
        SessionRepository(path).save(session);
        BrowserStore::Services services;
        services.repository = SessionRepository(path);
        services.history = history;
        services.scheduler = &clock;
        services.websiteDataStore = GObjectHolder<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
        store = BrowserStore::create(std::move(services));
        BrowserRootView::Parts parts;
        parts.panels[BrowserOverlay::Kind::address] = [this]() -> Gtk::Widget* {
            overlay = Gtk::make_managed<AddressOverlay>(store, suggestions, AddressSubmission{});
            return overlay->inGlass();
        };
        root = Gtk::make_managed<BrowserRootView>(store, std::move(parts));
        bench::presentBrowserWindow(window, *root);
        store->setOverlay(BrowserOverlay::address(AddressIntent::currentTab));
        while (!overlay || !overlay->get_mapped()) g_main_context_iteration(nullptr, TRUE);
        // The field refreshes its rows as its text changes. The frames are
        // timed without reading back their pixels.
        keys.emplace(GTK_WIDGET(window.gobj()),
                     bench::KeyTimer::View{[this] { return GTK_EDITABLE(overlay->field().entry().gobj()); }, nullptr,
                                           [this] { store->addressText.set(""); }},
                     false);
    }
    ~AddressWindow() { store->tearDown(); }
};

AddressWindow& addressWindow() {
    static AddressWindow* shown = [] {
        bench::requireCairoDisplay();
        return new AddressWindow();
    }();
    return *shown;
}

void BM_KeyToSuggestionRows(benchmark::State& state) {
    AddressWindow& w = addressWindow();
    for (auto _ : state) state.SetIterationTime(w.keys->typeWords(words));
    w.keys->report(state);
    state.counters["rows_last"] = static_cast<double>(w.suggestions->items().size());
}
BENCHMARK(BM_KeyToSuggestionRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
