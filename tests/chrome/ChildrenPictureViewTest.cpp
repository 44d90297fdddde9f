// The pictures the cairo renderer draws unchanging layers from: the same
// pixels as the layers drawn as they are, made once while they stay the
// same, dropped when they change, and never left standing once the window
// is at rest.

#include "ChromeViewSupport.hpp"

#include "chrome/ChromeAnimation.hpp"
#include "foundation/visual/ChildWidgets.hpp"
#include "foundation/visual/ChildrenPicture.hpp"
#include "foundation/visual/EmptyBrowserSurface.hpp"
#include "foundation/visual/Glass.hpp"
#include "foundation/visual/IridescentSweep.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace norvale;
using namespace norvale::chrometest;

namespace {

// Under the software renderer, in every test of this file (each runs in a
// process of its own, and GTK reads the choice once).
void ensureSoftwareDisplay() {
    g_setenv("GSK_RENDERER", "cairo", TRUE);
    ensureChromeDisplay();
}

// A parent that draws its first child (the empty window's glass: a blurred
// shadow, a rounded clip and a gradient edge) through a picture while
// `keep` holds, and a label over it as it is.
class PicturedStack : public Gtk::Widget {
public:
    PicturedStack() : Glib::ObjectBase("NorvaleTestPicturedStack") {
        surface = Gtk::make_managed<EmptyBrowserSurface>(Transparency::full, EmptyBrowserSurface::Logo::living);
        surface->set_parent(*this);
        label = Gtk::make_managed<Gtk::Label>("Over the glass");
        label->set_parent(*this);
        releaseChildrenOnDestroy(*this, [this] { picture.drop(); });
    }
    ~PicturedStack() override { releaseChildren(*this); }
    ChildrenPicture picture;
    EmptyBrowserSurface* surface;
    Gtk::Label* label;
    bool keep = true;

protected:
    void size_allocate_vfunc(int width, int height, int baseline) override {
        surface->size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
        int a, b, c, d;
        label->measure(Gtk::Orientation::HORIZONTAL, -1, a, b, c, d);
        label->size_allocate(Gtk::Allocation(20, 20, std::max(a, 200), 30), baseline);
    }
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        picture.snapshot(*this, {surface}, snapshot->gobj(), keep);
        snapshot_child(*label, snapshot);
    }
};

// The window's pixels as its renderer draws its current drawing.
std::vector<std::uint8_t> windowPixels(Gtk::Window& window) {
    GdkPaintable* paintable = gtk_widget_paintable_new(GTK_WIDGET(window.gobj()));
    GtkSnapshot* snapshot = gtk_snapshot_new();
    const int width = window.get_width(), height = window.get_height();
    gdk_paintable_snapshot(paintable, snapshot, width, height);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    g_object_unref(paintable);
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    if (!node) return pixels;
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window.gobj()));
    const graphene_rect_t viewport = GRAPHENE_RECT_INIT(0, 0, float(width), float(height));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &viewport);
    gdk_texture_download(texture, pixels.data(), std::size_t(width) * 4);
    g_object_unref(texture);
    gsk_render_node_unref(node);
    return pixels;
}

// The largest difference of one channel between two images.
int largestDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    if (a.size() != b.size()) return 256;
    int largest = 0;
    for (std::size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
    return largest;
}

struct StackWindow {
    Gtk::Window window;
    PicturedStack* stack = Gtk::make_managed<PicturedStack>();
    StackWindow() {
        window.set_default_size(420, 300);
        window.set_decorated(false);
        window.set_child(*stack);
        window.present();
        EXPECT_TRUE(test::runMainLoopUntil([&] { return stack->get_mapped() && stack->get_width() > 0; }, kWait));
        waitFrames(window, 2);
    }
    // One more frame that draws the stack again (its children unchanged).
    void redraw() {
        stack->queue_draw();
        waitFrames(window, 1);
    }
};

}  // namespace

