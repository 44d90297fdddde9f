/*
 * Draws a map of cards joined by lines and passes pointer, scroll, pinch and key input to model_,
 * which keeps the view and the selection. update() takes in a new set of inputs, and view changes
 * then queue an allocation and a redraw. Allocation lays out the model, puts an invisible button
 * over each card for assistive technologies and publishes the thumbnail frames in window
 * coordinates; the snapshot draws the lines first and the cards over them. Nodes, looks and
 * buttons are matched by index, so a new node list must be followed by syncButtons() before those
 * lists are read.
 */
#include "tabmap/TabMapCanvas.hpp"

#include "foundation/Language.hpp"
#include "foundation/visual/ChildWidgets.hpp"
#include "foundation/visual/Stylesheet.hpp"
#include "foundation/visual/Typography.hpp"
#include "model/store/BrowserStore.hpp"

#include <gtk/gtk.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/eventcontrollermotion.h>
#include <gtkmm/eventcontrollerscroll.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/gesturezoom.h>
#include <gtkmm/snapshot.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace norvale {

namespace {

// Card layout at scale 1, from the card's top-left corner.
constexpr double cardRadius = 12;
constexpr double thumbnailRadius = 7;
constexpr double iconSide = 30;
constexpr double textInset = 12;
// The text offsets are multiplied by the map's scale when drawn: at scale 0.5 the title starts
// 66.5 below the card's top.
constexpr double titleTop = 133;
constexpr double statusTop = 153;
constexpr double titleFontSize = 12;
constexpr double statusFontSize = 10;
constexpr double textWidth = TabMapCanvasModel::cardWidth - 2 * textInset;

graphene_rect_t rectOf(const MapRect& r) {
    return GRAPHENE_RECT_INIT(static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.width),
                              static_cast<float>(r.height));
}

// Multiplies the alpha instead of replacing it, so a colour that is already translucent stays so:
// 0.8 with a factor of 0.55 gives 0.44.
GdkRGBA withAlpha(GdkRGBA colour, double alpha) {
    colour.alpha = static_cast<float>(colour.alpha * alpha);
    return colour;
}

GskRoundedRect rounded(const MapRect& r, double radius) {
    GskRoundedRect out;
    const graphene_rect_t bounds = rectOf(r);
    gsk_rounded_rect_init_from_rect(&out, &bounds, static_cast<float>(radius));
    return out;
}

// A title that came with line breaks or tabs draws on one line.
std::string oneLine(std::string text) {
    // Each break turns into one space, so "\r\n" gives two. Swapping single bytes is fine in
    // UTF-8, because these ASCII values do not occur inside a longer character.
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return text;
}

// Folds the keypad's variants into the plain keys. Unlisted keys still reach the model, as
// MapKey::other, and the model says whether it handled them.
MapKey mapKey(guint keyval) {
    switch (keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
        return MapKey::enter;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
        return MapKey::left;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
        return MapKey::right;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
        return MapKey::up;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
        return MapKey::down;
    default:
        return MapKey::other;
    }
}

}  // namespace

// The aliasing pointer is a temporary; the weak pointer made from it expires once the last owner
// of the store is gone. A null store gives a weak pointer that locks to nothing, which
// publishCardFrames() takes as nowhere to publish.
std::weak_ptr<TabMapGeometry> tabMapGeometryOf(const std::shared_ptr<BrowserStore>& store) {
    if (!store) return {};
    // Shares the window model's ownership, so the table goes with the model.
    return std::shared_ptr<TabMapGeometry>(store, &store->tabMapGeometry());
}

// Read from the widget's style at the start of each snapshot and passed down by reference, so a
// changed theme shows with the next frame and nothing has to be invalidated.
struct TabMapCanvas::Palette {
    GdkRGBA label;
    GdkRGBA secondaryLabel;
    GdkRGBA windowBackground;
    GdkRGBA separator;
    GdkRGBA accent;
};

// The name given to ObjectBase registers a GType of the canvas's own, so what classInit sets
// applies to this class and not to other widgets.
TabMapCanvas::TabMapCanvas()
    : Glib::ObjectBase("NorvaleTabMapCanvas"), Glib::ExtraClassInit(&TabMapCanvas::classInit) {
    set_focusable(true);
    // Cards are drawn at their full size even when they lie partly outside the view; without the
    // clip they would paint over the widgets around the map.
    set_overflow(Gtk::Overflow::HIDDEN);
    const std::string label = "Tab Map";
    gtk_accessible_update_property(GTK_ACCESSIBLE(gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str(), -1);
    installInput();
    // These lists run in parallel by index and buttons_ holds plain pointers to child widgets, so
    // they are emptied together.
    releaseChildrenOnDestroy(*this, [this] {
        buttons_.clear();
        buttonLooks_.clear();
        buttonIDs_.clear();
    });
    // The map opens ready for the arrow keys and Return.
    signal_map().connect([this] { grab_focus(); });
    // The looks carry the accessible texts, so a change of language rebuilds them and hands them
    // to the buttons at once, without waiting for the next update().
    language_ = LanguageCenter::shared().observe([this] {
        looksCurrent_ = false;
        syncButtons();
        queue_draw();
    });
}

// The language callback captures this, so it is disconnected before anything it touches is taken
// down.
TabMapCanvas::~TabMapCanvas() {
    language_.disconnect();
    releaseChildren(*this);
}

void TabMapCanvas::classInit(void* klass, void*) {
    gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), GTK_ACCESSIBLE_ROLE_GROUP);
}

