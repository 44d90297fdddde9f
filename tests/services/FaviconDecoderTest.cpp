// Decoding icon bytes into thumbnails. Every fixture is made here, so the
// sizes at the limits are exact.

#include "services/favicons/FaviconDecoder.hpp"

#include "support/Display.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

using namespace norvale;

namespace {

FaviconImage solid(int width, int height, guint32 rgba, bool alpha = false) {
    auto pixbuf = FaviconImage::adopt(gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height));
    gdk_pixbuf_fill(pixbuf.get(), rgba);
    return pixbuf;
}

Bytes encode(const FaviconImage& pixbuf, const char* format) {
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    const bool ok =
        std::strcmp(format, "png") == 0
            ? gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, format, &error, "compression", "1", nullptr)
            : gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, format, &error, nullptr);
    EXPECT_TRUE(ok) << (error ? error->message : "");
    if (error) g_error_free(error);
    Bytes out(buffer, buffer + size);
    g_free(buffer);
    return out;
}

Bytes png(int width, int height) { return encode(solid(width, height, 0x3366ccff), "png"); }

void putBE32(Bytes& b, std::uint32_t v) {
    for (int shift : {24, 16, 8, 0}) b.push_back(static_cast<std::uint8_t>(v >> shift));
}
void putLE16(Bytes& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void putLE32(Bytes& b, std::uint32_t v) {
    putLE16(b, v & 0xffff);
    putLE16(b, v >> 16);
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A PNG whose header claims a size; no pixel data follows.
Bytes pngHeaderOnly(std::uint32_t width, std::uint32_t height) {
    Bytes b = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes chunk = {'I', 'H', 'D', 'R'};
    putBE32(chunk, width);
    putBE32(chunk, height);
    chunk.insert(chunk.end(), {8, 2, 0, 0, 0});
    putBE32(b, 13);
    b.insert(b.end(), chunk.begin(), chunk.end());
    putBE32(b, crc32(chunk.data(), chunk.size()));
    return b;
}

// A JPEG with an EXIF orientation: the left half red, the right half blue.
Bytes rotatedJpeg(int width, int height, std::uint16_t orientation) {
    auto pixbuf = solid(width, height, 0x0000ffff);
    gdk_pixbuf_fill(pixbuf.get(), 0x0000ffff);
    auto left = FaviconImage::adopt(gdk_pixbuf_new_subpixbuf(pixbuf.get(), 0, 0, width / 2, height));
    gdk_pixbuf_fill(left.get(), 0xff0000ff);
    Bytes jpeg = encode(pixbuf, "jpeg");
    // APP1 "Exif": a big-endian TIFF header and one IFD entry, Orientation.
    Bytes exif = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1};
    exif.push_back(static_cast<std::uint8_t>(orientation >> 8));
    exif.push_back(static_cast<std::uint8_t>(orientation));
    exif.insert(exif.end(), {0, 0, 0, 0, 0, 0});
    Bytes segment = {0xff, 0xe1, static_cast<std::uint8_t>((exif.size() + 2) >> 8),
                     static_cast<std::uint8_t>(exif.size() + 2)};
    segment.insert(segment.end(), exif.begin(), exif.end());
    jpeg.insert(jpeg.begin() + 2, segment.begin(), segment.end());
    return jpeg;
}

// An icon file with one 32-bit entry per size, each filled with its colour.
Bytes iconFile(std::initializer_list<std::pair<int, guint32>> entries) {
    Bytes header;
    putLE16(header, 0);
    putLE16(header, 1);
    putLE16(header, static_cast<unsigned>(entries.size()));
    std::vector<Bytes> images;
    for (const auto& [side, rgba] : entries) {
        Bytes dib;
        putLE32(dib, 40);
        putLE32(dib, static_cast<std::uint32_t>(side));
        putLE32(dib, static_cast<std::uint32_t>(side * 2));  // the colour rows and the mask rows
        putLE16(dib, 1);
        putLE16(dib, 32);
        for (int i = 0; i < 6; ++i) putLE32(dib, 0);
        for (int i = 0; i < side * side; ++i)
            dib.insert(dib.end(), {static_cast<std::uint8_t>(rgba >> 8), static_cast<std::uint8_t>(rgba >> 16),
                                   static_cast<std::uint8_t>(rgba >> 24), 0xff});
        const int maskRow = ((side + 31) / 32) * 4;
        dib.insert(dib.end(), static_cast<std::size_t>(maskRow * side), 0);
        images.push_back(std::move(dib));
    }
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
    std::size_t i = 0;
    for (const auto& [side, rgba] : entries) {
        header.push_back(static_cast<std::uint8_t>(side >= 256 ? 0 : side));
        header.push_back(static_cast<std::uint8_t>(side >= 256 ? 0 : side));
        header.insert(header.end(), {0, 0});
        putLE16(header, 1);
        putLE16(header, 32);
        putLE32(header, static_cast<std::uint32_t>(images[i].size()));
        putLE32(header, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
        ++i;
    }
    for (const auto& image : images) header.insert(header.end(), image.begin(), image.end());
    return header;
}

struct Size {
    int width, height;
    friend bool operator==(const Size&, const Size&) = default;
};
std::optional<Size> sizeOf(const FaviconImage& image) {
    if (!image) return std::nullopt;
    return Size{gdk_pixbuf_get_width(image.get()), gdk_pixbuf_get_height(image.get())};
}

// The colour channel that dominates a pixel: 'r', 'g' or 'b'.
char dominant(const FaviconImage& image, int x, int y) {
    const guchar* p = gdk_pixbuf_get_pixels(image.get()) + y * gdk_pixbuf_get_rowstride(image.get()) +
                      x * gdk_pixbuf_get_n_channels(image.get());
    if (p[0] > p[1] && p[0] > p[2]) return 'r';
    return p[1] > p[2] ? 'g' : 'b';
}

TEST(FaviconDecoderTest, SourcePixelLimitsAreCheckedBeforeDecoding) {
    // The largest allowed source gives a thumbnail; one pixel more gives none.
    EXPECT_EQ(sizeOf(decodeFaviconImage(png(8192, 2048))), (Size{64, 16}));
    EXPECT_EQ(sizeOf(decodeFaviconImage(png(8192, 2049))), std::nullopt);
    EXPECT_EQ(sizeOf(decodeFaviconImage(png(8193, 1))), std::nullopt);
    EXPECT_EQ(sizeOf(decodeFaviconImage(png(1, 8192))), (Size{1, 64}));
    // A header that claims a zero side, or a huge size with no pixel data.
    EXPECT_EQ(sizeOf(decodeFaviconImage(pngHeaderOnly(0, 16))), std::nullopt);
    EXPECT_EQ(sizeOf(decodeFaviconImage(pngHeaderOnly(16, 0))), std::nullopt);
    EXPECT_EQ(sizeOf(decodeFaviconImage(pngHeaderOnly(60000, 60000))), std::nullopt);
    // The input limit: bytes after the image's end still count.
    Bytes padded = png(16, 16);
    padded.resize(faviconLargestDecodeInput, 0);
    EXPECT_EQ(sizeOf(decodeFaviconImage(padded)), (Size{16, 16}));
    padded.push_back(0);
    EXPECT_EQ(sizeOf(decodeFaviconImage(padded)), std::nullopt);
}

TEST(FaviconDecoderTest, RasterFormatsDecodeToThumbnailsOfAtMost64Pixels) {
    const auto gif = base64Decode("R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==");
    ASSERT_TRUE(gif);
    struct Case {
        const char* what;
        Bytes bytes;
        Size expected;
    };
    const Case cases[] = {
        {"small PNG kept at its size", png(16, 16), {16, 16}},
        {"wide PNG scaled down", png(256, 128), {64, 32}},
        {"JPEG", encode(solid(200, 100, 0x00ff00ff), "jpeg"), {64, 32}},
        {"BMP", encode(solid(48, 48, 0x00ff00ff), "bmp"), {48, 48}},
        {"GIF", *gif, {1, 1}},
    };
    for (const auto& c : cases) EXPECT_EQ(sizeOf(decodeFaviconImage(c.bytes)), c.expected) << c.what;
}

TEST(FaviconDecoderTest, ExifOrientationIsApplied) {
    // Orientation 6: the stored image is shown turned a quarter clockwise, so
    // its left (red) half ends up on top.
    const auto image = decodeFaviconImage(rotatedJpeg(128, 64, 6));
    ASSERT_EQ(sizeOf(image), (Size{32, 64}));
    EXPECT_EQ(dominant(image, 16, 4), 'r');
    EXPECT_EQ(dominant(image, 16, 60), 'b');
}

TEST(FaviconDecoderTest, AnIconFileGivesItsLargestEntry) {
    // The loader picks the largest, deepest entry wherever it stands in the
    // directory; the limits and the thumbnail apply to that one.
    const auto image = decodeFaviconImage(iconFile({{16, 0xff0000ff}, {128, 0x0000ffff}, {32, 0x00ff00ff}}));
    ASSERT_EQ(sizeOf(image), (Size{64, 64}));
    EXPECT_EQ(dominant(image, 32, 32), 'b');
    EXPECT_EQ(sizeOf(decodeFaviconImage(iconFile({{16, 0xff0000ff}}))), (Size{16, 16}));
}

TEST(FaviconDecoderTest, WhatIsNotARasterImageGivesNone) {
    auto bytes = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    const Bytes svg =
        bytes("<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'><rect width='16' height='16'/></svg>");
    const Bytes xpm = bytes("/* XPM */\nstatic char *x[] = {\"1 1 1 1\", \"a c #ff0000\", \"a\"};\n");
    const Bytes cases[] = {{}, bytes("<!doctype html><html><body>Not found</body></html>"), svg, xpm};
    for (const auto& c : cases) EXPECT_FALSE(decodeFaviconImage(c)) << std::string(c.begin(), c.end()).substr(0, 40);
}

TEST(FaviconDecoderTest, BackgroundDecodingAnswersOnTheMainThread) {
    std::optional<std::optional<FaviconImage>> answer;
    const GThread* mainThread = g_thread_self();
    const GThread* answeredOn = nullptr;
    decodeFaviconImageInBackground(png(32, 32), nullptr, [&](std::optional<FaviconImage> image) {
        answeredOn = g_thread_self();
        answer = std::move(image);
    });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answeredOn, mainThread);
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ(sizeOf(**answer), (Size{32, 32}));

    // Cancelled before it starts: nothing is decoded.
    GCancellable* cancelled = g_cancellable_new();
    g_cancellable_cancel(cancelled);
    answer.reset();
    decodeFaviconImageInBackground(png(32, 32), cancelled,
                                   [&](std::optional<FaviconImage> image) { answer = std::move(image); });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->has_value());
    g_object_unref(cancelled);
}

}  // namespace
