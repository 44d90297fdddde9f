/* A preloaded probe for start-up timelines: writes the monotonic time (µs)
 * of the main thread's start-up milestones to $STARTUP_TRACE_FILE, one
 * "name time" a line, for any GTK 4 / WebKitGTK 6.0 browser:
 *   libraries   every shared library is loaded and relocated (this
 *               library's constructor runs just before the program's)
 *   startup     the application's startup signal
 *   display     the display is opened
 *   window      the first top-level window is mapped
 *   frame       the first frame of that window is drawn
 *   webview     the first web view is realized
 * Only classes that are trivial to set up are touched before the program
 * does; the web process and the page's request are seen from outside.
 * Build: bench/profile-startup does. Never linked into the browser. */

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <stdio.h>
#include <stdlib.h>

static FILE *out;

static void mark(const char *name) {
    if (!out) return;
    fprintf(out, "%s %" G_GINT64_FORMAT "\n", name, g_get_monotonic_time());
    fflush(out);
}

static gboolean once(const char *name) {
    static GHashTable *seen;
    if (!seen) seen = g_hash_table_new(g_str_hash, g_str_equal);
    if (g_hash_table_contains(seen, name)) return FALSE;
    g_hash_table_add(seen, (gpointer)name);
    mark(name);
    return TRUE;
}

static void afterPaint(GdkFrameClock *clock, gpointer data) {
    (void)data;
    once("frame");
    g_signal_handlers_disconnect_by_func(clock, afterPaint, NULL);
}

static gboolean onMap(GSignalInvocationHint *hint, guint n, const GValue *values, gpointer data) {
    (void)hint; (void)n; (void)data;
    GObject *object = g_value_get_object(&values[0]);
    if (GTK_IS_WINDOW(object) && once("window")) {
        GdkFrameClock *clock = gtk_widget_get_frame_clock(GTK_WIDGET(object));
        if (clock) g_signal_connect(clock, "after-paint", G_CALLBACK(afterPaint), NULL);
        return FALSE;
    }
    return TRUE;
}

static gboolean onSignal(GSignalInvocationHint *hint, guint n, const GValue *values, gpointer data) {
    (void)hint; (void)n; (void)values;
    once(data);
    return FALSE;
}

static gboolean onWebView(GSignalInvocationHint *hint, guint n, const GValue *values, gpointer data) {
    (void)hint; (void)n; (void)data;
    if (WEBKIT_IS_WEB_VIEW(g_value_get_object(&values[0]))) { once("webview"); return FALSE; }
    return TRUE;
}

static void hook(GType type, const char *signal, GSignalEmissionHook func, const char *name);

static gboolean onDisplay(GSignalInvocationHint *hint, guint n, const GValue *values, gpointer data) {
    (void)hint; (void)n; (void)values; (void)data;
    /* The process that opens the display is the browser: its web processes
     * start later and must not inherit the probe. */
    unsetenv("STARTUP_TRACE_FILE");
    unsetenv("LD_PRELOAD");
    once("display");
    g_type_class_ref(GTK_TYPE_WIDGET);
    hook(GTK_TYPE_WIDGET, "map", onMap, NULL);
    hook(GTK_TYPE_WIDGET, "realize", onWebView, NULL);
    return FALSE;
}

static void hook(GType type, const char *signal, GSignalEmissionHook func, const char *name) {
    guint id = g_signal_lookup(signal, type);
    if (id) g_signal_add_emission_hook(id, 0, func, (gpointer)name, NULL);
}

__attribute__((constructor)) static void startupTraceInit(void) {
    const char *path = getenv("STARTUP_TRACE_FILE");
    if (!path || !*path) return;
    out = fopen(path, "a");
    /* A launcher that execs the browser passes the probe on, so the browser
     * marks "libraries" again after it; the last mark of a name counts. The
     * variables go once the display is open (onDisplay). */
    mark("libraries");
    g_type_class_ref(G_TYPE_APPLICATION);
    g_type_class_ref(GDK_TYPE_DISPLAY_MANAGER);
    hook(G_TYPE_APPLICATION, "startup", onSignal, "startup");
    hook(GDK_TYPE_DISPLAY_MANAGER, "display-opened", onDisplay, NULL);
}
