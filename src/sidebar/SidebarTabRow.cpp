/*
 * Builds the widget for one tab once, in the constructor, and from then on keeps it current
 * through refresh(), which rereads the tab and the store and rewrites the children from them.
 * Input runs the other way: clicks, activation and drags call the store or the tab, and a change
 * of an observed value leads back to refresh(). Hover and focus are the row's own state, so their
 * handlers call refresh() themselves. The selection marker is a second child beside the overlay,
 * which is why measuring, allocation and drawing are overridden here. The destructor takes apart
 * by hand what was attached by hand, before the members go.
 */
#include "sidebar/SidebarTabRow.hpp"

#include "sidebar/TabHoverPreview.hpp"
#include "sidebar/TabRowDrag.hpp"

#include "foundation/Language.hpp"
#include "foundation/Messages.hpp"
#include "foundation/visual/ChildWidgets.hpp"
#include "foundation/visual/Stylesheet.hpp"
#include "foundation/visual/Typography.hpp"
#include "model/store/BrowserStore.hpp"
#include "sidebar/SidebarMenus.hpp"
#include "sidebar/SidebarStyle.hpp"

#include <gtkmm/eventcontrollerfocus.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/gestureclick.h>

namespace norvale {

// The order of the tests is the priority, since a full row has room for one mark. With failed and
// asleep both true the result is failure; once loading is true as well, it is loading.
TabStatusMark rowStatusMark(bool loading, bool failed, bool asleep) {
    if (loading) return TabStatusMark::loading;
    if (failed) return TabStatusMark::failure;
    if (asleep) return TabStatusMark::asleep;
    return TabStatusMark::none;
}

// A cell has a single badge place, so media competes with the status marks here, unlike in a full
// row. Paused media on a failed page gives media; the failure shows once the media is silent
// again.
TabBadge pinnedBadge(bool loading, TabMedia media, bool failed, bool asleep) {
    if (loading) return TabBadge::loading;
    if (media != TabMedia::silent) return TabBadge::media;
    if (failed) return TabBadge::failure;
    if (asleep) return TabBadge::asleep;
    return TabBadge::none;
}

// Silence leaves the switch and yields no symbol, which refresh() takes as the sign to hide the
// media button of a full row. Without a default case, a compiler that checks enum switches can
// point out a state added later.
std::optional<std::string> mediaSymbol(TabMedia media) {
    switch (media) {
    case TabMedia::playing:
        return "speaker.wave.2";
    case TabMedia::paused:
        return "pause.circle";
    case TabMedia::suspended:
        return "speaker.slash";
    case TabMedia::silent:
        break;
    }
    return std::nullopt;
}

SidebarTabRow::SidebarTabRow(BrowserStore& store, std::shared_ptr<BrowserTab> tab, Form form, Actions actions)
    : Glib::ObjectBase("NorvaleSidebarTabRow"),
      Glib::ExtraClassInit(&SidebarTabRow::classInit),
      store_(store),
      tab_(std::move(tab)),
      form_(form),
      actions_(std::move(actions)) {
    ensureSidebarStyle();
    releaseChildrenOnDestroy(*this);
    add_css_class("sidebar-tab-row");
    add_css_class(form_ == Form::compact ? "sidebar-tab-cell" : "sidebar-tab-full");
    set_focusable(false);
    // A compact cell is the tab itself to a screen reader. A full row is the
    // group around its controls, and its title button, which selects, is the
    // tab: so the tab is exposed once and can be pressed.
    if (form_ == Form::full) {
        setAccessibleRole(*this, GTK_ACCESSIBLE_ROLE_GROUP);
        setAccessibleRole(title_, GTK_ACCESSIBLE_ROLE_TAB);
    }

    favicon_.set_pixel_size(16);
    favicon_.set_size_request(24, 30);
    favicon_.set_can_target(false);
    hideFromAccessibility(favicon_);
    markImage_.set_pixel_size(form_ == Form::compact ? 8 : 10);
    spinner_.set_size_request(form_ == Form::compact ? 12 : 18, 12);
    mediaImage_.set_pixel_size(form_ == Form::compact ? 8 : 10);
    media_.set_child(mediaImage_);
    applySidebarButtonStyle(media_);
    media_.set_size_request(form_ == Form::compact ? 16 : 22, form_ == Form::compact ? 16 : 28);
    media_.signal_clicked().connect([this] { tab_->toggleMediaSuspended(); });
    // A click leaves keyboard focus with the list, whose keys move among the
    // tabs; only keyboard navigation focuses the row's buttons.
    media_.set_focus_on_click(false);

    line_.set_spacing(form_ == Form::compact ? 0 : 8);
    line_.set_margin_start(form_ == Form::compact ? 8 : 10);
    line_.set_margin_end(form_ == Form::compact ? 8 : 10);
    line_.set_valign(Gtk::Align::CENTER);
    line_.append(favicon_);
    if (form_ == Form::full) {
        titleText_.set_ellipsize(Pango::EllipsizeMode::END);
        titleText_.set_xalign(0);
        titleText_.set_single_line_mode(true);
        title_.set_child(titleText_);
        // The title takes the spare width, which pushes the marks and buttons appended after it to
        // the trailing edge.
        title_.set_hexpand(true);
        title_.set_size_request(-1, 40);
        applySidebarButtonStyle(title_);
        title_.set_focus_on_click(false);
        title_.signal_clicked().connect([this] { store_.selectTab(tab_->id()); });
        line_.append(title_);
        line_.append(spinner_);
        line_.append(markImage_);
        line_.append(media_);
        auto* closeIcon = Gtk::make_managed<Gtk::Image>();
        closeIcon->set_from_icon_name(sidebarIconName("xmark"));
        closeIcon->set_pixel_size(10);
        close_.set_child(*closeIcon);
        close_.set_size_request(24, 28);
        applySidebarButtonStyle(close_);
        close_.set_focus_on_click(false);
        // The pin is read when the click arrives, so a pinned tab stays open even if this handler
        // runs; refresh() also makes the button insensitive for pinned tabs.
        close_.signal_clicked().connect([this] {
            if (!tab_->pinned.get()) store_.closeTab(tab_->id());
        });
        line_.append(close_);
    } else {
        favicon_.set_hexpand(true);
        favicon_.set_halign(Gtk::Align::CENTER);
    }
    overlay_.set_child(line_);
    if (form_ == Form::compact) {
        // The badges lie over the line instead of in it, so showing or hiding one does not move
        // the centred favicon.
        for (Gtk::Widget* badge : std::initializer_list<Gtk::Widget*>{&spinner_, &markImage_, &media_}) {
            badge->set_halign(Gtk::Align::END);
            badge->set_valign(Gtk::Align::START);
            overlay_.add_overlay(*badge);
        }
        spinner_.set_can_target(false);
        // A cell is one element: its badge is read in its label's place.
        for (Gtk::Widget* badge : std::initializer_list<Gtk::Widget*>{&spinner_, &markImage_, &media_})
            hideFromAccessibility(*badge);
    }
    // Runs for the signal that classInit registers, so keyboard activation and the "tab.select"
    // action select the tab by the same path.
    g_signal_connect_swapped(gobj(), "activate",
                             G_CALLBACK(+[](SidebarTabRow* row) { row->store_.selectTab(row->tab_->id()); }), this);
    selection_.add_css_class("sidebar-selection-mark");
    selection_.set_can_target(false);
    overlay_.set_parent(*this);
    // Over the row's content, drawn by the row itself so that it can glide.
    selection_.set_parent(*this);

    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double, double) { setHovered(true); });
    motion->signal_leave().connect([this] { setHovered(false); });
    add_controller(motion);
    auto focus = Gtk::EventControllerFocus::create();
    // focusInside_ has to change first: watchFocusVisible() reads it to decide whether to connect,
    // and refresh() reads it through showsFocusRing().
    focus->signal_enter().connect([this] {
        focusInside_ = true;
        watchFocusVisible();
        refresh();
    });
    focus->signal_leave().connect([this] {
        focusInside_ = false;
        watchFocusVisible();
        refresh();
    });
    add_controller(focus);
    // A click on the favicon selects; a double click anywhere pins or unpins.
    auto press = Gtk::GestureClick::create();
    press->set_button(GDK_BUTTON_PRIMARY);
    // Before the title button and the favicon, which take their own clicks,
    // so that a double click anywhere on the row counts.
    press->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    // A double click arrives as two releases, count 1 and then count 2, so its first half may
    // select the tab before the second toggles the pin. In a full row a single click counts here
    // only left of x = 34, the line's margin of 10 plus the favicon's width of 24; further right
    // the title button does the selecting. A cell has no title button, so a single click anywhere
    // on it selects.
    press->signal_released().connect([this, weak = press.get()](int count, double x, double) {
        if (count == 2) {
            store_.togglePinned(tab_->id());
            return;
        }
        if (count == 1 && (form_ == Form::compact || x < 10 + 24)) store_.selectTab(tab_->id());
        (void)weak;
    });
    add_controller(press);
    auto secondary = Gtk::GestureClick::create();
    secondary->set_button(GDK_BUTTON_SECONDARY);
    secondary->signal_pressed().connect([this](int, double x, double y) { openContextMenu(x, y); });
    add_controller(secondary);

    // One callback serves every source, because refresh() recomputes the whole row. Each row
    // watches selectedID, so both the row that loses the selection and the one that gains it
    // update their markers.
    auto redraw = [this] { refresh(); };
    connections_ += tab_->title.observe(redraw);
    connections_ += tab_->customTitle.observe(redraw);
    connections_ += tab_->url.observe(redraw);
    connections_ += tab_->isLoading.observe(redraw);
    connections_ += tab_->failure.observe(redraw);
    connections_ += tab_->media.observe(redraw);
    connections_ += tab_->pinned.observe(redraw);
    connections_ += tab_->favicon().image.observe(redraw);
    connections_ += store_.selectedID.observe(redraw);
    connections_ += LanguageCenter::shared().observe(redraw);
    refresh();
    installDragAndPreview();
}

