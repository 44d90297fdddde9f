// The bookmarks panel at the store's limit of 5000 bookmarks, under GTK's
// cairo renderer.
//
// BM_KeyToBookmarkRows: one character inserted into the search field the way
// the entry does for a typed key, until the frame after it has painted (the
// filter pass over the kept title order, the list model's update and the
// rebinding of the rows on screen; then layout, snapshot and render).
// "median_ms"/"p99_ms" include the wait for the frame clock's next frame;
// "work_median_ms"/"work_p99_ms" are the refresh plus the painting frame
// alone.
//
// BM_ImportStall: an export of 5000 new bookmarks imported into a store that
// writes its file, through the panel's import, while a 1 ms timer runs on the
// main loop; "longest_stall_ms" is the longest gap between two of its ticks
// (how long the window could not answer), "import_ms" the whole import from
// the chosen file to the file written.
// Needs a display: run it through bench/run in the test session (make bench).

#include "BenchSupport.hpp"

#include "chrome/BrowserRootView.hpp"
#include "foundation/Appearance.hpp"
#include "foundation/Preferences.hpp"
#include "foundation/Scheduler.hpp"
#include "foundation/visual/Stylesheet.hpp"
#include "model/store/BrowserStore.hpp"
#include "panels/bookmarks/BookmarksPanel.hpp"
#include "chrome/AddressField.hpp"
#include "services/bookmarks/BookmarkStore.hpp"

#include <benchmark/benchmark.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <vector>

using namespace norvale;

namespace {

// One of them matches nothing: every bookmark is then read.
const std::vector<std::string> words = {"news 12", "shop", "qqq", "docs 4", "example.org/7"};

std::vector<Bookmark> population(std::size_t count, const std::string& host) {
    std::vector<Bookmark> list;
    const char* kinds[] = {"News", "Shop", "Docs", "Blog", "Maps"};
    for (std::size_t i = 0; i < count; ++i) {
        Bookmark b;
        b.id = Uuid::random();
        b.title = std::string(kinds[i % 5]) + " " + std::to_string(i);
        b.address = "https://" + host + "/" + std::to_string(i);
        b.folder = i % 3 ? std::string(kinds[(i / 7) % 5]) : std::string();
        b.favorite = i % 11 == 0;
        list.push_back(std::move(b));
    }
    return list;
}

struct BookmarksWindow {
    ManualScheduler clock;
    std::shared_ptr<Preferences> preferences = std::make_shared<Preferences>(std::nullopt, clock);
    std::shared_ptr<BookmarkStore> bookmarks;
    std::shared_ptr<BrowserStore> store;
    Gtk::Window window;
    BrowserRootView* root = nullptr;
    BookmarksPanel* panel = nullptr;
    std::optional<bench::FrameTimes> frames;
    double lastPaint = 0;
    double lastRefresh = 0;

    explicit BookmarksWindow(std::optional<AtomicJSONFile> file) {
        bookmarks = std::make_shared<BookmarkStore>(std::move(file));
        bookmarks->writeInBackground();
        const std::string path = bench::temporaryFolder() + "/session-v1.json";
        BrowserStore::Services services;
        services.repository = SessionRepository(path);
        services.preferences = preferences;
        services.scheduler = &clock;
        services.websiteDataStore = GObjectHolder<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
        store = BrowserStore::create(std::move(services));
        store->bookmarks = bookmarks;
        BrowserRootView::Parts parts;
        parts.panels[BrowserOverlay::Kind::bookmarks] = [this]() -> Gtk::Widget* {
            panel = Gtk::make_managed<BookmarksPanel>(store, BookmarksPanel::Place::floating);
            return panel->forPlace();
        };
        root = Gtk::make_managed<BrowserRootView>(store, std::move(parts));
        window.set_default_size(1280, 800);
        window.set_decorated(false);
        window.set_child(*root);
        window.present();
        store->setOverlay(BrowserOverlay::Kind::bookmarks);
        while (!panel || !panel->get_mapped()) g_main_context_iteration(nullptr, TRUE);
        frames.emplace(GTK_WIDGET(window.gobj()));
    }
    ~BookmarksWindow() { store->tearDown(); }

