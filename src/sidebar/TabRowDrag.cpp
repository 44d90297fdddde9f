/*
 * Lets a tab be dragged by its row or favicon, to another place in the list or out to a new
 * window. TabRowDrag is the source: it offers the tab's ID as text, and its signal handlers lead
 * from prepare through begin to end, with cancel in between when the drag fails; cancel decides
 * movesOut_, which end then reports. TabReorderDrop is the target on a row and reorders as the
 * pointer enters, so the drop itself just finishes. The two functions at the end give the pointer
 * and the window in one coordinate system, for the decision on cancel.
 */
#include "sidebar/TabRowDrag.hpp"

namespace norvale {

TabRowDrag::TabRowDrag(Gtk::Widget& source, const Uuid& tabID, DragHandle handle, Actions actions)
    : source_(source), tabID_(tabID), handle_(handle), actions_(std::move(actions)), picture_(&source) {
    dragSource_ = GObjectHolder<GtkDragSource>::adopt(gtk_drag_source_new());
    gtk_drag_source_set_actions(dragSource_.get(), GDK_ACTION_MOVE);
    if (handle_ == DragHandle::wholeRow) {
        // Sees the press before the title button does, and takes the
        // sequence only once it becomes a drag.
        gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(dragSource_.get()), GTK_PHASE_CAPTURE);
    }
    g_signal_connect(dragSource_.get(), "prepare", G_CALLBACK(&TabRowDrag::onPrepare), this);
    g_signal_connect(dragSource_.get(), "drag-begin", G_CALLBACK(&TabRowDrag::onBegin), this);
    g_signal_connect(dragSource_.get(), "drag-cancel", G_CALLBACK(&TabRowDrag::onCancel), this);
    g_signal_connect(dragSource_.get(), "drag-end", G_CALLBACK(&TabRowDrag::onEnd), this);
    // The widget owns its controllers and takes a reference of its own; the
    // holders keep theirs for the destructor, which can run after GTK has
    // finalized the widget.
    gtk_widget_add_controller(source_.gobj(), GTK_EVENT_CONTROLLER(g_object_ref(dragSource_.get())));

    if (handle_ == DragHandle::favicon) {
        click_ = GObjectHolder<GtkGesture>::adopt(gtk_gesture_click_new());
        g_signal_connect(click_.get(), "released",
                         G_CALLBACK(+[](GtkGestureClick*, int presses, double, double, gpointer self) {
                             auto* drag = static_cast<TabRowDrag*>(self);
                             // Counting presses keeps the second release of a double click from
                             // selecting again, and a release during a drag selects nothing.
                             if (presses == 1 && !drag->dragging_ && drag->actions_.select) drag->actions_.select();
                         }),
                         this);
        gtk_widget_add_controller(source_.gobj(), GTK_EVENT_CONTROLLER(g_object_ref(click_.get())));
    }
}

TabRowDrag::~TabRowDrag() {
    // The controllers go with the widget; only our pointer in them must not outlive us.
    g_signal_handlers_disconnect_by_data(dragSource_.get(), this);
    if (click_) g_signal_handlers_disconnect_by_data(click_.get(), this);
}

// Both ends of the row are refused, except with the favicon handle. With an inset of 10, for
// example, a row 200 wide accepts x from 10 to 190; a row narrower than two insets accepts none.
bool TabRowDrag::mayBegin(double x) const {
    if (handle_ == DragHandle::favicon) return true;
    const double width = source_.get_width();
    return x >= TabDragGesture::rowEndInset && x <= width - TabDragGesture::rowEndInset;
}

void TabRowDrag::dragBegan() {
    dragging_ = true;
    movesOut_ = false;
    if (actions_.started) actions_.started();
}

// Only a drag let go over no target can move the tab out; other reasons, such as the user
// cancelling, leave movesOut_ false. This has to run before dragEnded, which reads the result.
void TabRowDrag::dragCancelled(GdkDragCancelReason reason, std::optional<DragPoint> pointer, DragFrame window) {
    movesOut_ = reason == GDK_DRAG_CANCEL_NO_TARGET && dragMovesTabToNewWindow(false, pointer, window);
}

// A second call does nothing. Both flags are reset before the callback, so code run from it sees
// the drag as over.
void TabRowDrag::dragEnded() {
    if (!dragging_) return;
    dragging_ = false;
    const bool outside = std::exchange(movesOut_, false);
    if (actions_.ended) actions_.ended(outside);
}

GdkContentProvider* TabRowDrag::onPrepare(GtkDragSource*, double x, double, gpointer self) {
    auto* drag = static_cast<TabRowDrag*>(self);
    if (!drag->mayBegin(x)) return nullptr;
    GValue value = G_VALUE_INIT;
    g_value_init(&value, G_TYPE_STRING);
    // The value's type has to match the string type that TabReorderDrop's target accepts.
    g_value_set_string(&value, drag->tabID_.text().c_str());
    GdkContentProvider* content = gdk_content_provider_new_for_value(&value);
    g_value_unset(&value);
    return content;
}

