// The session file at its limit: save (writable copy, validation, encoding,
// atomic write) and load (read, decode, validation) of the largest session
// that fits 8 MiB: 64 live tabs with 32 KiB interaction states and parked
// workspaces filling the rest. Also a save that must first drop parked
// states, and the tab map's refresh with 64 open tabs and 500 closed cards.

#include "foundation/Json.hpp"
#include "model/session/SessionRepository.hpp"
#include "model/tabmap/TabMapOperations.hpp"

#include "BenchSupport.hpp"

#include <benchmark/benchmark.h>

#include <random>
#include <stdexcept>

using namespace norvale;

namespace {

SavedTab benchTab(std::mt19937& random, std::size_t stateBytes) {
    SavedTab tab;
    tab.id = Uuid::random();
    tab.title = "A page about something, number " + std::to_string(random() % 100000);
    tab.url = "https://www.example" + std::to_string(random() % 500) + ".test/articles/" + std::to_string(random()) +
              "?ref=sidebar&lang=tr";
    if (stateBytes > 0) {
        Bytes state(stateBytes);
        for (auto& byte : state) byte = static_cast<std::uint8_t>(random());
        tab.interactionState = std::move(state);
    }
    return tab;
}

TabMapState mapOf(const std::vector<SavedTab>& tabs) {
    TabMapState map;
    for (std::size_t i = 0; i < tabs.size(); ++i)
        map.place(tabs[i], i == 0 ? std::nullopt : std::optional<Uuid>(tabs[(i - 1) / 3].id));
    return map;
}

std::size_t encodedSize(const BrowserSession& session) { return json::encode(session.toJSON()).size(); }

// 64 live tabs with full states, then parked tabs with full states in up to
// 31 more workspaces, the last one's state cut so that the file is as large
// as it may be.
BrowserSession largestSession() {
    std::mt19937 random(11);
    const std::size_t fullState = SavedTab::maximumInteractionStateBytes;
    const auto limit = static_cast<std::size_t>(BrowserSession::maximumBytes);

    BrowserSession session;
    for (std::size_t i = 0; i < BrowserSession::maximumTabs; ++i) session.tabs.push_back(benchTab(random, fullState));
    session.selectedID = session.tabs[3].id;
    BrowserWorkspace active;
    active.id = Uuid::random();
    active.name = "Kişisel";
    active.groups = {SidebarGroup{Uuid::random(), "Okunacaklar", false}};
    active.tabMap = mapOf(session.tabs);
    session.workspaces = std::vector<BrowserWorkspace>{active};
    session.activeWorkspaceID = active.id;
    session.sidebarWidth = 300;
    session.sidebarPinned = true;

    // Every tab of this form takes the same room; measure one.
    const SavedTab probe = benchTab(random, fullState);
    const std::size_t perTab = json::encode(probe.toJSON()).size() + 1;
    std::size_t size = encodedSize(session);
    while (size + perTab + 512 < limit) {
        if (session.workspaces->back().tabs.size() == BrowserSession::maximumTabs || session.workspaces->size() == 1) {
            if (session.workspaces->size() == BrowserSession::maximumWorkspaces) break;
            BrowserWorkspace parked;
            parked.id = Uuid::random();
            parked.name = "Workspace " + std::to_string(session.workspaces->size());
            session.workspaces->push_back(parked);
        }
        session.workspaces->back().tabs.push_back(benchTab(random, fullState));
        size += perTab;
    }
    for (std::size_t w = 1; w < session.workspaces->size(); ++w) {
        auto& parked = session.workspaces->at(w);
        parked.selectedID = parked.tabs.front().id;
        parked.tabMap = mapOf(parked.tabs);
    }
    // One more parked tab whose state fills what is left, to within Base64's
    // granularity.
    if (session.workspaces->back().tabs.size() == BrowserSession::maximumTabs)
        throw std::logic_error("no room for the last tab");
    session.workspaces->back().tabs.push_back(benchTab(random, 0));
    const std::size_t member = std::string_view(R"(,"interactionState":"")").size();
    const std::size_t room = limit - encodedSize(session) - member;
    session.workspaces->back().tabs.back().interactionState = Bytes(std::min(fullState, room / 4 * 3), 0x5a);
    if (encodedSize(session) > limit) throw std::logic_error("the benchmark session does not fit");
    return session;
}

const BrowserSession& sharedLargestSession() {
    static const BrowserSession session = largestSession();
    return session;
}

SessionRepository benchRepository() { return SessionRepository(bench::temporaryFolder() + "/session-v1.json"); }

void BM_SaveLargestSession(benchmark::State& state) {
    const auto& session = sharedLargestSession();
    const auto repository = benchRepository();
    for (auto _ : state) repository.save(session.writableCopy());
    state.counters["bytes"] = static_cast<double>(encodedSize(session));
}
BENCHMARK(BM_SaveLargestSession)->Unit(benchmark::kMillisecond);

void BM_LoadLargestSession(benchmark::State& state) {
    const auto repository = benchRepository();
    repository.save(sharedLargestSession());
    for (auto _ : state) benchmark::DoNotOptimize(repository.load());
}
BENCHMARK(BM_LoadLargestSession)->Unit(benchmark::kMillisecond);

// A session 2 MiB over the limit: the writable copy drops parked states first.
void BM_SaveSessionOverTheLimit(benchmark::State& state) {
    BrowserSession session = sharedLargestSession();
    std::mt19937 random(5);
    BrowserWorkspace extra;
    extra.id = Uuid::random();
    extra.name = "More";
    for (int i = 0; i < 48; ++i) extra.tabs.push_back(benchTab(random, SavedTab::maximumInteractionStateBytes));
    session.workspaces->push_back(extra);
    const auto repository = benchRepository();
    for (auto _ : state) repository.save(session.writableCopy());
}
BENCHMARK(BM_SaveSessionOverTheLimit)->Unit(benchmark::kMillisecond);

// 64 open tabs and 500 closed cards, all in one tree of opener links.
struct MapFixture {
    std::vector<BrowserWorkspace> workspaces;
    std::optional<Uuid> active;
    std::vector<SavedTab> openTabs;

