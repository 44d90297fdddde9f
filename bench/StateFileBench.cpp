// Load and save of an 8 MiB history record through AtomicJSONFile, and,
// for scale, Python's json.load of the same file in the same run.

#include "foundation/AtomicJSONFile.hpp"
#include "services/history/HistoryStore.hpp"

#include "BenchSupport.hpp"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace norvale;

namespace {

using Visit = HistoryEntry;
using History = StoredHistory;

// Times saving and loading of one generated history, then prints a Python timing beside the
// results. makeHistory uses no randomness, so each measurement works on equal data. Each one also
// saves that data itself before reading anything back, so a benchmark filtered to run alone still
// finds its file.
constexpr std::int64_t kLimit = 8 * 1024 * 1024;

// 5000 entries (the history cap) filling just under 8 MiB.
History makeHistory() {
    History h;
    for (int i = 0; i < 5000; ++i) {
        Visit v;
        // URL and title come to at most about 1590 bytes of text per entry. The limit allows
        // 8388608 / 5000 = 1677, which leaves some 87 for keys, date and count, so lengthening
        // either string can push the record past kLimit.
        v.url = "https://www.example" + std::to_string(i % 97) + ".test/articles/" + std::to_string(i) + "?ref=" +
                std::string(1100, static_cast<char>('a' + i % 26));
        v.title = "Article " + std::to_string(i) + " · Başlık " + std::string(420, 'x');
        v.lastVisit = Date{8.0e8 + i * 37.25};
        v.visitCount = 1 + i % 40;
        h.entries.push_back(std::move(v));
    }
    return h;
}

AtomicJSONFile benchFile() { return AtomicJSONFile(bench::temporaryFolder() + "/history-v1.json", kLimit); }

void BM_SaveHistory(benchmark::State& state) {
    const History h = makeHistory();
    const auto file = benchFile();
    for (auto _ : state) file.save(h);
    // Read after the loop, so the size lookup is not timed and the file already holds the last
    // save.
    state.counters["bytes"] = static_cast<double>(file.readText()->size());
}
BENCHMARK(BM_SaveHistory)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_LoadHistory(benchmark::State& state) {
    const auto file = benchFile();
    file.save(makeHistory());
    for (auto _ : state) {
        auto h = file.load<History>();
        benchmark::DoNotOptimize(h);
    }
}
BENCHMARK(BM_LoadHistory)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void pythonForScale() {
    const auto file = benchFile();
    file.save(makeHistory());
    const std::string script =
        "import json,time,statistics,sys\n"
        "t=[]\n"
        "for _ in range(15):\n"
        "    s=time.perf_counter()\n"
        "    with open(sys.argv[1],'rb') as f: json.load(f)\n"
        "    t.append((time.perf_counter()-s)*1000)\n"
        "print('python3 json.load of the same file: median %.2f ms over %d runs' % (statistics.median(t), len(t)))\n";
    // With -c, Python sets sys.argv[0] to "-c", so the path arrives as sys.argv[1]. The array must
    // end in a null pointer.
    const char* argv[] = {"python3", "-c", script.c_str(), file.filePath().c_str(), nullptr};
    char* out = nullptr;
    if (g_spawn_sync(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr,
                     nullptr, nullptr))
        std::printf("%s", out ? out : "");
    else
        std::printf("python3 not available\n");
    // out is still null if the spawn failed, which g_free accepts.
    g_free(out);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    pythonForScale();
    return 0;
}
