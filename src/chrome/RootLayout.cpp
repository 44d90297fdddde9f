/*
 * Turns a window's size and state into plain numbers, without touching a widget. computeRootLayout
 * fills a RootLayout in dependency order: the sidebar width first, then docking and the panel
 * heights, then the leading edges and frames, and the overlay's PanelSlot, which reads the panel
 * values. The frame methods are called later with the natural sizes of what they place, and read
 * the fields stored here. Sizes are clamped at zero throughout, so a tiny window gives empty
 * rectangles and not negative ones.
 */
#include "chrome/RootLayout.hpp"

#include <algorithm>

namespace norvale {

namespace {

// The order of the arguments matters: std::max returns its first when the comparison fails, so NaN
// becomes 0 here as well as negatives.
double nonNegative(double value) { return std::max(0.0, value); }

}  // namespace

LayoutRect PanelSlot::frameFor(double naturalHeight) const {
    double height = nonNegative(naturalHeight);
    if (maximumHeight) height = std::min(height, *maximumHeight);
    return {x, top, width, height};
}

// With a cap of 660, a window 1000 wide gives 660, one 600 wide gives 552, and one 40 wide gives
// 0.
double RootLayout::cappedWidth(double cap) const { return nonNegative(std::min(width - panelSideMargin, cap)); }

double RootLayout::contentHeight() const { return nonNegative(height - bottomInset); }

LayoutRect RootLayout::pageFrame() const { return {pageLeading, 0, nonNegative(width - pageLeading), contentHeight()}; }

// Anchored to the bottom leading corner, clear of the sidebar. With W 1000, a content height of
// 800 and chromeLeading 324, a notice 50 high gets x 344, y 730 and at most 636 of width.
LayoutRect RootLayout::closedTabNoticeFrame(double naturalWidth, double naturalHeight) const {
    const double w = std::min(nonNegative(naturalWidth), nonNegative(width - chromeLeading - 2 * noticeMargin));
    const double h = nonNegative(naturalHeight);
    return {chromeLeading + noticeMargin, contentHeight() - noticeMargin - h, w, h};
}

double RootLayout::toastWidthLimit() const {
    return std::min(toastMaximumWidth, nonNegative(width - chromeLeading - 2 * noticeMargin));
}

// Anchored to the bottom trailing corner, so x follows from the clamped width. While the
// closed-tab notice shows, toastBottomPadding lifts the toast by 64: at a content height of 800
// its bottom edge is at 716, above a 50-high notice that starts at 730.
LayoutRect RootLayout::toastFrame(double naturalWidth, double naturalHeight) const {
    const double w = std::min(nonNegative(naturalWidth), toastWidthLimit());
    const double h = nonNegative(naturalHeight);
    return {width - noticeMargin - w, contentHeight() - noticeMargin - toastBottomPadding - h, w, h};
}

double RootLayout::failureCardWidthLimit() const {
    return std::min(failureCardMaximumWidth, nonNegative(width - 2 * failureCardMargin));
}

// Centred across the whole window, not across the page beside a docked sidebar, and vertically
// within the content height. The height is capped too, which keeps 24 points free above and below
// a tall card.
LayoutRect RootLayout::failureCardFrame(double naturalWidth, double naturalHeight) const {
    const double w = std::min(nonNegative(naturalWidth), failureCardWidthLimit());
    const double h = std::min(nonNegative(naturalHeight), nonNegative(contentHeight() - 2 * failureCardMargin));
    return {(width - w) / 2, (contentHeight() - h) / 2, w, h};
}

// Reads the layout's width, height, panelTopInset and panelHeight, so those must be set before the
// call. The find bar returns early with its own x; the other panels leave the switch to be centred
// below. A slot without maximumHeight, as for find and address, lets the panel take its full
// natural height.
std::optional<PanelSlot> panelSlot(const RootLayout& layout, const BrowserOverlay& overlay) {
    using Kind = BrowserOverlay::Kind;
    PanelSlot slot;
    switch (overlay.kind) {
        case Kind::sidebar:
            return std::nullopt;
        case Kind::find:
            // The find bar sits at the top trailing corner, 16 points in.
            slot.alignment = PanelSlot::Alignment::topTrailing;
            slot.width = layout.cappedWidth(420);
            slot.top = 16;
            slot.x = layout.width - 16 - slot.width;
            return slot;
        case Kind::address:
            slot.width = layout.cappedWidth(660);
            slot.top = layout.panelTopInset;
            break;
        case Kind::bookmarks:
        case Kind::settings:
            slot.width = layout.cappedWidth(660);
            // The 48 is the top offset of 24 and the same again below. A window 800 high allows
            // bookmarks 752, while settings stops at 620.
            slot.maximumHeight = nonNegative(layout.height - 48);
            if (overlay.kind == Kind::settings) slot.maximumHeight = std::min(*slot.maximumHeight, 620.0);
            slot.top = 24;
            break;
        case Kind::downloads:
            slot.width = layout.cappedWidth(480);
            slot.maximumHeight = layout.panelHeight;
            slot.top = layout.panelTopInset;
            break;
        case Kind::palette:
        case Kind::history:
        case Kind::console:
            slot.width = layout.cappedWidth(660);
            slot.maximumHeight = layout.panelHeight;
            slot.top = layout.panelTopInset;
            break;
        case Kind::siteData:
            slot.width = layout.cappedWidth(660);
            slot.maximumHeight = std::min(layout.panelHeight, 680.0);
            slot.top = layout.panelTopInset;
            break;
    }
    slot.x = (layout.width - slot.width) / 2;
    return slot;
}

RootLayout computeRootLayout(const RootLayoutInput& input) {
    RootLayout layout;
    const double W = input.width, H = input.height;
    layout.width = W;
    layout.height = H;
    // A width that is not a number would make every frame NaN; it shows no sidebar.
    const double wanted = input.sidebarWidth == input.sidebarWidth ? input.sidebarWidth : 0;
    layout.shownSidebarWidth = nonNegative(std::min(W - RootLayout::sidebarChrome, wanted));
    const double w = layout.shownSidebarWidth;
    layout.sidebarShown = input.overlay == BrowserOverlay(BrowserOverlay::Kind::sidebar);
    // Uses the clamped sidebar width, not the requested one. A 300-wide sidebar needs a window at
    // least 24 + 300 + 420 = 744 wide and 380 high; below that a pinned sidebar lies over the
    // page.
    layout.docked = input.sidebarPinned && layout.sidebarShown &&
                    W >= RootLayout::sidebarChrome + w + RootLayout::minimumPageWidthBesideSidebar &&
                    H >= RootLayout::minimumHeightForDocking;
    // For H 800 the inset is 112, panelHeight 664 and listHeight min(474, 320) = 320. The minimum
    // of 40 takes over in windows lower than about 286.
    layout.panelTopInset = std::max(RootLayout::panelTopInsetFraction * H, RootLayout::minimumPanelTopInset);
    layout.listHeight = nonNegative(
        std::min(H - layout.panelTopInset - RootLayout::sidebarChrome - RootLayout::listHeightReserve,
                 RootLayout::maximumListHeight));
    layout.panelHeight = nonNegative(H - layout.panelTopInset - RootLayout::sidebarChrome);

    layout.pageLeading = layout.docked ? RootLayout::sidebarChrome + w : 0;
    layout.chromeLeading = layout.sidebarShown ? RootLayout::sidebarChrome + w : 0;
    const double sidebarHeight = nonNegative(H - RootLayout::sidebarChrome);
    layout.sidebarFrame = {RootLayout::sidebarPadding, RootLayout::sidebarPadding, w, sidebarHeight};
    // The strip lies inside the sidebar and ends at its trailing edge: for w 300 it spans x 304 to
    // 312. A sidebar narrower than 8 gets a strip of its own width, so the strip never sticks out
    // at the leading side.
    const double strip = std::min(RootLayout::resizeStripWidth, w);
    layout.resizeStripFrame = {RootLayout::sidebarPadding + w - strip, RootLayout::sidebarPadding, strip,
                               sidebarHeight};
    // Once the sidebar shows, the hover zone covers it with its padding, so
    // the pointer counts as inside while it is over the sidebar.
    layout.edgeZoneFrame = {0, 0,
                            layout.sidebarShown ? w + RootLayout::sidebarChrome : RootLayout::edgeZoneWidth, H};
    if (input.overlay) layout.panel = panelSlot(layout, *input.overlay);
    layout.toastBottomPadding = input.closedTabNoticeShown ? RootLayout::toastLift : 0;
    // A NaN inset would make every frame above it NaN; it takes no room.
    layout.bottomInset = input.bottomInset == input.bottomInset ? nonNegative(input.bottomInset) : 0;
    return layout;
}

}  // namespace norvale
