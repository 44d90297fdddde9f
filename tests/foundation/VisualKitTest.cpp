// The visual kit's logic: curves, the sweep's timing, and the loading of the
// motif images and the logo. No display needed.

#include "foundation/Scheduler.hpp"
#include "foundation/visual/BrandMotif.hpp"
#include "foundation/visual/EmptyBrowserSurface.hpp"
#include "foundation/visual/EmptyStates.hpp"
#include "foundation/visual/IridescentSweep.hpp"
#include "foundation/visual/Motion.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>

using namespace norvale;

namespace {

// --- Curves ---------------------------------------------------------------

// A point of the curve straight from its Bernstein form, for parameter u:
// the solver has to find the same y for that x.
std::pair<double, double> pointOnCurve(const CubicBezier& c, double u) {
    const double v = 1 - u;
    // The end points are fixed at 0 and 1, so the first Bernstein term vanishes and the last is
    // u³. For the control points (0.77, 0) and (0.175, 1), u = 0.5 gives x ≈ 0.479 and y = 0.5.
    auto at = [&](double p1, double p2) { return 3 * v * v * u * p1 + 3 * v * u * u * p2 + u * u * u; };
    return {at(c.x1(), c.x2()), at(c.y1(), c.y2())};
}

TEST(MotionCurvesTest, TheSolverFollowsEveryTimingCurveOfTheKit) {
    const std::map<std::string, Animation> curves{
        {"chromeMorphAnimation", chromeMorphAnimation},
        {"panelExitAnimation", panelExitAnimation},
        {"chromeFadeAnimation", chromeFadeAnimation},
        {"pageStageAnimation", pageStageAnimation},
        {"barRevealAnimation", barRevealAnimation},
        {"panelAppearAnimation", panelAppearAnimation},
        {"hoverAnimation", hoverAnimation},
        {"pressReleaseAnimation", pressReleaseAnimation},
        {"reducedMotionAnimation", reducedMotionAnimation},
        {"previewCloseAnimation", previewCloseAnimation},
    };
    for (const auto& [name, animation] : curves) {
        // Stops at a wrong kind, because the loop below reads `curve()`, which has a meaning only
        // for animations of this kind.
        ASSERT_EQ(animation.kind(), Animation::Kind::curve) << name;
        // The 201 steps are even in u, not in x, so no solving is needed to know the right y for
        // each x.
        for (int i = 0; i <= 200; ++i) {
            const auto [x, y] = pointOnCurve(animation.curve(), i / 200.0);
            EXPECT_NEAR(animation.curve().value(x), y, 1e-3) << name << " at x = " << x;
            // Played over its duration, the animation passes the same point.
            EXPECT_NEAR(animation.value(x * animation.duration()), y, 1e-3) << name;
        }
    }
    // The named curves' control points as the design gives them.
    EXPECT_DOUBLE_EQ(CubicBezier(0.77, 0, 0.175, 1).value(0.5), chromeMorphAnimation.curve().value(0.5));
    // Durations are in seconds, the same unit that `value` takes on an animation.
    EXPECT_NEAR(chromeMorphAnimation.duration(), 0.6, 1e-12);
    EXPECT_NEAR(barRevealAnimation.curve().value(0.25), CubicBezier(0.23, 1, 0.32, 1).value(0.25), 1e-12);
}

// A curve takes a fraction of its time and an animation takes seconds; both hold 0 before the
// start and 1 after the end. The ends are compared exactly, since a final value only close to 1
// would leave a view slightly short of its place.
TEST(MotionCurvesTest, CurvesStartAtZeroEndAtOneAndClampTime) {
    const CubicBezier curve(0.23, 1, 0.32, 1);
    EXPECT_EQ(curve.value(0), 0);
    EXPECT_EQ(curve.value(1), 1);
    EXPECT_EQ(curve.value(-0.5), 0);
    EXPECT_EQ(curve.value(1.5), 1);
    EXPECT_EQ(panelExitAnimation.value(-1), 0);
    // 0.14 s is the whole duration of this animation, so the end itself already counts as
    // finished.
    EXPECT_EQ(panelExitAnimation.value(0.14), 1);
    EXPECT_EQ(panelExitAnimation.value(10), 1);
}

// The settling time is tested from both sides: afterwards the spring must stay within the
// tolerance, and just before it must still have been outside. The cases reach past critical
// damping, where a spring creeps towards 1 without swinging, so a formula for swinging springs
// alone would not pass.
TEST(MotionCurvesTest, ASpringSettlesInTheTimeItsResponseAndDampingGive) {
    struct Case {
        const char* name;
        Spring spring;
    };
    const Case cases[] = {
        {"quickSpringAnimation", quickSpringAnimation.springParameters()},
        {"previewSpringAnimation", previewSpringAnimation.springParameters()},
        {"critically damped", Spring{0.3, 1.0}},
        {"overdamped", Spring{0.3, 1.6}},
    };
    for (const auto& [name, spring] : cases) {
        const double settle = spring.settlingDuration();
        ASSERT_GT(settle, 0) << name;
        // From the settling time on the spring stays within the tolerance...
        for (int i = 0; i <= 2000; ++i) {
            // Samples run from the settling time to six times that long, since i / 400 reaches 5.
            // A late swing out of the tolerance would show here.
            const double t = settle * (1 + i / 400.0);
            EXPECT_LE(std::abs(1 - spring.value(t)), Spring::settlingTolerance + 1e-12) << name << " at " << t;
        }
        // ...and shortly before it was still outside: the time is not padded.
        bool outside = false;
        // Looks at the last stretch, from 85 % to just under 100 % of the settling time. One
        // sample outside is enough, because a swinging spring also crosses 1 there and is within
        // the tolerance for moments.
        for (int i = 0; i < 200 && !outside; ++i)
            outside = std::abs(1 - spring.value(settle * (0.85 + 0.15 * i / 200.0))) > Spring::settlingTolerance;
        EXPECT_TRUE(outside) << name;
        EXPECT_EQ(spring.value(0), 0) << name;
    }
    // The response is the period: a stiffer spring settles sooner.
    EXPECT_LT(quickSpringAnimation.duration(), previewSpringAnimation.duration());
    // A spring that overshoots passes 1 on the way; the animation ends on 1.
    const Spring quick = quickSpringAnimation.springParameters();
    double highest = 0;
    // Steps of one millisecond over the first second, on the bare spring, so the overshoot is seen
    // as it is.
    for (int i = 0; i < 1000; ++i) highest = std::max(highest, quick.value(i / 1000.0));
    EXPECT_GT(highest, 1);
    // The bare spring is only within the tolerance of 1 at this time. The animation has to return
    // exactly 1, so that nothing rests a little off its target.
    EXPECT_EQ(quickSpringAnimation.value(quickSpringAnimation.duration()), 1);
}

// Compares by kind first and then reads only the parameters that belong to that kind. Exact
// comparison works because the expected animations are the same named constants that the code
// under test hands out.
bool sameAnimation(const Animation& a, const Animation& b) {
    if (a.kind() != b.kind() || a.duration() != b.duration()) return false;
    if (a.kind() == Animation::Kind::spring)
        return a.springParameters().response == b.springParameters().response &&
               a.springParameters().dampingFraction == b.springParameters().dampingFraction;
    return a.curve().x1() == b.curve().x1() && a.curve().y1() == b.curve().y1() && a.curve().x2() == b.curve().x2() &&
           a.curve().y2() == b.curve().y2();
}

TEST(MotionCurvesTest, ReducedMotionTurnsEveryAnimationIntoAShortLinearChange) {
    // Covers both kinds, two curves and a spring, so a spring too must come back as a curve when
    // motion is reduced.
    for (const Animation& animation : {chromeMorphAnimation, quickSpringAnimation, hoverAnimation}) {
        EXPECT_TRUE(sameAnimation(substituted(animation, MotionSetting::full), animation));
        const Animation reduced = substituted(animation, MotionSetting::reduced);
        EXPECT_TRUE(sameAnimation(reduced, reducedMotionAnimation));
        // Half of the 0.12 s has passed, and a linear change is then at one half.
        EXPECT_NEAR(reduced.value(0.06), 0.5, 1e-6);
        EXPECT_NEAR(reduced.duration(), 0.12, 1e-12);
    }
}

TEST(MotionCurvesTest, PanelTransitionsByMotionAndEmphasis) {
    struct Case {
        MotionSetting motion;
        PanelEmphasis emphasis;
        // The insertion scale is the size a panel grows from, and the removal scale the size it
        // shrinks to. A scale of 1 leaves only the fade.
        double insertionScale;
        Animation insertion;
        double removalScale;
        Animation removal;
    };
    const Case cases[] = {
        // Only a fade, in 0.12 s, both ways.
        {MotionSetting::reduced, PanelEmphasis::regular, 1, reducedMotionAnimation, 1, reducedMotionAnimation},
        {MotionSetting::reduced, PanelEmphasis::emphasised, 1, reducedMotionAnimation, 1, reducedMotionAnimation},
        {MotionSetting::full, PanelEmphasis::emphasised, 0.97, chromeMorphAnimation, 0.97, chromeMorphAnimation},
        // In with the quick spring, out shrinking to 98.5 % faster.
        {MotionSetting::full, PanelEmphasis::regular, 0.97, quickSpringAnimation, 0.985, panelExitAnimation},
    };
    for (const auto& c : cases) {
        // Reduced motion outranks the emphasis: both of its rows expect the same result.
        const PanelTransition transition = panelTransition(c.motion, c.emphasis);
        EXPECT_EQ(transition.insertion.scale, c.insertionScale);
        EXPECT_TRUE(sameAnimation(transition.insertion.animation, c.insertion));
        EXPECT_EQ(transition.removal.scale, c.removalScale);
        EXPECT_TRUE(sameAnimation(transition.removal.animation, c.removal));
    }
    const PanelTransition regular = panelTransition(MotionSetting::full, PanelEmphasis::regular);
    EXPECT_NEAR(regular.removal.animation.duration(), 0.14, 1e-12);
    // A regular panel must leave faster than it came.
    EXPECT_LT(regular.removal.animation.duration(), regular.insertion.animation.duration());
}

// --- The sweep ------------------------------------------------------------

struct SweepFixture {
    // The order of the members matters: the model is built last, from the clock and from callbacks
    // that reach the other members through `this`. For the same reason a fixture must stay where
    // it was made and not be copied or moved.
    ManualScheduler clock;
    bool reduceMotion = false;
    int jumps = 0, glides = 0;
    IridescentSweepModel model{clock,
                               [this] { return reduceMotion; },
                               {.jumpToLeadingSide = [this] { ++jumps; }, .glideAcross = [this] { ++glides; }}};
};

TEST(IridescentSweepModelTest, TheBandJumpsBackThenGlidesAfterAFramesPause) {
    SweepFixture f;
    // Coming on screen starts a sweep at once: the band jumps to the leading side within this
    // call, and the glide is left to the clock.
    f.model.cameOnScreen();
    EXPECT_EQ(f.model.sweepCount(), 1);
    EXPECT_EQ(f.jumps, 1);
    EXPECT_FALSE(f.model.travelled());
    // The pause is 16 ms. At 15 ms the glide must still wait, and at 17 ms it has begun. Without
    // the pause the jump and the glide would fall together.
    f.clock.advance(0.015);
    EXPECT_EQ(f.glides, 0);
    f.clock.advance(0.002);
    EXPECT_EQ(f.glides, 1);
    EXPECT_TRUE(f.model.travelled());
}

TEST(IridescentSweepModelTest, ThePointerStartsAtMostOneSweepEveryTwoSeconds) {
    SweepFixture f;
    struct Step {
        double at;
        bool starts;
    };
    // Waiting counts from the last sweep that started, not from the last request: had the refused
    // one at 1.99 restarted the wait, 2.0 would be refused too. Exactly two seconds is enough, and
    // 2.1 fails because it follows the sweep at 2.0 by only 0.1 s.
    const Step steps[] = {{0, true}, {0.5, false}, {1.99, false}, {2.0, true}, {2.1, false}, {4.5, true}};
    double now = 0;
    for (const auto& step : steps) {
        // The clock takes a step forward, not a point in time, so each entry is turned into its
        // distance from the one before.
        f.clock.advance(step.at - now);
        now = step.at;
        EXPECT_EQ(f.model.requestSweep(), step.starts) << "at " << step.at;
    }
    EXPECT_EQ(f.model.sweepCount(), 3);
    ASSERT_TRUE(f.model.lastSweep());
    EXPECT_DOUBLE_EQ(*f.model.lastSweep(), 4.5);
}

TEST(IridescentSweepModelTest, ComingOnScreenSweepsEvenRightAfterASweep) {
    SweepFixture f;
    // The first sweep starts here and sets the two-second wait for the pointer.
    f.model.pointerEntered();
    f.clock.advance(0.005);  // still in the first sweep's pause
    // Coming on screen ignores that wait, only 5 ms after the first sweep.
    f.model.cameOnScreen();
    EXPECT_EQ(f.model.sweepCount(), 2);
    EXPECT_EQ(f.jumps, 2);
    // Passes the end of both pauses, at 16 ms and 21 ms. If the first timer were still alive there
    // would be two glides.
    f.clock.advance(0.5);
    EXPECT_EQ(f.glides, 1) << "the first sweep's pause was cancelled by the second";
    // Only half a second has gone by since the second sweep, so the pointer is refused.
    f.model.pointerEntered();
    EXPECT_EQ(f.model.sweepCount(), 2) << "the pointer still waits two seconds after the last sweep";
}

TEST(IridescentSweepModelTest, AStartedSweepRestartsFromTheLeadingSide) {
    SweepFixture f;
    f.model.cameOnScreen();
    f.clock.advance(0.1);  // gliding now
    ASSERT_TRUE(f.model.travelled());
    // Unlike a sweep restarted in its pause, this one has already glided. The band goes back to
    // the leading side, and the second glide adds to the first, which gives two.
    f.model.cameOnScreen();
    EXPECT_FALSE(f.model.travelled());
    EXPECT_EQ(f.jumps, 2);
    f.clock.advance(0.02);
    EXPECT_EQ(f.glides, 2);
}

// The setting is asked for when a sweep is to start and again when its pause ends, so a change
// between the two takes effect without telling the model.
TEST(IridescentSweepModelTest, ReducedMotionStartsNoSweepAndStopsOneInItsPause) {
    SweepFixture f;
    f.reduceMotion = true;
    f.model.cameOnScreen();
    f.model.pointerEntered();
    f.clock.advance(1);
    // Refused sweeps are not counted either.
    EXPECT_EQ(f.model.sweepCount(), 0);
    EXPECT_EQ(f.jumps + f.glides, 0);

    f.reduceMotion = false;
    f.model.cameOnScreen();
    EXPECT_EQ(f.jumps, 1);
    f.reduceMotion = true;  // turned on during the 16 ms pause
    // The jump has already been made and is not undone. The band simply stays at the leading side,
    // where it lies outside the surface.
    f.clock.advance(0.05);
    EXPECT_EQ(f.glides, 0);
    EXPECT_FALSE(f.model.travelled());
}

TEST(IridescentSweepModelTest, AtRestTheBandLiesOutsideTheSurface) {
    // The offset is the band's left edge. At progress 0 its right edge, offset plus band width,
    // must not pass 0, and at progress 1 its left edge must have reached the surface's width.
    // Otherwise a strip would stay visible at rest. The widths go down to one pixel because the
    // band scales with the surface.
    for (double width : {1.0, 240.0, 1024.0}) {
        EXPECT_LE(sheenOffset(width, 0) + sheenWidthFraction * width, 0);
        EXPECT_GE(sheenOffset(width, 1), width);
        // Halfway it is over the surface.
        const double middle = sheenOffset(width, 0.5);
        EXPECT_LT(middle, width);
        EXPECT_GT(middle + sheenWidthFraction * width, 0);
    }
}

// --- Images ---------------------------------------------------------------

Glib::RefPtr<const Glib::Bytes> bytesOf(const std::string& text) {
    // GLib copies the data here, so the bytes stay valid after `text` is gone.
    return Glib::Bytes::create(text.data(), text.size());
}

// A small opaque PNG, written by gdk-pixbuf.
std::string pngFile(int width, int height) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    // The colour is given as RGBA, so this is opaque black. The fill is needed because a new
    // pixbuf's memory is not cleared.
    gdk_pixbuf_fill(pixbuf, 0x000000ff);
    gchar* buffer = nullptr;
    gsize size = 0;
    // The first null pointer asks for no error details, the second ends the list of options.
    EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr));
    // Built with its size, since a PNG contains zero bytes that would end a plain C string early.
    std::string file(buffer, size);
    g_free(buffer);
    g_object_unref(pixbuf);
    return file;
}

