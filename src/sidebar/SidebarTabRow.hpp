#pragma once

// One tab in the sidebar's tab list: a full row (favicon, title, status
// mark, media button, close button) or, for a pinned tab, a compact cell
// (the favicon with a status badge at its top trailing corner). Every
// action is an operation of the window model or of the tab.

#include "foundation/GObjectHolder.hpp"
#include "foundation/PageStates.hpp"
#include "foundation/ScopedConnections.hpp"
#include "sidebar/SidebarHeader.hpp"

#include <giomm/menu.h>
#include <glibmm/extraclassinit.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/spinner.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace norvale {

class BrowserStore;
class BrowserTab;

// The mark beside a full row's title: loading before failure before asleep.
enum class TabStatusMark { none, loading, failure, asleep };
TabStatusMark rowStatusMark(bool loading, bool failed, bool asleep);

// The badge of a pinned cell: loading, then the media button, then the
// failure and sleep marks.
enum class TabBadge { none, loading, media, failure, asleep };
TabBadge pinnedBadge(bool loading, TabMedia media, bool failed, bool asleep);

// The symbol of a media state; none for silence.
std::optional<std::string> mediaSymbol(TabMedia media);

class TabHoverPreview;
class TabReorderDrop;
class TabRowDrag;

class SidebarTabRow : public Glib::ExtraClassInit, public Gtk::Widget {
public:
    enum class Form { full, compact };
    struct Actions {
        // Asks for the tab's name (the name editor).
        std::function<void()> rename;
        // The row's context menu is about to open or has closed.
        std::function<void(Gtk::Popover&)> menuCreated;
        // The sidebar's drag: the tab being dragged, if any, and its change.
        std::function<std::optional<Uuid>()> dragging;
        std::function<void(std::optional<Uuid>)> setDragging;
    };

    SidebarTabRow(BrowserStore& store, std::shared_ptr<BrowserTab> tab, Form form, Actions actions);
    ~SidebarTabRow() override;

    const std::shared_ptr<BrowserTab>& tab() const { return tab_; }
    Form form() const { return form_; }
    bool isSelected() const;
    // Hover or keyboard focus inside the row shows its controls.
    bool controlsShown() const { return hovered_ || showsFocusRing(); }
    // The ring around the row while keyboard focus is inside it.
    bool showsFocusRing() const;
    void setHovered(bool hovered);

    TabStatusMark statusMark() const { return mark_; }
    TabBadge badge() const { return badge_; }
    Gtk::Button& titleButton() { return title_; }
    Gtk::Label& titleLabel() { return titleText_; }
    Gtk::Button& mediaButton() { return media_; }
    Gtk::Button& closeButton() { return close_; }
    const std::string& accessibleLabel() const { return accessibleLabel_; }
    const std::string& faviconHelp() const { return faviconHelp_; }
    // The context menu as it would open now.
    Glib::RefPtr<Gio::Menu> contextMenu() const;
    void openContextMenu(double x, double y);
    Gtk::PopoverMenu* menu() const { return menu_; }
    // The drag source of the whole row and the hover preview.
    TabRowDrag& rowDrag() { return *rowDrag_; }
    TabHoverPreview& hoverPreview() { return *preview_; }

    // Redraws from the tab's and the window's state.
    void refresh();

    // How far the selection marker is drawn from its place, on its way from
    // the row selected before (and its height relative to its own).
    struct MarkerGlide {
        double dx = 0;
        double dy = 0;
        double heightScale = 1;
        friend bool operator==(const MarkerGlide&, const MarkerGlide&) = default;
    };
    void setMarkerGlide(const MarkerGlide& glide);
    const MarkerGlide& markerGlide() const { return glide_; }
    int markerHeight() const { return form_ == Form::compact ? 16 : 20; }
    bool showsMarker() const { return selection_.get_visible(); }

    static constexpr int height = 42;
    static constexpr int cornerRadius = 9;

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override;

private:
    // Drag sources on the favicon and the row, the row's reorder drop target,
    // and the hover preview.
    void installDragAndPreview();
    // A tab to assistive technologies, whose activation selects it.
    static void classInit(void* klass, void*);
    // Follows whether the window shows keyboard focus while focus is inside.
    void watchFocusVisible();
    BrowserStore& store_;
    std::shared_ptr<BrowserTab> tab_;
    Form form_;
    Actions actions_;
    bool hovered_ = false;
    bool focusInside_ = false;
    GObjectHolder<GtkWindow> focusVisibleWindow_;
    gulong focusVisibleHandler_ = 0;
    MarkerGlide glide_;
    TabStatusMark mark_ = TabStatusMark::none;
    TabBadge badge_ = TabBadge::none;
    std::string accessibleLabel_, faviconHelp_;

    Gtk::Overlay overlay_;
    Gtk::Box line_{Gtk::Orientation::HORIZONTAL};
    Gtk::Image favicon_;
    Gtk::Button title_;
    Gtk::Label titleText_;
    Gtk::Spinner spinner_;
    Gtk::Image markImage_;
    Gtk::Button media_;
    Gtk::Image mediaImage_;
    Gtk::Button close_;
    Gtk::Box selection_;
    Gtk::PopoverMenu* menu_ = nullptr;
    ScopedConnections connections_;
    std::unique_ptr<TabRowDrag> faviconDrag_;
    std::unique_ptr<TabRowDrag> rowDrag_;
    std::unique_ptr<TabReorderDrop> drop_;
    std::unique_ptr<TabHoverPreview> preview_;
};

}  // namespace norvale
