// The tab map over a real window's content (sidebar, chrome, page stage,
// map view and morph surface) with 64 awake tabs whose pages come from
// 127.0.0.1, in a 1900 × 1000 window under GTK's cairo renderer (the
// software path), on the real frame clock. Needs a display: run it in the
// test session.
// - BM_MapOpeningWith64AwakeTabs: from the toggle to the first painted
//   frame ("first_frame_ms"), and to the last of the 64 thumbnails taken
//   ("thumbnails_s").
// - BM_MorphFrame: the frames of the opening morph, whose page picture is
//   1600 px wide, each from the frame clock's before-paint to its
//   after-paint ("median_ms"), over several morphs.
// - BM_ToggleToFirstMorphFrame: from the toggle to the end of the first
//   frame painted with the moving rectangle on screen ("median_ms"): the
//   wait for the card, the page snapshot and the set-up included.

#include "BenchSupport.hpp"
#include "app/BrowserWindowController.hpp"
#include "chrome/BrowserRootView.hpp"
#include "foundation/Preferences.hpp"
#include "model/store/BrowserStore.hpp"
#include "page/tab/BrowserTab.hpp"
#include "services/favicons/FaviconService.hpp"
#include "tabmap/TabMapMorph.hpp"
#include "tabmap/TabMapView.hpp"

#include <benchmark/benchmark.h>
#include <gtkmm.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using namespace norvale;

namespace {

constexpr int awakeTabs = 64;

class NoIcons : public FaviconLoading {
public:
    void image(std::vector<std::string>, GCancellable*, std::function<void(FaviconImage)> done) override {
        done(FaviconImage());
    }
};

void iterateUntil(const std::function<bool()>& done) {
    while (!done()) g_main_context_iteration(nullptr, TRUE);
}

template <class T>
T* findWidget(Gtk::Widget& widget) {
    if (auto* found = dynamic_cast<T*>(&widget)) return found;
    for (Gtk::Widget* child = widget.get_first_child(); child; child = child->get_next_sibling())
        if (T* found = findWidget<T>(*child)) return found;
    return nullptr;
}

struct MapWindow {
    NoIcons icons;
    SoupServer* server = soup_server_new(nullptr, nullptr);
    int port = 0;
    std::shared_ptr<BrowserStore> store;
    Gtk::Window window;
    std::optional<bench::FrameTimes> frames;

    MapWindow() {
        soup_server_add_handler(
            server, nullptr,
            [](SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer) {
                const std::string body = std::string("<title>Page ") + path +
                                         "</title><body style='background:#dde8f0;font:16px sans-serif'><h1>Page " +
                                         path + "</h1><p>Timetables, fares and the night trains of the week.</p>";
                soup_server_message_set_status(message, 200, nullptr);
                soup_server_message_set_response(message, "text/html; charset=utf-8", SOUP_MEMORY_COPY, body.data(),
                                                 body.size());
            },
            nullptr, nullptr);
        port = bench::listenOnLoopback(server);
        BrowserStore::Services services;
        services.preferences = std::make_shared<Preferences>(std::nullopt);
        services.websiteDataStore = GObjectHolder<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
        services.favicons = &icons;
        store = BrowserStore::create(std::move(services));
        window.set_default_size(1900, 1000);
        window.set_decorated(false);
        window.set_child(makeWindowContent(store, [](const BrowserCommand&) {}));
        window.present();
        // Each tab opens in front, so each page is laid out once on screen.
        for (int i = 0; i < awakeTabs; ++i) {
            const auto address = WebAddress::parse("http://127.0.0.1:" + std::to_string(port) + "/" + std::to_string(i));
            store->openTab(*address);
            auto tab = store->selectedTab();
            iterateUntil([&] {
                return tab->webView() && !tab->isLoading.get() && gtk_widget_get_width(GTK_WIDGET(tab->webView())) > 0;
            });
        }
        frames.emplace(GTK_WIDGET(window.gobj()));
    }
    ~MapWindow() {
        store->tearDown();
        soup_server_disconnect(server);
        g_object_unref(server);
    }

    TabMapView* map() { return findWidget<TabMapView>(window); }
    TabMapMorphSurface& surface() { return *findWidget<TabMapMorphSurface>(window); }
    void open() {
        store->toggleTabMap();
    }
    // Closed, its morph ended and the page back, the frames painted.
    void closeMap() {
        if (store->tabMapVisible()) store->toggleTabMap();
        iterateUntil([&] { return !store->tabMapVisible() && !map(); });
        iterateUntil([&] { return !surface().presentation().shown; });
        for (int i = 0; i < 3; ++i) {
            gtk_widget_queue_draw(GTK_WIDGET(window.gobj()));
            frames->next();
        }
    }
};

MapWindow& mapWindow() {
    static MapWindow* shown = [] {
        bench::requireCairoDisplay();
        return new MapWindow();
    }();
    return *shown;
}

void BM_MapOpeningWith64AwakeTabs(benchmark::State& state) {
    if (!bench::haveDisplay(state)) return;
    MapWindow& w = mapWindow();
    std::vector<double> firstFrames, thumbnails;
    for (auto _ : state) {
        w.closeMap();
        const gint64 start = g_get_monotonic_time();
        w.open();
        w.frames->next();
        firstFrames.push_back((g_get_monotonic_time() - start) / 1e6);
        iterateUntil([&] { return w.map() && w.map()->get_mapped() && !w.map()->takingThumbnails(); });
        const double all = (g_get_monotonic_time() - start) / 1e6;
        thumbnails.push_back(all);
        state.SetIterationTime(all);
        if (w.map()->thumbnails().size() != awakeTabs) state.SkipWithError("not every tab got a thumbnail");
    }
    state.counters["first_frame_ms"] = bench::percentileOf(firstFrames, 50) * 1000;
    state.counters["thumbnails_s"] = bench::percentileOf(thumbnails, 50);
    w.closeMap();
}
BENCHMARK(BM_MapOpeningWith64AwakeTabs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_MorphFrame(benchmark::State& state) {
    if (!bench::haveDisplay(state)) return;
    MapWindow& w = mapWindow();
    std::vector<double> frames;
    int pictureWidth = 0;
    for (auto _ : state) {
        w.closeMap();
        w.open();
        iterateUntil([&] { return w.surface().animating(); });
        double run = 0;
        while (w.surface().animating()) {
            const double frame = w.frames->next();
            frames.push_back(frame);
            run += frame;
        }
        if (w.surface().picture()) pictureWidth = gdk_texture_get_width(w.surface().picture());
        state.SetIterationTime(run);
    }
    bench::reportMedian(state, frames);
    state.counters["frames"] = static_cast<double>(frames.size());
    state.counters["picture_px"] = pictureWidth;
    w.closeMap();
}
BENCHMARK(BM_MorphFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

void BM_ToggleToFirstMorphFrame(benchmark::State& state) {
    if (!bench::haveDisplay(state)) return;
    MapWindow& w = mapWindow();
    std::vector<double> times;
    for (auto _ : state) {
        w.closeMap();
        const gint64 start = g_get_monotonic_time();
        w.open();
        iterateUntil([&] { return w.surface().presentation().shown; });
        w.frames->next();
        const double t = (g_get_monotonic_time() - start) / 1e6;
        times.push_back(t);
        state.SetIterationTime(t);
    }
    bench::reportMedian(state, times);
    w.closeMap();
}
BENCHMARK(BM_ToggleToFirstMorphFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