std::string svgFile(int width, int height, const std::string& body = "") {
    // The view box equals the size, so one unit of the drawing is one pixel and shapes in `body`
    // can be placed in pixels.
    return "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(width) + "' height='" +
           std::to_string(height) + "' viewBox='0 0 " + std::to_string(width) + " " + std::to_string(height) + "'>" +
           body + "</svg>";
}

// A bundle of named files.
ResourceLookup bundle(std::map<std::string, std::string> files) {
    // The lookup owns its files and may outlive the call that made it. A path that is not there
    // gives a null pointer.
    return [files = std::move(files)](std::string_view path) -> Glib::RefPtr<const Glib::Bytes> {
        auto found = files.find(std::string(path));
        return found == files.end() ? Glib::RefPtr<const Glib::Bytes>() : bytesOf(found->second);
    };
}

TEST(BrandMotifTest, EveryMotifHasItsRawValueAndResourceName) {
    const std::vector<std::pair<BrandMotif, std::string>> expected{
        {BrandMotif::downloads, "downloads"}, {BrandMotif::history, "history"}, {BrandMotif::bookmarks, "bookmarks"},
        {BrandMotif::palette, "palette"},     {BrandMotif::failure, "failure"}, {BrandMotif::siteData, "siteData"},
        {BrandMotif::about, "about"},
    };
    // Must hold before the loop, which uses one index for both lists. The loop then fixes the
    // order of the motifs as well as their names.
    ASSERT_EQ(allCases<BrandMotif>().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(allCases<BrandMotif>()[i], expected[i].first);
        EXPECT_EQ(rawValue(expected[i].first), expected[i].second);
        EXPECT_EQ(motifResourceName(expected[i].first), "motif_" + expected[i].second);
    }
}

