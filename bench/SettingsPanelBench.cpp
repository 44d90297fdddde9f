// Opening the settings panel in a browser window under GTK's cairo renderer:
// the time from setting the overlay to the end of the first frame painted
// after it (the panel built, laid out, drawn and rendered). One run opens
// the panel 20 times, closing it and letting it fade out in between; the
// counter "median_ms" is the median opening of the run. Needs a display:
// run it through bench/run in the test session (make bench).

#include "BenchSupport.hpp"

#include "chrome/BrowserRootView.hpp"
#include "foundation/Preferences.hpp"
#include "model/store/BrowserStore.hpp"
#include "panels/settings/BrowserSettingsPanel.hpp"

#include <benchmark/benchmark.h>
#include <gtkmm.h>

#include <algorithm>
#include <optional>
#include <vector>

using namespace norvale;

namespace {

constexpr int openingsPerRun = 20;

struct SettingsWindow {
    std::shared_ptr<BrowserStore> store;
    Gtk::Window window;
    BrowserRootView* root = nullptr;
    std::optional<bench::PaintedAfter> openings;

    SettingsWindow() {
        BrowserStore::Services services;
        services.websiteDataStore = GObjectHolder<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
        services.preferences = std::make_shared<Preferences>(std::nullopt);
        store = BrowserStore::create(std::move(services));
        BrowserRootView::Parts parts;
        std::weak_ptr<BrowserStore> weak = store;
        parts.panels[BrowserOverlay::Kind::settings] = [weak]() -> Gtk::Widget* {
            auto s = weak.lock();
            return s ? Gtk::make_managed<BrowserSettingsPanel>(s)->inGlass() : nullptr;
        };
        root = Gtk::make_managed<BrowserRootView>(store, std::move(parts));
        bench::presentBrowserWindow(window, *root);
        while (!window.get_mapped()) g_main_context_iteration(nullptr, TRUE);
        openings.emplace(GTK_WIDGET(window.gobj()));
    }
    ~SettingsWindow() { store->tearDown(); }

    void openOnce() {
        openings->time([&] { store->setOverlay(BrowserOverlay::Kind::settings); });
        bench::spin(0.3);
        store->dismissOverlay();
        bench::spin(0.6);
    }
};

SettingsWindow& settingsWindow() {
    static SettingsWindow* shown = [] {
        bench::requireCairoDisplay();
        return new SettingsWindow();
    }();
    return *shown;
}

void BM_SettingsPanelOpensToFirstFrame(benchmark::State& state) {
    SettingsWindow& w = settingsWindow();
    w.openOnce();  // warm-up: first styles and fonts
    std::vector<double> run;
    for (auto _ : state) {
        w.openings->times().clear();
        for (int i = 0; i < openingsPerRun; ++i) w.openOnce();
        run = w.openings->times();
        std::sort(run.begin(), run.end());
        state.SetIterationTime(run[run.size() / 2]);
    }
    state.counters["median_ms"] = run[run.size() / 2] * 1000;
}
// Building the panel alone (no layout, no drawing).
void BM_SettingsPanelBuild(benchmark::State& state) {
    SettingsWindow& w = settingsWindow();
    for (auto _ : state) {
        auto* panel = Gtk::make_managed<BrowserSettingsPanel>(w.store);
        benchmark::DoNotOptimize(panel);
        g_object_ref_sink(panel->gobj());
        g_object_run_dispose(G_OBJECT(panel->gobj()));
        g_object_unref(panel->gobj());
    }
}
BENCHMARK(BM_SettingsPanelBuild)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_SettingsPanelOpensToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
