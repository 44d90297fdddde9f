/*
 * Measures GTK frames and typed keys through the frame clock's own signals, on the thread that
 * turns the default main loop. FrameTimes appends one record at each after-paint, and waiting code
 * turns the loop until that list has grown, then reads the newest record. KeyTimer builds on it:
 * it inserts a character, asks for a frame, keeps the refresh and the paint apart from the total,
 * and report() turns the gathered lists into counters. FrameTimes, PaintedAfter and StallProbe
 * hand GLib their raw address, so their destructors must disconnect the handlers or remove the
 * timer.
 */
#include "BenchSupport.hpp"

#include "foundation/Appearance.hpp"
#include "foundation/visual/Stylesheet.hpp"

#include <gtkmm/init.h>
#include <gtkmm/window.h>

namespace norvale::bench {

// FrameTimes

FrameTimes::FrameTimes(GtkWidget* window, bool meterDamage) {
    if (meterDamage) {
        damage_.emplace(window);
        // Drops the damage gathered so far, which would otherwise count towards the first timed
        // frame.
        damage_->take();
    }
    // The reference keeps the clock alive until the destructor has disconnected from it, even if
    // the window goes first.
    clock_ = GDK_FRAME_CLOCK(g_object_ref(gtk_widget_get_frame_clock(window)));
    beforePaint_ = g_signal_connect_swapped(clock_, "before-paint", G_CALLBACK(+[](FrameTimes* self) {
                                                self->paintStart_ = g_get_monotonic_time();
                                                self->cpuStart_ = threadSeconds();
                                            }),
                                            this);
    afterPaint_ = g_signal_connect_swapped(clock_, "after-paint", G_CALLBACK(+[](FrameTimes* self) {
                                               Frame frame;
                                               // Both times are read before the damage is taken, so
                                               // the exchange with the X server is not part of the
                                               // frame's time.
                                               frame.seconds = (g_get_monotonic_time() - self->paintStart_) / 1e6;
                                               frame.cpuSeconds = threadSeconds() - self->cpuStart_;
                                               if (self->damage_) frame.damagedPixels = self->damage_->take();
                                               self->frames_.push_back(frame);
                                           }),
                                           this);
}

FrameTimes::~FrameTimes() {
    g_signal_handler_disconnect(clock_, beforePaint_);
    g_signal_handler_disconnect(clock_, afterPaint_);
    g_object_unref(clock_);
}

double FrameTimes::next() {
    // Blocks without a limit, so something must already have asked for a frame; waitForPaint()
    // queues a draw for this reason.
    const std::size_t before = frames_.size();
    while (frames_.size() == before) g_main_context_iteration(nullptr, TRUE);
    return frames_.back().seconds;
}

// The main loop

bool iterateUntil(const std::function<bool()>& done, double limit) {
    const gint64 end = g_get_monotonic_time() + static_cast<gint64>(limit * 1e6);
    // The condition is tested before the limit, so one that already holds gives true even with a
    // limit of 0. The iteration never blocks, as an idle loop would otherwise sleep past the
    // limit.
    while (!done()) {
        if (g_get_monotonic_time() > end) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(500);
    }
    return true;
}

void spin(double seconds) {
    const gint64 end = g_get_monotonic_time() + static_cast<gint64>(seconds * 1e6);
    while (g_get_monotonic_time() < end)
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
}

// The window

bool startCairoDisplay() {
    static const bool started = [] {
        // Must come before the first window is realized, because GTK reads the variable when it
        // chooses a renderer.
        g_setenv("GSK_RENDERER", "cairo", TRUE);
        if (!gtk_init_check()) return false;
        // gtk_init_check() sets up GTK alone; gtkmm's type wrappers need this call before any
        // gtkmm widget is made.
        Gtk::init_gtkmm_internals();
        ensureVisualKit();
        applyAppearance(AppAppearance::light);
        return true;
    }();
    return started;
}

void requireCairoDisplay() {
    if (!startCairoDisplay()) g_error("no display: run it through the test session (make bench)");
}

void presentBrowserWindow(Gtk::Window& window, Gtk::Widget& root) {
    window.set_default_size(1280, 800);
    window.set_decorated(false);
    window.set_child(root);
    window.present();
}

// KeyTimer

KeyTimer::KeyTimer(GtkWidget* window, View view, bool meterDamage)
    : window_(window), view_(std::move(view)), frames_(window, meterDamage) {
    waitUntilSettled();
}

void KeyTimer::waitUntilSettled() {
    // Settled: no frame for a quarter of a second (a blinking cursor's
    // frames are farther apart); at most 5 s.
    constexpr gint64 quiet = 250000;
    std::size_t seen = frames_.frames().size();
    // Counts as a frame just seen, so even a still window is watched for the whole quiet time.
    // With frames until 200 ms, the wait ends shortly after 450 ms.
    gint64 lastFrame = g_get_monotonic_time();
    iterateUntil(
        [&] {
            const gint64 now = g_get_monotonic_time();
            if (frames_.frames().size() != seen) {
                seen = frames_.frames().size();
                lastFrame = now;
            }
            return now - lastFrame > quiet;
        },
        5);
}

void KeyTimer::waitForPaint() {
    gtk_widget_queue_draw(window_);
    lastPaint_ = frames_.next();
}

double KeyTimer::press(const std::string& character) {
    GtkEditable* entry = view_.field();
    const gint64 start = g_get_monotonic_time();
    int position = gtk_editable_get_position(entry);
    // The insertion moves `position` past the new text; handing it back as the cursor makes the
    // next key land after this one.
    gtk_editable_insert_text(entry, character.c_str(), -1, &position);
    gtk_editable_set_position(entry, position);
    if (view_.refresh) view_.refresh();
    // Covers the insertion too, so a view without a refresh callback still has the work of its
    // text-change handlers counted here.
    const double refreshed = (g_get_monotonic_time() - start) / 1e6;
    waitForPaint();
    const double painted = (g_get_monotonic_time() - start) / 1e6;
    keys_.toPainted.push_back(painted);
    // With a refresh of 2 ms, a wait of 9 ms and a frame of 5 ms, toPainted gets 16 ms and work 7
    // ms.
    keys_.work.push_back(refreshed + lastPaint_);
    keys_.refresh.push_back(refreshed);
    keys_.paint.push_back(lastPaint_);
    keys_.paintCPU.push_back(frames_.last().cpuSeconds);
    keys_.damage.push_back(double(frames_.last().damagedPixels));
    return painted;
}

double KeyTimer::typeWords(const std::vector<std::string>& words) {
    double run = 0;
    for (const std::string& word : words) {
        view_.clear();
        // Paints the emptied view in a frame of its own, so the first key of the word does not pay
        // for the clearing.
        waitForPaint();
        for (char c : word) run += press(std::string(1, c));
    }
    return run;
}

void KeyTimer::report(benchmark::State& state, unsigned counters) const {
    auto ms = [](const std::vector<double>& values, std::size_t per100) { return percentileOf(values, per100) * 1000; };
    // Key to painted rows, the wait for the frame clock's next frame included.
    state.counters["median_ms"] = ms(keys_.toPainted, 50);
    state.counters["p99_ms"] = ms(keys_.toPainted, 99);
    // The work alone: the refresh and the frame that draws it.
    state.counters["work_median_ms"] = ms(keys_.work, 50);
    state.counters["work_p99_ms"] = ms(keys_.work, 99);
    // The flags are bits and combine: `parts | damage` is 5 and sets both groups.
    if (counters & parts) {
        state.counters["refresh_median_ms"] = ms(keys_.refresh, 50);
        state.counters["refresh_p99_ms"] = ms(keys_.refresh, 99);
        state.counters["paint_median_ms"] = ms(keys_.paint, 50);
        state.counters["paint_p99_ms"] = ms(keys_.paint, 99);
    }
    if (counters & paintCPU) {
        state.counters["paint_cpu_median_ms"] = ms(keys_.paintCPU, 50);
        state.counters["paint_cpu_p99_ms"] = ms(keys_.paintCPU, 99);
    }
    if (counters & damage) {
        double damaged = 0;
        for (double d : keys_.damage) damaged += d;
        // A mean, not a percentile: 300,000 pixels over 10 keys give 30.
        state.counters["damage_kpx_per_key"] = keys_.damage.empty() ? 0 : damaged / keys_.damage.size() / 1000;
    }
}

// PaintedAfter

PaintedAfter::PaintedAfter(GtkWidget* window) {
    clock_ = GDK_FRAME_CLOCK(g_object_ref(gtk_widget_get_frame_clock(window)));
    afterPaint_ = g_signal_connect_swapped(clock_, "after-paint", G_CALLBACK(+[](PaintedAfter* self) {
                                               // A zero `waiting_` means no act is being timed. A
                                               // frame at which the condition fails leaves it set,
                                               // so later frames are tested in turn.
                                               if (!self->waiting_ || (self->drawnWhen_ && !self->drawnWhen_())) return;
                                               self->times_.push_back((g_get_monotonic_time() - self->waiting_) / 1e6);
                                               self->waiting_ = 0;
                                           }),
                                           this);
}

PaintedAfter::~PaintedAfter() {
    g_signal_handler_disconnect(clock_, afterPaint_);
    g_object_unref(clock_);
}

bool PaintedAfter::time(const std::function<void()>& act, std::function<bool()> drawn, double limit) {
    drawnWhen_ = std::move(drawn);
    // Set before the act runs, so a frame painted while the act itself turns the main loop can
    // already end the timing.
    waiting_ = actStarted_ = g_get_monotonic_time();
    act();
    // Wakes the loop now and then to look at the clock.
    const guint wake = g_timeout_add(100, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    const gint64 end = actStarted_ + static_cast<gint64>(limit * 1e6);
    while (waiting_ && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, TRUE);
    g_source_remove(wake);
    // Read before the reset below, which keeps a frame arriving after the limit from being
    // recorded as this act's.
    const bool painted = waiting_ == 0;
    waiting_ = 0;
    // Releases whatever the condition captured, which may not outlive this call.
    drawnWhen_ = nullptr;
    return painted;
}

// StallProbe

StallProbe::StallProbe() : last_(g_get_monotonic_time()) {
    timer_ = g_timeout_add(
        1,
        [](gpointer data) -> gboolean {
            auto* self = static_cast<StallProbe*>(data);
            const gint64 now = g_get_monotonic_time();
            self->longest_ = std::max(self->longest_, now - self->last_);
            self->last_ = now;
            return G_SOURCE_CONTINUE;
        },
        this);
}

StallProbe::~StallProbe() { g_source_remove(timer_); }

// Needed right after a blocking call, before the timer has had a turn: with a longest gap of 3 ms
// and 40 ms since the last turn, this gives 0.04 while longest() still gives 0.003.
double StallProbe::longestUntilNow() const { return std::max(longest_, g_get_monotonic_time() - last_) / 1e6; }

}  // namespace norvale::bench