TEST(BrandMotifTest, ImagesAreFoundInTheMotifsFolderThenAtTheTopVectorFirst) {
    // The images are 26, 8 and 4 pixels wide, so the width alone tells which file was chosen.
    const std::string svg = svgFile(26, 26, "<rect width='26' height='26'/>");
    const std::string png = pngFile(8, 8);
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;
        std::optional<int> width;  // of the image that wins; none: no image
    };
    // Format counts before place: an SVG at the top wins over a PNG in the folder. A file that is
    // found but cannot be read does not end the search, and another motif's image never stands in.
    const Case cases[] = {
        {"a png at the top of a bundle without the folder", {{"motif_history.png", png}}, 8},
        {"the folder before the top", {{"Motifs/motif_history.png", png}, {"motif_history.png", pngFile(4, 4)}}, 8},
        {"svg before png", {{"motif_history.png", png}, {"Motifs/motif_history.svg", svg}}, 26},
        {"svg at the top before a png in the folder",
         {{"Motifs/motif_history.png", png}, {"motif_history.svg", svg}},
         26},
        {"an unreadable svg gives way to a png",
         {{"Motifs/motif_history.svg", "not an image"}, {"motif_history.png", png}},
         8},
        {"only unreadable files",
         {{"Motifs/motif_history.svg", "<svg"}, {"motif_history.png", "\x89PNG"}},
         std::nullopt},
        {"another motif's file", {{"Motifs/motif_downloads.svg", svg}}, std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto image = loadMotifImage(BrandMotif::history, bundle(c.files));
        // Stops here on a mismatch, since both optionals are read below once an image is there.
        ASSERT_EQ(image.has_value(), c.width.has_value()) << c.what;
        if (image) {
            EXPECT_EQ(image->width, *c.width) << c.what;
        }
    }
}

