#pragma once

// The one view a browser window hosts. From back to front it stacks the empty
// window's surface and logo, the page stage (the page or the tab map), the
// load progress line, the floating tab bar, the overlay layer (the sidebar,
// at most one panel or the address overlay or the find bar, the failure
// card and the notices) and the link previews; behind them lies the hover
// zone at the window's leading edge. Its layout (RootLayout) follows the
// window's size; everything else follows the window model, which the view
// changes only through its operations.
//
// The sidebar, the floating tab bar, the panels and the tab map belong to
// other parts of the program: the window's owner hands them in (Parts).
// While a link preview is open, everything under the previews is inert.

#include "chrome/ChromeAnimation.hpp"
#include "chrome/ChromeNotices.hpp"
#include "chrome/LinkPreviewLayer.hpp"
#include "chrome/LoadProgressBar.hpp"
#include "chrome/PageStage.hpp"
#include "chrome/RootLayout.hpp"
#include "chrome/SidebarEdge.hpp"
#include "chrome/SidebarPointerRegion.hpp"
#include "chrome/WindowChromeContext.hpp"
#include "foundation/RefreshCoalescer.hpp"
#include "foundation/ScopedConnections.hpp"
#include "foundation/visual/ChildrenPicture.hpp"
#include "model/BrowserCommand.hpp"
#include "model/store/BrowserOverlay.hpp"

#include <gtkmm/widget.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace norvale {

class BrowserStore;
class BrowserTab;
class EmptyBrowserIdentity;
class EmptyBrowserSurface;

// What the window's owner hands in. Every widget is taken over by the
// view; every maker is called when its view is to show and its widget
// goes when the view leaves.
struct BrowserRootViewParts {
    Gtk::Widget* sidebar = nullptr;
    Gtk::Widget* floatingTabBar = nullptr;
    // The tab map of the active workspace, made afresh per workspace.
    std::function<Gtk::Widget*()> makeTabMap;
    Gtk::Widget* tabMapMorphSurface = nullptr;
    // The panel of each overlay kind (not the sidebar); a kind without a
    // maker shows nothing. A panel is made each time its overlay opens,
    // also while the last one still fades out, and goes once it has faded
    // out; the address overlay and the find bar turn back instead.
    std::map<BrowserOverlay::Kind, std::function<Gtk::Widget*()>> panels;
    // The window's command runner, for the command palette.
    std::function<void(const BrowserCommand&)> perform;
};

class BrowserRootView : public Gtk::Widget {
public:
    using Parts = BrowserRootViewParts;

    explicit BrowserRootView(std::shared_ptr<BrowserStore> store);
    BrowserRootView(std::shared_ptr<BrowserStore> store, Parts parts);
    ~BrowserRootView() override;

    BrowserStore& store() const { return *store_; }
    WindowChromeContext& context() { return context_; }
    const Parts& parts() const { return parts_; }
    // The frames of the last allocation.
    const RootLayout& layout() const { return layout_; }

    // Brings every layer up to date with the model now; changes of the model
    // do it once per main-loop turn by themselves.
    void refresh();

    // The pieces, for the window's owner and for tests.
    PageStage& pageStage() { return *stage_; }
    LoadProgressBar& progressBar() { return *progress_; }
    Gtk::Widget& overlayLayer();
    Gtk::Widget& previewLayer();
    SidebarPointerRegion& edgeZone() { return *edgeZone_; }
    SidebarResizeHandle& resizeHandle() { return *resizeHandle_; }
    TransitionBin& sidebarBin() { return *sidebarBin_; }
    TransitionBin& failureCardBin() { return *failureBin_; }
    FailureCard* failureCard() { return failureCard_; }
    TransitionBin& closedTabNoticeBin() { return *closedNoticeBin_; }
    ClosedTabNotice& closedTabNotice() { return *closedNotice_; }
    TransitionBin& toastBin() { return *toastBin_; }
    NoticeToast& toast() { return *toast_; }
    TransitionBin& bannerBin() { return *bannerBin_; }
    LoadIssueBanner* banner() { return banner_; }
    Gtk::Widget& addressScrim() { return *addressScrim_; }
    Gtk::Widget& paletteScrim() { return *paletteScrim_; }
    EmptyBrowserSurface& emptySurface() { return *surface_; }
    EmptyBrowserIdentity& emptyIdentity() { return *identity_; }
    const FadingVisibility& emptyIdentityFade() const { return *identityFade_; }
    const FadingVisibility& progressBarFade() const { return *progressFade_; }
    const FadingVisibility* floatingTabBarFade() const { return tabBarFade_.get(); }
    // The toast's lift above its place while the closed-tab notice shows.
    const AnimatedValue& toastLift() const { return toastLift_; }
    // The bin of an overlay kind's panel while it shows or leaves.
    TransitionBin* panelBin(BrowserOverlay::Kind kind) const;
    // Panels still fading out after their kind opened again with a new one.
    std::size_t leavingPanelCount() const { return leavingBins_.size(); }
    bool sidebarHovering() const { return sidebarHovering_; }
    // The preview layers, back to front.
    std::vector<LinkPreviewLayer*> previewLayers() const;
    const SidebarConcealTask& concealTask() const { return concealTask_; }
    // The pictures drawn under an overlay: the empty window's glass and
    // logo, and everything under the overlay layer.
    const ChildrenPicture& backdropPicture() const { return backdropPicture_; }
    const ChildrenPicture& underOverlayPicture() const { return underOverlayPicture_; }

