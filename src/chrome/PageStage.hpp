#pragma once

// The page area of a window: the selected tab's page, or the tab map in its
// place, the morph surface that carries a page into its card and back, and
// the faint dimming while a panel covers the page. It reads the window model
// only and changes nothing.

#include "chrome/ChromeAnimation.hpp"
#include "foundation/GObjectHolder.hpp"
#include "foundation/ScopedConnections.hpp"
#include "foundation/Uuid.hpp"
#include "foundation/visual/ChildrenPicture.hpp"

#include <gtkmm/widget.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace norvale {

class BrowserStore;
class BrowserTab;
class DocumentContentView;

// The stage's three flags, derived from the model on every change.
struct PageStageFlags {
    // An opening morph waits for the map to be ready: the map exists but is
    // invisible and takes no clicks.
    bool morphPending = false;
    bool mapShown = false;
    // A panel or the address overlay is open (not the sidebar, not the find bar).
    bool coveredByPanel = false;

    friend bool operator==(const PageStageFlags&, const PageStageFlags&) = default;
};
PageStageFlags pageStageFlags(const BrowserStore& store);

// What each child of the stage looks like for a state of the model.
struct PageStageLook {
    bool pageExists = false;
    double pageOpacity = 1;
    bool pageTakesClicks = false;
    bool pageHiddenFromAccessibility = false;
    bool mapExists = false;
    double mapOpacity = 1;
    bool mapTakesClicks = false;
    double dimming = 0;  // opacity of the black dimming fill
    // Whether the page gets the window's page focus requests.
    bool pageTakesFocusRequests = false;

    friend bool operator==(const PageStageLook&, const PageStageLook&) = default;
};
PageStageLook pageStageLook(const BrowserStore& store);

inline constexpr double coveredPageDimming = 0.06;
// The dimming is drawn in steps of the screen's 256 levels of opacity, the
// finest it can show: a frame of its fade that would not change a pixel
// (most of them: 0.06 is 15 steps) draws nothing.
int dimmingLevel(double opacity);

// The selected tab's page: its web view, or its local document's view with
// the web view inside. Made for one tab and replaced when another is selected.
class PageContent : public Gtk::Widget {
public:
    explicit PageContent(std::shared_ptr<BrowserTab> tab);
    ~PageContent() override;

    // Puts the tab's current web view (or document view) in place.
    void refresh();
    // Gives the page keyboard focus once, now or as soon as it is in a window.
    void focusPage();
    // A page on its way out keeps what it shows and follows its tab no more
    // (its web view may be wanted elsewhere meanwhile); one that is wanted
    // back follows its tab again.
    void leave();
    void resume();

    const std::shared_ptr<BrowserTab>& tab() const { return tab_; }
    // The widget shown now: the web view, the document's view, or none.
    GtkWidget* shownWidget() const { return shown_.get(); }

private:
    void follow();
    void place(GtkWidget* widget);
    void serveFocus();

    std::shared_ptr<BrowserTab> tab_;
    GObjectHolder<GtkWidget> shown_;
    DocumentContentView* documentView_ = nullptr;
    bool focusPending_ = false;
    ScopedConnections connections_;
};

class PageStage : public Gtk::Widget {
public:
    // `makeTabMap` builds the map for the active workspace and
    // `morphSurface` is the map's morph layer; either may be empty until the
    // tab map exists.
    PageStage(BrowserStore& store, std::function<Gtk::Widget*()> makeTabMap, Gtk::Widget* morphSurface);
    ~PageStage() override;

    // Brings every child up to date with the model.
    void update();

    PageContent* pageContent() const { return page_; }
    // The previously selected tab's page while it fades out.
    PageContent* leavingPageContent() const { return leavingPage_; }
    // How far the shown page has faded in and the leaving one is still there, 0...1.
    double pageFade() const { return pageFade_.value(); }
    double leavingPageFade() const { return leavingFade_.value(); }
    Gtk::Widget* tabMap() const { return map_; }
    double dimmingOpacity() const { return dimming_.value(); }
    bool dimmingAnimating() const { return dimming_.animating(); }
    // The picture of the pages drawn under the dimming.
    const ChildrenPicture& pagePicture() const { return pagePicture_; }
    const PageStageLook& look() const { return look_; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    void updatePage();
    // Puts the page of `tab` (none: no page) in place of the shown one,
    // cross-fading with `fade`, or at once.
    void replacePage(const std::shared_ptr<BrowserTab>& tab, const std::optional<Animation>& fade);
    void dropLeavingPage();
    void applyPageOpacity();
    void updateMap();
    Animation motionOf(const Animation& animation) const;

    BrowserStore& store_;
    std::function<Gtk::Widget*()> makeTabMap_;
    Gtk::Widget* morphSurface_;
    PageContent* page_ = nullptr;
    TransitionBin* mapBin_ = nullptr;
    Gtk::Widget* map_ = nullptr;
    std::optional<Uuid> mapWorkspace_;
    PageStageLook look_;
    AnimatedValue dimming_;
    // The pages under the dimming: each frame of its fade draws them again.
    ChildrenPicture pagePicture_;
    int shownDimmingLevel_ = 0;
    AnimatedValue mapOpacity_;
    std::optional<Uuid> lastFocusRequest_;
    // A change of the selected tab cross-fades the pages: the new page fades
    // in while the old one fades out. At most one page leaves at a time.
    PageContent* leavingPage_ = nullptr;
    AnimatedValue pageFade_;
    AnimatedValue leavingFade_;
    bool selectionSeen_ = false;
    std::optional<Uuid> shownSelection_;
};

}  // namespace norvale
