#include "foundation/visual/Raster.hpp"

#include "foundation/GObjectHolder.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace norvale {

namespace {

// Loads the image, drawn at the given size when one is given (vector images
// draw sharply at any size; bitmaps are scaled).
GObjectHolder<GdkPixbuf> loadPixbuf(const Glib::RefPtr<const Glib::Bytes>& bytes, int width, int height) {
    if (!bytes) return {};
    auto loader = GObjectHolder<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
    if (width > 0 && height > 0) gdk_pixbuf_loader_set_size(loader.get(), width, height);
    gsize size = 0;
    const auto* data = static_cast<const guchar*>(g_bytes_get_data(const_cast<GBytes*>(bytes->gobj()), &size));
    GErrorHolder error;
    const bool written = size > 0 && gdk_pixbuf_loader_write(loader.get(), data, size, error.out());
    // Closing always, so the loader never warns about an unfinished image.
    const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? error.out() : nullptr);
    if (!written || !closed) return {};
    GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!pixbuf) return {};
    return GObjectHolder<GdkPixbuf>::retain(pixbuf);
}

std::uint8_t byte(double value) { return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255)); }

}  // namespace

std::optional<LoadedImage> loadImage(const Glib::RefPtr<const Glib::Bytes>& bytes) {
    auto pixbuf = loadPixbuf(bytes, 0, 0);
    if (!pixbuf) return std::nullopt;
    const int width = gdk_pixbuf_get_width(pixbuf.get()), height = gdk_pixbuf_get_height(pixbuf.get());
    if (width <= 0 || height <= 0) return std::nullopt;
    return LoadedImage{bytes, width, height};
}

double templateCoverage(double, double, double, double alpha) { return alpha; }

std::optional<AlphaMask> rasteriseMask(const LoadedImage& image, int width, int height, const Coverage& coverage) {
    if (width <= 0 || height <= 0) return std::nullopt;
    auto pixbuf = loadPixbuf(image.bytes, width, height);
    if (!pixbuf) return std::nullopt;
    GdkPixbuf* p = pixbuf.get();
    if (gdk_pixbuf_get_colorspace(p) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(p) != 8)
        return std::nullopt;
    // A bitmap ignores the requested size; scale it to the size asked for.
    GObjectHolder<GdkPixbuf> scaled;
    if (gdk_pixbuf_get_width(p) != width || gdk_pixbuf_get_height(p) != height) {
        scaled = GObjectHolder<GdkPixbuf>::adopt(gdk_pixbuf_scale_simple(p, width, height, GDK_INTERP_BILINEAR));
        if (!scaled) return std::nullopt;
        p = scaled.get();
    }
    const int channels = gdk_pixbuf_get_n_channels(p), stride = gdk_pixbuf_get_rowstride(p);
    const bool hasAlpha = gdk_pixbuf_get_has_alpha(p);
    const guint8* pixels = gdk_pixbuf_read_pixels(p);
    AlphaMask mask{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
    for (int y = 0; y < height; ++y) {
        const guint8* row = pixels + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            const guint8* px = row + x * channels;
            const double alpha = hasAlpha ? px[3] / 255.0 : 1.0;
            mask.alpha[static_cast<std::size_t>(y) * width + x] =
                byte(coverage(px[0] / 255.0, px[1] / 255.0, px[2] / 255.0, alpha));
        }
    }
    return mask;
}

Glib::RefPtr<Gdk::Texture> premultipliedTexture(int width, int height, std::vector<std::uint8_t> pixels) {
    // Stored in the display's native order, which both renderers take as it
    // is (the cairo one copies a texture on every frame it draws it).
    if (GDK_MEMORY_DEFAULT == GDK_MEMORY_B8G8R8A8_PREMULTIPLIED)
        for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) std::swap(pixels[i], pixels[i + 2]);
    else
        for (auto p = pixels.begin(); p + 3 < pixels.end(); p += 4) std::rotate(p, p + 3, p + 4);  // to ARGB
    auto* cell = new std::vector<std::uint8_t>(std::move(pixels));
    GBytes* bytes = g_bytes_new_with_free_func(
        cell->data(), cell->size(), [](gpointer c) { delete static_cast<std::vector<std::uint8_t>*>(c); }, cell);
    GdkTexture* texture =
        gdk_memory_texture_new(width, height, GDK_MEMORY_DEFAULT, bytes, static_cast<gsize>(width) * 4);
    g_bytes_unref(bytes);
    return Glib::wrap(texture);
}

Glib::RefPtr<Gdk::Texture> tintedTexture(const AlphaMask& mask, const Gdk::RGBA& color) {
    std::vector<std::uint8_t> pixels(mask.alpha.size() * 4);
    const double r = color.get_red(), g = color.get_green(), b = color.get_blue(), a = color.get_alpha();
    for (std::size_t i = 0; i < mask.alpha.size(); ++i) {
        const double coverage = mask.alpha[i] / 255.0 * a;
        pixels[i * 4 + 0] = byte(r * coverage);
        pixels[i * 4 + 1] = byte(g * coverage);
        pixels[i * 4 + 2] = byte(b * coverage);
        pixels[i * 4 + 3] = byte(coverage);
    }
    return premultipliedTexture(mask.width, mask.height, std::move(pixels));
}

Glib::RefPtr<Gdk::Texture> TintedMaskCache::texture(int width, int height, const Gdk::RGBA& color,
                                                    const std::function<std::optional<AlphaMask>(int, int)>& draw) {
    if (width != width_ || height != height_) {
        width_ = width;
        height_ = height;
        mask_ = draw(width, height);
        texture_.reset();
    }
    if (!mask_) return {};
    if (!texture_ || !(color == color_)) {
        color_ = color;
        texture_ = tintedTexture(*mask_, color);
    }
    return texture_;
}

}  // namespace norvale
