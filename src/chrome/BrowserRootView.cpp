#include "chrome/BrowserRootView.hpp"

#include <sigc++/adaptors/track_obj.h>

#include "foundation/Language.hpp"
#include "foundation/visual/AccessibilityPreferences.hpp"
#include "foundation/visual/ChildWidgets.hpp"
#include "foundation/visual/EmptyBrowserSurface.hpp"
#include "foundation/visual/Glass.hpp"
#include "foundation/visual/IridescentSweep.hpp"
#include "foundation/visual/Stylesheet.hpp"
#include "foundation/visual/Typography.hpp"
#include "chrome/Scrim.hpp"
#include "chrome/find/FindBar.hpp"
#include "model/store/BrowserStore.hpp"
#include "page/tab/BrowserTab.hpp"

#include <glibmm/extraclassinit.h>
#include <glibmm/main.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/snapshot.h>

#include <algorithm>
#include <cmath>

namespace norvale {

using Kind = BrowserOverlay::Kind;

// A full-size layer whose children its owner places.
// Only its children take the pointer: where none lies, clicks go through
// to the layers below.
class BrowserRootView::Layer : public Glib::ExtraClassInit, public Gtk::Widget {
public:
    explicit Layer(std::function<void(int, int)> place)
        : Glib::ObjectBase("NorvaleRootLayer"), Glib::ExtraClassInit(&Layer::classInit), place_(std::move(place)) {
        releaseChildrenOnDestroy(*this);
    }
    void placeChildren(int width, int height) {
        if (place_) place_(width, height);
    }
    ~Layer() override { releaseChildren(*this); }

protected:
    void measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        minimum = natural = 0;
        minimumBaseline = naturalBaseline = -1;
    }
    void size_allocate_vfunc(int width, int height, int) override {
        if (place_) place_(width, height);
    }

private:
    static void classInit(void* klass, void*) {
        GTK_WIDGET_CLASS(klass)->contains = [](GtkWidget*, double, double) -> gboolean { return FALSE; };
    }
    std::function<void(int, int)> place_;
};

namespace {

void setHiddenFromAccessibility(Gtk::Widget& widget, bool hidden) {
    gtk_accessible_update_state(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, hidden, -1);
}

int roundedPixels(double value) { return static_cast<int>(std::lround(value)); }

// The load-issue banner's margins at the window's sides and bottom.
constexpr double bannerSideMargin = 12;
constexpr double bannerBottomMargin = 8;

void place(Gtk::Widget& widget, const LayoutRect& frame) {
    if (!widget.get_visible()) return;
    int a, b, c, d;
    widget.measure(Gtk::Orientation::HORIZONTAL, -1, a, b, c, d);
    const int width = std::max(a, roundedPixels(frame.width));
    widget.measure(Gtk::Orientation::VERTICAL, width, a, b, c, d);
    const int height = std::max(a, roundedPixels(frame.height));
    widget.size_allocate(Gtk::Allocation(roundedPixels(frame.x), roundedPixels(frame.y), width, height), -1);
}

// The natural size of a widget no wider than `widthLimit`.
std::pair<double, double> naturalSize(Gtk::Widget& widget, double widthLimit) {
    int minimum = 0, natural = 0, c, d;
    widget.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, c, d);
    const double width = std::max<double>(minimum, std::min<double>(natural, widthLimit));
    int minimumHeight = 0, naturalHeight = 0;
    widget.measure(Gtk::Orientation::VERTICAL, roundedPixels(width), minimumHeight, naturalHeight, c, d);
    return {width, static_cast<double>(naturalHeight)};
}

double naturalHeightFor(Gtk::Widget& widget, double width) {
    int minimum = 0, natural = 0, c, d;
    widget.measure(Gtk::Orientation::VERTICAL, roundedPixels(width), minimum, natural, c, d);
    return natural;
}

}  // namespace

BrowserRootView::BrowserRootView(std::shared_ptr<BrowserStore> store) : BrowserRootView(std::move(store), Parts()) {}

