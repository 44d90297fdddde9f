/*
 * Keeps one observable yes or no about a web view's page: its address is https and no plain
 * request has been seen since the last commit. Four signal handlers on the view, and one on each
 * subresource, feed a shared State, which recomputes the answer. A signal that arrives after the
 * PageContentSecurity is gone finds no State and does nothing.
 */
#include "page/logins/PageContentSecurity.hpp"

#include "foundation/CallbackData.hpp"
#include "foundation/GObjectHolder.hpp"

#include <webkit/webkit.h>

#include <string_view>

namespace norvale {

struct PageContentSecurity::State {
    GWeakRef webView;
    // Once true it stays true until the next page is committed; later https requests do not clear
    // it.
    bool insecureContentSeen = false;
    Observable<bool> onlySecure{false};
    gulong handlers[4] = {};

    // No address yet, or a view that is gone, counts as not secure. Six characters are compared
    // without regard to case, so "HTTPS:" passes and "http:/" does not.
    bool computeOnlySecure() {
        const auto view = GObjectHolder<WebKitWebView>::adopt(static_cast<WebKitWebView*>(g_weak_ref_get(&webView)));
        if (!view) return false;
        const char* uri = webkit_web_view_get_uri(view.get());
        const bool https = uri && g_ascii_strncasecmp(uri, "https:", 6) == 0;
        return https && !insecureContentSeen;
    }
    void update() { onlySecure.set(computeOnlySecure()); }
    // Only the "http:" scheme counts against the page. The fifth character tells it from "https:",
    // and addresses such as "data:" or "blob:" leave the flag alone.
    void sawRequest(const char* uri) {
        if (!uri || g_ascii_strncasecmp(uri, "http:", 5) != 0) return;
        insecureContentSeen = true;
        update();
    }
};

namespace {

using State = PageContentSecurity::State;

// Signal data: the state, weakly, for as long as the connection.
using WeakState = std::weak_ptr<State>;
// Each connection needs a holder of its own, because releaseState frees it when GLib drops that
// connection's closure.
gpointer holdState(const std::shared_ptr<State>& state) { return CallbackData<WeakState>::make(state); }
constexpr GClosureNotify releaseState = CallbackData<WeakState>::freeClosure;
std::shared_ptr<State> stateOf(gpointer data) { return CallbackData<WeakState>::of(data).lock(); }

// This handler is not kept in State::handlers, so the destructor does not disconnect it; it stays
// with the resource and relies on stateOf giving null.
void watchResource(WebKitWebResource* resource, const std::shared_ptr<State>& state) {
    // A redirect to a plain address is a plain request too.
    g_signal_connect_data(
        resource, "sent-request",
        G_CALLBACK(+[](WebKitWebResource*, WebKitURIRequest* request, WebKitURIResponse*, gpointer data) {
            if (auto s = stateOf(data)) s->sawRequest(webkit_uri_request_get_uri(request));
        }),
        holdState(state), releaseState, GConnectFlags(0));
}

}  // namespace

PageContentSecurity::PageContentSecurity(WebKitWebView* webView) : state_(std::make_shared<State>()) {
    // A GWeakRef must stay at one address while in use, which the heap-allocated State gives it.
    g_weak_ref_init(&state_->webView, webView);
    auto& h = state_->handlers;
    h[0] = g_signal_connect_data(webView, "load-changed",
                                 G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                                     auto s = stateOf(data);
                                     if (!s) return;
                                     // A new page starts clean; what came before was the old page's.
                                     if (event == WEBKIT_LOAD_COMMITTED) s->insecureContentSeen = false;
                                     // Other load events recompute without clearing the flag, so a
                                     // finished load keeps what was seen since the commit.
                                     s->update();
                                 }),
                                 holdState(state_), releaseState, GConnectFlags(0));
    h[1] = g_signal_connect_data(webView, "notify::uri", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
                                     if (auto s = stateOf(data)) s->update();
                                 }),
                                 holdState(state_), releaseState, GConnectFlags(0));
    h[2] = g_signal_connect_data(
        webView, "resource-load-started",
        G_CALLBACK(+[](WebKitWebView* view, WebKitWebResource* resource, WebKitURIRequest* request, gpointer data) {
            auto s = stateOf(data);
            if (!s) return;
            // The main resource is the next page itself, judged by its
            // address once it is committed.
            if (resource == webkit_web_view_get_main_resource(view)) return;
            // The request that starts the load is judged here, and those sent afterwards through
            // watchResource.
            s->sawRequest(webkit_uri_request_get_uri(request));
            watchResource(resource, s);
        }),
        holdState(state_), releaseState, GConnectFlags(0));
    // Older engines still report the insecure content they let through.
    h[3] =
        g_signal_connect_data(webView, "insecure-content-detected", G_CALLBACK(+[](WebKitWebView*, int, gpointer data) {
                                  auto s = stateOf(data);
                                  if (!s) return;
                                  s->insecureContentSeen = true;
                                  s->update();
                              }),
                              holdState(state_), releaseState, GConnectFlags(0));
    state_->onlySecure.set(state_->computeOnlySecure());
}

PageContentSecurity::~PageContentSecurity() {
    // If the view is already gone, its handlers went with it and there is nothing to disconnect.
    if (const auto view = GObjectHolder<GObject>::adopt(static_cast<GObject*>(g_weak_ref_get(&state_->webView))))
        for (gulong handler : state_->handlers)
            if (handler) g_signal_handler_disconnect(view.get(), handler);
    g_weak_ref_clear(&state_->webView);
}

bool PageContentSecurity::hasOnlySecureContent() const { return state_->onlySecure.get(); }

sigc::connection PageContentSecurity::observe(sigc::slot<void()> slot) {
    return state_->onlySecure.observe(std::move(slot));
}

}  // namespace norvale
