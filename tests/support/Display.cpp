#include "support/Display.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

namespace norvale::test {

void ensureDisplay() {
    static bool ready = false;
    if (ready) return;
    if (!g_getenv("DISPLAY") && !g_getenv("WAYLAND_DISPLAY"))
        FAIL() << "no display: run the tests through scripts/test-session (make test)";
    // Under a full parallel run the display can be slow to accept a new
    // client; a few tries keep that from failing an unrelated test. GTK
    // counts itself set up after the first try even when that one opened no
    // display, and then says yes to every later one, so the later tries open
    // the display themselves. Without a default display every widget's style
    // would be computed with no style provider, which crashes in GTK.
    bool opened = gtk_init_check() && gdk_display_get_default();
    for (int attempt = 1; attempt < 10 && !opened; ++attempt) {
        g_usleep(200 * 1000);
        opened = gdk_display_open(nullptr) && gdk_display_get_default();
    }
    ASSERT_TRUE(opened) << "GTK could not open the display";
    ready = true;
}

namespace {

// The private X server, stopped when the process ends.
struct PrivateServer {
    GSubprocess* process = nullptr;
    ~PrivateServer() {
        if (!process) return;
        g_subprocess_force_exit(process);
        g_subprocess_wait(process, nullptr, nullptr);
        g_object_unref(process);
    }
};

}  // namespace

void usePrivateDisplay() {
    static PrivateServer server;
    if (server.process) return;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // Silent, so it holds none of the test's output open, and gone with the
    // test process even when that one crashes or is killed.
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(
        static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    g_subprocess_launcher_set_child_setup(
        launcher, [](gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); }, nullptr, nullptr);
    // Xvfb writes the display number it chose to descriptor 3.
    g_subprocess_launcher_take_fd(launcher, fds[1], 3);
    GError* error = nullptr;
    server.process = g_subprocess_launcher_spawn(launcher, &error, "Xvfb", "-displayfd", "3", "-screen", "0",
                                                 "1280x800x24", "-nolisten", "tcp", nullptr);
    g_object_unref(launcher);
    ASSERT_TRUE(server.process) << (error ? error->message : "Xvfb did not start");
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb named no display";
    g_setenv("DISPLAY", (":" + number).c_str(), TRUE);
}

bool runXdotool(const std::vector<std::string>& arguments) {
    std::vector<const char*> argv{"xdotool"};
    for (const auto& a : arguments) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    int status = 0;
    GError* error = nullptr;
    const bool ran = g_spawn_sync(
        nullptr, const_cast<char**>(argv.data()), nullptr,
        static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
        nullptr, nullptr, nullptr, nullptr, &status, &error);
    if (error) g_error_free(error);
    return ran && g_spawn_check_wait_status(status, nullptr);
}

bool runMainLoopUntil(const std::function<bool()>& done, double timeoutSeconds) {
    const gint64 end = g_get_monotonic_time() + static_cast<gint64>(timeoutSeconds * 1e6);
    GMainContext* context = g_main_context_default();
    // A tick every 10 ms so a blocking iteration wakes to re-check the deadline.
    const guint tick = g_timeout_add(
        10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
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
    g_timeout_add(
        static_cast<guint>(seconds * 1000),
        [](gpointer data) -> gboolean {
            *static_cast<bool*>(data) = true;
            return G_SOURCE_REMOVE;
        },
        &over);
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

GtkWidget* menuItemLabelled(GtkWidget* widget, const std::string& label) {
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (std::string(G_OBJECT_TYPE_NAME(child)) == "GtkModelButton") {
            char* text = nullptr;
            g_object_get(child, "text", &text, nullptr);
            const bool same = text && label == text;
            g_free(text);
            if (same) return child;
        }
        if (GtkWidget* found = menuItemLabelled(child, label)) return found;
    }
    return nullptr;
}

namespace {

// Counts the presses and releases of one kind of input that a widget's
// capture phase sees: it starts at the native, so it sees every event
// before the widget under the pointer or the focus does.
struct InputSeen {
    GdkEventType press;
    GdkEventType release;
    int presses = 0;
    int releases = 0;
};

gboolean countInput(GtkEventControllerLegacy*, GdkEvent* event, gpointer data) {
    auto* seen = static_cast<InputSeen*>(data);
    if (gdk_event_get_event_type(event) == seen->press) ++seen->presses;
    if (gdk_event_get_event_type(event) == seen->release) ++seen->releases;
    return GDK_EVENT_PROPAGATE;
}

GtkEventController* watchInput(GtkWidget* widget, InputSeen& seen) {
    GtkEventController* controller = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
    g_signal_connect(controller, "event", G_CALLBACK(countInput), &seen);
    gtk_widget_add_controller(widget, controller);
    return controller;
}

}  // namespace

bool clickAndWait(GtkWidget* native) {
    InputSeen seen{GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE};
    GtkEventController* controller = watchInput(native, seen);
    // Press and release go out together: a press held while the machine is
    // slow would outlast the click gestures' timeouts and be no click.
    const bool clicked =
        runXdotool({"click", "1"}) && runMainLoopUntil([&] { return seen.presses > 0 && seen.releases > 0; });
    gtk_widget_remove_controller(native, controller);
    return clicked;
}

bool pressAndWait(const std::string& keys) {
    const int count = 1 + static_cast<int>(std::count(keys.begin(), keys.end(), '+'));
    InputSeen seen{GDK_KEY_PRESS, GDK_KEY_RELEASE};
    std::vector<std::pair<GtkWidget*, GtkEventController*>> watched;
    GListModel* toplevels = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(toplevels); ++i) {
        auto* window = GTK_WIDGET(g_list_model_get_item(toplevels, i));
        watched.emplace_back(window, watchInput(window, seen));
    }
    const bool handled = runXdotool({"key", "--clearmodifiers", keys}) &&
                         runMainLoopUntil([&] { return seen.presses >= count && seen.releases >= seen.presses; });
    for (auto& [window, controller] : watched) {
        gtk_widget_remove_controller(window, controller);
        g_object_unref(window);
    }
    return handled;
}

bool clickMiddleOf(GtkWidget* widget) {
    GtkWidget* native = GTK_WIDGET(gtk_widget_get_native(widget));
    if (!native) return false;
    const graphene_point_t middle = GRAPHENE_POINT_INIT(static_cast<float>(gtk_widget_get_width(widget)) / 2,
                                                        static_cast<float>(gtk_widget_get_height(widget)) / 2);
    graphene_point_t at;
    if (!gtk_widget_compute_point(widget, native, &middle, &at)) return false;
    const auto pointTo = [&](const graphene_point_t& point) {
        double dx = 0, dy = 0;
        gtk_native_get_surface_transform(GTK_NATIVE(native), &dx, &dy);
        return runXdotool({"mousemove", "--sync", std::to_string(static_cast<int>(point.x + dx)),
                           std::to_string(static_cast<int>(point.y + dy))});
    };
    if (!pointTo(at)) return false;
    spinMainLoop(0.1);
    const bool still = runMainLoopUntil([&] {
        graphene_point_t now;
        if (!gtk_widget_compute_point(widget, native, &middle, &now)) return false;
        if (static_cast<int>(now.x) != static_cast<int>(at.x) || static_cast<int>(now.y) != static_cast<int>(at.y)) {
            at = now;
            pointTo(at);
            return false;
        }
        GtkWidget* hit = gtk_widget_pick(native, at.x, at.y, GTK_PICK_DEFAULT);
        return hit && (hit == widget || gtk_widget_is_ancestor(hit, widget));
    });
    if (!still) ADD_FAILURE() << "the widget to click never came to rest under the pointer";
    // A switch takes its new state at the end of its slide, on a later
    // frame: the click is over once it has.
    int turned = 0;
    const gulong turning = GTK_IS_SWITCH(widget) ? g_signal_connect(widget, "notify::active",
                                                                    G_CALLBACK(+[](GtkWidget*, GParamSpec*, int* count) {
                                                                        ++*count;
                                                                    }),
                                                                    &turned)
                                                 : 0;
    bool clicked = still && clickAndWait(native);
    if (clicked && turning && !runMainLoopUntil([&] { return turned > 0; })) {
        ADD_FAILURE() << "the switch never turned";
        clicked = false;
    }
    if (turning) g_signal_handler_disconnect(widget, turning);
    return clicked;
}

}  // namespace norvale::test
