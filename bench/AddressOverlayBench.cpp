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
#include "foundation/Appearance.hpp"
#include "foundation/Preferences.hpp"
#include "foundation/Scheduler.hpp"
#include "foundation/visual/Stylesheet.hpp"
#include "model/store/BrowserStore.hpp"
#include "services/history/HistoryStore.hpp"

#include <benchmark/benchmark.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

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
    bool painted = false;
    gint64 paintStart = 0;
    double lastPaint = 0;    // seconds the last frame took from before-paint to after-paint
    double lastRefresh = 0;  // seconds from the last key to its rows being built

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
        window.set_default_size(1280, 800);
        window.set_decorated(false);
        window.set_child(*root);
        window.present();
        store->setOverlay(BrowserOverlay::address(AddressIntent::currentTab));
        while (!overlay || !overlay->get_mapped()) g_main_context_iteration(nullptr, TRUE);
        GdkFrameClock* frames = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
        g_signal_connect_swapped(frames, "before-paint",
                                 G_CALLBACK(+[](AddressWindow* self) { self->paintStart = g_get_monotonic_time(); }),
                                 this);
        g_signal_connect_swapped(frames, "after-paint", G_CALLBACK(+[](AddressWindow* self) {
                                     self->painted = true;
                                     self->lastPaint = (g_get_monotonic_time() - self->paintStart) / 1e6;
                                 }),
                                 this);
    }
    ~AddressWindow() { store->tearDown(); }

    void waitForPaint() {
        painted = false;
        gtk_widget_queue_draw(GTK_WIDGET(window.gobj()));
        while (!painted) g_main_context_iteration(nullptr, TRUE);
    }
    // One key: the time until its rows have painted, in seconds.
    double press(const std::string& character) {
        GtkEditable* entry = GTK_EDITABLE(overlay->field().entry().gobj());
        const gint64 start = g_get_monotonic_time();
        int position = gtk_editable_get_position(entry);
        gtk_editable_insert_text(entry, character.c_str(), -1, &position);
        gtk_editable_set_position(entry, position);
        lastRefresh = (g_get_monotonic_time() - start) / 1e6;
        waitForPaint();
        return (g_get_monotonic_time() - start) / 1e6;
    }
};

AddressWindow& addressWindow() {
    static AddressWindow* shown = [] {
        g_setenv("GSK_RENDERER", "cairo", TRUE);
        gtk_init();
        Gtk::init_gtkmm_internals();
        ensureVisualKit();
        applyAppearance(AppAppearance::light);
        return new AddressWindow();
    }();
    return *shown;
}

void BM_KeyToSuggestionRows(benchmark::State& state) {
    AddressWindow& w = addressWindow();
    std::vector<double> keys, work;
    for (auto _ : state) {
        double run = 0;
        for (const std::string& word : words) {
            w.store->addressText.set("");
            w.waitForPaint();
            for (char c : word) {
                const double t = w.press(std::string(1, c));
                keys.push_back(t);
                work.push_back(w.lastRefresh + w.lastPaint);
                run += t;
            }
        }
        state.SetIterationTime(run);
    }
    auto percentile = [](std::vector<double> values, std::size_t per100) {
        std::sort(values.begin(), values.end());
        return values[std::min(values.size() - 1, values.size() * per100 / 100)] * 1000;
    };
    // Key to painted rows, the wait for the frame clock's next frame included.
    state.counters["median_ms"] = percentile(keys, 50);
    state.counters["p99_ms"] = percentile(keys, 99);
    // The work alone: the rows' refresh and the frame that draws them.
    state.counters["work_median_ms"] = percentile(work, 50);
    state.counters["work_p99_ms"] = percentile(work, 99);
    state.counters["rows_last"] = static_cast<double>(w.suggestions->items().size());
}
BENCHMARK(BM_KeyToSuggestionRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