// Runs once for the widget type, not for each row, which is what registering a signal requires.
// The signal must exist before its id can be set as the class's activate signal. The tab role set
// here is the default that cells keep; full rows replace it in the constructor.
void SidebarTabRow::classInit(void* klass, void*) {
    gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), GTK_ACCESSIBLE_ROLE_TAB);
    const guint activate =
        g_signal_new("activate", G_TYPE_FROM_CLASS(klass), GSignalFlags(G_SIGNAL_RUN_FIRST | G_SIGNAL_ACTION), 0,
                     nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
    gtk_widget_class_set_activate_signal(GTK_WIDGET_CLASS(klass), activate);
    // What assistive technologies call to select the tab of a cell.
    gtk_widget_class_install_action(GTK_WIDGET_CLASS(klass), "tab.select", nullptr,
                                    [](GtkWidget* widget, const char*, GVariant*) { gtk_widget_activate(widget); });
}

// Makes two drag sources with the same callbacks, one on the favicon and one on the whole row. The
// start of a drag reports the tab's id through setDragging, the drop target asks for it through
// dragging, and both the end of the drag and the drop target's last callback clear it. The id is
// copied into the callbacks, and missing actions are skipped.
void SidebarTabRow::installDragAndPreview() {
    const Uuid id = tab_->id();
    TabRowDrag::Actions drag;
    drag.select = [this, id] { store_.selectTab(id); };
    drag.started = [this, id] {
        if (actions_.setDragging) actions_.setDragging(id);
    };
    drag.ended = [this, id](bool outside) {
        if (actions_.setDragging) actions_.setDragging(std::nullopt);
        // Moving the tab disposes this row, so it happens on a later turn.
        if (outside) {
            // The callback holds the id and a weak reference to the store, not the row, which may
            // be gone by then. It does nothing if the store has gone, no move function is set, or
            // the tab was closed in the meantime.
            Glib::signal_idle().connect_once([weak = store_.weak_from_this(), id] {
                auto store = weak.lock();
                if (store && store->moveTabToWindow && store->tabWithID(id)) store->moveTabToWindow(id);
            });
        }
    };
    // The constructor turned targeting off; the favicon needs it back to receive the pointer for
    // its own drag source.
    favicon_.set_can_target(true);
    faviconDrag_ = std::make_unique<TabRowDrag>(favicon_, id, DragHandle::favicon, drag);
    faviconDrag_->setPictureWidget(*this);
    rowDrag_ = std::make_unique<TabRowDrag>(*this, id, DragHandle::wholeRow, drag);
    drop_ = std::make_unique<TabReorderDrop>(
        *this, id, store_.weak_from_this(),
        [this]() -> std::optional<Uuid> { return actions_.dragging ? actions_.dragging() : std::nullopt; },
        [this] {
            if (actions_.setDragging) actions_.setDragging(std::nullopt);
        });
    preview_ = std::make_unique<TabHoverPreview>(*this, tab_, store_.scheduler());
}

