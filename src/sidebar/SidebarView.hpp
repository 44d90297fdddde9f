#pragma once

// The sidebar of one browser window: a rounded glass panel at the window's
// leading edge holding, from top to bottom, the logo label, the navigation
// toolbar, the address pill, the workspace row, the tab list (or the
// embedded bookmarks list in its place), the new-tab button and the footer.
// It presents the name editor sheet and runs the page-appearance pass while
// it is on screen.
//
// The window's root view shows it while the model's overlay is the sidebar
// and tells it whether it is docked beside the page or floats over it.
// Every control acts through the window model's operations; the view keeps
// only its own view state (the pending name edit, the scheme picked from the
// page, whether the pointer is over the address pill).

#include "foundation/Appearance.hpp"
#include "foundation/Observable.hpp"
#include "foundation/Scheduler.hpp"
#include "foundation/visual/Motion.hpp"
#include "page/sheets/SheetHost.hpp"
#include "sidebar/PageAppearance.hpp"
#include "sidebar/SidebarActions.hpp"
#include "foundation/ScopedConnections.hpp"
#include "sidebar/SidebarEdit.hpp"
#include "sidebar/SidebarFooter.hpp"
#include "sidebar/SidebarHeader.hpp"
#include "sidebar/SidebarTabList.hpp"

#include <gdkmm/rgba.h>
#include <gtkmm/box.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popover.h>
#include <gtkmm/widget.h>

#include <memory>
#include <optional>

namespace norvale {

class BrowserStore;
class IridescentSweep;
class SidebarGlassEdge;

// The column and its spacing: the logo is left out and the items close up
// while the height the sidebar is given is below compactBelowHeight.
struct SidebarMetrics {
    static constexpr double compactBelowHeight = 480;
    static constexpr int spacing = 14;
    static constexpr int compactSpacing = 8;
    static constexpr int inset = 16;
    static constexpr double cornerRadius = 24;
};
inline bool isCompactSidebarHeight(double height) { return height < SidebarMetrics::compactBelowHeight; }

// Shows one of two children and swaps them with a fade and a move from the
// leading edge (chromeMorphAnimation; reducedMotionAnimation under reduce
// motion).
class SidebarSwapBin : public Gtk::Widget {
public:
    SidebarSwapBin();
    ~SidebarSwapBin() override;
    // The two children; null leaves a side empty.
    void setChildren(Gtk::Widget* first, Gtk::Widget* second);
    enum class Side { first, second };
    void show(Side side);
    Side shown() const { return shown_; }
    bool animating() const { return animation_.running(); }

    static constexpr double travel = 24;  // pixels the children move

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    Gtk::Widget* child(Side side) const { return side == Side::first ? first_ : second_; }
    Gtk::Widget* first_ = nullptr;
    Gtk::Widget* second_ = nullptr;
    Side shown_ = Side::first;
    double progress_ = 1;  // of the swap to `shown_`
    FrameAnimation animation_;
};

// The column of the sidebar's items with the compact rule.
class SidebarColumn : public Gtk::Widget {
public:
    SidebarColumn();
    ~SidebarColumn() override;
    // In order, top to bottom; `logo` is the one left out when compact and
    // `flexible` the one that takes the height left over.
    void setItems(std::vector<Gtk::Widget*> items, Gtk::Widget* logo, Gtk::Widget* flexible);
    bool compact() const { return compact_; }
    // The height the sidebar is given, which decides whether it is compact.
    void setGivenHeight(double height);

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    std::vector<Gtk::Widget*> items_;
    Gtk::Widget* logo_ = nullptr;
    Gtk::Widget* flexible_ = nullptr;
    bool compact_ = false;
};

class SidebarView : public Gtk::Widget {
public:
    struct Options {
        // The pass's clock and its snapshot; the engine's and the main loop's
        // unless a test hands in its own.
        Scheduler* scheduler = nullptr;
        std::optional<PageAppearancePass::Snapshotter> snapshotter;
    };

