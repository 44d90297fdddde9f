// The downloads panel of a window while 64 downloads run at once, each
// receiving a piece of its file ten times a second from a server on
// 127.0.0.1 (on a thread of its own, so its work is not counted; one port,
// and so one origin, per download). The run starts once the server sends all
// 64 and every record has progressed; "server_fewest_moving" is the fewest
// transfers the server saw write in any half second. Over five seconds with the
// panel shown, and five more with it closed, it reports the main thread's
// CPU time per second ("main_ms_per_s" and "main_ms_per_s_closed"), the
// longest gap between two turns of a 1 ms timer on the main loop
// ("longest_stall_ms"), the progress reports per second, and how often the
// list was laid out again or a row rebuilt while the transfers only
// progressed (both should stay 0). GTK's cairo renderer; needs a display
// (make bench).

#include "BenchSupport.hpp"

#include "chrome/BrowserRootView.hpp"
#include "chrome/ChromeAnimation.hpp"
#include "foundation/Preferences.hpp"
#include "model/store/BrowserStore.hpp"
#include "panels/downloads/DownloadsPanel.hpp"
#include "services/downloads/DownloadCoordinator.hpp"

#include <benchmark/benchmark.h>
#include <gtkmm.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <thread>

using namespace norvale;

namespace {

constexpr int transfers = 64;
constexpr std::size_t pieceBytes = 16 * 1024;
constexpr int pieces = 1200;  // two minutes at ten a second
constexpr double measureSeconds = 5;

// Sends every file in pieces of pieceBytes, one every 100 ms. It listens on
// one port of 127.0.0.1 per transfer: the network process keeps only a few
// connections to one origin, so each download comes from an origin of its
// own to have all of them move at once. It counts the transfers it is
// sending (asked for and not finished) and those that wrote a piece since
// the last look.
class PacedServer {
public:
    PacedServer() : piece_(pieceBytes, 'p') {
        std::atomic<bool> ready{false};
        thread_ = std::thread([this, &ready] {
            context_ = g_main_context_new();
            g_main_context_push_thread_default(context_);
            SoupServer* server = soup_server_new(nullptr, nullptr);
            soup_server_add_handler(server, nullptr, &PacedServer::handle, this, nullptr);
            ports_ = listenOnPorts(server);
            ready = true;
            while (!stop_) g_main_context_iteration(context_, TRUE);
            soup_server_disconnect(server);
            g_object_unref(server);
            g_main_context_pop_thread_default(context_);
            g_main_context_unref(context_);
        });
        while (!ready) std::this_thread::yield();
        if (ports_.size() != std::size_t(transfers)) g_error("the server listens on %zu ports", ports_.size());
    }
    ~PacedServer() {
        stop_ = true;
        g_main_context_wakeup(context_);
        thread_.join();
    }
    std::string url(int n) const {
        return "http://127.0.0.1:" + std::to_string(ports_[std::size_t(n)]) + "/file-" + std::to_string(n);
    }
    // Transfers asked for and not finished, now.
    int inFlight() const { return inFlight_; }
    // The most that were in flight at once.
    int mostInFlight() const { return mostInFlight_; }
    // The transfers that wrote a piece to their connection since the last
    // call.
    int movedSinceLastLook() {
        int moved = 0;
        for (auto& written : written_) moved += written.exchange(false);
        return moved;
    }

private:
    // Listens on `transfers` free ports of 127.0.0.1; the ports.
    static std::vector<int> listenOnPorts(SoupServer* server) {
        for (int n = 0; n < transfers; ++n)
            soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr);
        std::vector<int> ports;
        GSList* uris = soup_server_get_uris(server);
        for (GSList* u = uris; u; u = u->next) ports.push_back(g_uri_get_port(static_cast<GUri*>(u->data)));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
        return ports;
    }

