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
#include "foundation/Appearance.hpp"
#include "foundation/Preferences.hpp"
#include "foundation/Scheduler.hpp"
#include "foundation/visual/Stylesheet.hpp"
#include "model/store/BrowserStore.hpp"
#include "panels/history/HistoryPanel.hpp"
#include "services/history/HistoryStore.hpp"

#include <benchmark/benchmark.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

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
    std::optional<bench::FrameTimes> frames;
    double lastPaint = 0;
    double lastRefresh = 0;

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
        window.set_default_size(1280, 800);
        window.set_decorated(false);
        window.set_child(*root);
        window.present();
        store->showHistory();
        while (!panel || !panel->get_mapped()) g_main_context_iteration(nullptr, TRUE);
        frames.emplace(GTK_WIDGET(window.gobj()));
    }
    ~HistoryWindow() { store->tearDown(); }

    void waitForPaint() {
        gtk_widget_queue_draw(GTK_WIDGET(window.gobj()));
        lastPaint = frames->next();
    }
    double press(const std::string& character) {
        GtkEditable* entry = GTK_EDITABLE(panel->field().entry().gobj());
        const gint64 start = g_get_monotonic_time();
        int position = gtk_editable_get_position(entry);
        gtk_editable_insert_text(entry, character.c_str(), -1, &position);
        gtk_editable_set_position(entry, position);
        // The refresh the key asked for, run here so that it is timed alone.
        panel->refresh();
        lastRefresh = (g_get_monotonic_time() - start) / 1e6;
        waitForPaint();
        return (g_get_monotonic_time() - start) / 1e6;
    }
};

HistoryWindow& historyWindow() {
    static HistoryWindow* shown = [] {
        g_setenv("GSK_RENDERER", "cairo", TRUE);
        gtk_init();
        Gtk::init_gtkmm_internals();
        ensureVisualKit();
        applyAppearance(AppAppearance::light);
        return new HistoryWindow();
    }();
    return *shown;
}

void BM_KeyToHistoryRows(benchmark::State& state) {
    HistoryWindow& w = historyWindow();
    std::vector<double> keys, work, refreshes, paints;
    for (auto _ : state) {
        double run = 0;
        for (const std::string& word : words) {
            w.store->historyQuery.set("");
            w.panel->refresh();
            w.waitForPaint();
            for (char c : word) {
                const double t = w.press(std::string(1, c));
                keys.push_back(t);
                work.push_back(w.lastRefresh + w.lastPaint);
                refreshes.push_back(w.lastRefresh);
                paints.push_back(w.lastPaint);
                run += t;
            }
        }
        state.SetIterationTime(run);
    }
    auto percentile = [](std::vector<double> values, std::size_t per100) {
        std::sort(values.begin(), values.end());
        return values[std::min(values.size() - 1, values.size() * per100 / 100)] * 1000;
    };
    state.counters["median_ms"] = percentile(keys, 50);
    state.counters["p99_ms"] = percentile(keys, 99);
    state.counters["work_median_ms"] = percentile(work, 50);
    state.counters["work_p99_ms"] = percentile(work, 99);
    state.counters["refresh_median_ms"] = percentile(refreshes, 50);
    state.counters["refresh_p99_ms"] = percentile(refreshes, 99);
    state.counters["paint_median_ms"] = percentile(paints, 50);
    state.counters["paint_p99_ms"] = percentile(paints, 99);
}
BENCHMARK(BM_KeyToHistoryRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
