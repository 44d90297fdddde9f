/*
 * Shows the store's tabs as a map: a header with zoom, fit and close buttons, the canvas, and a
 * hint line below. Changes in the store, its tabs or the language ask refreshes_ for a refresh,
 * and refresh() builds a full set of inputs from the store and hands it to the canvas, so the view
 * patches nothing piecemeal. The first time the view is mapped, a queue of page snapshots starts,
 * one at a time; each result is cut and shrunk to a thumbnail, put in images_, and reaches the
 * canvas through the next refresh. The destructor cancels what is pending, because the callbacks
 * hold a raw pointer to the view.
 */
#include "tabmap/TabMapView.hpp"

#include "foundation/Language.hpp"
#include "model/store/BrowserStore.hpp"
#include "page/tab/BrowserTab.hpp"

#include <cairo.h>
#include <gtkmm/image.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace norvale {

// The top part of a page that a thumbnail shows: full width, and at most 0.6 of the width in
// height. A 1000 × 800 page gives 1000 × 600, while a 1000 × 500 page is kept whole. A width of 1
// rounds down to a height of 0, so callers must check the result for emptiness too.
ThumbnailRegion thumbnailRegion(int width, int height) {
    if (width <= 0 || height <= 0) return {};
    const int top = static_cast<int>(std::floor(0.6 * width));
    return {width, std::min(top, height)};
}

// Returns an empty holder for a null picture or an empty region. Otherwise the result is
// thumbnailWidth wide and keeps the region's proportions.
GObjectHolder<GdkTexture> pageThumbnail(GdkTexture* picture) {
    if (!picture) return {};
    const int width = gdk_texture_get_width(picture);
    const int height = gdk_texture_get_height(picture);
    const ThumbnailRegion region = thumbnailRegion(width, height);
    if (region.width <= 0 || region.height <= 0) return {};
    // Only the rows of the region are kept from the full picture.
    const int sourceStride = width * 4;
    // The download writes the whole texture, so the buffer needs room for the full height and not
    // just the region's rows.
    std::vector<unsigned char> source(static_cast<std::size_t>(sourceStride) * height);
    gdk_texture_download(picture, source.data(), sourceStride);
    // This surface borrows the buffer without copying it. Giving it the region's height with the
    // full picture's stride is what crops the picture, and source must outlive it.
    cairo_surface_t* from = cairo_image_surface_create_for_data(source.data(), CAIRO_FORMAT_ARGB32, region.width,
                                                                region.height, sourceStride);
    const int outWidth = thumbnailWidth;
    // A 1000 × 600 region gives a height of 0.6 × thumbnailWidth. A very flat region could round
    // to 0, which makes no usable surface, hence the minimum of 1.
    const int outHeight =
        std::max(1, static_cast<int>(std::lround(static_cast<double>(region.height) * outWidth / region.width)));
    cairo_surface_t* to = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, outWidth, outHeight);
    cairo_t* cr = cairo_create(to);
    cairo_scale(cr, static_cast<double>(outWidth) / region.width, static_cast<double>(outHeight) / region.height);
    cairo_set_source_surface(cr, from, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // Without padding, the filter would mix transparent pixels from outside the picture into the
    // border rows and columns.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(from);
    // Drawing must be finished before the pixels are read directly.
    cairo_surface_flush(to);
    const int stride = cairo_image_surface_get_stride(to);
    // g_bytes_new copies the pixels, so the surface can be destroyed before the texture is made.
    // The texture takes its own reference to the bytes, and ours is dropped below.
    GBytes* bytes = g_bytes_new(cairo_image_surface_get_data(to), static_cast<gsize>(stride) * outHeight);
    cairo_surface_destroy(to);
    auto texture = GObjectHolder<GdkTexture>::adopt(
        gdk_memory_texture_new(outWidth, outHeight, GDK_MEMORY_DEFAULT, bytes, static_cast<gsize>(stride)));
    g_bytes_unref(bytes);
    return texture;
}

namespace {

// Runs again on each refresh, so the tooltip follows a language change; setting the same values
// twice does no harm.
void iconButton(Gtk::Button& button, const char* icon, const std::string& help) {
    button.set_icon_name(icon);
    button.set_has_frame(false);
    button.set_valign(Gtk::Align::CENTER);
    button.set_tooltip_text(help);
    // A click leaves the keyboard with the canvas, so the arrows and Return
    // go on working the map; Tab still reaches the buttons.
    button.set_focus_on_click(false);
}

// The buttons show only an icon, so this gives them a name for screen readers. The -1 ends the
// variable argument list.
void setLabel(Gtk::Widget& widget, const std::string& label) {
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
}

// What a pending snapshot needs when it returns, possibly after the view is gone.
struct PendingSnapshot {
    // Not owned, and may dangle: it may be used only after cancellable is found not cancelled.
    TabMapView* view;
    // A reference of its own, so the check still works once the view has been destroyed.
    GObjectHolder<GCancellable> cancellable;
    Uuid tabID;
    // Noted when the snapshot is asked for, since the page may be shown or hidden before the
    // result comes.
    bool onScreen;
};

}  // namespace

