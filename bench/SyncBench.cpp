// One push with the pull it starts, on the main thread, for 2000 bookmarks and
// 64 open tabs, against a sync folder that also holds another computer's 64
// tabs and a bookmark replica of half of the same bookmarks (two full ones
// would pass the store's total limit).

#include "foundation/Scheduler.hpp"
#include "services/sync/BrowserSync.hpp"
#include "services/sync/SyncFolderStore.hpp"

#include "BenchSupport.hpp"

#include <benchmark/benchmark.h>
#include <glib.h>

#include <filesystem>
#include <fstream>

using namespace norvale;
using norvale::bench::TemporaryFolder;

namespace {

std::vector<SyncedPage> pages(std::size_t count, const std::string& site) {
    std::vector<SyncedPage> out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back({Uuid::random(), "An open tab " + std::to_string(i),
                       "https://" + site + "/section/" + std::to_string(i) + "?view=full"});
    return out;
}

void write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// state.range(0): 0 = nothing changed since the last push, 1 = one tab
// navigated before every push (the tab replica and the snapshot are written),
// 2 = one bookmark renamed before every push (every bookmark replica is merged
// again and this computer's is encoded and written).
void BM_PushWithPull(benchmark::State& state) {
    TemporaryFolder root;
    const std::string folder = root.file("sync");
    std::filesystem::create_directories(folder);

    // The other computer: its bookmark replica, open tabs and snapshot.
    const auto shared = norvale::bench::sampleBookmarks(2000);
    const std::string other = "0THER000-0000-4000-8000-000000000000";
    std::vector<SyncedTabRecord> otherTabs;
    for (auto& p : pages(64, "other.example")) otherTabs.push_back({p, 3, other, false, std::nullopt});
    write(folder + "/" + sync_keys::bookmarkReplica(other),
          syncStoreText(std::vector<Bookmark>(shared.begin(), shared.begin() + 1000)));
    write(folder + "/" + sync_keys::openTabReplica(other), syncStoreText(otherTabs));
    write(folder + "/" + sync_keys::deviceSnapshot(other),
          syncStoreText(SyncedDevice{other, "other", Date{1}, pages(64, "other.example"), std::nullopt}));

    ManualScheduler scheduler;
    BookmarkStore store(std::nullopt);
    store.applySyncedBookmarks(shared);
    Preferences preferences(std::nullopt, scheduler);
    BrowserSyncOptions options;
    options.scheduler = &scheduler;
    options.hostName = [] { return std::string("bench"); };
    options.defaultsFile = AtomicJSONFile(root.file(SyncDefaults::fileName), SyncDefaults::maximumBytes);
    BrowserSync sync(store, preferences, SyncFolderStore::open(folder, scheduler), std::move(options));

    auto open = pages(64, "here.example");
    sync.setPages([&] { return open; });
    // The windows take every remote tab in, as the registry does.
    sync.setApplyTabs([&](const std::vector<SyncedTabRecord>& records) {
        for (const auto& r : records) {
            auto it = std::find_if(open.begin(), open.end(), [&](const auto& p) { return p.id == r.page.id; });
            if (r.deleted) {
                if (it != open.end()) open.erase(it);
            } else if (it == open.end()) {
                open.push_back(r.page);
            } else {
                *it = r.page;
            }
        }
    });
    sync.push();
    std::size_t step = 0;
    for (auto _ : state) {
        if (state.range(0) == 1) open[step % 64].address = "https://here.example/moved/" + std::to_string(step);
        if (state.range(0) == 2) {
            state.PauseTiming();
            Bookmark renamed = store.records()[step % store.records().size()];
            renamed.title = "Renamed " + std::to_string(step);
            store.upsert(renamed);
            state.ResumeTiming();
        }
        ++step;
        sync.push();
    }
    state.counters["openTabs"] = double(open.size());
    state.counters["bookmarks"] = double(store.records().size());
    std::size_t bytes = 0;
    for (const auto& [key, value] : sync.cloud()->values()) bytes += value.size();
    state.counters["storeBytes"] = double(bytes);
    if (sync.status().rfind("Sync is on.", 0) != 0) state.SkipWithError(sync.status().c_str());
}
BENCHMARK(BM_PushWithPull)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