// Handlers that change the map tell model_ first, then queue the redraw, and call the host last,
// because the host may drop the canvas in answer.
void TabMapCanvas::installInput() {
    auto click = Gtk::GestureClick::create();
    click->set_button(GDK_BUTTON_PRIMARY);
    // The number of presses goes to the model, which returns a card's id when the press should
    // open it. The new selection is queued for drawing before the host hears of it.
    click->signal_pressed().connect([this](int presses, double x, double y) {
        grab_focus();
        const auto open = model_.press({x, y}, presses);
        selectionChanged();
        if (open) activate(*open);
    });
    add_controller(click);

    auto drag = Gtk::GestureDrag::create();
    drag->set_button(GDK_BUTTON_PRIMARY);
    // The gesture is captured as a plain pointer: a counted reference held by its own handler
    // would keep it alive for good.
    drag->signal_drag_begin().connect([this, gesture = drag.get()](double x, double y) {
        dragOrigin_ = {x, y};
        gesture->set_state(Gtk::EventSequenceState::CLAIMED);
    });
    // Updates report the offset from the start, not a position. A drag begun at (100, 40) with an
    // offset of (15, -5) is passed on as (115, 35).
    drag->signal_drag_update().connect([this](double dx, double dy) {
        model_.dragTo({dragOrigin_.x + dx, dragOrigin_.y + dy});
        viewChanged();
    });
    drag->signal_drag_end().connect([this](double, double) {
        const auto move = model_.release();
        viewChanged();
        if (move && moveNode_) {
            // Called through a copy, because the host may answer with an update() that replaces
            // moveNode_ while the function is still running.
            const MoveNode report = moveNode_;
            report(move->id, move->x, move->y);
        }
    });
    // A cancelled sequence ends the drag in the model without reporting a move to the host.
    drag->signal_cancel().connect([this](Gdk::EventSequence*) {
        model_.cancelDrag();
        viewChanged();
    });
    add_controller(drag);
    // One gesture for the press and the movement: the drag owns the
    // sequence, so no widget around the map pans or drags along.
    click->group(drag);

    // The scroll signal gives no position, so the last one seen here is sent along with each
    // scroll. Listening to enter as well covers a pointer that came in and has not moved since.
    auto motion = Gtk::EventControllerMotion::create();
    motion->signal_enter().connect([this](double x, double y) { pointer_ = {x, y}; });
    motion->signal_motion().connect([this](double x, double y) { pointer_ = {x, y}; });
    add_controller(motion);

    auto scroll = Gtk::EventControllerScroll::create();
    scroll->set_flags(Gtk::EventControllerScroll::Flags::BOTH_AXES);
    scroll->signal_scroll().connect(
        [this, controller = scroll.get()](double dx, double dy) {
            MapScroll event;
            event.dx = dx;
            event.dy = dy;
            event.pointer = pointer_;
            GdkEvent* current = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller->gobj()));
            // With no current event, or an event without a device, the scroll counts as a mouse
            // wheel's.
            GdkDevice* device = current ? gdk_event_get_device(current) : nullptr;
            // On X11 a touchpad's scrolling arrives in wheel units just like a
            // mouse wheel's; only the device tells them apart.
            const GdkInputSource source = device ? gdk_device_get_source(device) : GDK_SOURCE_MOUSE;
            event.source = source == GDK_SOURCE_TOUCHPAD || source == GDK_SOURCE_TRACKPOINT
                               ? MapScroll::Source::touchpad
                               : MapScroll::Source::wheel;
            // The same number means different distances: a dy of 1 is one pixel in surface units
            // but a whole notch in wheel units, so the unit travels with the event.
            event.unit = gtk_event_controller_scroll_get_unit(GTK_EVENT_CONTROLLER_SCROLL(controller->gobj())) ==
                                 GDK_SCROLL_UNIT_SURFACE
                             ? MapScroll::Unit::surface
                             : MapScroll::Unit::wheel;
            // Tests the one bit, so Control held together with Shift or a lock key still counts.
            event.zoomModifier = (controller->get_current_event_state() & Gdk::ModifierType::CONTROL_MASK) ==
                                 Gdk::ModifierType::CONTROL_MASK;
            model_.scroll(event);
            viewChanged();
            // The scroll is reported as handled, which keeps a scrolled container around the map
            // from moving too.
            return true;
        },
        false);
    add_controller(scroll);

    auto zoom = Gtk::GestureZoom::create();
    // The scales reported later count from the gesture's start, where 1.5 means half as large
    // again as at the beginning, so the model has to be told when that start is.
    zoom->signal_begin().connect([this](Gdk::EventSequence*) { model_.pinchBegan(); });
    zoom->signal_scale_changed().connect([this, gesture = zoom.get()](double scale) {
        double x = 0, y = 0;
        // Without a centre between the fingers the zoom is anchored at the view's middle, (400,
        // 300) in a view of 800 by 600.
        if (!gesture->get_bounding_box_center(x, y)) {
            x = model_.width() / 2;
            y = model_.height() / 2;
        }
        model_.pinchChanged(scale, {x, y});
        viewChanged();
    });
    add_controller(zoom);

    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType) {
            const auto result = model_.key(mapKey(keyval));
            // Returning false lets the key travel on, for example to focus movement or the
            // window's shortcuts.
            if (!result.handled) return false;
            viewChanged();
            if (result.open) activate(*result.open);
            return true;
        },
        false);
    add_controller(keys);
}

