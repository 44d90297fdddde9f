#include "support/Display.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

namespace norvale::test {

void ensureDisplay() {
    static bool ready = false;
    if (ready) return;
    if (!g_getenv("DISPLAY") && !g_getenv("WAYLAND_DISPLAY"))
        FAIL() << "no display: run the tests through scripts/test-session (make test)";
    ASSERT_TRUE(gtk_init_check()) << "GTK could not open the display";
    ready = true;
}

bool runMainLoopUntil(const std::function<bool()>& done, double timeoutSeconds) {
    const gint64 end = g_get_monotonic_time() + static_cast<gint64>(timeoutSeconds * 1e6);
    GMainContext* context = g_main_context_default();
    // A tick every 10 ms so a blocking iteration wakes to re-check the deadline.
    const guint tick = g_timeout_add(10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool reached = true;
    while (!done()) {
        if (g_get_monotonic_time() > end) {
            reached = false;
            break;
        }
        g_main_context_iteration(context, TRUE);
    }
    g_source_remove(tick);
    return reached;
}

void spinMainLoop(double seconds) {
    bool over = false;
    g_timeout_add(static_cast<guint>(seconds * 1000), [](gpointer data) -> gboolean {
        *static_cast<bool*>(data) = true;
        return G_SOURCE_REMOVE;
    }, &over);
    while (!over) g_main_context_iteration(g_main_context_default(), TRUE);
}

std::vector<GtkWidget*> windowsOn(GtkWindow* parent) {
    std::vector<GtkWidget*> out;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* window = GTK_WINDOW(g_list_model_get_item(toplevels, i));
        if (gtk_window_get_transient_for(window) == parent) out.push_back(GTK_WIDGET(window));
        g_object_unref(window);
    }
    return out;
}

}  // namespace norvale::test
