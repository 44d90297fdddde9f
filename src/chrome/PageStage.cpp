#include "chrome/PageStage.hpp"

#include "foundation/visual/AccessibilityPreferences.hpp"
#include "foundation/visual/ChildWidgets.hpp"
#include "foundation/visual/Stylesheet.hpp"
#include "model/store/BrowserStore.hpp"
#include "page/documents/DocumentContentView.hpp"
#include "page/tab/BrowserTab.hpp"

#include <gtkmm/binlayout.h>
#include <gtkmm/snapshot.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace norvale {

PageStageFlags pageStageFlags(const BrowserStore& store) {
    PageStageFlags flags;
    const auto& morph = store.tabMapMorph.get();
    flags.morphPending = morph && morph->opening && !store.tabMapMorphReady.get();
    flags.mapShown = store.tabMapVisible() && !flags.morphPending;
    const auto& overlay = store.overlay();
    flags.coveredByPanel = overlay && overlay->kind != BrowserOverlay::Kind::sidebar &&
                           overlay->kind != BrowserOverlay::Kind::find;
    return flags;
}

int dimmingLevel(double opacity) { return static_cast<int>(std::lround(std::clamp(opacity, 0.0, 1.0) * 255)); }

PageStageLook pageStageLook(const BrowserStore& store) {
    const PageStageFlags flags = pageStageFlags(store);
    const auto tab = store.selectedTab();
    const bool mapVisible = store.tabMapVisible();
    const bool previewsOpen = !store.previews.get().empty();
    const auto& morph = store.tabMapMorph.get();
    PageStageLook look;
    look.pageExists = tab && tab->webView() && tab->url.get();
    look.pageOpacity = flags.mapShown ? 0 : 1;
    look.pageTakesClicks = !mapVisible && !previewsOpen;
    look.pageHiddenFromAccessibility = mapVisible || previewsOpen;
    look.mapExists = mapVisible;
    look.mapOpacity = flags.morphPending ? 0 : (!morph || morph->opening ? 1 : 0);
    look.mapTakesClicks = mapVisible && !morph;
    look.dimming = flags.coveredByPanel ? coveredPageDimming : 0;
    look.pageTakesFocusRequests = !mapVisible && !store.overlay() && !previewsOpen;
    return look;
}