// Takes over the whole state at once: each field of the inputs replaces the old value, and nothing
// is merged.
void TabMapCanvas::update(Inputs inputs, const MapViewportRequest& request) {
    model_.setNodes(std::move(inputs.nodes));
    openIDs_ = std::move(inputs.openIDs);
    activeID_ = inputs.activeID;
    images_ = std::move(inputs.images);
    favicons_ = std::move(inputs.favicons);
    moveNode_ = std::move(inputs.moveNode);
    activateNode_ = std::move(inputs.activateNode);
    geometry_ = std::move(inputs.geometry);
    morphingID_ = inputs.morphingID;
    // Comes after setNodes(), so that a request to fit works on the cards just handed in.
    model_.applyViewportRequest(request);
    // Layouts of cards that left the map go with them.
    std::unordered_set<Uuid> present;
    // Read back from the model, since inputs.nodes has been moved from by now.
    for (const auto& node : model_.nodes()) present.insert(node.id);
    std::erase_if(titleLayouts_, [&](const auto& entry) { return !present.contains(entry.first); });
    std::erase_if(statusLayouts_, [&](const auto& entry) { return !present.contains(entry.first); });
    // Marked stale after the inputs above are stored, because syncButtons() rebuilds the looks
    // from them straight away.
    looksCurrent_ = false;
    syncButtons();
    queue_allocate();
    queue_draw();
}

// The allocation moves the buttons and publishes the frames, the redraw paints the cards; asking
// for one without the other would let them drift apart.
void TabMapCanvas::viewChanged() {
    queue_allocate();
    queue_draw();
}

// A card's look includes whether it is selected, so the cached looks are dropped as well; a redraw
// alone would paint them as they were.
void TabMapCanvas::selectionChanged() {
    looksCurrent_ = false;
    viewChanged();
}

void TabMapCanvas::activate(const Uuid& id) {
    // The host may rebuild or drop the canvas in answer; nothing of it is
    // touched afterwards.
    if (!activateNode_) return;
    // The copy keeps the function alive through the call even if the host replaces activateNode_
    // or destroys the canvas meanwhile.
    const ActivateNode open = activateNode_;
    open(id);
}

// In the order of the model's nodes. The reference points at the canvas's own list, whose elements
// are replaced at the next rebuild, so copy what must last longer.
const std::vector<TabMapCardLook>& TabMapCanvas::cardLooks() {
    refreshLooks();
    return looks_;
}

// Does nothing until looksCurrent_ is cleared, then builds the whole list anew, one look for each
// node at the node's index.
void TabMapCanvas::refreshLooks() {
    if (looksCurrent_) return;
    const auto& nodes = model_.nodes();
    looks_.clear();
    looks_.reserve(nodes.size());
    for (const auto& node : nodes) {
        CardState state;
        state.open = openIDs_.contains(node.id);
        state.canvasSelected = model_.selectedID() == node.id;
        state.windowSelected = activeID_ == node.id;
        state.morphing = morphingID_ == node.id;
        const auto image = images_.find(node.id);
        // An entry that holds no image counts as no thumbnail, just like a missing entry. The
        // favicon below is treated the same way.
        state.hasThumbnail = image != images_.end() && image->second;
        const auto icon = favicons_.find(node.id);
        state.hasFavicon = icon != favicons_.end() && icon->second;
        looks_.push_back(tabMapCardLook(node, state));
    }
    looksCurrent_ = true;
}

