#pragma once

// Pointer input for panel tests in the application's window: a real click
// (xdotool) in the middle of a widget, which is first scrolled into view in
// the scrollers it sits in.

#include "support/Display.hpp"

#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <string>

namespace norvale::test {

// Scrolls every scroller around `widget` so that its middle is in view.
inline void scrollIntoView(Gtk::Widget& widget) {
    for (Gtk::Widget* parent = widget.get_parent(); parent; parent = parent->get_parent()) {
        auto* scroller = dynamic_cast<Gtk::ScrolledWindow*>(parent);
        if (!scroller || !scroller->get_child()) continue;
        graphene_point_t middle = GRAPHENE_POINT_INIT(0, static_cast<float>(widget.get_height()) / 2), inContent;
        if (!gtk_widget_compute_point(widget.gobj(), scroller->get_child()->gobj(), &middle, &inContent)) continue;
        auto adjustment = scroller->get_vadjustment();
        const double page = adjustment->get_page_size();
        if (inContent.y >= adjustment->get_value() + 4 && inContent.y <= adjustment->get_value() + page - 4) continue;
        adjustment->set_value(std::clamp(inContent.y - page / 2, 0.0, adjustment->get_upper() - page));
        spinMainLoop(0.2);
    }
}

inline void clickWidget(Gtk::Window&, Gtk::Widget& widget) {
    scrollIntoView(widget);
    ASSERT_TRUE(clickMiddleOf(widget.gobj()));
    spinMainLoop(0.2);
}

}  // namespace norvale::test
