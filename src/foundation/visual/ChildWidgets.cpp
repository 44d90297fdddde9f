/*
 * Detaches child widgets from their parents, either all children of a dying owner or one widget
 * from whichever container holds it.
 */
#include "foundation/visual/ChildWidgets.hpp"

namespace norvale {

void releaseChildrenOnDestroy(Gtk::Widget& owner, std::function<void()> alsoRelease) {
    owner.signal_destroy().connect([&owner, alsoRelease = std::move(alsoRelease)] {
        // Runs before the children go, so the owner can clear raw pointers to them while they
        // still exist.
        if (alsoRelease) alsoRelease();
        releaseChildren(owner);
    });
}

void releaseChildren(Gtk::Widget& owner) {
    // Each unparent makes the next sibling the first child, which is what ends the loop.
    if (!owner.gobj()) return;
    while (GtkWidget* child = gtk_widget_get_first_child(owner.gobj())) gtk_widget_unparent(child);
}

void removeFromParent(GtkWidget* widget) {
    GtkWidget* parent = widget ? gtk_widget_get_parent(widget) : nullptr;
    if (!parent) return;
    // Every other parent holds it as a plain child widget.
    if (GTK_IS_WINDOW(parent))
        gtk_window_set_child(GTK_WINDOW(parent), nullptr);
    else if (GTK_IS_STACK(parent))
        gtk_stack_remove(GTK_STACK(parent), widget);
    else if (GTK_IS_BOX(parent))
        gtk_box_remove(GTK_BOX(parent), widget);
    else if (GTK_IS_OVERLAY(parent)) {
        // An overlay holds its main child and its overlays separately, and each kind has its own
        // removal call.
        if (gtk_overlay_get_child(GTK_OVERLAY(parent)) == widget)
            gtk_overlay_set_child(GTK_OVERLAY(parent), nullptr);
        else
            gtk_overlay_remove_overlay(GTK_OVERLAY(parent), widget);
    } else if (GTK_IS_SCROLLED_WINDOW(parent))
        gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(parent), nullptr);
    else
        gtk_widget_unparent(widget);
}

}  // namespace norvale
