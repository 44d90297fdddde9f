/*
 * Measures how bright the page is under a floating sidebar and turns that into a light or dark
 * scheme, over and over while the task runs. run() starts a pass, which asks the snapshotter for
 * an image, reduces the strip to a single pixel, hands the result to setContrast_ and schedules
 * the next pass. The reduction goes through the window's renderer when it can and through cairo
 * otherwise. A generation counter shared with pending snapshot answers lets stop() make them
 * stale.
 */
#include "sidebar/PageAppearance.hpp"

#include "foundation/CallbackData.hpp"
#include "model/store/BrowserStore.hpp"

#include <gdk/gdk.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace norvale {

namespace {

// Owns one surface reference and drops it on every return path; a null surface is allowed.
struct SurfaceHolder {
    cairo_surface_t* surface;
    ~SurfaceHolder() {
        if (surface) cairo_surface_destroy(surface);
    }
};

// Draws `source` scaled into a fresh `width` × `height` surface. A box filter
// averages faithfully only while it shrinks by a small factor, so callers
// halve step by step.
cairo_surface_t* scaledCopy(cairo_surface_t* source, double sourceX, double sourceWidth, double sourceHeight,
                            int width, int height) {
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // Cairo reports failure through an error surface, not a null pointer, so it is released here
    // and callers only test for null.
    if (cairo_surface_status(target) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(target);
        return nullptr;
    }
    cairo_t* cr = cairo_create(target);
    cairo_scale(cr, width / sourceWidth, height / sourceHeight);
    cairo_set_source_surface(cr, source, -sourceX, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    // Samples past the border repeat the edge pixels. Without this, transparent black would blend
    // in at the edges and darken the mean.
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, 0, 0, sourceWidth, sourceHeight);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_fill(cr);
    cairo_destroy(cr);
    return target;
}

}  // namespace

std::optional<double> averageLuminance(cairo_surface_t* image) {
    if (!image || cairo_surface_status(image) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE)
        return std::nullopt;
    int width = cairo_image_surface_get_width(image);
    int height = cairo_image_surface_get_height(image);
    if (width <= 0 || height <= 0) return std::nullopt;
    // The loop destroys each surface it replaces, so it takes its own reference first and the
    // caller's image survives.
    cairo_surface_reference(image);
    SurfaceHolder current{image};
    // Halving at most each step keeps every source pixel in the mean; the
    // last step leaves one pixel.
    while (width > 1 || height > 1) {
        // Rounding up keeps odd sizes from losing a row or column: 5 becomes 3, then 2, then 1. A
        // side that has reached 1 stays there while the other shrinks.
        const int nextWidth = std::max(1, (width + 1) / 2);
        const int nextHeight = std::max(1, (height + 1) / 2);
        cairo_surface_t* next = scaledCopy(current.surface, 0, width, height, nextWidth, nextHeight);
        if (!next) return std::nullopt;
        cairo_surface_destroy(current.surface);
        current.surface = next;
        width = nextWidth;
        height = nextHeight;
    }
    cairo_surface_flush(current.surface);
    const unsigned char* data = cairo_image_surface_get_data(current.surface);
    if (!data) return std::nullopt;
    // One premultiplied native-endian ARGB pixel.
    std::uint32_t pixel;
    // Copied bytewise into an integer so that the shifts below find the channels on either byte
    // order.
    std::copy(data, data + 4, reinterpret_cast<unsigned char*>(&pixel));
    const double alpha = ((pixel >> 24) & 0xff) / 255.0;
    // A fully transparent image counts as black instead of unmeasured, and the division by alpha
    // below never sees zero.
    if (alpha <= 0) return 0.0;
    // Undoes the premultiplication: a stored 64 with alpha 128 gives 0.5. The clamp absorbs
    // rounding that would push a channel past 1.
    auto channel = [&](int shift) { return std::clamp(((pixel >> shift) & 0xff) / 255.0 / alpha, 0.0, 1.0); };
    return 0.2126 * channel(16) + 0.7152 * channel(8) + 0.0722 * channel(0);
}

namespace {

// The texture's pixels as a cairo image surface of its own.
cairo_surface_t* surfaceOf(GdkTexture* texture) {
    const int width = gdk_texture_get_width(texture), height = gdk_texture_get_height(texture);
    if (width <= 0 || height <= 0) return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // The pixels are written behind cairo's back, so it needs a flush before the download and
    // mark_dirty after it. The download format matches ARGB32: premultiplied and native-endian.
    cairo_surface_flush(surface);
    gdk_texture_download(texture, cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface));
    cairo_surface_mark_dirty(surface);
    return surface;
}

}  // namespace

std::optional<double> averageLuminance(GdkTexture* image) {
    if (!image) return std::nullopt;
    SurfaceHolder surface{surfaceOf(image)};
    return averageLuminance(surface.surface);
}