// The helpers were built on this widget and its favicon, so they go first, while both are still
// whole. Clearing focusInside_ makes watchFocusVisible() only disconnect: its handler holds a bare
// pointer to this row, and the window can outlive it. The menu was attached with set_parent(), so
// it must be unparented by hand before the widget is finalized.
SidebarTabRow::~SidebarTabRow() {
    preview_.reset();
    drop_.reset();
    rowDrag_.reset();
    faviconDrag_.reset();
    focusInside_ = false;
    watchFocusVisible();
    if (menu_) menu_->unparent();
    releaseChildren(*this);
}

bool SidebarTabRow::isSelected() const { return store_.selectedID.get() == tab_->id(); }

void SidebarTabRow::setHovered(bool hovered) {
    if (hovered == hovered_) return;
    hovered_ = hovered;
    refresh();
}

Glib::RefPtr<Gio::Menu> SidebarTabRow::contextMenu() const { return tabRowMenu(store_, *tab_); }

// The popover is made on first use and kept, so menuCreated is told once per row. Later openings
// replace only the model, because the entries have to match the tab's state at that moment. The
// coordinates are the row's own, and the popover points at a one-pixel square there.
void SidebarTabRow::openContextMenu(double x, double y) {
    if (!menu_) {
        menu_ = Gtk::make_managed<Gtk::PopoverMenu>(contextMenu());
        menu_->set_parent(*this);
        menu_->set_has_arrow(false);
        if (actions_.menuCreated) actions_.menuCreated(*menu_);
    } else {
        menu_->set_menu_model(contextMenu());
    }
    Gdk::Rectangle at(int(x), int(y), 1, 1);
    menu_->set_pointing_to(at);
    menu_->popup();
}