BrowserRootView::BrowserRootView(std::shared_ptr<BrowserStore> store, Parts parts)
    : Glib::ObjectBase("NorvaleBrowserRootView"),
      store_(std::move(store)),
      parts_(std::move(parts)),
      pageLeading_(*this, 0, [this](double) { layoutChanged(); }),
      chromeLeading_(*this, 0, [this](double) { layoutChanged(); }),
      toastLift_(*this, 0, [this](double) { layoutChanged(); }),
      concealTask_(store_->scheduler(), [this] { store_->concealSidebar(); }) {
    ensureVisualKit();
    add_css_class("browser-root");
    AppTypography::apply(*this, AppTypography::body);
    useBrowserButtonStyle(*this);
    context_.attach(*this);
    const Transparency transparency = context_.transparency();

    // Behind everything: the hover zone at the leading edge.
    edgeZone_ = Gtk::make_managed<SidebarPointerRegion>([this](bool inside) { pointerChanged(inside); });
    edgeZone_->set_parent(*this);
    surface_ = Gtk::make_managed<EmptyBrowserSurface>(transparency, EmptyBrowserSurface::Logo::hidden);
    surface_->set_parent(*this);
    identity_ = Gtk::make_managed<EmptyBrowserIdentity>(transparency);
    identity_->set_halign(Gtk::Align::CENTER);
    identity_->set_valign(Gtk::Align::CENTER);
    identity_->set_can_target(false);
    identity_->set_parent(*this);
    stage_ = Gtk::make_managed<PageStage>(*store_, parts_.makeTabMap, parts_.tabMapMorphSurface);
    stage_->set_parent(*this);
    bannerBin_ = Gtk::make_managed<TransitionBin>();
    bannerBin_->set_parent(*this);
    progress_ = Gtk::make_managed<LoadProgressBar>();
    progress_->set_parent(*this);
    tabBar_ = parts_.floatingTabBar;
    if (tabBar_) {
        tabBar_->set_valign(Gtk::Align::START);
        tabBar_->set_parent(*this);
    }

    overlayLayer_ = Gtk::make_managed<Layer>([this](int w, int h) { placeOverlayLayer(w, h); });
    overlayLayer_->set_parent(*this);
    setChromeMorphNamespace(*overlayLayer_, context_.chromeGeometry);

    failureBin_ = Gtk::make_managed<TransitionBin>();
    failureBin_->set_parent(*overlayLayer_);
    sidebarBin_ = Gtk::make_managed<TransitionBin>(parts_.sidebar);
    sidebarBin_->set_parent(*overlayLayer_);
    resizeHandle_ = Gtk::make_managed<SidebarResizeHandle>(*store_);
    resizeHandle_->set_visible(false);
    resizeHandle_->set_parent(*overlayLayer_);
    auto* addressScrim = Gtk::make_managed<Scrim>([this] { store_->dismissOverlay(); });
    addressScrim_ = addressScrim;
    addressScrim_->set_parent(*overlayLayer_);
    auto* paletteScrim = Gtk::make_managed<Scrim>([this] { store_->dismissOverlay(); });
    // The same text in both interface languages.
    paletteScrim->setLabel("Paleti kapat");
    paletteScrim_ = paletteScrim;
    paletteScrim_->set_parent(*overlayLayer_);
    toast_ = Gtk::make_managed<NoticeToast>([this] { dismissNotice(); });
    toastBin_ = Gtk::make_managed<TransitionBin>(glassPanel(*toast_, 18, GlassMorph::none));
    toastBin_->set_parent(*overlayLayer_);
    closedNotice_ = Gtk::make_managed<ClosedTabNotice>([this] { undoClosedTab(); });
    closedNoticeBin_ = Gtk::make_managed<TransitionBin>(glassPanel(*closedNotice_, 18, GlassMorph::none));
    closedNoticeBin_->set_parent(*overlayLayer_);

    previewLayer_ = Gtk::make_managed<Layer>([this](int w, int h) {
        for (Gtk::Widget* child = previewLayer_->get_first_child(); child; child = child->get_next_sibling())
            place(*child, {0, 0, double(w), double(h)});
    });
    previewLayer_->set_parent(*this);

    identityFade_ = std::make_unique<FadingVisibility>(*this, *identity_);
    progressFade_ = std::make_unique<FadingVisibility>(*this, *progress_);
    if (tabBar_) tabBarFade_ = std::make_unique<FadingVisibility>(*this, *tabBar_);

    releaseChildrenOnDestroy(*this, [this] {
        backdropPicture_.drop();
        underOverlayPicture_.drop();
        refreshes_.cancel();
        contextUpdates_.cancel();
        storeConnections_.clear();
        tabConnections_.clear();
    });
    languageConnection_ = LanguageCenter::shared().observe([this] { updateTexts(); });
    motionConnection_ = AccessibilityPreferences::shared().observe([this] { scheduleRefresh(); });
    observeStore();
    updateTexts();
    refresh();
}

