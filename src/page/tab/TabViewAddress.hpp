#pragma once

// What the tab's files read off a web view and its page.

#include "foundation/CallbackData.hpp"
#include "foundation/GObjectHolder.hpp"
#include "foundation/Json.hpp"
#include "foundation/WebAddress.hpp"
#include "page/PageAddress.hpp"

#include <jsc/jsc.h>
#include <webkit/webkit.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace norvale::tabview {

// The address the web view shows or is loading; none for a blank view.
inline std::optional<WebAddress> addressOf(WebKitWebView* view) {
    const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    if (!uri || !*uri) return std::nullopt;
    return WebAddress::parse(uri);
}

inline std::optional<std::string> hostOf(const std::optional<WebAddress>& address) {
    if (!address || !address->host()) return std::nullopt;
    return address->host();
}

// The window the view is shown in, if any.
inline GtkWindow* windowOf(WebKitWebView* view) {
    GtkRoot* root = view ? gtk_widget_get_root(GTK_WIDGET(view)) : nullptr;
    return root && GTK_IS_WINDOW(root) ? GTK_WINDOW(root) : nullptr;
}

// The last path component of a file address, decoded.
inline std::string fileNameOf(const std::string& fileURL) {
    const auto path = pageaddress::filePathOf(fileURL);
    if (!path) return fileURL;
    GMallocHolder<char> name(g_path_get_basename(path->c_str()));
    return name.get() ? std::string(name.get()) : *path;
}

// Evaluates the script in the world (none: the page's own). `done` runs on
// the main thread with the view that ran it (alive for the call) and the
// result, none after an error.
inline void evaluateScript(WebKitWebView* view, const char* script, const char* world,
                           std::function<void(WebKitWebView*, JSCValue*)> done) {
    using Done = std::function<void(WebKitWebView*, JSCValue*)>;
    webkit_web_view_evaluate_javascript(
        view, script, -1, world, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            auto done = CallbackData<Done>::take(data);
            auto* view = WEBKIT_WEB_VIEW(source);
            auto value =
                GObjectHolder<JSCValue>::adopt(webkit_web_view_evaluate_javascript_finish(view, result, nullptr));
            if (*done) (*done)(view, value.get());
        },
        CallbackData<Done>::make(std::move(done)));
}

// A value from the page as JSON; a value JSON cannot express (undefined, a
// function) reads as null, and so does one whose JSON text is longer than
// `maximumBytes`, which is never parsed.
inline json::Json bodyOf(JSCValue* value, std::size_t maximumBytes = SIZE_MAX) {
    if (!value) return nullptr;
    GMallocHolder<char> text(jsc_value_to_json(value, 0));
    if (!text.get() || std::strlen(text.get()) > maximumBytes) return nullptr;
    try {
        return json::parse(text.get());
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace norvale::tabview
