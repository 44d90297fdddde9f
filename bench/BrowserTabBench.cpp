// What sleeping tabs cost and save, on the real engine (needs a display; run
// inside scripts/test-session):
// - waking a sleeping tab: from the request for its web view to the end of
//   the load of its page, served from 127.0.0.1, with its history restored;
// - memory of the whole process tree (this process and every WebKit process
//   under it, proportional set size) with 20 tabs awake, and with 19 of them
//   asleep and one awake.

#include "BenchSupport.hpp"
#include "page/tab/BrowserTab.hpp"

#include "../tests/page/TabFixtures.hpp"
#include "../tests/support/ProcessTree.hpp"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

using namespace norvale;

namespace {

void iterateUntil(const std::function<bool()>& done) {
    while (!done()) g_main_context_iteration(nullptr, TRUE);
}

// An article of some length with a style sheet, the same for every path.
std::string articlePage(const std::string& title) {
    std::string page = "<!doctype html><title>" + title +
                       "</title><style>body{font:16px/1.5 sans-serif;max-width:40em;margin:2em auto}"
                       "h2{color:#345}</style><h1>" +
                       title + "</h1>";
    for (int i = 0; i < 40; ++i)
        page += "<h2>Section " + std::to_string(i) +
                "</h2><p>Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt "
                "ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco.</p>";
    return page;
}

// A server on 127.0.0.1 in this process, on the main loop.
class PageServer {
public:
    PageServer() : server_(soup_server_new(nullptr, nullptr)) {
        soup_server_add_handler(
            server_, nullptr,
            [](SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer) {
                const std::string body = articlePage(path);
                soup_server_message_set_status(message, 200, nullptr);
                soup_server_message_set_response(message, "text/html; charset=utf-8", SOUP_MEMORY_COPY, body.data(),
                                                 body.size());
            },
            nullptr, nullptr);
        port_ = bench::listenOnLoopback(server_);
    }
    ~PageServer() {
        soup_server_disconnect(server_);
        g_object_unref(server_);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    SoupServer* server_;
    int port_ = 0;
};

std::unique_ptr<BrowserTab> makeTab(const std::string& url, WebKitNetworkSession* session) {
    SavedTab saved;
    saved.id = Uuid::random();
    saved.title = "Saved";
    saved.url = url;
    return std::make_unique<BrowserTab>(saved, GObjectHolder<WebKitNetworkSession>::retain(session),
                                        test::NoFavicons::shared(), nullptr, nullptr, nullptr);
}

// Wakes the tab and waits for its page to finish loading.
void wakeAndLoad(BrowserTab& tab) {
    bool finished = false;
    tab.didVisit = [&](const WebAddress&, const std::string&) { finished = true; };
    tab.ensureWebView();
    iterateUntil([&] { return finished; });
    tab.didVisit = nullptr;
}

void sleepAndSettle(BrowserTab& tab, int processesLeft) {
    tab.releaseWebView(tab.webView());
    iterateUntil([&] { return test::webContentProcessCount() <= processesLeft; });
}

void BM_WakeSleepingTabToLoadFinished(benchmark::State& state) {
    PageServer server;
    auto network = test::ephemeralSession();
    auto tab = makeTab(server.url("/first"), network.get());
    wakeAndLoad(*tab);
    // With history to restore, as a tab that slept after some browsing.
    tab->navigate(*WebAddress::parse(server.url("/second")));
    iterateUntil([&] { return tab->title.get() == "/second" && !tab->isLoading.get(); });
    for (auto _ : state) {
        sleepAndSettle(*tab, 0);
        const auto start = std::chrono::steady_clock::now();
        wakeAndLoad(*tab);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    // A closed page's content process would stay for later pages; the next
    // benchmark counts processes.
    sleepAndSettle(*tab, 0);
}
BENCHMARK(BM_WakeSleepingTabToLoadFinished)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);

void BM_ProcessTreeMemoryOfTwentyTabs(benchmark::State& state) {
    constexpr int tabCount = 20;
    PageServer server;
    auto network = test::ephemeralSession();
    for (auto _ : state) {
        iterateUntil([] { return test::webContentProcessCount() == 0; });
        std::vector<std::unique_ptr<BrowserTab>> tabs;
        for (int i = 0; i < tabCount; ++i) {
            tabs.push_back(makeTab(server.url("/page-" + std::to_string(i)), network.get()));
            wakeAndLoad(*tabs.back());
        }
        // Let the pages and processes settle before reading.
        iterateUntil([] { return test::webContentProcessCount() == tabCount; });
        const auto settle = [] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (std::chrono::steady_clock::now() < until) g_main_context_iteration(nullptr, FALSE);
        };
        settle();
        const double awake = static_cast<double>(test::processTreeProportionalSetKiB()) / 1024.0;
        for (int i = 1; i < tabCount; ++i)
            tabs[static_cast<std::size_t>(i)]->releaseWebView(tabs[static_cast<std::size_t>(i)]->webView());
        iterateUntil([] { return test::webContentProcessCount() == 1; });
        settle();
        const double oneAwake = static_cast<double>(test::processTreeProportionalSetKiB()) / 1024.0;
        state.counters["pss_20_awake_MiB"] = awake;
        state.counters["pss_19_asleep_1_awake_MiB"] = oneAwake;
        state.counters["saved_per_sleeping_tab_MiB"] = (awake - oneAwake) / (tabCount - 1);
        sleepAndSettle(*tabs[0], 0);
        for (auto& tab : tabs) tab->dispose();
    }
}
BENCHMARK(BM_ProcessTreeMemoryOfTwentyTabs)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check()) {
        fprintf(stderr, "BrowserTabBench needs a display: run it inside scripts/test-session\n");
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