BrowserRootView::~BrowserRootView() {
    refreshes_.cancel();
    contextUpdates_.cancel();
    languageConnection_.disconnect();
    motionConnection_.disconnect();
    storeConnections_.clear();
    tabConnections_.clear();
    releaseChildren(*this);
}

Gtk::Widget& BrowserRootView::overlayLayer() { return *overlayLayer_; }
Gtk::Widget& BrowserRootView::previewLayer() { return *previewLayer_; }

void BrowserRootView::observeStore() {
    BrowserStore& s = *store_;
    auto changed = [this] { scheduleRefresh(); };
    auto movesKeyboard = [this] { scheduleRefresh(RefreshTurn::beforeInput); };
    storeConnections_ += s.tabs.observe(movesKeyboard);
    storeConnections_ += s.selectedID.observe(movesKeyboard);
    storeConnections_ += s.previews.observe(changed);
    storeConnections_ += s.previewClosingID.observe(changed);
    storeConnections_ += s.previewExpandingID.observe(changed);
    storeConnections_ += s.tabMapMorph.observe(changed);
    storeConnections_ += s.tabMapMorphReady.observe(changed);
    storeConnections_ += s.sidebarPinned.observe(changed);
    storeConnections_ += s.sidebarWidth.observe([this] { layoutChanged(); });
    storeConnections_ += s.sidebarInteractionActive.observe(changed);
    storeConnections_ += s.activeWorkspaceID.observe(changed);
    storeConnections_ += s.recentlyClosedID.observe(changed);
    storeConnections_ += s.notice.observe(changed);
    storeConnections_ += s.webFocusRequest.observe(movesKeyboard);
    storeConnections_ += s.observeOverlay(movesKeyboard);
    storeConnections_ += s.observeTabMapVisible(changed);
}

void BrowserRootView::observeSelectedTab() {
    const auto tab = store_->selectedTab();
    if (tab == observedTab_.lock() && (tab || tabConnections_.empty())) return;
    tabConnections_.clear();
    observedTab_ = tab;
    if (!tab) return;
    auto changed = [this] { scheduleRefresh(); };
    // lastActivated moves whenever the tab's web view is asked for, which
    // covers the tab waking.
    tabConnections_ += tab->url.observe(changed);
    tabConnections_ += tab->failure.observe(changed);
    tabConnections_ += tab->loadIssue.observe(changed);
    tabConnections_ += tab->isLoading.observe(changed);
    tabConnections_ += tab->document.observe(changed);
    tabConnections_ += tab->lastActivated.observe(changed);
}

void BrowserRootView::scheduleRefresh(RefreshTurn turn) {
    // A change that moves the keyboard goes ahead of the next input event as
    // well: a key pressed right after the one that opened a field goes to
    // that field, and keys typed while the window's first frame is drawn
    // (slow on a software renderer) find the page already holding the
    // keyboard.
    refreshes_.request(turn);
}

Animation BrowserRootView::motionOf(const Animation& animation) const {
    return substituted(animation, context_.motion());
}