TabMapView::TabMapView(std::shared_ptr<BrowserStore> store)
    : Glib::ObjectBase("NorvaleTabMapView"), Gtk::Box(Gtk::Orientation::VERTICAL, 0), store_(std::move(store)) {
    add_css_class("tab-map");
    set_hexpand(true);
    set_vexpand(true);

    header_.set_margin_start(24);
    header_.set_margin_end(24);
    header_.set_margin_top(28);
    header_.set_margin_bottom(14);
    auto* symbol = Gtk::make_managed<Gtk::Image>();
    symbol->set_from_icon_name("norvale-tab-map-symbolic");
    header_.append(*symbol);
    auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
    titles->set_valign(Gtk::Align::CENTER);
    title_.set_text("Tab Map");
    title_.set_xalign(0);
    title_.add_css_class("heading");
    subtitle_.set_xalign(0);
    subtitle_.add_css_class("caption");
    subtitle_.add_css_class("dim-label");
    titles->append(title_);
    titles->append(subtitle_);
    header_.append(*titles);
    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_hexpand(true);
    header_.append(*space);
    for (Gtk::Button* button : {&zoomOut_, &zoomIn_, &fit_, &close_}) header_.append(*button);
    zoomOut_.signal_clicked().connect([this] { requestViewport(MapViewportRequest::Action::zoomOut); });
    zoomIn_.signal_clicked().connect([this] { requestViewport(MapViewportRequest::Action::zoomIn); });
    fit_.signal_clicked().connect([this] { requestViewport(MapViewportRequest::Action::fit); });
    close_.signal_clicked().connect([this] { store_->toggleTabMap(); });
    append(header_);

    canvas_ = Gtk::make_managed<TabMapCanvas>();
    canvas_->set_hexpand(true);
    canvas_->set_vexpand(true);
    append(*canvas_);

    hint_.add_css_class("caption");
    hint_.add_css_class("dim-label");
    hint_.set_margin(12);
    hint_.set_halign(Gtk::Align::CENTER);
    append(hint_);

    observe();
    refresh();
    // Snapshots wait until the view is really shown. The signal comes again with each later
    // mapping, which startThumbnails() ignores.
    signal_map().connect([this] { startThumbnails(); });
}

// The queued refresh and the observers capture this, so they are dropped before the members go.
TabMapView::~TabMapView() {
    refreshes_.cancel();
    storeConnections_.clear();
    tabConnections_.clear();
    // A snapshot still pending stores nothing once it returns.
    if (cancellable_) g_cancellable_cancel(cancellable_.get());
}

void TabMapView::observe() {
    BrowserStore& s = *store_;
    auto changed = [this] { refreshes_.request(); };
    // A new tab list also needs new per-tab observers, not just a refresh.
    storeConnections_ += s.tabs.observe([this] {
        observeTabs();
        refreshes_.request();
    });
    storeConnections_ += s.selectedID.observe(changed);
    storeConnections_ += s.workspaces.observe(changed);
    storeConnections_ += s.activeWorkspaceID.observe(changed);
    storeConnections_ += s.tabMapMorph.observe(changed);
    storeConnections_ += s.tabMapMorphReady.observe(changed);
    storeConnections_ += LanguageCenter::shared().observe(changed);
    observeTabs();
}

void TabMapView::observeTabs() {
    // Cleared first, so tabs that stayed are not observed twice and closed ones are let go.
    tabConnections_.clear();
    auto changed = [this] { refreshes_.request(); };
    for (const auto& tab : store_->tabs.get()) {
        tabConnections_ += tab->favicon().image.observe(changed);
        tabConnections_ += tab->title.observe(changed);
        tabConnections_ += tab->url.observe(changed);
    }
}

// Refreshes at once instead of waiting for the coalescer, so a click acts directly. The request
// stays in request_ and is passed again with later refreshes.
void TabMapView::requestViewport(MapViewportRequest::Action action) {
    request_ = MapViewportRequest::fresh(action);
    refresh();
}