    struct Transfer {
        PacedServer* server;
        SoupServerMessage* message;
        int number;
        int sent = 0;
        bool done = false;
    };
    static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
        auto* self = static_cast<PacedServer*>(data);
        soup_server_message_set_status(message, 200, nullptr);
        SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
        const std::string disposition = std::string("attachment; filename=\"") + (path + 1) + ".bin\"";
        soup_message_headers_replace(headers, "Content-Disposition", disposition.c_str());
        soup_message_headers_replace(headers, "Content-Type", "application/octet-stream");
        soup_message_headers_set_content_length(headers, goffset(pieceBytes) * pieces);
        const int number = std::clamp(std::atoi(path + std::strlen("/file-")), 0, transfers - 1);
        // The transfer holds its message until its timer goes.
        auto* transfer = new Transfer{self, SOUP_SERVER_MESSAGE(g_object_ref(message)), number};
        self->mostInFlight_ = std::max(self->mostInFlight_.load(), ++self->inFlight_);
        g_signal_connect_swapped(message, "finished", G_CALLBACK(+[](Transfer* t) { t->done = true; }), transfer);
        g_signal_connect_swapped(message, "wrote-body-data", G_CALLBACK(+[](Transfer* t) {
                                     t->server->written_[std::size_t(t->number)] = true;
                                 }),
                                 transfer);
        soup_server_message_pause(message);
        GSource* tick = g_timeout_source_new(100);
        g_source_set_callback(
            tick,
            [](gpointer data) -> gboolean {
                auto* t = static_cast<Transfer*>(data);
                if (t->done || t->sent == pieces) return G_SOURCE_REMOVE;
                SoupMessageBody* body = soup_server_message_get_response_body(t->message);
                soup_message_body_append(body, SOUP_MEMORY_STATIC, t->server->piece_.data(), t->server->piece_.size());
                if (++t->sent == pieces) soup_message_body_complete(body);
                soup_server_message_unpause(t->message);
                return G_SOURCE_CONTINUE;
            },
            transfer, [](gpointer data) {
                auto* t = static_cast<Transfer*>(data);
                --t->server->inFlight_;
                g_signal_handlers_disconnect_by_data(t->message, t);
                g_object_unref(t->message);
                delete t;
            });
        g_source_attach(tick, self->context_);
        g_source_unref(tick);
    }

    std::string piece_;
    std::thread thread_;
    GMainContext* context_ = nullptr;
    std::atomic<bool> stop_{false};
    std::vector<int> ports_;
    std::atomic<int> inFlight_{0};
    std::atomic<int> mostInFlight_{0};
    std::array<std::atomic<bool>, transfers> written_{};
};

struct Measured {
    double cpuPerSecond = 0;
    double longestStall = 0;
    double reportsPerSecond = 0;
    // The fewest transfers the server saw write in any half second.
    int fewestMoving = 0;
    double framesPerSecond = 0;
    // The painting frames' main-thread CPU time per second.
    double paintCPUPerSecond = 0;
    // The pixels (thousands) the painting frames put on the screen, per frame.
    double damagePerFrame = 0;
};

// Runs the main loop for measureSeconds.
Measured measure(const std::shared_ptr<DownloadCoordinator>& coordinator, PacedServer& server,
                 bench::FrameTimes& frames) {
    using Clock = std::chrono::steady_clock;
    long reports = 0;
    std::vector<sigc::connection> counted;
    for (const auto& record : coordinator->records()) counted.push_back(record->observe([&reports] { ++reports; }));
    const bench::StallProbe probe;
    server.movedSinceLastLook();
    int fewestMoving = transfers;
    const std::size_t framesBefore = frames.frames().size();
    const double cpu = bench::threadSeconds();
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(measureSeconds);
    auto look = start + std::chrono::milliseconds(500);
    while (Clock::now() < end) {
        g_main_context_iteration(nullptr, TRUE);
        if (Clock::now() >= look) {
            fewestMoving = std::min(fewestMoving, server.movedSinceLastLook());
            look += std::chrono::milliseconds(500);
        }
    }
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    Measured m{(bench::threadSeconds() - cpu) / wall, probe.longest(), reports / wall, fewestMoving};
    double paintCPU = 0, damage = 0;
    for (std::size_t i = framesBefore; i < frames.frames().size(); ++i) {
        paintCPU += frames.frames()[i].cpuSeconds;
        damage += double(frames.frames()[i].damagedPixels);
    }
    const std::size_t painted = frames.frames().size() - framesBefore;
    m.damagePerFrame = painted ? damage / double(painted) / 1000 : 0;
    m.framesPerSecond = double(frames.frames().size() - framesBefore) / wall;
    m.paintCPUPerSecond = paintCPU / wall;
    for (auto& c : counted) c.disconnect();
    return m;
}