// Buttons belong to positions, not to cards: when the node list changes, the button at index 2
// takes on whichever card is now at index 2.
void TabMapCanvas::syncButtons() {
    refreshLooks();
    const auto& nodes = model_.nodes();
    // Buttons are added and removed at the end only, so the index each click handler captured
    // stays right for the button's whole life.
    while (buttons_.size() > nodes.size()) {
        buttons_.back()->unparent();
        buttons_.pop_back();
        buttonLooks_.pop_back();
    }
    while (buttons_.size() < nodes.size()) {
        auto* button = Gtk::make_managed<Gtk::Button>();
        const std::size_t index = buttons_.size();
        // Seen by assistive technologies only: it draws nothing, takes no
        // pointer and no keyboard focus, which stay with the canvas.
        button->set_opacity(0);
        button->set_can_target(false);
        button->set_focusable(false);
        button->set_focus_on_click(false);
        button->set_parent(*this);
        // The id is looked up at the time of the click, as the button may have been given another
        // card since it was made. The bounds are checked first because the lists are emptied when
        // the widget is destroyed.
        button->signal_clicked().connect([this, index] {
            if (index >= buttonIDs_.size() || index >= looks_.size()) return;
            refreshLooks();
            if (looks_[index].enabled) activate(buttonIDs_[index]);
        });
        buttons_.push_back(button);
        buttonLooks_.emplace_back();
        // A new button has no label yet: differ from every look.
        buttonLooks_.back().enabled = !looks_[index].enabled;
    }
    buttonIDs_.clear();
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        buttonIDs_.push_back(nodes[i].id);
        const TabMapCardLook& look = looks_[i];
        TabMapCardLook& given = buttonLooks_[i];
        GtkAccessible* accessible = GTK_ACCESSIBLE(buttons_[i]->gobj());
        // buttonLooks_ holds what each button was last told, so assistive technologies are not
        // sent updates for unchanged cards. A new button's flipped enabled flag makes this test
        // true once, which sets its label, description and sensitivity.
        if (given.accessibleLabel != look.accessibleLabel || given.accessibleDescription != look.accessibleDescription ||
            given.enabled != look.enabled)
            gtk_accessible_update_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL, look.accessibleLabel.c_str(),
                                           GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, look.accessibleDescription.c_str(), -1);
        if (given.enabled != look.enabled) buttons_[i]->set_sensitive(look.enabled);
        given = look;
    }
}

// Width and height do not depend on each other, so GTK measures once for each direction without
// trying one size against the other.
Gtk::SizeRequestMode TabMapCanvas::get_request_mode_vfunc() const { return Gtk::SizeRequestMode::CONSTANT_SIZE; }

void TabMapCanvas::measure_vfunc(Gtk::Orientation, int, int& minimum, int& natural, int& minimumBaseline,
                                 int& naturalBaseline) const {
    // The map takes the room it is given; its cards never ask for more.
    minimum = natural = 0;
    // -1 means that there is no baseline to align with.
    minimumBaseline = naturalBaseline = -1;
}

void TabMapCanvas::size_allocate_vfunc(int width, int height, int) {
    // The card rectangles below, and the thumbnail frames published at the end, come from the
    // model's view, so it must know the new size first.
    model_.layout(width, height);
    const auto& nodes = model_.nodes();
    for (std::size_t i = 0; i < buttons_.size() && i < nodes.size(); ++i) {
        int a, b, c, d;
        // GTK wants every child measured before it is allocated.
        buttons_[i]->measure(Gtk::Orientation::HORIZONTAL, -1, a, b, c, d);
        buttons_[i]->measure(Gtk::Orientation::VERTICAL, -1, a, b, c, d);
        const MapRect r = model_.cardRect(nodes[i]);
        const int x = static_cast<int>(std::lround(r.x)), y = static_cast<int>(std::lround(r.y));
        // Both edges are rounded and the width is their difference. A card from 10.4 to 50.6
        // becomes 10 to 51, width 41, where rounding the width of 40.2 would end it at 50. Cards
        // zoomed very small still get one pixel.
        const int w = std::max(1, static_cast<int>(std::lround(r.maxX())) - x);
        const int h = std::max(1, static_cast<int>(std::lround(r.maxY())) - y);
        buttons_[i]->size_allocate(Gtk::Allocation(x, y, w, h), -1);
    }
    publishCardFrames();
}

