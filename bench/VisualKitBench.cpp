// Frame times of a window with 20 glass panels under GTK's cairo renderer
// (the software path, where glass costs the most): one panel sweeping and
// all twenty sweeping, each iteration one frame timed from the frame clock's
// before-paint to its after-paint (update, layout, snapshot, render of what
// changed); and the whole window drawn anew (snapshot and render of every
// pixel, as when it first appears or is resized) while one panel sweeps. The
// median of the 100 frames of a run is the "median_ms" counter. Needs a
// display: run it through bench/run in the test session (make bench).

#include "foundation/visual/Glass.hpp"
#include "foundation/visual/IridescentSweep.hpp"
#include "foundation/visual/Stylesheet.hpp"
#include "foundation/visual/Typography.hpp"

#include "BenchSupport.hpp"

#include <benchmark/benchmark.h>
#include <gtkmm.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace norvale;
using norvale::bench::haveDisplay;
using norvale::bench::reportMedian;

namespace {

constexpr int panelCount = 20;
constexpr int framesPerRun = 100;

struct GlassWindow {
    Gtk::Window window;
    std::vector<IridescentSweep*> panels;
    std::unique_ptr<bench::FrameTimes> frames;
    int sweeping = 0;            // how many panels keep sweeping

    GlassWindow() {
        auto* grid = Gtk::make_managed<Gtk::Grid>();
        grid->set_row_spacing(16);
        grid->set_column_spacing(16);
        grid->set_margin(16);
        grid->set_row_homogeneous(true);
        grid->set_column_homogeneous(true);
        useBrowserButtonStyle(*grid);
        for (int i = 0; i < panelCount; ++i) {
            auto* body = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
            body->set_margin(10);
            auto* title = Gtk::make_managed<Gtk::Label>("Panel " + std::to_string(i + 1));
            AppTypography::apply(*title, AppTypography::headline);
            body->append(*title);
            auto* chip = Gtk::make_managed<Gtk::Button>("Open");
            applyBrowserChipButtonStyle(*chip);
            body->append(*chip);
            IridescentSweep* panel = glassPanel(*body, 14, GlassMorph::none);
            panel->set_hexpand(true);
            panel->set_vexpand(true);
            panels.push_back(panel);
            grid->attach(*panel, i % 5, i / 5);
        }
        bench::presentBrowserWindow(window, *grid);
        while (!window.get_mapped()) g_main_context_iteration(nullptr, TRUE);

        frames = std::make_unique<bench::FrameTimes>(GTK_WIDGET(window.gobj()));
        // Keeps frames coming, and the chosen panels sweeping: a finished
        // sweep starts again by the panel coming back on screen.
        gtk_widget_add_tick_callback(
            GTK_WIDGET(window.gobj()),
            [](GtkWidget*, GdkFrameClock*, gpointer data) -> gboolean {
                auto* self = static_cast<GlassWindow*>(data);
                for (int i = 0; i < self->sweeping; ++i)
                    if (self->panels[static_cast<std::size_t>(i)]->progress() >= 1) {
                        self->panels[static_cast<std::size_t>(i)]->set_visible(false);
                        self->panels[static_cast<std::size_t>(i)]->set_visible(true);
                    }
                return G_SOURCE_CONTINUE;
            },
            this, nullptr);
    }

    // Snapshots and renders every pixel of the window; the seconds it took.
    double renderWhole() {
        const gint64 start = g_get_monotonic_time();
        GtkWidget* widget = GTK_WIDGET(window.gobj());
        const int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
        GdkPaintable* paintable = gtk_widget_paintable_new(widget);
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(paintable, snapshot, width, height);
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        const graphene_rect_t viewport =
            GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
        GdkTexture* texture = gsk_renderer_render_texture(gtk_native_get_renderer(GTK_NATIVE(widget)), node, &viewport);
        const double seconds = (g_get_monotonic_time() - start) / 1e6;
        g_object_unref(texture);
        gsk_render_node_unref(node);
        g_object_unref(paintable);
        return seconds;
    }

    // Runs the main loop until one more frame has been painted; its time.
    double nextFrame() { return frames->next(); }
};

GlassWindow& glassWindow() {
    static GlassWindow* window = [] {
        bench::requireCairoDisplay();
        return new GlassWindow();
    }();
    return *window;
}

void runFrames(benchmark::State& state, int sweeping) {
    if (!haveDisplay(state)) return;
    GlassWindow& w = glassWindow();
    w.sweeping = sweeping;
    for (int i = 0; i < 10; ++i) w.nextFrame();  // warm up: first textures, glyph caches
    std::vector<double> times;
    for (auto _ : state) {
        const double seconds = w.nextFrame();
        times.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    reportMedian(state, std::move(times));
}

void BM_OnePanelSweeping(benchmark::State& state) { runFrames(state, 1); }
void BM_AllPanelsSweeping(benchmark::State& state) { runFrames(state, panelCount); }

void BM_WholeWindowRendered(benchmark::State& state) {
    if (!haveDisplay(state)) return;
    GlassWindow& w = glassWindow();
    w.sweeping = 1;
    for (int i = 0; i < 10; ++i) w.nextFrame();
    std::vector<double> times;
    for (auto _ : state) {
        w.nextFrame();  // the sweep moves on, untimed
        const double seconds = w.renderWhole();
        times.push_back(seconds);
        state.SetIterationTime(seconds);
    }
    reportMedian(state, std::move(times));
}

}  // namespace

BENCHMARK(BM_OnePanelSweeping)->Iterations(framesPerRun)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AllPanelsSweeping)->Iterations(framesPerRun)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeWindowRendered)->Iterations(framesPerRun)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
