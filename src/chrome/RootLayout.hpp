#pragma once

// Where everything of a browser window goes, computed from the window's size
// and the window model's sidebar and overlay state alone, so the whole
// arrangement can be checked without a display. BrowserRootView runs it on
// every allocation and places its layers in the frames it gives.

#include "model/store/BrowserOverlay.hpp"

#include <optional>

namespace norvale {

struct LayoutRect {
    double x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const LayoutRect&, const LayoutRect&) = default;
};

// What the layout reads from the window.
struct RootLayoutInput {
    double width = 0;   // W, window content width
    double height = 0;  // H, window content height
    double sidebarWidth = 300;
    bool sidebarPinned = false;
    std::optional<BrowserOverlay> overlay;
    // The closed-tab notice is on screen (the window has a recently closed tab).
    bool closedTabNoticeShown = false;
    // The room the load-issue banner takes at the bottom of the window.
    double bottomInset = 0;
};

// How a panel of the overlay stack sits in the window: a width, an optional
// greatest height, and where its top-leading corner goes. A panel takes its
// natural height up to `maximumHeight`.
struct PanelSlot {
    enum class Alignment { topCentre, topTrailing };
    Alignment alignment = Alignment::topCentre;
    double width = 0;
    std::optional<double> maximumHeight;
    double top = 0;
    double x = 0;
    // The panel's frame for the height it asks for.
    LayoutRect frameFor(double naturalHeight) const;
};

struct RootLayout {
    // The room the sidebar and its padding take at the leading edge.
    static constexpr double sidebarPadding = 12;
    static constexpr double sidebarChrome = 2 * sidebarPadding;  // 24
    static constexpr double minimumPageWidthBesideSidebar = 420;
    static constexpr double minimumHeightForDocking = 380;
    static constexpr double panelSideMargin = 48;
    static constexpr double minimumPanelTopInset = 40;
    static constexpr double panelTopInsetFraction = 0.14;
    static constexpr double listHeightReserve = 190;
    static constexpr double maximumListHeight = 320;
    static constexpr double edgeZoneWidth = 8;
    static constexpr double resizeStripWidth = 8;
    static constexpr double noticeMargin = 20;
    static constexpr double toastLift = 64;
    static constexpr double toastMaximumWidth = 520;
    static constexpr double failureCardMargin = 24;
    static constexpr double failureCardMaximumWidth = 460;

    double width = 0, height = 0;
    // w: the sidebar's width as shown, never wider than the window allows.
    double shownSidebarWidth = 0;
    bool sidebarShown = false;
    // The pinned sidebar overlay stands beside the page instead of over it.
    bool docked = false;
    double panelTopInset = 0;
    // The greatest height of a panel's list, published to every list panel.
    double listHeight = 0;
    double panelHeight = 0;

    // The page stage's leading padding (24 + w while docked).
    double pageLeading = 0;
    // The floating tab bar's, the closed-tab notice's and the toast's
    // leading padding (24 + w while the sidebar shows, docked or not).
    double chromeLeading = 0;
    LayoutRect sidebarFrame;
    LayoutRect resizeStripFrame;
    LayoutRect edgeZoneFrame;
    // The panel of the current overlay; none for no overlay and the sidebar.
    std::optional<PanelSlot> panel;
    // The toast's bottom padding inside its 20-point margin.
    double toastBottomPadding = 0;
    // The load-issue banner's room at the bottom: the page, the notices and
    // the failure card stand above it; the sidebar's edge and the previews
    // keep the whole height.
    double bottomInset = 0;

    // The height above the bottom inset.
    double contentHeight() const;
    // Width max(0, min(W − 48, cap)).
    double cappedWidth(double cap) const;
    // The page stage's frame, above the bottom inset.
    LayoutRect pageFrame() const;
    // The notices for their natural sizes.
    LayoutRect closedTabNoticeFrame(double naturalWidth, double naturalHeight) const;
    LayoutRect toastFrame(double naturalWidth, double naturalHeight) const;
    // The toast's greatest width in this window.
    double toastWidthLimit() const;
    double failureCardWidthLimit() const;
    LayoutRect failureCardFrame(double naturalWidth, double naturalHeight) const;
};

// The panel slot of one overlay in a window of the given layout; none for
// the sidebar overlay, which is placed by sidebarFrame.
std::optional<PanelSlot> panelSlot(const RootLayout& layout, const BrowserOverlay& overlay);

RootLayout computeRootLayout(const RootLayoutInput& input);

}  // namespace norvale
