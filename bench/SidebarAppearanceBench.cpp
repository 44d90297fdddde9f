// The main-thread cost of one page-appearance pass of a floating sidebar over
// a 1280 × 800 page (needs a display for the second; run inside
// scripts/test-session):
// - measuring: the visible area's snapshot, as the engine hands it over, cut
//   to the 300-pixel strip under the sidebar, scaled to 32 pixels wide and
//   reduced to its mean luminance;
// - measuring on the main thread a real snapshot of a 1280 × 800 page as
//   the engine hands it over: on the CPU after downloading the whole visible
//   area, and through the window's renderer, which draws only the strip
//   scaled to 32 pixels wide and hands back only that;
// - the whole pass on the real engine: the media refresh of 64 tabs, the
//   snapshot request and the measurement, from the start of the pass to the
//   new scheme (this includes the web process's time to draw the snapshot).

#include "BenchSupport.hpp"
#include "sidebar/PageAppearance.hpp"
#include "sidebar/SidebarView.hpp"

#include "model/store/BrowserStore.hpp"
#include "services/favicons/FaviconService.hpp"

#include <benchmark/benchmark.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <libsoup/soup.h>

#include <chrono>
#include <vector>

using namespace norvale;

namespace {

// Iterates the main loop until `done`, for at most 20 seconds.
bool iterateUntil(const std::function<bool()>& done) {
    const gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
    while (!done()) {
        if (g_get_monotonic_time() > deadline) return false;
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(1000);
    }
    return true;
}

class NoIcons : public FaviconLoading {
public:
    void image(std::vector<std::string>, GCancellable*, std::function<void(FaviconImage)> done) override {
        done(FaviconImage());
    }
};

// One dark page on 127.0.0.1, in this process, on the main loop.
class DarkPageServer {
public:
    DarkPageServer() : server_(soup_server_new(nullptr, nullptr)) {
        soup_server_add_handler(
            server_, nullptr,
            [](SoupServer*, SoupServerMessage* message, const char*, GHashTable*, gpointer) {
                static const std::string body = "<body style='margin:0;background:#111;color:#eee;font:16px "
                                                "sans-serif'><h1>Evening</h1><p>A dark page.</p></body>";
                soup_server_message_set_status(message, 200, nullptr);
                soup_server_message_set_response(message, "text/html; charset=utf-8", SOUP_MEMORY_STATIC,
                                                 body.data(), body.size());
            },
            nullptr, nullptr);
        port_ = bench::listenOnLoopback(server_);
    }
    ~DarkPageServer() {
        soup_server_disconnect(server_);
        g_object_unref(server_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/page"; }

private:
    SoupServer* server_;
    int port_ = 0;
};

// A page-sized texture: light above, a dark band across the middle.
GdkTexture* pageTexture(int width, int height) {
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(std::size_t(y) * width + x) * 4];
            const std::uint8_t v = (y > height / 3 && y < height / 2) ? 30 : 235;
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    GBytes* bytes = g_bytes_new(pixels.data(), pixels.size());
    GdkTexture* texture = gdk_memory_texture_new(width, height, GDK_MEMORY_B8G8R8A8_PREMULTIPLIED, bytes, width * 4);
    g_bytes_unref(bytes);
    return texture;
}

void BM_MeasureStripOf1280x800Snapshot(benchmark::State& state) {
    GdkTexture* texture = pageTexture(1280, 800);
    for (auto _ : state) benchmark::DoNotOptimize(stripLuminance(texture, 1280, PageStrip{300, 800}));
    g_object_unref(texture);
}
BENCHMARK(BM_MeasureStripOf1280x800Snapshot)->Unit(benchmark::kMicrosecond);

// A window showing the dark page at 1280 × 800, and one snapshot of it.
struct ShownPage {
    DarkPageServer server;
    NoIcons icons;
    std::shared_ptr<BrowserStore> store;
    Gtk::Window* window = nullptr;
    GdkTexture* snapshot = nullptr;
    GskRenderer* renderer = nullptr;