// The CPU path: downloads the whole texture, then scales the strip down. For a 2400 x 1600 texture
// of a 1200 wide view, scale is 2, a 300 wide strip covers 600 device pixels, and the small image
// is 32 x 85.
std::optional<double> stripLuminance(GdkTexture* visibleArea, double viewWidth, const PageStrip& strip) {
    if (!visibleArea || viewWidth <= 0 || strip.width <= 0 || strip.height <= 0) return std::nullopt;
    SurfaceHolder surface{surfaceOf(visibleArea)};
    if (!surface.surface) return std::nullopt;
    // The texture is in device pixels; the strip in the view's own units.
    const double scale = gdk_texture_get_width(visibleArea) / viewWidth;
    // Capped because rounding, or a strip wider than the view, could reach past the texture.
    const double sourceWidth = std::min<double>(strip.width * scale, gdk_texture_get_width(visibleArea));
    const double sourceHeight = gdk_texture_get_height(visibleArea);
    const int width = int(PageAppearancePass::snapshotWidth);
    const int height = std::max(1, int(std::lround(sourceHeight * width / sourceWidth)));
    SurfaceHolder small{scaledCopy(surface.surface, 0, sourceWidth, sourceHeight, width, height)};
    return averageLuminance(small.surface);
}

std::optional<double> stripLuminance(GskRenderer* renderer, GdkTexture* visibleArea, double viewWidth,
                                     const PageStrip& strip) {
    // An unrealized renderer cannot draw, so the CPU path takes over and does its own argument
    // checks.
    if (!renderer || !gsk_renderer_is_realized(renderer)) return stripLuminance(visibleArea, viewWidth, strip);
    if (!visibleArea || viewWidth <= 0 || strip.width <= 0 || strip.height <= 0) return std::nullopt;
    const double textureWidth = gdk_texture_get_width(visibleArea);
    const double textureHeight = gdk_texture_get_height(visibleArea);
    if (textureWidth <= 0 || textureHeight <= 0) return std::nullopt;
    const double scale = textureWidth / viewWidth;
    const double sourceWidth = std::min(strip.width * scale, textureWidth);
    const int width = int(PageAppearancePass::snapshotWidth);
    const int height = std::max(1, int(std::lround(textureHeight * width / sourceWidth)));
    // With the 2400 x 1600 example, factor is 32 / 600, so the whole texture becomes 128 wide and
    // the clip keeps its left 32 pixels.
    const double factor = width / sourceWidth;
    // The whole texture scaled so the strip is `width` wide, clipped to the strip.
    const graphene_rect_t scaled = GRAPHENE_RECT_INIT(0, 0, float(textureWidth * factor), float(textureHeight * factor));
    const graphene_rect_t frame = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
    GskRenderNode* texture = gsk_texture_node_new(visibleArea, &scaled);
    GskRenderNode* clipped = gsk_clip_node_new(texture, &frame);
    // The clip node holds its own reference to the texture node, so this one can go.
    gsk_render_node_unref(texture);
    const auto small = GObjectHolder<GdkTexture>::adopt(gsk_renderer_render_texture(renderer, clipped, &frame));
    gsk_render_node_unref(clipped);
    if (!small) return stripLuminance(visibleArea, viewWidth, strip);
    return averageLuminance(small.get());
}

// The gap between the thresholds stops a page near the middle from flipping the scheme on every
// pass: at 0.5 a dark sidebar stays dark, and it turns light only above 0.58. A missing
// measurement also keeps the current scheme.
std::optional<AppAppearance> contrastAfterMeasuring(std::optional<double> luminance,
                                                    std::optional<AppAppearance> current) {
    if (!luminance) return current;
    if (*luminance < darkPageBelow) return AppAppearance::dark;
    if (*luminance > lightPageAbove) return AppAppearance::light;
    return current;
}

std::string pageAppearanceIdentity(const std::optional<Uuid>& selectedID, bool docked) {
    return (selectedID ? selectedID->text() : std::string("none")) + "-" + (docked ? "true" : "false");
}

std::optional<PageStrip> pageStripUnderSidebar(double viewWidth, double viewHeight, double sidebarWidth) {
    // Written as negated comparisons so that NaN is rejected along with zero and negative sizes.
    if (!(viewWidth > 0) || !(viewHeight > 0)) return std::nullopt;
    return PageStrip{std::min(viewWidth, sidebarWidth), viewHeight};
}