    SidebarView(std::shared_ptr<BrowserStore> store, Options options);
    explicit SidebarView(std::shared_ptr<BrowserStore> store) : SidebarView(std::move(store), Options{}) {}
    ~SidebarView() override;

    BrowserStore& store() const { return *store_; }

    // Input of the root view.
    void setDocked(bool docked);
    bool docked() const { return docked_; }
    SidebarPlacement placement() const { return docked_ ? SidebarPlacement::docked : SidebarPlacement::floating; }

    // View state.
    // The scheme the page-appearance pass picked; none follows the system's.
    Observable<std::optional<AppAppearance>> contrastScheme;
    Observable<bool> addressHovered{false};
    // The scheme the sidebar draws in, and its text and symbol colour.
    AppAppearance effectiveScheme() const;
    Gdk::RGBA foregroundColor() const;
    bool compact() const { return column_->compact(); }

    // The name editor: a request opens its sheet (closing an earlier one);
    // the sheet's closing clears it.
    void requestEdit(SidebarEdit edit);
    void dismissEdit();
    const std::optional<SidebarEdit>& editor() const { return editor_; }
    SidebarNameEditor* editorSheet() const { return sheet_.get(); }

    // A menu of the sidebar opened or closed; while one is open, or the name
    // editor is, the revealed sidebar stays.
    void trackMenu(Gtk::Popover& popover);

    // The places that other pieces fill: the workspace row, the tab list and
    // the embedded bookmarks list shown in its place.
    void setWorkspaceRow(Gtk::Widget& row);
    void setTabList(Gtk::Widget& list);
    void setBookmarksList(Gtk::Widget& list);
    // Makes the embedded bookmarks list; each turning-on of the list puts a
    // new one in place, so its filters start afresh.
    void setBookmarksListMaker(std::function<Gtk::Widget*()> make);
    Gtk::Box& workspaceSlot() { return workspaceSlot_; }
    SidebarSwapBin& listSlot() { return *listSlot_; }

    // The pieces, for the views built on them and for tests.
    SidebarLogoLabel& logoLabel() { return logo_; }
    SidebarNavigationToolbar& navigationToolbar() { return toolbar_; }
    SidebarAddressPill& addressPill() { return pill_; }
    SidebarNewTabButton& newTabButton() { return newTab_; }
    SidebarFooter& footer() { return footer_; }
    SidebarActions& actions() { return actions_; }
    PageAppearancePass& pageAppearance() { return pass_; }
    SidebarColumn& column() { return *column_; }
    SidebarTabList& tabList() { return *tabs_; }
    SidebarWorkspaceRow& workspaceRow() { return *workspaces_; }
    SidebarGlassEdge& glassEdge() { return *edge_; }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void on_map() override;
    void on_unmap() override;

private:
    void updateScheme();
    void updateInteraction();
    void restartPass();
    void showList();

    std::shared_ptr<BrowserStore> store_;
    SidebarActions actions_;
    bool docked_ = false;
    bool onScreen_ = false;
    std::optional<SidebarEdit> editor_;
    std::shared_ptr<SidebarNameEditor> sheet_;
    std::unique_ptr<SheetHost::Attachment> sheetAttachment_;
    int openMenus_ = 0;

    SidebarLogoLabel logo_;
    SidebarNavigationToolbar toolbar_;
    SidebarAddressPill pill_;
    Gtk::Box workspaceSlot_{Gtk::Orientation::HORIZONTAL};
    Gtk::Widget* tabList_ = nullptr;
    Gtk::Widget* bookmarksList_ = nullptr;
    std::function<Gtk::Widget*()> makeBookmarksList_;
    Gtk::Box emptyList_;
    SidebarNewTabButton newTab_;
    SidebarFooter footer_;
    SidebarSwapBin* listSlot_;
    SidebarTabList* tabs_;
    SidebarWorkspaceRow* workspaces_;
    SidebarColumn* column_;
    IridescentSweep* sweep_;
    SidebarGlassEdge* edge_;
    Gtk::Overlay* overlay_;
    PageAppearancePass pass_;
    ScopedConnections connections_;
};

}  // namespace norvale