void BrowserRootView::refresh() {
    refreshes_.cancel();
    observeSelectedTab();
    const auto tab = store_->selectedTab();
    const bool mapVisible = store_->tabMapVisible();

    // A preview's web view leaves its card before the stage takes it, when
    // the preview becomes a tab.
    updatePreviews();

    // The whole stack moves with the tab map's coming and going; other
    // changes of these parts show at once.
    mapToggled_ = lastMapVisible_ && *lastMapVisible_ != mapVisible;
    lastMapVisible_ = mapVisible;
    const std::optional<Animation> stackMotion =
        mapToggled_ ? std::optional<Animation>(motionOf(pageStageAnimation)) : std::nullopt;
    const std::optional<Uuid> selectedID = store_->selectedID.get();
    selectionMoved_ = lastSelectedID_ && *lastSelectedID_ != selectedID;
    lastSelectedID_ = selectedID;

    // The desktop may reduce transparency while the window is open.
    const Transparency transparency = context_.transparency();
    surface_->setTransparency(transparency);
    identity_->setTransparency(transparency);

    // The empty window's logo, where no page has an address; it fades with
    // the map, and with the selection moving to or from a page.
    std::optional<Animation> identityMotion = stackMotion;
    if (!identityMotion && selectionMoved_) identityMotion = motionOf(chromeFadeAnimation);
    identityFade_->setShown((!tab || !tab->url.get()) && !mapVisible, identityMotion);
    stage_->update();

    // The progress line of the selected tab; another tab gets a fresh one.
    // Hidden by the map, it fades out as it is.
    const bool lineShown = !mapVisible && tab;
    progressFade_->setShown(lineShown, stackMotion);
    const std::optional<Uuid> lineTab = tab ? std::optional<Uuid>(tab->id()) : std::nullopt;
    if (lineTab != progressTabID_ && (lineShown || !tab)) {
        progressTabID_ = lineTab;
        progress_->setTab(tab);
    }

    if (tabBarFade_) tabBarFade_->setShown(!store_->tabs.get().empty() && !mapVisible, stackMotion);

    const bool sidebarShown = store_->overlay() == BrowserOverlay(Kind::sidebar);
    if (sidebarShown) sidebarBin_->present(overlayTransition(Kind::sidebar));
    else sidebarBin_->dismiss(overlayTransition(Kind::sidebar));
    resizeHandle_->set_visible(sidebarShown);

    updateOverlayPanels();
    updateNotices(tab);
    updateBanner(tab);
    updateInertness();
    updateConcealTask();
    layoutChanged();
}

ElementTransition BrowserRootView::overlayTransition(Kind kind) const {
    const MotionSetting motion = context_.motion();
    switch (kind) {
        case Kind::sidebar:
            return offsetTransition(-18, 0, chromeMorphAnimation, motion);
        case Kind::address:
            return scaleTransition(0.97, chromeMorphAnimation, motion);
        case Kind::find:
            return offsetTransition(0, 8, barRevealAnimation, motion);
        default:
            return panelElementTransition(motion);
    }
}

TransitionBin* BrowserRootView::panelBin(Kind kind) const {
    const auto found = panelBins_.find(kind);
    return found == panelBins_.end() ? nullptr : found->second;
}

namespace {

// The panels over the page start from their initial state every time they
// open, even while the last one still fades out. The address overlay and
// the find bar turn back instead: they keep the text the person was typing.
bool buildsAfresh(Kind kind) { return kind != Kind::address && kind != Kind::find; }

}  // namespace

void BrowserRootView::retirePanelBin(TransitionBin* bin) {
    const auto found = std::find_if(panelBins_.begin(), panelBins_.end(),
                                    [bin](const auto& entry) { return entry.second == bin; });
    if (found != panelBins_.end()) {
        if (bin->presented()) return;
        panelBins_.erase(found);
    }
    std::erase_if(leavingBins_, [bin](const auto& entry) { return entry.second == bin; });
    // Later, outside the animation that is ending; not once the bin has
    // gone with the view.
    Glib::signal_idle().connect_once(sigc::track_object([bin] { bin->unparent(); }, *bin));
}