PageAppearancePass::Snapshotter PageAppearancePass::engineSnapshot() {
    return [](WebKitWebView* view, PageStrip strip, GCancellable* cancellable, std::function<void(Measurement)> done) {
        struct Request {
            double viewWidth;
            PageStrip strip;
            std::function<void(Measurement)> done;
        };
        webkit_web_view_get_snapshot(
            view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, cancellable,
            [](GObject* source, GAsyncResult* result, gpointer data) {
                auto request = CallbackData<Request>::take(data);
                GErrorHolder error;
                const auto held = GObjectHolder<GdkTexture>::adopt(
                    webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, error.out()));
                if (!held) {
                    // Cancellation gives no answer, since whoever cancelled no longer waits for
                    // one. Other errors must still answer, or the pass would never schedule its
                    // successor.
                    if (!g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) request->done({true, {}});
                    return;
                }
                // The window's own renderer draws the strip.
                GtkNative* native = gtk_widget_get_native(GTK_WIDGET(source));
                // A view outside any window has no native, and the null renderer then selects the
                // CPU path.
                GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
                request->done({false, stripLuminance(renderer, held.get(), request->viewWidth, request->strip)});
            },
            CallbackData<Request>::make(
                Request{double(gtk_widget_get_width(GTK_WIDGET(view))), strip, std::move(done)}));
    };
}

PageAppearancePass::PageAppearancePass(BrowserStore& store, std::function<std::optional<AppAppearance>()> contrast,
                                       std::function<void(std::optional<AppAppearance>)> setContrast,
                                       Snapshotter snapshotter, Scheduler& scheduler)
    : store_(store),
      contrast_(std::move(contrast)),
      setContrast_(std::move(setContrast)),
      snapshotter_(std::move(snapshotter)),
      pause_(scheduler) {}

PageAppearancePass::~PageAppearancePass() { stop(); }

// The pass never recomputes the identity itself, so the owner must call this again when the
// selection or placement changes.
void PageAppearancePass::run(SidebarPlacement placement) {
    const std::string identity =
        pageAppearanceIdentity(store_.selectedID.get(), placement == SidebarPlacement::docked);
    if (running_ && identity == identity_) return;
    stop();
    running_ = true;
    identity_ = identity;
    placement_ = placement;
    pass();
}

void PageAppearancePass::stop() {
    // Raised before cancelling, so an answer arriving from here on is already stale. The first
    // run() makes it 1; a snapshot started then carries 1 and is dropped once a stop makes it 2.
    ++*generation_;
    pause_.cancel();
    if (cancellable_) g_cancellable_cancel(cancellable_.get());
    cancellable_.reset();
    running_ = false;
    identity_.clear();
}

// The interval counts from the end of a pass, so a slow snapshot delays the next one and the two
// never overlap. Every way out of a running pass() must come through here, or the loop ends.
void PageAppearancePass::pauseThenPass() {
    pause_.replace(interval, [this] { pass(); });
}

void PageAppearancePass::pass() {
    // Ends the loop if setContrast_ called stop() during the previous pass, which still schedules
    // one more.
    if (!running_) return;
    // Sleeping and closed tabs are silent, stopped media stays stopped, and
    // every other tab asks its page.
    for (const auto& tab : store_.tabs.get()) tab->refreshMediaState();

    // A docked sidebar covers no page, so its contrast is cleared, but the loop goes on for the
    // media refresh above.
    if (placement_ == SidebarPlacement::docked) {
        setContrast_(std::nullopt);
        pauseThenPass();
        return;
    }
    std::shared_ptr<BrowserTab> selected;
    for (const auto& tab : store_.tabs.get())
        if (store_.selectedID.get() == tab->id()) {
            selected = tab;
            break;
        }
    WebKitWebView* view = selected ? selected->webView() : nullptr;
    const auto strip = view ? pageStripUnderSidebar(gtk_widget_get_width(GTK_WIDGET(view)),
                                                    gtk_widget_get_height(GTK_WIDGET(view)), store_.sidebarWidth.get())
                            : std::nullopt;
    // No selected tab, no web view or a view without area: there is nothing to measure, so the old
    // contrast is dropped, not kept.
    if (!strip) {
        setContrast_(std::nullopt);
        pauseThenPass();
        return;
    }
    // Stored before the snapshot starts, so that stop() can cancel it at any moment.
    cancellable_ = GObjectHolder<GCancellable>::adopt(g_cancellable_new());
    snapshotter_(view, *strip, cancellable_.get(),
                 [this, weak = std::weak_ptr<unsigned>(generation_), generation = *generation_](Measurement result) {
                     // Must come before any use of a member: the pass may be gone, which the
                     // expired weak pointer shows, or restarted, which the changed number shows.
                     auto current = weak.lock();
                     if (!current || *current != generation) return;
                     cancellable_.reset();
                     // A failed snapshot leaves the scheme alone, yet the next pass is still
                     // scheduled, so a single error does not end the measuring.
                     if (!result.failed) setContrast_(contrastAfterMeasuring(result.luminance, contrast_()));
                     pauseThenPass();
                 });
}

}  // namespace norvale
