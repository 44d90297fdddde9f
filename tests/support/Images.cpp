/*
 * Fills a memory texture with one byte value and has GDK encode it as a PNG; a failed save is a
 * non-fatal test failure.
 */
#include "support/Images.hpp"

#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace norvale::test {

void writePNG(const std::string& path, int width, int height) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Four bytes per pixel: 2 × 3 pixels take 24 bytes.
    const std::vector<guchar> pixels(static_cast<std::size_t>(width) * height * 4, 200);
    GBytes* bytes = g_bytes_new(pixels.data(), pixels.size());
    GdkTexture* texture =
        gdk_memory_texture_new(width, height, GDK_MEMORY_R8G8B8A8, bytes, static_cast<gsize>(width) * 4);
    g_bytes_unref(bytes);
    EXPECT_TRUE(gdk_texture_save_to_png(texture, path.c_str())) << path;
    g_object_unref(texture);
}

}  // namespace norvale::test
