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
#include "foundation/Preferences.hpp"
#include "foundation/Scheduler.hpp"
#include "model/store/BrowserStore.hpp"
#include "panels/bookmarks/BookmarksPanel.hpp"
#include "chrome/AddressField.hpp"
#include "services/bookmarks/BookmarkStore.hpp"

#include <benchmark/benchmark.h>
#include <gtkmm.h>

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
    std::optional<bench::KeyTimer> keys;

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
        bench::presentBrowserWindow(window, *root);
        store->setOverlay(BrowserOverlay::Kind::bookmarks);
        while (!panel || !panel->get_mapped()) g_main_context_iteration(nullptr, TRUE);
        keys.emplace(GTK_WIDGET(window.gobj()),
                     bench::KeyTimer::View{[this] { return GTK_EDITABLE(panel->searchField().entry().gobj()); },
                                           [this] { panel->flush(); },
                                           [this] {
                                               panel->setQuery("");
                                               panel->flush();
                                           }});
    }
    ~BookmarksWindow() { store->tearDown(); }
};

void BM_KeyToBookmarkRows(benchmark::State& state) {
    bench::requireCairoDisplay();
    static BookmarksWindow* shown = [] {
        auto* w = new BookmarksWindow(std::nullopt);
        w->bookmarks->importRecords(population(BookmarkStore::maximumBookmarks, "example.org"));
        w->panel->flush();
        return w;
    }();
    BookmarksWindow& w = *shown;
    for (auto _ : state) state.SetIterationTime(w.keys->typeWords(words));
    w.keys->report(state, bench::KeyTimer::parts);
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
    bench::requireCairoDisplay();
    std::vector<double> stalls, totals;
    int run = 0;
    for (auto _ : state) {
        const std::string file = bench::temporaryFolder() + "/bookmarks-" + std::to_string(run) + ".json";
        BookmarksWindow w(AtomicJSONFile(file, BookmarkStore::maximumFileBytes));
        const std::string path = exportFile(run++);
        for (int i = 0; i < 5; ++i) g_main_context_iteration(nullptr, FALSE);
        bench::StallProbe probe;
        const gint64 start = g_get_monotonic_time();
        w.panel->importChosenFile(path);
        while (w.panel->importing() || w.bookmarks->writing() || !w.panel->message())
            g_main_context_iteration(nullptr, TRUE);
        const double total = (g_get_monotonic_time() - start) / 1e3;
        // The stall that ends the wait (the main loop's last turn) counts too.
        const double longest = probe.longestUntilNow() * 1e3;
        if (w.bookmarks->bookmarks().size() != BookmarkStore::maximumBookmarks)
            state.SkipWithError("the import did not add every bookmark");
        stalls.push_back(longest);
        totals.push_back(total);
        state.SetIterationTime(total / 1e3);
        std::remove(file.c_str());
    }
    state.counters["longest_stall_ms"] = *std::max_element(stalls.begin(), stalls.end());
    state.counters["median_stall_ms"] = bench::percentileOf(stalls, 50);
    state.counters["import_ms"] = bench::percentileOf(totals, 50);
}
BENCHMARK(BM_ImportStall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
