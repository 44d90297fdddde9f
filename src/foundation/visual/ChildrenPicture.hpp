#pragma once

// What the first children of a widget draw, kept as one picture while their
// drawings stay the same. GTK's cairo renderer draws every node under a
// frame's damage again on every frame, so a layer that is the same on each
// frame of an animation over it (a window-wide glass with a blurred shadow
// and a rounded clip, the page under a fading dimming) costs its whole
// rasterisation each frame; the picture turns that into one copy of pixels.
// The other renderers keep their own caches: under them the children are
// always drawn as they are.

#include <gtkmm/widget.h>

#include <vector>

namespace norvale {

class ChildrenPicture {
public:
    // What the picture covers: the parent's own area (children drawing
    // outside it are clipped by it anyway), or all that the children draw
    // (their shadows beyond the parent's edges too).
    enum class Area { parent, drawing };
    // When a picture is made: once the drawing has stayed the same for a
    // frame (for layers under an animation, which mostly stay the same), or
    // on every frame that draws anew (for a layer that is itself moved,
    // scaled or faded: drawn at rest, its text and shadows come from the
    // renderer's caches, which a scaled drawing misses).
    enum class Made { whenSteady, always };
    explicit ChildrenPicture(Area area = Area::parent, Made made = Made::whenSteady) : area_(area), made_(made) {}
    ~ChildrenPicture();
    ChildrenPicture(const ChildrenPicture&) = delete;
    ChildrenPicture& operator=(const ChildrenPicture&) = delete;

    // Appends what `children` of `parent` draw, in their order, to
    // `snapshot`. While `keep` holds, they draw the same as on the frame
    // before and the window is drawn by the cairo renderer, that is the
    // picture (made the first time, from the very nodes GTK would draw);
    // otherwise they are drawn as they are, and a picture of drawings that
    // changed is dropped.
    void snapshot(Gtk::Widget& parent, const std::vector<Gtk::Widget*>& children, GtkSnapshot* snapshot, bool keep);
    // The same for a drawing the caller made of `parent`'s children (taken
    // over; may be null).
    void append(Gtk::Widget& parent, GskRenderNode* drawing, GtkSnapshot* snapshot, bool keep);
    // Lets go of the picture and of the drawings it was made from.
    void drop();

    // Whether the last snapshot appended the picture, and how many pictures
    // have been made.
    bool pictureShown() const { return pictureShown_; }
    int picturesMade() const { return picturesMade_; }

private:
    Area area_;
    Made made_;
    GskRenderNode* seen_ = nullptr;     // the children's drawing on the last frame
    GskRenderNode* picture_ = nullptr;  // a cairo node painting one image of it
    bool pictureShown_ = false;
    int picturesMade_ = 0;
};

// Whether two drawings are the same: the same nodes, or wrappers made anew
// around the same nodes with the same transforms, opacities and clips. GTK
// keeps a widget's node while nothing in the widget has asked to be drawn
// again, so a widget drawing the same gives the same node.
bool sameDrawing(GskRenderNode* a, GskRenderNode* b);

// Whether `widget`'s window is drawn by GTK's cairo renderer.
bool drawnBySoftwareRenderer(Gtk::Widget& widget);

}  // namespace norvale
