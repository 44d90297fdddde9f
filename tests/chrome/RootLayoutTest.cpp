// The window's frames computed from its size alone: the docked rule, the
// panel inset and list height, the width caps of the overlay stack, and the
// notices' places.

#include "chrome/RootLayout.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace norvale;
using Kind = BrowserOverlay::Kind;

namespace {

// Fills the layout input field by field and runs computeRootLayout, so each test below works from
// plain numbers without a window or display. The defaults describe an unpinned window with no
// overlay, a 300-point sidebar, no closed-tab notice and no bottom inset. They are positional: a
// test that wants a bottom inset must spell out all the arguments before it.
RootLayout layoutOf(double width, double height, std::optional<BrowserOverlay> overlay = std::nullopt,
                    bool pinned = false, double sidebarWidth = 300, bool closedNotice = false,
                    double bottomInset = 0) {
    RootLayoutInput input;
    input.width = width;
    input.height = height;
    input.overlay = overlay;
    input.sidebarPinned = pinned;
    input.sidebarWidth = sidebarWidth;
    input.closedTabNoticeShown = closedNotice;
    input.bottomInset = bottomInset;
    return computeRootLayout(input);
}

// Docking needs three things at once: the pinned sidebar overlay, a height of at least 380, and a
// width of at least 24 + shown sidebar width + 420. The cases sit on both sides of each limit; for
// a 520-point sidebar, 24 + 520 + 420 = 964 docks and 963 does not. A sidebar width that is not a
// number counts as 0, which still docks at 1200.
TEST(RootLayoutTest, DockingNeedsRoomForThePageBesideThePinnedSidebar) {
    struct Case {
        double width, height, sidebarWidth;
        bool pinned;
        std::optional<BrowserOverlay> overlay;
        double shownWidth;
        bool docked;
    } cases[] = {
        // 24 + 300 + 420 = 744 is the narrowest docked window.
        {700, 800, 300, true, Kind::sidebar, 300, false},
        {743, 800, 300, true, Kind::sidebar, 300, false},
        {744, 800, 300, true, Kind::sidebar, 300, true},
        {1200, 800, 300, true, Kind::sidebar, 300, true},
        // 380 points high at the least.
        {1200, 379, 300, true, Kind::sidebar, 300, false},
        {1200, 380, 300, true, Kind::sidebar, 300, true},
        // Only the pinned sidebar overlay docks.
        {1200, 800, 300, false, Kind::sidebar, 300, false},
        {1200, 800, 300, true, std::nullopt, 300, false},
        {1200, 800, 300, true, Kind::find, 300, false},
        // The shown width never passes W − 24, and the docked test uses it.
        {20, 800, 300, true, Kind::sidebar, 0, false},
        {200, 800, 300, true, Kind::sidebar, 176, false},
        {964, 800, 520, true, Kind::sidebar, 520, true},
        {963, 800, 520, true, Kind::sidebar, 520, false},
        {1200, 800, std::nan(""), true, Kind::sidebar, 0, true},
    };
    for (const auto& c : cases) {
        const RootLayout layout = layoutOf(c.width, c.height, c.overlay, c.pinned, c.sidebarWidth);
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", sidebar " << c.sidebarWidth);
        EXPECT_DOUBLE_EQ(layout.shownSidebarWidth, c.shownWidth);
        EXPECT_EQ(layout.docked, c.docked);
        // Only a docked sidebar pushes the page: at 1200 with 300 it starts at 324 and is 876
        // wide. Undocked, it starts at 0 and keeps the full width, even with the sidebar showing.
        EXPECT_DOUBLE_EQ(layout.pageLeading, c.docked ? 24 + c.shownWidth : 0);
        EXPECT_DOUBLE_EQ(layout.pageFrame().width, c.width - layout.pageLeading);
    }
}

// The inset is the larger of 40 and 0.14 × H. The panel height is H − inset − 24, and the list
// height is H − inset − 214, held between 0 and 320. For H = 600 that gives 84, 492 and 302; for H
// = 200 the list would be −54 and becomes 0.
TEST(RootLayoutTest, PanelInsetListHeightAndPanelHeightFollowTheWindowHeight) {
    struct Case {
        double height, inset, list, panel;
    } cases[] = {
        {200, 40, 0, 136},             // 0.14 × 200 = 28 is below 40
        {285, 40, 31, 221},            // 0.14 × 285 = 39.9
        {286, 40.04, 31.96, 221.96},   // the fraction takes over above 285.7
        {600, 84, 302, 492},
        {620, 86.8, 319.2, 509.2},
        {621, 86.94, 320, 510.06},     // the list stops growing at 320
        {1000, 140, 320, 836},
        {0, 40, 0, 0},
    };
    for (const auto& c : cases) {
        const RootLayout layout = layoutOf(1200, c.height);
        SCOPED_TRACE(c.height);
        // 0.14 × H has no exact binary value for most heights, so these comparisons allow a tiny
        // error.
        EXPECT_NEAR(layout.panelTopInset, c.inset, 1e-9);
        EXPECT_NEAR(layout.listHeight, c.list, 1e-9);
        EXPECT_NEAR(layout.panelHeight, c.panel, 1e-9);
    }
}

