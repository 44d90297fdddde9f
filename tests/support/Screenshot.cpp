/*
 * Snapshots a widget into a render node, draws the node with the cairo renderer and saves the
 * texture as a PNG; a second function works out where such files go. Waiting for the node runs the
 * main loop, so other callbacks can fire during the call.
 */
#include "support/Screenshot.hpp"

#include "support/Display.hpp"

#include <cstdlib>
#include <filesystem>

namespace norvale::test {

bool saveScreenshot(GtkWidget* widget, const std::string& path) {
    const int width = gtk_widget_get_width(widget);
    const int height = gtk_widget_get_height(widget);
    if (width <= 0 || height <= 0) return false;
    // A widget gives no picture until it has drawn since its last change
    // (a language or appearance switch): wait for the frame it draws next.
    GskRenderNode* node = nullptr;
    // Each pass tries a new snapshot. The wait ends at the first node, which is released at the
    // end; a timeout leaves it null.
    runMainLoopUntil([&] {
        GdkPaintable* paintable = gtk_widget_paintable_new(widget);
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(paintable, snapshot, width, height);
        node = gtk_snapshot_free_to_node(snapshot);
        g_object_unref(paintable);
        return node != nullptr;
    });
    if (!node) return false;

    GskRenderer* renderer = gsk_cairo_renderer_new();
    bool saved = false;
    GtkNative* native = gtk_widget_get_native(widget);
    GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
    if (gsk_renderer_realize(renderer, surface, nullptr)) {
        graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
        GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &bounds);
        // A folder that cannot be made is not reported here; the save then fails and gives false.
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
        saved = texture && gdk_texture_save_to_png(texture, path.c_str());
        if (texture) g_object_unref(texture);
        gsk_renderer_unrealize(renderer);
    }
    g_object_unref(renderer);
    gsk_render_node_unref(node);
    return saved;
}

std::string screenshotPath(const std::string& name) {
    const char* folder = std::getenv("NORVALE_SCREENSHOT_DIR");
    // An empty variable counts as unset.
    return (std::filesystem::path(folder && *folder ? folder : "screenshots") / name).string();
}

}  // namespace norvale::test