TEST(ChildrenPictureViewTest, AnUnchangedLayerIsDrawnFromOnePictureWithTheSamePixelsAndAChangeDropsIt) {
    ensureSoftwareDisplay();
    StackWindow w;
    ASSERT_TRUE(drawnBySoftwareRenderer(*w.stack));

    w.stack->keep = false;
    w.redraw();
    const auto live = windowPixels(w.window);

    // The first frame only notes the drawing; the next one, unchanged, makes
    // the picture, and the later ones use that same picture.
    w.stack->keep = true;
    w.redraw();
    EXPECT_FALSE(w.stack->picture.pictureShown());
    for (int i = 0; i < 4; ++i) w.redraw();
    EXPECT_TRUE(w.stack->picture.pictureShown());
    EXPECT_EQ(w.stack->picture.picturesMade(), 1);
    // The picture holds the translucent glass as premultiplied 8-bit colour,
    // which rounds once more than drawing in place: at most two steps of 255
    // in a channel, nothing a person can see.
    EXPECT_LE(largestDifference(windowPixels(w.window), live), 2);

    // The layer draws anew: that frame shows it as it is, then a new picture.
    w.stack->surface->setLogo(EmptyBrowserSurface::Logo::hidden);
    w.redraw();
    EXPECT_FALSE(w.stack->picture.pictureShown());
    const auto changedLive = windowPixels(w.window);
    EXPECT_GT(largestDifference(changedLive, live), 8) << "the logo's going shows";
    w.redraw();
    EXPECT_TRUE(w.stack->picture.pictureShown());
    EXPECT_EQ(w.stack->picture.picturesMade(), 2);
    EXPECT_LE(largestDifference(windowPixels(w.window), changedLive), 2);

    // Without `keep` the layer is drawn as it is and nothing is held.
    w.stack->keep = false;
    w.redraw();
    EXPECT_FALSE(w.stack->picture.pictureShown());
}

TEST(ChildrenPictureViewTest, AnOverlayDrawsTheWindowUnderItFromPicturesAndTheWindowAtRestIsDrawnAsItIs) {
    ensureSoftwareDisplay();
    BrowserRootView::Parts parts;
    parts.panels[BrowserOverlay::Kind::downloads] = []() -> Gtk::Widget* {
        auto* body = Gtk::make_managed<Gtk::Label>("A panel");
        body->set_margin(40);
        return glassPanel(*body, 24, GlassMorph::none);
    };
    ChromeWindow w(BrowserSession{}, 900, 600, std::move(parts));
    ASSERT_TRUE(drawnBySoftwareRenderer(*w.root));
    const auto before = windowPixels(w.window);

    w.store->setOverlay(BrowserOverlay::Kind::downloads);
    TransitionBin* bin = nullptr;
    bool panelMovedAsPicture = false;
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            bin = w.root->panelBin(BrowserOverlay::Kind::downloads);
            if (bin && bin->animating() && bin->movingPicture().pictureShown()) panelMovedAsPicture = true;
            return bin && !bin->animating() && !w.root->pageStage().dimmingAnimating();
        },
        kWait));
    w.settle();
    EXPECT_TRUE(panelMovedAsPicture);
    EXPECT_TRUE(w.root->backdropPicture().pictureShown() || w.root->underOverlayPicture().pictureShown());
    // The page's dimming ends on its full step, and the panel at rest is
    // drawn as itself.
    EXPECT_EQ(dimmingLevel(w.root->pageStage().dimmingOpacity()), dimmingLevel(coveredPageDimming));
    EXPECT_FALSE(bin->movingPicture().pictureShown());

    w.store->dismissOverlay();
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return w.root->pageStage().dimmingOpacity() == 0 && !w.root->panelBin(BrowserOverlay::Kind::downloads); },
        kWait));
    w.settle();
    EXPECT_FALSE(w.root->backdropPicture().pictureShown());
    EXPECT_FALSE(w.root->underOverlayPicture().pictureShown());
    EXPECT_LE(largestDifference(windowPixels(w.window), before), 0) << "the closed window looks as before";
}