// At 1200 × 1000 the window is roomy enough for each panel to reach its full width cap, so the
// widths here are the caps themselves. An empty maximum height means the panel may grow as tall as
// its content.
TEST(RootLayoutTest, EachOverlayHasItsWidthCapHeightLimitAndPlace) {
    const double inset = 140, panel = 836;  // H = 1000
    struct Case {
        BrowserOverlay overlay;
        double width;  // in a window 1200 wide
        std::optional<double> maximumHeight;
        double top;
        PanelSlot::Alignment alignment;
    } cases[] = {
        {BrowserOverlay::address(AddressIntent::newTab), 660, std::nullopt, inset, PanelSlot::Alignment::topCentre},
        {Kind::bookmarks, 660, 952, 24, PanelSlot::Alignment::topCentre},
        {Kind::settings, 660, 620, 24, PanelSlot::Alignment::topCentre},
        {Kind::find, 420, std::nullopt, 16, PanelSlot::Alignment::topTrailing},
        {Kind::downloads, 480, panel, inset, PanelSlot::Alignment::topCentre},
        {Kind::palette, 660, panel, inset, PanelSlot::Alignment::topCentre},
        {Kind::history, 660, panel, inset, PanelSlot::Alignment::topCentre},
        {Kind::siteData, 660, 680, inset, PanelSlot::Alignment::topCentre},
        {Kind::console, 660, panel, inset, PanelSlot::Alignment::topCentre},
    };
    for (const auto& c : cases) {
        const RootLayout layout = layoutOf(1200, 1000, c.overlay);
        SCOPED_TRACE(static_cast<int>(c.overlay.kind));
        ASSERT_TRUE(layout.panel);
        EXPECT_DOUBLE_EQ(layout.panel->width, c.width);
        EXPECT_EQ(layout.panel->maximumHeight, c.maximumHeight);
        EXPECT_DOUBLE_EQ(layout.panel->top, c.top);
        EXPECT_EQ(layout.panel->alignment, c.alignment);
        // Centred panels split the leftover width, so 660 gives x = 270. The trailing one keeps 16
        // points to the right edge, so 420 gives x = 764.
        const double x = c.alignment == PanelSlot::Alignment::topCentre ? (1200 - c.width) / 2 : 1200 - 16 - c.width;
        EXPECT_DOUBLE_EQ(layout.panel->x, x);
        // A short panel still starts at its top; a tall one stops at its limit.
        EXPECT_EQ(layout.panel->frameFor(100), (LayoutRect{x, c.top, c.width, 100}));
        // With no limit the 5000 asked for comes back unchanged; otherwise the frame is cut to the
        // limit, such as 952 for the bookmarks.
        EXPECT_DOUBLE_EQ(layout.panel->frameFor(5000).height, c.maximumHeight.value_or(5000));
    }
    // The sidebar is placed by its own frame rather than by a panel slot, so it leaves the slot
    // empty just as having no overlay does.
    EXPECT_FALSE(layoutOf(1200, 1000, Kind::sidebar).panel);
    EXPECT_FALSE(layoutOf(1200, 1000).panel);
}

// Below its cap a panel is W − 48 wide, never less than 0: the find bar has 420 at 468 and 419 at
// 467, while 20 − 48 becomes 0. Each case must name an overlay that has a panel, because the slot
// is read without a check.
TEST(RootLayoutTest, NarrowWindowsShrinkTheCappedPanels) {
    struct Case {
        double width;
        BrowserOverlay overlay;
        double panelWidth;
    } cases[] = {
        {400, Kind::find, 352}, {468, Kind::find, 420}, {467, Kind::find, 419},
        {20, Kind::find, 0},    {20, Kind::palette, 0}, {20, BrowserOverlay::address(AddressIntent::currentTab), 0},
        {528, Kind::downloads, 480}, {500, Kind::downloads, 452}, {700, Kind::console, 652},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        EXPECT_DOUBLE_EQ(layoutOf(c.width, 800, c.overlay).panel->width, c.panelWidth);
    }
}