namespace {

void setHiddenFromAccessibility(Gtk::Widget& widget, bool hidden) {
    gtk_accessible_update_state(GTK_ACCESSIBLE(widget.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, hidden, -1);
}

}  // namespace

PageContent::PageContent(std::shared_ptr<BrowserTab> tab)
    : Glib::ObjectBase("NorvalePageContent"), tab_(std::move(tab)) {
    set_layout_manager(Gtk::BinLayout::create());
    set_hexpand(true);
    set_vexpand(true);
    follow();
    signal_map().connect([this] { serveFocus(); });
    releaseChildrenOnDestroy(*this, [this] { documentView_ = nullptr; });
    refresh();
}

PageContent::~PageContent() {
    connections_.clear();
    // The web view belongs to the tab: hand it back before the document view
    // (or this widget) goes, so neither takes it along.
    if (documentView_) documentView_->setWebContent(nullptr);
    releaseChildren(*this);
}

void PageContent::follow() {
    connections_ += tab_->document.observe([this] { refresh(); });
    connections_ += tab_->url.observe([this] { refresh(); });
}

void PageContent::leave() {
    connections_.clear();
    focusPending_ = false;
}

void PageContent::resume() {
    if (connections_.empty()) follow();
    refresh();
}

void PageContent::place(GtkWidget* widget) {
    GtkWidget* current = shown_.get();
    if (widget == current && (!widget || gtk_widget_get_parent(widget) == GTK_WIDGET(gobj()))) return;
    if (current && gtk_widget_get_parent(current) == GTK_WIDGET(gobj())) gtk_widget_unparent(current);
    // Held, so a web view its tab drops meanwhile is never a dangling pointer here.
    shown_ = GObjectHolder<GtkWidget>::retain(widget);
    if (!widget) return;
    // A web view still in another container (a preview's card, the previous
    // stage) leaves it first.
    removeFromParent(widget);
    gtk_widget_set_parent(widget, GTK_WIDGET(gobj()));
}

void PageContent::refresh() {
    WebKitWebView* view = tab_->webView();
    GtkWidget* web = view ? GTK_WIDGET(view) : nullptr;
    if (const auto& document = tab_->document.get()) {
        if (!documentView_ || documentView_->document() != document) {
            if (documentView_) documentView_->setWebContent(nullptr);
            std::weak_ptr<BrowserTab> weakTab = tab_;
            DocumentCommands commands;
            commands.window = [weakTab]() -> std::shared_ptr<SheetHost> {
                auto tab = weakTab.lock();
                return tab ? tab->ownerWindow.lock() : nullptr;
            };
            commands.chooseFile = [weakTab, document] {
                auto tab = weakTab.lock();
                if (!tab) return;
                document->chooseFile(tab->ownerWindow.lock(), [weakTab](const std::string& fileURL) {
                    auto tab = weakTab.lock();
                    auto address = WebAddress::parse(fileURL);
                    if (tab && address) tab->navigate(*address);
                });
            };
            commands.chooseFolder = [weakTab, document] {
                auto tab = weakTab.lock();
                if (!tab) return;
                document->chooseFolder(
                    tab->ownerWindow.lock(),
                    [weakTab, document] {
                        auto tab = weakTab.lock();
                        return tab && tab->document.get() == document;
                    },
                    [weakTab] {
                        if (auto tab = weakTab.lock()) tab->reload();
                    });
            };
            auto* made = Gtk::make_managed<DocumentContentView>(document, std::move(commands),
                                                                tab_->documentTextViewSlot());
            // The old document view goes with the place() below; keep the new
            // one's widget from being taken along.
            documentView_ = nullptr;
            place(GTK_WIDGET(made->gobj()));
            documentView_ = made;
        }
        documentView_->setWebContent(web ? Glib::wrap(web) : nullptr);
    } else {
        if (documentView_) documentView_->setWebContent(nullptr);
        documentView_ = nullptr;
        place(web);
    }
    serveFocus();
}

void PageContent::focusPage() {
    focusPending_ = true;
    serveFocus();
}

void PageContent::serveFocus() {
    if (!focusPending_ || !get_root() || !get_mapped()) return;
    WebKitWebView* view = tab_->webView();
    GtkWidget* target = view ? GTK_WIDGET(view) : shown_.get();
    if (!target) return;
    focusPending_ = false;
    gtk_widget_grab_focus(target);
}

PageStage::PageStage(BrowserStore& store, std::function<Gtk::Widget*()> makeTabMap, Gtk::Widget* morphSurface)
    : Glib::ObjectBase("NorvalePageStage"),
      store_(store),
      makeTabMap_(std::move(makeTabMap)),
      morphSurface_(morphSurface),
      dimming_(*this, 0,
               [this](double value) {
                   // Only a step that shows: each one draws the whole page again.
                   const int level = dimmingLevel(value);
                   if (level == shownDimmingLevel_) return;
                   shownDimmingLevel_ = level;
                   queue_draw();
               }),
      mapOpacity_(*this, 1, [this](double value) {
          if (mapBin_) mapBin_->set_opacity(std::clamp(value, 0.0, 1.0));
      }),
      pageFade_(*this, 1, [this](double) { applyPageOpacity(); }),
      leavingFade_(*this, 0, [this](double) { applyPageOpacity(); }) {
    // The map's bin: fades in when the map appears, goes at once.
    mapBin_ = Gtk::make_managed<TransitionBin>();
    mapBin_->set_parent(*this);
    if (morphSurface_) {
        morphSurface_->set_parent(*this);
        morphSurface_->set_can_target(false);
        setHiddenFromAccessibility(*morphSurface_, true);
    }
    releaseChildrenOnDestroy(*this, [this] {
        pagePicture_.drop();
        page_ = nullptr;
        leavingPage_ = nullptr;
        mapBin_ = nullptr;
        morphSurface_ = nullptr;
    });
    update();
}

PageStage::~PageStage() { releaseChildren(*this); }

Animation PageStage::motionOf(const Animation& animation) const {
    return substituted(animation, AccessibilityPreferences::shared().motion());
}

void PageStage::update() {
    look_ = pageStageLook(store_);
    updatePage();
    updateMap();
    // The dimming fades with the panels.
    // Drawn once more at its end, so that nothing under it stays drawn from
    // a picture once the page is at rest.
    dimming_.animateTo(look_.dimming, motionOf(chromeMorphAnimation), [this] { queue_draw(); });
    queue_allocate();
}

void PageStage::updatePage() {
    const auto tab = look_.pageExists ? store_.selectedTab() : nullptr;
    // Another selected tab cross-fades the pages; the page of the same tab
    // coming or going (it wakes, sleeps or loses its address) does so at once.
    const std::optional<Uuid>& selection = store_.selectedID.get();
    const bool selectionChanged = selectionSeen_ && selection != shownSelection_;
    selectionSeen_ = true;
    shownSelection_ = selection;
    if (!page_ || page_->tab() != tab) {
        replacePage(tab, selectionChanged ? std::optional<Animation>(motionOf(chromeFadeAnimation)) : std::nullopt);
    } else {
        page_->refresh();
    }
    applyPageOpacity();
    if (leavingPage_) {
        leavingPage_->set_can_target(false);
        setHiddenFromAccessibility(*leavingPage_, true);
    }
    if (!page_) return;
    page_->set_can_target(look_.pageTakesClicks);
    setHiddenFromAccessibility(*page_, look_.pageHiddenFromAccessibility);
    const Uuid& request = store_.webFocusRequest.get();
    if (look_.pageTakesFocusRequests && lastFocusRequest_ != request) {
        lastFocusRequest_ = request;
        page_->focusPage();
    }
}

void PageStage::replacePage(const std::shared_ptr<BrowserTab>& tab, const std::optional<Animation>& fade) {
    PageContent* outgoing = page_;
    const double outgoingFrom = pageFade_.value();
    PageContent* incoming = nullptr;
    double incomingFrom = 0;
    if (tab && leavingPage_ && leavingPage_->tab() == tab) {
        // The page on its way out is wanted back: it turns round from where
        // it has got to instead of a second page of the same tab appearing.
        incoming = std::exchange(leavingPage_, nullptr);
        incomingFrom = leavingFade_.value();
        incoming->resume();
    } else if (tab) {
        incoming = Gtk::make_managed<PageContent>(tab);
        // The pages lie at the back of the stage.
        gtk_widget_insert_after(GTK_WIDGET(incoming->gobj()), GTK_WIDGET(gobj()), nullptr);
    }
    // An earlier page still leaving goes at once: one cross-fade at a time.
    dropLeavingPage();
    page_ = incoming;
    if (outgoing) {
        outgoing->leave();
        leavingPage_ = outgoing;
    }
    if (!fade) {
        dropLeavingPage();
        pageFade_.jumpTo(1);
        return;
    }
    pageFade_.jumpTo(incomingFrom);
    pageFade_.animateTo(1, *fade);
    if (!leavingPage_) return;
    leavingFade_.jumpTo(outgoingFrom);
    if (leavingFade_.value() <= 0) {
        dropLeavingPage();
        return;
    }
    leavingFade_.animateTo(0, *fade, [this] { dropLeavingPage(); });
}

void PageStage::dropLeavingPage() {
    if (!leavingPage_) return;
    std::exchange(leavingPage_, nullptr)->unparent();
    queue_draw();
}

void PageStage::applyPageOpacity() {
    // The page vanishes and returns at once with the map; the morph surface
    // carries that change.
    if (page_) page_->set_opacity(std::clamp(look_.pageOpacity * pageFade_.value(), 0.0, 1.0));
    if (leavingPage_) leavingPage_->set_opacity(std::clamp(look_.pageOpacity * leavingFade_.value(), 0.0, 1.0));
}

void PageStage::updateMap() {
    const auto& workspace = store_.activeWorkspaceID.get();
    if (!look_.mapExists) {
        // The map goes without a transition.
        mapBin_->setPresentedAtOnce(false);
        mapBin_->setChild(nullptr);
        map_ = nullptr;
        return;
    }
    const bool fresh = !map_ || mapWorkspace_ != workspace;
    if (fresh && makeTabMap_) {
        map_ = makeTabMap_();
        mapWorkspace_ = workspace;
        mapBin_->setChild(map_);
    }
    if (!mapBin_->presented()) {
        mapBin_->setPresentedAtOnce(false);
        mapBin_->present(fadeTransition(pageStageAnimation, AccessibilityPreferences::shared().motion()));
    }
    // The opacity follows the morph request and its readiness.
    if (fresh) mapOpacity_.jumpTo(look_.mapOpacity);
    else mapOpacity_.animateTo(look_.mapOpacity, motionOf(pageStageAnimation));
    mapBin_->set_can_target(look_.mapTakesClicks);
}

void PageStage::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                              int& naturalBaseline) const {
    minimum = natural = 0;
    minimumBaseline = naturalBaseline = -1;
}