// Can be called at any time and any number of times, as it depends on current state alone and not
// on what the row showed before. The work splits by form: a full row shows its status mark and
// media button independently, while a cell shows at most one badge. A loading page that plays
// sound thus has spinner and speaker in a full row, but only the spinner in a cell.
void SidebarTabRow::refresh() {
    const BrowserTab& tab = *tab_;
    const std::string title = tab.displayTitle();
    const bool asleep = tab.webView() == nullptr;
    const bool loading = tab.isLoading.get();
    const bool failed = tab.failure.get().has_value();
    const TabMedia media = tab.media.get();

    // Glib::wrap takes over a reference, so one is added for it; otherwise the wrapper would later
    // release the reference the favicon store still counts on.
    if (const auto& image = tab_->favicon().image.get())
        favicon_.set(Glib::wrap(GDK_PAINTABLE(g_object_ref(image.get()))));
    else
        favicon_.set_from_icon_name(sidebarIconName("globe"));
    faviconHelp_ = dragToMoveHint(title);
    favicon_.set_tooltip_text(faviconHelp_);

    const auto symbol = mediaSymbol(media);
    // The symbol is dereferenced without a test, so shown may be true only when the media is not
    // silent. Both callers keep to this: one passes symbol.has_value(), the other the media badge,
    // which pinnedBadge() never gives for silence.
    auto showMedia = [&](bool shown) {
        media_.set_visible(shown);
        if (!shown) return;
        mediaImage_.set_from_icon_name(sidebarIconName(*symbol));
        media_.set_tooltip_text(label(media));
        setAccessibleLabel(media_, label(media));
    };
    auto showMark = [&](const char* symbolName, const std::string& help, bool secondary) {
        markImage_.set_visible(true);
        markImage_.set_from_icon_name(sidebarIconName(symbolName));
        markImage_.set_tooltip_text(help);
        markImage_.set_opacity(secondary ? 0.55 : 1);
    };
    // The switches below only turn things on, so everything is first turned off; without this a
    // finished load would leave its spinner running.
    spinner_.set_visible(false);
    spinner_.set_spinning(false);
    markImage_.set_visible(false);

    if (form_ == Form::full) {
        titleText_.set_text(title);
        setAccessibleLabel(title_, title);
        mark_ = rowStatusMark(loading, failed, asleep);
        switch (mark_) {
        case TabStatusMark::loading:
            spinner_.set_visible(true);
            spinner_.set_spinning(true);
            spinner_.set_tooltip_text(localizedText("The page is loading", "Sayfa yükleniyor"));
            break;
        case TabStatusMark::failure:
            showMark("exclamationmark.circle", localizedText("The page could not be loaded", "Sayfa yüklenemedi"),
                     false);
            break;
        case TabStatusMark::asleep:
            showMark("moon", "Sekme beklemede", true);
            break;
        case TabStatusMark::none:
            break;
        }
        showMedia(symbol.has_value());
        const bool pinned = tab.pinned.get();
        // The button is made transparent instead of hidden, so it keeps its place and the title
        // does not change width when the pointer enters. Targeting goes off with it, or an
        // invisible button would still take clicks.
        const bool closeShown = controlsShown() && !pinned;
        close_.set_opacity(closeShown ? 1 : 0);
        close_.set_can_target(closeShown);
        close_.set_sensitive(!pinned);
        close_.set_tooltip_text(localizedText("Close the tab", "Sekmeyi kapat"));
        setAccessibleLabel(close_, closeTabLabel(title));
        accessibleLabel_ = title;
    } else {
        badge_ = pinnedBadge(loading, media, failed, asleep);
        showMedia(badge_ == TabBadge::media);
        switch (badge_) {
        case TabBadge::loading:
            spinner_.set_visible(true);
            spinner_.set_spinning(true);
            break;
        case TabBadge::failure:
            showMark("exclamationmark.circle", localizedText("The page could not be loaded", "Sayfa yüklenemedi"),
                     false);
            break;
        case TabBadge::asleep:
            showMark("moon", "Sekme beklemede", true);
            break;
        case TabBadge::media:
        case TabBadge::none:
            break;
        }
        accessibleLabel_ = pinnedTabLabel(title);
    }
    setAccessibleLabel(*this, accessibleLabel_);
    gtk_accessible_update_state(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_STATE_SELECTED, isSelected(), -1);
    // In a full row the title button is what assistive technologies see as the tab, so it needs
    // the selected state too.
    if (form_ == Form::full)
        gtk_accessible_update_state(GTK_ACCESSIBLE(title_.gobj()), GTK_ACCESSIBLE_STATE_SELECTED, isSelected(), -1);
    // The marker alone shows the selection.
    selection_.set_visible(isSelected());
    if (showsFocusRing())
        add_css_class("sidebar-focus-ring");
    else
        remove_css_class("sidebar-focus-ring");
}

