// A key press in the history panel to its rows drawn, with the largest
// history (5000 entries) under GTK's cairo renderer. Each key inserts one
// character into the query field the way the entry does for a typed key;
// the time runs from the insertion until the frame after it has painted
// (the panel's refresh: the history search and the list's new rows; then
// layout, snapshot and render). "median_ms" and "p99_ms" are over every key
// of the run; "work_median_ms" and "work_p99_ms" leave out the wait for the
// frame clock's next frame (the refresh plus the painting frame alone).
// Needs a display: run it through bench/run in the test session (make bench).

#include "BenchSupport.hpp"

#include "chrome/BrowserRootView.hpp"
#include "foundation/Preferences.hpp"
#include "foundation/Scheduler.hpp"
#include "model/store/BrowserStore.hpp"
#include "panels/history/HistoryPanel.hpp"
#include "services/history/HistoryStore.hpp"

#include <benchmark/benchmark.h>
#include <gtkmm.h>

#include <algorithm>
#include <optional>
#include <vector>

using namespace norvale;

namespace {

// One of them matches nothing: every entry is then read.
const std::vector<std::string> words = {"site 12", "news", "qqq", "docs", "example"};

struct HistoryWindow {
    ManualScheduler clock;
    std::shared_ptr<HistoryStore> history =
        std::make_shared<HistoryStore>(std::nullopt, HistoryStore::Options{nullptr, &clock, nullptr});
    std::shared_ptr<Preferences> preferences = std::make_shared<Preferences>(std::nullopt, clock);
    std::shared_ptr<BrowserStore> store;
    Gtk::Window window;
    BrowserRootView* root = nullptr;
    HistoryPanel* panel = nullptr;
    std::optional<bench::KeyTimer> keys;

    HistoryWindow() {
        for (int i = 0; i < 5000; ++i)
            history->recordVisit("https://site" + std::to_string(i) + ".example.com/page/" + std::to_string(i),
                                 "Site " + std::to_string(i) + " news and docs");
        BrowserStore::Services services;
        services.history = history;
        services.preferences = preferences;
        services.scheduler = &clock;
        services.websiteDataStore = GObjectHolder<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
        store = BrowserStore::create(std::move(services));
        BrowserRootView::Parts parts;
        parts.panels[BrowserOverlay::Kind::history] = [this]() -> Gtk::Widget* {
            panel = Gtk::make_managed<HistoryPanel>(store);
            return panel->inGlass();
        };
        root = Gtk::make_managed<BrowserRootView>(store, std::move(parts));
        bench::presentBrowserWindow(window, *root);
        store->showHistory();
        while (!panel || !panel->get_mapped()) g_main_context_iteration(nullptr, TRUE);
        keys.emplace(GTK_WIDGET(window.gobj()),
                     bench::KeyTimer::View{[this] { return GTK_EDITABLE(panel->field().entry().gobj()); },
                                           [this] { panel->refresh(); },
                                           [this] {
                                               store->historyQuery.set("");
                                               panel->refresh();
                                           }});
    }
    ~HistoryWindow() { store->tearDown(); }
};

HistoryWindow& historyWindow() {
    static HistoryWindow* shown = [] {
        bench::requireCairoDisplay();
        return new HistoryWindow();
    }();
    return *shown;
}

void BM_KeyToHistoryRows(benchmark::State& state) {
    HistoryWindow& w = historyWindow();
    for (auto _ : state) state.SetIterationTime(w.keys->typeWords(words));
    w.keys->report(state, bench::KeyTimer::parts);
}
BENCHMARK(BM_KeyToHistoryRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