// Hands the thumbnails' places to the window model's table, converted from the canvas's
// coordinates to those of the root widget.
void TabMapCanvas::publishCardFrames() {
    GtkWidget* root = GTK_WIDGET(gtk_widget_get_root(gobj()));
    const auto geometry = geometry_.lock();
    // With no root, no table or no transform, the frames published last stay as they are.
    if (!root || !geometry) return;
    graphene_matrix_t toWindow;
    if (!gtk_widget_compute_transform(gobj(), root, &toWindow)) return;
    std::map<Uuid, TabMapCardFrame> frames;
    for (const auto& [id, rect] : model_.thumbnailFrames()) {
        const graphene_rect_t in = rectOf(rect);
        graphene_rect_t out;
        graphene_matrix_transform_bounds(&toWindow, &in, &out);
        frames.emplace(id, TabMapCardFrame{out.origin.x, out.origin.y, out.size.width, out.size.height});
    }
    // The map is replaced whole, so cards that have gone leave no frame behind.
    geometry->frames = std::move(frames);
}

// The background is sought under two names in turn, the second used by themes that lack the first;
// if neither exists, a fixed near-white stands in. The accent has a single name and a fixed blue.
TabMapCanvas::Palette TabMapCanvas::palette() {
    Palette p;
    const Gdk::RGBA label = textColor(*this);
    p.label = *label.gobj();
    p.secondaryLabel = withAlpha(p.label, 0.55);
    p.separator = withAlpha(p.label, 0.14);
    const auto background = namedColor(*this, "window_bg_color");
    const auto fallback = background ? background : namedColor(*this, "theme_bg_color");
    p.windowBackground = fallback ? *fallback->gobj() : GdkRGBA{0.98f, 0.98f, 0.98f, 1};
    const auto accent = namedColor(*this, "accent_bg_color");
    p.accent = accent ? *accent->gobj() : GdkRGBA{0.21f, 0.52f, 0.89f, 1};
    return p;
}

void TabMapCanvas::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshotRef) {
    // The frames match what is about to be drawn.
    publishCardFrames();
    // drawCard() reads looks_ by node index, so the list must match the nodes before the loop
    // starts.
    refreshLooks();
    GtkSnapshot* snapshot = snapshotRef->gobj();
    const Palette colours = palette();
    // Appended before the cards, so the cards cover the lines that cross them.
    drawLines(snapshot, colours);
    const MapRect bounds{0, 0, static_cast<double>(get_width()), static_cast<double>(get_height())};
    const auto& nodes = model_.nodes();
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (model_.cardRect(nodes[i]).intersects(bounds)) drawCard(snapshot, i, colours);
}

