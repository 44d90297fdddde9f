#pragma once

// Helpers shared by the benchmarks.

#include "services/bookmarks/Bookmark.hpp"

#include <benchmark/benchmark.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace Gtk {
class Window;
class Widget;
}  // namespace Gtk

namespace norvale::bench {

// Starts `server` listening on 127.0.0.1 at a free port, and gives the port.
inline int listenOnLoopback(SoupServer* server) {
    soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr);
    GSList* uris = soup_server_get_uris(server);
    const int port = uris ? g_uri_get_port(static_cast<GUri*>(uris->data)) : 0;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    return port;
}

// A fresh folder under the system's temporary folder, removed with everything
// in it when the holder goes.
class TemporaryFolder {
public:
    TemporaryFolder() {
        char* dir = g_dir_make_tmp("norvale-bench-XXXXXX", nullptr);
        path_ = dir ? dir : "/tmp";
        g_free(dir);
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// One temporary folder per benchmark process, removed when the process ends.
inline const std::string& temporaryFolder() {
    static const TemporaryFolder folder;
    return folder.path();
}

// Realistic bookmarks: distinct addresses of ordinary length, a folder on two
// in three, dated one second apart.
inline std::vector<Bookmark> sampleBookmarks(std::size_t count) {
    std::vector<Bookmark> records;
    for (std::size_t i = 0; i < count; ++i) {
        Bookmark b;
        b.id = Uuid::random();
        b.title = "A page about topic number " + std::to_string(i);
        b.address = "https://www.example.com/articles/" + std::to_string(i) + "/a-reasonably-long-path?ref=list";
        b.folder = i % 3 ? "Reading / Later" : "";
        b.modified = Date{700000000.0 + double(i)};
        records.push_back(std::move(b));
    }
    return records;
}

// The pixels a window puts on the screen, read back from the X server's
// damage reports: a measure of a frame's work that does not depend on the
// machine's load. Reads nothing (always 0) off X11. In DamageMeter.cpp, away
// from the X headers' macros.
class DamageMeter {
public:
    explicit DamageMeter(GtkWidget* window);
    ~DamageMeter();
    DamageMeter(const DamageMeter&) = delete;
    DamageMeter& operator=(const DamageMeter&) = delete;

    // The pixels damaged since the last call (each counted once).
    long take();

private:
    void* display_ = nullptr;
    unsigned long damage_ = 0;
    unsigned long region_ = 0;
};

inline double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Times a window's frames, each from its frame clock's before-paint to its
// after-paint (update, layout, snapshot and render), in wall-clock seconds
// and in this thread's processor seconds (less swayed by other processes on
// the machine), with the pixels each frame put on the screen (unless
// `meterDamage` is false: then 0, and no round trip to the X server after
// each frame). Start it once the window is mapped.
class FrameTimes {
public:
    struct Frame {
        double seconds = 0;
        double cpuSeconds = 0;
        long damagedPixels = 0;
    };
    explicit FrameTimes(GtkWidget* window, bool meterDamage = true);
    ~FrameTimes();
    FrameTimes(const FrameTimes&) = delete;
    FrameTimes& operator=(const FrameTimes&) = delete;

    // Runs the main loop until one more frame has been painted; its seconds.
    double next();
    const Frame& last() const { return frames_.back(); }
    std::vector<Frame>& frames() { return frames_; }

private:
    std::optional<DamageMeter> damage_;
    GdkFrameClock* clock_ = nullptr;
    gulong beforePaint_ = 0;
    gulong afterPaint_ = 0;
    gint64 paintStart_ = 0;
    double cpuStart_ = 0;
    std::vector<Frame> frames_;
};

// The given percentile (0...100) of `values`, as it comes (seconds, pixels).
inline double percentileOf(std::vector<double> values, std::size_t per100) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * per100 / 100)];
}

// Whether there is a display to draw on; skips the benchmark when not.
inline bool haveDisplay(benchmark::State& state) {
    if (g_getenv("DISPLAY") || g_getenv("WAYLAND_DISPLAY")) return true;
    state.SkipWithError("no display: run through the test session (make bench)");
    return false;
}

// The median of a run's times in seconds, as the "median_ms" counter.
inline void reportMedian(benchmark::State& state, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    if (!times.empty()) state.counters["median_ms"] = times[times.size() / 2] * 1000;
}

// Runs the main loop until `done` holds; false when `limit` seconds passed
// first.
bool iterateUntil(const std::function<bool()>& done, double limit = 60);
// Runs the main loop for `seconds`.
void spin(double seconds);

