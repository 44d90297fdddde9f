#pragma once

// The page-appearance pass of a sidebar on screen: every 2 seconds it
// refreshes the media state of every tab and, while the sidebar floats over
// the page, takes a small snapshot of the strip of the page under the
// sidebar and picks a light or a dark scheme for the sidebar by the strip's
// brightness. Main thread only.

#include "foundation/Appearance.hpp"
#include "foundation/GObjectHolder.hpp"
#include "foundation/Scheduler.hpp"
#include "foundation/Uuid.hpp"

#include <gio/gio.h>
#include <webkit/webkit.h>

#include <cairo.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef struct _GdkTexture GdkTexture;
typedef struct _GskRenderer GskRenderer;

namespace norvale {

class BrowserStore;

// The mean Rec. 709 luminance (0...1) of an image, found by drawing the
// image into a single pixel; none for an image that cannot be drawn.
std::optional<double> averageLuminance(cairo_surface_t* image);
std::optional<double> averageLuminance(GdkTexture* image);

// The page is dark below this luminance and light above the other; in
// between, both ends included, the sidebar keeps the scheme it has.
inline constexpr double darkPageBelow = 0.42;
inline constexpr double lightPageAbove = 0.58;
std::optional<AppAppearance> contrastAfterMeasuring(std::optional<double> luminance,
                                                    std::optional<AppAppearance> current);

// The pass restarts whenever this text changes: the selected tab's id (or
// "none") and whether the sidebar is docked.
std::string pageAppearanceIdentity(const std::optional<Uuid>& selectedID, bool docked);

// The strip under a sidebar `sidebarWidth` wide, in the web view's own
// coordinates; none when the view has no area.
struct PageStrip {
    double width;
    double height;
};
std::optional<PageStrip> pageStripUnderSidebar(double viewWidth, double viewHeight, double sidebarWidth);

// The luminance of the strip `strip` of a snapshot of the web view's visible
// area, after scaling the strip to `PageAppearancePass::snapshotWidth`
// pixels wide.
std::optional<double> stripLuminance(GdkTexture* visibleArea, double viewWidth, const PageStrip& strip);
// The same through `renderer`: only the strip is drawn, already scaled to
// `PageAppearancePass::snapshotWidth` pixels wide (a clipped texture node),
// and only that small image leaves the renderer. Without a renderer, or when
// it cannot draw, the whole visible area is measured on the CPU as above.
std::optional<double> stripLuminance(GskRenderer* renderer, GdkTexture* visibleArea, double viewWidth,
                                     const PageStrip& strip);

// Whether the sidebar is docked beside the page or floats over it.
enum class SidebarPlacement { floating, docked };

class PageAppearancePass {
public:
    static constexpr double interval = 2.0;  // seconds between passes
    static constexpr double snapshotWidth = 32;

    // What a snapshot brought: nothing (it failed), or the strip's luminance,
    // which may itself be none when the image could not be measured.
    struct Measurement {
        bool failed = false;
        std::optional<double> luminance;
    };
    // Takes the snapshot of the strip of `view` and answers once, on the
    // main thread, unless `cancellable` was cancelled.
    using Snapshotter =
        std::function<void(WebKitWebView* view, PageStrip strip, GCancellable* cancellable,
                           std::function<void(Measurement)> done)>;
    // The engine's snapshot of the visible area, cut to the strip.
    static Snapshotter engineSnapshot();

    // `contrast` is the sidebar's contrastScheme; the pass reads and writes it.
    PageAppearancePass(BrowserStore& store, std::function<std::optional<AppAppearance>()> contrast,
                       std::function<void(std::optional<AppAppearance>)> setContrast,
                       Snapshotter snapshotter = engineSnapshot(), Scheduler& scheduler = Scheduler::main());
    ~PageAppearancePass();
    PageAppearancePass(const PageAppearancePass&) = delete;
    PageAppearancePass& operator=(const PageAppearancePass&) = delete;

    // Starts (or, with a new identity, restarts) the task with the
    // placement it keeps until the next restart; the first pass runs at
    // once. The same identity again changes nothing.
    void run(SidebarPlacement placement);
    // Cancels the task: a snapshot on its way is dropped and no pass follows.
    void stop();

    bool running() const { return running_; }
    // The identity of the running task; empty when stopped.
    const std::string& identity() const { return identity_; }

private:
    void pass();
    void pauseThenPass();

    BrowserStore& store_;
    std::function<std::optional<AppAppearance>()> contrast_;
    std::function<void(std::optional<AppAppearance>)> setContrast_;
    Snapshotter snapshotter_;
    DelayedTask pause_;
    bool running_ = false;
    SidebarPlacement placement_ = SidebarPlacement::floating;
    std::string identity_;
    GObjectHolder<GCancellable> cancellable_;
    // Answers of a cancelled task find a new generation and are dropped.
    std::shared_ptr<unsigned> generation_ = std::make_shared<unsigned>(0);
};

}  // namespace norvale
