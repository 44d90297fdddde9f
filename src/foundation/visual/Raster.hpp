#pragma once

// Pixel helpers of the kit's images: template images (motifs, the logo mask)
// are alpha masks drawn in a colour of the moment, so they are kept as
// alpha and tinted into a texture when the colour or size changes.

#include <gdkmm/rgba.h>
#include <gdkmm/texture.h>
#include <glibmm/bytes.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace norvale {

// An image file (SVG or PNG) that loaded, with its own size in pixels.
struct LoadedImage {
    Glib::RefPtr<const Glib::Bytes> bytes;
    int width = 0;
    int height = 0;
};

// Reads an image's size by loading it whole; none when it does not load.
std::optional<LoadedImage> loadImage(const Glib::RefPtr<const Glib::Bytes>& bytes);

// One byte of coverage per pixel, row by row.
struct AlphaMask {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> alpha;
};

// Draws the image at `width` × `height` pixels and keeps, for each pixel, the
// value `coverage` gives from its straight (not premultiplied) red, green,
// blue and alpha in 0...1. None when the image does not draw.
using Coverage = std::function<double(double red, double green, double blue, double alpha)>;
std::optional<AlphaMask> rasteriseMask(const LoadedImage& image, int width, int height, const Coverage& coverage);

// The coverage of a template image: its alpha.
double templateCoverage(double red, double green, double blue, double alpha);

// The mask filled with `color`, as a texture of the mask's size.
Glib::RefPtr<Gdk::Texture> tintedTexture(const AlphaMask& mask, const Gdk::RGBA& color);

// A texture from premultiplied RGBA bytes, four per pixel, row by row.
Glib::RefPtr<Gdk::Texture> premultipliedTexture(int width, int height, std::vector<std::uint8_t> pixels);

// A texture of a mask that is redrawn only when its size or colour changes.
class TintedMaskCache {
public:
    // `draw` makes the mask for a pixel size; it runs again only on a new size.
    Glib::RefPtr<Gdk::Texture> texture(int width, int height, const Gdk::RGBA& color,
                                       const std::function<std::optional<AlphaMask>(int, int)>& draw);
    void clear() { *this = TintedMaskCache(); }

private:
    std::optional<AlphaMask> mask_;
    int width_ = -1, height_ = -1;
    Gdk::RGBA color_;
    Glib::RefPtr<Gdk::Texture> texture_;
};

}  // namespace norvale
