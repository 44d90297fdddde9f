// The privacy and site data panel and the console panel in a browser window
// under GTK's cairo renderer.
//
// BM_SiteDataPanelOpensToListDrawn: a network session holding cookies of 500
// domains (added with the cookie manager); the time from setting the overlay
// to the end of the first frame painted with all 500 site rows in the list
// (the panel built, the records fetched from the network process, the rows
// made, laid out, drawn and rendered). 10 openings per run, the panel closed
// and faded out in between; "median_ms" is the median opening. Its stages,
// as medians: "fetch_median_ms" from the overlay set to the model's records
// arrived (the panel built and the network process's answer), and
// "list_median_ms" from then to the frame drawn (the rows made, laid out,
// drawn).
//
// BM_ConsoleAppendScrollsToBottom: the console panel over a page whose
// console holds 300 lines of 4,000 characters; one more such line is
// appended (the oldest goes) and timed to the end of the first frame painted
// with the new line listed and the list scrolled to its bottom. 40 appends
// per run; "median_ms" is the median append.
//
// Needs a display: run it through bench/run in the test session (make bench).

#include "BenchSupport.hpp"

#include "chrome/BrowserRootView.hpp"
#include "foundation/Preferences.hpp"
#include "foundation/WebAddress.hpp"
#include "model/store/BrowserStore.hpp"
#include "page/tab/BrowserTab.hpp"
#include "panels/console/ConsolePanel.hpp"
#include "panels/privacy/SiteDataPanel.hpp"
#include "services/sitedata/SiteDataModel.hpp"

#include <benchmark/benchmark.h>
#include <glib/gstdio.h>
#include <gtkmm.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <vector>

using namespace norvale;

namespace {

constexpr int seededDomains = 500;
constexpr int openingsPerRun = 10;
constexpr int appendsPerRun = 40;
constexpr std::size_t consoleLines = 300;
constexpr std::size_t lineCharacters = 4000;

template <class T>
T* findWidget(Gtk::Widget& widget) {
    if (auto* found = dynamic_cast<T*>(&widget)) return found;
    for (Gtk::Widget* child = widget.get_first_child(); child; child = child->get_next_sibling())
        if (T* found = findWidget<T>(*child)) return found;
    return nullptr;
}

using bench::iterateUntil;
using bench::spin;

struct PanelWindow {
    std::shared_ptr<BrowserStore> store;
    Gtk::Window window;
    BrowserRootView* root = nullptr;
    std::optional<bench::PaintedAfter> painted;
    // When the last site data panel's model had its records (monotonic
    // microseconds; 0 before).
    gint64 recordsArrived = 0;

    PanelWindow() {
        BrowserStore::Services services;
        services.websiteDataStore = GObjectHolder<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
        services.preferences = std::make_shared<Preferences>(std::nullopt);
        store = BrowserStore::create(std::move(services));
        BrowserRootView::Parts parts;
        std::weak_ptr<BrowserStore> weak = store;
        parts.panels[BrowserOverlay::Kind::siteData] = [this, weak]() -> Gtk::Widget* {
            auto s = weak.lock();
            if (!s) return nullptr;
            recordsArrived = 0;
            auto* panel = Gtk::make_managed<SiteDataPanel>(s);
            // Gone with the panel's model.
            panel->model().records.observe([this] {
                if (!recordsArrived) recordsArrived = g_get_monotonic_time();
            });
            return panel->inGlass();
        };
        parts.panels[BrowserOverlay::Kind::console] = [weak]() -> Gtk::Widget* {
            auto s = weak.lock();
            return s ? Gtk::make_managed<ConsolePanel>(s)->inGlass() : nullptr;
        };
        root = Gtk::make_managed<BrowserRootView>(store, std::move(parts));
        bench::presentBrowserWindow(window, *root);
        iterateUntil([&] { return window.get_mapped(); }, 30);
        painted.emplace(GTK_WIDGET(window.gobj()));
    }
    ~PanelWindow() { store->tearDown(); }

    template <class Panel>
    Panel* shown(BrowserOverlay::Kind kind) {
        TransitionBin* bin = root->panelBin(kind);
        return bin ? findWidget<Panel>(*bin) : nullptr;
    }
    // Starts the clock, runs `act`, and waits for the frame that shows it;
    // false when no such frame came within 30 seconds.
    bool time(const std::function<void()>& act, std::function<bool()> drawn) {
        return painted->time(act, std::move(drawn));
    }
    std::vector<double>& times() { return painted->times(); }
};

PanelWindow& panelWindow() {
    static PanelWindow* shown = [] {
        bench::requireCairoDisplay();
        return new PanelWindow();
    }();
    return *shown;
}

void seedCookies(WebKitNetworkSession* session) {
    WebKitCookieManager* cookies = webkit_network_session_get_cookie_manager(session);
    int pending = seededDomains;
    for (int i = 0; i < seededDomains; ++i) {
        const std::string domain = "site" + std::to_string(i) + ".example";
        SoupCookie* cookie = soup_cookie_new("visit", "1", domain.c_str(), "/", 3600);
        webkit_cookie_manager_add_cookie(
            cookies, cookie, nullptr,
            [](GObject* source, GAsyncResult* result, gpointer left) {
                webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, nullptr);
                --*static_cast<int*>(left);
            },
            &pending);
        soup_cookie_free(cookie);
    }
    iterateUntil([&] { return pending == 0; }, 60);
}

