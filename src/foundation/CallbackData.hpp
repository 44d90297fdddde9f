#pragma once

// The user data of a C callback (a signal handler, an asynchronous call's
// reply, data set on an object), handed to GLib from a std::unique_ptr and
// freed by the destroy notify GLib calls when it lets go of it, or taken back
// by a callback that runs once. Feature code writes no new or delete for it.
//
//   g_signal_connect_data(object, "signal", callback, CallbackData<Weak>::make(weak),
//                         CallbackData<Weak>::freeClosure, G_CONNECT_DEFAULT);
//   webkit_..._async(..., callback, CallbackData<Done>::make(std::move(done)));
//     and in the callback: auto done = CallbackData<Done>::take(data);

#include <glib-object.h>

#include <memory>
#include <utility>

namespace norvale {

template <class T>
struct CallbackData {
    // The pointer for the user-data argument; GLib owns the data from then on.
    static gpointer give(std::unique_ptr<T> data) { return data.release(); }
    template <class... Arguments>
    static gpointer make(Arguments&&... arguments) {
        return give(std::make_unique<T>(std::forward<Arguments>(arguments)...));
    }
    // The data, for a callback that may run again.
    static T& of(gpointer data) { return *static_cast<T*>(data); }
    // Back in a std::unique_ptr, for a callback that runs once.
    static std::unique_ptr<T> take(gpointer data) { return std::unique_ptr<T>(static_cast<T*>(data)); }
    // The destroy notifies: a GDestroyNotify and a GClosureNotify.
    static void free(gpointer data) { take(data); }
    static void freeClosure(gpointer data, GClosure*) { take(data); }
};

}  // namespace norvale