TEST(RootLayoutTest, TheSidebarFramesAndTheChromeThatMovesAsideForIt) {
    // Shown without docking, the sidebar floats: the page keeps its place,
    // the tab bar and notices move right by 24 + w.
    const RootLayout floating = layoutOf(700, 800, Kind::sidebar, true, 300);
    EXPECT_FALSE(floating.docked);
    EXPECT_EQ(floating.pageFrame(), (LayoutRect{0, 0, 700, 800}));
    EXPECT_DOUBLE_EQ(floating.chromeLeading, 324);
    EXPECT_EQ(floating.sidebarFrame, (LayoutRect{12, 12, 300, 776}));
    // The strip lies inside the sidebar's right edge: 12 + 300 − 8 = 304.
    EXPECT_EQ(floating.resizeStripFrame, (LayoutRect{304, 12, 8, 776}));
    // With the sidebar showing, the edge zone covers it and the 12-point margins on both sides, 12
    // + 300 + 12 = 324, over the full height.
    EXPECT_EQ(floating.edgeZoneFrame, (LayoutRect{0, 0, 324, 800}));

    const RootLayout docked = layoutOf(1200, 800, Kind::sidebar, true, 260);
    EXPECT_EQ(docked.pageFrame(), (LayoutRect{284, 0, 916, 800}));
    EXPECT_EQ(layoutOf(1200, 800, Kind::sidebar, true, 260, false, 60).pageFrame(), (LayoutRect{284, 0, 916, 740}));
    EXPECT_DOUBLE_EQ(docked.chromeLeading, 284);

    const RootLayout hidden = layoutOf(1200, 800, std::nullopt, false, 300);
    EXPECT_DOUBLE_EQ(hidden.chromeLeading, 0);
    EXPECT_EQ(hidden.edgeZoneFrame, (LayoutRect{0, 0, 8, 800}));
    // Another overlay than the sidebar keeps the zone at 8 points.
    EXPECT_EQ(layoutOf(1200, 800, Kind::find).edgeZoneFrame, (LayoutRect{0, 0, 8, 800}));
}

TEST(RootLayoutTest, NoticesSitInTheBottomCornersAndTheToastMakesRoomForTheClosedTabNotice) {
    const RootLayout plain = layoutOf(1200, 800);
    EXPECT_EQ(plain.closedTabNoticeFrame(180, 44), (LayoutRect{20, 736, 180, 44}));
    EXPECT_EQ(plain.toastFrame(200, 40), (LayoutRect{980, 740, 200, 40}));
    EXPECT_DOUBLE_EQ(plain.toastWidthLimit(), 520);
    EXPECT_DOUBLE_EQ(plain.toastFrame(900, 40).width, 520);

    const RootLayout lifted = layoutOf(1200, 800, std::nullopt, false, 300, true);
    // The layout is told only that the notice is shown, not its height, and lifts the toast by 64
    // points, from 740 to 676.
    EXPECT_EQ(lifted.toastFrame(200, 40), (LayoutRect{980, 676, 200, 40}));

    const RootLayout beside = layoutOf(1200, 800, Kind::sidebar, false, 300);
    EXPECT_EQ(beside.closedTabNoticeFrame(180, 44), (LayoutRect{344, 736, 180, 44}));
    // In a narrow window the toast shares the width left beside the sidebar.
    EXPECT_DOUBLE_EQ(layoutOf(500, 800, Kind::sidebar, false, 300).toastWidthLimit(), 136);

    // The card is capped at 460 wide and centred; in a small window it shrinks to leave 24 points
    // on each side.
    EXPECT_EQ(plain.failureCardFrame(600, 300), (LayoutRect{370, 250, 460, 300}));
    EXPECT_EQ(layoutOf(300, 200).failureCardFrame(600, 300), (LayoutRect{24, 24, 252, 152}));
}

TEST(RootLayoutTest, TheBannerInsetRaisesThePageTheNoticesAndTheCardButNotTheEdgeOrTheSidebar) {
    // A banner taking 100 points: the notices keep their 20-point margin
    // above its top at 700 instead of above the window's bottom.
    const RootLayout inset = layoutOf(1200, 800, std::nullopt, false, 300, true, 100);
    EXPECT_EQ(inset.pageFrame(), (LayoutRect{0, 0, 1200, 700}));
    EXPECT_EQ(inset.closedTabNoticeFrame(180, 44), (LayoutRect{20, 636, 180, 44}));
    // The inset and the lift add up: 800 − 100 − 20 − 40 − 64 = 576.
    EXPECT_EQ(inset.toastFrame(200, 40), (LayoutRect{980, 576, 200, 40}));
    EXPECT_EQ(inset.failureCardFrame(400, 300), (LayoutRect{400, 200, 400, 300}));
    EXPECT_EQ(inset.edgeZoneFrame, (LayoutRect{0, 0, 8, 800}));
    EXPECT_EQ(inset.sidebarFrame.height, 776);

    // An inset taller than the window, negative or not a number leaves no
    // frame with a negative or NaN height.
    struct Case {
        double inset, contentHeight;
    } cases[] = {{900, 0}, {-50, 800}, {std::nan(""), 800}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.inset);
        const RootLayout layout = layoutOf(1200, 800, std::nullopt, false, 300, false, c.inset);
        EXPECT_DOUBLE_EQ(layout.contentHeight(), c.contentHeight);
        EXPECT_DOUBLE_EQ(layout.pageFrame().height, c.contentHeight);
        // With no content height left, the card's margins alone would make it negative, so it must
        // stop at 0. A NaN height would fail this comparison too.
        EXPECT_GE(layout.failureCardFrame(400, 300).height, 0);
    }
}

}  // namespace