void TabMapCanvas::drawLines(GtkSnapshot* snapshot, const Palette& colours) {
    // Thins out with the map but not below one pixel: 2.4 at scale 2, and 1 instead of 0.6 at
    // scale 0.5.
    const double width = std::max(1.2 * model_.scale(), 1.0);
    const MapRect view{0, 0, static_cast<double>(get_width()), static_cast<double>(get_height())};
    const GdkRGBA solid = withAlpha(colours.label, 0.3), dashedColour = withAlpha(colours.label, 0.16);
    const double dash[] = {4, 4};
    // The renderer gives every cairo drawing a surface of its own to fill
    // and hand on, and its cost follows the surface's area: one surface of
    // the whole view for all lines costs more than all the cards, so each
    // line is drawn in short pieces, each on a surface just around it, and
    // pieces outside the view are left out.
    constexpr double pieceLength = 160;
    // A line runs from centre to centre, but a closed card's body lets what
    // lies under it show through: no line is drawn inside its two cards.
    const double halfWidth = TabMapCanvasModel::cardWidth * model_.scale() / 2,
                 halfHeight = TabMapCanvasModel::cardHeight * model_.scale() / 2;
    // The line's ends are card centres, so each card's rectangle is rebuilt around them without
    // looking up the node.
    const auto cardAround = [&](double x, double y) {
        return MapRect{x - halfWidth, y - halfHeight, 2 * halfWidth, 2 * halfHeight};
    };
    const auto within = [](const MapRect& inner, const MapRect& outer) {
        return inner.x >= outer.x && inner.y >= outer.y && inner.maxX() <= outer.maxX() && inner.maxY() <= outer.maxY();
    };
    for (const auto& line : openerLines(model_, openIDs_)) {
        const MapRect fromCard = cardAround(line.fromX, line.fromY), toCard = cardAround(line.toX, line.toY);
        // Each line leaves and enters its cards horizontally.
        const double dx = line.toX - line.fromX;
        // The inner control points share the height of their ends, which makes the curve leave and
        // arrive level. From x 0 to 200 they lie at 110 and 90, slightly past each other, which
        // gives a steep S.
        const MapPoint p0{line.fromX, line.fromY}, p1{line.fromX + 0.55 * dx, line.fromY},
            p2{line.toX - 0.55 * dx, line.toY}, p3{line.toX, line.toY};
        const double polygon = std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y) +
                               std::hypot(p3.x - p2.x, p3.y - p2.y);
        // The control polygon is at least as long as the curve, so it serves as a cheap upper
        // estimate: 400 gives 3 pieces. The limits keep one piece when both ends coincide and cap
        // the work on a line zoomed very long.
        const int pieces = std::clamp(static_cast<int>(std::ceil(polygon / pieceLength)), 1, 256);
        double travelled = 0;  // along the line, so the dashes run on from piece to piece
        for (int i = 0; i < pieces; ++i) {
            // The piece between t0 and t1 as a curve of its own (de Casteljau).
            const double t0 = static_cast<double>(i) / pieces, t1 = static_cast<double>(i + 1) / pieces;
            const auto point = [&](double t) {
                const double u = 1 - t;
                return MapPoint{u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
                                u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y};
            };
            const auto slope = [&](double t) {
                const double u = 1 - t;
                return MapPoint{3 * (u * u * (p1.x - p0.x) + 2 * u * t * (p2.x - p1.x) + t * t * (p3.x - p2.x)),
                                3 * (u * u * (p1.y - p0.y) + 2 * u * t * (p2.y - p1.y) + t * t * (p3.y - p2.y))};
            };
            // A cubic's control points lie a third of the parameter step along the slope at each
            // end, so the piece follows the full curve exactly. With 4 pieces the step is 0.25 and
            // h is 1/12.
            const double h = (t1 - t0) / 3;
            const MapPoint a = point(t0), d = point(t1), da = slope(t0), dd = slope(t1);
            const MapPoint b{a.x + h * da.x, a.y + h * da.y}, c{d.x - h * dd.x, d.y - h * dd.y};
            const double length = std::hypot(d.x - a.x, d.y - a.y);
            const double dashPhase = travelled;
            // Counted before the skips below, so the dashes keep their place when earlier pieces
            // are out of view. The straight distance between the piece's ends stands in for its
            // length.
            travelled += length;
            // The piece lies within the box of its four points.
            const double left = std::max(std::min({a.x, b.x, c.x, d.x}) - width, view.x);
            const double right = std::min(std::max({a.x, b.x, c.x, d.x}) + width, view.maxX());
            const double top = std::max(std::min({a.y, b.y, c.y, d.y}) - width, view.y);
            const double bottom = std::min(std::max({a.y, b.y, c.y, d.y}) + width, view.maxY());
            // Clamping to the view has turned the box inside out or flat, so the piece lies
            // outside it.
            if (right <= left || bottom <= top) continue;
            const MapRect box{left, top, right - left, bottom - top};
            if (within(box, fromCard) || within(box, toCard)) continue;
            // Rounded outwards to whole units so no edge of the stroke is cut: 10.3 to 50.2
            // becomes 10 to 51.
            const graphene_rect_t bounds =
                GRAPHENE_RECT_INIT(static_cast<float>(std::floor(left)), static_cast<float>(std::floor(top)),
                                   static_cast<float>(std::ceil(right) - std::floor(left)),
                                   static_cast<float>(std::ceil(bottom) - std::floor(top)));
            cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &bounds);
            // Everything of the piece's box but the two cards (one clip each,
            // so two cards on top of each other are both left out).
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            // Under the even-odd rule the area inside both rectangles counts twice and drops out,
            // leaving the box minus the card. Clips intersect, so the second card is taken from
            // what the first left.
            for (const MapRect& card : {fromCard, toCard}) {
                if (!card.intersects(box)) continue;
                cairo_rectangle(cr, bounds.origin.x, bounds.origin.y, bounds.size.width, bounds.size.height);
                cairo_rectangle(cr, card.x, card.y, card.width, card.height);
                cairo_clip(cr);
            }
            cairo_set_line_width(cr, width);
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
            cairo_move_to(cr, a.x, a.y);
            cairo_curve_to(cr, b.x, b.y, c.x, c.y, d.x, d.y);
            gdk_cairo_set_source_rgba(cr, line.dashed ? &dashedColour : &solid);
            // The pattern repeats every 8 units, 4 drawn and 4 blank. After 150 units the
            // remainder is 6, so this piece starts halfway through a blank.
            if (line.dashed) cairo_set_dash(cr, dash, 2, std::fmod(dashPhase, 8));
            cairo_stroke(cr);
            cairo_destroy(cr);
        }
    }
}