void BrowserRootView::updateOverlayPanels() {
    const auto& overlay = store_->overlay();
    const std::optional<Kind> shown =
        overlay && overlay->kind != Kind::sidebar ? std::optional<Kind>(overlay->kind) : std::nullopt;
    addressScrim_->set_visible(shown == Kind::address);
    paletteScrim_->set_visible(shown == Kind::palette);
    // The old panel leaves with its removal transition; the new one enters.
    for (auto& [kind, bin] : panelBins_) {
        if (kind == shown) continue;
        TransitionBin* leaving = bin;
        // A leaving panel takes neither the keyboard nor the pointer: its
        // field, bound to the same model text and focus request as a new
        // panel's, must not take the keys meant for that one. (The address
        // overlay and the find bar come back themselves instead.)
        if (buildsAfresh(kind)) {
            bin->set_can_focus(false);
            bin->set_can_target(false);
        }
        bin->dismiss(overlayTransition(kind), [this, leaving] { retirePanelBin(leaving); });
    }
    if (!shown) return;
    TransitionBin* bin = panelBin(*shown);
    if (bin && !bin->presented() && buildsAfresh(*shown)) {
        // It goes on fading out beside the new one, and then goes.
        leavingBins_.emplace_back(*shown, bin);
        panelBins_.erase(*shown);
        bin = nullptr;
    }
    if (!bin) {
        Gtk::Widget* panel = nullptr;
        const auto maker = parts_.panels.find(*shown);
        if (maker != parts_.panels.end() && maker->second) {
            panel = maker->second();
        } else if (*shown == Kind::find) {
            // The find bar needs nothing from the owner, so it is made here
            // unless the owner hands in its own.
            std::weak_ptr<BrowserStore> weak = store_;
            panel = Gtk::make_managed<FindBar>(store_, [weak](FindStep step) {
                        if (auto store = weak.lock())
                            store->findInPage(step == FindStep::next ? SearchDirection::forwards
                                                                     : SearchDirection::backwards);
                    })->inGlass();
        } else {
            return;
        }
        if (!panel) return;
        bin = Gtk::make_managed<TransitionBin>(panel);
        // Panels lie above the scrims and below the notices.
        bin->insert_before(*overlayLayer_, *toastBin_);
        panelBins_[*shown] = bin;
    }
    bin->set_can_focus(true);
    bin->set_can_target(true);
    bin->present(overlayTransition(*shown));
}

void BrowserRootView::updateNotices(const std::shared_ptr<BrowserTab>& tab) {
    const MotionSetting motion = context_.motion();
    const ElementTransition reveal = offsetTransition(0, 8, barRevealAnimation, motion);
    // The tab map takes the failure card away and brings it back with the
    // rest of the stack.
    const ElementTransition cardReveal = mapToggled_ ? offsetTransition(0, 8, pageStageAnimation, motion) : reveal;

    // The failure card of the selected tab; panels stand in front of it.
    const auto& failure = tab ? tab->failure.get() : std::nullopt;
    if (!store_->tabMapVisible() && failure) {
        if (!failureCard_ || failureTab_.lock() != tab) {
            std::weak_ptr<BrowserStore> weakStore = store_;
            FailureCardActions actions;
            actions.tryAgain = [weakStore] {
                auto store = weakStore.lock();
                if (!store) return;
                // The tab selected at the moment of the tap.
                if (auto selected = store->selectedTab()) selected->reload();
            };
            actions.editAddress = [this] { editAddress(); };
            actions.siteOptions = siteOptionsFor(tab);
            failureCard_ = Gtk::make_managed<FailureCard>(std::move(actions));
            failureBin_->setChild(glassPanel(*failureCard_, 24, GlassMorph::none));
            failureTab_ = tab;
        }
        failureCard_->setText(*failure);
        // Another selected tab brings its own card, or none, at once.
        if (selectionMoved_) failureBin_->setPresentedAtOnce(true);
        else failureBin_->present(cardReveal);
    } else if (selectionMoved_) {
        failureBin_->setPresentedAtOnce(false);
    } else {
        failureBin_->dismiss(cardReveal);
    }

    if (store_->recentlyClosedID.get()) closedNoticeBin_->present(reveal);
    else closedNoticeBin_->dismiss(reveal);

    if (const auto& notice = store_->notice.get()) {
        toast_->setText(*notice);
        toastBin_->present(reveal);
    } else {
        toastBin_->dismiss(reveal);
    }
}