void BM_SiteDataPanelOpensToListDrawn(benchmark::State& state) {
    if (!bench::haveDisplay(state)) return;
    PanelWindow& w = panelWindow();
    seedCookies(w.store->websiteDataStore());
    std::vector<double> fetches, lists;
    auto openOnce = [&] {
        const bool drawn = w.time([&] { w.store->setOverlay(BrowserOverlay::Kind::siteData); },
               [&] {
                   auto* panel = w.shown<SiteDataPanel>(BrowserOverlay::Kind::siteData);
                   return panel && !panel->refreshPending() &&
                          panel->siteList().rowIDs().size() == std::size_t(seededDomains);
               });
        if (drawn && w.recordsArrived) {
            fetches.push_back((w.recordsArrived - w.painted->started()) / 1e6);
            lists.push_back(w.times().back() - fetches.back());
        }
        spin(0.3);
        w.store->dismissOverlay();
        spin(0.6);
        return drawn;
    };
    if (!openOnce()) {  // warm-up: first styles and fonts
        state.SkipWithError("the site list was not drawn within 30 seconds");
        return;
    }
    for (auto _ : state) {
        w.times().clear();
        fetches.clear();
        lists.clear();
        for (int i = 0; i < openingsPerRun; ++i)
            if (!openOnce()) {
                state.SkipWithError("the site list was not drawn within 30 seconds");
                return;
            }
        std::vector<double> run = w.times();
        std::sort(run.begin(), run.end());
        state.SetIterationTime(run[run.size() / 2]);
        bench::reportMedian(state, run);
        state.counters["fetch_median_ms"] = bench::percentileOf(fetches, 50) * 1000;
        state.counters["list_median_ms"] = bench::percentileOf(lists, 50) * 1000;
    }
}
BENCHMARK(BM_SiteDataPanelOpensToListDrawn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ConsoleAppendScrollsToBottom(benchmark::State& state) {
    if (!bench::haveDisplay(state)) return;
    PanelWindow& w = panelWindow();
    const std::string page = bench::temporaryFolder() + "/console.html";
    std::ofstream(page) << "<!doctype html><title>console</title>";
    if (!w.store->openTab(*WebAddress::fileAddress(page))) {
        state.SkipWithError("no tab");
        return;
    }
    auto tab = w.store->selectedTab();
    iterateUntil([&] { return !tab->isLoading.get(); }, 30);
    // Long lines that wrap: words of eight letters.
    std::string text;
    for (std::size_t i = 0; text.size() < lineCharacters; ++i) text += "abcdefg" + std::string(1, char('a' + i % 26));
    text.resize(lineCharacters);
    for (std::size_t i = 0; i < consoleLines; ++i) tab->console().append(PageConsole::Level::log, text);
    w.store->showConsole();
    if (!iterateUntil(
            [&] {
                auto* panel = w.shown<ConsolePanel>(BrowserOverlay::Kind::console);
                return panel && panel->list().rowIDs().size() == consoleLines && panel->get_mapped();
            },
            60)) {
        state.SkipWithError("the console was not shown within 60 seconds");
        return;
    }
    spin(0.5);
    auto* panel = w.shown<ConsolePanel>(BrowserOverlay::Kind::console);
    auto adjustment = panel->list().get_vadjustment();
    auto appendOnce = [&] {
        return w.time([&] { tab->console().append(PageConsole::Level::log, text); },
               [&] {
                   const auto& entries = tab->console().entries();
                   const auto& ids = panel->list().rowIDs();
                   return !panel->refreshPending() && !ids.empty() && ids.back() == entries.back().id.text() &&
                          adjustment->get_value() >= adjustment->get_upper() - adjustment->get_page_size() - 1;
               });
    };
    const char* tooSlow = "an appended line was not drawn at the bottom within 30 seconds";
    if (!appendOnce()) {  // warm-up
        state.SkipWithError(tooSlow);
        w.store->dismissOverlay();
        return;
    }
    for (auto _ : state) {
        w.times().clear();
        for (int i = 0; i < appendsPerRun; ++i)
            if (!appendOnce()) {
                state.SkipWithError(tooSlow);
                w.store->dismissOverlay();
                return;
            }
        std::vector<double> run = w.times();
        std::sort(run.begin(), run.end());
        state.SetIterationTime(run[run.size() / 2]);
        bench::reportMedian(state, run);
    }
    w.store->dismissOverlay();
    spin(0.5);
}
BENCHMARK(BM_ConsoleAppendScrollsToBottom)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