TEST(BrandMotifTest, TheBundleHoldsAnImageForEveryMotif) {
    // Uses the compiled-in resources and not a made-up bundle, so a missing or broken motif file
    // fails here.
    const auto& images = brandMotifImages();
    for (BrandMotif motif : allCases<BrandMotif>()) {
        // A motif's entry and its image are checked separately, because an entry may exist and
        // hold no image.
        ASSERT_TRUE(images.count(motif)) << rawValue(motif);
        EXPECT_TRUE(images.at(motif).has_value()) << rawValue(motif);
    }
}

TEST(LogoImageTest, TheLogoIs162PixelsTallAtTheDrawingsProportions) {
    // The height is fixed at 162, so a drawing 50 tall is scaled by 162 / 50 = 3.24, and its width
    // of 100 becomes 324.
    auto logo = buildLogoImage(bundle({{"Motifs/tovel.svg", svgFile(100, 50)}}));
    ASSERT_TRUE(logo);
    EXPECT_DOUBLE_EQ(logo->width, 324);
    EXPECT_DOUBLE_EQ(logo->height, 162);

    auto bundled = logoImage();
    ASSERT_TRUE(bundled) << "the compiled-in bundle has the logo";
    EXPECT_DOUBLE_EQ(bundled->height, 162);
}

