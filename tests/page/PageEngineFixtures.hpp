#pragma once

// Shared by the page menu's and the page area's engine tests: a tab on an
// ephemeral session, waiting for a page to settle, evaluating a script and
// a window to show a widget in.

#include "TabFixtures.hpp"
#include "page/tab/BrowserTab.hpp"
#include "support/Display.hpp"

#include <gtest/gtest.h>
#include <jsc/jsc.h>

#include <memory>
#include <optional>
#include <string>

namespace norvale::test {

inline constexpr double kEngineWait = 30;  // an upper bound only

inline std::unique_ptr<BrowserTab> makeEngineTab(std::optional<std::string> url, Preferences* preferences = nullptr) {
    SavedTab saved;
    saved.id = Uuid::random();
    saved.title = "Saved";
    saved.url = std::move(url);
    return std::make_unique<BrowserTab>(saved, ephemeralSession(), NoFavicons::shared(), nullptr, preferences, nullptr);
}

inline bool pageSettled(BrowserTab& tab, const std::string& title) {
    return tab.webView() && tab.title.get() == title && !tab.isLoading.get() &&
           !webkit_web_view_is_loading(tab.webView());
}

// Evaluates a script in the view, in a world (none: the page's own), and
// waits for its answer; a failed script gives null.
inline json::Json evaluateInPage(WebKitWebView* view, const std::string& script, const char* world = nullptr) {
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
    EXPECT_TRUE(runMainLoopUntil([&] { return answer.done; }, kEngineWait)) << script;
    return answer.value;
}

// A window showing `child`, destroyed with this object.
struct ShownWindow {
    GtkWidget* window;
    explicit ShownWindow(GtkWidget* child = nullptr, int width = 600, int height = 400) : window(gtk_window_new()) {
        gtk_window_set_default_size(GTK_WINDOW(window), width, height);
        if (child) gtk_window_set_child(GTK_WINDOW(window), child);
        gtk_window_present(GTK_WINDOW(window));
    }
    ~ShownWindow() { gtk_window_destroy(GTK_WINDOW(window)); }
    ShownWindow(const ShownWindow&) = delete;
    ShownWindow& operator=(const ShownWindow&) = delete;
};

}  // namespace norvale::test
