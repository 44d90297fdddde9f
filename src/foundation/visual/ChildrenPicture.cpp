/*
 * Decides on each frame whether to append live render nodes or a cairo image of them. A snapshot
 * of the children is gathered into one node and passed on to the append step, which compares it
 * with the drawing kept from the last frame. A match lets the stored image stand in for the nodes;
 * a difference discards that image. Both kept nodes are owned references, released together when
 * keeping is turned off, the renderer is not cairo, or the object dies.
 */
#include "foundation/visual/ChildrenPicture.hpp"

#include <gtkmm/native.h>

#include <cmath>
#include <cstring>

namespace norvale {

// Walks both trees in step and stops at the first difference. Pointer equality is the quick way
// out at every level, so unchanged widgets cost one comparison even when the wrappers around them
// are new.
bool sameDrawing(GskRenderNode* a, GskRenderNode* b) {
    if (a == b) return true;
    if (!a || !b || gsk_render_node_get_node_type(a) != gsk_render_node_get_node_type(b)) return false;
    switch (gsk_render_node_get_node_type(a)) {
        case GSK_CONTAINER_NODE: {
            const guint count = gsk_container_node_get_n_children(a);
            if (count != gsk_container_node_get_n_children(b)) return false;
            // Children are compared by position, so the same nodes in another order count as a
            // different drawing.
            for (guint i = 0; i < count; ++i)
                if (!sameDrawing(gsk_container_node_get_child(a, i), gsk_container_node_get_child(b, i))) return false;
            return true;
        }
        case GSK_TRANSFORM_NODE:
            return gsk_transform_equal(gsk_transform_node_get_transform(a), gsk_transform_node_get_transform(b)) &&
                   sameDrawing(gsk_transform_node_get_child(a), gsk_transform_node_get_child(b));
        case GSK_OPACITY_NODE:
            return gsk_opacity_node_get_opacity(a) == gsk_opacity_node_get_opacity(b) &&
                   sameDrawing(gsk_opacity_node_get_child(a), gsk_opacity_node_get_child(b));
        case GSK_CLIP_NODE:
            return graphene_rect_equal(gsk_clip_node_get_clip(a), gsk_clip_node_get_clip(b)) &&
                   sameDrawing(gsk_clip_node_get_child(a), gsk_clip_node_get_child(b));
        case GSK_ROUNDED_CLIP_NODE:
            // A bytewise comparison of the rectangle and its four corner sizes; values that are
            // equal but stored differently, such as 0 and -0, merely count as a change.
            return std::memcmp(gsk_rounded_clip_node_get_clip(a), gsk_rounded_clip_node_get_clip(b),
                               sizeof(GskRoundedRect)) == 0 &&
                   sameDrawing(gsk_rounded_clip_node_get_child(a), gsk_rounded_clip_node_get_child(b));
        case GSK_COLOR_NODE: {
            graphene_rect_t boundsA, boundsB;
            gsk_render_node_get_bounds(a, &boundsA);
            gsk_render_node_get_bounds(b, &boundsB);
            return gdk_rgba_equal(gsk_color_node_get_color(a), gsk_color_node_get_color(b)) &&
                   graphene_rect_equal(&boundsA, &boundsB);
        }
        case GSK_DEBUG_NODE:
            return sameDrawing(gsk_debug_node_get_child(a), gsk_debug_node_get_child(b));
        // Any other node type counts as changed unless it is the very same node. That can cost a
        // needless redraw but cannot leave an outdated picture on screen.
        default:
            return false;
    }
}

bool drawnBySoftwareRenderer(Gtk::Widget& widget) {
    // A widget outside any window has no native, and a native may have no renderer yet; both give
    // false, so nothing is kept.
    GtkNative* native = gtk_widget_get_native(widget.gobj());
    GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
    return renderer && GSK_IS_CAIRO_RENDERER(renderer);
}

namespace {

// The drawing as the cairo renderer draws it, onto an image (in device
// pixels) of its bounds, or of the part of them in `parent`'s area, wrapped
// in a node that paints that image.
GskRenderNode* pictureOf(GskRenderNode* drawing, Gtk::Widget& parent, bool inParentsArea) {
    graphene_rect_t area;
    gsk_render_node_get_bounds(drawing, &area);
    const graphene_rect_t own = GRAPHENE_RECT_INIT(0, 0, float(parent.get_width()), float(parent.get_height()));
    if (inParentsArea && !graphene_rect_intersection(&own, &area, &area)) return nullptr;
    const int scale = std::max(1, parent.get_scale_factor());
    // Whole device pixels, so the image lies on the window's pixel grid.
    const double x = std::floor(area.origin.x * scale) / scale;
    // The origin is rounded down and the far edge up, so no partly covered pixel is lost. At scale
    // 2, an origin of 1.3 and a length of 10 give a start of 1 and ceil(22.6) - 2 = 21 pixels, or
    // 10.5 logical units.
    const double y = std::floor(area.origin.y * scale) / scale;
    const int pixelWidth = int(std::ceil((area.origin.x + area.size.width) * scale) - x * scale);
    const int pixelHeight = int(std::ceil((area.origin.y + area.size.height) * scale) - y * scale);
    if (pixelWidth <= 0 || pixelHeight <= 0) return nullptr;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pixelWidth, pixelHeight);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return nullptr;
    }
    cairo_surface_set_device_scale(image, scale, scale);
    // The offset is in device pixels and puts the point (x, y) on the image's first pixel, so the
    // drawing keeps its own coordinates here and when the image is painted into the node.
    cairo_surface_set_device_offset(image, -x * scale, -y * scale);
    cairo_t* cr = cairo_create(image);
    gsk_render_node_draw(drawing, cr);
    cairo_destroy(cr);

