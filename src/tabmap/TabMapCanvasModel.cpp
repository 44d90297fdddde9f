/*
 * Holds the offset and scale that place the map plane in the view, and turns presses, drags,
 * scrolls, pinches and keys into changes to them, to the selection or to one card's temporary
 * position. Rectangles, hit tests and thumbnail frames all derive from displayPosition() and
 * cardRect(), so they agree while a card is moving. A press records the starting points that
 * dragTo() measures from, and release() or cancelDrag() ends it. The stored nodes are never
 * altered here; a finished move is only returned to the caller.
 */
#include "tabmap/TabMapCanvasModel.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace norvale {

// The id is recorded before acting, so the same request handed over again with a later update does
// not zoom twice. Zooms happen at once about the centre of the last laid-out size.
bool TabMapCanvasModel::applyViewportRequest(const MapViewportRequest& request) {
    if (lastRequest_ == request.id) return false;
    lastRequest_ = request.id;
    const MapPoint centre{width_ / 2, height_ / 2};
    switch (request.action) {
    case MapViewportRequest::Action::fit:
        fitPending_ = true;
        break;
    case MapViewportRequest::Action::zoomIn:
        zoomAbout(centre, zoomStep);
        break;
    case MapViewportRequest::Action::zoomOut:
        zoomAbout(centre, 1 / zoomStep);
        break;
    }
    return true;
}

void TabMapCanvasModel::layout(double width, double height) {
    width_ = width;
    height_ = height;
    // A layout with an empty size leaves the fit pending, since no useful scale can be worked out
    // from it.
    if (fitPending_ && width > 0 && height > 0) {
        fitPending_ = false;
        fitToContent();
    }
}

// One card at (0, 0) in an 800×600 view gives 720/230 and 520/178, both above 1, so the scale is
// held at 1 and the offset becomes (285, 211).
void TabMapCanvasModel::fitToContent() {
    if (nodes_.empty()) {
        offset_ = {fitMargin, fitMargin};
        scale_ = 1;
        return;
    }
    double minX = std::numeric_limits<double>::infinity(), minY = minX;
    double maxX = -minX, maxY = -minX;
    for (const auto& node : nodes_) {
        minX = std::min(minX, node.x);
        minY = std::min(minY, node.y);
        maxX = std::max(maxX, node.x + cardWidth);
        maxY = std::max(maxY, node.y + cardHeight);
    }
    // The floor of 1 keeps the scale positive in a view smaller than its two margins; the clamp
    // then raises it to minimumScale.
    const double sx = std::max(width_ - 2 * fitMargin, 1.0) / (maxX - minX);
    const double sy = std::max(height_ - 2 * fitMargin, 1.0) / (maxY - minY);
    scale_ = std::clamp(std::min(sx, sy), minimumScale, maximumFitScale);
    offset_ = {width_ / 2 - scale_ * (minX + maxX) / 2, height_ / 2 - scale_ * (minY + maxY) / 2};
}

void TabMapCanvasModel::zoomAbout(MapPoint about, double factor) {
    // A factor that is not a positive number (a pinch of -1 or less) gives
    // the smallest scale rather than none or a flipped map.
    double next = scale_ * factor;
    if (!(next > 0)) next = minimumScale;
    next = std::clamp(next, minimumScale, maximumScale);
    const double ratio = next / scale_;
    // The ratio comes from the clamped scale, so at a zoom limit it is 1 and the map does not
    // drift. With offset 0, scale 1, about 100 and factor 1.2, the offset becomes -20, and map
    // point 100 still shows at -20 + 120 = 100.
    offset_ = {about.x - ratio * (about.x - offset_.x), about.y - ratio * (about.y - offset_.y)};
    scale_ = next;
}

void TabMapCanvasModel::panBy(double dx, double dy) {
    offset_.x += dx;
    offset_.y += dy;
}

MapPoint TabMapCanvasModel::displayPosition(const TabMapNode& node) const {
    if (temporaryPosition_ && draggedID_ == node.id) return *temporaryPosition_;
    return {node.x, node.y};
}

MapRect TabMapCanvasModel::cardRect(const TabMapNode& node) const {
    const MapPoint p = displayPosition(node);
    return {offset_.x + scale_ * p.x, offset_.y + scale_ * p.y, scale_ * cardWidth, scale_ * cardHeight};
}

MapRect TabMapCanvasModel::thumbnailRect(const TabMapNode& node) const {
    const MapRect card = cardRect(node);
    const double inset = thumbnailInset * scale_;
    return {card.x + inset, card.y + inset, card.width - 2 * inset, thumbnailHeight * scale_};
}

