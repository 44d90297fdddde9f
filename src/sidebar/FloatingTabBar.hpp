#pragma once

// The floating tab bar: an invisible 12 px strip at the top centre of the
// page that opens, under the pointer or while pinned, into pills for the
// selected tab and its neighbours. Clicking a neighbour selects it, clicking
// the selected pill edits its address, and a sideways swipe over the open bar
// steps one tab.
//
// Only the strip takes the pointer (contains() answers false elsewhere), so
// the page around and under the closed strip keeps its clicks and scrolls.

#include "foundation/Observable.hpp"
#include "foundation/Scheduler.hpp"
#include "foundation/ScopedConnections.hpp"
#include "foundation/visual/Motion.hpp"
#include "model/store/BrowserStore.hpp"
#include "sidebar/FloatingTabBarLayout.hpp"
#include "sidebar/TabBarSwipe.hpp"

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <vector>

namespace norvale {

class FloatingTabBar : public Gtk::Widget {
public:
    explicit FloatingTabBar(std::shared_ptr<BrowserStore> store, Scheduler& scheduler = Scheduler::main());
    ~FloatingTabBar() override;

    // The selected pill was clicked; the window model's address overlay for
    // the current tab when none is set.
    std::function<void()> editAddress;

    bool isOpen() const { return reveal_.open(); }
    // The height the bar has now, animated between the closed and open heights.
    double currentHeight() const { return height_; }
    double stripWidth() const { return FloatingTabBarLayout::stripWidth(get_width()); }
    double pillWidth() const { return FloatingTabBarLayout::pillWidth(get_width()); }
    // One pill per tab, in list order, while the bar is open with a
    // selected tab; none otherwise.
    const std::vector<Gtk::Button*>& pills() const { return pills_; }
    // Feeds one scroll event as the scroll controller would; true when taken.
    bool handleScroll(const TabBarScrollEvent& event);
    void setHovering(bool hovering) { reveal_.setHovering(hovering); }

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;
    bool contains_vfunc(double x, double y) const override;

private:
    std::optional<std::size_t> selectedIndex() const;
    void rebuildPills();
    void updatePills();
    void activatePill(const Uuid& id);
    void openChanged();
    void selectionChanged();
    MotionSetting motion() const;

    std::shared_ptr<BrowserStore> store_;
    FloatingTabBarReveal reveal_;
    TabBarSwipe swipe_;
    std::vector<Gtk::Button*> pills_;
    ScopedConnections tabConnections_;
    ScopedConnections storeConnections_;
    bool scrollBegan_ = false;

    // Animated values.
    double height_ = FloatingTabBarLayout::closedHeight;
    double rowProgress_ = 0;  // 0 = the pill row out of sight 8 px above, 1 = in place
    double slide_ = 0;        // extra offset of the pill row while it slides to a new selection
    FrameAnimation heightAnimation_{*this};
    FrameAnimation slideAnimation_{*this};
    std::optional<std::size_t> lastSelectedIndex_;
};

}  // namespace norvale
