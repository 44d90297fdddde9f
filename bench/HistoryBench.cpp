// History search per keystroke and save/reload of a history near 8 MiB, with
// 5000 generated entries whose addresses are 100 to 2000 characters long.

#include "services/history/HistoryStore.hpp"

#include "BenchSupport.hpp"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <random>

using namespace norvale;

namespace {

std::unique_ptr<HistoryStore> filledStore(std::size_t addressLimit = 2000) {
    HistoryStore::Options options;
    static ManualScheduler clock;
    options.scheduler = &clock;
    double t = 1000;
    options.clock = [&t] { return Date{t}; };
    auto store = std::make_unique<HistoryStore>(AtomicJSONFile(bench::temporaryFolder() + "/history-v1.json", HistoryStore::maximumBytes), std::move(options));
    std::mt19937 random(7);
    const char* words[] = {"news", "rust", "recipes", "weather", "istanbul", "docs", "forum", "video", "maps", "shop"};
    for (int i = 0; i < 5000; ++i) {
        t += 3;
        const std::string host = std::string(words[random() % 10]) + std::to_string(i % 300) + ".test";
        std::string address = "https://www." + host + "/" + std::to_string(i) + "/";
        const std::size_t length = 100 + random() % (addressLimit - 99);
        while (address.size() < length) address += words[random() % 10];
        store->recordVisit(address, std::string("Page about ") + words[random() % 10] + " " + std::to_string(i));
    }
    return store;
}

void BM_SearchPerKeystroke(benchmark::State& state) {
    auto store = filledStore();
    const std::string typed = "istanbul";
    std::size_t i = 0;
    for (auto _ : state) {
        // Each keystroke searches the next prefix of the typed word.
        const std::string query = typed.substr(0, 1 + i++ % typed.size());
        benchmark::DoNotOptimize(store->search(query, 4));
    }
}
BENCHMARK(BM_SearchPerKeystroke)->Unit(benchmark::kMicrosecond);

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