void TabRowDrag::onBegin(GtkDragSource* source, GdkDrag*, gpointer self) {
    auto* drag = static_cast<TabRowDrag*>(self);
    // The picture as the row looks now, held where the pointer took it.
    GtkWidget* picture = drag->picture_->gobj();
    const auto live = GObjectHolder<GdkPaintable>::adopt(gtk_widget_paintable_new(picture));
    // The live paintable would follow the row's later changes; its current image does not.
    const auto still = GObjectHolder<GdkPaintable>::adopt(gdk_paintable_get_current_image(live.get()));
    double x = 0, y = 0;
    gtk_gesture_drag_get_start_point(GTK_GESTURE_DRAG(source), &x, &y);
    graphene_point_t start = GRAPHENE_POINT_INIT(float(x), float(y)), hotspot = start;
    // The press is in source_'s coordinates, the hotspot in the picture's. Pressed at (4, 5) in a
    // favicon placed at (12, 6) in the row, the row's picture is held at (16, 11). If the point
    // can't be converted, it is used as it is.
    if (!gtk_widget_compute_point(drag->source_.gobj(), picture, &start, &hotspot)) hotspot = start;
    gtk_drag_source_set_icon(source, still.get(), int(hotspot.x), int(hotspot.y));
    // Comes last, since the started callback may change how the row looks.
    drag->dragBegan();
}

gboolean TabRowDrag::onCancel(GtkDragSource*, GdkDrag*, GdkDragCancelReason reason, gpointer self) {
    auto* drag = static_cast<TabRowDrag*>(self);
    drag->dragCancelled(reason, pointerInWindow(drag->source_), windowFrame(drag->source_));
    // A tab that leaves for a new window needs no animation back to its row.
    return drag->movesOut_;
}

void TabRowDrag::onEnd(GtkDragSource*, GdkDrag*, gboolean, gpointer self) { static_cast<TabRowDrag*>(self)->dragEnded(); }

TabReorderDrop::TabReorderDrop(Gtk::Widget& row, const Uuid& targetID, std::weak_ptr<BrowserStore> store,
                               std::function<std::optional<Uuid>()> dragging, std::function<void()> finished)
    : row_(row),
      targetID_(targetID),
      store_(std::move(store)),
      dragging_(std::move(dragging)),
      finished_(std::move(finished)) {
    dropTarget_ = GObjectHolder<GtkDropTarget>::adopt(gtk_drop_target_new(G_TYPE_STRING, GDK_ACTION_MOVE));
    g_signal_connect(dropTarget_.get(), "enter", G_CALLBACK(+[](GtkDropTarget*, double, double, gpointer self) {
                         static_cast<TabReorderDrop*>(self)->entered();
                         return GDK_ACTION_MOVE;
                     }),
                     this);
    g_signal_connect(dropTarget_.get(), "motion",
                     G_CALLBACK(+[](GtkDropTarget*, double, double, gpointer) { return GDK_ACTION_MOVE; }), this);
    g_signal_connect(dropTarget_.get(), "drop",
                     G_CALLBACK(+[](GtkDropTarget*, const GValue*, double, double, gpointer self) -> gboolean {
                         return static_cast<TabReorderDrop*>(self)->dropped();
                     }),
                     this);
    // The row owns the controller and takes a reference of its own; the
    // holder keeps this one for the destructor, which can run after GTK has
    // finalized the row.
    gtk_widget_add_controller(row_.gobj(), GTK_EVENT_CONTROLLER(g_object_ref(dropTarget_.get())));
}

TabReorderDrop::~TabReorderDrop() { g_signal_handlers_disconnect_by_data(dropTarget_.get(), this); }

// The dragged tab is taken from the callback, not from the drag's value. A drag for which the
// callback names no tab is ignored, and so is a tab entering its own row.
void TabReorderDrop::entered() {
    const auto dragged = dragging_ ? dragging_() : std::nullopt;
    if (!dragged || *dragged == targetID_) return;
    if (auto store = store_.lock()) store->dropTab(*dragged, targetID_);
}

// The order was already changed in entered, so the value is not read; true reports the drop as
// accepted.
bool TabReorderDrop::dropped() {
    if (finished_) finished_();
    return true;
}

std::optional<DragPoint> pointerInWindow(Gtk::Widget& widget) {
    GtkNative* native = gtk_widget_get_native(widget.gobj());
    if (!native) return std::nullopt;
    GdkSurface* surface = gtk_native_get_surface(native);
    GdkSeat* seat = surface ? gdk_display_get_default_seat(gdk_surface_get_display(surface)) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    double x = 0, y = 0;
    if (!pointer) return std::nullopt;
    gdk_surface_get_device_position(surface, pointer, &x, &y, nullptr);
    // Surface coordinates include the window's shadow; the frame starts
    // where the window's content does.
    double offsetX = 0, offsetY = 0;
    // With an offset of 20, surface x = 50 becomes 30, and x = 12 becomes -8, which lies left of
    // the frame.
    gtk_native_get_surface_transform(native, &offsetX, &offsetY);
    return DragPoint{x - offsetX, y - offsetY};
}

// The origin is 0, 0 because pointerInWindow already measures from where the window's content
// starts. A widget without a root gives a default frame.
DragFrame windowFrame(Gtk::Widget& widget) {
    auto* root = widget.get_root();
    auto* window = root ? dynamic_cast<Gtk::Widget*>(root) : nullptr;
    if (!window) return {};
    return {0, 0, static_cast<double>(window->get_width()), static_cast<double>(window->get_height())};
}

}  // namespace norvale