// Needs two things at once: focus inside the row, and a window that currently shows focus. A row
// outside a window has no root and gets no ring.
bool SidebarTabRow::showsFocusRing() const {
    if (!focusInside_) return false;
    // Keyboard focus, as the window shows it; focus that came with a click
    // neither rings the row nor shows its controls.
    GtkRoot* root = gtk_widget_get_root(const_cast<GtkWidget*>(GTK_WIDGET(gobj())));
    return root && GTK_IS_WINDOW(root) && gtk_window_get_focus_visible(GTK_WINDOW(root));
}

// Drops the old connection before it considers a new one, so repeated calls leave at most one
// handler. The window is held together with the handler id, so the disconnect reaches the window
// that was connected even if the row has since left it. Call it after each change of focusInside_.
void SidebarTabRow::watchFocusVisible() {
    if (focusVisibleWindow_) g_signal_handler_disconnect(focusVisibleWindow_.get(), focusVisibleHandler_);
    focusVisibleWindow_ = {};
    focusVisibleHandler_ = 0;
    if (!focusInside_) return;
    GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(gobj()));
    if (!root || !GTK_IS_WINDOW(root)) return;
    focusVisibleWindow_ = GObjectHolder<GtkWindow>::retain(GTK_WINDOW(root));
    focusVisibleHandler_ = g_signal_connect_swapped(root, "notify::focus-visible",
                                                    G_CALLBACK(+[](SidebarTabRow* row) { row->refresh(); }), this);
}

