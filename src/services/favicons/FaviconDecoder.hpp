#pragma once

// Turns the bytes of an icon response into a small thumbnail.

#include "foundation/GObjectHolder.hpp"
#include "foundation/Json.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <optional>

namespace norvale {

using FaviconImage = GObjectHolder<GdkPixbuf>;

constexpr std::size_t faviconLargestDecodeInput = 524288;
constexpr int faviconLargestSourceSide = 8192;
constexpr std::int64_t faviconLargestSourcePixels = 16777216;
constexpr int faviconThumbnailSide = 64;

// The thumbnail of an icon, at most 64 pixels a side and upright (EXIF
// orientation applied), or none. Only raster formats recognised by their
// leading bytes are decoded (PNG, JPEG, GIF, ICO, BMP, and WebP when its
// loader is installed): never SVG, which has no pixel size to check and whose
// parser is too large to trust with bytes from any site. The pixel size is
// checked from the image header before any pixel is decoded. For a file with
// several images the one the format's loader picks is used (for ICO, the
// largest and deepest entry). Synchronous, callable from any thread.
FaviconImage decodeFaviconImage(const Bytes& bytes);

// Decodes on a worker thread and calls `completion` on the main thread with
// the thumbnail, or with none when the bytes do not decode. When `cancellable`
// is cancelled before the work starts, nothing is decoded and the completion
// gets std::nullopt. Decodes run a few at a time, so many icons arriving at
// once cannot hold many full-size bitmaps in memory together.
void decodeFaviconImageInBackground(Bytes bytes, GCancellable* cancellable,
                                    std::function<void(std::optional<FaviconImage>)> completion);

}  // namespace norvale