    const graphene_rect_t pictureBounds =
        GRAPHENE_RECT_INIT(float(x), float(y), float(pixelWidth) / scale, float(pixelHeight) / scale);
    GskRenderNode* picture = gsk_cairo_node_new(&pictureBounds);
    cr = gsk_cairo_node_get_draw_context(picture);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Only this function's reference goes; the node's recorded paint operation keeps hold of the
    // pixels. The caller owns the returned node.
    cairo_surface_destroy(image);
    return picture;
}

}  // namespace

ChildrenPicture::~ChildrenPicture() { drop(); }

void ChildrenPicture::drop() {
    g_clear_pointer(&seen_, gsk_render_node_unref);
    g_clear_pointer(&picture_, gsk_render_node_unref);
}

void ChildrenPicture::snapshot(Gtk::Widget& parent, const std::vector<Gtk::Widget*>& children, GtkSnapshot* snapshot,
                               bool keep) {
    if (!keep || !drawnBySoftwareRenderer(parent)) {
        drop();
        pictureShown_ = false;
        for (Gtk::Widget* child : children)
            if (child) gtk_widget_snapshot_child(parent.gobj(), child->gobj(), snapshot);
        return;
    }
    // The children's nodes as GTK appends them: each kept from the last
    // frame unless the child was asked to draw again.
    GtkSnapshot* own = gtk_snapshot_new();
    // Null entries are skipped. If nothing is drawn the resulting node is null, which append
    // accepts.
    for (Gtk::Widget* child : children)
        if (child) gtk_widget_snapshot_child(parent.gobj(), child->gobj(), own);
    append(parent, gtk_snapshot_free_to_node(own), snapshot, true);
}

void ChildrenPicture::append(Gtk::Widget& parent, GskRenderNode* drawing, GtkSnapshot* snapshot, bool keep) {
    pictureShown_ = false;
    if (!drawing || !keep || !drawnBySoftwareRenderer(parent)) {
        drop();
        if (drawing) {
            gtk_snapshot_append_node(snapshot, drawing);
            gsk_render_node_unref(drawing);
        }
        return;
    }
    // In this mode a new drawing gets its picture on the same frame, while a repeated one falls
    // through to the reuse below. Ownership of the drawing moves to seen_, so it is not released
    // here even when making the picture fails.
    if (made_ == Made::always && !(seen_ && sameDrawing(seen_, drawing))) {
        drop();
        seen_ = drawing;
        if ((picture_ = pictureOf(seen_, parent, area_ == Area::parent))) {
            ++picturesMade_;
            gtk_snapshot_append_node(snapshot, picture_);
            pictureShown_ = true;
        } else {
            gtk_snapshot_append_node(snapshot, drawing);
        }
        return;
    }
    // With whenSteady, frame 1 appends the nodes and remembers them, frame 2 with the same drawing
    // makes and shows the picture, frame 3 reuses it, and a changed frame 4 drops it and starts
    // over.
    if (seen_ && sameDrawing(seen_, drawing)) {
        // Unchanged for a frame: worth a picture. A drawing that changes on
        // every frame (a playing video) never gets one.
        if (!picture_ && (picture_ = pictureOf(seen_, parent, area_ == Area::parent))) ++picturesMade_;
        if (picture_) {
            gtk_snapshot_append_node(snapshot, picture_);
            pictureShown_ = true;
            gsk_render_node_unref(drawing);
            return;
        }
    } else {
        g_clear_pointer(&picture_, gsk_render_node_unref);
    }
    // Reached for a changed drawing, or when no picture could be made; in the latter case the next
    // equal frame tries again. The snapshot takes its own reference, so seen_ can keep the
    // caller's.
    gtk_snapshot_append_node(snapshot, drawing);
    if (seen_) gsk_render_node_unref(seen_);
    seen_ = drawing;
}

}  // namespace norvale
