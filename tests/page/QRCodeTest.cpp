#include "page/linktools/QRCode.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

using namespace norvale;

namespace {

constexpr std::uint32_t kBlack = 0xFF000000, kWhite = 0xFFFFFFFF;

// Reads an image back module by module, at each module's centre.
struct Reader {
    const QRCodeImage& image;
    int units() const { return image.modules + 2 * kQRCodeQuietZoneModules; }
    double scale() const { return static_cast<double>(image.bitmap->get_width()) / units(); }
    std::uint32_t pixel(int x, int y) const {
        const unsigned char* row =
            image.bitmap->get_data() + static_cast<std::ptrdiff_t>(y) * image.bitmap->get_stride();
        return reinterpret_cast<const std::uint32_t*>(row)[x];
    }
    // Module (x, y) of the symbol; negative or past the end is quiet zone.
    bool isBlack(int x, int y) const {
        const auto centre = [&](int m) { return static_cast<int>((kQRCodeQuietZoneModules + m + 0.5) * scale()); };
        return pixel(centre(x), centre(y)) == kBlack;
    }
};

// The three finder patterns (a 7-module ring round a 3-module core, with a
// white separator), and the timing patterns between them: these pin the
// symbol's width to `modules`.
void expectSymbolGeometry(const QRCodeImage& image) {
    const Reader r{image};
    const int n = image.modules;
    ASSERT_EQ((n - 17) % 4, 0) << n;
    for (const auto& [ox, oy] : {std::pair{0, 0}, std::pair{n - 7, 0}, std::pair{0, n - 7}}) {
        for (int y = -1; y <= 7; ++y) {
            for (int x = -1; x <= 7; ++x) {
                const int ring = std::max(std::abs(x - 3), std::abs(y - 3));
                const bool black = ring == 3 || ring <= 1;
                if (ox + x < 0 || oy + y < 0 || ox + x >= n || oy + y >= n) continue;
                EXPECT_EQ(r.isBlack(ox + x, oy + y), black)
                    << "finder at " << ox << "," << oy << " (" << x << "," << y << ")";
            }
        }
    }
    for (int i = 8; i < n - 8; ++i) {
        EXPECT_EQ(r.isBlack(i, 6), i % 2 == 0) << "timing row, " << i;
        EXPECT_EQ(r.isBlack(6, i), i % 2 == 0) << "timing column, " << i;
    }
}

TEST(QRCodeTest, SizesModulesAndQuietZone) {
    struct Case {
        std::string text;
        double side;
        int modules;
        int pixels;
    };
    const Case cases[] = {
        // 21 modules and a quiet zone of 2 on each side: 25 units of 9.6 pixels.
        {"a", 240, 21, 240},
        {"https://example.com/", 240, 25, 240},
        {"https://example.com/" + std::string(100, 'x'), 240, 45, 240},
        {std::string(1200, 'a'), 240, 133, 240},
        // Never below one pixel a module: the bitmap is larger than the side.
        {"a", 10, 21, 25},
        {"https://example.com/", 300.5, 25, 301},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 30) + " at " + std::to_string(c.side));
        const auto image = qrCodeImage(c.text, c.side);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->side, c.side);
        EXPECT_EQ(image->modules, c.modules);
        ASSERT_EQ(image->bitmap->get_width(), c.pixels);
        ASSERT_EQ(image->bitmap->get_height(), c.pixels);
        expectSymbolGeometry(*image);

        // Every pixel is solid black or white, and the quiet zone all white.
        const Reader r{*image};
        const int quiet = static_cast<int>(std::floor(kQRCodeQuietZoneModules * r.scale()));
        for (int y = 0; y < c.pixels; ++y) {
            for (int x = 0; x < c.pixels; ++x) {
                const std::uint32_t p = r.pixel(x, y);
                ASSERT_TRUE(p == kBlack || p == kWhite) << x << "," << y;
                const bool inQuietZone = x < quiet || y < quiet || x >= c.pixels - quiet || y >= c.pixels - quiet;
                if (inQuietZone) {
                    ASSERT_EQ(p, kWhite) << x << "," << y;
                }
            }
        }
    }
}

TEST(QRCodeTest, RefusesWhatCannotBeShown) {
    EXPECT_FALSE(qrCodeImage("", 240));
    EXPECT_FALSE(qrCodeImage(std::string(1201, 'a'), 240));
    // Characters, not bytes: 1200 two-byte letters are within the limit but
    // do not fit in the largest code at this correction level.
    std::string letters;
    for (int i = 0; i < 1200; ++i) letters += "ç";
    EXPECT_FALSE(qrCodeImage(letters, 240));
    std::string fewer;
    for (int i = 0; i < 1000; ++i) fewer += "ç";
    EXPECT_TRUE(qrCodeImage(fewer, 240));

    for (const double side :
         {0.0, -5.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(qrCodeImage("https://example.com/", side)) << side;
}

}  // namespace