void BrowserRootView::updateBanner(const std::shared_ptr<BrowserTab>& tab) {
    const bool shown = !store_->tabMapVisible() && !store_->overlay() && tab && tab->loadIssue.get();
    if (!shown) {
        bannerBin_->setPresentedAtOnce(false);
        return;
    }
    if (!banner_ || bannerTab_.lock() != tab) {
        // The banner's actions act on the tab it was built for.
        std::weak_ptr<BrowserTab> weakTab = tab;
        LoadIssueActions actions;
        actions.dismiss = [weakTab] {
            if (auto t = weakTab.lock()) t->loadIssue.set(std::nullopt);
        };
        actions.tryAgain = [weakTab] {
            if (auto t = weakTab.lock()) t->reload();
        };
        actions.stop = [weakTab] {
            if (auto t = weakTab.lock()) stopLoading(*t);
        };
        actions.siteOptions = siteOptionsFor(tab);
        banner_ = Gtk::make_managed<LoadIssueBanner>(std::move(actions));
        bannerBin_->setChild(glassPanel(*banner_, 24, GlassMorph::none));
        bannerTab_ = tab;
    }
    banner_->setText(*tab->loadIssue.get());
    bannerBin_->setPresentedAtOnce(true);
}

void BrowserRootView::updateInertness() {
    // While a link preview is open only the previews take clicks and are read.
    const bool previewsOpen = !store_->previews.get().empty();
    overlayLayer_->set_can_target(!previewsOpen);
    setHiddenFromAccessibility(*overlayLayer_, previewsOpen);
    if (tabBar_) {
        // A bar fading out under the opening map takes no more clicks.
        tabBar_->set_can_target(!previewsOpen && tabBarFade_->shown());
        setHiddenFromAccessibility(*tabBar_, previewsOpen);
    }
}

std::vector<LinkPreviewLayer*> BrowserRootView::previewLayers() const {
    std::vector<LinkPreviewLayer*> layers;
    for (Gtk::Widget* child = previewLayer_->get_first_child(); child; child = child->get_next_sibling())
        if (auto* layer = dynamic_cast<LinkPreviewLayer*>(child)) layers.push_back(layer);
    return layers;
}

void BrowserRootView::updatePreviews() {
    const auto& previews = store_->previews.get();
    for (LinkPreviewLayer* layer : previewLayers())
        if (std::find(previews.begin(), previews.end(), layer->tab()) == previews.end()) layer->unparent();
    // Previews come and go at the front of the stack, so the layers keep
    // the model's order, later ones in front.
    for (std::size_t i = 0; i < previews.size(); ++i) {
        LinkPreviewLayer* found = nullptr;
        for (LinkPreviewLayer* layer : previewLayers())
            if (layer->tab() == previews[i]) found = layer;
        if (!found) {
            found = Gtk::make_managed<LinkPreviewLayer>(store_, previews[i]);
            found->set_parent(*previewLayer_);
        }
        found->setDepth(static_cast<int>(i) + 1);
    }
    for (LinkPreviewLayer* layer : previewLayers()) layer->update();
}

void BrowserRootView::pointerChanged(bool inside) {
    sidebarHovering_ = inside;
    if (inside) store_->revealSidebar();
    updateConcealTask();
}

