#include "foundation/visual/ChildWidgets.hpp"

namespace norvale {

void releaseChildrenOnDestroy(Gtk::Widget& owner, std::function<void()> alsoRelease) {
    owner.signal_destroy().connect([&owner, alsoRelease = std::move(alsoRelease)] {
        if (alsoRelease) alsoRelease();
        releaseChildren(owner);
    });
}

void releaseChildren(Gtk::Widget& owner) {
    if (!owner.gobj()) return;
    while (GtkWidget* child = gtk_widget_get_first_child(owner.gobj())) gtk_widget_unparent(child);
}

}  // namespace norvale
