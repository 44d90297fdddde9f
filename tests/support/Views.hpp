#pragma once

// For view tests that make gtkmm widgets: the display with the C++ wrappers
// ready, and waiting on a widget's frame clock.

#include "foundation/visual/Stylesheet.hpp"
#include "support/Display.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <string>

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

// What GTK's test accessibility backend holds for a widget: the label it
// reads, and whether it is hidden.
inline bool hasAccessibleLabel(Gtk::Widget& widget, const std::string& label) {
    GtkAccessible* accessible = GTK_ACCESSIBLE(widget.gobj());
    if (!gtk_test_accessible_has_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL)) return false;
    char* mismatch = gtk_test_accessible_check_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str());
    const bool same = mismatch == nullptr;
    g_free(mismatch);
    return same;
}
inline bool isAccessibleHidden(Gtk::Widget& widget) {
    GtkAccessible* accessible = GTK_ACCESSIBLE(widget.gobj());
    if (!gtk_test_accessible_has_state(accessible, GTK_ACCESSIBLE_STATE_HIDDEN)) return false;
    char* mismatch = gtk_test_accessible_check_state(accessible, GTK_ACCESSIBLE_STATE_HIDDEN, TRUE);
    const bool hidden = mismatch == nullptr;
    g_free(mismatch);
    return hidden;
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