void BrowserRootView::updateConcealTask() {
    SidebarConcealTask::State state;
    state.hovering = sidebarHovering_;
    state.pinned = store_->sidebarPinned.get();
    state.sidebarShown = store_->overlay() == BrowserOverlay(Kind::sidebar);
    state.interactionActive = store_->sidebarInteractionActive.get();
    concealTask_.update(state);
}

void BrowserRootView::undoClosedTab() {
    const auto id = store_->recentlyClosedID.get();
    if (!id) return;
    store_->recentlyClosedID.set(std::nullopt);
    reopenClosedTab(*id);
}

void BrowserRootView::dismissNotice() { store_->notice.set(std::nullopt); }

void BrowserRootView::updateTexts() {
    closedNotice_->updateTexts();
    toast_->updateTexts();
    static_cast<Scrim*>(addressScrim_)->setLabel(localizedText("Close the address field", "Adres alanını kapat"));
    if (banner_) banner_->updateTexts();
    if (failureCard_) failureCard_->updateTexts();
}

void BrowserRootView::layoutChanged() {
    if (!allocating_) queue_allocate();
}

void BrowserRootView::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                    int& naturalBaseline) const {
    // The window decides the size; nothing inside sets a minimum.
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void BrowserRootView::size_allocate_vfunc(int width, int height, int baseline) {
    allocating_ = true;
    RootLayoutInput input;
    input.width = width;
    input.height = height;
    input.sidebarWidth = store_->sidebarWidth.get();
    input.sidebarPinned = store_->sidebarPinned.get();
    input.overlay = store_->overlay();
    input.closedTabNoticeShown = store_->recentlyClosedID.get().has_value();
    // The banner's room comes first: the page, the notices and the failure
    // card stand above it.
    const double W = width, H = height;
    double bannerHeight = 0;
    if (bannerBin_->get_visible()) {
        bannerHeight = naturalHeightFor(*bannerBin_, std::max(0.0, W - 2 * bannerSideMargin));
        input.bottomInset = bannerHeight + bannerBottomMargin;
    }
    layout_ = computeRootLayout(input);

    // Docking and the sidebar's coming and going move the page and the
    // chrome beside it with the morph; a resize follows at once.
    if (lastDocked_ && *lastDocked_ != layout_.docked) pageLeading_.animateTo(layout_.pageLeading, motionOf(chromeMorphAnimation));
    else if (!pageLeading_.animating()) pageLeading_.jumpTo(layout_.pageLeading);
    if (lastSidebarShown_ && *lastSidebarShown_ != layout_.sidebarShown)
        chromeLeading_.animateTo(layout_.chromeLeading, motionOf(chromeMorphAnimation));
    else if (!chromeLeading_.animating()) chromeLeading_.jumpTo(layout_.chromeLeading);
    // The toast moves up for the closed-tab notice and back down with it.
    if (lastToastLifted_ && *lastToastLifted_ != input.closedTabNoticeShown)
        toastLift_.animateTo(layout_.toastBottomPadding, motionOf(barRevealAnimation));
    else if (!toastLift_.animating()) toastLift_.jumpTo(layout_.toastBottomPadding);
    lastDocked_ = layout_.docked;
    lastSidebarShown_ = layout_.sidebarShown;
    lastToastLifted_ = input.closedTabNoticeShown;
    layout_.pageLeading = pageLeading_.value();
    layout_.chromeLeading = chromeLeading_.value();
    layout_.toastBottomPadding = toastLift_.value();

    if (context_.docked.get() != layout_.docked || context_.listHeight.get() != layout_.listHeight) {
        // Views that follow these may change their size: not inside this
        // allocation. One call waits at a time and passes on the latest layout.
        contextUpdates_.request();
    }

    place(*edgeZone_, layout_.edgeZoneFrame);
    place(*surface_, {0, 0, W, H});
    place(*identity_, {0, 0, W, H});
    if (bannerBin_->get_visible())
        place(*bannerBin_, {bannerSideMargin, H - layout_.bottomInset, std::max(0.0, W - 2 * bannerSideMargin),
                            bannerHeight});
    place(*stage_, layout_.pageFrame());
    place(*progress_, {0, 0, W, naturalHeightFor(*progress_, W)});
    if (tabBar_ && tabBar_->get_visible()) {
        const double leading = layout_.chromeLeading;
        const double barWidth = std::max(0.0, W - leading);
        place(*tabBar_, {leading, 0, barWidth, naturalHeightFor(*tabBar_, barWidth)});
    }
    // Both layers fill the view: GTK skips allocating a layer whose frame
    // stays the same, so their children are placed here every time.
    place(*overlayLayer_, {0, 0, W, H});
    overlayLayer_->placeChildren(width, height);
    place(*previewLayer_, {0, 0, W, H});
    previewLayer_->placeChildren(width, height);
    allocating_ = false;
    (void)baseline;
}

void BrowserRootView::publishLayout() {
    context_.docked.set(layout_.docked);
    context_.listHeight.set(layout_.listHeight);
    setBrowserListHeight(*overlayLayer_, layout_.listHeight);
}

void BrowserRootView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    // Back to front, as the children lie. While anything lies over the page
    // (a panel, the address overlay, the floating sidebar, the page's
    // dimming), each frame of its animation, and each key typed into a
    // panel, draws the window under it again. What lies under the overlay
    // layer is then drawn from a picture while it stays the same, and so is
    // the empty window's glass and logo under the page's fading dimming.
    const bool overlaid = store_->overlay().has_value() || stage_->dimmingOpacity() > 0 || !panelBins_.empty() ||
                          !leavingBins_.empty();
    GtkSnapshot* below = gtk_snapshot_new();
    std::vector<Gtk::Widget*> backdrop;
    Gtk::Widget* child = get_first_child();
    for (; child && (child == edgeZone_ || child == surface_ || child == identity_); child = child->get_next_sibling())
        backdrop.push_back(child);
    backdropPicture_.snapshot(*this, backdrop, below, overlaid);
    for (; child && child != overlayLayer_; child = child->get_next_sibling())
        gtk_widget_snapshot_child(gobj(), child->gobj(), below);
    // The dimming's fade changes the stage on most of its frames: that
    // picture waits for it to end.
    underOverlayPicture_.append(*this, gtk_snapshot_free_to_node(below), snapshot->gobj(),
                                overlaid && !stage_->dimmingAnimating());
    for (; child; child = child->get_next_sibling()) snapshot_child(*child, snapshot);
}

