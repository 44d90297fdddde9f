// The command palette's rows per keystroke, with the largest inputs the
// limits allow: 64 windows of 64 tabs and a history of 5000 entries.
// - Results: the row search alone over the tabs, the catalogue and the six
//   history hits, as the palette computes on every keystroke.
// - Keystroke: what one keystroke costs the window model in all: the history
//   search (limit 6), the catalogue and the row search.
// - Window model: BrowserStore::paletteResults per keystroke, in a window
//   whose registry lists the 64 × 64 tabs and whose history holds the 5000
//   entries: the context, the catalogue, the history search and the rows.
// Each iteration types the next character of a few words, one of which
// matches nothing (every tab is then read). Reported per keystroke in µs as
// median and 99th percentile.

#include "foundation/Preferences.hpp"
#include "model/palette/CommandPalette.hpp"
#include "model/store/BrowserStore.hpp"
#include "services/history/HistoryStore.hpp"

#include "BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>

using namespace norvale;

namespace {

const char* const kWords[] = {"news", "rust",  "recipes", "weather", "istanbul",
                              "docs", "forum", "video",   "maps",    "shop"};
const std::string kTyped[] = {"weather", "İstanbul", "zoom", "qqqqqqqq"};

std::vector<PaletteTab> allWindowsTabs() {
    std::mt19937 random(11);
    std::vector<PaletteTab> tabs;
    tabs.reserve(64 * 64);
    for (int w = 0; w < 64; ++w) {
        const Uuid window = Uuid::random();
        for (int t = 0; t < 64; ++t) {
            const std::string word = kWords[random() % 10];
            std::string address = "https://www." + word + std::to_string(t) + ".test/" + std::to_string(w) + "/";
            while (address.size() < 60 + random() % 120) address += kWords[random() % 10];
            tabs.push_back(
                {window, Uuid::random(), "A page about " + word + " " + std::to_string(w * 64 + t), address, w == 0});
        }
    }
    return tabs;
}

std::shared_ptr<HistoryStore> fullHistory() {
    static ManualScheduler clock;
    HistoryStore::Options options;
    options.scheduler = &clock;
    double t = 1000;
    options.clock = [&t] { return Date{t}; };
    auto store = std::make_shared<HistoryStore>(
        AtomicJSONFile(bench::temporaryFolder() + "/history-v1.json", HistoryStore::maximumBytes), std::move(options));
    std::mt19937 random(7);
    for (int i = 0; i < 5000; ++i) {
        t += 3;
        const std::string host = std::string(kWords[random() % 10]) + std::to_string(i % 300) + ".test";
        std::string address = "https://www." + host + "/" + std::to_string(i) + "/";
        while (address.size() < 100 + random() % 400) address += kWords[random() % 10];
        store->recordVisit(address, std::string("Page about ") + kWords[random() % 10] + " " + std::to_string(i));
    }
    return store;
}

CommandCatalog::Context windowWithPage() {
    CommandCatalog::Context c;
    c.hasPage = true;
    c.currentHost = "www.news1.test";
    c.blockerEnabled = true;
    c.blockedOnCurrentSite = true;
    c.historyRecording = true;
    c.hasHistory = true;
    c.hasDownloads = true;
    c.closedTabCount = 2;
    return c;
}

// The query after the n-th keystroke: the prefixes of each word in turn.
std::string queryAfter(std::size_t n) {
    std::vector<std::string> prefixes;
    for (const auto& word : kTyped)
        for (std::size_t i = 1; i <= word.size(); ++i) prefixes.push_back(word.substr(0, i));
    return prefixes[n % prefixes.size()];
}

void reportPercentiles(benchmark::State& state, std::vector<double>& micros) {
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

template <class F>
double timed(F&& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

void BM_ResultsPerKeystroke(benchmark::State& state) {
    const auto tabs = allWindowsTabs();
    const auto store = fullHistory();
    const auto commands = CommandCatalog::commands(windowWithPage());
    std::vector<double> micros;
    std::size_t n = 0;
    for (auto _ : state) {
        const std::string query = queryAfter(n++);
        state.PauseTiming();
        const auto history = store->search(query, 6);
        state.ResumeTiming();
        micros.push_back(
            timed([&] { benchmark::DoNotOptimize(CommandPalette::results(query, tabs, history, commands)); }));
    }
    reportPercentiles(state, micros);
}
BENCHMARK(BM_ResultsPerKeystroke)->Unit(benchmark::kMicrosecond);

void BM_KeystrokeWithHistorySearch(benchmark::State& state) {
    const auto tabs = allWindowsTabs();
    const auto store = fullHistory();
    const CommandCatalog::Context context = windowWithPage();
    std::vector<double> micros;
    std::size_t n = 0;
    for (auto _ : state) {
        const std::string query = queryAfter(n++);
        micros.push_back(timed([&] {
            const auto history = store->search(query, 6);
            benchmark::DoNotOptimize(CommandPalette::results(query, tabs, history, CommandCatalog::commands(context)));
        }));
    }
    reportPercentiles(state, micros);
}
BENCHMARK(BM_KeystrokeWithHistorySearch)->Unit(benchmark::kMicrosecond);

void BM_WindowModelPaletteResults(benchmark::State& state) {
    static ManualScheduler clock;
    const auto tabs = allWindowsTabs();
    BrowserStore::Services services;
    services.websiteDataStore = GObjectHolder<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
    services.history = fullHistory();
    services.preferences = std::make_shared<Preferences>(std::nullopt, clock);
    services.scheduler = &clock;
    const auto store = BrowserStore::create(std::move(services));
    store->paletteTabsProvider = [&tabs] { return tabs; };
    std::vector<double> micros;
    std::size_t n = 0;
    for (auto _ : state) {
        store->paletteQuery.set(queryAfter(n++));
        micros.push_back(timed([&] { benchmark::DoNotOptimize(store->paletteResults()); }));
    }
    reportPercentiles(state, micros);
}
BENCHMARK(BM_WindowModelPaletteResults)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