std::optional<std::size_t> TabMapCanvasModel::hitNode(MapPoint point) const {
    // Walks backwards because later cards are drawn on top. The test precedes the decrement, so
    // the unsigned index cannot wrap, even with no cards.
    for (std::size_t i = nodes_.size(); i-- > 0;)
        if (cardRect(nodes_[i]).contains(point)) return i;
    return std::nullopt;
}

std::vector<std::pair<Uuid, MapRect>> TabMapCanvasModel::thumbnailFrames() const {
    std::vector<std::pair<Uuid, MapRect>> frames;
    frames.reserve(nodes_.size());
    for (const auto& node : nodes_) frames.emplace_back(node.id, thumbnailRect(node));
    return frames;
}

std::optional<Uuid> TabMapCanvasModel::press(MapPoint point, int clicks) {
    pressed_ = true;
    dragStart_ = point;
    offsetStart_ = offset_;
    draggedID_.reset();
    temporaryPosition_.reset();
    const auto index = hitNode(point);
    if (!index) {
        selectedID_.reset();
        return std::nullopt;
    }
    const TabMapNode& node = nodes_[*index];
    selectedID_ = node.id;
    if (clicks == 2) return node.id;
    draggedID_ = node.id;
    nodeStart_ = {node.x, node.y};
    return std::nullopt;
}

void TabMapCanvasModel::dragTo(MapPoint point) {
    if (!pressed_) return;
    const double dx = point.x - dragStart_.x, dy = point.y - dragStart_.y;
    if (!draggedID_) {
        offset_ = {offsetStart_.x + dx, offsetStart_.y + dy};
        return;
    }
    // Pointer movement is in view points and must be divided by the scale: 10 points at scale 0.5
    // move the card 20 map units. Measuring from the press keeps rounding from adding up.
    temporaryPosition_ = MapPoint{nodeStart_.x + dx / scale_, nodeStart_.y + dy / scale_};
}

std::optional<CardMove> TabMapCanvasModel::release() {
    std::optional<CardMove> move;
    // Copied out before cancelDrag() clears both values. The card then shows its stored position
    // until setNodes() brings a new one.
    if (draggedID_ && temporaryPosition_) move = CardMove{*draggedID_, temporaryPosition_->x, temporaryPosition_->y};
    cancelDrag();
    return move;
}

void TabMapCanvasModel::cancelDrag() {
    pressed_ = false;
    draggedID_.reset();
    temporaryPosition_.reset();
}

void TabMapCanvasModel::scroll(const MapScroll& event) {
    if (event.source == MapScroll::Source::wheel) {
        // Surface deltas are brought to notches first, 15 points being one, and scrolling down one
        // notch multiplies the scale by e^-0.1, about 0.905.
        const double notches = event.unit == MapScroll::Unit::wheel ? event.dy : event.dy / pointsPerWheelUnit;
        zoomAbout(event.pointer, std::exp(-zoomPerNotch * notches));
        return;
    }
    const double perUnit = event.unit == MapScroll::Unit::wheel ? pointsPerWheelUnit : 1;
    const double dx = event.dx * perUnit, dy = event.dy * perUnit;
    if (event.zoomModifier) {
        zoomAbout(event.pointer, std::exp(-zoomPerPoint * dy));
        return;
    }
    // Scrolling down shows what lies further down: the plane moves up.
    panBy(-dx, -dy);
}

void TabMapCanvasModel::pinchBegan() { pinchScale_ = 1; }

void TabMapCanvasModel::pinchChanged(double scaleSinceBegin, MapPoint centre) {
    if (!(scaleSinceBegin > 0) || !(pinchScale_ > 0)) return;
    // The gesture reports its total zoom, so dividing by the last total leaves the new part: 1.5
    // followed by 1.8 zooms by 1.2.
    zoomAbout(centre, scaleSinceBegin / pinchScale_);
    pinchScale_ = scaleSinceBegin;
}

TabMapCanvasModel::KeyResult TabMapCanvasModel::key(MapKey key) {
    switch (key) {
    case MapKey::enter:
        if (selectedID_) return {true, selectedID_};
        return {};
    case MapKey::left:
        // The arrow moves the view, so the plane goes the opposite way: left shifts it right and
        // uncovers what lies to the left.
        panBy(arrowStep, 0);
        return {true, std::nullopt};
    case MapKey::right:
        panBy(-arrowStep, 0);
        return {true, std::nullopt};
    case MapKey::down:
        panBy(0, -arrowStep);
        return {true, std::nullopt};
    case MapKey::up:
        panBy(0, arrowStep);
        return {true, std::nullopt};
    case MapKey::other:
        return {};
    }
    return {};
}

}  // namespace norvale