void BrowserRootView::placeOverlayLayer(int width, int height) {
    const double W = width, H = height;
    if (failureBin_->get_visible()) {
        const auto [w, h] = naturalSize(*failureBin_, layout_.failureCardWidthLimit());
        place(*failureBin_, layout_.failureCardFrame(w, h));
    }
    place(*sidebarBin_, layout_.sidebarFrame);
    place(*resizeHandle_, layout_.resizeStripFrame);
    place(*addressScrim_, {0, 0, W, H});
    place(*paletteScrim_, {0, 0, W, H});
    const auto placePanel = [this](Kind kind, TransitionBin& bin) {
        const BrowserOverlay overlay =
            kind == Kind::address && store_->overlay() ? *store_->overlay() : BrowserOverlay(kind);
        const auto slot = panelSlot(layout_, overlay);
        if (slot) place(bin, slot->frameFor(naturalHeightFor(bin, slot->width)));
    };
    for (auto& [kind, bin] : leavingBins_) placePanel(kind, *bin);
    for (auto& [kind, bin] : panelBins_) placePanel(kind, *bin);
    if (toastBin_->get_visible()) {
        const auto [w, h] = naturalSize(*toastBin_, layout_.toastWidthLimit());
        place(*toastBin_, layout_.toastFrame(w, h));
    }
    if (closedNoticeBin_->get_visible()) {
        const auto [w, h] = naturalSize(*closedNoticeBin_, W);
        place(*closedNoticeBin_, layout_.closedTabNoticeFrame(w, h));
    }
}

}  // namespace norvale
