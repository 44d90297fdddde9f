// A key press in the command palette to its rows drawn, with the largest
// inputs: 16 windows of 64 tabs (the window's own and 15 others, as the
// window registry lists them) and 5000 history entries, under GTK's cairo
// renderer. Each key inserts one character into the query field the way the
// entry does for a typed key; the time runs from the insertion until the
// frame after it has painted (the palette's refresh: the catalogue, the
// history search, the row search and the list's rebuild; then layout,
// snapshot and render). The counters "median_ms" and "p99_ms" are over every
// key of the run; "work_median_ms" and "work_p99_ms" leave out the wait for
// the frame clock's next frame (the refresh plus the painting frame alone);
// "paint_cpu_…" is the painting frame in processor ms of the main thread
// (less swayed by the machine's load) and "damage_kpx_per_key" the pixels
// (thousands) that frame put on the screen, on average.
// The keys start once the palette has finished opening. Needs a display: run
// it through bench/run in the test session (make bench).

#include "BenchSupport.hpp"

#include "chrome/BrowserRootView.hpp"
#include "foundation/Preferences.hpp"
#include "foundation/Scheduler.hpp"
#include "model/store/BrowserStore.hpp"
#include "panels/palette/CommandPalettePanel.hpp"
#include "services/history/HistoryStore.hpp"

#include <benchmark/benchmark.h>
#include <gtkmm.h>

#include <algorithm>
#include <optional>
#include <vector>

using namespace norvale;

namespace {

// One of them matches nothing: every tab and entry is then read.
const std::vector<std::string> words = {"tab 12", "news", "site 3", "qqq", "docs", "zoom"};

constexpr int windowCount = 16;
constexpr int tabsPerWindow = 64;

struct PaletteWindow {
    ManualScheduler clock;
    std::shared_ptr<HistoryStore> history =
        std::make_shared<HistoryStore>(std::nullopt, HistoryStore::Options{nullptr, &clock, nullptr});
    std::shared_ptr<Preferences> preferences = std::make_shared<Preferences>(std::nullopt, clock);
    std::shared_ptr<BrowserStore> store;
    // The other windows' tabs, as the registry reads them from their models.
    std::vector<WindowTab> otherTabs;
    Gtk::Window window;
    BrowserRootView* root = nullptr;
    CommandPalettePanel* panel = nullptr;
    std::optional<bench::KeyTimer> keys;

    PaletteWindow() {
        for (int i = 0; i < 5000; ++i)
            history->recordVisit("https://site" + std::to_string(i) + ".example.com/page/" + std::to_string(i),
                                 "Site " + std::to_string(i) + " news and docs");
        BrowserSession session;
        for (int i = 0; i < tabsPerWindow; ++i) {
            SavedTab tab;
            tab.id = Uuid::random();
            tab.title = "Tab " + std::to_string(i) + " shop";
            tab.url = "https://tab" + std::to_string(i) + ".test/";
            session.tabs.push_back(tab);
        }
        for (int w = 1; w < windowCount; ++w) {
            const Uuid windowID = Uuid::random();
            for (int i = 0; i < tabsPerWindow; ++i)
                otherTabs.push_back({windowID, Uuid::random(), "Window " + std::to_string(w) + " tab " + std::to_string(i),
                                     "https://w" + std::to_string(w) + "-tab" + std::to_string(i) + ".test/news", false});
        }
        const std::string path = bench::temporaryFolder() + "/session-v1.json";
        SessionRepository(path).save(session);
        BrowserStore::Services services;
        services.repository = SessionRepository(path);
        services.history = history;
        services.preferences = preferences;
        services.scheduler = &clock;
        services.websiteDataStore = GObjectHolder<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
        store = BrowserStore::create(std::move(services));
        const Uuid ownID = Uuid::random();
        store->paletteTabsProvider = [this, ownID] {
            std::vector<WindowTab> tabs = store->paletteTabs(ownID);
            tabs.insert(tabs.end(), otherTabs.begin(), otherTabs.end());
            return tabs;
        };
        BrowserRootView::Parts parts;
        parts.panels[BrowserOverlay::Kind::palette] = [this]() -> Gtk::Widget* {
            panel = Gtk::make_managed<CommandPalettePanel>(store, [](const BrowserCommand&) {});
            return panel->inGlass();
        };
        root = Gtk::make_managed<BrowserRootView>(store, std::move(parts));
        bench::presentBrowserWindow(window, *root);
        store->showPalette();
        while (!panel || !panel->get_mapped()) g_main_context_iteration(nullptr, TRUE);
        keys.emplace(GTK_WIDGET(window.gobj()),
                     bench::KeyTimer::View{[this] { return GTK_EDITABLE(panel->field().entry().gobj()); },
                                           [this] { panel->refresh(); },
                                           [this] {
                                               store->paletteQuery.set("");
                                               panel->refresh();
                                           }});
        // The palette's opening (its scale and the page's dimming) runs its
        // course first: the keys time typing, not the opening.
        for (int quiet = 0, frame = 0; quiet < 3 && frame < 300; ++frame) {
            keys->waitForPaint();
            quiet = keys->frames().last().damagedPixels == 0 ? quiet + 1 : 0;
        }
    }
    ~PaletteWindow() { store->tearDown(); }
};

PaletteWindow& paletteWindow() {
    static PaletteWindow* shown = [] {
        bench::requireCairoDisplay();
        return new PaletteWindow();
    }();
    return *shown;
}

void BM_KeyToPaletteRows(benchmark::State& state) {
    PaletteWindow& w = paletteWindow();
    for (auto _ : state) state.SetIterationTime(w.keys->typeWords(words));
    // The refresh (rows and widgets) and the painting frame apart too.
    w.keys->report(state, bench::KeyTimer::parts | bench::KeyTimer::paintCPU | bench::KeyTimer::damage);
    state.counters["rows_last"] = static_cast<double>(w.panel->rows().size());
}
BENCHMARK(BM_KeyToPaletteRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
