#pragma once

// Dragging a tab in the sidebar. A row carries two drag sources: its favicon
// handle, and the row as a whole away from its ends, which watches in the
// capture phase so a drag can begin on the title while a plain click still
// reaches the title. A drag carries the tab's id as a plain string and moves
// only.
//
// Each row is also a drop target: when the sidebar's own drag enters it, the
// dragged tab takes the row's place at once (the window model keeps tabs on
// their side of the pinned border and moves a tab into the row's group). The
// drop itself only ends the drag. A drag that nothing took and that ended
// outside its window moves the tab into a new window.
//
// GTK starts a drag after its own drag threshold (the desktop's
// gtk-dnd-drag-threshold), not after a fixed distance.

#include "foundation/GObjectHolder.hpp"
#include "foundation/Uuid.hpp"
#include "model/store/BrowserStore.hpp"
#include "sidebar/TabDragGesture.hpp"

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>

namespace norvale {

class TabRowDrag {
public:
    // `started` and `ended(outside)` tell the sidebar; `select` runs for a
    // click on the favicon handle that did not become a drag.
    struct Actions {
        std::function<void()> select;
        std::function<void()> started;
        std::function<void(bool outside)> ended;
    };

    TabRowDrag(Gtk::Widget& source, const Uuid& tabID, DragHandle handle, Actions actions);
    ~TabRowDrag();
    TabRowDrag(const TabRowDrag&) = delete;
    TabRowDrag& operator=(const TabRowDrag&) = delete;

    // The widget whose picture follows the pointer while dragging: the
    // source itself unless another is given (the favicon handle shows its
    // whole row).
    void setPictureWidget(Gtk::Widget& widget) { picture_ = &widget; }
    // The drag on its way, if any.
    GdkDrag* currentDrag() const { return gtk_drag_source_get_drag(dragSource_.get()); }

    // What the drag source's signals do, callable from tests.
    // Whether a drag may begin at `x` in the source (the row's ends refuse).
    bool mayBegin(double x) const;
    void dragBegan();
    // The drag was cancelled; with no target, `pointer` is where the pointer
    // is in the window's coordinates when known.
    void dragCancelled(GdkDragCancelReason reason, std::optional<DragPoint> pointer, DragFrame window);
    void dragEnded();
    bool dragging() const { return dragging_; }

private:
    static GdkContentProvider* onPrepare(GtkDragSource* source, double x, double y, gpointer self);
    static void onBegin(GtkDragSource* source, GdkDrag* drag, gpointer self);
    static gboolean onCancel(GtkDragSource* source, GdkDrag* drag, GdkDragCancelReason reason, gpointer self);
    static void onEnd(GtkDragSource* source, GdkDrag* drag, gboolean deleteData, gpointer self);

    Gtk::Widget& source_;
    Uuid tabID_;
    DragHandle handle_;
    Actions actions_;
    GObjectHolder<GtkDragSource> dragSource_;
    GObjectHolder<GtkGesture> click_;
    Gtk::Widget* picture_;
    bool dragging_ = false;
    bool movesOut_ = false;
};

// The drop target of one row.
class TabReorderDrop {
public:
    // `dragging` reads the sidebar's dragged tab id (none while no drag of
    // this sidebar runs); `finished` clears it.
    TabReorderDrop(Gtk::Widget& row, const Uuid& targetID, std::weak_ptr<BrowserStore> store,
                   std::function<std::optional<Uuid>()> dragging, std::function<void()> finished);
    ~TabReorderDrop();
    TabReorderDrop(const TabReorderDrop&) = delete;
    TabReorderDrop& operator=(const TabReorderDrop&) = delete;

    // What the drop target's signals do, callable from tests.
    void entered();
    // Any plain text is taken; only the sidebar's own drag did anything.
    bool dropped();

private:
    Gtk::Widget& row_;
    Uuid targetID_;
    std::weak_ptr<BrowserStore> store_;
    std::function<std::optional<Uuid>()> dragging_;
    std::function<void()> finished_;
    GObjectHolder<GtkDropTarget> dropTarget_;
};

// Where the pointer is relative to `widget`'s window, when the windowing
// system says (X11 answers outside the window too).
std::optional<DragPoint> pointerInWindow(Gtk::Widget& widget);
// The window's frame in its own coordinates.
DragFrame windowFrame(Gtk::Widget& widget);

}  // namespace norvale