// Sizes go up in powers of two, so zooming reuses a texture over a range of scales. A side of 30
// on a display of factor 1 uses 32 pixels; a side of 60 at factor 2 wants 120 and uses 128. The
// largest is 256.
GdkTexture* TabMapCanvas::symbol(CardPicture picture, const GdkRGBA& colour, double side) {
    // Tinted once for each size and colour, and drawn as a plain picture:
    // recolouring a symbol as it is drawn costs a pass over its pixels for
    // every card in every frame.
    int pixels = 8;
    const double wanted = side * std::max(1, get_scale_factor());
    while (pixels < wanted && pixels < 256) pixels *= 2;
    // Packs the colour into 32 bits, 8 for each channel, so the key compares whole numbers instead
    // of floats. An alpha of 0.55 becomes 140.
    const auto channel = [](float value) { return static_cast<std::uint32_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255)); };
    const SymbolKey key{picture == CardPicture::moon, pixels,
                        channel(colour.red) << 24 | channel(colour.green) << 16 | channel(colour.blue) << 8 |
                            channel(colour.alpha)};
    if (const auto found = symbols_.find(key); found != symbols_.end()) return found->second.get();
    // A simple bound on the cache. Textures already appended to a snapshot are kept alive by its
    // render nodes, so clearing midway through a frame does not disturb them.
    if (symbols_.size() >= 16) symbols_.clear();
    GtkNative* native = gtk_widget_get_native(gobj());
    // A canvas outside any window has no renderer. The result is then null, and drawCard() leaves
    // the symbol out.
    GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
    GtkIconTheme* theme = gtk_icon_theme_get_for_display(get_display()->gobj());
    const char* name = key.moon ? "weather-clear-night-symbolic" : "web-browser-symbolic";
    GObjectHolder<GtkIconPaintable> icon = GObjectHolder<GtkIconPaintable>::adopt(gtk_icon_theme_lookup_icon(
        theme, name, nullptr, pixels, 1, GTK_TEXT_DIR_NONE, static_cast<GtkIconLookupFlags>(0)));
    GObjectHolder<GdkTexture> texture;
    if (renderer && icon) {
        GtkSnapshot* drawing = gtk_snapshot_new();
        gtk_symbolic_paintable_snapshot_symbolic(GTK_SYMBOLIC_PAINTABLE(icon.get()), GDK_SNAPSHOT(drawing), pixels,
                                                 pixels, &colour, 1);
        GskRenderNode* node = gtk_snapshot_free_to_node(drawing);
        const graphene_rect_t viewport =
            GRAPHENE_RECT_INIT(0, 0, static_cast<float>(pixels), static_cast<float>(pixels));
        // A snapshot into which nothing was drawn gives no node.
        if (node) {
            texture = GObjectHolder<GdkTexture>::adopt(gsk_renderer_render_texture(renderer, node, &viewport));
            gsk_render_node_unref(node);
        }
    }
    return symbols_.emplace(key, std::move(texture)).first->second.get();
}

// Expects looks_ to be current for this index. Clips and opacity form a stack on the snapshot, so
// each push needs its pop on every path.
void TabMapCanvas::drawCard(GtkSnapshot* snapshot, std::size_t index, const Palette& colours) {
    const TabMapNode& node = model_.nodes()[index];
    const TabMapCardLook& look = looks_[index];
    const double s = model_.scale();
    const MapRect card = model_.cardRect(node);
    const graphene_rect_t cardBounds = rectOf(card);

    // Body and border.
    const GskRoundedRect body = rounded(card, cardRadius * s);
    const GdkRGBA fill = withAlpha(colours.windowBackground, look.bodyAlpha);
    gtk_snapshot_push_rounded_clip(snapshot, &body);
    gtk_snapshot_append_color(snapshot, &fill, &cardBounds);
    gtk_snapshot_pop(snapshot);
    double borderWidth = 0.7 * s;
    GdkRGBA borderColour = colours.separator;
    if (look.border == CardBorder::canvasSelected) {
        borderWidth = 2.5 * s;
        borderColour = colours.accent;
    } else if (look.border == CardBorder::windowSelected) {
        borderWidth = 1.7 * s;
        borderColour = withAlpha(colours.label, 0.7);
    }
    const float widths[4] = {static_cast<float>(borderWidth), static_cast<float>(borderWidth),
                             static_cast<float>(borderWidth), static_cast<float>(borderWidth)};
    const GdkRGBA borderColours[4] = {borderColour, borderColour, borderColour, borderColour};
    // The border is drawn inward from the body's outline, so a thicker one for a selected card
    // does not make the card larger.
    gtk_snapshot_append_border(snapshot, &body, widths, borderColours);

    // The picture area.
    const MapRect thumbnail = model_.thumbnailRect(node);
    const graphene_rect_t thumbnailBounds = rectOf(thumbnail);
    const GskRoundedRect thumbnailShape = rounded(thumbnail, thumbnailRadius * s);
    gtk_snapshot_push_rounded_clip(snapshot, &thumbnailShape);
    // at() throws for a missing id, so a look may name the thumbnail or favicon only if the canvas
    // holds one; refreshLooks() passes that on in hasThumbnail and hasFavicon.
    if (look.picture == CardPicture::thumbnail) {
        gtk_snapshot_append_texture(snapshot, images_.at(node.id).get(), &thumbnailBounds);
    } else if (look.picture != CardPicture::empty) {
        const GdkRGBA faint = withAlpha(colours.label, 0.035);
        gtk_snapshot_append_color(snapshot, &faint, &thumbnailBounds);
        const double side = iconSide * s;
        const MapPoint centre = thumbnail.centre();
        const graphene_rect_t square = GRAPHENE_RECT_INIT(
            static_cast<float>(centre.x - side / 2), static_cast<float>(centre.y - side / 2),
            static_cast<float>(side), static_cast<float>(side));
        gtk_snapshot_push_opacity(snapshot, look.iconOpacity);
        if (look.picture == CardPicture::favicon) {
            gtk_snapshot_append_texture(snapshot, favicons_.at(node.id).get(), &square);
        } else if (GdkTexture* symbolPicture = symbol(look.picture, colours.secondaryLabel, side)) {
            gtk_snapshot_append_texture(snapshot, symbolPicture, &square);
        }
        gtk_snapshot_pop(snapshot);
    }
    gtk_snapshot_pop(snapshot);

    // Title and status line.
    if (titleFontSize * s >= minimumReadableTextSize)
        drawText(snapshot, layoutFor(titleLayouts_, node.id, look.title, CardText::title), card.x + textInset * s,
                 card.y + titleTop * s, s, colours, look.titleAlpha, false);
    // Being smaller, the status line goes before the title when zooming out: with a limit of 6,
    // say, it would vanish below scale 0.6 and the title below 0.5.
    if (statusFontSize * s >= minimumReadableTextSize && !look.status.empty())
        drawText(snapshot, layoutFor(statusLayouts_, node.id, look.status, CardText::status), card.x + textInset * s,
                 card.y + statusTop * s, s, colours, 1, true);
}