    MapFixture() {
        std::mt19937 random(3);
        std::vector<SavedTab> all;
        for (int i = 0; i < 564; ++i) all.push_back(benchTab(random, 0));
        BrowserWorkspace workspace;
        workspace.id = Uuid::random();
        workspace.name = "Personal";
        TabMapState map;
        for (std::size_t i = 0; i < all.size(); ++i)
            map.place(all[i], i == 0 ? std::nullopt : std::optional<Uuid>(all[random() % i].id));
        workspace.tabMap = map;
        workspaces.push_back(workspace);
        active = workspace.id;
        for (std::size_t i = 0; i < all.size(); i += all.size() / 64)
            if (openTabs.size() < 64)
                openTabs.push_back(mapSavedTab(all[i].id, all[i].title, all[i].url, std::nullopt));
        if (auto stored = refreshedTabMap(workspaces, active, openTabs)) workspaces[0].tabMap = std::move(*stored);
        if (workspaces[0].tabMap->nodes.size() != 564) throw std::logic_error("closed cards went");
    }
};

void BM_RefreshTabMapUnchanged(benchmark::State& state) {
    const MapFixture fixture;
    for (auto _ : state)
        benchmark::DoNotOptimize(refreshedTabMap(fixture.workspaces, fixture.active, fixture.openTabs));
}
BENCHMARK(BM_RefreshTabMapUnchanged)->Unit(benchmark::kMicrosecond);

// A page title changed: the refresh stores a new map.
void BM_RefreshTabMapAfterATitleChange(benchmark::State& state) {
    MapFixture fixture;
    std::size_t round = 0;
    for (auto _ : state) {
        fixture.openTabs[round % 64].title = "Title " + std::to_string(round);
        ++round;
        auto stored = refreshedTabMap(fixture.workspaces, fixture.active, fixture.openTabs);
        fixture.workspaces[0].tabMap = std::move(*stored);
    }
}
BENCHMARK(BM_RefreshTabMapAfterATitleChange)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