    // The actions of the notices, as the buttons run them.
    void undoClosedTab();
    void dismissNotice();

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    class Layer;
    void observeStore();
    void observeSelectedTab();
    // Changes that move the keyboard (a panel opening, the page asked to take
    // the keyboard, another tab) are refreshed ahead of the next input event.
    void scheduleRefresh(RefreshTurn turn = RefreshTurn::beforeFrame);
    // Hands the latest layout to the window context.
    void publishLayout();
    void pointerChanged(bool inside);
    void updateConcealTask();
    void updateOverlayPanels();
    // A panel's bin whose removal ended: it leaves the view, unless it was
    // brought back meanwhile.
    void retirePanelBin(TransitionBin* bin);
    void updateNotices(const std::shared_ptr<BrowserTab>& tab);
    void updateBanner(const std::shared_ptr<BrowserTab>& tab);
    void updateInertness();
    void updatePreviews();
    void updateTexts();
    void placeOverlayLayer(int width, int height);
    // The model operations the notices' buttons run (BrowserRootViewActions.cpp).
    SiteOptionsActions siteOptionsFor(const std::shared_ptr<BrowserTab>& tab);
    void editAddress();
    void reopenClosedTab(const Uuid& id);
    static void stopLoading(BrowserTab& tab);
    ElementTransition overlayTransition(BrowserOverlay::Kind kind) const;
    Animation motionOf(const Animation& animation) const;
    void layoutChanged();

    std::shared_ptr<BrowserStore> store_;
    Parts parts_;
    WindowChromeContext context_;
    RootLayout layout_;

    // Under an overlay: the empty window's glass and logo, and everything
    // under the overlay layer, each kept as one picture.
    ChildrenPicture backdropPicture_;
    ChildrenPicture underOverlayPicture_;
    SidebarPointerRegion* edgeZone_;
    EmptyBrowserSurface* surface_;
    EmptyBrowserIdentity* identity_;
    PageStage* stage_;
    TransitionBin* bannerBin_;
    LoadIssueBanner* banner_ = nullptr;
    LoadProgressBar* progress_;
    Gtk::Widget* tabBar_;
    Layer* overlayLayer_;
    Layer* previewLayer_;
    TransitionBin* failureBin_;
    FailureCard* failureCard_ = nullptr;
    TransitionBin* sidebarBin_;
    SidebarResizeHandle* resizeHandle_;
    Gtk::Widget* addressScrim_;
    Gtk::Widget* paletteScrim_;
    std::map<BrowserOverlay::Kind, TransitionBin*> panelBins_;
    std::vector<std::pair<BrowserOverlay::Kind, TransitionBin*>> leavingBins_;
    TransitionBin* toastBin_;
    NoticeToast* toast_;
    TransitionBin* closedNoticeBin_;
    ClosedTabNotice* closedNotice_;

    AnimatedValue pageLeading_;
    AnimatedValue chromeLeading_;
    AnimatedValue toastLift_;
    std::optional<bool> lastDocked_;
    std::optional<bool> lastSidebarShown_;
    std::optional<bool> lastToastLifted_;
    // The selection of the last refresh; none before the first.
    std::optional<std::optional<Uuid>> lastSelectedID_;
    bool selectionMoved_ = false;  // in the refresh running now
    bool allocating_ = false;

    bool sidebarHovering_ = false;
    SidebarConcealTask concealTask_;

    // The layout stack fades its parts with the tab map's coming and going.
    std::optional<bool> lastMapVisible_;
    bool mapToggled_ = false;  // in the refresh running now
    std::unique_ptr<FadingVisibility> identityFade_;
    std::unique_ptr<FadingVisibility> progressFade_;
    std::unique_ptr<FadingVisibility> tabBarFade_;

    std::weak_ptr<BrowserTab> observedTab_;
    std::weak_ptr<BrowserTab> bannerTab_;
    std::weak_ptr<BrowserTab> failureTab_;
    std::optional<Uuid> progressTabID_;
    ScopedConnections storeConnections_;
    ScopedConnections tabConnections_;
    sigc::connection languageConnection_;
    sigc::connection motionConnection_;
    // Once for a turn's changes, before the next frame's layout.
    RefreshCoalescer refreshes_{[this] { refresh(); }};
    // The window context catching up with a new layout, at most one waiting.
    RefreshCoalescer contextUpdates_{[this] { publishLayout(); }};
};

}  // namespace norvale
