#pragma once

// Glue between GIO-style asynchronous calls and C++ callables.

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <utility>

namespace norvale {

// The callback and user data for one GIO-style asynchronous call: the callable
// runs once, when the call completes, and is freed after it ran.
//   auto [callback, data] = asyncReply([](GObject* source, GAsyncResult* result) { ... });
//   webkit_..._async(..., cancellable, callback, data);
template <class F>
std::pair<GAsyncReadyCallback, gpointer> asyncReply(F&& reply) {
    using Reply = std::decay_t<F>;
    auto* data = new Reply(std::forward<F>(reply));
    GAsyncReadyCallback callback = [](GObject* source, GAsyncResult* result, gpointer user) {
        std::unique_ptr<Reply> owned(static_cast<Reply*>(user));
        (*owned)(source, result);
    };
    return {callback, data};
}

// Runs `work` on the main thread on a later turn of the main loop, never
// inside the caller; callable from any thread. Background work passes a lower
// priority, so input and drawing go first.
inline void runLaterOnMainThread(std::function<void()> work, int priority = G_PRIORITY_DEFAULT) {
    auto* data = new std::function<void()>(std::move(work));
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, priority);
    g_source_set_callback(
        source,
        [](gpointer user) -> gboolean {
            (*static_cast<std::function<void()>*>(user))();
            return G_SOURCE_REMOVE;
        },
        data, [](gpointer user) { delete static_cast<std::function<void()>*>(user); });
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

}  // namespace norvale
