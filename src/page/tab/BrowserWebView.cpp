#include "page/tab/BrowserWebView.hpp"

#include "foundation/visual/ChildWidgets.hpp"
#include "page/content/ElementFullScreen.hpp"

namespace norvale {

namespace {
constexpr unsigned x11FourthModifier = 1u << 6;
}  // namespace

BrowserWebView::BrowserWebView(GObjectHolder<WebKitWebView> view) : view_(std::move(view)) {
    if (!view_) return;
    if (g_object_is_floating(view_.get())) g_object_ref_sink(view_.get());
    // Back and forward swipes are allowed while the view is on screen. The
    // engine crashes when a view that is not shown navigates with them on,
    // and awake tabs load in the background all the time.
    auto swipes = +[](GtkWidget* widget, gpointer on) {
        webkit_settings_set_enable_back_forward_navigation_gestures(
            webkit_web_view_get_settings(WEBKIT_WEB_VIEW(widget)), GPOINTER_TO_INT(on));
    };
    webkit_settings_set_enable_back_forward_navigation_gestures(webkit_web_view_get_settings(view_.get()),
                                                                gtk_widget_get_mapped(widget()));
    connect(view_.get(), "map", G_CALLBACK(swipes), GINT_TO_POINTER(TRUE), nullptr);
    connect(view_.get(), "unmap", G_CALLBACK(swipes), GINT_TO_POINTER(FALSE), nullptr);

    // Sees every press before the page does, and lets it through. An X
    // server whose key map names no Super key reports it as its fourth
    // modifier alone, which GDK passes on as it is.
    GtkEventController* presses = gtk_event_controller_legacy_new();
    gtk_event_controller_set_propagation_phase(presses, GTK_PHASE_CAPTURE);
    // Connected through connect(): the view may outlive this object.
    connect(presses, "event", G_CALLBACK(+[](GtkEventControllerLegacy*, GdkEvent* event, gpointer self) {
                const GdkEventType type = gdk_event_get_event_type(event);
                if (type == GDK_BUTTON_PRESS || type == GDK_KEY_PRESS) ++static_cast<BrowserWebView*>(self)->gestures_;
                if (type == GDK_BUTTON_PRESS &&
                    gdk_button_event_get_button(event) == GDK_BUTTON_PRIMARY) {
                    const auto state = gdk_event_get_modifier_state(event);
                    static_cast<BrowserWebView*>(self)->systemKeyPress_ =
                        (state & (GDK_SUPER_MASK | GDK_HYPER_MASK | x11FourthModifier)) != 0;
                }
                return FALSE;
            }),
            this, nullptr);
    gtk_widget_add_controller(widget(), presses);

    trackElementFullScreen(view_.get());
    connect(view_.get(), "context-menu",
            G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*, gpointer self) -> gboolean {
                static_cast<BrowserWebView*>(self)->addPageMenuSections(menu);
                return FALSE;
            }),
            this, nullptr);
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
    giveContentRules(manager, {});
}

namespace {

const char* const givenRulesKey = "norvale-given-content-rules";

}  // namespace

void BrowserWebView::giveContentRules(WebKitUserContentManager* manager, std::vector<ContentRuleList> lists) {
    using Given = std::vector<ContentRuleList>;
    const auto* given = static_cast<const Given*>(g_object_get_data(G_OBJECT(manager), givenRulesKey));
    if (given ? *given == lists : lists.empty()) return;
    webkit_user_content_manager_remove_all_filters(manager);
    for (const auto& list : lists) webkit_user_content_manager_add_filter(manager, list.get());
    g_object_set_data_full(G_OBJECT(manager), givenRulesKey, new Given(std::move(lists)),
                           [](gpointer data) { delete static_cast<Given*>(data); });
}

void BrowserWebView::detachFromParent() { removeFromParent(widget()); }

GtkWindow* BrowserWebView::window() const {
    GtkRoot* root = widget() ? gtk_widget_get_root(widget()) : nullptr;
    return root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

}  // namespace norvale