// GTK with the cairo renderer (the software path the frame benchmarks time),
// gtkmm, the visual kit and the light appearance, once per process. False
// without a display.
bool startCairoDisplay();
// The same, for a benchmark that cannot go on without a display: it stops
// the process with the reason.
void requireCairoDisplay();
// Shows `root` as the whole of `window`: 1280 × 800, no decorations.
void presentBrowserWindow(Gtk::Window& window, Gtk::Widget& root);

// Times a key typed into a view's field until its rows are drawn, the way
// the view benchmarks measure typing: each key inserts one character where
// the cursor is, as the entry does for a typed key; the view's refresh that
// the key asked for runs right then (so that it is timed on its own), and
// the time runs until the end of the frame painted after it.
class KeyTimer {
public:
    struct View {
        // The field the keys go to.
        std::function<GtkEditable*()> field;
        // The refresh a key asks for, run at once; none for a view that
        // refreshes as the text changes.
        std::function<void()> refresh;
        // Empties the query and the rows it shows (before each word).
        std::function<void()> clear;
    };
    // Start it once `window` is mapped: it waits until the window has
    // settled, so that the frames of the view coming in (its opening
    // animation) are not counted as the first keys' work.
    KeyTimer(GtkWidget* window, View view, bool meterDamage = true);

    // Asks for a frame and runs the main loop until it has painted.
    void waitForPaint();
    // Runs the main loop until the window paints no more frames of its own.
    void waitUntilSettled();
    // One key: the seconds until its rows have painted.
    double press(const std::string& character);
    // Types every word key by key, each after clearing; every key is kept.
    // The run's seconds (its keys' together).
    double typeWords(const std::vector<std::string>& words);

    // Every key timed so far, in seconds (pixels for the damage).
    struct Keys {
        std::vector<double> toPainted;  // key to painted rows, the wait for the frame included
        std::vector<double> work;       // the refresh and the painting frame alone
        std::vector<double> refresh;
        std::vector<double> paint;
        std::vector<double> paintCPU;
        std::vector<double> damage;
    };
    const Keys& keys() const { return keys_; }

    // Which counters report() sets besides "median_ms", "p99_ms",
    // "work_median_ms" and "work_p99_ms".
    enum Counters : unsigned {
        keyAndWork = 0,
        // "refresh_…" and "paint_…" medians and 99th percentiles
        parts = 1,
        // "paint_cpu_median_ms", "paint_cpu_p99_ms"
        paintCPU = 2,
        // "damage_kpx_per_key": the pixels (thousands) a key's frame put on
        // the screen, on average
        damage = 4,
    };
    void report(benchmark::State& state, unsigned counters = keyAndWork) const;

    FrameTimes& frames() { return frames_; }

private:
    GtkWidget* window_;
    View view_;
    FrameTimes frames_;
    double lastPaint_ = 0;
    Keys keys_;
};

// Times an act until the end of the first painted frame at which a
// condition holds: opening a panel to its first frame, or to its list drawn.
class PaintedAfter {
public:
    // Start it once `window` is mapped.
    explicit PaintedAfter(GtkWidget* window);
    ~PaintedAfter();
    PaintedAfter(const PaintedAfter&) = delete;
    PaintedAfter& operator=(const PaintedAfter&) = delete;

    // Starts the clock, runs `act` and waits for the first frame painted
    // after it at whose end `drawn` holds (any frame without `drawn`); its
    // seconds are added to times(). False when no such frame came within
    // `limit` seconds.
    bool time(const std::function<void()>& act, std::function<bool()> drawn = {}, double limit = 30);
    // When the last act started (monotonic microseconds).
    gint64 started() const { return actStarted_; }
    std::vector<double>& times() { return times_; }

private:
    GdkFrameClock* clock_ = nullptr;
    gulong afterPaint_ = 0;
    std::function<bool()> drawnWhen_;
    gint64 waiting_ = 0;
    gint64 actStarted_ = 0;
    std::vector<double> times_;
};

// The longest gap between two turns of a 1 ms timer on the main loop: how
// long the window could not answer. It counts from its making.
class StallProbe {
public:
    StallProbe();
    ~StallProbe();
    StallProbe(const StallProbe&) = delete;
    StallProbe& operator=(const StallProbe&) = delete;

    // In seconds, between two turns of the timer.
    double longest() const { return longest_ / 1e6; }
    // The same, counting the gap from the last turn to now as well.
    double longestUntilNow() const;

private:
    guint timer_ = 0;
    gint64 last_;
    gint64 longest_ = 0;
};

}  // namespace norvale::bench
