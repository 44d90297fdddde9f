// Frame times of a browser window while a panel of its overlay layer opens
// and closes, under GTK's cairo renderer (the software path): each frame is
// timed from the frame clock's before-paint to its after-paint (update,
// layout, snapshot and render). One run is 100 frames during which the panel
// opens, settles and closes again in turn; the counters "median_ms" and
// "worst_ms" are the median and the slowest frame of the run. A settled
// frame draws nothing, so the "drawn_" counters take only the frames that
// put pixels on the screen (the panel and the dimming animating): their
// median and 99th percentile in wall-clock ms ("drawn_median_ms",
// "drawn_p99_ms") and in processor ms of the main thread ("drawn_cpu_…",
// less swayed by the machine's load), and the pixels each of them damaged
// ("damage_kpx_per_drawn", thousands; the window has 1,024). Needs a display:
// run it through bench/run in the test session (make bench).
// Two panels: a stand-in panel of text rows, and the address overlay with its
// scrim.

#include "BenchSupport.hpp"

#include "chrome/BrowserRootView.hpp"
#include "chrome/address/AddressOverlay.hpp"
#include "foundation/visual/Glass.hpp"
#include "foundation/visual/IridescentSweep.hpp"
#include "foundation/visual/Typography.hpp"
#include "model/store/BrowserStore.hpp"

#include <benchmark/benchmark.h>
#include <gtkmm.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <vector>

using namespace norvale;

namespace {

constexpr int framesPerRun = 100;
// Frames between a change of the overlay and the next: long enough for the
// panel's spring to settle.
constexpr int framesPerPhase = 25;

Gtk::Widget* standInPanel() {
    auto* body = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    body->set_margin(22);
    auto* title = Gtk::make_managed<Gtk::Label>("Downloads");
    AppTypography::apply(*title, AppTypography::title);
    body->append(*title);
    for (int i = 0; i < 8; ++i) {
        auto* row = Gtk::make_managed<Gtk::Label>("archive-" + std::to_string(i) + ".tar.gz · 12.4 MB");
        row->set_xalign(0);
        body->append(*row);
    }
    return glassPanel(*body, 24, GlassMorph::none);
}

class NoWebRows : public SearchSuggesting {
public:
    void suggestions(const std::string&, GCancellable*, std::function<void(SuggestionResult)> done) override {
        done(SuggestionResult{});
    }
};

struct OverlayWindow {
    BrowserOverlay panel;
    std::shared_ptr<AddressSuggestions> suggestions;
    std::shared_ptr<BrowserStore> store;
    Gtk::Window window;
    BrowserRootView* root = nullptr;
    std::optional<bench::FrameTimes> frames;
    int tick = 0;

    explicit OverlayWindow(BrowserOverlay shown) : panel(shown) {
        BrowserStore::Services services;
        services.websiteDataStore = GObjectHolder<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
        store = BrowserStore::create(std::move(services));
        BrowserRootView::Parts parts;
        parts.panels[BrowserOverlay::Kind::downloads] = [] { return standInPanel(); };
        parts.panels[BrowserOverlay::Kind::address] = [this]() -> Gtk::Widget* {
            if (!suggestions) suggestions = std::make_shared<AddressSuggestions>(std::make_shared<NoWebRows>(), 0.2);
            return Gtk::make_managed<AddressOverlay>(store, suggestions, AddressSubmission{})->inGlass();
        };
        root = Gtk::make_managed<BrowserRootView>(store, std::move(parts));
        bench::presentBrowserWindow(window, *root);
        while (!window.get_mapped()) g_main_context_iteration(nullptr, TRUE);

        frames.emplace(GTK_WIDGET(window.gobj()));
        // Keeps frames coming and turns the panel on and off.
        gtk_widget_add_tick_callback(
            GTK_WIDGET(window.gobj()),
            [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
                auto* self = static_cast<OverlayWindow*>(data);
                if (self->tick++ % framesPerPhase == 0) {
                    if (self->store->overlay()) self->store->dismissOverlay();
                    else self->store->setOverlay(self->panel);
                }
                gtk_widget_queue_draw(GTK_WIDGET(self->window.gobj()));
                return G_SOURCE_CONTINUE;
            },
            this, nullptr);
    }
    ~OverlayWindow() { store->tearDown(); }
};

// One window per panel, kept for the process: the first run of a panel
// builds it, the later ones time it.
OverlayWindow& overlayWindow(const BrowserOverlay& panel) {
    bench::requireCairoDisplay();
    // Left to the end of the process, as GTK is.
    static std::vector<OverlayWindow*> windows;
    for (auto& w : windows)
        if (w->panel == panel) return *w;
    for (auto& w : windows) w->window.set_visible(false);
    windows.push_back(new OverlayWindow(panel));
    return *windows.back();
}

void runPanel(benchmark::State& state, const BrowserOverlay& panel) {
    OverlayWindow& w = overlayWindow(panel);
    std::vector<double> all, drawn, drawnCPU, drawnPixels;
    for (auto _ : state) {
        auto& frames = w.frames->frames();
        frames.clear();
        while (frames.size() < framesPerRun) g_main_context_iteration(nullptr, TRUE);
        double run = 0;
        for (int i = 0; i < framesPerRun; ++i) {
            const auto& frame = frames[i];
            run += frame.seconds;
            all.push_back(frame.seconds);
            if (frame.damagedPixels == 0) continue;
            drawn.push_back(frame.seconds);
            drawnCPU.push_back(frame.cpuSeconds);
            drawnPixels.push_back(double(frame.damagedPixels));
        }
        state.SetIterationTime(run);
    }
    state.counters["median_ms"] = bench::percentileOf(all, 50) * 1000;
    state.counters["worst_ms"] = bench::percentileOf(all, 100) * 1000;
    state.counters["drawn_median_ms"] = bench::percentileOf(drawn, 50) * 1000;
    state.counters["drawn_p99_ms"] = bench::percentileOf(drawn, 99) * 1000;
    state.counters["drawn_cpu_median_ms"] = bench::percentileOf(drawnCPU, 50) * 1000;
    state.counters["drawn_cpu_p99_ms"] = bench::percentileOf(drawnCPU, 99) * 1000;
    state.counters["drawn_frames"] = double(drawn.size());
    state.counters["damage_kpx_per_drawn"] =
        drawnPixels.empty() ? 0 : std::accumulate(drawnPixels.begin(), drawnPixels.end(), 0.0) / drawnPixels.size() / 1000;
}

void BM_OverlayOpensAndCloses(benchmark::State& state) { runPanel(state, BrowserOverlay::Kind::downloads); }
BENCHMARK(BM_OverlayOpensAndCloses)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The address overlay itself: its scrim, its glass and its field.
void BM_AddressOverlayOpensAndCloses(benchmark::State& state) {
    runPanel(state, BrowserOverlay::address(AddressIntent::currentTab));
}
BENCHMARK(BM_AddressOverlayOpensAndCloses)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