// Built for scale 1 whatever the map's zoom, so the point where a title is cut does not shift
// while zooming.
Glib::RefPtr<Pango::Layout> tabMapCardTextLayout(const Glib::RefPtr<Pango::Context>& context, const std::string& text,
                                                 CardText kind) {
    auto layout = Pango::Layout::create(context);
    layout->set_text(oneLine(text));
    layout->set_font_description(AppTypography::fontDescription(
        kind == CardText::title ? AppTypography::Style{titleFontSize, AppTypography::Weight::medium}
                                : AppTypography::Style{statusFontSize, AppTypography::Weight::regular}));
    // Pango measures in units of 1/1024, hence the factor; without a width set, the ellipsis below
    // would have no effect.
    layout->set_width(static_cast<int>(textWidth * PANGO_SCALE));
    // Pango cuts at the tail between user-perceived characters.
    layout->set_ellipsize(Pango::EllipsizeMode::END);
    // Covers paragraph separators that oneLine() does not replace, which would otherwise start a
    // second line.
    layout->set_single_paragraph_mode(true);
    return layout;
}

// One layout is kept for each card and kind of text, and made again when the text differs from the
// one it was built for. update() removes the entries of cards that have gone.
Glib::RefPtr<Pango::Layout> TabMapCanvas::layoutFor(
    std::unordered_map<Uuid, std::pair<std::string, Glib::RefPtr<Pango::Layout>>>& cache, const Uuid& id,
    const std::string& text, CardText kind) {
    auto& entry = cache[id];
    if (entry.second && entry.first == text) return entry.second;
    entry = {text, tabMapCardTextLayout(get_pango_context(), text, kind)};
    return entry.second;
}

void TabMapCanvas::drawText(GtkSnapshot* snapshot, const Glib::RefPtr<Pango::Layout>& layout, double x, double y,
                            double scale, const Palette& colours, double alpha, bool secondary) {
    // Laid out once at scale 1 and drawn scaled with the map.
    gtk_snapshot_save(snapshot);
    // The move comes before the scaling, because x and y are already in the canvas's coordinates.
    // The other way round, a text at x 300 on a map at scale 2 would land at 600.
    const graphene_point_t at = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
    gtk_snapshot_translate(snapshot, &at);
    gtk_snapshot_scale(snapshot, static_cast<float>(scale), static_cast<float>(scale));
    // Secondary text has its own faded colour and ignores alpha, which applies to titles.
    const GdkRGBA colour = secondary ? colours.secondaryLabel : withAlpha(colours.label, alpha);
    gtk_snapshot_append_layout(snapshot, layout->gobj(), &colour);
    gtk_snapshot_restore(snapshot);
}

}  // namespace norvale
