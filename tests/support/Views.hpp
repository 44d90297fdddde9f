#pragma once

// For view tests that make gtkmm widgets: the display with the C++ wrappers
// ready, and waiting on a widget's frame clock.

#include "foundation/visual/Stylesheet.hpp"
#include "support/Display.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

namespace norvale::test {

// The display and the C++ wrappers; Gtk::Application does the latter in the
// program.
inline void ensureGtkmmDisplay() {
    ensureDisplay();
    Gtk::init_gtkmm_internals();
}

// A base for a fixture that owns widgets: the display comes up before any
// widget is made.
struct DisplayReady {
    DisplayReady() { ensureGtkmmDisplay(); }
};

// The display with the visual kit's stylesheet on it. GTK's test
// accessibility backend keeps every property where the test API reads it
// back; it must be chosen before the first widget exists.
inline void ensureVisualKitDisplay() {
    g_setenv("GTK_A11Y", "test", TRUE);
    ensureGtkmmDisplay();
    ensureVisualKit();
}

// Runs `n` frames of the widget's frame clock.
inline void waitFrames(Gtk::Widget& widget, int n) {
    int frames = 0;
    const guint tick = gtk_widget_add_tick_callback(
        widget.gobj(),
        [](GtkWidget*, GdkFrameClock*, gpointer count) -> gboolean {
            ++*static_cast<int*>(count);
            return G_SOURCE_CONTINUE;
        },
        &frames, nullptr);
    EXPECT_TRUE(runMainLoopUntil([&] { return frames >= n; }));
    gtk_widget_remove_tick_callback(widget.gobj(), tick);
}

}  // namespace norvale::test
