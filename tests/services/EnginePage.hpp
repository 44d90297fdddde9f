#pragma once

// Shared by the engine tests of this folder: shows a web view in a window,
// loads an address and waits until the load finished.

#include "support/Display.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>

namespace norvale::test {

// Takes over `view` (a floating reference from webkit_web_view_new or
// g_object_new); the window and the view are gone when this returns.
inline void loadInWindow(GtkWidget* view, const std::string& url) {
    GtkWidget* window = gtk_window_new();
    gtk_window_set_child(GTK_WINDOW(window), view);
    gtk_window_present(GTK_WINDOW(window));
    bool finished = false;
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
                         if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
                     }),
                     &finished);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
    EXPECT_TRUE(runMainLoopUntil([&] { return finished; }, 60)) << url;
    gtk_window_destroy(GTK_WINDOW(window));
}

}  // namespace norvale::test
