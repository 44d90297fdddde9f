// The longest stall of the main thread while four downloads run at once:
// WebKit's reports, the coordinator's records and its saves all land on the
// main loop, which must stay free for drawing. Needs a display (make bench).
//
// The files come from a server on 127.0.0.1 that runs on a thread of its
// own, so its work is not counted. The reported time of an iteration is the
// longest gap between two turns of a 1 ms timer on the main loop.

#include "BenchSupport.hpp"
#include "services/downloads/DownloadCoordinator.hpp"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

using namespace norvale;

namespace {

// Used as the number of requests per iteration, as the record count the wait expects and as a
// reported counter, so these stay in step.
constexpr int parallelDownloads = 4;
constexpr std::size_t fileBytes = 20 * 1024 * 1024;

class ThreadedServer {
public:
    // Returns only once the thread has set ready, because url() needs the port. The thread
    // captures that local by reference, and its last use of it is the store that ends this wait.
    ThreadedServer() : body_(fileBytes, 'b') {
        std::atomic<bool> ready{false};
        thread_ = std::thread([this, &ready] {
            context_ = g_main_context_new();
            // Must come before the server is made and listens: libsoup attaches its sources to the
            // thread-default context, which keeps handle() off the main loop.
            g_main_context_push_thread_default(context_);
            SoupServer* server = soup_server_new(nullptr, nullptr);
            soup_server_add_handler(server, nullptr, &ThreadedServer::handle, this, nullptr);
            port_ = bench::listenOnLoopback(server);
            // Stored after context_ and port_, which are plain fields: the atomic store makes both
            // visible to the constructor's thread.
            ready = true;
            while (!stop_) g_main_context_iteration(context_, TRUE);
            soup_server_disconnect(server);
            g_object_unref(server);
            g_main_context_pop_thread_default(context_);
            g_main_context_unref(context_);
        });
        while (!ready) std::this_thread::yield();
    }
    ~ThreadedServer() {
        stop_ = true;
        g_main_context_wakeup(context_);
        thread_.join();
    }
    std::string url(int n) const { return "http://127.0.0.1:" + std::to_string(port_) + "/file-" + std::to_string(n); }

private:
    static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
        auto* self = static_cast<ThreadedServer*>(data);
        soup_server_message_set_status(message, 200, nullptr);
        SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
        // path + 1 drops the leading slash, so "/file-2" is offered as "file-2.bin".
        const std::string disposition = std::string("attachment; filename=\"") + (path + 1) + ".bin\"";
        soup_message_headers_replace(headers, "Content-Disposition", disposition.c_str());
        soup_message_headers_replace(headers, "ETag", "\"bench\"");
        // SOUP_MEMORY_STATIC sends body_ without copying it, so the responses share one 20 MiB
        // buffer that must stay unchanged while they are written.
        soup_server_message_set_response(message, "application/octet-stream", SOUP_MEMORY_STATIC, self->body_.data(),
                                         self->body_.size());
    }

    std::string body_;
    std::thread thread_;
    GMainContext* context_ = nullptr;
    std::atomic<bool> stop_{false};
    int port_ = 0;
};

void BM_LongestMainThreadStallWithFourDownloads(benchmark::State& state) {
    if (!gtk_init_check()) {
        state.SkipWithError("no display: run under scripts/test-session (make bench)");
        return;
    }
    char* root = g_dir_make_tmp("norvale-bench-XXXXXX", nullptr);
    const std::string folder = root;
    g_free(root);
    // Declared before the coordinator and its watch, so it is destroyed after them and still
    // answers while they go.
    ThreadedServer server;
    auto coordinator = DownloadCoordinator::create(
        folder + "/Downloads", AtomicJSONFile(folder + "/state/" + DownloadCoordinator::historyFileName,
                                              DownloadCoordinator::historyMaximumBytes));
    WebKitNetworkSession* session = webkit_network_session_get_default();
    auto watch = coordinator->watch(session);

    for (auto _ : state) {
        for (int n = 0; n < parallelDownloads; ++n)
            g_object_unref(webkit_network_session_download_uri(session, server.url(n).c_str()));

        using Clock = std::chrono::steady_clock;
        // The clock starts after the downloads are requested, so those calls are not part of a
        // gap. Turns at 0, 1, 9 and 10 ms leave longest at 8 ms.
        struct Probe {
            Clock::time_point last = Clock::now();
            Clock::duration longest{};
        } probe;
        const guint tick = g_timeout_add(
            1,
            [](gpointer data) -> gboolean {
                auto* p = static_cast<Probe*>(data);
                const auto now = Clock::now();
                p->longest = std::max(p->longest, now - p->last);
                p->last = now;
                return G_SOURCE_CONTINUE;
            },
            &probe);
        // The count is checked first, since an empty list has no running record and would pass as
        // finished. Any state but running ends the wait; the loop after it tells success from
        // failure.
        auto finished = [&] {
            if (coordinator->records().size() < parallelDownloads) return false;
            for (const auto& record : coordinator->records())
                if (record->state().is(DownloadRecord::State::Kind::running)) return false;
            return true;
        };
        // The 1 ms timer also keeps the blocking iteration below returning, so this limit is
        // noticed even when no download makes progress.
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (!finished() && Clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
        // The timer holds a pointer to probe on this stack frame, so it must go before the
        // iteration's scope ends.
        g_source_remove(tick);
        for (const auto& record : coordinator->records())
            if (!record->state().is(DownloadRecord::State::Kind::finished))
                state.SkipWithError("a download did not finish");

        state.SetIterationTime(std::chrono::duration<double>(probe.longest).count());
        // Records left here would count towards the next iteration's four and could end its wait
        // early.
        coordinator->clearCompleted();
        // The next iteration downloads the same four file names.
        std::filesystem::remove_all(folder + "/Downloads");
    }
    state.counters["downloads"] = parallelDownloads;
    state.counters["MiB_each"] = static_cast<double>(fileBytes) / (1024 * 1024);
    std::filesystem::remove_all(folder);
}
// The count is fixed because the library otherwise picks it from the reported time: a stall of a
// few milliseconds would call for many rounds of 80 MiB.
BENCHMARK(BM_LongestMainThreadStallWithFourDownloads)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
