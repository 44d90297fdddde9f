// Page pictures cut to the top of the page and scaled down for the cards.

#include "tabmap/TabMapView.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace norvale {
namespace {

// A picture of `width` × `height`, red above `split` rows and blue below.
GObjectHolder<GdkTexture> twoColourPicture(int width, int height, int split) {
    // One 32-bit word per pixel with alpha in the top byte, which is the layout of
    // GDK_MEMORY_DEFAULT: 0xffff0000 is opaque red.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[static_cast<std::size_t>(y) * width + x] = y < split ? 0xffff0000 : 0xff0000ff;
    // g_bytes_new copies the pixels, so the vector may go out of scope. The texture keeps its own
    // reference, and the unref below drops only this one.
    GBytes* bytes = g_bytes_new(pixels.data(), pixels.size() * 4);
    auto texture = GObjectHolder<GdkTexture>::adopt(
        gdk_memory_texture_new(width, height, GDK_MEMORY_DEFAULT, bytes, static_cast<gsize>(width) * 4));
    g_bytes_unref(bytes);
    return texture;
}

TEST(TabMapThumbnailTest, TheRegionIsTheTopOfThePageAtMostSixTenthsOfItsWidthHigh) {
    struct Case {
        int width, height, regionWidth, regionHeight;
    };
    // At 1200 wide the limit is 0.6 × 1200 = 720 rows: 1500 is cut to 720, while 500 stays whole.
    // A zero side gives an empty region.
    for (const Case& c : {Case{1200, 1500, 1200, 720}, Case{1200, 500, 1200, 500}, Case{1200, 720, 1200, 720},
                          Case{0, 500, 0, 0}, Case{800, 0, 0, 0}}) {
        const ThumbnailRegion region = thumbnailRegion(c.width, c.height);
        EXPECT_EQ(region.width, c.regionWidth) << c.width << "x" << c.height;
        EXPECT_EQ(region.height, c.regionHeight) << c.width << "x" << c.height;
    }
}

TEST(TabMapThumbnailTest, ThumbnailsAre240WideAndShowOnlyTheRegion) {
    // Everything below the region is blue: none of it may reach the thumbnail.
    struct Case {
        int width, height, thumbnailHeight;
    };
    // The scale is 240 / 1200 = 0.2, so 720 rows become 144 and 500 become 100.
    for (const Case& c : {Case{1200, 1500, 144}, Case{1200, 500, 100}}) {
        const int split = thumbnailRegion(c.width, c.height).height;
        const auto thumbnail = pageThumbnail(twoColourPicture(c.width, c.height, split).get());
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(gdk_texture_get_width(thumbnail.get()), thumbnailWidth);
        // Fatal because the buffer below is sized from the expected height.
        ASSERT_EQ(gdk_texture_get_height(thumbnail.get()), c.thumbnailHeight);
        std::vector<std::uint32_t> out(static_cast<std::size_t>(thumbnailWidth) * c.thumbnailHeight);
        gdk_texture_download(thumbnail.get(), reinterpret_cast<guchar*>(out.data()), thumbnailWidth * 4);
        // Steps of 97 do not divide the 240-pixel row, so the samples fall in changing columns.
        // The last pixel, nearest the blue, is checked separately.
        for (std::size_t i = 0; i < out.size(); i += 97) ASSERT_EQ(out[i], 0xffff0000u) << "pixel " << i;
        EXPECT_EQ(out.back(), 0xffff0000u);
    }
    EXPECT_FALSE(pageThumbnail(nullptr));
}

}  // namespace
}  // namespace norvale