TEST(LogoImageTest, NoLogoWithoutAReadableDrawingInTheMotifsFolder) {
    EXPECT_FALSE(buildLogoImage(bundle({})));
    // Motif images are also looked for at the top of the bundle, but the logo is not: a good
    // drawing there still gives none.
    EXPECT_FALSE(buildLogoImage(bundle({{"tovel.svg", svgFile(100, 50)}})));
    EXPECT_FALSE(buildLogoImage(bundle({{"Motifs/tovel.svg", "<svg broken"}})));
}

TEST(LogoImageTest, TheMaskIsOpaqueWhereTheDrawingIsDarkAndOpaque) {
    // Four 10-pixel columns: black, white, black at half opacity, mid grey.
    const std::string drawing = svgFile(40, 10,
                                        "<rect x='0' width='10' height='10' fill='#000'/>"
                                        "<rect x='10' width='10' height='10' fill='#fff'/>"
                                        "<rect x='20' width='10' height='10' fill='#000' fill-opacity='0.5'/>"
                                        "<rect x='30' width='10' height='10' fill='#808080'/>");
    auto logo = buildLogoImage(bundle({{"Motifs/tovel.svg", drawing}}));
    ASSERT_TRUE(logo);
    // Rasterised at the drawing's own proportions, 40 by 10, so each column keeps its ten pixels.
    auto mask = rasteriseMask(logo->drawing, 40, 10, logoCoverage);
    ASSERT_TRUE(mask);
    // The alpha values lie row by row, 40 to a row. Row 5 and the middle of each column are read,
    // away from edges where neighbouring colours may blend.
    auto at = [&](int x) { return mask->alpha[static_cast<std::size_t>(5 * 40 + x)] / 255.0; };
    EXPECT_NEAR(at(5), 1.0, 0.01);
    EXPECT_NEAR(at(15), 0.0, 0.01);
    // Half-opaque black and opaque mid grey both give about one half: darkness and opacity each
    // reduce the coverage. For the grey, 0x80 is 128, and 1 − 128 / 255 ≈ 0.498.
    EXPECT_NEAR(at(25), 0.5, 0.02);
    EXPECT_NEAR(at(35), 1 - 128 / 255.0, 0.02);
}

TEST(ProgressLineTest, TheFractionIsClampedAndNotANumberCountsAsNothing) {
    // Not a number needs a rule of its own, because each ordering comparison with it is false and
    // a plain clamp would let it through. The infinities go to the nearest end like any other
    // value out of range.
    const std::pair<double, double> cases[] = {
        {-0.5, 0},
        {0, 0},
        {0.3, 0.3},
        {1, 1},
        {1.7, 1},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 1},
        {-std::numeric_limits<double>::infinity(), 0},
    };
    for (const auto& [fraction, clamped] : cases)
        EXPECT_EQ(ProgressLine::clampedFraction(fraction), clamped) << fraction;
}

}  // namespace