void BM_SixtyFourRunningDownloadsInThePanel(benchmark::State& state) {
    if (!bench::startCairoDisplay()) {
        state.SkipWithError("no display: run under scripts/test-session (make bench)");
        return;
    }
    const std::string folder = bench::temporaryFolder() + "/downloads-panel";
    std::filesystem::create_directories(folder + "/Downloads");
    PacedServer server;
    auto coordinator = DownloadCoordinator::create(folder + "/Downloads", std::nullopt);
    WebKitNetworkSession* session = webkit_network_session_get_default();
    auto watch = coordinator->watch(session);

    BrowserStore::Services services;
    services.downloads = coordinator;
    services.preferences = std::make_shared<Preferences>(std::nullopt);
    services.websiteDataStore = GObjectHolder<WebKitNetworkSession>::retain(session);
    auto store = BrowserStore::create(std::move(services));
    DownloadsPanel* panel = nullptr;
    BrowserRootView::Parts parts;
    parts.panels[BrowserOverlay::Kind::downloads] = [&]() -> Gtk::Widget* {
        panel = Gtk::make_managed<DownloadsPanel>(store);
        return panel->inGlass();
    };
    Gtk::Window window;
    auto* root = Gtk::make_managed<BrowserRootView>(store, std::move(parts));
    bench::presentBrowserWindow(window, *root);

    for (int n = 0; n < transfers; ++n)
        g_object_unref(webkit_network_session_download_uri(session, server.url(n).c_str()));
    auto transferring = [&] {
        int n = 0;
        for (const auto& record : coordinator->records())
            n += record->state().is(DownloadRecord::State::Kind::running) && record->fraction() > 0;
        return n;
    };
    // Every transfer under way at once, as the server and the records see it.
    auto started = [&] {
        return coordinator->records().size() == std::size_t(transfers) && server.inFlight() == transfers &&
               transferring() == transfers;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!started() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
    if (!started()) {
        state.SkipWithError(("only " + std::to_string(server.inFlight()) + " of the downloads started").c_str());
        return;
    }
    bench::FrameTimes frames(GTK_WIDGET(window.gobj()));
    store->setOverlay(BrowserOverlay::Kind::downloads);
    // Shown, and done arriving.
    auto bin = [&] { return root->panelBin(BrowserOverlay::Kind::downloads); };
    while (!panel || !panel->get_mapped() || panel->refreshPending() || !bin() || bin()->animating())
        g_main_context_iteration(nullptr, TRUE);

    for (auto _ : state) {
        const int refreshes = panel->listRefreshes();
        int builds = 0;
        for (const auto& record : coordinator->records())
            if (auto* row = panel->row(record->id())) builds += row->builds();
        const Measured shown = measure(coordinator, server, frames);
        int buildsAfter = 0;
        for (const auto& record : coordinator->records())
            if (auto* row = panel->row(record->id())) buildsAfter += row->builds();
        state.SetIterationTime(shown.cpuPerSecond);
        state.counters["main_ms_per_s"] = shown.cpuPerSecond * 1000;
        state.counters["longest_stall_ms"] = shown.longestStall * 1000;
        state.counters["reports_per_s"] = shown.reportsPerSecond;
        state.counters["list_refreshes"] = panel->listRefreshes() - refreshes;
        state.counters["row_rebuilds"] = buildsAfter - builds;
        state.counters["rows"] = double(panel->list().rowIDs().size());
        state.counters["transferring"] = transferring();
        state.counters["server_in_flight"] = server.inFlight();
        state.counters["server_most_in_flight"] = server.mostInFlight();
        state.counters["server_fewest_moving"] = shown.fewestMoving;
        state.counters["frames_per_s"] = shown.framesPerSecond;
        state.counters["paint_cpu_ms_per_s"] = shown.paintCPUPerSecond * 1000;
        state.counters["damage_kpx_per_frame"] = shown.damagePerFrame;
    }
    // The same transfers with the panel closed, for comparison.
    store->dismissOverlay();
    while (bin() && (bin()->get_visible() || bin()->animating())) g_main_context_iteration(nullptr, TRUE);
    const Measured closed = measure(coordinator, server, frames);
    state.counters["main_ms_per_s_closed"] = closed.cpuPerSecond * 1000;
    state.counters["reports_per_s_closed"] = closed.reportsPerSecond;
    state.counters["server_fewest_moving_closed"] = closed.fewestMoving;
    state.counters["frames_per_s_closed"] = closed.framesPerSecond;
    state.counters["longest_stall_ms_closed"] = closed.longestStall * 1000;

    for (const auto& record : coordinator->records()) coordinator->cancel(record);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
    store->tearDown();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SixtyFourRunningDownloadsInThePanel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
