// The bytes of an icon response: the header checks and the thumbnail.

#include "FuzzSupport.hpp"

#include "services/favicons/FaviconDecoder.hpp"

using namespace norvale;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes bytes(data, data + size);
    const FaviconImage image = decodeFaviconImage(bytes);
    // An empty result means the bytes were refused, which is a valid outcome; the pixel sizes can
    // be read only after this test.
    if (!image) return 0;
    const int width = gdk_pixbuf_get_width(image.get());
    const int height = gdk_pixbuf_get_height(image.get());
    fuzz::check(width > 0 && height > 0, "a thumbnail has pixels");
    // Each side is held to the limit by itself, so a long, narrow icon must fit by its longer side
    // too.
    fuzz::check(width <= faviconThumbnailSide && height <= faviconThumbnailSide, "a thumbnail is at most 64 a side");
    return 0;
}
