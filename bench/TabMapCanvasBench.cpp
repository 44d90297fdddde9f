// The tab map canvas at its largest: 64 open cards with thumbnails and 500
// closed ones, in a 1280 × 800 window under GTK's cairo renderer (the
// software path). Each iteration is one frame of the canvas drawn anew,
// timed from the frame clock's before-paint to its after-paint (layout,
// snapshot and render); the median of the 100 frames of a run is the
// "median_ms" counter. Measured with the whole map fitted (scale 0.15,
// where card text is too small to read and is not drawn) and at scale 1
// (about twenty cards on screen, every one with its title and status line).
// Also the writing of the 564 card frames into the window's geometry.
// Needs a display: run it through bench/run in the test session (make bench).

#include "tabmap/TabMapCanvas.hpp"

#include "BenchSupport.hpp"

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <gtkmm.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace norvale;
using norvale::bench::haveDisplay;
using norvale::bench::reportMedian;

namespace {

constexpr int openCards = 64;
constexpr int closedPerOpen = 8;  // 512, the last twelve left out: 500 closed cards
constexpr int closedCards = 500;
constexpr int framesPerRun = 100;

GObjectHolder<GdkTexture> thumbnail(int index) {
    const int w = 240, h = 131;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.96, 0.96, 0.95);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.2 + 0.01 * index, 0.4, 0.7);
    cairo_rectangle(cr, 0, 0, w, 28);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    GBytes* bytes = g_bytes_new(cairo_image_surface_get_data(surface), static_cast<gsize>(stride * h));
    GdkTexture* texture = gdk_memory_texture_new(w, h, GDK_MEMORY_DEFAULT, bytes, static_cast<gsize>(stride));
    g_bytes_unref(bytes);
    cairo_surface_destroy(surface);
    return GObjectHolder<GdkTexture>::adopt(texture);
}

SavedTab tab(const std::string& title, const std::string& url) {
    SavedTab t;
    t.id = Uuid::random();
    t.title = title;
    t.url = url;
    return t;
}

struct MapWindow {
    Gtk::Window window;
    TabMapCanvas* canvas = nullptr;
    std::shared_ptr<TabMapGeometry> geometry = std::make_shared<TabMapGeometry>();
    TabMapCanvas::Inputs inputs;
    std::unique_ptr<bench::FrameTimes> frames;

    MapWindow() {
        // Each open tab with the closed pages opened from it, placed as the
        // window model places them.
        TabMapState map;
        int closed = 0;
        for (int i = 0; i < openCards; ++i) {
            const SavedTab open = tab("An open page about topic number " + std::to_string(i),
                                      "https://site" + std::to_string(i) + ".example.org/articles/today");
            map.place(open, std::nullopt);
            inputs.openIDs.insert(open.id);
            inputs.images[open.id] = thumbnail(i);
            for (int j = 0; j < closedPerOpen && closed < closedCards; ++j, ++closed)
                map.place(tab("A page read earlier, number " + std::to_string(closed),
                              "https://old" + std::to_string(closed) + ".example.com/post"),
                          open.id);
        }
        inputs.nodes = map.nodes;
        inputs.geometry = geometry;

        window.set_default_size(1280, 800);
        window.set_decorated(false);
        canvas = Gtk::make_managed<TabMapCanvas>();
        window.set_child(*canvas);
        canvas->update(inputs, MapViewportRequest::fresh(MapViewportRequest::Action::fit));
        window.present();
        while (!canvas->get_mapped() || canvas->get_width() == 0) g_main_context_iteration(nullptr, TRUE);

        frames = std::make_unique<bench::FrameTimes>(GTK_WIDGET(window.gobj()));
        // Every frame draws the canvas anew, as a pan or a zoom does.
        gtk_widget_add_tick_callback(
            GTK_WIDGET(canvas->gobj()),
            [](GtkWidget* widget, GdkFrameClock*, gpointer) -> gboolean {
                gtk_widget_queue_draw(widget);
                return G_SOURCE_CONTINUE;
            },
            nullptr, nullptr);
    }

    void request(MapViewportRequest::Action action) { canvas->update(inputs, MapViewportRequest::fresh(action)); }

    double nextFrame() { return frames->next(); }
};

MapWindow& mapWindow() {
    static MapWindow* window = [] {
        bench::requireCairoDisplay();
        return new MapWindow();
    }();
    return *window;
}

void runFrames(benchmark::State& state, bool atScaleOne) {
    if (!haveDisplay(state)) return;
    MapWindow& w = mapWindow();
    w.request(MapViewportRequest::Action::fit);
    for (int i = 0; i < 3; ++i) w.nextFrame();
    if (atScaleOne) {
        // From the fitted 0.15 up to 1: about ten steps of 1.2.
        while (w.canvas->model().scale() < 1) w.request(MapViewportRequest::Action::zoomIn);
    }
    for (int i = 0; i < 10; ++i) w.nextFrame();  // warm up: textures, glyph caches, layouts
    state.counters["scale"] = w.canvas->model().scale();
    std::vector<double> times;
    for (auto _ : state) {
        const double seconds = w.nextFrame();
        times.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    reportMedian(state, std::move(times));
}

void BM_MapFrameFitted(benchmark::State& state) { runFrames(state, false); }
void BM_MapFrameAtScaleOne(benchmark::State& state) { runFrames(state, true); }

void BM_PublishCardFrames(benchmark::State& state) {
    if (!haveDisplay(state)) return;
    MapWindow& w = mapWindow();
    for (auto _ : state) {
        w.canvas->publishCardFrames();
        benchmark::DoNotOptimize(w.geometry->frames.size());
    }
    state.counters["cards"] = static_cast<double>(w.geometry->frames.size());
}

}  // namespace

BENCHMARK(BM_MapFrameFitted)->Iterations(framesPerRun)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapFrameAtScaleOne)->Iterations(framesPerRun)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PublishCardFrames)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
