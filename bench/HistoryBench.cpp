// History search per keystroke, the synchronous part of an address
// suggestions update with 64 open tabs, and save/reload of a history near
// 8 MiB, with 5000 generated entries whose addresses are 100 to 2000
// characters long. Per-keystroke figures are single calls, repeated, so the
// median and the 99th percentile are those of one keystroke.

#include "services/history/HistoryStore.hpp"
#include "services/suggestions/AddressSuggestions.hpp"

#include "BenchSupport.hpp"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace norvale;

namespace {


const char* const words[] = {"news", "rust",  "recipes", "weather", "istanbul",
                             "docs", "forum", "video",   "maps",    "shop"};

// A generated page: an address of 100 to `addressLimit` characters and a title.
std::pair<std::string, std::string> page(std::mt19937& random, int i, std::size_t addressLimit) {
    const std::string host = std::string(words[random() % 10]) + std::to_string(i % 300) + ".test";
    std::string address = "https://www." + host + "/" + std::to_string(i) + "/";
    const std::size_t length = 100 + random() % (addressLimit - 99);
    while (address.size() < length) address += words[random() % 10];
    return {address, std::string("Page about ") + words[random() % 10] + " " + std::to_string(i)};
}

std::unique_ptr<HistoryStore> filledStore(std::size_t addressLimit = 2000) {
    HistoryStore::Options options;
    static ManualScheduler clock;
    options.scheduler = &clock;
    // The store keeps its clock: the time it reads must outlive this call.
    auto t = std::make_shared<double>(1000);
    options.clock = [t] { return Date{*t}; };
    auto store = std::make_unique<HistoryStore>(
        AtomicJSONFile(bench::temporaryFolder() + "/history-v1.json", HistoryStore::maximumBytes), std::move(options));
    std::mt19937 random(7);
    for (int i = 0; i < 5000; ++i) {
        *t += 3;
        const auto [address, title] = page(random, i, addressLimit);
        store->recordVisit(address, title);
    }
    return store;
}

// The per-keystroke benchmarks share one history, built once.
HistoryStore& sharedStore() {
    static auto store = filledStore();
    return *store;
}

// Each keystroke takes the next prefix of the typed word.
std::string nextKeystroke() {
    static const std::string typed = "istanbul";
    static std::size_t i = 0;
    return typed.substr(0, 1 + i++ % typed.size());
}

double percentile99(const std::vector<double>& samples) {
    if (samples.empty()) return 0;
    std::vector<double> sorted = samples;
    std::sort(sorted.begin(), sorted.end());
    const auto rank = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(sorted.size())));
    return sorted[std::max<std::size_t>(rank, 1) - 1];
}

// One call per repetition, so the statistics are those of single keystrokes.
void perKeystroke(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMicrosecond)
        ->Iterations(1)
        ->Repetitions(2000)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("p99", percentile99);
}

void BM_SearchPerKeystroke(benchmark::State& state) {
    HistoryStore& store = sharedStore();
    for (auto _ : state) benchmark::DoNotOptimize(store.search(nextKeystroke(), 4));
}
BENCHMARK(BM_SearchPerKeystroke)->Apply(perKeystroke);

// Answers nothing: only the synchronous part of an update is measured.
class SilentSuggestions final : public SearchSuggesting {
public:
    void suggestions(const std::string&, GCancellable*, std::function<void(SuggestionResult)>) override {}
};

void BM_AddressSuggestionsUpdate(benchmark::State& state) {
    static ManualScheduler clock;  // the web refresh is scheduled, never run
    static AddressSuggestions suggestions(std::make_shared<SilentSuggestions>(), AddressSuggestions::defaultDebounce,
                                          clock);
    static const std::vector<OpenTabSummary> tabs = [] {
        std::mt19937 random(11);
        std::vector<OpenTabSummary> out;
        for (int i = 0; i < 64; ++i) {
            auto [address, title] = page(random, i, 2000);
            out.push_back({Uuid::random(), std::move(title), std::move(address)});
        }
        return out;
    }();
    const std::string query = nextKeystroke();
    // The root view hands over the history matches it searched for the text.
    const std::vector<HistoryEntry> history = sharedStore().search(query, 4);
    for (auto _ : state) suggestions.update(query, tabs, history, SearchEngine::google);
}
BENCHMARK(BM_AddressSuggestionsUpdate)->Apply(perKeystroke);

void BM_SaveNear8MiB(benchmark::State& state) {
    auto store = filledStore(3200);
    for (auto _ : state) store->save();
}
BENCHMARK(BM_SaveNear8MiB)->Unit(benchmark::kMillisecond);

void BM_ReloadNear8MiB(benchmark::State& state) {
    filledStore(3200)->save();
    for (auto _ : state) {
        HistoryStore store(AtomicJSONFile(bench::temporaryFolder() + "/history-v1.json", HistoryStore::maximumBytes));
        benchmark::DoNotOptimize(store.entries().size());
    }
}
BENCHMARK(BM_ReloadNear8MiB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