void PageStage::size_allocate_vfunc(int width, int height, int baseline) {
    const Gtk::Allocation all(0, 0, width, height);
    for (Gtk::Widget* child = get_first_child(); child; child = child->get_next_sibling()) {
        if (!child->get_visible()) continue;
        int a, b, c, d;
        // GTK wants every child measured before it is allocated.
        child->measure(Gtk::Orientation::HORIZONTAL, -1, a, b, c, d);
        child->measure(Gtk::Orientation::VERTICAL, width, a, b, c, d);
        child->size_allocate(all, baseline);
    }
}

void PageStage::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    // Back to front: the leaving page, the page, the dimming, the map, the
    // morph surface.
    // Under the dimming the pages are drawn from a picture while they stay
    // the same.
    pagePicture_.snapshot(*this, {leavingPage_, page_}, snapshot->gobj(), shownDimmingLevel_ > 0);
    if (shownDimmingLevel_ > 0) {
        const GdkRGBA black{0, 0, 0, static_cast<float>(shownDimmingLevel_ / 255.0)};
        const graphene_rect_t all = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(get_width()),
                                                       static_cast<float>(get_height()));
        gtk_snapshot_append_color(snapshot->gobj(), &black, &all);
    }
    if (mapBin_) snapshot_child(*mapBin_, snapshot);
    if (morphSurface_) snapshot_child(*morphSurface_, snapshot);
}

}  // namespace norvale
