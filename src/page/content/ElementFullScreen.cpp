#include "page/content/ElementFullScreen.hpp"

namespace norvale {

namespace {

GQuark trackedQuark() {
    static const GQuark quark = g_quark_from_static_string("norvale-element-full-screen-tracked");
    return quark;
}

GQuark fullScreenQuark() {
    static const GQuark quark = g_quark_from_static_string("norvale-element-full-screen");
    return quark;
}

gboolean entered(WebKitWebView* view, gpointer) {
    g_object_set_qdata(G_OBJECT(view), fullScreenQuark(), GINT_TO_POINTER(TRUE));
    return FALSE;
}

gboolean left(WebKitWebView* view, gpointer) {
    g_object_set_qdata(G_OBJECT(view), fullScreenQuark(), nullptr);
    return FALSE;
}

}  // namespace

void trackElementFullScreen(WebKitWebView* view) {
    if (!view || g_object_get_qdata(G_OBJECT(view), trackedQuark())) return;
    g_object_set_qdata(G_OBJECT(view), trackedQuark(), GINT_TO_POINTER(TRUE));
    // The handlers touch nothing but the view's own data, so they may stay
    // for the view's whole life. Both let the engine's own handling run.
    g_signal_connect(view, "enter-fullscreen", G_CALLBACK(entered), nullptr);
    g_signal_connect(view, "leave-fullscreen", G_CALLBACK(left), nullptr);
}

bool isInElementFullScreen(WebKitWebView* view) {
    return view && g_object_get_qdata(G_OBJECT(view), fullScreenQuark()) != nullptr;
}

}  // namespace norvale