    void waitForPaint() {
        gtk_widget_queue_draw(GTK_WIDGET(window.gobj()));
        lastPaint = frames->next();
    }
    double press(const std::string& character) {
        GtkEditable* entry = GTK_EDITABLE(panel->searchField().entry().gobj());
        const gint64 start = g_get_monotonic_time();
        int position = gtk_editable_get_position(entry);
        gtk_editable_insert_text(entry, character.c_str(), -1, &position);
        gtk_editable_set_position(entry, position);
        // The refresh the key asked for, run now so that it is timed alone.
        panel->flush();
        lastRefresh = (g_get_monotonic_time() - start) / 1e6;
        waitForPaint();
        return (g_get_monotonic_time() - start) / 1e6;
    }
};

void setUpDisplay() {
    static bool done = [] {
        g_setenv("GSK_RENDERER", "cairo", TRUE);
        gtk_init();
        Gtk::init_gtkmm_internals();
        ensureVisualKit();
        applyAppearance(AppAppearance::light);
        return true;
    }();
    (void)done;
}

double percentile(std::vector<double> values, std::size_t per100) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, values.size() * per100 / 100)] * 1000;
}

void BM_KeyToBookmarkRows(benchmark::State& state) {
    setUpDisplay();
    static BookmarksWindow* shown = [] {
        auto* w = new BookmarksWindow(std::nullopt);
        w->bookmarks->importRecords(population(BookmarkStore::maximumBookmarks, "example.org"));
        w->panel->flush();
        return w;
    }();
    BookmarksWindow& w = *shown;
    std::vector<double> keys, work, refreshes, paints;
    for (auto _ : state) {
        double run = 0;
        for (const std::string& word : words) {
            w.panel->setQuery("");
            w.panel->flush();
            w.waitForPaint();
            for (char c : word) {
                const double t = w.press(std::string(1, c));
                keys.push_back(t);
                work.push_back(w.lastRefresh + w.lastPaint);
                refreshes.push_back(w.lastRefresh);
                paints.push_back(w.lastPaint);
                run += t;
            }
        }
        state.SetIterationTime(run);
    }
    state.counters["median_ms"] = percentile(keys, 50);
    state.counters["p99_ms"] = percentile(keys, 99);
    state.counters["work_median_ms"] = percentile(work, 50);
    state.counters["work_p99_ms"] = percentile(work, 99);
    state.counters["refresh_median_ms"] = percentile(refreshes, 50);
    state.counters["refresh_p99_ms"] = percentile(refreshes, 99);
    state.counters["paint_median_ms"] = percentile(paints, 50);
    state.counters["paint_p99_ms"] = percentile(paints, 99);
    state.counters["rows_last"] = static_cast<double>(w.panel->rowCount());
}
BENCHMARK(BM_KeyToBookmarkRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// An HTML export of 5000 bookmarks none of which the store has.
std::string exportFile(int run) {
    const std::string path = bench::temporaryFolder() + "/export-" + std::to_string(run) + ".html";
    std::ofstream out(path);
    out << "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n";
    for (const auto& b : population(BookmarkStore::maximumBookmarks, "run" + std::to_string(run) + ".example.net"))
        out << "<DT><A HREF=\"" << b.address << "\">" << b.title << "</A>\n";
    out << "</DL><p>\n";
    return path;
}

void BM_ImportStall(benchmark::State& state) {
    setUpDisplay();
    std::vector<double> stalls, totals;
    int run = 0;
    for (auto _ : state) {
        const std::string file = bench::temporaryFolder() + "/bookmarks-" + std::to_string(run) + ".json";
        BookmarksWindow w(AtomicJSONFile(file, BookmarkStore::maximumFileBytes));
        const std::string path = exportFile(run++);
        for (int i = 0; i < 5; ++i) g_main_context_iteration(nullptr, FALSE);
        gint64 last = g_get_monotonic_time();
        double longest = 0;
        const guint timer = g_timeout_add(1, [](gpointer data) -> gboolean {
            *static_cast<gint64*>(data) = g_get_monotonic_time();
            return G_SOURCE_CONTINUE;
        }, &last);
        const gint64 start = g_get_monotonic_time();
        w.panel->importChosenFile(path);
        while (w.panel->importing() || w.bookmarks->writing() || !w.panel->message()) {
            const gint64 before = last;
            g_main_context_iteration(nullptr, TRUE);
            if (last != before) longest = std::max(longest, (last - before) / 1e3);
        }
        const double total = (g_get_monotonic_time() - start) / 1e3;
        g_source_remove(timer);
        // The stall that ends the wait (the main loop's last turn) counts too.
        longest = std::max(longest, (g_get_monotonic_time() - last) / 1e3);
        if (w.bookmarks->bookmarks().size() != BookmarkStore::maximumBookmarks)
            state.SkipWithError("the import did not add every bookmark");
        stalls.push_back(longest);
        totals.push_back(total);
        state.SetIterationTime(total / 1e3);
        std::remove(file.c_str());
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["longest_stall_ms"] = *std::max_element(stalls.begin(), stalls.end());
    state.counters["median_stall_ms"] = median(stalls);
    state.counters["import_ms"] = median(totals);
}
BENCHMARK(BM_ImportStall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
