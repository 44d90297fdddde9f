#include "page/tab/BrowserWebView.hpp"

namespace norvale {

BrowserWebView::BrowserWebView(GObjectHolder<WebKitWebView> view) : view_(std::move(view)) {
    if (view_ && g_object_is_floating(view_.get())) g_object_ref_sink(view_.get());
}

BrowserWebView::~BrowserWebView() {
    disconnectAll();
    detachFromParent();
}

void BrowserWebView::connect(gpointer instance, const char* signal, GCallback callback, gpointer data,
                             GClosureNotify destroy) {
    const gulong id = g_signal_connect_data(instance, signal, callback, data, destroy, G_CONNECT_DEFAULT);
    // The content manager lives as long as the view, which this object holds.
    connections_.push_back(Connection{G_OBJECT(instance), id});
}

void BrowserWebView::disconnectAll() {
    for (const auto& connection : connections_)
        if (g_signal_handler_is_connected(connection.instance, connection.id))
            g_signal_handler_disconnect(connection.instance, connection.id);
    connections_.clear();
}

void BrowserWebView::removePageContent() {
    WebKitUserContentManager* manager = contentManager();
    if (!manager) return;
    for (const auto& [name, world] : handlers)
        webkit_user_content_manager_unregister_script_message_handler(manager, name.c_str(),
                                                                      world.empty() ? nullptr : world.c_str());
    handlers.clear();
    webkit_user_content_manager_remove_all_scripts(manager);
    webkit_user_content_manager_remove_all_filters(manager);
}

void BrowserWebView::detachFromParent() {
    GtkWidget* widget = this->widget();
    if (!widget) return;
    GtkWidget* parent = gtk_widget_get_parent(widget);
    if (!parent) return;
    // Containers that keep their own record of a child must be told; every
    // other parent holds it as a plain child widget.
    if (GTK_IS_WINDOW(parent))
        gtk_window_set_child(GTK_WINDOW(parent), nullptr);
    else if (GTK_IS_STACK(parent))
        gtk_stack_remove(GTK_STACK(parent), widget);
    else if (GTK_IS_BOX(parent))
        gtk_box_remove(GTK_BOX(parent), widget);
    else if (GTK_IS_OVERLAY(parent)) {
        if (gtk_overlay_get_child(GTK_OVERLAY(parent)) == widget)
            gtk_overlay_set_child(GTK_OVERLAY(parent), nullptr);
        else
            gtk_overlay_remove_overlay(GTK_OVERLAY(parent), widget);
    } else if (GTK_IS_SCROLLED_WINDOW(parent))
        gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(parent), nullptr);
    else
        gtk_widget_unparent(widget);
}

GtkWindow* BrowserWebView::window() const {
    GtkRoot* root = widget() ? gtk_widget_get_root(widget()) : nullptr;
    return root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

}  // namespace norvale
