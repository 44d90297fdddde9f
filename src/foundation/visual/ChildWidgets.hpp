#pragma once

#include <gtkmm/widget.h>

#include <functional>

namespace norvale {

// The kit's own widgets parent their children directly. GTK wants them
// unparented before the widget finalizes, and a managed widget's C object is
// disposed before its C++ destructor runs; so the children go, together with
// whatever `alsoRelease` lets go of, when GTK destroys the widget, or in the
// C++ destructor when that comes first (releaseChildren is then a no-op
// after the other).
void releaseChildrenOnDestroy(Gtk::Widget& owner, std::function<void()> alsoRelease = {});
void releaseChildren(Gtk::Widget& owner);

// Takes a widget out of whatever holds it, telling the containers that keep
// their own record of a child.
void removeFromParent(GtkWidget* widget);

}  // namespace norvale
