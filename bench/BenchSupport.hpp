#pragma once

// Helpers shared by the benchmarks.

#include "services/bookmarks/Bookmark.hpp"

#include <benchmark/benchmark.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>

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

// Times a window's frames, each from its frame clock's before-paint to its
// after-paint (update, layout, snapshot and render). Start it once the
// window is mapped.
class FrameTimes {
public:
    explicit FrameTimes(GtkWidget* window) {
        GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
        g_signal_connect_swapped(clock, "before-paint",
                                 G_CALLBACK(+[](FrameTimes* self) { self->paintStart_ = g_get_monotonic_time(); }),
                                 this);
        g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](FrameTimes* self) {
                                     self->frames_.push_back((g_get_monotonic_time() - self->paintStart_) / 1e6);
                                 }),
                                 this);
    }
    FrameTimes(const FrameTimes&) = delete;
    FrameTimes& operator=(const FrameTimes&) = delete;

    // Runs the main loop until one more frame has been painted; its seconds.
    double next() {
        const std::size_t before = frames_.size();
        while (frames_.size() == before) g_main_context_iteration(nullptr, TRUE);
        return frames_.back();
    }

private:
    gint64 paintStart_ = 0;
    std::vector<double> frames_;
};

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
