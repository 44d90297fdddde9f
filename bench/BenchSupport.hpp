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
#include <string>
#include <vector>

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
// the machine), with the pixels each frame put on the screen. Start it once
// the window is mapped.
class FrameTimes {
public:
    struct Frame {
        double seconds = 0;
        double cpuSeconds = 0;
        long damagedPixels = 0;
    };
    explicit FrameTimes(GtkWidget* window) : damage_(window) {
        damage_.take();
        GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
        g_signal_connect_swapped(clock, "before-paint", G_CALLBACK(+[](FrameTimes* self) {
                                     self->paintStart_ = g_get_monotonic_time();
                                     self->cpuStart_ = threadSeconds();
                                 }),
                                 this);
        g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](FrameTimes* self) {
                                     Frame frame;
                                     frame.seconds = (g_get_monotonic_time() - self->paintStart_) / 1e6;
                                     frame.cpuSeconds = threadSeconds() - self->cpuStart_;
                                     frame.damagedPixels = self->damage_.take();
                                     self->frames_.push_back(frame);
                                 }),
                                 this);
    }
    FrameTimes(const FrameTimes&) = delete;
    FrameTimes& operator=(const FrameTimes&) = delete;

    // Runs the main loop until one more frame has been painted; its seconds.
    double next() {
        const std::size_t before = frames_.size();
        while (frames_.size() == before) g_main_context_iteration(nullptr, TRUE);
        return frames_.back().seconds;
    }
    const Frame& last() const { return frames_.back(); }
    std::vector<Frame>& frames() { return frames_; }

private:
    DamageMeter damage_;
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

}  // namespace norvale::bench
