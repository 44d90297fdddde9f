#pragma once

// The tab map as the window shows it in the page area: a header (symbol,
// title, workspace name, zoom, fit and close buttons), the canvas and a
// one-line hint. It reads the window model and changes it only through the
// model's map operations. One view is made per opening of the map and per
// workspace, so each starts without thumbnails and with a fit.
//
// While it is on screen it takes a thumbnail of every awake, idle tab with
// an address, one after the other; the thumbnails go with the view. A tab
// in the background shows the page as it was laid out when last on screen;
// one never shown keeps its icon.
//
// Main thread only.

#include "foundation/GObjectHolder.hpp"
#include "foundation/RefreshCoalescer.hpp"
#include "foundation/ScopedConnections.hpp"
#include "foundation/Uuid.hpp"
#include "tabmap/MapViewportRequest.hpp"
#include "tabmap/TabMapCanvas.hpp"

#include <gio/gio.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <map>
#include <memory>
#include <vector>

namespace norvale {

class BrowserStore;
class BrowserTab;

// The part of a page of `width` × `height` a thumbnail shows: the top,
// at most 0.6 × width high.
struct ThumbnailRegion {
    int width = 0;
    int height = 0;
};
ThumbnailRegion thumbnailRegion(int width, int height);

// Width of a stored thumbnail, in pixels.
inline constexpr int thumbnailWidth = 240;

// The thumbnail of a page picture: its thumbnailRegion, scaled to
// thumbnailWidth pixels wide. None for an empty picture.
GObjectHolder<GdkTexture> pageThumbnail(GdkTexture* picture);

class TabMapView : public Gtk::Box {
public:
    explicit TabMapView(std::shared_ptr<BrowserStore> store);
    ~TabMapView() override;

    TabMapCanvas& canvas() { return *canvas_; }
    Gtk::Label& subtitle() { return subtitle_; }
    Gtk::Label& hint() { return hint_; }
    Gtk::Button& zoomOutButton() { return zoomOut_; }
    Gtk::Button& zoomInButton() { return zoomIn_; }
    Gtk::Button& fitButton() { return fit_; }
    Gtk::Button& closeButton() { return close_; }
    const TabMapCanvas::Images& thumbnails() const { return images_; }
    const MapViewportRequest& request() const { return request_; }
    // Whether thumbnails are still being taken.
    bool takingThumbnails() const { return snapshotting_; }

    // Brings the header, hint and canvas up to date with the model now;
    // changes of the model do it once per main-loop turn by themselves.
    void refresh();

private:
    void observe();
    void observeTabs();
    void requestViewport(MapViewportRequest::Action action);
    void startThumbnails();
    void snapshotNext();
    static void snapshotTaken(GObject* source, GAsyncResult* result, gpointer data);

    std::shared_ptr<BrowserStore> store_;
    Gtk::Box header_{Gtk::Orientation::HORIZONTAL, 12};
    Gtk::Label title_;
    Gtk::Label subtitle_;
    Gtk::Button zoomOut_;
    Gtk::Button zoomIn_;
    Gtk::Button fit_;
    Gtk::Button close_;
    TabMapCanvas* canvas_ = nullptr;
    Gtk::Label hint_;
    TabMapCanvas::Images images_;
    MapViewportRequest request_ = MapViewportRequest::fresh(MapViewportRequest::Action::fit);
    ScopedConnections storeConnections_;
    ScopedConnections tabConnections_;
    RefreshCoalescer refreshes_{[this] { refresh(); }};
    // The tabs still to snapshot, in tab order, and the pending snapshot.
    std::vector<std::pair<Uuid, std::weak_ptr<BrowserTab>>> queue_;
    GObjectHolder<GCancellable> cancellable_;
    bool snapshotting_ = false;
    bool thumbnailsStarted_ = false;
};

}  // namespace norvale