    bool open() {
        if (!g_getenv("DISPLAY") || !gtk_init_check()) return false;
        Gtk::init_gtkmm_internals();
        BrowserStore::Services services;
        services.websiteDataStore = GObjectHolder<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
        services.privacy = WindowPrivacy::privateWindow;
        services.favicons = &icons;
        store = BrowserStore::create(std::move(services));
        store->openTab(*WebAddress::parse(server.url()));
        auto tab = store->selectedTab();
        tab->ensureWebView();
        window = new Gtk::Window();
        window->set_default_size(1280, 800);
        window->set_decorated(false);
        gtk_window_set_child(window->gobj(), GTK_WIDGET(tab->webView()));
        window->present();
        if (!iterateUntil([&] { return !webkit_web_view_is_loading(tab->webView()) && window->get_mapped(); }))
            return false;
        webkit_web_view_get_snapshot(
            tab->webView(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                *static_cast<GdkTexture**>(data) =
                    webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            },
            &snapshot);
        if (!iterateUntil([&] { return snapshot != nullptr; })) return false;
        renderer = gtk_native_get_renderer(GTK_NATIVE(window->gobj()));
        return renderer != nullptr;
    }
    ~ShownPage() {
        if (snapshot) g_object_unref(snapshot);
        if (window) {
            gtk_window_set_child(window->gobj(), nullptr);
            delete window;
        }
        if (store) store->tearDown();
    }
};

void BM_MeasureEngineSnapshot(benchmark::State& state) {
    ShownPage shown;
    if (!shown.open()) {
        state.SkipWithError("no display or no snapshot");
        return;
    }
    const bool throughRenderer = state.range(0) != 0;
    const double viewWidth = 1280;
    for (auto _ : state)
        benchmark::DoNotOptimize(throughRenderer
                                     ? stripLuminance(shown.renderer, shown.snapshot, viewWidth, PageStrip{300, 800})
                                     : stripLuminance(shown.snapshot, viewWidth, PageStrip{300, 800}));
    state.SetLabel(std::string(throughRenderer ? G_OBJECT_TYPE_NAME(shown.renderer) : "cpu") + " " + G_OBJECT_TYPE_NAME(shown.snapshot) + " " +
                   std::to_string(gdk_texture_get_width(shown.snapshot)) + "x" +
                   std::to_string(gdk_texture_get_height(shown.snapshot)));
}
BENCHMARK(BM_MeasureEngineSnapshot)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PageAppearancePassOn1280x800Page(benchmark::State& state) {
    if (!g_getenv("DISPLAY") || !gtk_init_check()) {
        state.SkipWithError("no display");
        return;
    }
    Gtk::init_gtkmm_internals();
    DarkPageServer server;
    ManualScheduler clock;
    NoIcons icons;
    BrowserStore::Services services;
    services.websiteDataStore = GObjectHolder<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
    services.privacy = WindowPrivacy::privateWindow;
    services.scheduler = &clock;
    services.favicons = &icons;
    auto store = BrowserStore::create(std::move(services));
    for (int i = 0; i < 64; ++i) store->openTab(*WebAddress::parse(server.url()));
    store->selectTab(store->tabs.get().front()->id());
    auto tab = store->selectedTab();
    tab->ensureWebView();

    int measured = 0;
    SidebarView::Options options;
    options.scheduler = &clock;
    options.snapshotter = [&](WebKitWebView* view, PageStrip strip, GCancellable* cancellable,
                              std::function<void(PageAppearancePass::Measurement)> done) {
        PageAppearancePass::engineSnapshot()(view, strip, cancellable,
                                             [&, done](PageAppearancePass::Measurement m) {
                                                 done(m);
                                                 ++measured;
                                             });
    };
    Gtk::Window window;
    Gtk::Overlay stage;
    auto* sidebar = Gtk::make_managed<SidebarView>(store, options);
    sidebar->set_halign(Gtk::Align::START);
    sidebar->set_size_request(300, -1);
    gtk_overlay_set_child(stage.gobj(), GTK_WIDGET(tab->webView()));
    stage.add_overlay(*sidebar);
    window.set_default_size(1280, 800);
    window.set_decorated(false);
    window.set_child(stage);
    window.present();
    const bool ready = iterateUntil([&] {
        clock.runDue();
        return !webkit_web_view_is_loading(tab->webView()) && sidebar->get_mapped();
    }) && iterateUntil([&] {
        // A pass that found the view without a size yet waits for the next.
        if (measured == 0) clock.advance(PageAppearancePass::interval);
        return measured > 0;
    });
    if (!ready) state.SkipWithError("the page or the first pass did not come");

    double requestSeconds = 0;
    for (auto _ : state) {
        if (!ready) break;
        const int before = measured;
        const auto start = std::chrono::steady_clock::now();
        clock.advance(PageAppearancePass::interval);
        // The pass's own turn on the main thread: the media refresh and the
        // snapshot request.
        requestSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!iterateUntil([&] { return measured > before; })) {
            state.SkipWithError("a pass did not end");
            break;
        }
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    if (state.iterations() > 0) state.counters["request_ms"] = 1000 * requestSeconds / double(state.iterations());
    window.unset_child();
    gtk_overlay_set_child(stage.gobj(), nullptr);
    store->tearDown();
}
BENCHMARK(BM_PageAppearancePassOn1280x800Page)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
