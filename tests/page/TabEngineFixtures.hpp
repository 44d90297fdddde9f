#pragma once

// Shared by the tab's and the page area's engine tests: a tab on an ephemeral
// session, waiting for its page to settle, running a script in a page and
// waiting for its answer, a window to show a page in, and the dialogs on it.

#include "TabFixtures.hpp"
#include "foundation/Json.hpp"
#include "page/tab/BrowserTab.hpp"
#include "services/blocker/ContentBlocker.hpp"
#include "services/downloads/DownloadCoordinator.hpp"
#include "support/Display.hpp"
#include "support/FixtureServer.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace norvale::test {

inline constexpr double kEngineWait = 60;  // an upper bound only

// What an engine test's tab is made with besides its address; every part
// left out is none, and no session is an ephemeral one.
struct EngineTabParts {
    Preferences* preferences = nullptr;
    ContentBlocker* blocker = nullptr;
    std::shared_ptr<DownloadCoordinator> downloads = nullptr;
    std::optional<Bytes> history = std::nullopt;
    GObjectHolder<WebKitNetworkSession> session = {};
};

inline std::unique_ptr<BrowserTab> makeEngineTab(std::optional<std::string> url, EngineTabParts parts = {}) {
    SavedTab saved;
    saved.id = Uuid::random();
    saved.title = "Saved";
    saved.url = std::move(url);
    saved.interactionState = std::move(parts.history);
    return std::make_unique<BrowserTab>(saved, parts.session ? std::move(parts.session) : ephemeralSession(),
                                        NoFavicons::shared(), std::move(parts.downloads), parts.preferences,
                                        parts.blocker);
}

inline bool pageSettled(BrowserTab& tab, const std::string& title) {
    return tab.webView() && tab.title.get() == title && !tab.isLoading.get() &&
           !webkit_web_view_is_loading(tab.webView());
}

// A login form served at /form that posts to /login (a field, a password
// and, in a frame named "f", a second form posting to /child), with the
// methods each address was asked with, in order.
struct FormPages {
    std::vector<std::string> methods;  // "POST /login", "GET /login", ...
    void serveOn(FixtureServer& server) {
        server.serve("/form", R"(<title>Form</title><iframe name=f src="/inner"></iframe>
          <form id=c method=post action="/child" target=f><input name=note value="CHILDNOTE"></form>
          <form id=m method=post action="/login"><input id=u name=user><input id=p type=password name=pass></form>)");
        server.serve("/inner", "<title>Inner</title>");
        server.serve("/after", "<title>After</title>");
        for (const char* path : {"/login", "/child"})
            server.route(path, [this, path](const FixtureServer::Request& request) {
                methods.push_back(request.method + " " + path);
                FixtureServer::Response response;
                response.body = std::string("<title>") + (path == std::string("/login") ? "Welcome" : "Child") +
                                "</title><p>" + request.body;
                return response;
            });
    }
    int count(const std::string& what) const {
        return static_cast<int>(std::count(methods.begin(), methods.end(), what));
    }
};

// Evaluates a script in the view, in a world (none: the page's own), and
// waits for its answer; a failed script gives null.
inline json::Json evaluate(WebKitWebView* view, const std::string& script, const char* world = nullptr,
                           double wait = kEngineWait) {
    struct Answer {
        bool done = false;
        json::Json value;
    } answer;
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), -1, world, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* answer = static_cast<Answer*>(data);
            JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
            if (value) {
                if (char* text = jsc_value_to_json(value, 0)) {
                    answer->value = json::Json::parse(text);
                    g_free(text);
                }
                g_object_unref(value);
            }
            answer->done = true;
        },
        &answer);
    EXPECT_TRUE(runMainLoopUntil([&] { return answer.done; }, wait)) << script;
    return answer.value;
}

// A window showing `child` (or a tab's page), so that it has a size, can be
// clicked and has a window for its sheets; destroyed with this object.
struct ShownWindow {
    GtkWidget* window;
    explicit ShownWindow(GtkWidget* child = nullptr, int width = 600, int height = 400) : window(gtk_window_new()) {
        gtk_window_set_default_size(GTK_WINDOW(window), width, height);
        if (child) gtk_window_set_child(GTK_WINDOW(window), child);
        gtk_window_present(GTK_WINDOW(window));
    }
    explicit ShownWindow(BrowserTab& tab) : ShownWindow(tab.browserWebView()->widget()) {}
    ~ShownWindow() {
        if (window) gtk_window_destroy(GTK_WINDOW(window));
    }
    // Closes the window now, as the person would.
    void close() {
        gtk_window_destroy(GTK_WINDOW(window));
        window = nullptr;
    }
    ShownWindow(const ShownWindow&) = delete;
    ShownWindow& operator=(const ShownWindow&) = delete;
};

// The alert dialogs up on a window.
inline std::vector<GtkWidget*> dialogsOn(GtkWidget* window) {
    std::vector<GtkWidget*> out;
    for (GtkWidget* w : windowsOn(GTK_WINDOW(window)))
        if (GTK_IS_MESSAGE_DIALOG(w) && gtk_widget_get_visible(w)) out.push_back(w);
    return out;
}

// Waits for the one dialog up on the window.
inline GtkWidget* waitForDialog(GtkWidget* window, double wait = kEngineWait) {
    GtkWidget* found = nullptr;
    runMainLoopUntil(
        [&] {
            const auto dialogs = dialogsOn(window);
            found = dialogs.size() == 1 ? dialogs.front() : nullptr;
            return found != nullptr;
        },
        wait);
    return found;
}

// The texts of a message dialog: its message and its informative text.
inline std::pair<std::string, std::string> dialogTexts(GtkWidget* dialog) {
    GMallocHolder<char> message, detail;
    g_object_get(dialog, "text", message.out(), "secondary-text", detail.out(), nullptr);
    return {message.get() ? message.get() : "", detail.get() ? detail.get() : ""};
}

// The entries and check buttons below a dialog's texts, in order.
inline std::vector<GtkWidget*> dialogWidgets(GtkWidget* dialog, GType type) {
    std::vector<GtkWidget*> out;
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    for (GtkWidget* child = gtk_widget_get_first_child(area); child; child = gtk_widget_get_next_sibling(child))
        if (G_TYPE_CHECK_INSTANCE_TYPE(child, type)) out.push_back(child);
    return out;
}

// A content blocker whose compiled rule list, kept in `folder`, blocks every
// "tracker.js"; none when it did not compile.
inline std::unique_ptr<ContentBlocker> trackerBlocker(const std::string& folder) {
    auto blocker = std::make_unique<ContentBlocker>(
        [] { return std::string(R"([{"trigger":{"url-filter":"tracker\\.js"},"action":{"type":"block"}}])"); },
        GObjectHolder<WebKitUserContentFilterStore>::adopt(webkit_user_content_filter_store_new(folder.c_str())));
    bool compiled = false;
    blocker->prepare([&] { compiled = true; });
    if (!runMainLoopUntil([&] { return compiled; }, kEngineWait) || !blocker->ruleList.get()) return nullptr;
    return blocker;
}

}  // namespace norvale::test
