/*
 * Counts the pixels drawn in an X11 window since the previous reading: the X server gathers the
 * damage, and take() moves it into a region and adds up its rectangles. The damage object and the
 * region are created once and reused by each reading. While display_ is null, readings give 0 and
 * the destructor frees nothing.
 */
#include "BenchSupport.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xfixes.h>
#include <gdk/x11/gdkx.h>

namespace norvale::bench {

DamageMeter::DamageMeter(GtkWidget* window) {
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (!surface || !GDK_IS_X11_SURFACE(surface)) return;
    Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
    int events = 0, errors = 0;
    if (!XDamageQueryExtension(display, &events, &errors)) return;
    display_ = display;
    damage_ = XDamageCreate(display, gdk_x11_surface_get_xid(surface), XDamageReportNonEmpty);
    region_ = XFixesCreateRegion(display, nullptr, 0);
}

DamageMeter::~DamageMeter() {
    if (!display_) return;
    auto* display = static_cast<Display*>(display_);
    XDamageDestroy(display, damage_);
    XFixesDestroyRegion(display, region_);
}

long DamageMeter::take() {
    if (!display_) return 0;
    auto* display = static_cast<Display*>(display_);
    // The fetch is a round trip: every drawing request sent before it has
    // been handled by then.
    XDamageSubtract(display, damage_, None, region_);
    int count = 0;
    XRectangle bounds;
    XRectangle* rects = XFixesFetchRegionAndBounds(display, region_, &count, &bounds);
    long pixels = 0;
    // A region's rectangles do not overlap, so no pixel counts twice: 100 by 20 and 50 by 10 give
    // 2,500.
    for (int i = 0; i < count; ++i) pixels += long(rects[i].width) * rects[i].height;
    if (rects) XFree(rects);
    return pixels;
}

}  // namespace norvale::bench