// The row's fixed height is a lower bound only: content that needs 50 pixels gets 50, content that
// needs 30 gets 42. Widths pass through unchanged.
void SidebarTabRow::measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                                  int& minimumBaseline, int& naturalBaseline) const {
    overlay_.measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
    if (orientation == Gtk::Orientation::VERTICAL) {
        minimum = std::max(minimum, height);
        natural = std::max(natural, height);
    }
}

// The height parameter hides the class constant of the same name, so the marker is centred in the
// height really given. In a full row of 42 the marker of 20 starts at (42 - 20) / 2 = 11; in a
// cell the marker of 16 starts at 13.
void SidebarTabRow::size_allocate_vfunc(int width, int height, int baseline) {
    overlay_.size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
    const int marker = markerHeight();
    int min = 0, nat = 0, b1 = -1, b2 = -1;
    // The results are not used, but GTK expects a widget to be measured before it is allocated.
    selection_.measure(Gtk::Orientation::VERTICAL, 2, min, nat, b1, b2);
    selection_.size_allocate(Gtk::Allocation(0, (height - marker) / 2, 2, marker), -1);
    // A popover attached with set_parent() is not placed by the layout, so its parent has to
    // present it on each allocation.
    if (menu_) menu_->present();
}

// The glide affects drawing only, so a redraw is enough and no new layout is asked for; an
// unchanged value costs nothing.
void SidebarTabRow::setMarkerGlide(const MarkerGlide& glide) {
    if (glide == glide_) return;
    glide_ = glide;
    queue_draw();
}

// Draws the overlay first so the marker lies on top. A default glide means the marker is at rest
// and takes the plain path.
void SidebarTabRow::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) {
    snapshot_child(overlay_, snapshot);
    if (!selection_.get_visible()) return;
    if (glide_ == MarkerGlide{}) {
        snapshot_child(selection_, snapshot);
        return;
    }
    // Scaled about the marker's middle, then moved.
    GtkSnapshot* s = snapshot->gobj();
    gtk_snapshot_save(s);
    // The marker is 2 wide and centred vertically, so its middle is (1, height / 2). The steps
    // move the origin to the shifted middle, scale there, and step back by the unshifted middle.
    // In a row of 42 with dy = -47 and heightScale = 0.8, the middle goes from 21 to -26 and the
    // marker of 20 is drawn 16 high, from -34 to -18. Scaling without the two translations would
    // also move the marker, as it would work from the row's top.
    const graphene_point_t middle = GRAPHENE_POINT_INIT(float(glide_.dx) + 1, float(glide_.dy + get_height() / 2.0));
    gtk_snapshot_translate(s, &middle);
    gtk_snapshot_scale(s, 1, float(glide_.heightScale));
    const graphene_point_t back = GRAPHENE_POINT_INIT(-1, float(-get_height() / 2.0));
    gtk_snapshot_translate(s, &back);
    gtk_widget_snapshot_child(gobj(), GTK_WIDGET(selection_.gobj()), s);
    gtk_snapshot_restore(s);
}

}  // namespace norvale