void TabMapView::refresh() {
    // This run covers whatever refresh was waiting.
    refreshes_.cancel();
    BrowserStore& s = *store_;
    subtitle_.set_text(s.activeWorkspaceName());
    iconButton(zoomOut_, "zoom-out-symbolic", localizedText("Zoom Out", "Uzaklaştır"));
    iconButton(zoomIn_, "zoom-in-symbolic", localizedText("Zoom In", "Yakınlaştır"));
    iconButton(fit_, "zoom-fit-best-symbolic", localizedText("Fit Map", "Haritayı Sığdır"));
    iconButton(close_, "window-close-symbolic", "Esc · Ctrl+Shift+M");
    setLabel(zoomOut_, localizedText("Zoom Out", "Uzaklaştır"));
    setLabel(zoomIn_, localizedText("Zoom In", "Yakınlaştır"));
    setLabel(fit_, localizedText("Fit Map", "Haritayı Sığdır"));
    setLabel(close_, localizedText("Close", "Kapat"));

    TabMapCanvas::Inputs inputs;
    inputs.nodes = s.tabMapNodes();
    for (const auto& tab : s.tabs.get()) {
        inputs.openIDs.insert(tab->id());
        if (const auto& icon = tab->favicon().image.get()) inputs.favicons[tab->id()] = icon;
    }
    inputs.activeID = s.selectedID.get();
    inputs.images = images_;
    // The canvas keeps these callbacks, so they hold the store weakly and do nothing once it is
    // gone.
    std::weak_ptr<BrowserStore> weak = store_;
    inputs.moveNode = [weak](const Uuid& id, double x, double y) {
        if (auto store = weak.lock()) store->moveTabMapNode(id, x, y);
    };
    inputs.activateNode = [weak](const Uuid& id) {
        if (auto store = weak.lock()) store->activateTabMapNode(id);
    };
    inputs.geometry = tabMapGeometryOf(store_);
    // Set only when the morph is ready; until then the canvas is told of no morphing card.
    if (s.tabMapMorphReady.get() && s.tabMapMorph.get()) inputs.morphingID = s.tabMapMorph.get()->tabID;
    hint_.set_text(inputs.nodes.empty()
                       ? localizedText("Your tabs will appear here", "Sekmeleriniz burada görünecek")
                       : localizedText("Drag to explore · Pinch to zoom · Double-click to open",
                                       "Sürükleyerek gezin · Kıstırarak yakınlaştırın · Çift tıklayarak açın"));
    // The morph shows a card's thumbnail from the shared table.
    s.tabMapGeometry().images = images_;
    // The inputs are moved away here, so the hint above has to read the nodes first.
    canvas_->update(std::move(inputs), request_);
}

// Fills the queue once in the life of the view; tabs opened later are not added to it.
void TabMapView::startThumbnails() {
    if (thumbnailsStarted_) return;
    thumbnailsStarted_ = true;
    for (const auto& tab : store_->tabs.get()) {
        // Skips tabs with no web view, still loading or without an address.
        if (!tab->webView() || tab->isLoading.get() || !tab->url.get()) continue;
        queue_.emplace_back(tab->id(), tab);
    }
    // snapshotNext() takes from the back, so tabs A, B, C are stored as C, B, A and A is still
    // done first.
    std::reverse(queue_.begin(), queue_.end());
    cancellable_ = GObjectHolder<GCancellable>::adopt(g_cancellable_new());
    snapshotNext();
}

// Starts at most one snapshot and returns; its callback calls this again, until the queue is
// empty. Tabs that have closed or lost their web view since queueing are passed over in the loop.
void TabMapView::snapshotNext() {
    snapshotting_ = false;
    while (!queue_.empty()) {
        auto [id, weakTab] = queue_.back();
        queue_.pop_back();
        auto tab = weakTab.lock();
        WebKitWebView* view = tab ? tab->webView() : nullptr;
        if (!view) continue;
        // A page not on screen has no size here, but its web process keeps
        // the page laid out at the size it was last shown at, and that is
        // what the snapshot shows; a page never shown gives no picture.
        const bool onScreen = gtk_widget_get_width(GTK_WIDGET(view)) > 0 && gtk_widget_get_height(GTK_WIDGET(view)) > 0;
        snapshotting_ = true;
        // Ownership goes through the C callback, which takes it back in snapshotTaken().
        auto* pending = new PendingSnapshot{this, cancellable_, id, onScreen};
        webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                                     cancellable_.get(), &TabMapView::snapshotTaken, pending);
        return;
    }
}

void TabMapView::snapshotTaken(GObject* source, GAsyncResult* result, gpointer data) {
    // Frees the request on each way out, including the early return.
    std::unique_ptr<PendingSnapshot> pending(static_cast<PendingSnapshot*>(data));
    GError* error = nullptr;
    // A failed or cancelled snapshot leaves picture empty and sets error, which is only freed:
    // that tab just gets no thumbnail.
    auto picture =
        GObjectHolder<GdkTexture>::adopt(webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error));
    if (error) g_error_free(error);
    // A view that went away cancelled first: nothing is stored.
    if (g_cancellable_is_cancelled(pending->cancellable.get())) return;
    TabMapView* self = pending->view;
    // A page off screen that comes out smaller than a thumbnail was never
    // laid out at a real size.
    if (picture && !pending->onScreen && gdk_texture_get_width(picture.get()) < thumbnailWidth) picture = {};
    if (picture) {
        if (auto thumbnail = pageThumbnail(picture.get())) {
            self->images_[pending->tabID] = std::move(thumbnail);
            self->refreshes_.request();
        }
    }
    // Reached with or without a picture, so one failure does not stop the rest of the queue.
    self->snapshotNext();
}

}  // namespace norvale
