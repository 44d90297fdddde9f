// How long the sidebar's tab list takes to follow one tab's change in a
// window of 64 tabs and 64 groups, up to the painted picture: the change,
// the list's rebuild, the layout of the window and the drawing of every
// pixel of it (needs a display; run inside scripts/test-session). One frame
// at 60 Hz is 16.7 ms.
// - a tab's title changes: only its row redraws;
// - a tab moves into another group: the list lays out its rows again.

#include "model/session/SessionRepository.hpp"
#include "model/store/BrowserStore.hpp"
#include "services/favicons/FaviconService.hpp"
#include "sidebar/SidebarTabList.hpp"

#include "BenchSupport.hpp"

#include <benchmark/benchmark.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <string>

using namespace norvale;

namespace {

class NoIcons : public FaviconLoading {
public:
    void image(std::vector<std::string>, GCancellable*, std::function<void(FaviconImage)> done) override {
        done(FaviconImage());
    }
};

struct ListWindow {
    ManualScheduler clock;
    NoIcons icons;
    std::shared_ptr<BrowserStore> store;
    Gtk::Window window;
    SidebarTabList* list = nullptr;
    bool mapped = false;

    ListWindow() {
        // A restored window, whose tabs sleep but the selected one, as after
        // a start.
        BrowserSession session;
        for (int i = 0; i < 64; ++i) {
            SavedTab saved;
            saved.id = Uuid::random();
            saved.url = "https://site" + std::to_string(i) + ".example/page";
            saved.title = "A page about topic " + std::to_string(i);
            session.tabs.push_back(saved);
        }
        session.selectedID = session.tabs[0].id;
        SessionRepository repository(bench::temporaryFolder() + "/sidebar-session-v1.json");
        repository.save(session);
        BrowserStore::Services services;
        services.repository = repository;
        services.websiteDataStore = GObjectHolder<WebKitNetworkSession>::adopt(webkit_network_session_new_ephemeral());
        services.scheduler = &clock;
        services.favicons = &icons;
        store = BrowserStore::create(std::move(services));
        std::vector<SidebarGroup> groups;
        for (int i = 0; i < 64; ++i) groups.push_back({Uuid::random(), "Group " + std::to_string(i), i % 4 == 3});
        store->groups.set(groups);
        const auto& tabs = store->tabs.get();
        for (std::size_t i = 0; i < tabs.size(); ++i)
            if (i % 2) tabs[i]->groupID.set(groups[i % groups.size()].id);
        list = Gtk::make_managed<SidebarTabList>(*store, SidebarTabList::Actions{});
        list->set_size_request(300, 760);
        window.set_default_size(320, 800);
        window.set_child(*list);
        window.present();
        const gint64 deadline = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
        while (!list->get_mapped() && g_get_monotonic_time() < deadline) {
            g_main_context_iteration(nullptr, FALSE);
            g_usleep(1000);
        }
        mapped = list->get_mapped();
        list->rebuildNow();
    }
    ~ListWindow() {
        window.unset_child();
        store->tearDown();
    }
};

// Lays the window out again where it stands and draws all of it, as the
// frame after a change does.
void layOutAndPaint(ListWindow& shown) {
    GtkWidget* list = GTK_WIDGET(shown.list->gobj());
    GtkAllocation at;
    gtk_widget_get_allocation(list, &at);
    int minimum = 0, natural = 0;
    gtk_widget_measure(list, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, &natural, nullptr, nullptr);
    gtk_widget_measure(list, GTK_ORIENTATION_VERTICAL, at.width, &minimum, &natural, nullptr, nullptr);
    gtk_widget_size_allocate(list, &at, -1);
    GtkWidget* window = GTK_WIDGET(shown.window.gobj());
    const int width = gtk_widget_get_width(window), height = gtk_widget_get_height(window);
    GdkPaintable* paintable = gtk_widget_paintable_new(window);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    const graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
    GdkTexture* texture = gsk_renderer_render_texture(gtk_native_get_renderer(GTK_NATIVE(window)), node, &viewport);
    benchmark::DoNotOptimize(texture);
    g_object_unref(texture);
    if (node) gsk_render_node_unref(node);
    g_object_unref(paintable);
}

bool ready() {
    static const bool ok = [] {
        if (!g_getenv("DISPLAY") || !gtk_init_check()) return false;
        Gtk::init_gtkmm_internals();
        return true;
    }();
    return ok;
}

void BM_TabListAfterOneTitleChange(benchmark::State& state) {
    if (!ready()) {
        state.SkipWithError("no display");
        return;
    }
    ListWindow shown;
    if (!shown.mapped) {
        state.SkipWithError("the window did not come on screen");
        return;
    }
    auto tab = shown.store->tabs.get()[20];
    int n = 0;
    for (auto _ : state) {
        tab->title.set("Title " + std::to_string(++n));
        layOutAndPaint(shown);
    }
}
BENCHMARK(BM_TabListAfterOneTitleChange)->Unit(benchmark::kMillisecond);

void BM_TabListAfterOneGroupChange(benchmark::State& state) {
    if (!ready()) {
        state.SkipWithError("no display");
        return;
    }
    ListWindow shown;
    if (!shown.mapped) {
        state.SkipWithError("the window did not come on screen");
        return;
    }
    auto tab = shown.store->tabs.get()[20];
    const auto& groups = shown.store->groups.get();
    std::size_t n = 0;
    for (auto _ : state) {
        tab->groupID.set(groups[++n % groups.size()].id);
        shown.list->rebuildNow();
        layOutAndPaint(shown);
    }
}
BENCHMARK(BM_TabListAfterOneGroupChange)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
