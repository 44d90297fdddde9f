#pragma once

// The picture of a tab's page that opens beside its sidebar row when the
// pointer rests on the row for 0.65 s: a snapshot of an awake page (a globe
// when the snapshot fails), a moon for a sleeping tab (which is never woken
// for it), the title, the address, and the loading, failure and media state.
//
// Each change of the hover starts a new run and cancels the one before; only
// a run that was not cancelled opens the popover, and leaving the row closes
// it at once.

#include "foundation/GObjectHolder.hpp"
#include "foundation/Scheduler.hpp"
#include "page/tab/BrowserTab.hpp"

#include <gtkmm.h>

#include <memory>

namespace norvale {

class TabHoverPreview {
public:
    static constexpr double delay = 0.65;
    static constexpr double snapshotWidth = 280;
    static constexpr double pictureHeight = 158;
    static constexpr double symbolHeight = 100;
    static constexpr double contentWidth = 308;

    // Watches the pointer over `row` with a motion controller of its own;
    // the popover hangs on the row and opens towards the trailing side.
    TabHoverPreview(Gtk::Widget& row, std::shared_ptr<BrowserTab> tab, Scheduler& scheduler = Scheduler::main());
    ~TabHoverPreview();
    TabHoverPreview(const TabHoverPreview&) = delete;
    TabHoverPreview& operator=(const TabHoverPreview&) = delete;

    // The pointer entered (true) or left (false) the row.
    void setHovered(bool hovered);

    bool previewVisible() const { return visible_; }
    // The last snapshot taken, kept after the preview closes.
    GdkTexture* previewImage() const { return image_.get(); }
    Gtk::Popover& popover() { return popover_; }

private:
    void run();
    void snapshotTaken(GObjectHolder<GdkTexture> texture, unsigned run);
    void show(unsigned run);
    void buildContent();

    Gtk::Widget& row_;
    std::shared_ptr<BrowserTab> tab_;
    DelayedTask wait_;
    Gtk::Popover popover_;
    bool hovered_ = false;
    bool visible_ = false;
    // Counts runs; a run is cancelled when a later one starts.
    unsigned run_ = 0;
    GObjectHolder<GdkTexture> image_;
    std::shared_ptr<TabHoverPreview*> self_ = std::make_shared<TabHoverPreview*>(this);
};

}  // namespace norvale
