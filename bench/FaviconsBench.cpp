// Icon decoding and loading, as the main thread sees it:
// - decoding the largest allowed source (an 8192 × 2048 PNG) on the decode
//   workers: time to the answer on the main thread and the peak memory the
//   decode adds;
// - 64 icon lookups at once through the real service and HTTP client against
//   a server on its own thread: the longest gap between main-loop turns.

#include "services/favicons/FaviconDecoder.hpp"
#include "services/favicons/FaviconService.hpp"

#include <benchmark/benchmark.h>
#include <libsoup/soup.h>

#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

using namespace norvale;

namespace {

Bytes encodePng(int width, int height, bool gradient) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    gdk_pixbuf_fill(pixbuf, 0x3366ccff);
    if (gradient) {
        guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
        const int stride = gdk_pixbuf_get_rowstride(pixbuf);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                guchar* p = pixels + y * stride + x * 4;
                p[0] = static_cast<guchar>(x);
                p[1] = static_cast<guchar>(y);
                p[2] = static_cast<guchar>(x ^ y);
            }
    }
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, "compression", "1", nullptr);
    g_object_unref(pixbuf);
    Bytes out(buffer, buffer + size);
    g_free(buffer);
    return out;
}

double residentMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void iterateUntil(const std::function<bool()>& done) {
    while (!done()) g_main_context_iteration(nullptr, TRUE);
}

void BM_DecodeLargestPngOffTheMainThread(benchmark::State& state) {
    const Bytes largest = encodePng(faviconLargestSourceSide, 2048, false);
    double peakAdded = 0;
    for (auto _ : state) {
        // The resident size, sampled while the worker decodes.
        const double before = residentMiB();
        std::atomic<bool> decoding{true};
        double peak = before;
        std::thread sampler([&] {
            while (decoding) {
                peak = std::max(peak, residentMiB());
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
        bool answered = false;
        decodeFaviconImageInBackground(largest, nullptr, [&](std::optional<FaviconImage> image) {
            answered = true;
            benchmark::DoNotOptimize(image);
        });
        iterateUntil([&] { return answered; });
        decoding = false;
        sampler.join();
        peakAdded = std::max(peakAdded, peak - before);
    }
    state.counters["peak_MB"] = peakAdded;
    state.counters["input_KB"] = static_cast<double>(largest.size()) / 1024.0;
}
BENCHMARK(BM_DecodeLargestPngOffTheMainThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// A server on its own thread and main context, so its work is not counted as
// the client's main-thread time.
class IconServer {
public:
    explicit IconServer(Bytes icon) : icon_(std::move(icon)) {
        thread_ = std::thread([this] { run(); });
        while (port_ == 0) std::this_thread::yield();
    }
    ~IconServer() {
        g_main_loop_quit(loop_);
        thread_.join();
    }
    std::string url(int i) const {
        return "http://127.0.0.1:" + std::to_string(port_.load()) + "/icon-" + std::to_string(i) + ".png";
    }

private:
    void run() {
        GMainContext* context = g_main_context_new();
        g_main_context_push_thread_default(context);
        loop_ = g_main_loop_new(context, FALSE);
        SoupServer* server = soup_server_new(nullptr, nullptr);
        soup_server_add_handler(
            server, nullptr,
            [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer self) {
                const Bytes& icon = static_cast<IconServer*>(self)->icon_;
                soup_server_message_set_status(message, 200, nullptr);
                soup_server_message_set_response(message, "image/png", SOUP_MEMORY_STATIC,
                                                 reinterpret_cast<const char*>(icon.data()), icon.size());
            },
            this, nullptr);
        // A listening socket of our own: the default backlog of 10 would
        // drop the other connections' first packets, and their retries a
        // second later would be counted as the client's time.
        GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
        GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
        GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
        g_socket_bind(socket, address, TRUE, nullptr);
        g_socket_set_listen_backlog(socket, 256);
        g_socket_listen(socket, nullptr);
        soup_server_listen_socket(server, socket, static_cast<SoupServerListenOptions>(0), nullptr);
        g_object_unref(socket);
        g_object_unref(address);
        g_object_unref(loopback);
        GSList* uris = soup_server_get_uris(server);
        const int port = g_uri_get_port(static_cast<GUri*>(uris->data));
        g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
        port_ = port;
        g_main_loop_run(loop_);
        soup_server_disconnect(server);
        g_object_unref(server);
        g_main_loop_unref(loop_);
        g_main_context_pop_thread_default(context);
        g_main_context_unref(context);
    }

    Bytes icon_;
    std::thread thread_;
    std::atomic<int> port_{0};
    GMainLoop* loop_ = nullptr;
};

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// How long the main loop goes without a turn, from a tick every millisecond;
// for the longest gap also the main thread's own CPU time in it, which tells
// the loop's work apart from the machine giving the thread no time.
struct StallMeter {
    double lastWall = static_cast<double>(g_get_monotonic_time()) / 1e3;
    double lastCpu = threadCpuMs();
    double longest = 0;
    double longestCpu = 0;

    static gboolean tick(gpointer data) {
        auto* m = static_cast<StallMeter*>(data);
        const double wall = static_cast<double>(g_get_monotonic_time()) / 1e3;
        const double cpu = threadCpuMs();
        if (wall - m->lastWall > m->longest) {
            m->longest = wall - m->lastWall;
            m->longestCpu = cpu - m->lastCpu;
        }
        m->lastWall = wall;
        m->lastCpu = cpu;
        return G_SOURCE_CONTINUE;
    }
};

void BM_SixtyFourIconLoadsAtOnce(benchmark::State& state) {
    const Bytes icon = encodePng(256, 256, true);
    IconServer server(icon);
    std::vector<double> stalls, stallCpu;
    for (auto _ : state) {
        FaviconService service(std::make_unique<FaviconHTTPClient>());  // empty cache each time
        StallMeter meter;
        const guint tick = g_timeout_add(1, StallMeter::tick, &meter);
        int answered = 0;
        for (int i = 0; i < 64; ++i)
            service.image({server.url(i)}, nullptr, [&](FaviconImage image) {
                ++answered;
                benchmark::DoNotOptimize(image);
            });
        iterateUntil([&] { return answered == 64; });
        g_source_remove(tick);
        stalls.push_back(meter.longest);
        stallCpu.push_back(meter.longestCpu);
    }
    // The median over the iterations of each one's longest stall, and the worst.
    std::vector<double> sorted = stalls;
    std::sort(sorted.begin(), sorted.end());
    state.counters["longest_stall_ms"] = sorted[sorted.size() / 2];
    state.counters["worst_stall_ms"] = sorted.back();
    const auto worst = std::max_element(stalls.begin(), stalls.end()) - stalls.begin();
    state.counters["worst_stall_cpu_ms"] = stallCpu[static_cast<std::size_t>(worst)];
    state.counters["icon_KB"] = static_cast<double>(icon.size()) / 1024.0;
}
BENCHMARK(BM_SixtyFourIconLoadsAtOnce)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
