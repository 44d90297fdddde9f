/*
 * Carries out commands on the shown page: reloading past the cache, switching the user agent,
 * running a line of script and searching the text. Without a web view the engine is not called and
 * no callback runs. Script and search answer later, through a callback that is dropped once the
 * tab has gone.
 */
#include "page/tab/BrowserTab.hpp"

#include "foundation/GObjectHolder.hpp"
#include "services/AsyncReply.hpp"

#include <memory>

namespace norvale {

void BrowserTab::reloadFromOrigin() {
    if (WebKitWebView* view = webView()) webkit_web_view_reload_bypass_cache(view);
}

void BrowserTab::setMobileView(bool on) {
    // Set even without a view; only the agent and the reload need one.
    mobileView.set(on);
    WebKitWebView* view = webView();
    if (!view) return;
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    // No agent puts the engine's own back.
    webkit_settings_set_user_agent(settings, on ? mobileUserAgent().c_str() : nullptr);
    // The server sees the changed agent only with a new request.
    webkit_web_view_reload(view);
}

std::optional<std::string> BrowserTab::userAgent() const {
    WebKitWebView* view = webView();
    if (!view) return std::nullopt;
    const char* agent = webkit_settings_get_user_agent(webkit_web_view_get_settings(view));
    if (!agent) return std::nullopt;
    return std::string(agent);
}

void BrowserTab::runJavaScript(const std::string& line, std::function<void(std::string result)> done) {
    WebKitWebView* view = webView();
    if (!view) return;
    std::weak_ptr<BrowserTab*> alive = self_;
    auto [callback, data] = asyncReply([alive, done = std::move(done)](GObject* source, GAsyncResult* result) {
        GErrorHolder error;
        auto value =
            GObjectHolder<JSCValue>::adopt(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result,
                                                                                      error.out()));
        // Checked after the finish call, so the result or error is collected and freed even when
        // the tab has gone.
        if (alive.expired()) return;
        // A script that throws gives no value, and its error message becomes the answer.
        if (!value) return done(error.message());
        if (jsc_value_is_undefined(value.get())) return done("undefined");
        GMallocHolder<char> text(jsc_value_to_string(value.get()));
        done(text.get() ? text.get() : "");
    });
    // No world name: the page's own, where its variables live.
    webkit_web_view_evaluate_javascript(view, line.c_str(), static_cast<gssize>(line.size()), nullptr, nullptr,
                                        nullptr, callback, data);
}

namespace {

// One search in a page: answered once, by whichever signal comes first.
struct FindSearch {
    std::weak_ptr<BrowserTab*> alive;
    std::function<void(bool)> done;
};

constexpr const char* pendingSearchKey = "norvale-find-search";

// Both handlers go first, so the other signal cannot answer again with a search that has been
// deleted.
void answerSearch(WebKitFindController* finder, gpointer data, bool found) {
    g_signal_handlers_disconnect_by_data(finder, data);
    // Stealing takes the search without running its destroy function, so it is deleted once, here.
    // It also clears the key before done runs, so done may start a new search.
    std::unique_ptr<FindSearch> search(static_cast<FindSearch*>(g_object_steal_data(G_OBJECT(finder), pendingSearchKey)));
    if (!search) return;
    if (!search->alive.expired() && search->done) search->done(found);
}

}  // namespace

void BrowserTab::findText(const std::string& text, FindDirection direction, std::function<void(bool found)> done) {
    WebKitWebView* view = webView();
    if (!view) return;
    WebKitFindController* finder = webkit_web_view_get_find_controller(view);
    // A new search replaces one that has not answered yet; a search still
    // pending when the view goes is freed with it.
    if (auto* previous = g_object_get_data(G_OBJECT(finder), pendingSearchKey))
        g_signal_handlers_disconnect_by_data(finder, previous);
    auto* search = new FindSearch{self_, std::move(done)};
    // This frees a replaced search, whose done is then not called. Its handlers had to be
    // disconnected before, as they hold its pointer.
    g_object_set_data_full(G_OBJECT(finder), pendingSearchKey, search,
                           [](gpointer data) { delete static_cast<FindSearch*>(data); });
    g_signal_connect(finder, "found-text", G_CALLBACK(+[](WebKitFindController* c, guint, gpointer s) {
                         answerSearch(c, s, true);
                     }),
                     search);
    g_signal_connect(finder, "failed-to-find-text",
                     G_CALLBACK(+[](WebKitFindController* c, gpointer s) { answerSearch(c, s, false); }), search);
    guint32 options = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
    if (direction == FindDirection::backwards) options |= WEBKIT_FIND_OPTIONS_BACKWARDS;
    // Started only after both signals are connected, and with no practical limit on the number of
    // matches.
    webkit_find_controller_search(finder, text.c_str(), options, G_MAXUINT);
}

}  // namespace norvale
