#pragma once

// The tab map canvas without its widget: where the map plane sits in the
// view (`offset` and `scale`), which card is selected and which one is being
// dragged, and what pointer, scroll, pinch and key input do to them. The
// widget (TabMapCanvas) feeds it input in its own coordinates (top-left
// origin, y down) and acts on what it answers: a card to open, a finished
// card move. It owns no map data; the host hands it the cards on every
// update.
//
// A map point p is shown at offset + scale × p; a node's position is the
// top-left corner of its card.

#include "foundation/Uuid.hpp"
#include "model/tabmap/TabMapState.hpp"
#include "tabmap/MapViewportRequest.hpp"

#include <cstddef>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace norvale {

struct MapPoint {
    double x = 0;
    double y = 0;
    friend bool operator==(const MapPoint&, const MapPoint&) = default;
};

struct MapRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    double maxX() const { return x + width; }
    double maxY() const { return y + height; }
    MapPoint centre() const { return {x + width / 2, y + height / 2}; }
    // Half-open: a point on the right or bottom edge lies outside.
    bool contains(MapPoint p) const { return p.x >= x && p.x < maxX() && p.y >= y && p.y < maxY(); }
    bool intersects(const MapRect& other) const {
        return x < other.maxX() && other.x < maxX() && y < other.maxY() && other.y < maxY();
    }
    friend bool operator==(const MapRect&, const MapRect&) = default;
};

// A finished card drag: the card's map position where it was let go.
struct CardMove {
    Uuid id;
    double x = 0;
    double y = 0;
    friend bool operator==(const CardMove&, const CardMove&) = default;
};

// One scroll event as the widget sees it. A mouse wheel zooms, a touchpad
// pans, or zooms with the zoom modifier held. Deltas are in the toolkit's
// sign: positive dy scrolls down.
struct MapScroll {
    enum class Source { wheel, touchpad };
    // Wheel units count notches (one notch is 1); surface units are points.
    enum class Unit { wheel, surface };

    Source source = Source::wheel;
    Unit unit = Unit::wheel;
    double dx = 0;
    double dy = 0;
    bool zoomModifier = false;  // Ctrl
    MapPoint pointer;
};

enum class MapKey { enter, left, right, up, down, other };

class TabMapCanvasModel {
public:
    static constexpr double cardWidth = 230;
    static constexpr double cardHeight = 178;
    static constexpr double minimumScale = 0.15;
    static constexpr double maximumScale = 2.5;
    // A fit leaves this much room on every side and never magnifies.
    static constexpr double fitMargin = 40;
    static constexpr double maximumFitScale = 1;
    static constexpr double zoomStep = 1.2;
    static constexpr double arrowStep = 60;
    // The thumbnail area inside a card at scale 1.
    static constexpr double thumbnailInset = 6;
    static constexpr double thumbnailHeight = 119;
    // One wheel notch zooms by e^0.1; a touchpad zooms by e^0.025 a point.
    static constexpr double zoomPerNotch = 0.1;
    static constexpr double zoomPerPoint = 0.025;
    // A touchpad on X11 reports wheel units; the touchpad driver's default
    // scroll distance is 15 pixels of finger movement a unit.
    static constexpr double pointsPerWheelUnit = 15;

    // The cards in drawing order, a later one above an earlier one; the
    // drag and selection stay across updates.
    void setNodes(std::vector<TabMapNode> nodes) { nodes_ = std::move(nodes); }
    const std::vector<TabMapNode>& nodes() const { return nodes_; }

    double scale() const { return scale_; }
    MapPoint offset() const { return offset_; }
    const std::optional<Uuid>& selectedID() const { return selectedID_; }
    const std::optional<Uuid>& draggedID() const { return draggedID_; }
    bool fitPending() const { return fitPending_; }
    double width() const { return width_; }
    double height() const { return height_; }

    // Acts on a request whose id differs from the last one acted on; true
    // when it did. A fit waits for the next layout that has a size.
    bool applyViewportRequest(const MapViewportRequest& request);
    // The view's size after a layout; runs a pending fit once the size is
    // not empty.
    void layout(double width, double height);
    // Centres the cards' stored positions in the view at the largest scale
    // that leaves the margin, within minimumScale ... maximumFitScale. An
    // empty map shows the origin at (40, 40) at scale 1.
    void fitToContent();
    // Zooms by `factor` within the scale's range, keeping the map point
    // under `about` where it is.
    void zoomAbout(MapPoint about, double factor);
    void panBy(double dx, double dy);

    // A node's shown position: the dragged card's live one while it moves.
    MapPoint displayPosition(const TabMapNode& node) const;
    MapRect cardRect(const TabMapNode& node) const;
    // The top part of a card that shows the page, in view coordinates.
    MapRect thumbnailRect(const TabMapNode& node) const;
    // The topmost card under a view point.
    std::optional<std::size_t> hitNode(MapPoint point) const;
    // Every card's thumbnail area in view coordinates, in node order.
    std::vector<std::pair<Uuid, MapRect>> thumbnailFrames() const;

    // A primary button press; `clicks` counts the presses in a row. A card
    // is selected, empty space clears the selection; the second press on a
    // card answers the card to open and starts no drag.
    std::optional<Uuid> press(MapPoint point, int clicks);
    // The pointer moved with the button down: pans, or moves the pressed
    // card, from where the press was. Any distance counts.
    void dragTo(MapPoint point);
    // The button went up: answers the dragged card's final position once
    // it moved; a click without movement answers nothing.
    std::optional<CardMove> release();
    // The press was taken away (a grab, a cancelled gesture): the card goes
    // back and nothing is reported.
    void cancelDrag();

    void scroll(const MapScroll& event);
    // A pinch: the zoom since the gesture began, about its centre.
    void pinchBegan();
    void pinchChanged(double scaleSinceBegin, MapPoint centre);

    // Whether the key was handled, and the card it opens.
    struct KeyResult {
        bool handled = false;
        std::optional<Uuid> open;
    };
    KeyResult key(MapKey key);

private:
    std::vector<TabMapNode> nodes_;
    std::optional<Uuid> lastRequest_;
    bool fitPending_ = true;
    std::optional<Uuid> selectedID_;
    double scale_ = 1;
    MapPoint offset_;
    double width_ = 0;
    double height_ = 0;
    MapPoint dragStart_;
    MapPoint offsetStart_;
    std::optional<Uuid> draggedID_;
    MapPoint nodeStart_;
    std::optional<MapPoint> temporaryPosition_;
    bool pressed_ = false;
    double pinchScale_ = 1;
};

}  // namespace norvale
