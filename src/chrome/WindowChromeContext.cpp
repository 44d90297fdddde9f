/*
 * Finds a window's shared chrome state by walking up the widget tree to the nearest widget that
 * has it attached.
 */
#include "chrome/WindowChromeContext.hpp"

#include <gtkmm/widget.h>

namespace norvale {

namespace {

constexpr const char* contextKey = "norvale-window-chrome-context";

MorphNamespace freshNamespace() {
    static unsigned next = 1;
    return MorphNamespace{next++};
}

}  // namespace

WindowChromeContext::WindowChromeContext() : chromeGeometry(freshNamespace()) {}

// The widget keeps a bare pointer, not ownership: the context must outlive every lookup made under
// this root.
void WindowChromeContext::attach(Gtk::Widget& root) {
    g_object_set_data(G_OBJECT(root.gobj()), contextKey, this);
}

WindowChromeContext* WindowChromeContext::of(const Gtk::Widget& widget) {
    for (GtkWidget* w = const_cast<GtkWidget*>(widget.gobj()); w; w = gtk_widget_get_parent(w))
        if (auto* context = static_cast<WindowChromeContext*>(g_object_get_data(G_OBJECT(w), contextKey)))
            return context;
    return nullptr;
}

}  // namespace norvale
