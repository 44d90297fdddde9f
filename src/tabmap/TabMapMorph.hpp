#pragma once

// The layer over the page stage that carries the page into its card when the
// map opens and grows a card back into the page when the map closes onto a
// tab. It takes no clicks and is hidden from accessibility.
//
// For each new morph request of the window model it runs one task: it waits
// (16 ms at a time, at most 40 times) for the canvas to publish the card's
// frame, takes a picture of the page (or reuses the one of the last morph
// onto the same tab), moves a rounded rectangle holding the picture between
// the page and the card (a fade over the page while motion is reduced),
// marks the morph ready and reports the end to the model. A newer request,
// the map hiding or the surface going away cancels the task, which then
// reports nothing. At the end the rectangle stays in its end state until the
// model's change reaches the surface's update, which hides it.
//
// Every wait runs on the window model's scheduler, and what is drawn at a
// moment is worked out from that scheduler's clock, so a test moves the whole
// morph by hand. Main thread only.

#include "foundation/GObjectHolder.hpp"
#include "foundation/RefreshCoalescer.hpp"
#include "foundation/Scheduler.hpp"
#include "foundation/ScopedConnections.hpp"
#include "model/tabmap/TabMapGeometry.hpp"
#include "model/tabmap/TabMapOperations.hpp"

#include <gtkmm/widget.h>

#include <cairo.h>

#include <memory>
#include <optional>
#include <vector>

namespace norvale {

class BrowserStore;

// Widest page picture the morph keeps, in pixels.
inline constexpr int morphPictureMaxWidth = 1600;
inline constexpr int morphCardChecks = 40;
inline constexpr double morphCardCheckInterval = 0.016;
inline constexpr double morphDuration = 0.4;
inline constexpr double morphReducedDuration = 0.12;

// `picture` scaled to `width` × `height` pixels; none for an empty picture or size.
GObjectHolder<GdkTexture> scaledPicture(GdkTexture* picture, int width, int height);

// The colour of the moving rectangle behind its picture: the window's background.
GdkRGBA morphBackground(Gtk::Widget& widget);

// Draws a picture at many sizes from a chain of copies, each half the size of
// the one before: a size is drawn from the smallest copy at least as large,
// so a frame never shrinks the full picture by much, and a cheap filter
// looks right.
class PictureLevels {
public:
    void reset(GObjectHolder<GdkTexture> picture);
    // The copy to draw at `width` pixels wide (made on first use).
    cairo_surface_t* forWidth(double width);
    GdkTexture* full() const { return full_.get(); }

private:
    struct Release {
        void operator()(cairo_surface_t* surface) const;
    };
    GObjectHolder<GdkTexture> full_;
    std::vector<std::unique_ptr<cairo_surface_t, Release>> levels_;
};

class TabMapMorphSurface : public Gtk::Widget {
public:
    explicit TabMapMorphSurface(std::shared_ptr<BrowserStore> store);
    ~TabMapMorphSurface() override;

    // The moving rectangle at a moment: where it stands (in this widget's
    // coordinates), its corners, the scale of the page picture inside it
    // (drawn from its top-left corner at the page's size × scale) and its opacity.
    struct Look {
        bool shown = false;
        TabMapCardFrame frame;
        double cornerRadius = 0;
        double scale = 1;
        double opacity = 1;
    };
    // As drawn now, on the scheduler's clock.
    Look presentation() const;
    // Whether a task is serving a request now.
    bool morphing() const { return task_ != nullptr; }
    // Whether the rectangle is still on its way to the end state.
    bool animating() const;
    // The picture of the last morph and its tab; kept until the map hides.
    GdkTexture* picture() const { return levels_.full(); }
    const std::optional<Uuid>& pictureTab() const { return imageTabID_; }
    // Page snapshots asked for so far.
    int snapshotsTaken() const { return snapshots_; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    struct Task;
    struct Motion;

    void update();
    void cancelMorph();
    void start(const std::shared_ptr<Task>& task);
    bool cardReady(const Task& task) const;
    void waitForCard(const std::shared_ptr<Task>& task);
    void proceed(const std::shared_ptr<Task>& task);
    static void snapshotTaken(GObject* source, GAsyncResult* result, gpointer data);
    void pictureReady(const std::shared_ptr<Task>& task, GObjectHolder<GdkTexture> picture);
    void sleep(const std::shared_ptr<Task>& task, double seconds, std::function<void()> then);
    void startTicks();
    void stopTicks();

    std::weak_ptr<BrowserStore> store_;
    Scheduler& clock_;
    RefreshCoalescer updates_;
    ScopedConnections connections_;
    std::shared_ptr<Task> task_;
    std::optional<Uuid> requestID_;
    std::optional<Uuid> imageTabID_;
    PictureLevels levels_;
    // The rectangle's end state and the motion towards it.
    Look model_;
    int pageWidth_ = 0;
    int pageHeight_ = 0;
    std::unique_ptr<Motion> motion_;
    unsigned tick_ = 0;
    int snapshots_ = 0;
};

}  // namespace norvale
