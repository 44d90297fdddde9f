// The measuring half of the page-appearance pass, without a display: the
// mean luminance of an image, the thresholds that pick a scheme, the task's
// identity and the strip under the sidebar.

#include "sidebar/PageAppearance.hpp"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>

using namespace norvale;

namespace {

// An image of `width` × `height` pixels whose left `leftFraction` is one
// colour and the rest another.
cairo_surface_t* twoColourImage(int width, int height, double leftFraction, std::array<double, 3> left,
                                std::array<double, 3> right) {
    // The caller owns the returned surface and releases it with cairo_surface_destroy.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    // The right colour fills the whole image first and the left one is painted over it, so with a
    // fraction of 1 the right colour does not show.
    cairo_set_source_rgb(cr, right[0], right[1], right[2]);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, left[0], left[1], left[2]);
    // The edge may fall inside a pixel: 33 × 0.5 = 16.5, so the 17th column is blended half and
    // half and the mean stays at 0.5.
    cairo_rectangle(cr, 0, 0, width * leftFraction, height);
    cairo_fill(cr);
    cairo_destroy(cr);
    return surface;
}

TEST(PageAppearanceTest, AverageLuminanceIsTheMeanOfEveryPixelByRec709Weights) {
    struct Case {
        const char* name;
        int width, height;
        double leftFraction;
        std::array<double, 3> left, right;
        double expected;
    };
    // The weights 0.2126, 0.7152 and 0.0722 add up to 1, which is why white measures 1 and each
    // pure colour measures its own weight.
    const Case cases[] = {
        {"white", 32, 85, 1, {1, 1, 1}, {0, 0, 0}, 1},
        {"black", 32, 85, 1, {0, 0, 0}, {1, 1, 1}, 0},
        {"red", 7, 3, 1, {1, 0, 0}, {0, 0, 0}, 0.2126},
        {"green", 7, 3, 1, {0, 1, 0}, {0, 0, 0}, 0.7152},
        {"blue", 7, 3, 1, {0, 0, 1}, {0, 0, 0}, 0.0722},
        // Every pixel counts, not a sample of the middle: a quarter of white
        // at the left edge of a tall strip.
        {"quarter white", 32, 800, 0.25, {1, 1, 1}, {0, 0, 0}, 0.25},
        {"half white, odd size", 33, 1001, 0.5, {1, 1, 1}, {0, 0, 0}, 0.5},
        {"one pixel", 1, 1, 1, {0.5, 0.5, 0.5}, {0, 0, 0}, 0.5},
    };
    for (const Case& c : cases) {
        cairo_surface_t* image = twoColourImage(c.width, c.height, c.leftFraction, c.left, c.right);
        const auto luminance = averageLuminance(image);
        cairo_surface_destroy(image);
        ASSERT_TRUE(luminance) << c.name;
        // The tolerance covers eight-bit rounding, since 0.5 has no exact value in 255 steps, yet
        // it still tells red from blue, which differ by 0.14.
        EXPECT_NEAR(*luminance, c.expected, 0.03) << c.name;
    }
}

TEST(PageAppearanceTest, AnImageThatCannotBeDrawnHasNoLuminance) {
    EXPECT_FALSE(averageLuminance(static_cast<cairo_surface_t*>(nullptr)));
    // This surface is valid but has no pixels, so there is nothing to take a mean of.
    cairo_surface_t* empty = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0);
    EXPECT_FALSE(averageLuminance(empty));
    cairo_surface_destroy(empty);
    // For a negative size cairo returns a surface in an error state, not null, so a null check
    // alone would not catch it. It can still be passed to cairo_surface_destroy.
    cairo_surface_t* broken = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, -1, 5);
    EXPECT_FALSE(averageLuminance(broken));
    cairo_surface_destroy(broken);
}

TEST(PageAppearanceTest, DarkBelowPoint42LightAbovePoint58UnchangedBetween) {
    using A = AppAppearance;
    struct Case {
        std::optional<double> luminance;
        std::optional<A> before, after;
    };
    // Both limits are exclusive: 0.4199 turns light to dark, while 0.42 and 0.58 keep what was
    // there. Without a measurement the earlier scheme stays, and without an earlier one there is
    // still none.
    const Case cases[] = {
        {0.0, std::nullopt, A::dark},    {0.4199, A::light, A::dark}, {0.42, A::light, A::light},
        {0.42, std::nullopt, std::nullopt}, {0.5, A::dark, A::dark},     {0.58, A::dark, A::dark},
        {0.5801, A::dark, A::light},     {1.0, std::nullopt, A::light}, {std::nullopt, A::dark, A::dark},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(contrastAfterMeasuring(c.luminance, c.before), c.after)
            << (c.luminance ? std::to_string(*c.luminance) : "none");
}

TEST(PageAppearanceTest, TheTaskIdentityNamesTheSelectedTabAndTheDocking) {
    EXPECT_EQ(pageAppearanceIdentity(std::nullopt, false), "none-false");
    EXPECT_EQ(pageAppearanceIdentity(std::nullopt, true), "none-true");
    const auto id = Uuid::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
    ASSERT_TRUE(id);
    // The id was parsed from lower case and is written in upper case, so its spelling does not
    // affect the identity.
    EXPECT_EQ(pageAppearanceIdentity(id, true), "0F8FAD5B-D9CB-469F-A165-70867728950E-true");
}

TEST(PageAppearanceTest, TheStripIsAsWideAsTheSidebarAndAsTallAsThePage) {
    struct Case {
        double viewWidth, viewHeight, sidebarWidth;
        std::optional<std::pair<double, double>> strip;
    };
    // The width is the smaller of view and sidebar: min(200, 300) = 200. A view side of zero or
    // less gives no strip at all.
    const Case cases[] = {
        {1280, 800, 300, std::pair{300.0, 800.0}},
        {200, 800, 300, std::pair{200.0, 800.0}},
        {0, 800, 300, std::nullopt},
        {1280, 0, 300, std::nullopt},
        {-5, 800, 300, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto strip = pageStripUnderSidebar(c.viewWidth, c.viewHeight, c.sidebarWidth);
        ASSERT_EQ(strip.has_value(), c.strip.has_value()) << c.viewWidth << "x" << c.viewHeight;
        if (strip) {
            EXPECT_EQ(std::pair(strip->width, strip->height), *c.strip);
        }
    }
}

}  // namespace
