#include "chrome/SidebarPointerRegion.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <vector>

namespace norvale {

namespace {

// Every live region; the watchers of all windows report to each of them.
std::vector<SidebarPointerRegion*>& regions() {
    static std::vector<SidebarPointerRegion*> all;
    return all;
}

constexpr const char* watcherKey = "norvale-pointer-watcher";

// The event's point in the window widget's own coordinates. The window sees
// the events of its popovers too (a page's context menu, the sidebar's
// menus), and those come in the popover's own surface coordinates: each
// popup's place in its parent surface is added on the way up to the
// window's surface. None for an event of a surface the window does not hold.
std::optional<std::pair<double, double>> windowPoint(GtkWidget* window, GdkEvent* event) {
    double x = 0, y = 0;
    if (!event || !gdk_event_get_position(event, &x, &y)) return std::nullopt;
    GtkNative* native = gtk_widget_get_native(window);
    GdkSurface* windowSurface = native ? gtk_native_get_surface(native) : nullptr;
    GdkSurface* surface = gdk_event_get_surface(event);
    while (surface && surface != windowSurface && GDK_IS_POPUP(surface)) {
        x += gdk_popup_get_position_x(GDK_POPUP(surface));
        y += gdk_popup_get_position_y(GDK_POPUP(surface));
        surface = gdk_popup_get_parent(GDK_POPUP(surface));
    }
    if (!surface || surface != windowSurface) return std::nullopt;
    double dx = 0, dy = 0;
    gtk_native_get_surface_transform(native, &dx, &dy);
    return std::make_pair(x - dx, y - dy);
}

gboolean onWindowEvent(GtkEventControllerLegacy* controller, GdkEvent* event, gpointer) {
    GtkWidget* window = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
    const GdkEventType type = gdk_event_get_event_type(event);
    const bool primaryButton = (type == GDK_BUTTON_PRESS || type == GDK_BUTTON_RELEASE) &&
                               gdk_button_event_get_button(event) == GDK_BUTTON_PRIMARY;
    if (type == GDK_MOTION_NOTIFY || primaryButton || type == GDK_ENTER_NOTIFY) {
        double x = 0, y = 0;
        if (gdk_event_get_position(event, &x, &y))
            SidebarPointerRegion::reportPointer(window, windowPoint(window, event));
    } else if (type == GDK_LEAVE_NOTIFY) {
        SidebarPointerRegion::reportPointer(window, std::nullopt);
    }
    return GDK_EVENT_PROPAGATE;
}

// Where the pointer is in the window widget's own coordinates, asked of the
// window's surface; none when the platform cannot tell.
std::optional<std::pair<double, double>> pointerInWindow(GtkWidget* window) {
    GtkNative* native = gtk_widget_get_native(window);
    GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
    GdkSeat* seat = surface ? gdk_display_get_default_seat(gdk_surface_get_display(surface)) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    double x = 0, y = 0;
    if (!pointer) return std::nullopt;
    gdk_surface_get_device_position(surface, pointer, &x, &y, nullptr);
    double dx = 0, dy = 0;
    gtk_native_get_surface_transform(native, &dx, &dy);
    return std::make_pair(x - dx, y - dy);
}

void onWindowEnter(GtkEventControllerMotion* controller, double x, double y, gpointer) {
    GtkWidget* window = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
    // A crossing into one of the window's popovers comes in that popover's
    // coordinates: the pointer's place on the window's own surface is asked
    // instead.
    GtkNative* entered = nullptr;
    if (GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller)))
        entered = gtk_native_get_for_surface(gdk_event_get_surface(event));
    if (entered && GTK_WIDGET(entered) == window) {
        SidebarPointerRegion::reportPointer(window, std::make_pair(x, y));
        return;
    }
    SidebarPointerRegion::reportPointer(window, pointerInWindow(window));
}

void onWindowLeave(GtkEventControllerMotion* controller, gpointer) {
    GtkWidget* window = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
    SidebarPointerRegion::reportPointer(window, std::nullopt);
}

// One watcher per window, for the life of the window: it sees each event
// before any widget inside the window and never stops it.
void ensureWatcher(GtkWidget* window) {
    if (g_object_get_data(G_OBJECT(window), watcherKey)) return;
    g_object_set_data(G_OBJECT(window), watcherKey, GINT_TO_POINTER(1));
    GtkEventController* legacy = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(legacy, GTK_PHASE_CAPTURE);
    g_signal_connect(legacy, "event", G_CALLBACK(onWindowEvent), nullptr);
    gtk_widget_add_controller(window, legacy);
    // Crossing events reach controllers apart from the others.
    GtkEventController* motion = gtk_event_controller_motion_new();
    gtk_event_controller_set_propagation_phase(motion, GTK_PHASE_CAPTURE);
    g_signal_connect(motion, "enter", G_CALLBACK(onWindowEnter), nullptr);
    g_signal_connect(motion, "leave", G_CALLBACK(onWindowLeave), nullptr);
    gtk_widget_add_controller(window, motion);
}

}  // namespace

SidebarPointerRegion::SidebarPointerRegion(Changed changed)
    : Glib::ObjectBase("NorvaleSidebarPointerRegion"), changed_(std::move(changed)) {
    set_can_target(false);
    set_can_focus(false);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    regions().push_back(this);
    g_signal_connect_swapped(gobj(), "notify::root",
                             G_CALLBACK(+[](SidebarPointerRegion* self) { self->watchRoot(); }), this);
}

SidebarPointerRegion::~SidebarPointerRegion() { std::erase(regions(), this); }

bool SidebarPointerRegion::pointerInside(EventWindow window, double x, double y, double width, double height) {
    return window == EventWindow::same && x >= 0 && y >= 0 && x < width && y < height;
}

void SidebarPointerRegion::reportPointer(GtkWidget* window, std::optional<std::pair<double, double>> point) {
    // A report may destroy a region (the view it serves rebuilds); walk a copy
    // and skip those already gone.
    const std::vector<SidebarPointerRegion*> current = regions();
    for (SidebarPointerRegion* region : current)
        if (std::find(regions().begin(), regions().end(), region) != regions().end()) region->report(window, point);
}

void SidebarPointerRegion::report(GtkWidget* window, const std::optional<std::pair<double, double>>& point) {
    if (!changed_ || !gobj()) return;
    GtkWidget* own = GTK_WIDGET(gtk_widget_get_root(gobj()));
    if (!own) return;
    bool inside = false;
    if (own == window && point) {
        graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(point->first), static_cast<float>(point->second));
        graphene_point_t local;
        if (gtk_widget_compute_point(window, gobj(), &in, &local))
            inside = pointerInside(EventWindow::same, local.x, local.y, get_width(), get_height());
    }
    // The callback may replace itself; call a copy.
    const Changed changed = changed_;
    changed(inside);
}

void SidebarPointerRegion::watchRoot() {
    if (GtkRoot* root = gtk_widget_get_root(gobj())) ensureWatcher(GTK_WIDGET(root));
}

}  // namespace norvale
